'use strict';
// The notch's own routes. State keys:
//   folders   agent id -> the whole body of api/agents/<id>/folders   default {folders: []}
//   escalations  agent id -> the whole body of api/agents/<id>/escalations   default {escalations: []}
//   answers   what the escalation answer route was sent: {agentId, escalationId, body}, appended
// Frames the engine pushes on its own:
//   POST /__sim/cli-ask {agentId, id, sessionId?, questions}   "cli.ask" with those members
module.exports = (sim) => {
  sim.get('/api/agents/:id/folders', (ctx) => {
    const folders = sim.state.folders || {};
    return Object.prototype.hasOwnProperty.call(folders, ctx.params.id) ? folders[ctx.params.id] : { folders: [] };
  });
  sim.get('/api/agents/:id/escalations', (ctx) => {
    const escalations = sim.state.escalations || {};
    return Object.prototype.hasOwnProperty.call(escalations, ctx.params.id)
      ? escalations[ctx.params.id] : { escalations: [] };
  });
  sim.post('/api/agents/:id/escalations/:escalation/answer', (ctx) => {
    (sim.state.answers = sim.state.answers || []).push(
      { agentId: ctx.params.id, escalationId: ctx.params.escalation, body: ctx.json });
    return { ok: true };
  });
  sim.post('/__sim/cli-ask', (ctx) =>
    ({ ok: true, delivered: sim.broadcast(Object.assign({}, ctx.json || {}, { type: 'cli.ask' })) }));
};
