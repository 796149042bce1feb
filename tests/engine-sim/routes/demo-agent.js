'use strict';
// One agent that answers, for a first run of the app on the simulator (scripts/run passes
// --demo-agent): the roster starts with it, and each message sent to it is answered a moment later
// as the engine answers, a "timeline" frame with the turn's end and the same event in its recent
// timeline, the agent busy in between.
const AGENT = { id: 'demo', displayName: 'Demo agent', emoji: '🤖', status: 'idle' };
const THINKING_MS = 700;

module.exports = (sim) => {
  if (sim.flags['demo-agent'] === undefined) return;
  sim.state.agents = [Object.assign({}, AGENT)];

  const setStatus = (status) => {
    const agent = (sim.state.agents || []).find((a) => a && a.id === AGENT.id);
    if (agent) agent.status = status;
    sim.broadcast({ type: 'agent.status', agentId: AGENT.id, status });
  };

  const answer = (text, sessionId) => {
    const event = {
      ts: new Date().toISOString(),
      type: 'task.completed',
      agentId: AGENT.id,
      detail: `You wrote: ${text} (an answer of the engine simulator's demo agent; the real engine is not part of this program)`,
      meta: { sessionId },
    };
    const timeline = (sim.state.timeline = sim.state.timeline || {});
    const recent = (timeline[AGENT.id] = timeline[AGENT.id] || { events: [] });
    recent.events.unshift(event);
    recent.events.length = Math.min(recent.events.length, 50);
    setStatus('idle');
    sim.broadcast({ type: 'timeline', event });
  };

  const dispatch = sim.routes.find((r) => r.method === 'POST' && r.regex.test('/api/agents/x/dispatch'));
  const record = dispatch.handler;
  let sessions = 0;
  dispatch.handler = async (ctx) => {
    const out = await record(ctx);
    if (ctx.params.id === AGENT.id) {
      const body = ctx.json || {};
      const sessionId = typeof body.sessionId === 'string' ? body.sessionId : `demo-session-${++sessions}`;
      setStatus('thinking');
      setTimeout(() => answer(typeof body.text === 'string' ? body.text : '', sessionId), THINKING_MS);
    }
    return out;
  };
};
