'use strict';
// The notch's decision routes: held messages, pairing, environment, folder and capability grants,
// the AI-credit packs and checkout, and the pending folder requests. Every request is recorded by
// the simulator itself; failures and delays come from /__sim/override. State keys:
//   pathGrantRequests  the whole body of api/path-grant-requests      default {requests: []}
//   creditPacks        agent workspace's body of api/cloud/credits     default {aiCreditPacks: []}
//   checkout           the body of api/cloud/credits-checkout          default {url: "https://checkout.invalid/pay"}
// Pushes of "quarantine", "pairing", "env.request", "path.request", "capability.request" and
// "credits.depleted" frames go through /__sim/push like any other frame.
module.exports = (sim) => {
  // The ids as the route read them from the path.
  const decided = (ctx) => ({ ok: true, params: ctx.params });
  for (const verb of ['approve', 'reject']) {
    sim.post(`/api/agents/:agent/quarantine/:item/${verb}`, decided);
    sim.post(`/api/pair/:id/${verb}`, decided);
    sim.post(`/api/agents/:agent/env-grants/requests/:id/${verb}`, decided);
    sim.post(`/api/agents/:agent/path-grants/requests/:id/${verb}`, decided);
    sim.post(`/api/agents/:agent/capability-requests/:id/${verb}`, decided);
  }
  sim.get('/api/path-grant-requests', () => sim.state.pathGrantRequests || { requests: [] });
  sim.get('/api/cloud/credits', () => sim.state.creditPacks || { aiCreditPacks: [] });
  sim.post('/api/cloud/credits-checkout', () => sim.state.checkout || { url: 'https://checkout.invalid/pay' });
};
