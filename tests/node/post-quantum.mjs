// Runs ML-KEM-768 and ML-DSA-65 operations of @noble/post-quantum for the C++ tests, as an
// independent implementation. Arguments: a sequence of operations, each a name followed by its
// hexadecimal inputs; one output line per operation, its hexadecimal results separated by spaces.
//   kem-keygen SEED64                 -> publicKey secretKey
//   kem-encaps PUBLICKEY M32          -> cipherText sharedSecret
//   kem-decaps CIPHERTEXT SECRETKEY   -> sharedSecret
//   dsa-sign SEED32 MESSAGE           -> publicKey signature (key from the seed, deterministic
//                                        signing, empty context)
//   dsa-verify PUBLICKEY MESSAGE SIG  -> 1 or 0
//   psk-answer PUBLICKEY M32 SALT INFO PSK
//                                     -> cipherText wrapped: the service's side of a preshared key
//                                        sent under ML-KEM (HKDF-SHA256 of the shared secret with
//                                        SALT and INFO, XORed into PSK)
import { hkdfSync } from 'node:crypto';

// Each scheme is loaded only when an operation needs it: start-up time is most of a run.
const usesKem = process.argv.some((a) => a.startsWith('kem-') || a === 'psk-answer');
const usesDsa = process.argv.some((a) => a.startsWith('dsa-'));
const { ml_kem768 } = usesKem ? await import('@noble/post-quantum/ml-kem.js') : {};
const { ml_dsa65 } = usesDsa ? await import('@noble/post-quantum/ml-dsa.js') : {};

const fromHex = (h) => {
  if (h.length % 2 !== 0 || /[^0-9a-f]/i.test(h)) throw new Error(`not hexadecimal: ${h.slice(0, 16)}`);
  return Uint8Array.from(h.match(/../g) ?? [], (b) => parseInt(b, 16));
};
const toHex = (b) => Buffer.from(b).toString('hex');

const ops = {
  'kem-keygen': [1, ([seed]) => { const k = ml_kem768.keygen(seed); return [k.publicKey, k.secretKey]; }],
  'kem-encaps': [2, ([pk, m]) => { const e = ml_kem768.encapsulate(pk, m); return [e.cipherText, e.sharedSecret]; }],
  'kem-decaps': [2, ([ct, sk]) => [ml_kem768.decapsulate(ct, sk)]],
  'dsa-sign': [2, ([seed, msg]) => {
    const k = ml_dsa65.keygen(seed);
    return [k.publicKey, ml_dsa65.sign(msg, k.secretKey, { extraEntropy: false })];
  }],
  'psk-answer': [5, ([pk, m, salt, info, psk]) => {
    const { cipherText, sharedSecret } = ml_kem768.encapsulate(pk, m);
    const pad = new Uint8Array(hkdfSync('sha256', sharedSecret, salt, info, psk.length));
    return [cipherText, psk.map((b, i) => b ^ pad[i])];
  }],
  'dsa-verify': [3, ([pk, msg, sig]) => [ml_dsa65.verify(sig, msg, pk) ? '1' : '0']],
};

const args = process.argv.slice(2);
const lines = [];
for (let i = 0; i < args.length;) {
  const op = ops[args[i]];
  if (!op) throw new Error(`unknown operation: ${args[i]}`);
  const [count, run] = op;
  const inputs = args.slice(i + 1, i + 1 + count).map(fromHex);
  if (inputs.length !== count) throw new Error(`${args[i]} needs ${count} inputs`);
  lines.push(run(inputs).map((r) => (typeof r === 'string' ? r : toHex(r))).join(' '));
  i += 1 + count;
}
process.stdout.write(lines.join('\n') + '\n');
