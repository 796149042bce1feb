#!/usr/bin/env node
// Stands in for the engine: its HTTP API, its /ws event stream and its web page,
// plus a control API under /__sim/ through which tests steer it and read back traffic.
'use strict';

const http = require('http');
const fs = require('fs');
const path = require('path');
const { URL } = require('url');
const { WebSocketServer } = require('ws');

function parseArgs(argv) {
  const args = { port: 4600, host: '127.0.0.1', flags: {} };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (!a.startsWith('--')) continue;
    const eq = a.indexOf('=');
    const name = eq > 0 ? a.slice(2, eq) : a.slice(2);
    let value = eq > 0 ? a.slice(eq + 1) : undefined;
    if (value === undefined && i + 1 < argv.length && !argv[i + 1].startsWith('--')) value = argv[++i];
    if (name === 'port') args.port = Number(value);
    else if (name === 'host') args.host = value;
    else args.flags[name] = value === undefined ? true : value;
  }
  if (process.env.ENGINE_SIM_FLAGS) {
    for (const part of process.env.ENGINE_SIM_FLAGS.split(/\s+/).filter(Boolean)) {
      const [k, v] = part.replace(/^--/, '').split('=');
      if (k === 'port') args.port = Number(v);
      else args.flags[k] = v === undefined ? true : v;
    }
  }
  return args;
}

class Sim {
  constructor(args) {
    this.args = args;
    this.flags = args.flags;
    this.state = {};
    this.requests = [];
    this.overrides = [];
    this.routes = [];
    this.sockets = new Set();
    this.wsStats = { connections: 0, pings: 0, textPings: 0, messages: [], closeCodes: [] };
    this.startHooks = [];
    this.stalledHandshakes = new Set();
  }

  route(method, pattern, handler) {
    const keys = [];
    const regex = typeof pattern === 'string'
      ? new RegExp('^' + pattern.replace(/:([A-Za-z_]+)/g, (_, k) => { keys.push(k); return '([^/]+)'; }) + '$')
      : pattern;
    this.routes.push({ method, regex, keys, handler });
  }
  get(p, h) { this.route('GET', p, h); }
  post(p, h) { this.route('POST', p, h); }
  patch(p, h) { this.route('PATCH', p, h); }
  put(p, h) { this.route('PUT', p, h); }
  del(p, h) { this.route('DELETE', p, h); }
  onStart(fn) { this.startHooks.push(fn); }

  broadcast(frame) {
    const text = typeof frame === 'string' ? frame : JSON.stringify(frame);
    for (const ws of this.sockets) if (ws.readyState === 1 && !ws.stalled) ws.send(text);
    return this.sockets.size;
  }
}

function isPingFrame(text) {
  try { const f = JSON.parse(text); return !!f && f.type === 'ping'; } catch { return false; }
}

function sendJSON(res, status, obj) {
  const body = Buffer.from(JSON.stringify(obj));
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': body.length });
  res.end(body);
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', () => resolve(Buffer.concat(chunks)));
  });
}

function parseJSON(buf) {
  if (!buf || buf.length === 0) return undefined;
  try { return JSON.parse(buf.toString('utf8')); } catch { return undefined; }
}

function takeOverride(sim, method, pathname) {
  const idx = sim.overrides.findIndex((o) =>
    (!o.method || o.method.toUpperCase() === method) &&
    (o.path === pathname || (o.prefix && pathname.startsWith(o.prefix))));
  if (idx < 0) return null;
  const o = sim.overrides[idx];
  if (typeof o.times === 'number') {
    o.times -= 1;
    if (o.times <= 0) sim.overrides.splice(idx, 1);
  }
  return o;
}

function drip(o, res) {
  const total = Number(o.bytes) > 0 ? Number(o.bytes) : 1024 * 1024;
  res.writeHead(o.status || 200, { 'content-type': 'application/json', 'content-length': total });
  let sent = 0;
  const timer = setInterval(() => {
    if (res.destroyed || sent >= total) { clearInterval(timer); if (!res.destroyed) res.end(); return; }
    res.write(sent === 0 ? '{' : ' ');
    sent += 1;
  }, Number(o.dripMs) > 0 ? Number(o.dripMs) : 1000);
  res.on('close', () => clearInterval(timer));
}

function applyOverride(o, res) {
  const answer = () => {
    if (o.stall) return; // never answers; the client's time-out ends it
    if (o.drop) { res.socket.destroy(); return; }
    if (o.drip) return drip(o, res);
    const status = o.status || 200;
    if (o.rawBytes !== undefined) {
      const body = Buffer.alloc(Number(o.rawBytes), ' ');
      body[0] = 0x7b; // '{', so the body starts like the object it never finishes
      res.writeHead(status, { 'content-type': 'application/json', 'content-length': body.length });
      res.end(body);
      return;
    }
    if (Array.isArray(o.chunks)) {
      // No length announced: the body goes in chunks, the last one closing it.
      res.writeHead(status, { 'content-type': o.contentType || 'application/json' });
      for (const chunk of o.chunks) res.write(String(chunk));
      res.end();
      return;
    }
    if (o.raw !== undefined) {
      res.writeHead(status, { 'content-type': o.contentType || 'text/plain' });
      res.end(String(o.raw));
    } else {
      sendJSON(res, status, o.json === undefined ? {} : o.json);
    }
  };
  if (o.delayMs) setTimeout(answer, o.delayMs); else answer();
}

function registerControl(sim) {
  sim.get('/__sim/requests', (ctx) => {
    const filter = ctx.query.get('path');
    const prefix = ctx.query.get('prefix');
    return sim.requests.filter((r) => (!filter || r.path === filter) && (!prefix || r.path.startsWith(prefix)));
  });
  sim.del('/__sim/requests', () => { sim.requests = []; return { ok: true }; });
  sim.post('/__sim/override', (ctx) => {
    const list = Array.isArray(ctx.json) ? ctx.json : [ctx.json];
    for (const o of list) sim.overrides.push(o);
    return { ok: true, count: sim.overrides.length };
  });
  sim.del('/__sim/override', () => { sim.overrides = []; return { ok: true }; });
  sim.get('/__sim/state', () => sim.state);
  sim.post('/__sim/state', (ctx) => { Object.assign(sim.state, ctx.json || {}); return sim.state; });
  sim.put('/__sim/state', (ctx) => { sim.state = ctx.json || {}; return sim.state; });
  sim.post('/__sim/push', (ctx) => {
    const frame = ctx.json && ctx.json.raw !== undefined ? String(ctx.json.raw) : ctx.json;
    return { ok: true, delivered: sim.broadcast(frame) };
  });
  sim.get('/__sim/ws', () => ({
    clients: sim.sockets.size,
    connections: sim.wsStats.connections,
    pings: sim.wsStats.pings,
    textPings: sim.wsStats.textPings,
    messages: sim.wsStats.messages,
    closeCodes: sim.wsStats.closeCodes,
  }));
  sim.post('/__sim/exit', (ctx) => {
    const code = ctx.json && Number.isInteger(ctx.json.code) ? ctx.json.code : 0;
    setTimeout(() => process.exit(code), 20);
    return { ok: true };
  });
}

function loadRouteModules(sim) {
  const dir = path.join(__dirname, 'routes');
  if (!fs.existsSync(dir)) return;
  for (const file of fs.readdirSync(dir).sort()) {
    if (file.endsWith('.js')) require(path.join(dir, file))(sim);
  }
}

async function handle(sim, req, res) {
  const url = new URL(req.url, 'http://sim.local');
  // Routes see the path as it came, as the engine's own router does: a parsed URL would take
  // "%2E%2E" for ".." and remove it with the segment before.
  const pathname = req.url.startsWith('/') ? req.url.replace(/[?#][\s\S]*$/, '') : url.pathname;
  const bodyBuf = await readBody(req);
  const isControl = pathname.startsWith('/__sim/');
  if (!isControl) {
    const record = {
      method: req.method,
      path: pathname,
      query: url.search.length > 1 ? url.search.slice(1) : '',
      headers: req.headers,
      body: bodyBuf.toString('utf8'),
      bodyBase64: bodyBuf.toString('base64'),
      at: Date.now(),
    };
    sim.requests.push(record);
    // The client gave up (aborted, timed out) before the answer was complete.
    res.on('close', () => { if (!res.writableFinished) record.closedEarly = true; });
    const o = takeOverride(sim, req.method, pathname);
    if (o) return applyOverride(o, res);
  }
  for (const r of sim.routes) {
    if (r.method !== req.method) continue;
    const m = r.regex.exec(pathname);
    if (!m) continue;
    const params = {};
    r.keys.forEach((k, i) => { params[k] = decodeURIComponent(m[i + 1]); });
    const ctx = { req, res, url, query: url.searchParams, params, body: bodyBuf, json: parseJSON(bodyBuf), sim };
    try {
      const out = await r.handler(ctx);
      if (out === undefined || res.headersSent || res.writableEnded) return;
      if (out && out.__status) return sendJSON(res, out.__status, out.body === undefined ? {} : out.body);
      return sendJSON(res, 200, out);
    } catch (e) {
      return sendJSON(res, 500, { error: String(e && e.message || e) });
    }
  }
  if (req.method === 'GET' && !pathname.startsWith('/api/')) return serveWeb(sim, url.pathname, res);
  sendJSON(res, 404, { error: 'not found' });
}

function serveWeb(sim, pathname, res) {
  const webDir = path.join(__dirname, 'web');
  const candidate = path.normalize(path.join(webDir, pathname));
  let file = path.join(webDir, 'index.html');
  if (candidate.startsWith(webDir) && fs.existsSync(candidate) && fs.statSync(candidate).isFile()) file = candidate;
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };
  res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const sim = new Sim(args);
  sim.get('/health', () => ({ ok: true, version: 'sim' }));
  registerControl(sim);
  loadRouteModules(sim);

  const server = http.createServer((req, res) => { handle(sim, req, res); });
  const wss = new WebSocketServer({ noServer: true });
  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://sim.local');
    sim.requests.push({ method: 'WS', path: url.pathname, query: url.search.slice(1), headers: req.headers, body: '', at: Date.now() });
    if (url.pathname !== '/ws') { socket.destroy(); return; }
    // A refused handshake is a plain HTTP error the client reports as a failed connection.
    if (sim.state.refuseSockets) {
      socket.end('HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    if (sim.state.stallHandshakes) { sim.stalledHandshakes.add(socket); socket.on('close', () => sim.stalledHandshakes.delete(socket)); return; }
    wss.handleUpgrade(req, socket, head, (ws) => {
      sim.wsStats.connections += 1;
      sim.sockets.add(ws);
      ws.on('ping', () => { sim.wsStats.pings += 1; });
      ws.on('message', (data) => {
        const text = data.toString('utf8');
        sim.wsStats.messages.push(text);
        if (isPingFrame(text)) sim.wsStats.textPings += 1;
      });
      ws.on('close', (code) => { sim.sockets.delete(ws); sim.wsStats.closeCodes.push(code); });
      if (sim.state.helloFrame) ws.send(JSON.stringify(sim.state.helloFrame));
    });
  });
  server.listen(args.port, args.host, () => {
    const port = server.address().port;
    process.stdout.write(`engine-sim listening on http://${args.host}:${port}\n`);
    for (const fn of sim.startHooks) fn(server);
  });
  server.on('error', (e) => { process.stderr.write(`engine-sim: ${e.message}\n`); process.exit(1); });
  const quit = () => { server.close(); process.exit(0); };
  process.on('SIGTERM', quit);
  process.on('SIGINT', quit);
}

main();
