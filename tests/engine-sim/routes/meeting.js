'use strict';
// Live meetings. State keys:
//   meetingLive      agent id -> the body of api/agents/<id>/meeting/live   default {live: null}
//   meetingControls  every body posted to api/agents/<id>/meeting/control, with its agent id
// Pushes go through /__sim/push: "chat.transcript", "meeting.state", "attention" frames.
module.exports = (sim) => {
  sim.get('/api/agents/:id/meeting/live', (ctx) => {
    const live = sim.state.meetingLive || {};
    return Object.prototype.hasOwnProperty.call(live, ctx.params.id) ? live[ctx.params.id] : { live: null };
  });
  sim.post('/api/agents/:id/meeting/control', (ctx) => {
    (sim.state.meetingControls = sim.state.meetingControls || []).push({ agentId: ctx.params.id, body: ctx.json });
    const live = (sim.state.meetingLive || {})[ctx.params.id];
    const action = ctx.json && ctx.json.action;
    if (live && live.live && (action === 'pause' || action === 'resume')) live.live.paused = action === 'pause';
    return { ok: true };
  });
  // The engine's capture page: the recording itself starts in the browser.
  sim.get('/capture', (ctx) => {
    ctx.res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    const agent = String(ctx.query.get('agent') || '').replace(/[^A-Za-z0-9_.-]/g, '');
    ctx.res.end(`<!doctype html><title>meeting capture</title><p>capturing for <b>${agent}</b></p>`);
  });
};
