// Runs the app against one engine simulator holding N agents, for each N asked for, and measures
// the notch as a user meets it:
//   opening:  Ctrl+Alt+Space through XTest, then the screen's top strip read until the input row's
//             pixels change (first pixel) and until they stay (settled row), beside a trivial X
//             client that maps and fills a window on a key in the same run;
//   picker:   the agent picker opened with a click on the input row's face, and the longest stall
//             of the GUI thread (_NET_WM_PING answers every 20 ms) while its strip scrolls;
//   roster:   with the input open, 100 "agent.status" frames a second: the longest stall of the
//             GUI thread and the CPU share of the process tree;
//   at rest:  (first N only) the CPU share and wake-ups of the process tree with the notch hidden,
//             with the input row open, with a reply pill, with the spoken-reply teleprompter and
//             with the meeting teleprompter at 10 lines a second.
// Prints each figure beside its limit; exits non-zero when one is over.
//   notch-open.js [--agents N...] [--runs R]
'use strict';

const { spawn, execFileSync } = require('child_process');
const path = require('path');
const readline = require('readline');
const {
  build, get, post, del, sleep, until, startSim, cpuTicks, grownBetween, voluntarySwitches, makeHome,
  dropAllHomes, launch, stop, median, endOnSignals, clockTicks, reportAndExit,
} = require('./support');

function argumentList(name, fallback) {
  const at = process.argv.indexOf(name);
  if (at < 0) return fallback;
  const values = [];
  for (let i = at + 1; i < process.argv.length && !process.argv[i].startsWith('--'); i++) values.push(Number(process.argv[i]));
  return values.length ? values : fallback;
}
const rosterSizes = argumentList('--agents', [1, 100, 1000, 10000]);
const runs = argumentList('--runs', [10])[0];

// The strip the input row is drawn in: the panel hangs 560 wide from the top centre of the
// 1920-wide screen, the row 440 wide in it, 10 below the top on a screen without a notch.
const strip = { x: 740, y: 0, w: 440, h: 90 };
const settleMs = 1500;
// The input row's agent face, where it is whether or not the pointer over it shows the arrows
// beside it, and the middle of the agent picker's strip.
const face = { x: 768, y: 32 };
const pickerStrip = { x: 960, y: 37 };
const streamSeconds = 10;
const restSeconds = 28; // a reply pill stays 30 s
const frameMs = 1000 / 60;

const limits = {
  firstPixelMs: 2 * frameMs,       // two display frames
  // Two frames, then the opening spring (0.36 s response, 0.85 damping) comes to rest.
  settledMs: 2 * frameMs + 520,
  // One display frame while the status frames come; beyond 1,000 agents the roster poll every
  // 30 s (decoded on a worker, compared and applied on the GUI thread) gets bench/tray-window's 50 ms.
  streamStallMs: (agents) => (agents <= 1000 ? 16 : 50),
  streamCpu: 0.10,
  pickerOpenMs: 50,
  pickerScrollStallMs: 16,
  restCpu: 0.02,
  meetingCpu: 0.10,
};

// ---- The X probe: keys, the screen, a trivial client, pings.

function startProbe() {
  const child = spawn(path.join(build, 'tests/notchview/bench_notch_probe'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => { const w = waiting.shift(); if (w) w(JSON.parse(line)); });
  return {
    ask(command) {
      return new Promise((resolve) => { waiting.push(resolve); child.stdin.write(command + '\n'); });
    },
    end() { child.stdin.end(); child.kill(); },
  };
}
const area = `${strip.x} ${strip.y} ${strip.w} ${strip.h}`;
const xdotool = (...args) => execFileSync('xdotool', args);

// ---- The app under measure, with its roster loaded and its notch started.

async function startApp(sim, agents) {
  await post(`${sim.base}/__sim/agents/many`, { count: agents, avatarGrid: 8, colors: 4 });
  await del(`${sim.base}/__sim/requests`);
  const home = makeHome('notch', sim.base);
  const app = await launch('app', home, sim.base);
  const started = await until(async () => 'agents-started' in app.marks &&
    (await get(`${sim.base}/__sim/requests?path=/api/agents`)).length > 0, 30000, 100);
  if (!started) throw new Error('the app did not start its notch');
  await sleep(3000 + agents / 5); // the roster decoded and drawn
  return app;
}

// Whatever the notch shows is put away (the end of a meeting opens the input with its transcript
// attached, for one), so that the next measure's hot key opens the input rather than closing it.
async function putAway(probe) {
  for (let i = 0; i < 4 && (await probe.ask(`shows ${area}`)).pixels > 0; i++) {
    xdotool('key', 'Escape');
    await sleep(700);
  }
}

async function measureOpening(probe) {
  const opened = await probe.ask(`open ${area} ${settleMs}`);
  await probe.ask(`close ${area}`);
  await sleep(300);
  return opened;
}

// The agent picker opened from the input row's face (median of three), and the longest stall
// while the strip scrolls sideways under 25 wheel steps.
async function measurePicker(probe, pinger, app) {
  await putAway(probe);
  await probe.ask(`open ${area} ${settleMs}`);
  const openings = [];
  for (let i = 0; i < 3; i++) {
    openings.push((await probe.ask(`click ${area} ${face.x} ${face.y}`)).first);
    await sleep(500);
    if (i < 2) { xdotool('key', 'Escape'); await sleep(500); }
  }
  const [pings] = await Promise.all([
    pinger.ask(`ping ${app.pid} 20 3`),
    probe.ask(`wheel ${pickerStrip.x} ${pickerStrip.y} 25 100`),
  ]);
  xdotool('key', 'Escape');
  await sleep(400);
  await probe.ask(`close ${area}`);
  // A click that opened nothing leaves the next ones nothing to open: no figure then.
  return { open: openings.includes(null) ? null : median(openings), scrollStall: pings.worst };
}

async function measureStream(sim, probe, app) {
  await putAway(probe);
  const opened = await probe.ask(`open ${area} ${settleMs}`);
  const before = cpuTicks(app.pid);
  const t0 = Date.now();
  const [pings] = await Promise.all([
    probe.ask(`ping ${app.pid} 20 ${streamSeconds}`),
    post(`${sim.base}/__sim/agents/status-stream`, { rate: 100, seconds: streamSeconds }),
  ]);
  const cpu = grownBetween(before, cpuTicks(app.pid)) / clockTicks / ((Date.now() - t0) / 1000);
  const sent = (await get(`${sim.base}/__sim/agents/status-stream`)).sent;
  await probe.ask(`close ${area}`);
  // Measured with the input closed, the figures would say nothing of it.
  if (opened.first === null) return { stall: null, p99: null, unanswered: null, cpu: null, sent };
  return { stall: pings.worst, p99: pings.p99, unanswered: pings.unanswered, cpu, sent };
}

// The process tree's CPU share and wake-ups over the window, while `during` runs (if given); none
// when the notch does not show what the window is to measure.
async function restCost(app, seconds, during, probe) {
  if (probe && (await probe.ask(`shows ${area}`)).pixels === 0) return null;
  const cpuBefore = cpuTicks(app.pid);
  const switchesBefore = voluntarySwitches(app.pid);
  const t0 = Date.now();
  await Promise.all([sleep(seconds * 1000), during ? during(seconds) : null]);
  const elapsed = (Date.now() - t0) / 1000;
  return {
    cpu: grownBetween(cpuBefore, cpuTicks(app.pid)) / clockTicks / elapsed,
    wakeups: grownBetween(switchesBefore, voluntarySwitches(app.pid)) / elapsed,
  };
}

// A message from the quick input, and the agent's reply to it on the event socket.
async function replyPill(sim, probe, text) {
  await probe.ask(`open ${area} ${settleMs}`);
  xdotool('type', '--delay', '30', 'hello');
  xdotool('key', 'Return');
  await sleep(1500); // the send effect and the sent check are over
  await post(`${sim.base}/__sim/push`, {
    type: 'timeline',
    event: { type: 'task.completed', agentId: 'agent-0', detail: text, ts: new Date(Date.now() + 1000).toISOString() },
  });
  await sleep(500);
}
const longReply = 'The report is ready: I went through the three folders you named, merged the duplicates and ' +
  'wrote a summary of what changed into the notes file, with links to each source.';
const shortReply = 'Done, the build is green and the notes are in your folder';

async function measureRest(sim, probe, app) {
  const costs = {};
  costs.hidden = await restCost(app, restSeconds);
  await probe.ask(`open ${area} ${settleMs}`);
  costs.input = await restCost(app, restSeconds, null, probe);
  await probe.ask(`close ${area}`);

  await replyPill(sim, probe, longReply);
  costs.pill = await restCost(app, restSeconds, null, probe);
  await sleep(3000); // the pill's own time is up

  xdotool('key', 'ctrl+alt+s'); // voice replies on
  await sleep(2500);
  await replyPill(sim, probe, shortReply);
  const spoke = (await get(`${sim.base}/__sim/requests?path=/api/agents/agent-0/say`)).length > 0;
  costs.spoken = spoke ? await restCost(app, restSeconds, null, probe) : null;
  xdotool('key', 'ctrl+alt+s');
  await sleep(3000);

  await post(`${sim.base}/__sim/state`, { meetingLive: { 'agent-0': { live: { meetingId: 'm1', paused: false } } } });
  await post(`${sim.base}/__sim/push`, { type: 'meeting.state', agentId: 'agent-0', meetingId: 'm1', live: true });
  await sleep(500);
  xdotool('key', 'ctrl+alt+r'); // no pill in front: the live meeting's teleprompter
  await sleep(1000);
  costs.meeting = await restCost(app, restSeconds, async (seconds) => {
    const t0 = Date.now();
    for (let n = 0; Date.now() < t0 + seconds * 1000; n++) {
      await post(`${sim.base}/__sim/push`, {
        type: 'chat.transcript', agentId: 'agent-0', meetingId: 'm1', final: true, speakerName: 'Ann',
        text: `line ${n}: we agreed to ship the notch on Thursday, once the roster views change row by row`,
      });
      const wait = t0 + (n + 1) * 100 - Date.now();
      if (wait > 0) await sleep(wait);
    }
  }, probe);
  // The meeting ends, and its panel with it, before the next measure.
  await post(`${sim.base}/__sim/state`, { meetingLive: {} });
  await post(`${sim.base}/__sim/push`, { type: 'meeting.state', agentId: 'agent-0', meetingId: 'm1', live: false });
  await sleep(1500);
  await putAway(probe);
  return costs;
}

function verdict(value, limit) { return value !== null && value !== undefined && value <= limit ? 'within' : 'OVER'; }
const ms = (v) => (v === null || v === undefined ? 'n/a' : +v.toFixed(1));
const share = (v) => `${(v * 100).toFixed(2)} %`;

(async () => {
  const sim = await startSim();
  endOnSignals(() => sim.sim.kill('SIGTERM'));
  await post(`${sim.base}/__sim/state`, { helloFrame: { type: 'hello' } });
  const probe = startProbe();
  const pinger = startProbe();
  await probe.ask(`backdrop ${area}`);
  const table = [];
  const figures = [];
  let rest = null;
  try {
    for (const agents of rosterSizes) {
      const app = await startApp(sim, agents);
      await measureOpening(probe); // the first opening: not counted
      const openings = [];
      for (let i = 0; i < runs; i++) openings.push(await measureOpening(probe));
      const trivial = (await probe.ask(`trivial ${area} ${runs}`)).times;
      // At rest before the stream: the stream leaves random agents busy, and the first busy one
      // would become the quick input's agent.
      if (rest === null) rest = await measureRest(sim, probe, app);
      const picker = await measurePicker(probe, pinger, app);
      const stream = await measureStream(sim, probe, app);
      await stop(app);
      const firsts = openings.map((o) => o.first);
      const settled = openings.map((o) => o.settled);
      const worst = (xs) => (xs.some((x) => x === null) ? null : Math.max(...xs));
      const row = {
        agents,
        firstMedianMs: ms(median(firsts)), firstWorstMs: ms(worst(firsts)),
        settledMedianMs: ms(median(settled)), settledWorstMs: ms(worst(settled)),
        trivialMedianMs: ms(median(trivial)),
        ratio: median(firsts) !== null ? +(median(firsts) / median(trivial)).toFixed(1) : 'n/a',
        pickerOpenMs: ms(picker.open), pickerScrollStallMs: ms(picker.scrollStall),
        streamStallMs: ms(stream.stall), streamP99Ms: ms(stream.p99), streamCpu: stream.cpu === null ? 'n/a' : share(stream.cpu),
        framesSent: stream.sent, pingsUnanswered: stream.unanswered,
      };
      table.push(row);
      process.stderr.write(`${agents} agents done\n`);
      figures.push({ figure: `first pixel, median, ${agents} agents`, value: row.firstMedianMs,
        limit: `<= ${ms(limits.firstPixelMs)} ms`, verdict: verdict(median(firsts), limits.firstPixelMs) });
      figures.push({ figure: `settled row, median, ${agents} agents`, value: row.settledMedianMs,
        limit: `<= ${ms(limits.settledMs)} ms`, verdict: verdict(median(settled), limits.settledMs) });
      figures.push({ figure: `agent picker opens, median, ${agents} agents`, value: row.pickerOpenMs,
        limit: `<= ${limits.pickerOpenMs} ms`, verdict: verdict(picker.open, limits.pickerOpenMs) });
      figures.push({ figure: `GUI stall, picker scrolling, ${agents} agents`, value: row.pickerScrollStallMs,
        limit: `< ${limits.pickerScrollStallMs} ms`,
        verdict: picker.scrollStall !== null && picker.scrollStall < limits.pickerScrollStallMs ? 'within' : 'OVER' });
      const stallLimit = limits.streamStallMs(agents);
      figures.push({ figure: `GUI stall, input open, 100 frames/s, ${agents} agents`, value: row.streamStallMs,
        limit: `< ${stallLimit} ms`, verdict: stream.stall !== null && stream.stall < stallLimit ? 'within' : 'OVER' });
      figures.push({ figure: `CPU, input open, 100 frames/s, ${agents} agents`, value: row.streamCpu,
        limit: `<= ${share(limits.streamCpu)}`, verdict: verdict(stream.cpu, limits.streamCpu) });
    }
  } finally {
    probe.end();
    pinger.end();
    sim.sim.kill('SIGTERM');
    dropAllHomes();
  }
  console.log(`opening: Ctrl+Alt+Space to the input row's first pixel and to its settled picture (ms), ${runs} runs each;`);
  console.log(`roster: ${streamSeconds} s of 100 status frames a second with the input open`);
  console.table(table);
  const restRows = {};
  const restLimits = { hidden: limits.restCpu, input: limits.restCpu, pill: limits.restCpu, spoken: limits.restCpu,
    meeting: limits.meetingCpu };
  const restNames = { hidden: 'notch hidden', input: 'input row open', pill: 'reply pill', spoken: 'spoken-reply teleprompter',
    meeting: 'meeting teleprompter, 10 lines/s' };
  for (const [phase, cost] of Object.entries(rest || {})) {
    const cpu = cost ? share(cost.cpu) : 'NOT SHOWN';
    restRows[restNames[phase]] = { cpu, wakeupsPerSecond: cost ? +cost.wakeups.toFixed(1) : 'n/a' };
    figures.push({ figure: `CPU, ${restNames[phase]}, ${rosterSizes[0]} agents`, value: cpu,
      limit: `< ${share(restLimits[phase])}`, verdict: cost && cost.cpu < restLimits[phase] ? 'within' : 'OVER' });
  }
  console.log(`at rest: the process tree over ${restSeconds} s, ${rosterSizes[0]} agents`);
  console.table(restRows);
  reportAndExit(figures);
})().catch((e) => { console.error(e); process.exit(2); });
