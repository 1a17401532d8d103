// The local deployment's endpoint-list signers: two Ed25519 keys ("k1", "k2") whose public halves the
// client's `local` deployment unit carries and whose private halves only the service simulator holds,
// in data/endpoint-signers.json beside this file. They are made once; the unit and the file must
// agree, so a second `generate` refuses to replace them.
//
//   node tools/service/endpoint-signers.mjs generate          make the keys, print the unit's lines
//   node tools/service/endpoint-signers.mjs public            print the unit's lines again
//   node tools/service/endpoint-signers.mjs sign k1 '<json>'  print a "wren-endpoints-1" envelope
//
// The simulator imports `signEndpointList` to publish lists.

import { createPrivateKey, createPublicKey, randomBytes, sign } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const signersFile = join(here, 'data', 'endpoint-signers.json');
export const format = 'wren-endpoints-1';

// DER of a PKCS#8 Ed25519 private key before its 32-byte seed (RFC 8410).
const pkcs8Prefix = Buffer.from('302e020100300506032b657004220420', 'hex');

function privateKey(seedBase64) {
  const seed = Buffer.from(seedBase64, 'base64');
  if (seed.length !== 32) throw new Error('a signer seed must be 32 bytes');
  return createPrivateKey({ key: Buffer.concat([pkcs8Prefix, seed]), format: 'der', type: 'pkcs8' });
}

function publicBase64(key) {
  // The raw key is the last 32 bytes of its SubjectPublicKeyInfo.
  return createPublicKey(key).export({ format: 'der', type: 'spki' }).subarray(-32).toString('base64');
}

export function loadSigners() {
  return JSON.parse(readFileSync(signersFile, 'utf8'));
}

/// The envelope of `payloadText` (the payload JSON exactly as it is to be signed) under signer `kid`.
export function signEndpointList(payloadText, kid = 'k1', signers = loadSigners()) {
  const signer = signers[kid];
  if (!signer) throw new Error(`no signer ${kid}`);
  const payload = Buffer.from(payloadText, 'utf8');
  const message = Buffer.concat([Buffer.from(format + '\n', 'ascii'), payload]);
  const sig = sign(null, message, privateKey(signer.seed));
  return JSON.stringify({ format, kid, payload: payload.toString('base64'), sig: sig.toString('base64') });
}

function unitLines(signers) {
  const entries = Object.keys(signers)
    .sort()
    .map((kid) => `{"${kid}", "${signers[kid].public}"}`);
  return `    d.endpointSignerKeys = {${entries.join(', ')}};`;
}

function main(argv) {
  const [command, ...rest] = argv;
  if (command === 'generate') {
    if (existsSync(signersFile)) {
      console.error(`${signersFile} exists: the local unit already carries its public keys`);
      return 1;
    }
    const signers = {};
    for (const kid of ['k1', 'k2']) {
      const seed = randomBytes(32).toString('base64');
      signers[kid] = { seed, public: publicBase64(privateKey(seed)) };
    }
    mkdirSync(dirname(signersFile), { recursive: true, mode: 0o755 });
    writeFileSync(signersFile, JSON.stringify(signers, null, 2) + '\n');
    console.log(unitLines(signers));
    return 0;
  }
  if (command === 'public') {
    console.log(unitLines(loadSigners()));
    return 0;
  }
  if (command === 'sign' && rest.length === 2) {
    console.log(signEndpointList(rest[1], rest[0]));
    return 0;
  }
  console.error('usage: endpoint-signers.mjs generate | public | sign <kid> <payload-json>');
  return 2;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  process.exitCode = main(process.argv.slice(2));
}
