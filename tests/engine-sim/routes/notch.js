'use strict';
// The notch's own routes. State keys:
//   folders   agent id -> the whole body of api/agents/<id>/folders   default {folders: []}
module.exports = (sim) => {
  sim.get('/api/agents/:id/folders', (ctx) => {
    const folders = sim.state.folders || {};
    return Object.prototype.hasOwnProperty.call(folders, ctx.params.id) ? folders[ctx.params.id] : { folders: [] };
  });
};
