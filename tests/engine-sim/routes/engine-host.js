// Failure modes of the engine process, for the supervisor's tests, chosen by flags
// (command line or ENGINE_SIM_FLAGS):
//   --crash-on-start[=code]   exit before listening (code 1 unless given)
//   --crash-after=<seconds>   exit with code 1 that long after listening
//   --health-delay=<ms>       answer every GET /health that much later
//   --health-after=<ms>       answer GET /health with 503 until that long after listening
//   --no-health               never answer GET /health
//   --write-output=<bytes>    write that many bytes to standard output as fast as the pipe takes them
//   --ignore-sigterm          survive SIGTERM (SIGKILL still ends it)
// GET /__sim/process tells how the process was started: pid, arguments, working directory and the
// engine's environment variables (the master key only as its SHA-256).
'use strict';

const crypto = require('crypto');

module.exports = (sim) => {
  const flags = sim.flags;
  if (flags['crash-on-start'] !== undefined) {
    const code = Number(flags['crash-on-start']);
    process.stderr.write('engine-sim: crashing on start\n');
    process.exit(Number.isInteger(code) && code > 0 ? code : 1);
  }

  let listeningAt = 0;
  const health = sim.routes.find((r) => r.method === 'GET' && r.regex.test('/health'));
  const answer = health.handler;
  health.handler = async (ctx) => {
    if (flags['no-health'] !== undefined) return new Promise(() => {});
    const delay = Number(flags['health-delay'] || 0);
    if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
    const after = Number(flags['health-after'] || 0);
    if (after > 0 && Date.now() - listeningAt < after) return { __status: 503, body: { ok: false } };
    return answer(ctx);
  };

  sim.get('/__sim/process', () => {
    const key = process.env.POMBRELL_MASTER_KEY;
    return {
      pid: process.pid,
      argv: process.argv.slice(1),
      cwd: process.cwd(),
      webDist: process.env.POMBRELL_WEB_DIST === undefined ? null : process.env.POMBRELL_WEB_DIST,
      appVersion: process.env.POMBRELL_APP_VERSION === undefined ? null : process.env.POMBRELL_APP_VERSION,
      masterKeySha256: key === undefined ? null : crypto.createHash('sha256').update(key).digest('hex'),
    };
  });

  sim.onStart(() => {
    listeningAt = Date.now();
    if (flags['crash-after'] !== undefined) {
      setTimeout(() => {
        process.stderr.write('engine-sim: crashing as asked\n');
        process.exit(1);
      }, Number(flags['crash-after']) * 1000);
    }
    if (flags['ignore-sigterm'] !== undefined) {
      process.removeAllListeners('SIGTERM');
      process.on('SIGTERM', () => process.stdout.write('engine-sim: ignoring SIGTERM\n'));
    }
    if (flags['write-output'] !== undefined) writeOutput(Number(flags['write-output']));
  });
};

function writeOutput(total) {
  const block = Buffer.alloc(64 * 1024, 'engine output line 0123456789 abcdefghijklmnopqrstuvwxyz\n');
  let left = total;
  let count = 0;
  const pump = () => {
    while (left > 0) {
      // Each block starts with its number, so no two chunks read the same.
      block.write(`block ${String(++count).padStart(8, '0')}\n`, 0);
      const piece = Buffer.from(left >= block.length ? block : block.subarray(0, left));
      left -= piece.length;
      if (!process.stdout.write(piece)) {
        process.stdout.once('drain', pump);
        return;
      }
    }
  };
  pump();
}
