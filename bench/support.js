// What the benches share: the engine simulator, the app's process tree and what it costs, homes of
// their own for the programs under measure, and launching and stopping them.
'use strict';

const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const http = require('http');

const root = path.resolve(__dirname, '..');
const build = process.env.ONDREL_BUILD_DIR || path.join(root, 'build');
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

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
// How much the counts of two readings (voluntary switches, CPU ticks) grew between them; what
// came up meanwhile counts from zero.
function grownBetween(before, after) {
  let total = 0;
  for (const [key, count] of after) total += count - (before.get(key) || 0);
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

// ---- Homes of the programs' own, and the programs themselves.

const live = new Set(); // the programs under measure, ended with the bench when it is stopped
const madeHomes = [];
// `settings` go into the app's settings file beside the engine's address.
function makeHome(kind, engineURL, settings = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `ondrel-bench-${kind}-`));
  fs.mkdirSync(path.join(home, '.config/ondrel'), { recursive: true });
  fs.mkdirSync(path.join(home, 'run'), { mode: 0o700 });
  fs.writeFileSync(path.join(home, '.config/ondrel/settings.json'), JSON.stringify({ engineURL, ...settings }));
  madeHomes.push(home);
  return home;
}
function dropHome(home) {
  fs.rmSync(home, { recursive: true, force: true });
  const i = madeHomes.indexOf(home);
  if (i >= 0) madeHomes.splice(i, 1);
}

async function launch(kind, home, base, { enginePort, engineFlags = '', env: extraEnv = {} } = {}) {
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
  }, extraEnv);
  const [program, args] = kind === 'app'
    ? [path.join(build, 'ondrel'), []]
    : [path.join(build, 'tests/window/bench_bare_webview'), [base + '/']];
  const started = Date.now();
  const child = spawn(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  live.add(child);
  child.on('exit', () => live.delete(child));
  child.started = started;
  child.firstFrame = null;
  child.marks = {};
  child.stderr.on('data', (d) => {
    for (const m of String(d).matchAll(/ondrel-mark (\S+) (\d+)/g)) {
      if (!(m[1] in child.marks)) child.marks[m[1]] = Number(m[2]) - started;
    }
    if (child.firstFrame === null && 'first-frame' in child.marks) child.firstFrame = child.marks['first-frame'];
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

const median = (xs) => {
  const s = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : null;
};


// Stopped early (Ctrl-C, a time-out): nothing of the bench is left running or on disk.
function endOnSignals(alsoEnd = () => {}) {
  for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, () => {
      for (const child of live) {
        for (const p of tree(child.pid, { withEngine: true })) { try { process.kill(p, 'SIGKILL'); } catch (e) { /* gone */ } }
      }
      alsoEnd();
      for (const home of [...madeHomes]) dropHome(home);
      process.exit(130);
    });
  }
}
function dropAllHomes() { for (const home of [...madeHomes]) dropHome(home); }

// The figures beside their limits, and the bench's exit: non-zero when one is over.
function reportAndExit(figures) {
  console.log('figures and limits');
  console.table(figures);
  const over = figures.filter((f) => f.verdict !== 'within');
  console.log(over.length ? `${over.length} figure(s) over the limit` : 'every figure within its limit');
  process.exit(over.length ? 1 : 0);
}

module.exports = {
  root, build, clockTicks, get, post, del, sleep, until, freePort, startSim, tree, isEngine, memoryKiB,
  voluntarySwitches, cpuTicks, grownBetween, makeHome, dropHome, dropAllHomes, launch, stop,
  median, endOnSignals, reportAndExit,
};
