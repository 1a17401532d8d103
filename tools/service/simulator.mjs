// The loopback stand-in for the service's HTTPS API, for tests and the local demo.
//
//   node tools/service/simulator.mjs [--address 127.0.80.1] [--ports 443,2053,2087,8443]
//                                    [--control /path/to/control.sock] [--demo on] [--state FILE]
//
// It serves the local deployment's API host (api.wren.test, under the test CA in data/tls/) on every
// given port of one loopback address, so each test runs its own copy on its own 127.x address. Each
// port has a behaviour a test can change at run time over the control socket:
//   answer    TLS and HTTP, the service's replies (the default)
//   slow      as answer, each reply held back by delayMs
//   refuse    nothing listens: connects are refused
//   silent    TCP accepted, then nothing: no TLS, no close
//   nontls    TCP accepted, a few bytes that are not TLS, then close
//   nonhttp   TLS completed, then bytes that are not HTTP, then close
//   reset     TCP accepted, then reset
//   trickle   as answer, each reply's head at once, then its body one byte every delayMs
// It counts requests per path and per port, keeps a log of the recent ones (method, target,
// headers, body), and answers scripted replies for a path ahead of the service's own.
//
// When every port listens it prints one line, "ready" and a JSON object of its address and ports,
// on standard output. `--demo on` approves every device-code sign-in at its first poll, for a demo
// account (the local demo, scripts/run-local). `--state FILE` keeps the service's accounts, devices and
// sessions in that file (owner-only, replaced whole after each change) and starts from it when it
// exists, so a restart finds its signed-in clients known; the local demo keeps it in its profile. A
// file that cannot be read as a kept state is reported and left as it is, and the service starts
// afresh. The control socket takes one JSON object per line and
// answers each with one line of JSON; see `control` below for the commands. SIGTERM ends it.
//
// The service's replies are written as literal JSON text (data/replies/ and service.mjs), never by
// the client's encoders, so a misread of the wire format cannot agree with itself.
import { createServer as createHttpsServer } from 'node:https';
import { createServer as createNetServer } from 'node:net';
import { createSecureContext, TLSSocket } from 'node:tls';
import { existsSync, readFileSync, renameSync, unlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Service } from './service.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const tlsDir = join(here, 'data', 'tls');
const modes = new Set(['answer', 'slow', 'refuse', 'silent', 'nontls', 'nonhttp', 'reset', 'trickle']);
const maxBody = 8 << 20;
const maxLog = 2000;

function parseArgs(argv) {
  const out = { address: '127.0.80.1', ports: [443, 2053, 2087, 8443], control: null, dataDir: null, demo: false,
                state: null };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error(`${name} needs a value`);
    if (name === '--address') out.address = value;
    else if (name === '--ports') out.ports = value.split(',').map(portNumber);
    else if (name === '--control') out.control = value;
    else if (name === '--data') out.dataDir = value;
    else if (name === '--demo') out.demo = value === 'on';
    else if (name === '--state') out.state = value;
    else throw new Error(`unknown option ${name}`);
  }
  return out;
}

function portNumber(text) {
  const n = Number(text);
  if (!Number.isInteger(n) || n < 1 || n > 65535) throw new Error(`bad port ${text}`);
  return n;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class Simulator {
  constructor(options) {
    this.address = options.address;
    this.service = new Service({ dataDir: options.dataDir ?? join(here, 'data'), demo: options.demo });
    this.stateFile = options.state;
    this.keptState = null;
    if (this.stateFile && existsSync(this.stateFile)) {
      try {
        const text = readFileSync(this.stateFile, 'utf8');
        this.service.restoreState(text);
        this.keptState = this.service.stateText();
      } catch (e) {
        // Not overwritten until the service changes: whoever looks finds what was there.
        process.stderr.write(`simulator: the kept state in ${this.stateFile} is unreadable (${e.message}); starting afresh\n`);
      }
    }
    this.key = readFileSync(join(tlsDir, 'leaf.key'));
    this.cert = readFileSync(join(tlsDir, 'chain.pem'));
    this.secureContext = createSecureContext({ key: this.key, cert: this.cert });
    this.https = createHttpsServer({ key: this.key, cert: this.cert, minVersion: 'TLSv1.2' }, (req, res) => {
      this.onRequest(req, res).catch((e) => {
        process.stderr.write(`request failed: ${e.stack}\n`);
        if (!res.headersSent) this.send(res, { status: 500, body: '{"error":"internal","message":"Simulator fault."}' });
      });
    });
    this.https.keepAliveTimeout = 30000;
    this.ports = new Map();
    for (const p of options.ports) this.ports.set(p, { mode: 'answer', delayMs: 0, server: null, held: new Set() });
    this.scripts = [];
    this.queue = Promise.resolve();
    this.resetCounts();
  }

  resetCounts() {
    this.paths = new Map();
    this.calls = new Map();
    this.perPort = new Map();
    this.connections = new Map();
    this.log = [];
  }

  async start() {
    for (const [port, state] of this.ports) await this.listen(port, state);
  }

  listen(port, state) {
    return new Promise((resolve, reject) => {
      const server = createNetServer({ pauseOnConnect: false }, (socket) => this.onConnection(port, socket));
      server.once('error', reject);
      server.listen({ host: this.address, port, backlog: 256 }, () => {
        server.off('error', reject);
        state.server = server;
        resolve();
      });
    });
  }

  // Stops accepting at once; connections already made run on (their end is not waited for).
  unlisten(state) {
    state.server?.close();
    state.server = null;
  }

  onConnection(port, socket) {
    const state = this.ports.get(port);
    this.connections.set(port, (this.connections.get(port) ?? 0) + 1);
    socket.on('error', () => {});
    switch (state.mode) {
      case 'refuse':
        socket.destroy();
        return;
      case 'silent':
        state.held.add(socket);
        socket.on('close', () => state.held.delete(socket));
        return;
      case 'nontls':
        socket.end('SSH-2.0-NotTls\r\n');
        return;
      case 'reset':
        socket.resetAndDestroy();
        return;
      case 'nonhttp': {
        const tls = new TLSSocket(socket, { isServer: true, secureContext: this.secureContext });
        tls.on('error', () => {});
        tls.on('secure', () => tls.end('\x00\x01 this is not HTTP \xff\r\n\r\n'));
        return;
      }
      default:
        this.https.emit('connection', socket);
    }
  }

  async onRequest(req, res) {
    const port = req.socket.localPort;
    const chunks = [];
    let size = 0;
    for await (const chunk of req) {
      size += chunk.length;
      if (size > maxBody) {
        this.send(res, { status: 413, body: '{"error":"too_large","message":"Request too large."}' });
        return;
      }
      chunks.push(chunk);
    }
    const body = Buffer.concat(chunks);
    const target = req.url;
    this.count(port, req.method, target);
    this.log.push({ port, method: req.method, target, headers: req.headers, body: body.toString('utf8'),
                    bodyBase64: body.toString('base64') });
    if (this.log.length > maxLog) this.log.shift();

    const state = this.ports.get(port);
    if (state && state.mode === 'slow') await sleep(state.delayMs);
    const trickle = state && state.mode === 'trickle' ? state.delayMs : 0;
    const scripted = this.takeScript(req.method, target);
    if (scripted) {
      if (scripted.delayMs) await sleep(scripted.delayMs);
      await this.send(res, scripted, trickle);
      return;
    }
    const q = target.indexOf('?');
    const reply = await this.service.handle({
      method: req.method,
      target,
      path: q < 0 ? target : target.slice(0, q),
      query: new URLSearchParams(q < 0 ? '' : target.slice(q + 1)),
      headers: req.headers,
      body,
      port,
    });
    this.keepState();
    await this.send(res, reply, trickle);
  }

  // The service's state to its file when it changed: written beside it, then renamed over it, so the
  // file is always one whole state.
  keepState() {
    if (!this.stateFile) return;
    const text = this.service.stateText();
    if (text === this.keptState) return;
    const next = `${this.stateFile}.next`;
    try {
      if (existsSync(next)) unlinkSync(next);
      writeFileSync(next, text, { mode: 0o600 });
      renameSync(next, this.stateFile);
      this.keptState = text;
    } catch (e) {
      process.stderr.write(`simulator: keeping the state in ${this.stateFile} failed: ${e.message}\n`);
    }
  }

  // `trickleMs` > 0: the head at once, then the body a byte at a time that far apart.
  async send(res, reply, trickleMs = 0) {
    if (res.destroyed) return;
    const body = Buffer.from(reply.body === undefined ? '' : reply.body);
    const headers = { 'content-type': 'application/json', ...(reply.headers ?? {}) };
    headers['content-length'] = body.length;
    res.writeHead(reply.status, headers);
    if (!(trickleMs > 0)) {
      res.end(body);
      return;
    }
    res.flushHeaders();
    for (let i = 0; i < body.length && !res.destroyed; ++i) {
      await sleep(trickleMs);
      res.write(body.subarray(i, i + 1));
    }
    res.end();
  }

  count(port, method, target) {
    this.paths.set(target, (this.paths.get(target) ?? 0) + 1);
    const call = `${method} ${target}`;
    this.calls.set(call, (this.calls.get(call) ?? 0) + 1);
    if (!this.perPort.has(port)) this.perPort.set(port, new Map());
    const m = this.perPort.get(port);
    m.set(target, (m.get(target) ?? 0) + 1);
  }

  // A scripted reply for the exact target (path and query) wins over one for the path alone.
  takeScript(method, target) {
    const path = target.split('?')[0];
    const fits = (s) => (!s.method || s.method === method) && (s.path === target || s.path === path);
    const exact = this.scripts.find((s) => fits(s) && s.path === target);
    const found = exact ?? this.scripts.find(fits);
    if (!found) return null;
    if (found.times !== undefined && --found.times <= 0) this.scripts.splice(this.scripts.indexOf(found), 1);
    return found;
  }

  // Control commands, one JSON object each; the answer is a JSON object with "ok" true, or "ok"
  // false and an "error" text.
  //   {"cmd":"ping"}
  //   {"cmd":"behave","port":2053,"mode":"slow","delayMs":500}     a port's behaviour (see the top)
  //   {"cmd":"script","path":"/v1/start","method":"GET","status":200,"body":"<text sent as it is>",
  //    "headers":{...},"times":1,"delayMs":0}                       a reply ahead of the service's;
  //        path with its query matches that target only, without one every query; times absent:
  //        until unscript or reset
  //   {"cmd":"unscript","path":"/v1/start"}                         drop scripts (of one path)
  //   {"cmd":"hits"}        {"paths":{target:n},"calls":{"GET target":n},"ports":{"443":{target:n}},
  //                          "connections":{"443":n}}
  //   {"cmd":"requests"}    {"requests":[{port,method,target,headers,body,bodyBase64}, ...]}
  //   {"cmd":"reset"}       counts, log and scripts cleared, every port back to answer
  //   anything else goes to the service's own control (service.mjs)
  async control(command) {
    switch (command.cmd) {
      case 'ping':
        return {};
      case 'behave': {
        const state = this.ports.get(command.port);
        if (!state) throw new Error(`no port ${command.port}`);
        if (!modes.has(command.mode)) throw new Error(`unknown mode ${command.mode}`);
        await this.setMode(command.port, state, command.mode, command.delayMs ?? 0);
        return {};
      }
      case 'script': {
        if (typeof command.path !== 'string' || !command.path.startsWith('/')) throw new Error('script needs a path');
        if (!Number.isInteger(command.status)) throw new Error('script needs a status');
        this.scripts.unshift({ method: command.method, path: command.path, status: command.status,
                               body: typeof command.body === 'string' ? command.body : JSON.stringify(command.body ?? ''),
                               headers: command.headers, times: command.times,
                               delayMs: command.delayMs ?? 0 });
        return {};
      }
      case 'unscript':
        this.scripts = command.path === undefined ? [] : this.scripts.filter((s) => s.path !== command.path);
        return {};
      case 'hits': {
        const ports = {};
        for (const [p, m] of this.perPort) ports[p] = Object.fromEntries(m);
        return { paths: Object.fromEntries(this.paths), calls: Object.fromEntries(this.calls), ports,
                 connections: Object.fromEntries(this.connections) };
      }
      case 'requests':
        return { requests: this.log };
      case 'reset':
        this.resetCounts();
        this.scripts = [];
        for (const [port, state] of this.ports) await this.setMode(port, state, 'answer', 0);
        return {};
      default: {
        const out = await this.service.control(command);
        this.keepState();
        return out;
      }
    }
  }

  async setMode(port, state, mode, delayMs) {
    if (mode === 'refuse') {
      this.unlisten(state);
    } else if (!state.server) {
      await this.listen(port, state);
    }
    if (mode !== 'silent') {
      for (const s of state.held) s.destroy();
      state.held.clear();
    }
    state.mode = mode;
    state.delayMs = delayMs;
  }

  serveControl(path) {
    if (existsSync(path)) unlinkSync(path);
    this.controlServer = createNetServer((socket) => {
      // The pieces of the line being read, each searched once for its end: a command of many
      // megabytes costs its length, not its length times the number of pieces it came in.
      let pieces = [];
      socket.on('error', () => {});
      socket.on('data', (data) => {
        let from = 0;
        let nl;
        while ((nl = data.indexOf(10, from)) >= 0) {
          pieces.push(data.subarray(from, nl));
          const line = Buffer.concat(pieces).toString('utf8');
          pieces = [];
          from = nl + 1;
          // One command at a time over every control connection, in the order they came.
          this.queue = this.queue.then(() => this.answer(line)).then((out) => socket.write(`${out}\n`));
        }
        if (from < data.length) pieces.push(data.subarray(from));
      });
    });
    return new Promise((resolve) => this.controlServer.listen(path, resolve));
  }

  async answer(line) {
    try {
      const command = JSON.parse(line);
      const out = await this.control(command);
      return JSON.stringify({ ok: true, ...(out ?? {}) });
    } catch (e) {
      return JSON.stringify({ ok: false, error: String(e.message ?? e) });
    }
  }

  stop() {
    for (const state of this.ports.values()) {
      for (const s of state.held) s.destroy();
      state.server?.close();
    }
    this.https.closeAllConnections?.();
    this.controlServer?.close();
  }
}

const options = parseArgs(process.argv.slice(2));
const simulator = new Simulator(options);
await simulator.start();
if (options.control) await simulator.serveControl(options.control);
process.on('SIGTERM', () => {
  simulator.stop();
  process.exit(0);
});
process.on('SIGINT', () => {
  simulator.stop();
  process.exit(0);
});
process.stdout.write(`ready ${JSON.stringify({ address: options.address, ports: [...simulator.ports.keys()] })}\n`);
