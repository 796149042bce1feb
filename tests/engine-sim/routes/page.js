// The web page's side: what the page saw and which of its functions the app called (read back
// under /__sim/page/records), a second origin served by the same simulator (--second-origin[=port]),
// and pages that fail to load (--fail-page-loads=N drops the first N loads of "/").
'use strict';

const http = require('http');

module.exports = (sim) => {
  sim.pageRecords = [];
  sim.post('/__sim/page/record', (ctx) => {
    sim.pageRecords.push(Object.assign({ at: Date.now() }, ctx.json || {}));
    return { ok: true };
  });
  sim.get('/__sim/page/records', (ctx) => {
    const kind = ctx.query.get('kind');
    return sim.pageRecords.filter((r) => !kind || r.kind === kind);
  });
  sim.del('/__sim/page/records', () => { sim.pageRecords = []; return { ok: true }; });

  sim.get('/__sim/origins', () => ({
    primary: sim.primaryPort ? `http://127.0.0.1:${sim.primaryPort}` : null,
    second: sim.secondPort ? `http://127.0.0.1:${sim.secondPort}` : null,
  }));

  const failures = Number(sim.flags['fail-page-loads'] || 0);
  if (failures > 0) sim.overrides.push({ method: 'GET', path: '/', drop: true, times: failures });

  sim.onStart((server) => {
    sim.primaryPort = server.address().port;
    if (sim.flags['second-origin'] === undefined) return;
    const wanted = sim.flags['second-origin'] === true ? 0 : Number(sim.flags['second-origin']);
    // Same simulator, another port: another origin for the page.
    const second = http.createServer((req, res) => server.emit('request', req, res));
    second.listen(wanted, sim.args.host, () => {
      sim.secondPort = second.address().port;
      process.stdout.write(`engine-sim second origin at http://${sim.args.host}:${sim.secondPort}\n`);
    });
  });
};
