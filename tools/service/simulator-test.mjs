// The simulator's own check, run by ctest inside a network namespace of its own: it starts the
// simulator, then walks the stateful service as two clients would (node:https and node:crypto only,
// plus @noble/post-quantum to open the post-quantum answer): a device-code sign-in approved by a
// signed-in account, registrations with and without a post-quantum answer, the device limit, the
// device list with exact identifiers, a replacement, the sign-out of the others, and a sign-out.
import { spawn } from 'node:child_process';
import { createHash, createSign, generateKeyPairSync, hkdfSync } from 'node:crypto';
import { request as httpsRequest } from 'node:https';
import { connect } from 'node:net';
import { mkdtempSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, '..', '..', 'tests', 'node_modules');
const { ml_kem768 } = await import(pathToFileURL(join(modules, '@noble/post-quantum/ml-kem.js')).href);
const ca = readFileSync(join(here, 'data', 'tls', 'root.pem'));
const address = '127.0.93.7';
const port = Number(process.env.SIM_PORT ?? 443);
const control = join(mkdtempSync(join(tmpdir(), 'sim-')), 'control.sock');

const child = spawn(process.execPath, [join(here, 'simulator.mjs'), '--address', address, '--ports', String(port),
                                       '--control', control], { stdio: ['ignore', 'pipe', 'inherit'] });
await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('simulator did not start')), 20000);
  child.stdout.on('data', (d) => { if (String(d).startsWith('ready')) { clearTimeout(timer); resolve(); } });
  child.on('exit', (code) => reject(new Error(`simulator exited ${code}`)));
});

function command(cmd) {
  return new Promise((resolve, reject) => {
    const s = connect(control);
    let text = '';
    s.on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        s.end();
        const out = JSON.parse(text);
        out.ok ? resolve(out) : reject(new Error(out.error));
      }
    });
    s.on('error', reject);
    s.write(`${JSON.stringify(cmd)}\n`);
  });
}

// A device: its request-proof key, and the bearer token once signed in.
function device() {
  const { privateKey, publicKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
  return { privateKey, proofKey: publicKey.export({ format: 'der', type: 'spki' }).toString('base64'), access: null };
}

// `signAs` ({target, body}): the proof covers that call instead of this request (a finishing
// request of pieces carries the proof of the call it runs).
function call(who, method, target, body, { proof = true, signAs, at = address } = {}) {
  const bytes = body === undefined ? Buffer.alloc(0) : Buffer.from(body);
  const headers = { host: 'api.wren.test', 'x-wren-platform': 'linux' };
  if (body !== undefined) headers['content-type'] = 'application/json';
  if (who.access) headers.authorization = `Bearer ${who.access}`;
  if (proof) {
    const time = String(Math.floor(Date.now() / 1000));
    const nonce = Buffer.alloc(24, 7).toString('base64url');
    const digest = createHash('sha256').update(signAs ? Buffer.from(signAs.body) : bytes).digest('base64url');
    const sign = createSign('sha256');
    sign.update([method, signAs?.target ?? target, digest, time, nonce].join('\n'));
    Object.assign(headers, { 'x-wren-proof-time': time, 'x-wren-proof-nonce': nonce,
                             'x-wren-proof-signature': sign.sign(who.privateKey).toString('base64url') });
  }
  return new Promise((resolve, reject) => {
    const req = httpsRequest({ host: at, port, servername: 'api.wren.test', ca, method, path: target, headers },
                             (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('error', reject);
    req.end(bytes);
  });
}

const json = (r) => JSON.parse(r.text);

// Another simulator on `at` with more arguments; resolves once it is ready, with its standard error.
async function startSimulator(at, args) {
  const sim = spawn(process.execPath, [join(here, 'simulator.mjs'), '--address', at, '--ports', String(port), ...args],
                    { stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { child: sim, stderr: '' };
  sim.stderr.on('data', (d) => { run.stderr += d; });
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('simulator did not start')), 20000);
    sim.stdout.on('data', (d) => { if (String(d).startsWith('ready')) { clearTimeout(timer); resolve(); } });
    sim.on('exit', (c) => reject(new Error(`simulator exited ${c}: ${run.stderr}`)));
  });
  return run;
}

async function stopSimulator(run) {
  const ended = new Promise((resolve) => run.child.once('exit', resolve));
  run.child.kill('SIGTERM');
  await ended;
}

// A demo sign-in of `who` against the simulator on `at`: the link, its first poll (approved), the
// redemption; the session's tokens.
async function demoSignIn(who, at) {
  const link = json(await call(who, 'POST', '/v1/sessions/tv/start',
                               JSON.stringify({ label: 'Laptop', proof_key: who.proofKey }), { at }));
  const dc = JSON.stringify({ device_code: link.device_code });
  assert.equal(json(await call(who, 'POST', '/v1/sessions/tv/poll', dc, { at })).status, 'approved');
  const session = json(await call(who, 'POST', '/v1/sessions/tv/redeem', dc, { at }));
  who.access = session.access_token;
  return session;
}
const code = (r) => json(r).error;

try {
  // The first account exists only through the control socket; its device signs in from there.
  const first = device();
  const made = await command({ cmd: 'session', email: 'first@wren.test', proofKey: first.proofKey });
  first.access = made.access_token;
  await command({ cmd: 'account', account: made.account, deviceLimit: 2 });

  // A second device signs in with a device code that the first one approves.
  const second = device();
  const started = json(await call(second, 'POST', '/v1/sessions/tv/start',
                                  JSON.stringify({ label: 'Laptop', proof_key: second.proofKey })));
  const dc = JSON.stringify({ device_code: started.device_code });
  assert.equal(code(await call(second, 'POST', '/v1/sessions/tv/poll', dc)), 'authorization_pending');
  const forged = device();
  assert.equal(code(await call(forged, 'POST', '/v1/sessions/tv/poll', dc)), 'invalid_proof');
  const pending = json(await call(first, 'GET', `/v1/sessions/tv/lookup?code=${started.user_code}`));
  assert.deepEqual(pending, { label: 'Laptop', platform: 'linux', country: 'DE', expires_in: 600 });
  assert.equal((await call(first, 'POST', '/v1/sessions/tv/approve',
                           JSON.stringify({ code: started.user_code, decision: 'approve' }))).status, 204);
  assert.equal(json(await call(second, 'POST', '/v1/sessions/tv/poll', dc)).status, 'approved');
  const session = json(await call(second, 'POST', '/v1/sessions/tv/redeem', dc));
  assert.equal(session.account.account_number, made.account);
  assert.equal(code(await call(second, 'POST', '/v1/sessions/tv/redeem', dc)), 'already_redeemed');
  second.access = session.access_token;
  assert.equal(json(await call(second, 'GET', '/v1/account')).account.email, 'first@wren.test');

  // Registrations: with a post-quantum key the preshared key comes wrapped, and opens to the key the
  // service made; without one it comes plain.
  const kem = ml_kem768.keygen();
  const tunnelKey = Buffer.alloc(32, 2).toString('base64');
  const withPq = json(await call(second, 'POST', '/v1/devices', JSON.stringify({
    keep_others: true, key_rotation: 1, label: 'Laptop', platform: 'linux', public_key: tunnelKey,
    pq_kem: { alg: 'ML-KEM-768', pk: Buffer.from(kem.publicKey).toString('base64') }, server_id: 'de-fra-1' })));
  const shared = ml_kem768.decapsulate(Buffer.from(withPq.pq_psk.ct, 'base64'), kem.secretKey);
  const info = Buffer.concat([Buffer.from('wren-pq-psk-v001'), Buffer.from(tunnelKey)]);
  const pad = Buffer.from(hkdfSync('sha256', shared, Buffer.from(withPq.pq_psk.salt, 'base64'), info, 32));
  const psk = Buffer.from(withPq.pq_psk.wrapped, 'base64').map((b, i) => b ^ pad[i]);
  assert.equal(Buffer.from(psk).toString('base64'), (await command({ cmd: 'lastPsk' })).psk);
  assert.equal(withPq.preshared_key, undefined);
  const plain = await call(second, 'POST', '/v1/devices', JSON.stringify({
    keep_others: true, key_rotation: 1, label: 'Laptop', platform: 'linux', public_key: tunnelKey, server_id: 'se-sto-1' }));
  assert.match(plain.text, /"device_id":9007199254740993,/);
  assert.equal(Buffer.from(json(plain).preshared_key, 'base64').length, 32);

  // A registration in pieces: kept per upload, put together by the finishing request, which runs
  // the call with its own token and a proof of the whole call; nothing but an exact match runs.
  const large = JSON.stringify({ keep_others: true, key_rotation: 1, label: 'L'.repeat(3100), platform: 'linux',
                                 public_key: tunnelKey, server_id: 'lt-vno-1' });
  const upload = async (id) => {
    const anon = { access: null };
    for (let n = 0; n * 2000 < large.length; ++n) {
      const piece = await call(anon, 'POST', `/v1/pieces/${id}/${n}`, large.slice(n * 2000, n * 2000 + 2000), { proof: false });
      assert.equal(piece.status, 200);
    }
  };
  const finish = (id, members, options = { signAs: { target: '/v1/devices', body: large } }) =>
    call(second, 'POST', `/v1/pieces/${id}/send`, JSON.stringify({ n: 2, sha256: createHash('sha256').update(large).digest('hex'),
                                                                to: '/v1/devices', ...members }), options);
  await upload('up1');
  assert.equal(code(await finish('up1', { sha256: '00'.repeat(32) })), 'bad_pieces');
  assert.equal(code(await finish('up1', { n: 3 })), 'pieces_missing');
  assert.equal((await finish('up1', { to: '/v1/nowhere' })).status, 404);
  const pieced = await finish('up1', {});
  assert.equal(pieced.status, 200);
  assert.equal(json(pieced).server.id, 'lt-vno-1');
  assert.equal(code(await finish('up1', {})), 'pieces_missing', 'an upload runs once');
  await upload('up2');
  assert.equal(code(await finish('up2', {}, {})), 'invalid_proof', 'a proof of the finishing request itself');
  await upload('up3');
  await command({ cmd: 'pieces', on: false });
  assert.equal(code(await finish('up3', {})), 'not_found');
  await command({ cmd: 'pieces', on: true });
  assert.equal((await finish('up3', {})).status, 200);

  // The limit of two: the first device registers, a third key is refused.
  const firstKey = Buffer.alloc(32, 1).toString('base64');
  const reg = (who, key) => call(who, 'POST', '/v1/devices', JSON.stringify({
    keep_others: true, key_rotation: 1, label: 'Desk', platform: 'linux', public_key: key, server_id: 'de-fra-1' }));
  assert.equal((await reg(first, firstKey)).status, 200);
  assert.equal(code(await reg(first, Buffer.alloc(32, 3).toString('base64'))), 'device_limit_reached');

  // The list marks the asking device; identifiers are exact 64-bit integers.
  const list = await call(second, 'GET', `/v1/devices?public_key=${encodeURIComponent(tunnelKey)}`);
  assert.match(list.text, /"devices":\[\{"id":9007199254740993,"label":"Laptop"/);
  assert.match(list.text, /\{"id":9007199254740994,"label":"Desk",.*"current":false\}/);
  assert.match(list.text, /^\{"limit":2,"used":2,"current_registered":true,"at_limit":true,/);

  // Leases: registrations that asked for connect keys get tickets; a renewal brings new ones per
  // server; an unknown key's lease is gone.
  const leased = json(await call(second, 'POST', '/v1/devices/batch', JSON.stringify({
    connect_keys: true, keep_others: true, key_rotation: 1, label: 'Laptop', platform: 'linux', public_key: tunnelKey })));
  assert.deepEqual(Object.keys(leased.profiles), ['de-fra-1', 'se-sto-1', 'lt-vno-1']);
  assert.equal(leased.profiles['lt-vno-1'].connect_keys.lease_seconds, 3600);
  const renewed = json(await call(second, 'POST', '/v1/devices/lease', JSON.stringify({ public_key: tunnelKey })));
  assert.deepEqual(renewed.tickets.map((t) => t.server_id), ['de-fra-1', 'se-sto-1', 'lt-vno-1']);
  assert.notEqual(renewed.tickets[2].ticket, leased.profiles['lt-vno-1'].connect_keys.ticket);
  assert.equal(code(await call(second, 'POST', '/v1/devices/lease', JSON.stringify({ public_key: 'AAAA' }))), 'lease_gone');
  assert.deepEqual(json(await call(second, 'GET', '/v1/local/de', undefined, { proof: false })).country, 'DE');
  assert.equal(code(await call(second, 'GET', '/v1/local/D%26', undefined, { proof: false })), 'bad_country');

  // A rotation answers profiles for the new key (its post-quantum answer bound to the new key) and
  // takes effect when confirmed.
  const newKey = Buffer.alloc(32, 9).toString('base64');
  const kem2 = ml_kem768.keygen();
  const rotated = json(await call(second, 'POST', '/v1/devices/rotate', JSON.stringify({
    key_rotation: 1, new_public_key: newKey, pq_kem: { alg: 'ML-KEM-768', pk: Buffer.from(kem2.publicKey).toString('base64') },
    public_key: tunnelKey })));
  assert.equal(rotated.rotation.state, 'pending');
  assert.deepEqual(Object.keys(rotated.profiles), ['de-fra-1', 'se-sto-1', 'lt-vno-1']);
  const p2 = rotated.profiles['lt-vno-1'].pq_psk;  // the last one made
  const pad2 = Buffer.from(hkdfSync('sha256', ml_kem768.decapsulate(Buffer.from(p2.ct, 'base64'), kem2.secretKey),
                                    Buffer.from(p2.salt, 'base64'),
                                    Buffer.concat([Buffer.from('wren-pq-psk-v001'), Buffer.from(newKey)]), 32));
  assert.equal(Buffer.from(Buffer.from(p2.wrapped, 'base64').map((b, i) => b ^ pad2[i])).toString('base64'),
               (await command({ cmd: 'lastPsk' })).psk);
  const registerAgain = () => call(second, 'POST', '/v1/devices', JSON.stringify({
    keep_others: true, key_rotation: 1, label: 'Laptop', platform: 'linux', public_key: tunnelKey, server_id: 'de-fra-1' }));
  assert.equal(code(await registerAgain()), 'rotation_pending');
  const ends = JSON.stringify({ key_rotation: 1, new_public_key: newKey, public_key: tunnelKey });
  assert.equal((await call(second, 'POST', '/v1/devices/rotate/abort', ends)).status, 204);
  assert.equal(code(await call(second, 'POST', '/v1/devices/rotate/confirm', ends)), 'no_rotation');
  assert.equal((await registerAgain()).status, 200);
  await call(second, 'POST', '/v1/devices/rotate', JSON.stringify({ key_rotation: 1, new_public_key: newKey, public_key: tunnelKey }));
  assert.equal((await call(second, 'POST', '/v1/devices/rotate/confirm', ends)).status, 204);
  assert.equal(json(await call(second, 'GET', `/v1/devices?public_key=${encodeURIComponent(newKey)}`)).current_registered, true);
  const currentKey = newKey;

  // Attribution and hints are kept as they came.
  assert.equal((await call(second, 'POST', '/v1/attribution', '{"referrer":"r1"}')).status, 204);
  assert.equal((await call(second, 'POST', '/v1/port-hint', '{"port":2053}')).text, '{}');
  assert.deepEqual((await command({ cmd: 'notes' })).notes.map((n) => n.body), [{ referrer: 'r1' }, { port: 2053 }]);

  // Replacing the first device ends its session with "device_removed".
  assert.equal((await call(second, 'POST', '/v1/devices/replace',
                           `{"current_public_key":${JSON.stringify(currentKey)},"device_id":9007199254740994}`)).status, 204);
  assert.equal(code(await call(first, 'GET', '/v1/account')), 'device_removed');

  // A third session of the account is signed out with the others.
  const third = device();
  third.access = (await command({ cmd: 'session', account: made.account, proofKey: third.proofKey })).access_token;
  assert.equal((await call(second, 'POST', '/v1/sessions/logout-others',
                           JSON.stringify({ current_public_key: currentKey }))).status, 204);
  assert.equal(code(await call(third, 'GET', '/v1/account')), 'signed_out_everywhere');
  const left = await command({ cmd: 'account', account: made.account });
  assert.deepEqual(left.devices.map((d) => d.id), ['9007199254740993']);
  assert.equal(left.sessions, 1);

  // A refresh: the old access token asks for a refresh, the old refresh token is spent.
  const refreshBody = JSON.stringify({ refresh_token: session.refresh_token });
  const before = second.access;
  second.access = null;
  const fresh = json(await call(second, 'POST', '/v1/sessions/refresh', refreshBody));
  assert.equal(code(await call(second, 'POST', '/v1/sessions/refresh', refreshBody)), 'unauthorized');
  second.access = before;
  assert.equal(code(await call(second, 'GET', '/v1/account')), 'token_expired');
  second.access = fresh.access_token;
  assert.equal(json(await call(second, 'GET', '/v1/account')).account.account_number, made.account);

  // Sign-out ends the last session.
  assert.equal((await call(second, 'POST', '/v1/sessions/logout', '{"refresh_token":"x"}')).status, 204);
  assert.equal(code(await call(second, 'GET', '/v1/account')), 'unauthorized');
  assert.equal((await command({ cmd: 'account', account: made.account })).sessions, 0);

  // E-mail sign-in: the code sent signs in, with the fleet and a first device registration.
  const mailer = device();
  assert.equal((await call(mailer, 'POST', '/v1/sessions/email/start', '{"email":"new@wren.test"}', { proof: false })).status, 204);
  const mailCode = (await command({ cmd: 'emailCode', email: 'new@wren.test' })).code;
  const verify = (c) => call(mailer, 'POST', '/v1/sessions/email/verify', JSON.stringify({
    bundle: true, code: c, email: 'new@wren.test',
    first_location: { keep_others: true, key_rotation: 1, label: 'Desk', platform: 'linux',
                      public_key: Buffer.alloc(32, 5).toString('base64'), server_id: 'se-sto-1' },
    proof_key: mailer.proofKey }), { proof: false });
  assert.equal(code(await verify('000000x')), 'bad_code');
  const mailed = json(await verify(mailCode));
  assert.equal(mailed.account.email, 'new@wren.test');
  assert.equal(mailed.device_server_id, 'se-sto-1');
  assert.equal(mailed.device.server.id, 'se-sto-1');
  assert.equal(mailed.fleet.servers.length, 4);
  mailer.access = mailed.access_token;
  assert.equal(json(await call(mailer, 'POST', '/v1/account/preferences', '{"dns_blocking":true}')).account.dns_blocking, true);
  assert.equal((await call(mailer, 'DELETE', '/v1/account')).status, 204);
  assert.equal(code(await call(mailer, 'GET', '/v1/account')), 'unauthorized');

  // A larger fleet on request.
  await command({ cmd: 'fleet', count: 20 });
  const big = device();
  big.access = (await command({ cmd: 'session', email: 'big@wren.test', proofKey: big.proofKey })).access_token;
  const many = json(await call(big, 'POST', '/v1/devices/batch', JSON.stringify({
    keep_others: true, key_rotation: 1, label: 'Desk', platform: 'linux', public_key: Buffer.alloc(32, 6).toString('base64') })));
  assert.equal(Object.keys(many.profiles).length, 20);

  // Third-party sign-ins: one account per identity token and provider, the same on a second sign-in.
  const federated = device();
  const viaGoogle = (token) => call(federated, 'POST', '/v1/sessions/google',
                                    JSON.stringify({ bundle: true, id_token: token, proof_key: federated.proofKey }),
                                    { proof: false });
  const g1 = json(await viaGoogle('token-a'));
  assert.ok(g1.access_token && g1.refresh_token);
  assert.equal(g1.fleet.servers.length, 20);
  assert.equal(json(await viaGoogle('token-a')).account.account_number, g1.account.account_number);
  assert.notEqual(json(await viaGoogle('token-b')).account.account_number, g1.account.account_number);
  const viaApple = json(await call(federated, 'POST', '/v1/sessions/apple',
                                   JSON.stringify({ id_token: 'token-a', nonce: 'n', proof_key: federated.proofKey }),
                                   { proof: false }));
  assert.notEqual(viaApple.account.account_number, g1.account.account_number);
  assert.equal(code(await call(federated, 'POST', '/v1/sessions/apple', '{"id_token":""}', { proof: false })),
               'bad_request');

  // Road and edge reports go without a session; the warm race's probe gets its bytes back.
  assert.equal((await call(device(), 'POST', '/v1/edges/report', '{"p":"linux","v":"1","roads":{}}',
                           { proof: false })).status, 200);
  const probe = await call(device(), 'POST', '/v1/probe/big?down=8000', JSON.stringify({ pad: 'x'.repeat(8000) }),
                           { proof: false });
  assert.equal(probe.status, 200);
  assert.equal(json(probe).pad.length, 8000);

  // The demo mode: a device-code sign-in is approved at its first poll, for the demo account.
  await command({ cmd: 'demo', on: true });
  const newcomer = device();
  const demoLink = json(await call(newcomer, 'POST', '/v1/sessions/tv/start',
                                   JSON.stringify({ label: 'Laptop', proof_key: newcomer.proofKey })));
  assert.equal(demoLink.interval, 2);
  const demoCode = JSON.stringify({ device_code: demoLink.device_code });
  assert.equal(json(await call(newcomer, 'POST', '/v1/sessions/tv/poll', demoCode)).status, 'approved');
  const demoSession = json(await call(newcomer, 'POST', '/v1/sessions/tv/redeem', demoCode));
  assert.equal(demoSession.account.email, 'demo@wren.test');
  // A demo account made ahead, at its limit with a device of its own: the next approval signs in to
  // it, lists that device and refuses to register another.
  const ahead = await command({ cmd: 'demoAccount', deviceLimit: 1, devices: [{ label: 'Pixel 8', platform: 'android' }] });
  assert.equal(ahead.devices.length, 1);
  const late = device();
  const lateLink = json(await call(late, 'POST', '/v1/sessions/tv/start',
                                   JSON.stringify({ label: 'Laptop', proof_key: late.proofKey })));
  const lateCode = JSON.stringify({ device_code: lateLink.device_code });
  assert.equal(json(await call(late, 'POST', '/v1/sessions/tv/poll', lateCode)).status, 'approved');
  const lateSession = json(await call(late, 'POST', '/v1/sessions/tv/redeem', lateCode));
  assert.equal(lateSession.account.account_number, ahead.account);
  late.access = lateSession.access_token;
  const lateKey = Buffer.alloc(32, 9).toString('base64');
  const lateList = await call(late, 'GET', `/v1/devices?public_key=${encodeURIComponent(lateKey)}`);
  assert.match(lateList.text, new RegExp(`"id":${ahead.devices[0]},"label":"Pixel 8","platform":"android"`));
  assert.equal(json(lateList).at_limit, true);
  assert.equal(code(await call(late, 'POST', '/v1/devices', JSON.stringify({
    keep_others: true, key_rotation: 1, label: 'Laptop', platform: 'linux', public_key: lateKey, server_id: 'xx-1' }))),
               'device_limit_reached');
  await command({ cmd: 'demo', on: false });

  // The direct edition's status carries its release record.
  assert.equal(json(await call(second, 'GET', '/v1/status?platform=linux-direct', undefined, { proof: false }))
    .linux_direct.team_id, '79A550BD3F');
  // A restart over a kept state (`--state`, as the local demo runs it): the demo account, its device
  // and its live session are known again, its refresh token still works, an ended session still
  // answers as ended, new identifiers follow on from the old ones, and the file is the owner's alone.
  const keptAt = '127.0.93.8';
  const stateFile = join(mkdtempSync(join(tmpdir(), 'sim-state-')), 'service.json');
  const keptArgs = ['--demo', 'on', '--state', stateFile];
  let run = await startSimulator(keptAt, keptArgs);
  const kept = device();
  const keptSession = await demoSignIn(kept, keptAt);
  const keptKey = Buffer.alloc(32, 11).toString('base64');
  const keptDevice = (await call(kept, 'POST', '/v1/devices', JSON.stringify({
    keep_others: true, key_rotation: 1, label: 'Laptop', platform: 'linux', public_key: keptKey, server_id: 'de-fra-1' }),
                                     { at: keptAt })).text;
  // Read from the text: the identifier lies above 2^53.
  const keptId = /"device_id":(\d+)/.exec(keptDevice)[1];
  const gone = device();
  await demoSignIn(gone, keptAt);
  assert.equal((await call(gone, 'POST', '/v1/sessions/logout', '{}', { at: keptAt })).status, 204);
  await stopSimulator(run);
  assert.equal(statSync(stateFile).mode & 0o777, 0o600);

  run = await startSimulator(keptAt, keptArgs);
  const again = json(await call(kept, 'GET', '/v1/account', undefined, { at: keptAt }));
  assert.equal(again.account.account_number, keptSession.account.account_number);
  const keptList = await call(kept, 'GET', `/v1/devices?public_key=${encodeURIComponent(keptKey)}`, undefined, { at: keptAt });
  assert.equal(json(keptList).current_registered, true);
  assert.match(keptList.text, new RegExp(`"id":${keptId},`));
  assert.equal(code(await call(gone, 'GET', '/v1/account', undefined, { at: keptAt })), 'unauthorized');
  const refreshed = await call(kept, 'POST', '/v1/sessions/refresh',
                               JSON.stringify({ refresh_token: keptSession.refresh_token }), { at: keptAt });
  assert.equal(refreshed.status, 200);
  const next = device();
  assert.equal((await demoSignIn(next, keptAt)).account.account_number, keptSession.account.account_number);
  const nextDevice = await call(next, 'POST', '/v1/devices', JSON.stringify({
    keep_others: true, key_rotation: 1, label: 'Desk', platform: 'linux', public_key: Buffer.alloc(32, 12).toString('base64'),
    server_id: 'de-fra-1' }), { at: keptAt });
  assert.ok(BigInt(/"device_id":(\d+)/.exec(nextDevice.text)[1]) > BigInt(keptId));
  await stopSimulator(run);

  // A file that is no kept state: reported, left as it is, and the service starts afresh.
  writeFileSync(stateFile, '{"not":"a state"}');
  run = await startSimulator(keptAt, keptArgs);
  assert.match(run.stderr, /unreadable/);
  assert.equal(readFileSync(stateFile, 'utf8'), '{"not":"a state"}');
  assert.equal(code(await call(kept, 'GET', '/v1/account', undefined, { at: keptAt })), 'unauthorized');
  await stopSimulator(run);

  console.log('ok');
} finally {
  child.kill('SIGTERM');
}
