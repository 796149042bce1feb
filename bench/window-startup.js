// Runs the app and the bare window alternately against one engine simulator, prints each figure
// beside its limit and exits non-zero when one is over.
//   start-up: the first frame, the page's first script and its load, on a fresh home and a warm
//             one (medians), and the memory of the process tree once idle;
//   idle:     voluntary context switches of the whole process tree over a minute, socket up;
//   starting: the CPU the engine-starting screen costs while an engine never becomes healthy.
'use strict';

const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const http = require('http');

const root = path.resolve(__dirname, '..');
const build = process.env.ONDREL_BUILD_DIR || path.join(root, 'build');
const runs = Number(process.argv[2] || 5);
const idleSettleMs = 4000;
// Idle is counted once start-up work is over: both programs' web engines go on working for a few
// seconds after the page's load (the bare window too), and the app makes its first requests.
const wakeupSettleMs = Number(process.env.BENCH_WAKEUP_SETTLE_MS || 15000);
const wakeupWindowMs = Number(process.env.BENCH_WAKEUP_MS || 60000);
const startingSettleMs = 5000;
const startingWindowMs = Number(process.env.BENCH_STARTING_MS || 15000);
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

const limits = {
  firstFrame: 1.0,   // app/bare
  firstScript: 1.05, // app/bare
  memory: 1.10,      // app/bare
  wakeupsPerSecond: 1.0,
  startingCpu: 0.10, // of one core
};

function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      let body = '';
      res.on('data', (c) => { body += c; });
      res.on('end', () => { try { resolve(JSON.parse(body)); } catch (e) { reject(e); } });
    }).on('error', reject);
  });
}
function post(url, body) {
  return new Promise((resolve) => {
    const req = http.request(url, { method: 'POST', headers: { 'content-type': 'application/json' } },
      (res) => { res.resume(); res.on('end', resolve); });
    req.on('error', resolve);
    req.end(JSON.stringify(body));
  });
}
function del(url) {
  return new Promise((resolve) => {
    const req = http.request(url, { method: 'DELETE' }, (res) => { res.resume(); res.on('end', resolve); });
    req.on('error', resolve);
    req.end();
  });
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(test, timeoutMs, stepMs = 25) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    try { const v = await test(); if (v) return v; } catch (e) { /* not yet */ }
    await sleep(stepMs);
  }
  return null;
}
function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

function startSim() {
  return new Promise((resolve, reject) => {
    const sim = spawn(process.execPath, [path.join(root, 'tests/engine-sim/index.js'), '--port', '0']);
    sim.stdout.on('data', (d) => {
      const m = /listening on (http:\/\/[^\s]+)/.exec(String(d));
      if (m) resolve({ sim, base: m[1].replace(/\/$/, '') });
    });
    sim.on('exit', () => reject(new Error('the simulator ended')));
  });
}

// ---- The process tree under a pid (the web engine's helpers included, an engine child left out).

function processTable() {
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
  return children;
}
const isEngine = (p) => {
  try { return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('engine/dist/index.js'); } catch (e) { return false; }
};
function tree(pid, { withEngine = false } = {}) {
  const children = processTable();
  const all = [];
  const walk = (p) => {
    if (isEngine(p) && !withEngine) return;
    all.push(p);
    for (const c of children.get(p) || []) walk(c);
  };
  walk(pid);
  return all;
}
function memoryKiB(pid) {
  let rss = 0, pss = 0;
  const pids = tree(pid);
  for (const p of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    } catch (e) { /* gone */ }
  }
  return { rss, pss, processes: pids.length };
}
// Voluntary context switches of every thread of the tree, by thread id.
function voluntarySwitches(pid) {
  const byThread = new Map();
  for (const p of tree(pid)) {
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${p}/task`); } catch (e) { continue; }
    for (const t of tasks) {
      try {
        const status = fs.readFileSync(`/proc/${p}/task/${t}/status`, 'utf8');
        byThread.set(`${p}/${t}`, Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)[1]));
      } catch (e) { /* gone */ }
    }
  }
  return byThread;
}
function switchesBetween(before, after) {
  let total = 0;
  for (const [thread, count] of after) total += count - (before.get(thread) || 0);
  return total;
}
// CPU ticks (user + system) of every process of the tree, by pid.
function cpuTicks(pid) {
  const byProcess = new Map();
  for (const p of tree(pid)) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      byProcess.set(p, Number(fields[11]) + Number(fields[12]));
    } catch (e) { /* gone */ }
  }
  return byProcess;
}
function ticksBetween(before, after) {
  let total = 0;
  for (const [p, ticks] of after) total += ticks - (before.get(p) || 0);
  return total;
}

// ---- Homes: a warm one per program kept across its runs as a user's is, or a fresh one per run.

const warmHomes = {};
const live = new Set(); // the programs under measure, ended with the bench when it is stopped
const madeHomes = [];
function makeHome(kind, engineURL) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `ondrel-bench-${kind}-`));
  fs.mkdirSync(path.join(home, '.config/ondrel'), { recursive: true });
  fs.mkdirSync(path.join(home, 'run'), { mode: 0o700 });
  fs.writeFileSync(path.join(home, '.config/ondrel/settings.json'), JSON.stringify({ engineURL }));
  madeHomes.push(home);
  return home;
}
function dropHome(home) {
  fs.rmSync(home, { recursive: true, force: true });
  const i = madeHomes.indexOf(home);
  if (i >= 0) madeHomes.splice(i, 1);
}

async function launch(kind, home, base, { enginePort, engineFlags = '' } = {}) {
  const port = enginePort || await freePort();
  const env = Object.assign({}, process.env, {
    HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_STATE_HOME: path.join(home, '.local/state'), XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: path.join(home, 'run'), ONDREL_TIMING_MARKS: '1',
    // The app launches its own engine on a port of its own: stopping, it sweeps that port, so it
    // must never be the simulator's or the default one another program may be using.
    ONDREL_ENGINE_PORT: String(port),
    // The simulator the app launches as its engine reads its port from there.
    ENGINE_SIM_FLAGS: `--port=${port} ${engineFlags}`,
  });
  const [program, args] = kind === 'app'
    ? [path.join(build, 'ondrel'), []]
    : [path.join(build, 'tests/window/bench_bare_webview'), [base + '/']];
  const started = Date.now();
  const child = spawn(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  live.add(child);
  child.on('exit', () => live.delete(child));
  child.started = started;
  child.firstFrame = null;
  child.stderr.on('data', (d) => {
    const m = /ondrel-mark first-frame (\d+)/.exec(String(d));
    if (m && child.firstFrame === null) child.firstFrame = Number(m[1]) - started;
  });
  child.exited = new Promise((r) => child.on('exit', r));
  return child;
}
async function stop(child) {
  const engines = tree(child.pid, { withEngine: true }).filter(isEngine);
  child.kill('SIGTERM');
  const ended = await Promise.race([child.exited.then(() => true), sleep(15000).then(() => false)]);
  if (!ended) { child.kill('SIGKILL'); await child.exited; }
  for (const p of engines) { try { process.kill(p, 'SIGKILL'); } catch (e) { /* gone */ } }
}

async function pageRecord(base, kind) {
  const records = await get(`${base}/__sim/page/records?kind=${kind}`);
  return records.length ? records[0] : null;
}

// One start: the first frame, the page's first script and its load, then the memory once idle.
async function measureStart(kind, sim, home) {
  await del(`${sim.base}/__sim/page/records`);
  const child = await launch(kind, home, sim.base);
  const loaded = await until(() => pageRecord(sim.base, 'loaded'), 15000);
  const script = await pageRecord(sim.base, 'load');
  await sleep(idleSettleMs);
  const memory = memoryKiB(child.pid);
  const firstFrame = child.firstFrame;
  await stop(child);
  return {
    firstFrame,
    firstScript: script ? script.at - child.started : null,
    loaded: loaded ? loaded.at - child.started : null,
    ...memory,
  };
}

// Wake-ups of the whole tree over a minute once the page is loaded and, for the app, its event
// socket is up: connected, as the app counts it, once a first frame came (an engine sends its
// events; the simulator sends one on each connection).
async function measureIdle(kind, sim) {
  await del(`${sim.base}/__sim/page/records`);
  await post(`${sim.base}/__sim/state`, { helloFrame: { type: 'hello' } });
  const child = await launch(kind, warmHomes[kind], sim.base);
  await until(() => pageRecord(sim.base, 'loaded'), 15000);
  let socketUp = null;
  if (kind === 'app') socketUp = !!(await until(async () => (await get(`${sim.base}/__sim/ws`)).clients > 0, 15000));
  await sleep(wakeupSettleMs);
  const before = voluntarySwitches(child.pid);
  await sleep(wakeupWindowMs);
  const after = voluntarySwitches(child.pid);
  if (kind === 'app') socketUp = socketUp && (await get(`${sim.base}/__sim/ws`)).clients > 0;
  await stop(child);
  await post(`${sim.base}/__sim/state`, { helloFrame: null });
  return { perSecond: switchesBetween(before, after) / (wakeupWindowMs / 1000), threads: after.size, socketUp };
}

// The app's own engine never answers its health check, so the starting screen stays up.
async function measureStartingScreen() {
  const port = await freePort();
  const engineURL = `http://127.0.0.1:${port}`;
  const home = makeHome('starting', engineURL);
  const child = await launch('app', home, engineURL, { enginePort: port, engineFlags: '--no-health' });
  const launched = await until(async () => (await get(`${engineURL}/__sim/process`)).pid > 0, 30000, 100);
  await sleep(startingSettleMs);
  const before = cpuTicks(child.pid);
  const t0 = Date.now();
  await sleep(startingWindowMs);
  const after = cpuTicks(child.pid);
  const seconds = (Date.now() - t0) / 1000;
  await stop(child);
  dropHome(home);
  return { cpu: ticksBetween(before, after) / clockTicks / seconds, engineLaunched: !!launched };
}

const median = (xs) => {
  const s = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : null;
};

(async () => {
  const sim = await startSim();
  // Stopped early (Ctrl-C, a time-out): nothing of the bench is left running or on disk.
  for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, () => {
      for (const child of live) {
        for (const p of tree(child.pid, { withEngine: true })) { try { process.kill(p, 'SIGKILL'); } catch (e) { /* gone */ } }
      }
      sim.sim.kill('SIGTERM');
      for (const home of [...madeHomes]) dropHome(home);
      process.exit(130);
    });
  }
  const starts = { fresh: { bare: [], app: [] }, warm: { bare: [], app: [] } };
  const idle = {};
  let starting;
  try {
    for (const kind of ['bare', 'app']) {
      warmHomes[kind] = makeHome(kind, sim.base);
      await measureStart(kind, sim, warmHomes[kind]); // fills the caches; not counted
    }
    for (let i = 0; i < runs; i++) {
      for (const kind of ['bare', 'app']) {
        const fresh = makeHome(`${kind}-fresh`, sim.base);
        starts.fresh[kind].push(await measureStart(kind, sim, fresh));
        dropHome(fresh);
        starts.warm[kind].push(await measureStart(kind, sim, warmHomes[kind]));
      }
    }
    process.stderr.write('start-up runs done\n');
    for (const kind of ['bare', 'app']) idle[kind] = await measureIdle(kind, sim);
    process.stderr.write('idle done\n');
    starting = await measureStartingScreen();
  } finally {
    sim.sim.kill('SIGTERM');
    for (const home of [...madeHomes]) dropHome(home);
  }

  const row = (list) => ({
    firstFrameMs: median(list.map((x) => x.firstFrame)),
    firstScriptMs: median(list.map((x) => x.firstScript)),
    pageLoadedMs: median(list.map((x) => x.loaded)),
    rssMiB: +(median(list.map((x) => x.rss)) / 1024).toFixed(1),
    pssMiB: +(median(list.map((x) => x.pss)) / 1024).toFixed(1),
    processes: median(list.map((x) => x.processes)),
  });
  const table = {};
  for (const home of ['fresh', 'warm']) {
    table[`bare, ${home} home`] = row(starts[home].bare);
    table[`app, ${home} home`] = row(starts[home].app);
  }
  console.log(`start-up: medians of ${runs} runs each, alternating (ms from process start; memory of the tree once idle)`);
  console.table(table);

  const figures = [];
  const ratio = (name, app, bare, limit) => {
    const value = app !== null && bare ? app / bare : null;
    figures.push({ figure: name, bare, app, value: value === null ? 'n/a' : +value.toFixed(2), limit: `<= ${limit.toFixed(2)}`,
      verdict: value !== null && value <= limit ? 'within' : 'OVER' });
  };
  const absolute = (name, bare, app, limit, unit, strict) => {
    const ok = app !== null && (strict ? app < limit : app <= limit);
    figures.push({ figure: name, bare, app, value: app === null ? 'n/a' : +app.toFixed(2),
      limit: `${strict ? '<' : '<='} ${limit} ${unit}`, verdict: ok ? 'within' : 'OVER' });
  };
  for (const home of ['fresh', 'warm']) {
    const b = table[`bare, ${home} home`], a = table[`app, ${home} home`];
    ratio(`first frame, ${home} home (app/bare)`, a.firstFrameMs, b.firstFrameMs, limits.firstFrame);
    ratio(`page's first script, ${home} home (app/bare)`, a.firstScriptMs, b.firstScriptMs, limits.firstScript);
  }
  const wb = table['bare, warm home'], wa = table['app, warm home'];
  ratio('memory RSS, warm (app/bare)', wa.rssMiB, wb.rssMiB, limits.memory);
  ratio('memory PSS, warm (app/bare)', wa.pssMiB, wb.pssMiB, limits.memory);
  absolute(`idle wake-ups per second over ${wakeupWindowMs / 1000} s${idle.app.socketUp ? ', socket up' : ', SOCKET NOT UP'}`,
    +idle.bare.perSecond.toFixed(2), +idle.app.perSecond.toFixed(2),
    idle.app.socketUp ? limits.wakeupsPerSecond : -1, '/s', false);
  absolute(`starting screen CPU (share of a core${starting.engineLaunched ? '' : ', ENGINE NOT LAUNCHED'})`, null,
    +starting.cpu.toFixed(3), starting.engineLaunched ? limits.startingCpu : -1, 'core', true);
  console.log('figures and limits');
  console.table(figures);
  const over = figures.filter((f) => f.verdict !== 'within');
  console.log(over.length ? `${over.length} figure(s) over the limit` : 'every figure within its limit');
  process.exit(over.length ? 1 : 0);
})().catch((e) => { console.error(e); process.exit(2); });
