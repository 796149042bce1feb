'use strict';
// A misbehaving engine, for tests of the app's bounds:
//   POST /__sim/ws/huge {bytes}                        one text frame of that many bytes to every socket
//   POST /__sim/ws/empty-files {agentId, items}        one "files.show" frame of that many empty items
//                                                      and then one real one ("out/last.txt")
//   POST /__sim/agents/many {count, avatarGrid?, colors?}  a roster of that many agents (their avatars
//                                                      avatarGrid cells a side, with that many colours)
//   POST /__sim/agents/status-stream {rate, seconds}   "agent.status" frames for random agents of the
//                                                      roster at that rate; GET tells how many went out
//   POST /__sim/frames/stream {kind, agentId, rate, seconds}  frames of one kind at that rate: "meeting"
//                                                      final transcript lines of mixed lengths, "activity"
//                                                      "cli.activity" starts of a file-writing tool, each
//                                                      with a new id and path and no end; GET tells how
//                                                      many went out
// Overrides (POST /__sim/override) also take {drip: true, dripMs?, bytes?} to answer one byte per
// dripMs (default 1000) of a body of `bytes` (default 1 MiB), and {rawBytes} for a body that long.
module.exports = (sim) => {
  sim.post('/__sim/ws/huge', (ctx) => {
    const bytes = Math.max(32, Number((ctx.json && ctx.json.bytes) || 0));
    const head = '{"type":"agent.avatar","pad":"';
    const text = head + 'x'.repeat(bytes - head.length - 2) + '"}';
    let count = 0;
    for (const ws of sim.sockets) if (ws.readyState === 1 && !ws.stalled) { ws.send(text); count += 1; }
    return { ok: true, delivered: count, bytes: text.length };
  });

  sim.post('/__sim/ws/empty-files', (ctx) => {
    const { agentId = 'a1', items = 0 } = ctx.json || {};
    const text = `{"type":"files.show","payload":{"agentId":${JSON.stringify(String(agentId))},"items":[` +
      '{},'.repeat(Math.max(0, Number(items) || 0)) + '{"path":"out/last.txt"}]}}';
    let count = 0;
    for (const ws of sim.sockets) if (ws.readyState === 1 && !ws.stalled) { ws.send(text); count += 1; }
    return { ok: true, delivered: count, bytes: text.length };
  });

  sim.post('/__sim/agents/many', (ctx) => {
    const { count = 0, avatarGrid = 0, colors = 1 } = ctx.json || {};
    let avatar;
    if (avatarGrid > 0) {
      const palette = {};
      const keys = [];
      for (let i = 0; i < colors; i++) {
        const key = String.fromCodePoint(0x4e00 + i);
        keys.push(key);
        palette[key] = '#' + ((i * 2654435761) >>> 8).toString(16).padStart(6, '0').slice(-6);
      }
      const rows = [];
      for (let r = 0; r < avatarGrid; r++) {
        let row = '';
        for (let c = 0; c < avatarGrid; c++) row += keys[(r + c) % keys.length];
        rows.push(row);
      }
      avatar = { rows, colors: palette };
    }
    const agents = [];
    for (let i = 0; i < count; i++) {
      const agent = { id: `agent-${i}`, displayName: `Agent ${i}`, emoji: '*', status: 'ready' };
      if (avatar) agent.avatar = avatar;
      agents.push(agent);
    }
    sim.state.agents = agents;
    return { ok: true, count: agents.length };
  });

  let stream = { timer: null, sent: 0 };
  const statuses = ['ready', 'thinking', 'running', 'ready', 'onboarding'];
  sim.post('/__sim/agents/status-stream', (ctx) => {
    const { rate = 100, seconds = 10 } = ctx.json || {};
    if (stream.timer) clearInterval(stream.timer);
    stream = { timer: null, sent: 0 };
    const agents = Array.isArray(sim.state.agents) ? sim.state.agents : [];
    const begin = Date.now();
    const end = begin + seconds * 1000;
    stream.timer = setInterval(() => {
      const now = Date.now();
      if (now >= end || agents.length === 0) { clearInterval(stream.timer); stream.timer = null; return; }
      // As many as the time since the start asks for: timer drift does not lower the rate.
      for (let owed = Math.floor((now - begin) * rate / 1000) - stream.sent; owed > 0; owed -= 1) {
        const agent = agents[Math.floor(Math.random() * agents.length)];
        agent.status = statuses[(stream.sent + agent.id.length) % statuses.length];
        sim.broadcast({ type: 'agent.status', agentId: agent.id, status: agent.status });
        stream.sent += 1;
      }
    }, 10);
    return { ok: true };
  });
  sim.get('/__sim/agents/status-stream', () => ({ sent: stream.sent, running: stream.timer !== null }));

  const words = ['budget', 'the', 'quarter', 'roadmap', 'we', 'should', 'ship', 'before', 'review', 'numbers'];
  const frameKinds = {
    meeting: (agentId, n) => ({
      type: 'chat.transcript', agentId, meetingId: 'bench', speaker: 'Ada', final: true,
      ts: new Date().toISOString(),
      // One to three wrapped rows in the teleprompter's width.
      text: `line ${n}: ` + Array.from({ length: 4 + (n * 7) % 29 }, (_, i) => words[(n + i) % words.length]).join(' '),
    }),
    activity: (agentId, n) => ({
      type: 'cli.activity', agentId, phase: 'start', id: `tool-${n}`, name: 'Write', title: `/tmp/bench/file-${n}.txt`,
    }),
  };
  let frames = { timer: null, sent: 0 };
  sim.post('/__sim/frames/stream', (ctx) => {
    const { kind = 'meeting', agentId = 'a1', rate = 100, seconds = 10 } = ctx.json || {};
    const make = frameKinds[kind];
    if (!make) return { __status: 400, body: { error: `no frames of kind ${kind}` } };
    if (frames.timer) clearInterval(frames.timer);
    frames = { timer: null, sent: 0 };
    const begin = Date.now();
    const end = begin + seconds * 1000;
    frames.timer = setInterval(() => {
      const now = Math.min(Date.now(), end);
      for (let owed = Math.floor((now - begin) * rate / 1000) - frames.sent; owed > 0; owed -= 1) {
        sim.broadcast(make(agentId, frames.sent));
        frames.sent += 1;
      }
      if (now >= end) { clearInterval(frames.timer); frames.timer = null; }
    }, 10);
    return { ok: true };
  });
  sim.get('/__sim/frames/stream', () => ({ sent: frames.sent, running: frames.timer !== null }));
};
