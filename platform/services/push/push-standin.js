#!/usr/bin/env node
// Push-channel stand-in for running the client on this machine: a real socket.io server
// (namespace "meeting_simple-message_v1", Engine.IO 3 clients allowed) on 127.0.0.1, and a
// control socket on which remote-control commands are pushed to the connected clients.
//
// Serving (service-standin starts it so; the access token comes on standard input, never on
// the command line, and the server ends when its standard input closes):
//   node push-standin.js serve [--control SOCKET]
//   stdout: "PORT <n>" first, then one line per event worth knowing.
//
// Pushing (while it serves):
//   node push-standin.js register [FROM]          the remote registers; the client answers its status
//   node push-standin.js join NUMBER [DOMAIN]     join the meeting NUMBER
//   node push-standin.js join-code CODE           join the meeting with the code CODE
//   node push-standin.js create                   start an instant meeting
//   node push-standin.js cancel                   cancel a create or join; leaves a meeting
//   node push-standin.js status                   clients connected and the status they reported
//   (--control SOCKET before the command names another control socket)
//
// The control socket (default $XDG_CACHE_HOME/veltrano-standin/push.sock, else
// ~/.cache/veltrano-standin/push.sock) takes the same commands, one a line; every answer
// is one line beginning "ok" or "error".
"use strict";

const fs = require("fs");
const http = require("http");
const net = require("net");
const os = require("os");
const path = require("path");
const readline = require("readline");
const crypto = require("crypto");

const NAMESPACE = "/meeting_simple-message_v1";
const PUSH_EVENT = "meeting.simple-message.messaging.push";
const REPORT_EVENT = "system.apiproxy.proxy.mq";
const DEFAULT_FROM = "web/push-standin";

function defaultControlSocket() {
  const cache = process.env.XDG_CACHE_HOME && process.env.XDG_CACHE_HOME.startsWith("/")
    ? process.env.XDG_CACHE_HOME : path.join(os.homedir(), ".cache");
  return path.join(cache, "veltrano-standin", "push.sock");
}

function say(line) {
  process.stdout.write(line + "\n");
}

// One pushed message, as the device's agent reads it: the routing key in "fields", the
// sender in "properties.headers.from", the command as JSON text in "body.data".
function pushMessage(from, to, action, data) {
  const id = crypto.randomUUID().replace(/-/g, "");
  const command = data === undefined ? { action } : { action, data };
  return {
    fields: { "routing-key": PUSH_EVENT, exchange: "meeting.simple-message" },
    properties: {
      "message-id": id,
      "correlation-id": id,
      "content-type": "application/json",
      "content-encoding": "utf-8",
      timestamp: Date.now(),
      headers: { version: 1, domain: "meeting", system: "simple-message", topic: "messaging.push", from, to },
    },
    body: { data: JSON.stringify(command) },
  };
}

// The command line (split at blanks) → [action, data, from] or an error text.
function parseCommand(words) {
  const [name, ...rest] = words;
  switch (name) {
    case "register":
      return { action: "register", from: rest[0] || DEFAULT_FROM };
    case "create":
      return { action: "create_video" };
    case "join":
      if (!/^\d+$/.test(rest[0] || "")) return { error: "join needs a meeting number of digits" };
      return { action: "join_meeting", data: { alias: rest[0], source: rest[1] || "127.0.0.1" } };
    case "join-code":
      if (!rest[0]) return { error: "join-code needs a meeting code" };
      return { action: "join_meeting_by_code", data: { meeting_code: rest[0] } };
    case "cancel":
      return { action: "cancel_create_or_join" };
    default:
      return { error: "unknown command \"" + (name || "") + "\" (register, join, join-code, create, cancel, status)" };
  }
}

// What a report from the device says: its action, code and status.
function readReport(args) {
  try {
    let message = args[0];
    if (typeof message === "string") message = JSON.parse(message);
    let body = message.body;
    if (typeof body === "string") body = JSON.parse(body);
    let data = body.data;
    if (typeof data === "string") data = JSON.parse(data);
    const headers = (message.properties || {}).headers || {};
    return { from: headers.from, to: headers.to, action: data.action, code: data.code,
             status: data.data ? data.data.status : undefined };
  } catch (e) {
    return null;
  }
}

function serve(controlPath) {
  const { Server } = require("socket.io");
  const input = readline.createInterface({ input: process.stdin });
  let token = null;
  const server = http.createServer();
  const clients = new Map();  // socket id → endpoint id
  let lastStatus = null;
  let reports = 0;

  input.on("line", (line) => {
    if (token === null) {
      token = line.trim();
      start();
    }
  });
  input.on("close", () => {
    say("standard input closed: stopping");
    process.exit(0);
  });

  function tokenOf(query) {
    return query && typeof query.accessToken === "string" ? query.accessToken : "";
  }

  function start() {
    const io = new Server(server, {
      transports: ["websocket"],
      allowEIO3: true,
      serveClient: false,
      allowRequest: (req, callback) => {
        const query = new URL(req.url, "http://127.0.0.1").searchParams;
        if (query.get("accessToken") === token) {
          callback(null, true);
        } else {
          say("refused a connection: " + (query.has("accessToken") ? "wrong access token" : "no access token"));
          callback("unauthorized", false);
        }
      },
    });
    const nsp = io.of(NAMESPACE);
    nsp.use((socket, next) => {
      // As a socket.io 2 server reads it: the namespace's values replace the URL's, an empty
      // one included.
      const given = tokenOf(Object.assign({}, socket.handshake.query, socket.handshake.auth));
      if (given !== token) {
        say("refused a namespace join: wrong access token");
        next(new Error("unauthorized"));
      } else {
        next();
      }
    });
    nsp.on("connection", (socket) => {
      const endpoint = (socket.handshake.auth || {}).endpointId || socket.handshake.query.endpointId || "?";
      clients.set(socket.id, endpoint);
      say("client joined: " + endpoint + " (protocol " + socket.conn.protocol + ")");
      socket.on("disconnect", (reason) => {
        clients.delete(socket.id);
        say("client left: " + endpoint + " (" + reason + ")");
      });
      socket.onAny((name, ...args) => {
        if (name !== REPORT_EVENT) {
          say("event " + name + " from " + endpoint);
          return;
        }
        const report = readReport(args.filter((a) => typeof a !== "function"));
        if (!report) {
          say("unreadable report from " + endpoint);
          return;
        }
        reports++;
        if (report.status !== undefined) lastStatus = report.status;
        say("report from " + report.from + " to " + report.to + ": action " + report.action + ", code " +
            report.code + ", status " + report.status);
      });
    });

    server.listen(0, "127.0.0.1", () => {
      say("PORT " + server.address().port);
      startControl(nsp);
    });
  }

  function startControl(nsp) {
    fs.mkdirSync(path.dirname(controlPath), { recursive: true, mode: 0o700 });
    // A socket that still answers belongs to a running stand-in: never take it over.
    const probe = net.createConnection(controlPath);
    probe.on("connect", () => {
      probe.destroy();
      say("another push stand-in answers on " + controlPath + ": stopping");
      process.exit(1);
    });
    probe.on("error", () => {
      try {
        fs.unlinkSync(controlPath);
      } catch (e) {
        if (e.code !== "ENOENT") throw e;
      }
      listenControl(nsp);
    });
  }

  function listenControl(nsp) {
    const control = net.createServer((connection) => {
      const lines = readline.createInterface({ input: connection });
      lines.on("line", (line) => connection.write(runCommand(nsp, line.trim()) + "\n"));
    });
    control.listen(controlPath, () => {
      fs.chmodSync(controlPath, 0o600);
      say("control socket " + controlPath);
    });
  }

  function runCommand(nsp, line) {
    const words = line.split(/\s+/).filter((w) => w.length > 0);
    if (words[0] === "status") {
      const list = Array.from(clients.values()).join(" ");
      return "ok clients " + clients.size + (list ? " (" + list + ")" : "") + ", reports " + reports +
             ", status " + (lastStatus === null ? "unknown" : lastStatus);
    }
    const command = parseCommand(words);
    if (command.error) return "error " + command.error;
    const sockets = Array.from(nsp.sockets.values());
    if (sockets.length === 0) return "error no client connected";
    for (const socket of sockets) {
      const to = clients.get(socket.id) || "";
      socket.emit(PUSH_EVENT, pushMessage(command.from || DEFAULT_FROM, to, command.action, command.data));
    }
    say("pushed " + command.action + (command.data ? " " + JSON.stringify(command.data) : "") + " to " +
        sockets.length + " client(s)");
    return "ok pushed " + command.action + " to " + sockets.length + " client(s)";
  }
}

function send(controlPath, words) {
  const connection = net.createConnection(controlPath);
  connection.on("error", (e) => {
    process.stderr.write("push-standin: cannot reach " + controlPath + " (" + e.code +
                         "): is service-standin running?\n");
    process.exit(2);
  });
  connection.on("connect", () => connection.write(words.join(" ") + "\n"));
  readline.createInterface({ input: connection }).on("line", (line) => {
    process.stdout.write(line + "\n");
    connection.end();
    process.exit(line.startsWith("ok") ? 0 : 1);
  });
}

function main(argv) {
  let controlPath = defaultControlSocket();
  const words = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--control" && i + 1 < argv.length) controlPath = argv[++i];
    else words.push(argv[i]);
  }
  if (words.length === 0 || words[0] === "help" || words[0] === "--help") {
    process.stdout.write("usage: push-standin.js [--control SOCKET] serve | register [FROM] | join NUMBER [DOMAIN]" +
                         " | join-code CODE | create | cancel | status\n");
    process.exit(words.length === 0 ? 1 : 0);
  }
  if (words[0] === "serve") serve(controlPath);
  else send(controlPath, words);
}

main(process.argv.slice(2));
