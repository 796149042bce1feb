'use strict';
// An agent's recent timeline. State keys:
//   timeline   agent id -> the whole body of api/agents/<id>/timeline/recent   default {events: []}
module.exports = (sim) => {
  sim.get('/api/agents/:id/timeline/recent', (ctx) => {
    const timeline = sim.state.timeline || {};
    return Object.prototype.hasOwnProperty.call(timeline, ctx.params.id) ? timeline[ctx.params.id] : { events: [] };
  });
};
