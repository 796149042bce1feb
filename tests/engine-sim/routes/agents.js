'use strict';
// The roster, the offline model, the configuration, pairings and sends. Tests set the replies
// through state keys (wrong shapes and error statuses go through /__sim/override):
//   agents      the roster list ({agents: [...]})            default []
//   resources   the whole body of api/status/resources         default {offlineLlm: {available: true}}
//   config      the whole body of api/config; PATCH merges     default {lan: false}
//   pending     the pairing list ({pending: [...]})            default []
//   dispatched, sent, pairDecisions   what the engine was asked to do, appended by the routes
//   keepPending  true: a pairing decision leaves the device listed
// Frames the engine pushes on its own:
//   POST /__sim/agents/status {agentId, status}        "agent.status" (the roster follows)
//   POST /__sim/agents/host {agentId, hostOffline}     "agent.host" (the roster follows)
//   POST /__sim/offline-llm {available?, reason?, ...} "offline-llm.state" with those members
module.exports = (sim) => {
  sim.get('/api/agents', () => ({ agents: Array.isArray(sim.state.agents) ? sim.state.agents : [] }));
  sim.get('/api/status/resources', () =>
    sim.state.resources !== undefined ? sim.state.resources : { offlineLlm: { available: true } });
  sim.get('/api/config', () => (sim.state.config !== undefined ? sim.state.config : { lan: false }));
  sim.patch('/api/config', (ctx) => {
    sim.state.config = Object.assign({ lan: false }, sim.state.config, ctx.json || {});
    return sim.state.config;
  });
  sim.get('/api/pair/info', () => ({ pending: Array.isArray(sim.state.pending) ? sim.state.pending : [] }));
  sim.post('/api/pair/:id/:decision', (ctx) => {
    const { id, decision } = ctx.params;
    if (decision !== 'approve' && decision !== 'reject') return { __status: 404, body: { error: 'not found' } };
    if (sim.state.keepPending !== true && Array.isArray(sim.state.pending))
      sim.state.pending = sim.state.pending.filter((p) => p.id !== id);
    (sim.state.pairDecisions = sim.state.pairDecisions || []).push({ id, decision });
    return { ok: true };
  });
  sim.post('/api/agents/:id/dispatch', (ctx) => {
    (sim.state.dispatched = sim.state.dispatched || []).push({ agentId: ctx.params.id, body: ctx.json });
    return { ok: true };
  });
  sim.post('/api/conversations/send', (ctx) => {
    (sim.state.sent = sim.state.sent || []).push(ctx.json);
    return { ok: true };
  });

  const findAgent = (id) =>
    (Array.isArray(sim.state.agents) ? sim.state.agents.find((a) => a && a.id === id) : undefined);

  sim.post('/__sim/agents/status', (ctx) => {
    const { agentId, status } = ctx.json || {};
    const agent = findAgent(agentId);
    if (agent) agent.status = status;
    return { ok: true, delivered: sim.broadcast({ type: 'agent.status', agentId, status }) };
  });
  sim.post('/__sim/agents/host', (ctx) => {
    const { agentId, hostOffline } = ctx.json || {};
    const agent = findAgent(agentId);
    if (agent) agent.hostOffline = hostOffline;
    return { ok: true, delivered: sim.broadcast({ type: 'agent.host', agentId, hostOffline }) };
  });
  sim.post('/__sim/offline-llm', (ctx) =>
    ({ ok: true, delivered: sim.broadcast(Object.assign({}, ctx.json || {}, { type: 'offline-llm.state' })) }));
};
