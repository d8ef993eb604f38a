#!/usr/bin/env node
// Test peer for the push channel, started by the C++ tests on 127.0.0.1 only.
//
//   node sio-peer.js [--mode sio|raw] [--ping-interval MS] [--ping-timeout MS] [--no-eio3]
//                    [--nsp-delay-ms MS] [--token T] [--tls-key FILE --tls-cert FILE] [--lifetime-ms MS]
//
// Mode "sio" is a real socket.io 4 server with the namespace "meeting_simple-message_v1", mode "sio2" the same
// on socket.io 2.5.1 (where the namespace join's query replaces the URL's, and --token is checked there); mode "raw" is a
// bare WebSocket server whose every frame is scripted by the test (for bytes a real server never sends).
//
// stdout: first "PORT <n>", then one JSON record per line:
//   {"ev":"upgrade","url":…}                 an upgrade request reached the server
//   {"ev":"in","sid":…,"text":…}             an Engine.IO packet (sio) or a frame (raw) from the client
//   {"ev":"out","sid":…,"text":…}            an Engine.IO packet that the server sent (sio)
//   {"ev":"nsp","auth":…,"query":…}          the client joined the namespace (sio)
//   {"ev":"nsp_refused","sid":…}              a namespace join was refused by "refuse-nsp" (sio)
//   {"ev":"event","name":…,"args":[…]}       an event arrived in the namespace (sio)
//   {"ev":"ack","id":…,"args":[…]}           the client acknowledged a pushed event (sio)
//   {"ev":"conn"} / {"ev":"close","sid":…}   a connection came or went
//   {"ev":"ok","cmd":…,"seq":…}              a command was carried out
// stdin: one JSON command per line:
//   {"cmd":"push","event":E,"args":[…],"ack":true,"id":N,"count":C}   emit E in the namespace C times (default
//                                       once; with an ack callback)
//   {"cmd":"drop"}                      close every connection with a close frame
//   {"cmd":"cut"}                       destroy every TCP connection without a close frame
//   {"cmd":"kick"}                      sio, sio2: remove every client from the namespace (the connection stays)
//   {"cmd":"pause"}                     stop reading from every open connection (no answers any more)
//   {"cmd":"refuse","count":N}          refuse the next N upgrade requests (N < 0: all until count 0)
//   {"cmd":"refuse-nsp","on":B}         sio: refuse (true) or accept (false) later namespace joins
//   {"cmd":"packet","text":T,"count":C} sio: send T as the data of an Engine.IO message packet (a socket.io
//                                       packet of the server's own making) C times to every connection
//   {"cmd":"send","text":T,"pad":N}     raw: send T (and N more "x") as one text frame to every client
//   {"cmd":"send-binary","hex":H}       raw: send the bytes H as one binary frame to every client
//   {"cmd":"trickle","text":T,"intervalMs":N}  raw: send T as one text frame to every client, one byte
//                                       of the frame every N ms, until it is sent or the connection ends
//   {"cmd":"greet","texts":[T…],"close":B}  raw: send each T to every later client when it connects
//                                       (and then close it with a close frame when B)
//   {"cmd":"exit"}
// The process ends on "exit", at the end of stdin, or after --lifetime-ms.
"use strict";

const http = require("http");
const https = require("https");
const fs = require("fs");
const readline = require("readline");

const NAMESPACE = "/meeting_simple-message_v1";
const ENGINE_TYPES = { open: 0, close: 1, ping: 2, pong: 3, message: 4, upgrade: 5, noop: 6 };

function parseArgs(argv) {
  const opts = { mode: "sio", pingInterval: 2000, pingTimeout: 1000, eio3: true, nspDelayMs: 0, token: null,
                 tlsKey: null, tlsCert: null, lifetimeMs: 120000 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => argv[++i];
    if (a === "--mode") opts.mode = next();
    else if (a === "--ping-interval") opts.pingInterval = Number(next());
    else if (a === "--ping-timeout") opts.pingTimeout = Number(next());
    else if (a === "--no-eio3") opts.eio3 = false;
    else if (a === "--nsp-delay-ms") opts.nspDelayMs = Number(next());
    else if (a === "--token") opts.token = next();
    else if (a === "--tls-key") opts.tlsKey = next();
    else if (a === "--tls-cert") opts.tlsCert = next();
    else if (a === "--lifetime-ms") opts.lifetimeMs = Number(next());
    else throw new Error("unknown option " + a);
  }
  return opts;
}

const opts = parseArgs(process.argv.slice(2));

function record(obj) {
  process.stdout.write(JSON.stringify(obj) + "\n");
}

const httpServer = opts.tlsKey
  ? https.createServer({ key: fs.readFileSync(opts.tlsKey), cert: fs.readFileSync(opts.tlsCert) })
  : http.createServer();

// Every TCP connection, so that "cut" and "pause" reach them whatever the mode.
const tcpSockets = new Set();
httpServer.on(opts.tlsKey ? "secureConnection" : "connection", (s) => {
  tcpSockets.add(s);
  s.on("close", () => tcpSockets.delete(s));
});

let refuseCount = 0;
function shouldRefuse() {
  if (refuseCount === 0) return false;
  if (refuseCount > 0) refuseCount--;
  return true;
}

httpServer.prependListener("upgrade", (req) => record({ ev: "upgrade", url: req.url, t: Date.now() }));

let commands;
if (opts.mode === "sio") {
  commands = startSocketIo();
} else if (opts.mode === "sio2") {
  commands = startSocketIo2();
} else if (opts.mode === "raw") {
  commands = startRaw();
} else {
  throw new Error("unknown mode " + opts.mode);
}

function startSocketIo() {
  const { Server } = require("socket.io");
  const io = new Server(httpServer, {
    transports: ["websocket"],
    allowEIO3: opts.eio3,
    pingInterval: opts.pingInterval,
    pingTimeout: opts.pingTimeout,
    serveClient: false,
    allowRequest: (req, callback) => {
      if (shouldRefuse()) callback("refused", false);
      else callback(null, true);
    },
  });

  io.engine.on("connection", (conn) => {
    record({ ev: "conn", sid: conn.id, protocol: conn.protocol });
    const text = (packet) => {
      let data = packet.data === undefined ? "" : packet.data;
      if (typeof data !== "string") data = Buffer.from(data).toString("hex");
      return String(ENGINE_TYPES[packet.type]) + data;
    };
    conn.on("packet", (p) => record({ ev: "in", sid: conn.id, text: text(p) }));
    conn.on("packetCreate", (p) => record({ ev: "out", sid: conn.id, text: text(p) }));
    conn.on("close", (reason) => record({ ev: "close", sid: conn.id, reason: String(reason) }));
  });
  io.engine.on("connection_error", (err) =>
    record({ ev: "connection_error", code: err.code, message: err.message }));

  const nsp = io.of(NAMESPACE);
  let refuseNsp = false;
  if (opts.nspDelayMs > 0 || opts.token !== null) {
    nsp.use((socket, next) => {
      setTimeout(() => {
        const auth = socket.handshake.auth || {};
        if (opts.token !== null && auth.accessToken !== opts.token) next(new Error("unauthorized"));
        else next();
      }, opts.nspDelayMs);
    });
  }
  nsp.use((socket, next) => {
    if (refuseNsp) {
      record({ ev: "nsp_refused", sid: socket.conn.id });
      next(new Error("refused"));
    } else {
      next();
    }
  });
  nsp.on("connection", (socket) => {
    record({ ev: "nsp", sid: socket.conn.id, auth: socket.handshake.auth, query: socket.handshake.query });
    socket.onAny((name, ...args) => {
      record({ ev: "event", sid: socket.conn.id, name, args: args.filter((a) => typeof a !== "function") });
    });
  });

  const allConnections = () => Object.values(io.engine.clients);
  return {
    push(cmd) {
      const args = cmd.args || [];
      for (let i = 0; i < (cmd.count || 1); i++) {
        for (const socket of nsp.sockets.values()) {
          if (cmd.ack) {
            socket.emit(cmd.event, ...args, (...ackArgs) => record({ ev: "ack", id: cmd.id, args: ackArgs }));
          } else {
            socket.emit(cmd.event, ...args);
          }
        }
      }
    },
    drop() {
      for (const c of allConnections()) c.close();
    },
    kick() {
      for (const socket of nsp.sockets.values()) socket.disconnect(false);
    },
    "refuse-nsp"(cmd) {
      refuseNsp = cmd.on !== false;
    },
    packet(cmd) {
      for (let i = 0; i < (cmd.count || 1); i++) {
        for (const c of allConnections()) c.write(cmd.text);
      }
    },
  };
}

// socket.io 2.5.1: the handshake query of a namespace join is the URL's query with the join's own values
// written over it, which is what a server of that version checks.
function startSocketIo2() {
  const io = require("socket.io-v2")(httpServer, {
    transports: ["websocket"],
    pingInterval: opts.pingInterval,
    pingTimeout: opts.pingTimeout,
    serveClient: false,
    allowRequest: (req, callback) => {
      const refuse = shouldRefuse();
      callback(refuse ? 4 : null, !refuse);
    },
  });
  io.engine.on("connection", (conn) => {
    record({ ev: "conn", sid: conn.id, protocol: 3 });
    const text = (packet) => String(ENGINE_TYPES[packet.type]) + (packet.data === undefined ? "" : String(packet.data));
    conn.on("packet", (p) => record({ ev: "in", sid: conn.id, text: text(p) }));
    conn.on("packetCreate", (p) => record({ ev: "out", sid: conn.id, text: text(p) }));
    conn.on("close", (reason) => record({ ev: "close", sid: conn.id, reason: String(reason) }));
  });
  const nsp = io.of(NAMESPACE);
  nsp.use((socket, next) => {
    const query = socket.handshake.query || {};
    if (opts.token !== null && query.accessToken !== opts.token) {
      record({ ev: "nsp_refused", sid: socket.conn.id, query });
      next(new Error("unauthorized"));
    } else {
      next();
    }
  });
  nsp.on("connection", (socket) => {
    record({ ev: "nsp", sid: socket.conn.id, auth: {}, query: socket.handshake.query });
    socket.use((packet, next) => {
      record({ ev: "event", sid: socket.conn.id, name: packet[0],
               args: packet.slice(1).filter((a) => typeof a !== "function") });
      next();
    });
  });
  const sockets = () => Object.values(nsp.sockets);
  return {
    push(cmd) {
      const args = cmd.args || [];
      for (const socket of sockets()) {
        if (cmd.ack) {
          socket.emit(cmd.event, ...args, (...ackArgs) => record({ ev: "ack", id: cmd.id, args: ackArgs }));
        } else {
          socket.emit(cmd.event, ...args);
        }
      }
    },
    drop() {
      for (const c of Object.values(io.engine.clients)) c.close();
    },
    kick() {
      for (const socket of sockets()) socket.disconnect(false);
    },
  };
}

function startRaw() {
  const { WebSocketServer } = require("ws");
  const wss = new WebSocketServer({
    noServer: true,
    perMessageDeflate: false,
  });
  httpServer.on("upgrade", (req, socket, head) => {
    if (shouldRefuse()) {
      socket.end("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => wss.emit("connection", ws, req));
  });
  let next = 0;
  let greeting = { texts: [], close: false };
  wss.on("connection", (ws) => {
    const sid = "raw" + next++;
    record({ ev: "conn", sid });
    for (const t of greeting.texts) ws.send(t, { binary: false });
    if (greeting.close) ws.close(1000);
    ws.on("message", (data, isBinary) => {
      record({ ev: "in", sid, text: isBinary ? Buffer.from(data).toString("hex") : data.toString("utf8") });
    });
    ws.on("close", (code) => record({ ev: "close", sid, reason: String(code) }));
    ws.on("error", () => {});
  });
  const clients = () => Array.from(wss.clients).filter((c) => c.readyState === 1);
  return {
    send(cmd) {
      const text = cmd.text + (cmd.pad ? "x".repeat(cmd.pad) : "");
      for (const c of clients()) c.send(text, { binary: false });
    },
    "send-binary"(cmd) {
      for (const c of clients()) c.send(Buffer.from(cmd.hex, "hex"), { binary: true });
    },
    trickle(cmd) {
      const payload = Buffer.from(cmd.text, "utf8");
      let header;
      if (payload.length < 126) {
        header = Buffer.from([0x81, payload.length]);
      } else if (payload.length <= 0xffff) {
        header = Buffer.from([0x81, 126, payload.length >> 8, payload.length & 0xff]);
      } else {
        header = Buffer.alloc(10);
        header[0] = 0x81;
        header[1] = 127;
        header.writeBigUInt64BE(BigInt(payload.length), 2);
      }
      const frame = Buffer.concat([header, payload]);
      for (const c of clients()) {
        const socket = c._socket;  // below the ws library: bytes as they are
        let at = 0;
        const timer = setInterval(() => {
          if (at >= frame.length || socket.destroyed || !socket.writable) {
            clearInterval(timer);
            return;
          }
          socket.write(frame.subarray(at, at + 1));
          at++;
        }, cmd.intervalMs || 1000);
      }
    },
    drop() {
      for (const c of clients()) c.close(1000);
    },
    greet(cmd) {
      greeting = { texts: cmd.texts || [], close: cmd.close === true };
    },
  };
}

const generic = {
  cut() {
    for (const s of tcpSockets) s.destroy();
  },
  pause() {
    for (const s of tcpSockets) s.pause();
  },
  refuse(cmd) {
    refuseCount = cmd.count === undefined ? -1 : cmd.count;
  },
  exit() {
    process.exit(0);
  },
};

let seq = 0;
const rl = readline.createInterface({ input: process.stdin });
rl.on("line", (line) => {
  if (!line.trim()) return;
  let cmd;
  try {
    cmd = JSON.parse(line);
  } catch (e) {
    record({ ev: "error", message: "bad command: " + e.message });
    return;
  }
  const fn = commands[cmd.cmd] || generic[cmd.cmd];
  if (!fn) {
    record({ ev: "error", message: "unknown command " + cmd.cmd });
    return;
  }
  try {
    fn(cmd);
    record({ ev: "ok", cmd: cmd.cmd, seq: seq++ });
  } catch (e) {
    record({ ev: "error", message: String(e && e.message) });
  }
});
rl.on("close", () => process.exit(0));

setTimeout(() => process.exit(0), opts.lifetimeMs).unref();

httpServer.listen(0, "127.0.0.1", () => {
  process.stdout.write("PORT " + httpServer.address().port + "\n");
});
