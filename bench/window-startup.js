// Runs the app and the bare window alternately against one engine simulator and prints the medians.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');

const root = path.resolve(__dirname, '..');
const build = process.env.ONDREL_BUILD_DIR || path.join(root, 'build');
const runs = Number(process.argv[2] || 3);
const idleMs = 4000;

function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      let body = '';
      res.on('data', (c) => { body += c; });
      res.on('end', () => resolve(JSON.parse(body)));
    }).on('error', reject);
  });
}
function del(url) {
  return new Promise((resolve) => {
    const req = http.request(url, { method: 'DELETE' }, (res) => { res.resume(); res.on('end', resolve); });
    req.end();
  });
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startSim() {
  return new Promise((resolve, reject) => {
    const sim = spawn(process.execPath, [path.join(root, 'tests/engine-sim/index.js'), '--port', '0']);
    sim.stdout.on('data', (d) => {
      const m = /listening on (http:\/\/[^\s]+)/.exec(String(d));
      if (m) resolve({ sim, base: m[1] });
    });
    sim.on('exit', () => reject(new Error('the simulator ended')));
  });
}

// Every process of the tree under `pid` (the web engine's helpers included).
function tree(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch (e) { /* gone */ }
  }
  const all = [];
  // The engine the app launches is not the app: its memory is left out.
  const isEngine = (p) => {
    try { return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('engine/dist/index.js'); } catch (e) { return false; }
  };
  const walk = (p) => { if (isEngine(p)) return; all.push(p); for (const c of children.get(p) || []) walk(c); };
  walk(pid);
  return all;
}
function memoryKiB(pid) {
  let rss = 0, pss = 0;
  for (const p of tree(pid)) {
    try {
      const rollup = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch (e) { /* gone */ }
  }
  return { rss, pss, processes: tree(pid).length };
}

// One home per program, kept across its runs as a user's is: the first run fills the caches
// (compiled QML, the web profile) and is reported apart as the cold start.
const homes = {};
function homeFor(kind, base) {
  if (homes[kind]) return homes[kind];
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `ondrel-bench-${kind}-`));
  fs.mkdirSync(path.join(home, '.config/ondrel'), { recursive: true });
  fs.mkdirSync(path.join(home, 'run'), { mode: 0o700 });
  fs.writeFileSync(path.join(home, '.config/ondrel/settings.json'), JSON.stringify({ engineURL: base }));
  homes[kind] = home;
  return home;
}

async function measure(kind, base) {
  await del(`${base}/__sim/page/records`);
  const home = homeFor(kind, base);
  const runtime = path.join(home, 'run');
  const env = Object.assign({}, process.env, {
    HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_STATE_HOME: path.join(home, '.local/state'), XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: runtime, ONDREL_TIMING_MARKS: '1',
  });
  const [program, args] = kind === 'app'
    ? [path.join(build, 'ondrel'), []]
    : [path.join(build, 'tests/window/bench_bare_webview'), [base + '/']];
  const started = Date.now();
  const child = spawn(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let firstFrame = null;
  child.stderr.on('data', (d) => {
    const m = /ondrel-mark first-frame (\d+)/.exec(String(d));
    if (m && firstFrame === null) firstFrame = Number(m[1]) - started;
  });
  let loaded = null;
  for (let i = 0; i < 600 && loaded === null; i++) {
    const records = await get(`${base}/__sim/page/records?kind=loaded`);
    if (records.length) loaded = records[0].at - started;
    else await sleep(25);
  }
  await sleep(idleMs);
  const memory = memoryKiB(child.pid);
  child.kill('SIGTERM');
  await new Promise((r) => child.on('exit', r));
  return { firstFrame, loaded, ...memory };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

(async () => {
  const { sim, base } = await startSim();
  const results = { bare: [], app: [] };
  const cold = {};
  try {
    for (const kind of ['bare', 'app']) cold[kind] = await measure(kind, base);
    for (let i = 0; i < runs; i++) {
      for (const kind of ['bare', 'app']) results[kind].push(await measure(kind, base));
    }
  } finally {
    sim.kill('SIGTERM');
    for (const home of Object.values(homes)) fs.rmSync(home, { recursive: true, force: true });
  }
  const row = (kind) => {
    const r = results[kind];
    return {
      firstFrameMs: median(r.map((x) => x.firstFrame)),
      pageLoadedMs: median(r.map((x) => x.loaded)),
      rssMiB: +(median(r.map((x) => x.rss)) / 1024).toFixed(1),
      pssMiB: +(median(r.map((x) => x.pss)) / 1024).toFixed(1),
      processes: median(r.map((x) => x.processes)),
    };
  };
  const bare = row('bare'), app = row('app');
  console.log('cold start (first run, empty caches)');
  console.table({
    bare: { firstFrameMs: cold.bare.firstFrame, pageLoadedMs: cold.bare.loaded },
    app: { firstFrameMs: cold.app.firstFrame, pageLoadedMs: cold.app.loaded },
  });
  console.log(`warm starts: medians of ${runs} runs each (ms from process start; memory of the process tree once idle)`);
  console.table({ bare, app });
  // Each figure with its limit says whether it holds; one that does not fails the run.
  const figures = [
    ['first frame', app.firstFrameMs / bare.firstFrameMs, 1.20],
    ['page loaded', app.pageLoadedMs / bare.pageLoadedMs, null],
    ['RSS', app.rssMiB / bare.rssMiB, 1.15],
    ['PSS', app.pssMiB / bare.pssMiB, null],
  ];
  let over = 0;
  for (const [name, ratio, limit] of figures) {
    const verdict = limit === null ? '' : ratio <= limit ? ` (limit ${limit.toFixed(2)}: within)` : ` (limit ${limit.toFixed(2)}: OVER)`;
    if (limit !== null && !(ratio <= limit)) over++;
    console.log(`${name.padEnd(12)} app/bare = ${ratio.toFixed(2)}${verdict}`);
  }
  if (over > 0) {
    console.log(`${over} figure(s) over their limit`);
    process.exitCode = 1;
  }
})().catch((e) => { console.error(e); process.exit(1); });
