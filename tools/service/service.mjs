// The service behind the simulator's ports: accounts, sessions and the API's paths, with replies
// written as literal JSON text. The fixed replies (platform status, public locations, fleet, edge
// list) are the files in data/replies/, sent byte for byte.
import { createPublicKey, createHash, randomBytes, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

// A JSON string literal of a text.
export const str = (text) => JSON.stringify(String(text));
export const reply = (status, body, headers) => ({ status, body, headers });
export const error = (status, code, message) => reply(status, `{"error":${str(code)},"message":${str(message)}}`);

const token = (prefix) => `${prefix}${randomBytes(24).toString('base64url')}`;
const countryCode = /^[A-Za-z]{2}$/;

export class Service {
  constructor({ dataDir }) {
    const literal = (name) => readFileSync(join(dataDir, 'replies', name), 'utf8').trim();
    this.replies = {
      status: literal('status.json'),
      locations: literal('locations.json'),
      fleet: literal('fleet.json'),
      edges: literal('edges.json'),
    };
    this.accounts = new Map();  // account number → account
    this.sessions = new Map();  // access token → session
    this.refreshes = new Map(); // refresh token → session
    this.nextAccount = 1;
    this.routes = [
      ['GET', '/v1/status', (r) => this.status(r)],
      ['GET', '/v1/locations', () => reply(200, this.replies.locations)],
      ['GET', '/v1/account', (r) => this.authed(r, (s) => reply(200, `{"account":${this.accountJson(s.account)}}`))],
      ['GET', '/v1/fleet', (r) => this.authed(r, () => this.fleet(r))],
      ['GET', '/v1/edges', (r) => this.authed(r, () => reply(200, this.replies.edges))],
      ['GET', '/v1/start', (r) => this.start(r, null)],
      ['GET', '/v1/start/me', (r) => this.authed(r, (s) => this.start(r, s))],
      ['POST', '/v1/sessions/refresh', (r) => this.refresh(r)],
    ];
  }

  async handle(request) {
    const matches = this.routes.filter(([, path]) => path === request.path);
    if (matches.length === 0) return error(404, 'not_found', 'No such endpoint.');
    const route = matches.find(([method]) => method === request.method);
    if (!route) return error(405, 'method_not_allowed', 'Method not allowed.');
    return route[2](request);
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

  endSession(session) {
    this.sessions.delete(session.access);
    this.refreshes.delete(session.refresh);
  }

  // The session of a Bearer token, or the error reply that refuses it. A session that knows its
  // device's proof key also needs a valid proof.
  session(request) {
    const header = request.headers.authorization ?? '';
    const m = /^Bearer (.+)$/.exec(header);
    const session = m ? this.sessions.get(m[1]) : undefined;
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
    this.endSession(session);
    const next = this.makeSession(session.account, { proofKey: session.proofKey });
    Object.assign(next, { device: session.device });
    return reply(200, `{"access_token":${str(next.access)},"refresh_token":${str(next.refresh)},"expires_in":3600}`);
  }

  // ---- the API's read paths ----------------------------------------------------------------------

  status(request) {
    if (!request.query.get('platform')) return error(400, 'bad_request', 'Which platform?');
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

  // ---- control -----------------------------------------------------------------------------------

  //   {"cmd":"session","email":"a@b.test","access":"…","refresh":"…","proofKey":"<base64 SPKI>"}
  //       a new account (or the one of "account") signed in: {"account":…, "access_token","refresh_token"}
  //   {"cmd":"expire","access":"…"}   that access token now answers 401 "token_expired"
  control(command) {
    switch (command.cmd) {
      case 'session': {
        const account = command.account ? this.accounts.get(command.account) : this.makeAccount({
          email: command.email, deviceLimit: command.deviceLimit });
        if (!account) throw new Error(`no account ${command.account}`);
        const s = this.makeSession(account, { access: command.access, refresh: command.refresh,
                                              proofKey: command.proofKey });
        return { account: account.number, access_token: s.access, refresh_token: s.refresh };
      }
      case 'expire': {
        const s = this.sessions.get(command.access);
        if (!s) throw new Error('no such access token');
        s.expired = true;
        return {};
      }
      default:
        throw new Error(`unknown command ${command.cmd}`);
    }
  }
}
