// Makes the local deployment's Nostr keys once: the inbox service's four keys (X25519 agreement,
// ML-KEM-768 encapsulation, Ed25519 and ML-DSA-65 answer signing) and the configuration notes'
// secp256k1 signing key, plus the shared labels. The private halves go only to the test service's
// data (data/inbox-keys.json); the public halves are printed as the lines of the local deployment
// unit (src/platform/deploy/units/local.cpp) that carry them.
//
//   node tools/service/inbox-keys.mjs            (after scripts/bootstrap installed tests/node_modules)
//
// Running it again makes new keys: the unit must then be updated with the printed lines.
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, '..', '..', 'tests', 'node_modules');
const load = (p) => import(pathToFileURL(join(modules, p)).href);
const { x25519, ed25519 } = await load('@noble/curves/ed25519.js');
const { schnorr } = await load('@noble/curves/secp256k1.js');
const { ml_kem768 } = await load('@noble/post-quantum/ml-kem.js');
const { ml_dsa65 } = await load('@noble/post-quantum/ml-dsa.js');

const hex = (b) => Buffer.from(b).toString('hex');
const b64 = (b) => Buffer.from(b).toString('base64');

const agreementSecret = randomBytes(32);
const kemSeed = randomBytes(64);
const edSeed = randomBytes(32);
const dsaSeed = randomBytes(32);
const noteSecret = schnorr.utils.randomSecretKey();

const labels = {
  seedLabel: 'wren-inbox-seed-v01',
  tagLabel: 'wrntag',
  requestAad: 'wren-inbox-req-1',
  answerAad: 'wren-inbox-ans-1',
  requestSalt: 'wren-req-slt',
  answerSalt: 'wren-answer-salt',
  requestInfo: 'wrq1',
  answerInfo: 'wan1',
  separator: '|',
};

const data = {
  about: 'Private halves of the local deployment\'s inbox and note keys; test service data only.',
  agreementSecret: hex(agreementSecret),
  encapsulationSeed: hex(kemSeed),
  ed25519Seed: hex(edSeed),
  mlDsaSeed: hex(dsaSeed),
  noteSecret: hex(noteSecret),
  ...labels,
};
writeFileSync(join(here, 'data', 'inbox-keys.json'), JSON.stringify(data, null, 2) + '\n');

const lines = {
  nostrAuthor: hex(schnorr.getPublicKey(noteSecret)),
  inboxAgreementKey: b64(x25519.getPublicKey(agreementSecret)),
  inboxEncapsulationKey: b64(ml_kem768.keygen(kemSeed).publicKey),
  inboxEd25519Key: b64(ed25519.getPublicKey(edSeed)),
  inboxMlDsaKey: b64(ml_dsa65.keygen(dsaSeed).publicKey),
};
for (const [k, v] of Object.entries(lines)) process.stdout.write(`    d.${k} = "${v}";\n`);
