'use strict';
// Voice: the transcription of recorded messages and the speech of replies. The request log keeps
// every body as sent (bodyBase64), so tests compare the WAV bytes themselves. State keys:
//   transcription  {text?, error?, status?, delayMs?}   default {text: ''}: status 200 with {text};
//                  a status of 400 or more answers {error} (or {} without one)
//   say            {secondsPerWord?, duration?, omit?, audio?, words?, status?, delayMs?}
//                  default: a real WAV tone, 0.4 s per word of the text, each word timed in turn;
//                  `omit` names a key left out of the reply, `audio` replaces the Base64 text,
//                  `words` the timings, `duration` the stated length (the audio keeps its own)

// A sine tone as a 16-bit mono WAV at 16 kHz.
function toneWav(seconds, hz = 440) {
  const rate = 16000;
  const n = Math.max(1, Math.round(seconds * rate));
  const wav = Buffer.alloc(44 + n * 2);
  wav.write('RIFF', 0); wav.writeUInt32LE(36 + n * 2, 4); wav.write('WAVE', 8);
  wav.write('fmt ', 12); wav.writeUInt32LE(16, 16); wav.writeUInt16LE(1, 20); wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24); wav.writeUInt32LE(rate * 2, 28); wav.writeUInt16LE(2, 32); wav.writeUInt16LE(16, 34);
  wav.write('data', 36); wav.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i++) wav.writeInt16LE(Math.round(Math.sin(2 * Math.PI * hz * i / rate) * 9000), 44 + i * 2);
  return wav;
}

function later(ms, fn) { return ms > 0 ? new Promise((r) => setTimeout(() => r(fn()), ms)) : fn(); }

module.exports = (sim) => {
  sim.post('/api/voice/transcribe', (ctx) => {
    const t = sim.state.transcription || {};
    return later(Number(t.delayMs) || 0, () => {
      const status = Number(t.status) || 200;
      if (status >= 400) return { __status: status, body: t.error !== undefined ? { error: t.error } : {} };
      return { __status: status, body: { text: t.text === undefined ? '' : t.text } };
    });
  });

  sim.post('/api/agents/:id/say', (ctx) => {
    const s = sim.state.say || {};
    return later(Number(s.delayMs) || 0, () => {
      const text = ctx.json && typeof ctx.json.text === 'string' ? ctx.json.text : '';
      const words = text.split(/[ \n\t]+/).filter(Boolean);
      const per = Number(s.secondsPerWord) > 0 ? Number(s.secondsPerWord) : 0.4;
      const seconds = Math.max(words.length, 1) * per;
      const reply = {
        audio: s.audio !== undefined ? s.audio : toneWav(seconds).toString('base64'),
        duration: s.duration !== undefined ? s.duration : seconds,
        words: s.words !== undefined ? s.words : words.map((w, i) => ({ w, start: i * per, end: (i + 1) * per })),
      };
      if (s.omit) delete reply[s.omit];
      return { __status: Number(s.status) || 200, body: reply };
    });
  });
};
