#!/usr/bin/env node
// Node's socket.io-parser (the version locked for the test peers) decoding the frames that
// `pushchannel_bench --print-frames` gives, one JSON line per frame on stdin.
// Prints one JSON line per frame: {"name":…,"ns":…} (nanoseconds per frame, best of 5 runs).
//
//   bench/pushchannel_bench --print-frames | node bench/sio-decode.js [seconds-per-run]
const path = require('path');
const readline = require('readline');
const { Decoder } = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'socket.io-parser'));

const seconds = Number(process.argv[2] || 0.5);
const frames = [];
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (line.trim()) frames.push(JSON.parse(line));
}).on('close', () => {
  if (frames.length === 0) throw new Error('no frames on stdin');
  for (const { name, frame } of frames) {
    // socket.io-parser reads the socket.io packet; the Engine.IO digit is engine.io's to strip.
    const packet = frame.slice(1);
    const decoder = new Decoder();
    let last = null;
    decoder.on('decoded', (p) => { last = p; });
    decoder.add(packet);
    if (!last || !Array.isArray(last.data) || last.data.length !== 2) {
      throw new Error(`${name}: not decoded`);
    }
    // Batches of about a megabyte between clock reads (one frame at a time for large frames).
    const batch = Math.max(1, Math.min(1000, Math.floor(1e6 / packet.length)));
    let best = Infinity;
    for (let run = 0; run < 5; ++run) {
      let n = 0;
      const start = process.hrtime.bigint();
      const end = start + BigInt(Math.round(seconds * 1e9 / 5));
      let now = start;
      while (now < end) {
        for (let i = 0; i < batch; ++i) decoder.add(packet);
        n += batch;
        now = process.hrtime.bigint();
      }
      best = Math.min(best, Number(now - start) / n);
    }
    console.log(JSON.stringify({ name, ns: best, check: last.data[0] }));
  }
});
