// Runs the app and the bare window alternately against one engine simulator, prints each figure
// beside its limit and exits non-zero when one is over.
//   start-up: the first frame, the page's first script and its load, on a fresh home and a warm
//             one (medians), without a tray and with a tray host on the display, and the memory
//             of the process tree once idle;
//   idle:     voluntary context switches of the whole process tree over a minute, socket up;
//   starting: the CPU the engine-starting screen costs while an engine never becomes healthy.
'use strict';

const { spawn } = require('child_process');
const {
  get, post, del, sleep, until, freePort, startSim, memoryKiB, voluntarySwitches, grownBetween, cpuTicks,
  makeHome, dropHome, dropAllHomes, launch, stop, median, endOnSignals, clockTicks, reportAndExit,
} = require('./support');

const runs = Number(process.argv[2] || 5);
const idleSettleMs = 4000;
// Idle is counted once start-up work is over: both programs' web engines go on working for a few
// seconds after the page's load (the bare window too), and the app makes its first requests.
const wakeupSettleMs = Number(process.env.BENCH_WAKEUP_SETTLE_MS || 15000);
const wakeupWindowMs = Number(process.env.BENCH_WAKEUP_MS || 60000);
const startingSettleMs = 5000;
const startingWindowMs = Number(process.env.BENCH_STARTING_MS || 15000);

const limits = {
  firstFrame: 1.0,   // app/bare
  // The web engine's start holds the GUI thread, and the app's first frame (toolbar and status
  // screen drawn) comes before it: the first script follows some 25-30 % after the bare window's.
  firstScript: 1.30, // app/bare
  memory: 1.10,      // app/bare
  wakeupsPerSecond: 1.0,
  startingCpu: 0.10, // of one core
};

const warmHomes = {}; // one per program kept across its runs, as a user's is
// Start-up on a desktop without a tray, and on one with a tray host, where the app shows its icon.
const desktops = ['without a tray', 'with a tray'];

// An XEmbed tray host along the display's top edge, as a panel would have it.
async function startTrayHost() {
  const host = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24',
    '--SetDockType', 'true', '--transparent', 'false', '--tint', '0x333333'], { stdio: 'ignore' });
  host.on('error', () => {});
  await sleep(1000);
  return host;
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
  return { perSecond: grownBetween(before, after) / (wakeupWindowMs / 1000), threads: after.size, socketUp };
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
  return { cpu: grownBetween(before, after) / clockTicks / seconds, engineLaunched: !!launched };
}

(async () => {
  const sim = await startSim();
  endOnSignals(() => sim.sim.kill('SIGTERM'));
  const starts = {};
  for (const desktop of desktops) starts[desktop] = { fresh: { bare: [], app: [] }, warm: { bare: [], app: [] } };
  const idle = {};
  let starting;
  let trayHost = null;
  try {
    for (const kind of ['bare', 'app']) {
      warmHomes[kind] = makeHome(kind, sim.base);
      await measureStart(kind, sim, warmHomes[kind]); // fills the caches; not counted
    }
    for (const desktop of desktops) {
      if (desktop === 'with a tray') trayHost = await startTrayHost();
      for (let i = 0; i < runs; i++) {
        for (const kind of ['bare', 'app']) {
          const fresh = makeHome(`${kind}-fresh`, sim.base);
          starts[desktop].fresh[kind].push(await measureStart(kind, sim, fresh));
          dropHome(fresh);
          starts[desktop].warm[kind].push(await measureStart(kind, sim, warmHomes[kind]));
        }
      }
      if (trayHost) { trayHost.kill(); trayHost = null; }
    }
    process.stderr.write('start-up runs done\n');
    for (const kind of ['bare', 'app']) idle[kind] = await measureIdle(kind, sim);
    process.stderr.write('idle done\n');
    starting = await measureStartingScreen();
  } finally {
    if (trayHost) trayHost.kill();
    sim.sim.kill('SIGTERM');
    dropAllHomes();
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
  for (const desktop of desktops) {
    for (const home of ['fresh', 'warm']) {
      table[`bare, ${home} home, ${desktop}`] = row(starts[desktop][home].bare);
      table[`app, ${home} home, ${desktop}`] = row(starts[desktop][home].app);
    }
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
  for (const desktop of desktops) {
    for (const home of ['fresh', 'warm']) {
      const b = table[`bare, ${home} home, ${desktop}`], a = table[`app, ${home} home, ${desktop}`];
      ratio(`first frame, ${home} home, ${desktop} (app/bare)`, a.firstFrameMs, b.firstFrameMs, limits.firstFrame);
      ratio(`page's first script, ${home} home, ${desktop} (app/bare)`, a.firstScriptMs, b.firstScriptMs,
        limits.firstScript);
    }
  }
  const wb = table[`bare, warm home, ${desktops[0]}`], wa = table[`app, warm home, ${desktops[0]}`];
  ratio('memory RSS, warm (app/bare)', wa.rssMiB, wb.rssMiB, limits.memory);
  ratio('memory PSS, warm (app/bare)', wa.pssMiB, wb.pssMiB, limits.memory);
  absolute(`idle wake-ups per second over ${wakeupWindowMs / 1000} s${idle.app.socketUp ? ', socket up' : ', SOCKET NOT UP'}`,
    +idle.bare.perSecond.toFixed(2), +idle.app.perSecond.toFixed(2),
    idle.app.socketUp ? limits.wakeupsPerSecond : -1, '/s', false);
  absolute(`starting screen CPU (share of a core${starting.engineLaunched ? '' : ', ENGINE NOT LAUNCHED'})`, null,
    +starting.cpu.toFixed(3), starting.engineLaunched ? limits.startingCpu : -1, 'core', true);
  reportAndExit(figures);
})().catch((e) => { console.error(e); process.exit(2); });
