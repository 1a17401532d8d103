// What the two loopback Nostr relays of the C++ tests share: a WebSocket server behind TLS, the
// configuration file, the service's notes signed with the note key of tools/service/data, and one
// line on standard output per thing a test may want to check:
//   ready                       listening
//   message <label> <text>      a message a client sent
//   close <label> <code> <type> a connection ended, with the close code the client sent (1006: none)
//                               and the type of the first message it carried ("-": none)
// <label> is the first label of the Host name the client asked for.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { WebSocketServer } from 'ws';
import { finalizeEvent, getPublicKey, generateSecretKey } from 'nostr-tools/pure';

export const say = (line) => process.stdout.write(line + '\n');

// argv: ADDRESS PORT CHAIN KEY CONFIG
export const readArguments = () => {
  const [address, port, chainFile, keyFile, configFile] = process.argv.slice(2);
  const config = JSON.parse(readFileSync(configFile, 'utf8'));
  const keys = JSON.parse(readFileSync(config.keys, 'utf8'));
  return { address, port: Number(port), chainFile, keyFile, config, keys };
};

// The service's notes: {kind, d, content, created_at?} signed with the note key.
export const signNotes = (keys, notes = []) => {
  const secret = Buffer.from(keys.noteSecret, 'hex');
  return notes.map((n) =>
    finalizeEvent({ kind: n.kind, created_at: n.created_at ?? Math.floor(Date.now() / 1000), tags: [['d', n.d]], content: n.content }, secret),
  );
};

export const notePubkey = (keys) => getPublicKey(Buffer.from(keys.noteSecret, 'hex'));

// An event by a throw-away key.
export const strangerEvent = (template) => finalizeEvent({ created_at: Math.floor(Date.now() / 1000), ...template }, generateSecretKey());

// Calls onConnection(ws, label) for every WebSocket; logs messages and closes.
export const serve = ({ address, port, chainFile, keyFile }, onConnection) => {
  const server = createServer({ cert: readFileSync(chainFile), key: readFileSync(keyFile) });
  const wss = new WebSocketServer({ server, maxPayload: 4 << 20 });
  wss.on('connection', (ws, request) => {
    const label = (request.headers.host ?? '').split('.')[0] || '-';
    let first = '-';
    ws.on('message', (data) => {
      const text = data.toString('utf8');
      if (first === '-') first = text.match(/^\["([A-Z]+)"/)?.[1] ?? 'other';
      say(`message ${label} ${text}`);
    });
    ws.on('close', (code) => say(`close ${label} ${code} ${first}`));
    ws.on('error', () => {});
    onConnection(ws, label);
  });
  server.listen(port, address, () => say('ready'));
  const stop = () => {
    for (const ws of wss.clients) ws.terminate();
    server.close(() => process.exit(0));
    setTimeout(() => process.exit(0), 500).unref();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
};
