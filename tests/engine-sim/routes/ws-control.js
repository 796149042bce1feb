'use strict';
// Control of the open event sockets, for tests of the client's keep-alive and reconnection:
//   POST /__sim/ws/close  {code?, reason?, terminate?}  close every socket (terminate: drop the TCP link)
//   POST /__sim/ws/stall  {stall?}                      stop (or resume) reading from and sending to them
//   POST /__sim/ws/binary {base64}                      send a binary message to every socket
// Refusing new sockets is the state key "refuseSockets"; never answering their handshake is "stallHandshakes".
module.exports = (sim) => {
  sim.post('/__sim/ws/close', (ctx) => {
    const body = ctx.json || {};
    let count = 0;
    for (const ws of sim.sockets) {
      count += 1;
      if (body.terminate) ws.terminate();
      else ws.close(Number.isInteger(body.code) ? body.code : 1000, body.reason || '');
    }
    return { ok: true, closed: count, at: Date.now() };
  });
  sim.post('/__sim/ws/stall', (ctx) => {
    const stall = !ctx.json || ctx.json.stall !== false;
    for (const ws of sim.sockets) {
      ws.stalled = stall;
      if (stall) ws._socket.pause(); else ws._socket.resume();
    }
    return { ok: true, stalled: stall ? sim.sockets.size : 0 };
  });
  sim.post('/__sim/ws/binary', (ctx) => {
    const bytes = Buffer.from((ctx.json && ctx.json.base64) || '', 'base64');
    let count = 0;
    for (const ws of sim.sockets) if (ws.readyState === 1 && !ws.stalled) { ws.send(bytes, { binary: true }); count += 1; }
    return { ok: true, delivered: count };
  });
};
