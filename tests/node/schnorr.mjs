// Checks BIP-340 signatures with @noble/curves' secp256k1 for the C++ tests, as an independent
// implementation. Arguments: a sequence of triples PUBLICKEY MESSAGE SIGNATURE in hexadecimal; one
// output line per triple: 1 when the signature verifies, else 0.
import { schnorr } from '@noble/curves/secp256k1.js';

const fromHex = (h) => {
  if (h.length % 2 !== 0 || /[^0-9a-f]/i.test(h)) throw new Error(`not hexadecimal: ${h.slice(0, 16)}`);
  return Uint8Array.from(h.match(/../g) ?? [], (b) => parseInt(b, 16));
};

const args = process.argv.slice(2);
if (args.length % 3 !== 0) throw new Error('arguments come in triples');
const lines = [];
for (let i = 0; i < args.length; i += 3) {
  const [pub, msg, sig] = args.slice(i, i + 3).map(fromHex);
  let ok = false;
  try {
    ok = schnorr.verify(sig, msg, pub);
  } catch {
    ok = false;
  }
  lines.push(ok ? '1' : '0');
}
process.stdout.write(lines.join('\n') + '\n');
