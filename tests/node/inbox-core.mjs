// The inbox service's side of an exchange, as an independent implementation for the C++ tests
// (@noble/post-quantum, @noble/curves and Node's own crypto): opens a sealed request event with the
// private keys of tools/service/data/inbox-keys.json and writes answers to it. Used by
// inbox-service.mjs (one request from the command line) and by the loopback relays (requests that
// arrive as events).
import { createCipheriv, createDecipheriv, createHmac, randomBytes } from 'node:crypto';
import { deflateSync } from 'node:zlib';
import { ed25519, x25519 } from '@noble/curves/ed25519.js';
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';
import { ml_dsa65 } from '@noble/post-quantum/ml-dsa.js';
import { hkdf } from '@noble/hashes/hkdf.js';
import { sha256 } from '@noble/hashes/sha2.js';

const hex = (h) => Buffer.from(h, 'hex');
const ascii = (s) => Buffer.from(s, 'latin1');
// Node's own HKDF refuses a context text over 1024 bytes; the request's holds the KEM ciphertext.
const hkdfSync = (_, ikm, salt, info, len) => hkdf(sha256, ikm, salt, info, len);
const cat = (...parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));
const buckets = [2048, 4096, 8192, 16384];

const pad = (payload) => {
  const size = buckets.find((b) => b >= payload.length + 4);
  const frame = Buffer.alloc(size);
  frame.writeUInt32BE(payload.length, 0);
  Buffer.from(payload).copy(frame, 4);
  return frame;
};
const unpad = (frame) => {
  if (!buckets.includes(frame.length)) throw new Error('not a bucket size');
  const len = frame.readUInt32BE(0);
  if (len > frame.length - 4) throw new Error('bad length');
  return frame.subarray(4, 4 + len);
};

// Opens a request event: its inner request (bytes and parsed), its reply tag, and whether its "x"
// tag is the day tag under inboxKeyHex.
export const openRequest = (keys, event, inboxKeyHex) => {
  const payload = Buffer.from(event.content, 'base64');
  if (payload[0] !== 1) throw new Error('request version');
  const aPub = payload.subarray(1, 33);
  const kemCT = payload.subarray(33, 1121);
  const reqNonce = payload.subarray(1121, 1133);
  const sealed = payload.subarray(1133);
  const ssX = x25519.getSharedSecret(hex(keys.agreementSecret), aPub);
  const ssKem = ml_kem768.decapsulate(kemCT, ml_kem768.keygen(hex(keys.encapsulationSeed)).secretKey);
  const okm = Buffer.from(hkdfSync('sha256', cat(ssX, ssKem), ascii(keys.requestSalt), cat(ascii(keys.requestInfo), aPub, kemCT), 42));
  const reqKey = okm.subarray(0, 32);
  const replyTag = okm.subarray(32).toString('hex');
  const decipher = createDecipheriv('aes-256-gcm', reqKey, reqNonce);
  decipher.setAAD(ascii(keys.requestAad));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  const block = Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]);
  const inner = unpad(block);
  const request = JSON.parse(inner.toString('utf8'));
  const day = new Date(event.created_at * 1000).toISOString().slice(0, 10);
  const dayTag = createHmac('sha256', hex(inboxKeyHex)).update(ascii(keys.tagLabel + day)).digest().subarray(0, 10).toString('hex');
  const xTag = event.tags.find((t) => t[0] === 'x')?.[1];
  return { inner, request, aPub, ssX, ssKem, replyTag, dayTagValid: xTag === dayTag };
};

// An answer content for an opened request, by mode:
//   z, b        a sound answer with the body compressed ("z") or plain ("b")
//   edbad       the Ed25519 signature damaged        mlbad     the ML-DSA-65 signature damaged
//   otherkey    signed, but sealed under another key  otherid   an answer with another request id
//   short       3433 bytes                            v2        version byte 2
export const answer = (keys, opened, statusText, bodyText, mode) => {
  const { request, aPub, ssX, ssKem, replyTag } = opened;
  const edSecret = hex(keys.ed25519Seed);
  const dsaSecret = ml_dsa65.keygen(hex(keys.mlDsaSeed)).secretKey;
  const body = Buffer.from(bodyText, 'utf8');
  const reply = { v: 1, id: mode === 'otherid' ? 'f'.repeat(32) : request.id, s: Number(statusText) };
  if (mode === 'z') reply.z = deflateSync(body).toString('base64');
  else reply.b = bodyText;
  const bPriv = randomBytes(32);
  const bPub = x25519.getPublicKey(bPriv);
  const ssE = x25519.getSharedSecret(bPriv, aPub);
  let key = Buffer.from(hkdfSync('sha256', cat(ssX, ssKem, ssE), ascii(keys.answerSalt), cat(ascii(keys.answerInfo), bPub), 32));
  if (mode === 'otherkey') key = randomBytes(32);
  const nonce = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, nonce);
  cipher.setAAD(ascii(keys.answerAad));
  const ct = Buffer.concat([cipher.update(pad(Buffer.from(JSON.stringify(reply), 'utf8'))), cipher.final(), cipher.getAuthTag()]);
  const message = cat(ascii(keys.answerAad), ascii(keys.separator), ascii(replyTag), bPub, nonce, ct);
  const edSig = Buffer.from(ed25519.sign(message, edSecret));
  const mlSig = Buffer.from(ml_dsa65.sign(message, dsaSecret));
  if (mode === 'edbad') edSig[5] ^= 1;
  if (mode === 'mlbad') mlSig[100] ^= 1;
  let out = cat([1], bPub, nonce, ct, edSig, mlSig);
  if (mode === 'short') out = out.subarray(0, 3433);
  if (mode === 'v2') out[0] = 2;
  return out.toString('base64');
};
