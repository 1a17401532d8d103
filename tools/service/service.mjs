// The service behind the simulator's ports: accounts, sessions and the API's paths, with replies
// written as literal JSON text. The fixed replies (platform status, public locations, fleet, edge
// list) are the files in data/replies/, sent byte for byte.
import { createPublicKey, createHash, hkdfSync, randomBytes, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { Release } from './release.mjs';

// ML-KEM answers come from the independent implementation the tests pin (tests/node_modules).
const modules = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'node_modules');
const { ml_kem768 } = await import(pathToFileURL(join(modules, '@noble/post-quantum/ml-kem.js')).href);

// A JSON string literal of a text.
export const str = (text) => JSON.stringify(String(text));
export const reply = (status, body, headers) => ({ status, body, headers });
export const error = (status, code, message) => reply(status, `{"error":${str(code)},"message":${str(message)}}`);

const token = (prefix) => `${prefix}${randomBytes(24).toString('base64url')}`;
const countryCode = /^[A-Za-z]{2}$/;
// The first device identifier lies above 2^53, so a client that passes identifiers through a double
// shows it.
const firstDeviceId = 9007199254740993n;
// HKDF info label of a preshared key delivered under ML-KEM (the local deployment's pqPskLabel).
const pqPskLabel = 'wren-pq-psk-v001';
const linkLifetime = 600;
const linkInterval = 5;
// The demo's links ask for the shortest wait the client keeps between polls.
const demoLinkInterval = 2;
// Large bodies in pieces: an upload identifier, a piece number, and how much one simulator keeps.
const uploadId = /^[A-Za-z0-9_-]{1,64}$/;
const pieceNumber = /^(0|[1-9][0-9]{0,3})$/;
const maxUploads = 64;
const maxPieces = 4096;

// A request body as JSON, or null when it is none.
function jsonBody(request) {
  try {
    const v = JSON.parse(request.body.toString('utf8'));
    return v !== null && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

// An integer member of a body read from its text, exact beyond 2^53 (JSON.parse rounds it).
function exactInteger(request, key) {
  const m = new RegExp(`"${key}"\\s*:\\s*(-?\\d+)(?![.\\deE])`).exec(request.body.toString('utf8'));
  return m ? BigInt(m[1]) : null;
}

// A fleet of `count` online servers (at most 250), as literal JSON.
function fleetOf(count) {
  if (!Number.isInteger(count) || count < 1 || count > 250) throw new Error('count must be 1..250');
  const servers = [];
  for (let i = 1; i <= count; ++i) {
    servers.push(`{"id":"xx-${i}","name":"City ${i}","country":"Germany","flag":"🇩🇪",` +
                 `"host":"xx-${i}.servers.wren.test","port":443,"ports":[443],"status":"online","reach":"ok",` +
                 `"ping_vias":[],"est_ms":${10 + i}}`);
  }
  return `{"servers":[${servers.join(',')}],"api_order":["cf","relay","edge","list"]}`;
}

export class Service {
  // `demo`: a device-code sign-in is approved, for a demo account, at its first poll (the client
  // polls once it has opened the sign-in page in the browser), so the local demo signs in with the
  // mouse alone.
  constructor({ dataDir, demo = false }) {
    this.demo = demo;
    const literal = (name) => readFileSync(join(dataDir, 'replies', name), 'utf8').trim();
    this.replies = {
      status: literal('status.json'),
      locations: literal('locations.json'),
      fleet: literal('fleet.json'),
      edges: literal('edges.json'),
      release: literal('release.json'),
    };
    this.release = new Release({ dataDir });
    this.accounts = new Map();  // account number → account
    this.sessions = new Map();  // access token → session
    this.refreshes = new Map(); // refresh token → session
    this.nextAccount = 1;
    this.nextDevice = firstDeviceId;
    this.ended = new Map();     // access token of an ended session → the code it now answers
    this.links = new Map();     // device code → device-code link
    this.nextRotation = firstDeviceId + 1000n;
    this.notes = [];            // attribution and road hints, as received
    this.emailCodes = new Map(); // e-mail address → the code sent to it
    this.uploads = new Map();   // upload identifier → Map piece number → bytes
    this.piecesOn = true;
    this.routes = [
      ['GET', '/v1/status', (r) => this.status(r)],
      ['GET', '/v1/locations', () => reply(200, this.replies.locations)],
      ['GET', '/v1/account', (r) => this.authed(r, (s) => reply(200, `{"account":${this.accountJson(s.account)}}`))],
      ['GET', '/v1/fleet', (r) => this.authed(r, () => this.fleet(r))],
      ['GET', '/v1/edges', (r) => this.authed(r, () => reply(200, this.replies.edges))],
      ['GET', '/v1/start', (r) => this.start(r, null)],
      ['GET', '/v1/start/me', (r) => this.authed(r, (s) => this.start(r, s))],
      ['POST', '/v1/sessions/refresh', (r) => this.refresh(r)],
      ['POST', '/v1/sessions/logout', (r) => this.authed(r, (s) => this.logout(s))],
      ['POST', '/v1/sessions/logout-others', (r) => this.authed(r, (s) => this.logoutOthers(r, s))],
      ['POST', '/v1/sessions/tv/start', (r) => this.linkStart(r)],
      ['POST', '/v1/sessions/tv/poll', (r) => this.linkStep(r, 'poll')],
      ['POST', '/v1/sessions/tv/redeem', (r) => this.linkStep(r, 'redeem')],
      ['POST', '/v1/sessions/tv/cancel', (r) => this.linkStep(r, 'cancel')],
      ['GET', '/v1/sessions/tv/lookup', (r) => this.authed(r, () => this.linkLookup(r))],
      ['POST', '/v1/sessions/tv/approve', (r) => this.authed(r, (s) => this.linkDecide(r, s))],
      ['GET', '/v1/whoami', () => reply(200, '{"ip":"192.0.2.44","country":"DE","country_name":"Germany"}')],
      ['POST', '/v1/devices', (r) => this.authed(r, (s) => this.register(r, s))],
      ['GET', '/v1/devices', (r) => this.authed(r, (s) => this.deviceList(r, s))],
      ['POST', '/v1/devices/replace', (r) => this.authed(r, (s) => this.replace(r, s))],
      ['POST', '/v1/devices/forget', (r) => this.authed(r, (s) => this.forget(r, s))],
      ['POST', '/v1/devices/batch', (r) => this.authed(r, (s) => this.batch(r, s))],
      ['POST', '/v1/devices/lease', (r) => this.authed(r, (s) => this.lease(r, s))],
      ['GET', '/v1/sessions/methods', () => reply(200, '{"google":false,"email":true,"apple":false,"connect_keys":true}')],
      ['POST', '/v1/sessions/email/start', (r) => this.emailStart(r)],
      ['POST', '/v1/sessions/email/verify', (r) => this.emailVerify(r)],
      ['POST', '/v1/account/preferences', (r) => this.authed(r, (s) => this.preferences(r, s))],
      ['DELETE', '/v1/account', (r) => this.authed(r, (s) => this.deleteAccount(s))],
      ['POST', '/v1/devices/rotate', (r) => this.authed(r, (s) => this.rotate(r, s))],
      ['POST', '/v1/devices/rotate/confirm', (r) => this.authed(r, (s) => this.rotationEnd(r, s, true))],
      ['POST', '/v1/devices/rotate/abort', (r) => this.authed(r, (s) => this.rotationEnd(r, s, false))],
      ['POST', '/v1/attribution', (r) => this.authed(r, (s) => this.note(r, s, 'attribution'))],
      ['POST', '/v1/port-hint', (r) => this.authed(r, (s) => this.note(r, s, 'port-hint'))],
      ['POST', '/v1/sessions/google', (r) => this.thirdParty(r, 'google')],
      ['POST', '/v1/sessions/apple', (r) => this.thirdParty(r, 'apple')],
      ['POST', '/v1/edges/report', (r) => this.report(r)],
      ['POST', '/v1/probe/big', (r) => this.bigProbe(r)],
    ];
  }

  async handle(request) {
    if (request.method === 'GET' && request.path.startsWith('/linux/')) {
      const file = this.release.serve(request.path);
      if (file) return file;
    }
    if (request.path.startsWith('/v1/local/')) {
      return request.method === 'GET' ? this.localRoutes(request) : error(405, 'method_not_allowed', 'Method not allowed.');
    }
    if (request.path.startsWith('/v1/pieces/')) {
      return request.method === 'POST' ? this.piece(request) : error(405, 'method_not_allowed', 'Method not allowed.');
    }
    const matches = this.routes.filter(([, path]) => path === request.path);
    if (matches.length === 0) return error(404, 'not_found', 'No such endpoint.');
    const route = matches.find(([method]) => method === request.method);
    if (!route) return error(405, 'method_not_allowed', 'Method not allowed.');
    return route[2](request);
  }

  // ---- large bodies in pieces ------------------------------------------------------------------

  // POST /v1/pieces/<id>/<n> keeps one piece; POST /v1/pieces/<id>/send runs the call named by "to"
  // on the pieces put together, with the finishing request's own headers (its token and its proof
  // are the target call's), once "n" and "sha256" match what arrived.
  piece(request) {
    const parts = request.path.slice('/v1/pieces/'.length).split('/');
    if (parts.length !== 2 || !uploadId.test(parts[0])) return error(404, 'not_found', 'No such endpoint.');
    const [id, step] = parts;
    if (step === 'send') return this.finishPieces(request, id);
    if (!pieceNumber.test(step)) return error(404, 'not_found', 'No such endpoint.');
    let upload = this.uploads.get(id);
    if (!upload) {
      if (this.uploads.size >= maxUploads) this.uploads.delete(this.uploads.keys().next().value);
      upload = new Map();
      this.uploads.set(id, upload);
    }
    const number = Number(step);
    if (upload.size >= maxPieces && !upload.has(number)) return error(413, 'too_large', 'Too many pieces.');
    upload.set(number, Buffer.from(request.body));
    return reply(200, '{}');
  }

  finishPieces(request, id) {
    if (!this.piecesOn) return error(404, 'not_found', 'No such endpoint.');
    const body = jsonBody(request);
    const n = body?.n;
    if (!Number.isInteger(n) || n < 1 || n > maxPieces || typeof body?.sha256 !== 'string' || typeof body?.to !== 'string') {
      return error(400, 'bad_request', 'A finishing request needs "n", "sha256" and "to".');
    }
    const route = this.routes.find(([method, path]) => method === 'POST' && path === body.to);
    if (!route) return error(404, 'not_found', 'No such endpoint.');
    const upload = this.uploads.get(id);
    const pieces = [];
    for (let i = 0; i < n; ++i) {
      const p = upload?.get(i);
      if (!p) return error(404, 'pieces_missing', 'Some pieces did not arrive.');
      pieces.push(p);
    }
    if (upload.size !== n) return error(400, 'bad_pieces', 'More pieces arrived than the request names.');
    const whole = Buffer.concat(pieces);
    if (createHash('sha256').update(whole).digest('hex') !== body.sha256) {
      return error(400, 'bad_pieces', 'The pieces do not add up to the named body.');
    }
    this.uploads.delete(id);
    return route[2]({ ...request, target: body.to, path: body.to, query: new URLSearchParams(''), body: whole });
  }

  // ---- accounts and sessions ---------------------------------------------------------------------

  makeAccount({ email, deviceLimit = 5, viaGoogle = false, accountNumber } = {}) {
    const number = accountNumber ?? String(4200000000000000 + this.nextAccount++);
    const account = { number, email, deviceLimit, viaGoogle, dnsBlocking: false, devices: [] };
    this.accounts.set(number, account);
    return account;
  }

  accountJson(a) {
    return `{"account_number":${str(a.number)}${a.email ? `,"email":${str(a.email)}` : ''},` +
           `"device_limit":${a.deviceLimit},"via_google":${a.viaGoogle},"dns_blocking":${a.dnsBlocking}}`;
  }

  makeSession(account, { access, refresh, proofKey } = {}) {
    const session = { account, access: access ?? token('at_'), refresh: refresh ?? token('rt_'), proofKey,
                      expired: false };
    this.sessions.set(session.access, session);
    this.refreshes.set(session.refresh, session);
    return session;
  }

  endSession(session, code) {
    this.sessions.delete(session.access);
    this.refreshes.delete(session.refresh);
    if (code) this.ended.set(session.access, code);
  }

  // The session of a Bearer token, or the error reply that refuses it. A session that knows its
  // device's proof key also needs a valid proof.
  session(request) {
    const header = request.headers.authorization ?? '';
    const m = /^Bearer (.+)$/.exec(header);
    const session = m ? this.sessions.get(m[1]) : undefined;
    if (!session && m && this.ended.has(m[1])) {
      const code = this.ended.get(m[1]);
      return { refusal: error(401, code, code === 'token_expired' ? 'Your session has expired.' : 'This session has ended.') };
    }
    if (!session) return { refusal: error(401, 'unauthorized', 'Please sign in.') };
    if (session.expired) return { refusal: error(401, 'token_expired', 'Your session has expired.') };
    const proof = this.checkProof(request, session.proofKey);
    if (proof) return { refusal: proof };
    return { session };
  }

  authed(request, then) {
    const { session, refusal } = this.session(request);
    return refusal ?? then(session);
  }

  // The request proof: ECDSA P-256 with SHA-256 over method, target, the body's SHA-256, time and
  // nonce, one per line; the signature DER in base64url. Without a known key only its presence is
  // required.
  checkProof(request, proofKey) {
    const h = request.headers;
    const time = h['x-wren-proof-time'];
    const nonce = h['x-wren-proof-nonce'];
    const signature = h['x-wren-proof-signature'];
    if (!time || !nonce || !signature) return error(401, 'proof_required', 'This request needs a proof.');
    if (!proofKey) return null;
    const digest = createHash('sha256').update(request.body).digest('base64url');
    const text = [request.method.toUpperCase(), request.target, digest, time, nonce].join('\n');
    let ok = false;
    try {
      const key = createPublicKey({ key: Buffer.from(proofKey, 'base64'), format: 'der', type: 'spki' });
      ok = verify('sha256', Buffer.from(text, 'utf8'), key, Buffer.from(signature, 'base64url'));
    } catch {
      ok = false;
    }
    return ok ? null : error(401, 'invalid_proof', 'The request proof does not verify.');
  }

  refresh(request) {
    const proof = this.checkProof(request, null);
    if (proof) return proof;
    let body;
    try {
      body = JSON.parse(request.body.toString('utf8'));
    } catch {
      return error(400, 'bad_request', 'The body is not JSON.');
    }
    const session = typeof body?.refresh_token === 'string' ? this.refreshes.get(body.refresh_token) : undefined;
    if (!session) return error(401, 'unauthorized', 'Please sign in.');
    const refused = this.checkProof(request, session.proofKey);
    if (refused) return refused;
    // The old access token now asks for a refresh (a request still in flight with it is not signed
    // out); the old refresh token is spent.
    this.endSession(session, 'token_expired');
    const next = this.makeSession(session.account, { proofKey: session.proofKey });
    Object.assign(next, { device: session.device });
    return reply(200, `{"access_token":${str(next.access)},"refresh_token":${str(next.refresh)},"expires_in":3600}`);
  }

  // ---- the API's read paths ----------------------------------------------------------------------

  status(request) {
    const platform = request.query.get('platform');
    if (!platform) return error(400, 'bad_request', 'Which platform?');
    // The direct edition's status carries its release record.
    if (platform === 'linux-direct') return reply(200, this.release.record ?? this.replies.release);
    return reply(200, this.replies.status);
  }

  fleet(request) {
    const cc = request.query.get('cc');
    if (cc !== null && !countryCode.test(cc)) return error(400, 'bad_country', 'Unknown country code.');
    return reply(200, this.replies.fleet);
  }

  // The start bundle: each part is the reply the separate request would get. Signed in ("/me"),
  // the account, the fleet and the edge list join the platform status and the public locations.
  start(request, session) {
    const platform = request.query.get('platform');
    const cc = request.query.get('cc');
    const part = (r) => `{"http":${r.status},"body":${r.body}}`;
    const statusReply = platform ? reply(200, this.replies.status) : error(400, 'bad_request', 'Which platform?');
    let text = `{"v":1,"status":${part(statusReply)},"locations":${part(reply(200, this.replies.locations))}`;
    if (session) {
      const fleetReply = cc !== null && !countryCode.test(cc)
        ? error(400, 'bad_country', 'Unknown country code.') : reply(200, this.replies.fleet);
      text += `,"account":${part(reply(200, `{"account":${this.accountJson(session.account)}}`))}`;
      text += `,"fleet":${part(fleetReply)}`;
      text += `,"edges":${part(reply(200, this.replies.edges))}`;
    }
    return reply(200, `${text}}`);
  }

  // ---- e-mail sign-in --------------------------------------------------------------------------------

  emailStart(request) {
    const body = jsonBody(request);
    if (typeof body?.email !== 'string' || !body.email.includes('@')) return error(400, 'bad_email', 'Check the address.');
    this.emailCodes.set(body.email, String(100000 + (randomBytes(4).readUInt32BE() % 900000)));
    return reply(204, '');
  }

  // The code sent to the address signs in (a new account for a new address). With "bundle" the
  // answer carries the fleet; with "first_location" it registers the device there too.
  emailVerify(request) {
    const body = jsonBody(request);
    if (typeof body?.email !== 'string' || typeof body?.code !== 'string' || typeof body?.proof_key !== 'string') {
      return error(400, 'bad_request', 'A sign-in needs an address, a code and a proof key.');
    }
    if (this.emailCodes.get(body.email) !== body.code) return error(401, 'bad_code', 'That code is not right.');
    this.emailCodes.delete(body.email);
    const account = [...this.accounts.values()].find((a) => a.email === body.email) ?? this.makeAccount({ email: body.email });
    return this.signedIn(account, body);
  }

  // A third-party sign-in: any non-empty "id_token" stands for one account of that provider (the
  // simulator checks no signature), made on first use.
  thirdParty(request, provider) {
    const body = jsonBody(request);
    if (typeof body?.id_token !== 'string' || body.id_token === '' || typeof body?.proof_key !== 'string') {
      return error(400, 'bad_request', 'A sign-in needs an identity token and a proof key.');
    }
    const email = `${provider}-${createHash('sha256').update(body.id_token).digest('hex').slice(0, 12)}@id.wren.test`;
    const account = [...this.accounts.values()].find((a) => a.email === email) ?? this.makeAccount({ email });
    return this.signedIn(account, body);
  }

  // The answer of every sign-in: a new session of `account`, the fleet with "bundle", and the device
  // registered at "first_location" when one is named.
  signedIn(account, body) {
    const session = this.makeSession(account, { proofKey: body.proof_key });
    let text = `{"account":${this.accountJson(account)},"access_token":${str(session.access)},` +
               `"refresh_token":${str(session.refresh)},"expires_in":3600`;
    if (body.bundle === true) text += `,"fleet":${this.replies.fleet}`;
    const first = body.first_location;
    if (first && typeof first === 'object' && typeof first.public_key === 'string') {
      const servers = this.fleetServers();
      const server = servers.find((s) => s.id === first.server_id) ??
        servers.find((s) => s.name === first.city && s.country === first.country);
      const device = server ? this.deviceFor(session, { label: 'Device', platform: 'unknown', ...first }) : null;
      const profile = device ? this.profile(device, server, first) : null;
      if (profile) {
        session.device = device;
        text += `,"device":${profile},"device_server_id":${str(server.id)}`;
      }
    }
    return reply(200, `${text}}`);
  }

  preferences(request, session) {
    const body = jsonBody(request);
    if (typeof body?.dns_blocking !== 'boolean') return error(400, 'bad_request', 'dns_blocking must be true or false.');
    session.account.dnsBlocking = body.dns_blocking;
    return reply(200, `{"account":${this.accountJson(session.account)}}`);
  }

  deleteAccount(session) {
    const account = session.account;
    for (const s of [...this.sessions.values()]) if (s.account === account) this.endSession(s, 'unauthorized');
    this.accounts.delete(account.number);
    return reply(204, '');
  }

  // ---- sign-out ----------------------------------------------------------------------------------

  logout(session) {
    this.endSession(session, 'unauthorized');
    return reply(204, '');
  }

  // Every other session of the account ends, and every device but the caller's is removed.
  logoutOthers(request, session) {
    const body = jsonBody(request);
    if (typeof body?.current_public_key !== 'string') return error(400, 'bad_request', 'Which device stays?');
    for (const other of [...this.sessions.values()]) {
      if (other !== session && other.account === session.account) this.endSession(other, 'signed_out_everywhere');
    }
    session.account.devices = session.account.devices.filter((d) => d.publicKey === body.current_public_key);
    return reply(204, '');
  }

  // ---- device-code links ---------------------------------------------------------------------------

  linkStart(request) {
    const body = jsonBody(request);
    if (typeof body?.label !== 'string' || typeof body?.proof_key !== 'string') {
      return error(400, 'bad_request', 'A link needs a label and a proof key.');
    }
    const refused = this.checkProof(request, body.proof_key);
    if (refused) return refused;
    const deviceCode = token('dc_');
    const userCode = `${randomBytes(2).toString('hex').toUpperCase()}-${randomBytes(2).toString('hex').toUpperCase()}`;
    this.links.set(deviceCode, { deviceCode, userCode, label: body.label, proofKey: body.proof_key,
                                 platform: request.headers['x-wren-platform'] ?? 'unknown', state: 'pending',
                                 account: null });
    const page = 'https://account.wren.test/link';
    return reply(200, `{"device_code":${str(deviceCode)},"user_code":${str(userCode)},` +
                      `"verification_uri":${str(page)},"verification_uri_complete":${str(`${page}?code=${userCode}`)},` +
                      `"expires_in":${linkLifetime},"interval":${this.demo ? demoLinkInterval : linkInterval}}`);
  }

  // Poll, redeem and cancel: signed with the proof key the link was started with.
  linkStep(request, step) {
    const body = jsonBody(request);
    const link = typeof body?.device_code === 'string' ? this.links.get(body.device_code) : undefined;
    if (!link) return error(400, 'expired_token', 'This sign-in link has expired.');
    const refused = this.checkProof(request, link.proofKey);
    if (refused) return refused;
    if (step === 'cancel') {
      link.state = 'cancelled';
      return reply(204, '');
    }
    if (link.state === 'denied' || link.state === 'cancelled') return error(403, 'access_denied', 'The sign-in was denied.');
    if (link.state === 'redeemed') return error(400, 'already_redeemed', 'This sign-in link was used.');
    if (link.state === 'pending' && this.demo && step === 'poll') {
      link.state = 'approved';
      link.account = this.demoAccount ??= this.makeAccount({ email: 'demo@wren.test' });
    }
    if (link.state === 'pending') return error(400, 'authorization_pending', 'Waiting for approval.');
    if (step === 'poll') return reply(200, '{"status":"approved"}');
    link.state = 'redeemed';
    const session = this.makeSession(link.account, { proofKey: link.proofKey });
    return reply(200, `{"account":${this.accountJson(link.account)},"access_token":${str(session.access)},` +
                      `"refresh_token":${str(session.refresh)},"expires_in":3600}`);
  }

  linkByUserCode(code) {
    return [...this.links.values()].find((l) => l.userCode === code && l.state === 'pending');
  }

  linkLookup(request) {
    const link = this.linkByUserCode(request.query.get('code') ?? '');
    if (!link) return error(404, 'not_found', 'No sign-in is waiting for this code.');
    return reply(200, `{"label":${str(link.label)},"platform":${str(link.platform)},"country":"DE",` +
                      `"expires_in":${linkLifetime}}`);
  }

  linkDecide(request, session) {
    const body = jsonBody(request);
    const link = typeof body?.code === 'string' ? this.linkByUserCode(body.code) : undefined;
    if (!link) return error(404, 'not_found', 'No sign-in is waiting for this code.');
    if (body.decision === 'approve') {
      link.state = 'approved';
      link.account = session.account;
    } else if (body.decision === 'deny') {
      link.state = 'denied';
    } else {
      return error(400, 'bad_request', 'Approve or deny?');
    }
    return reply(204, '');
  }

  // ---- devices -------------------------------------------------------------------------------------

  register(request, session) {
    const body = jsonBody(request);
    if (typeof body?.public_key !== 'string' || typeof body?.server_id !== 'string' || typeof body?.label !== 'string') {
      return error(400, 'bad_request', 'A registration needs a public key, a server and a label.');
    }
    const server = this.fleetServers().find((s) => s.id === body.server_id);
    if (!server) return error(404, 'unknown_server', 'No such server.');
    const device = this.deviceFor(session, body);
    if (!device) return error(403, 'device_limit_reached', 'This account has reached its device limit.');
    // A key whose rotation is still open is not registered again until the rotation ends.
    if (device.rotation) return error(409, 'rotation_pending', 'A key rotation of this device is pending.');
    session.device = device;
    const profile = this.profile(device, server, body);
    return profile === null ? error(400, 'bad_pq_key', 'The post-quantum key is not ML-KEM-768.') : reply(200, profile);
  }

  // One server's profile for a device, as literal JSON; null when the post-quantum key is unusable.
  // The post-quantum answer is bound to `keyText`, the tunnel key the profile is for.
  profile(device, server, body, keyText = body.public_key) {
    const psk = randomBytes(32);
    let keyPart = `"preshared_key":${str(psk.toString('base64'))}`;
    const pq = body.pq_kem;
    if (pq && pq.alg === 'ML-KEM-768' && typeof pq.pk === 'string') {
      const answer = this.pqAnswer(pq.pk, keyText, psk);
      if (!answer) return null;
      keyPart = `"pq_psk":${answer}`;
    }
    device.servers.add(server.id);
    const lease = body.connect_keys === true
      ? `,"connect_keys":{"lease_seconds":3600,"renew_seconds":1800,"ticket":${str(this.ticket(device, server))},` +
        `"wake_pub":${str(server.key)}}` : '';
    return `{"device_id":${device.id},"address":"10.64.0.${device.octet}/32","dns":"10.64.0.1",` +
      `"mtu":1420,${keyPart},"server":{"id":${str(server.id)},"name":${str(server.name)},` +
      `"country":${str(server.country)},"flag":${str(server.flag)},"public_key":${str(server.key)},` +
      `"host":${str(server.host)},"ports":[51820]}${lease}}`;
  }

  ticket(device, server) {
    return createHash('sha256').update(`${device.id}|${server.id}|${Date.now()}|${randomBytes(8).toString('hex')}`)
      .digest('base64url');
  }

  // The device on every online server; a server whose profile cannot be made is listed as failed.
  batch(request, session) {
    const body = jsonBody(request);
    if (typeof body?.public_key !== 'string' || typeof body?.label !== 'string') {
      return error(400, 'bad_request', 'A registration needs a public key and a label.');
    }
    const device = this.deviceFor(session, body);
    if (!device) return error(403, 'device_limit_reached', 'This account has reached its device limit.');
    const profiles = [];
    const failed = [];
    for (const server of this.fleetServers().filter((s) => ['online', 'busy'].includes(s.status))) {
      const p = this.profile(device, server, body);
      if (p === null) failed.push(`${str(server.id)}:"bad_pq_key"`);
      else profiles.push(`${str(server.id)}:${p}`);
    }
    return reply(200, `{"profiles":{${profiles.join(',')}},"failed":{${failed.join(',')}}}`);
  }

  // New wake tickets for every server the device is registered on; "lease_gone" when the device is.
  lease(request, session) {
    const body = jsonBody(request);
    if (typeof body?.public_key !== 'string') return error(400, 'bad_request', 'Which device?');
    const device = session.account.devices.find((d) => d.publicKey === body.public_key);
    if (!device) return error(410, 'lease_gone', 'This device is no longer registered.');
    const servers = this.fleetServers().filter((s) => device.servers.has(s.id));
    const tickets = servers.map((s) =>
      `{"server_id":${str(s.id)},"ticket":${str(this.ticket(device, s))},"wake_pub":${str(s.key)}}`);
    return reply(200, `{"tickets":[${tickets.join(',')}]}`);
  }

  // ---- key rotation --------------------------------------------------------------------------------

  // Profiles for the new key on every server the device uses; the device keeps its old key until the
  // rotation is confirmed. A second rotation of the same device replaces a pending one.
  rotate(request, session) {
    const body = jsonBody(request);
    if (typeof body?.public_key !== 'string' || typeof body?.new_public_key !== 'string') {
      return error(400, 'bad_request', 'A rotation needs the current and the new key.');
    }
    const device = session.account.devices.find((d) => d.publicKey === body.public_key);
    if (!device) return error(404, 'unknown_device', 'This device is not registered.');
    const fleet = this.fleetServers();
    const kept = fleet.filter((s) => device.servers.has(s.id));
    const dropped = [...device.servers].filter((id) => !fleet.some((s) => s.id === id));
    const profiles = [];
    for (const server of kept) {
      const p = this.profile(device, server, body, body.new_public_key);
      if (p === null) return error(400, 'bad_pq_key', 'The post-quantum key is not ML-KEM-768.');
      profiles.push(`${str(server.id)}:${p}`);
    }
    device.rotation = { id: this.nextRotation++, newKey: body.new_public_key };
    return reply(200, `{"rotation":{"id":${device.rotation.id},"state":"pending",` +
                      `"new_public_key":${str(body.new_public_key)}},"profiles":{${profiles.join(',')}},` +
                      `"dropped":[${dropped.map(str).join(',')}]}`);
  }

  rotationEnd(request, session, confirm) {
    const body = jsonBody(request);
    const device = session.account.devices.find((d) => d.publicKey === body?.public_key);
    if (!device || !device.rotation || device.rotation.newKey !== body.new_public_key) {
      return error(404, 'no_rotation', 'No such rotation.');
    }
    if (confirm) device.publicKey = device.rotation.newKey;
    device.rotation = null;
    return reply(204, '');
  }

  // ---- attribution and road hints ------------------------------------------------------------------

  // Road and edge reports come without a session; they are kept with the notes.
  report(request) {
    const body = jsonBody(request);
    if (!body) return error(400, 'bad_request', 'The body is not a JSON object.');
    this.notes.push({ kind: 'report', account: null, body });
    return reply(200, '{}');
  }

  // The warm race's probe: "down" bytes (at most 1 MB) come back in one JSON member.
  bigProbe(request) {
    const down = Number.parseInt(request.query.get('down') ?? '0', 10);
    if (!Number.isFinite(down) || down < 0 || down > 1 << 20) return error(400, 'bad_request', 'down must be 0 to 1048576.');
    return reply(200, `{"pad":"${'x'.repeat(down)}"}`);
  }

  note(request, session, kind) {
    const body = jsonBody(request);
    if (!body) return error(400, 'bad_request', 'The body is not a JSON object.');
    this.notes.push({ kind, account: session.account.number, body });
    return kind === 'attribution' ? reply(204, '') : reply(200, '{}');
  }

  localRoutes(request) {
    const cc = request.path.slice('/v1/local/'.length);
    if (!countryCode.test(cc)) return error(400, 'bad_country', 'Unknown country code.');
    return reply(200, `{"country":${str(cc.toUpperCase())},"version":3,` +
                      '"routes":["192.0.2.0/24","198.51.100.0/24","203.0.113.0/24"],"priority":1}');
  }

  // The account's device of a public key, made when it has room; null at the limit.
  deviceFor(session, body) {
    const account = session.account;
    let device = account.devices.find((d) => d.publicKey === body.public_key);
    if (!device) {
      if (account.devices.length >= account.deviceLimit) return null;
      device = { id: this.nextDevice++, publicKey: body.public_key, label: body.label,
                 platform: body.platform ?? 'unknown', createdAt: new Date().toISOString().replace(/\.\d+Z$/, 'Z'),
                 octet: account.devices.length + 2, servers: new Set() };
      account.devices.push(device);
    }
    return device;
  }

  // The preshared key under ML-KEM-768: the key wrapped (XOR) with HKDF-SHA-256 of the shared secret,
  // a fresh 32-byte salt and the label followed by the device's public key text.
  pqAnswer(publicKeyBase64, devicePublicKey, psk) {
    let cipherText;
    let sharedSecret;
    try {
      ({ cipherText, sharedSecret } = ml_kem768.encapsulate(Buffer.from(publicKeyBase64, 'base64')));
    } catch {
      return null;
    }
    const salt = randomBytes(32);
    const info = Buffer.concat([Buffer.from(pqPskLabel, 'utf8'), Buffer.from(devicePublicKey, 'utf8')]);
    const pad = Buffer.from(hkdfSync('sha256', sharedSecret, salt, info, 32));
    const wrapped = Buffer.alloc(32);
    for (let i = 0; i < 32; ++i) wrapped[i] = psk[i] ^ pad[i];
    this.lastPsk = psk.toString('base64');
    return `{"alg":"ML-KEM-768","ct":${str(Buffer.from(cipherText).toString('base64'))},` +
           `"salt":${str(salt.toString('base64'))},"wrapped":${str(wrapped.toString('base64'))}}`;
  }

  fleetServers() {
    return JSON.parse(this.replies.fleet).servers.map((s) => ({
      ...s, key: createHash('sha256').update(s.id).digest('base64'),
    }));
  }

  deviceList(request, session) {
    const current = request.query.get('public_key');
    const account = session.account;
    const slots = account.devices.map((d) =>
      `{"id":${d.id},"label":${str(d.label)},"platform":${str(d.platform)},"created_at":${str(d.createdAt)},` +
      `"current":${d.publicKey === current}}`);
    const registered = account.devices.some((d) => d.publicKey === current);
    return reply(200, `{"limit":${account.deviceLimit},"used":${account.devices.length},` +
                      `"current_registered":${registered},"at_limit":${account.devices.length >= account.deviceLimit},` +
                      `"devices":[${slots.join(',')}]}`);
  }

  // The slot goes; sessions that registered it end with "device_removed". The caller's own device
  // takes the slot at its next registration.
  replace(request, session) {
    const id = exactInteger(request, 'device_id');
    const body = jsonBody(request);
    if (id === null || typeof body?.current_public_key !== 'string') {
      return error(400, 'bad_request', 'Which device goes?');
    }
    const account = session.account;
    const gone = account.devices.find((d) => d.id === id);
    if (!gone) return error(404, 'not_found', 'No such device.');
    this.removeDevice(account, gone);
    return reply(204, '');
  }

  forget(request, session) {
    const body = jsonBody(request);
    if (typeof body?.public_key !== 'string') return error(400, 'bad_request', 'Which device?');
    const device = session.account.devices.find((d) => d.publicKey === body.public_key);
    if (device) session.account.devices = session.account.devices.filter((d) => d !== device);
    return reply(204, '');
  }

  removeDevice(account, device) {
    account.devices = account.devices.filter((d) => d !== device);
    for (const s of [...this.sessions.values()]) {
      if (s.account === account && s.device === device) this.endSession(s, 'device_removed');
    }
  }

  // ---- kept state ----------------------------------------------------------------------------------

  // What a restart keeps (the simulator's `--state` file; the local demo keeps it in its profile, so
  // its sign-in survives a restart): the accounts with their devices, the live sessions and the codes
  // ended ones answer, the counters that name new accounts, devices and rotations, and the demo
  // account. Sign-in links, e-mail codes, uploads and notes belong to one run. As JSON text, device
  // identifiers as decimal text (they lie above 2^53).
  stateText() {
    const accounts = [...this.accounts.values()].map((a) => ({
      number: a.number, email: a.email ?? null, deviceLimit: a.deviceLimit, viaGoogle: a.viaGoogle,
      dnsBlocking: a.dnsBlocking,
      devices: a.devices.map((d) => ({
        id: d.id.toString(), publicKey: d.publicKey, label: d.label, platform: d.platform, createdAt: d.createdAt,
        octet: d.octet, servers: [...d.servers],
        rotation: d.rotation ? { id: d.rotation.id.toString(), newKey: d.rotation.newKey } : null,
      })),
    }));
    const sessions = [...this.sessions.values()].map((x) => ({
      account: x.account.number, access: x.access, refresh: x.refresh, proofKey: x.proofKey ?? null,
      expired: x.expired, device: x.device && x.account.devices.includes(x.device) ? x.device.id.toString() : null,
    }));
    return JSON.stringify({
      version: 1, nextAccount: this.nextAccount, nextDevice: this.nextDevice.toString(),
      nextRotation: this.nextRotation.toString(), demoAccount: this.demoAccount?.number ?? null,
      accounts, sessions, ended: [...this.ended],
    });
  }

  // The state `stateText` wrote; throws on text of another form, leaving this service as it was.
  restoreState(text) {
    const v = JSON.parse(text);
    if (v?.version !== 1 || !Array.isArray(v.accounts) || !Array.isArray(v.sessions) || !Array.isArray(v.ended)) {
      throw new Error('not a kept state of this simulator');
    }
    const accounts = new Map();
    for (const a of v.accounts) {
      const devices = a.devices.map((d) => ({
        id: BigInt(d.id), publicKey: d.publicKey, label: d.label, platform: d.platform, createdAt: d.createdAt,
        octet: d.octet, servers: new Set(d.servers),
        rotation: d.rotation ? { id: BigInt(d.rotation.id), newKey: d.rotation.newKey } : null,
      }));
      accounts.set(a.number, { number: a.number, email: a.email ?? undefined, deviceLimit: a.deviceLimit,
                               viaGoogle: a.viaGoogle, dnsBlocking: a.dnsBlocking, devices });
    }
    const sessions = new Map();
    const refreshes = new Map();
    for (const x of v.sessions) {
      const account = accounts.get(x.account);
      if (!account) continue;
      const session = { account, access: x.access, refresh: x.refresh, proofKey: x.proofKey ?? undefined,
                        expired: x.expired === true };
      const device = x.device === null ? undefined : account.devices.find((d) => d.id === BigInt(x.device));
      if (device) session.device = device;
      sessions.set(session.access, session);
      refreshes.set(session.refresh, session);
    }
    const nextDevice = BigInt(v.nextDevice);
    const nextRotation = BigInt(v.nextRotation);
    Object.assign(this, {
      accounts, sessions, refreshes, ended: new Map(v.ended), nextAccount: v.nextAccount, nextDevice, nextRotation,
      demoAccount: v.demoAccount === null ? undefined : accounts.get(v.demoAccount),
    });
  }

  // ---- control -----------------------------------------------------------------------------------

  //   {"cmd":"session","email":"a@b.test","access":"…","refresh":"…","proofKey":"<base64 SPKI>"}
  //       a new account (or the one of "account") signed in: {"account":…, "access_token","refresh_token"}
  //   {"cmd":"account","account":"…","deviceLimit":2}   an account's devices (identifiers as
  //       decimal text) and live sessions; sets its device limit when given
  //   {"cmd":"notes"}                 attribution and road hints received: [{kind, account, body}]
  //   {"cmd":"emailCode","email":"…"}   the code the last e-mail sign-in start sent to that address
  //   {"cmd":"fleet","count":20}      a fleet of that many online servers in place of the fixed one
  //   {"cmd":"lastPsk"}               the preshared key of the last post-quantum answer (base64)
  //   {"cmd":"expire","access":"…"}   that access token now answers 401 "token_expired"
  //   {"cmd":"release",…}         a signed release file and its record (see release.mjs)
  //   {"cmd":"pieces","on":false}     finishing requests of pieces answer 404 (true: served again)
  //   {"cmd":"demo","on":true}        the demo mode on (false: off), as `--demo on` starts it
  //   {"cmd":"demoAccount","deviceLimit":2,"devices":[{"label":"Pixel 8","platform":"android"}]}
  //       a new demo account for the next approvals, with that limit and those devices already
  //       registered: {"account":…, "devices":[identifiers as decimal text]}
  control(command) {
    switch (command.cmd) {
      case 'demo':
        this.demo = command.on === true;
        return {};
      case 'demoAccount': {
        const account = this.makeAccount({ email: 'demo@wren.test', deviceLimit: command.deviceLimit ?? 5 });
        for (const d of command.devices ?? []) {
          account.devices.push({ id: this.nextDevice++, publicKey: randomBytes(32).toString('base64'), label: d.label ?? '',
                                 platform: d.platform ?? 'unknown', createdAt: d.createdAt ?? '2025-11-20T08:30:00Z',
                                 octet: account.devices.length + 2, servers: new Set() });
        }
        this.demoAccount = account;
        return { account: account.number, devices: account.devices.map((d) => d.id.toString()) };
      }
      case 'session': {
        const account = command.account ? this.accounts.get(command.account) : this.makeAccount({
          email: command.email, deviceLimit: command.deviceLimit });
        if (!account) throw new Error(`no account ${command.account}`);
        const s = this.makeSession(account, { access: command.access, refresh: command.refresh,
                                              proofKey: command.proofKey });
        return { account: account.number, access_token: s.access, refresh_token: s.refresh };
      }
      case 'account': {
        const a = this.accounts.get(command.account);
        if (!a) throw new Error(`no account ${command.account}`);
        if (command.deviceLimit !== undefined) a.deviceLimit = command.deviceLimit;
        return { account: a.number, email: a.email ?? null, deviceLimit: a.deviceLimit,
                 devices: a.devices.map((d) => ({ id: d.id.toString(), publicKey: d.publicKey, label: d.label })),
                 sessions: [...this.sessions.values()].filter((x) => x.account === a).length };
      }
      case 'notes':
        return { notes: this.notes };
      case 'emailCode':
        return { code: this.emailCodes.get(command.email) ?? null };
      case 'fleet':
        this.replies.fleet = fleetOf(command.count);
        return {};
      case 'lastPsk':
        return { psk: this.lastPsk ?? null };
      case 'expire': {
        const s = this.sessions.get(command.access);
        if (!s) throw new Error('no such access token');
        s.expired = true;
        return {};
      }
      case 'release':
        return this.release.make(command);
      case 'pieces':
        if (typeof command.on !== 'boolean') throw new Error('pieces needs "on"');
        this.piecesOn = command.on;
        return {};
      default:
        throw new Error(`unknown command ${command.cmd}`);
    }
  }
}
