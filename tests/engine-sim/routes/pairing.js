'use strict';
// Pairing another machine with this engine: the code it shows, the request and the decision.
// Tests set the outcomes through state keys:
//   pairCodes      code -> outcome, each one of
//                    "approve"        approved after `pairDecideAfter` undecided polls, with `pairToken`
//                    "reject"         rejected after the same number of polls
//                    "expire"         never decided: every poll answers {status: "expired"}
//                    "approve-empty"  approved with an empty token
//                    "approve-no-token" approved without a token
//                  default {"12345678": "approve", "00000000": "reject", "99999999": "expire"};
//                  any other code is refused with 403
//   pairToken      the token an approval hands out            default "sim-remote-token"
//   pairDecideAfter  undecided polls before the decision      default 1
//   pairRequestId  the id the next request is given            default "pr-<n>"
//   pairRequests   what was asked: {requestId, code, name, polls}, appended by the routes
module.exports = (sim) => {
  const defaultCodes = { '12345678': 'approve', '00000000': 'reject', '99999999': 'expire' };
  let nextId = 1;

  sim.post('/api/pair', (ctx) => {
    const { code, name } = ctx.json || {};
    const codes = sim.state.pairCodes || defaultCodes;
    const outcome = typeof code === 'string' ? codes[code] : undefined;
    if (!outcome) return { __status: 403, body: { error: 'invalid code' } };
    const requestId = typeof sim.state.pairRequestId === 'string' ? sim.state.pairRequestId : `pr-${nextId++}`;
    (sim.state.pairRequests = sim.state.pairRequests || []).push({ requestId, code, name, outcome, polls: 0 });
    return { __status: 202, body: { requestId } };
  });

  sim.get('/api/pair/status/:id', (ctx) => {
    const request = (sim.state.pairRequests || []).find((r) => r.requestId === ctx.params.id);
    if (!request) return { __status: 404, body: { error: 'unknown request' } };
    request.polls += 1;
    const decideAfter = Number.isInteger(sim.state.pairDecideAfter) ? sim.state.pairDecideAfter : 1;
    if (request.outcome === 'expire') return { status: 'expired' };
    if (request.polls <= decideAfter) return { status: 'pending' };
    const token = typeof sim.state.pairToken === 'string' ? sim.state.pairToken : 'sim-remote-token';
    switch (request.outcome) {
      case 'approve': return { status: 'approved', token };
      case 'approve-empty': return { status: 'approved', token: '' };
      case 'approve-no-token': return { status: 'approved' };
      default: return { status: 'rejected' };
    }
  });
};
