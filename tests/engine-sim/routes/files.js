'use strict';
// The files box's engine side: the raw bytes of an agent's files, and "files.show" pushes.
// State key:
//   rawFiles  {<agent id>: {<path value>: {base64? | text? | size?, status?, delayMs?}}}
//             base64 or text give the bytes, size that many zero bytes; a path not listed is 404.
// POST /__sim/files-show {agentId, note?, items} pushes a "files.show" frame to every socket.
module.exports = (sim) => {
  sim.get('/api/agents/:agent/file-raw', (ctx) => {
    const files = (sim.state.rawFiles || {})[ctx.params.agent] || {};
    const entry = Object.prototype.hasOwnProperty.call(files, ctx.query.get('path') || '')
      ? files[ctx.query.get('path')] : undefined;
    const answer = () => {
      if (ctx.res.destroyed) return;
      if (!entry) return ctx.res.writeHead(404, { 'content-type': 'application/json' }), ctx.res.end('{"error":"not found"}');
      const body = entry.base64 !== undefined ? Buffer.from(entry.base64, 'base64')
        : entry.text !== undefined ? Buffer.from(String(entry.text), 'utf8')
        : Buffer.alloc(Number(entry.size) || 0);
      ctx.res.writeHead(entry.status || 200, { 'content-type': 'application/octet-stream', 'content-length': body.length });
      ctx.res.end(body);
    };
    if (entry && entry.delayMs) setTimeout(answer, entry.delayMs); else answer();
    return new Promise((resolve) => ctx.res.on('finish', resolve).on('close', resolve));
  });
  sim.post('/__sim/files-show', (ctx) => {
    const payload = ctx.json || {};
    return { ok: true, delivered: sim.broadcast({ type: 'files.show', payload }) };
  });
};
