// The direct edition's release: a self-contained app file with its signed manifest appended, served
// from the download host's "/linux/" path, and the release record that names it. A test asks for a
// release over the control socket and may have it tampered with on the way.
//
// An app file is the program followed by its trailer:
//   program ‖ manifest ‖ Ed25519 signature (64) ‖ manifest length (4, big-endian) ‖ "WRENSIG1"
// The manifest is text, one "key value" per line after its first line:
//   wren-app-manifest 1
//   identifier <app identifier>
//   build <decimal build number>
//   sha256 <lower-case hex digest of the program>
// The signature covers the manifest's bytes; the key is data/release-signing.pem, the private half
// of the local deployment's update-signing key (the simulator's only).
import { createHash, createPrivateKey, createPublicKey, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export const magic = Buffer.from('WRENSIG1', 'latin1');
export const downloadPath = '/linux/';

// The record's "team_id": the first ten hexadecimal digits (upper case) of the SHA-256 of the raw
// public key.
export function fingerprint(publicKeyRaw) {
  return createHash('sha256').update(publicKeyRaw).digest('hex').slice(0, 10).toUpperCase();
}

export function manifestText({ identifier, build, programDigest }) {
  return `wren-app-manifest 1\nidentifier ${identifier}\nbuild ${build}\nsha256 ${programDigest}\n`;
}

export function appFile({ program, identifier, build, key, tamper = 'none' }) {
  const programDigest = createHash('sha256').update(program).digest('hex');
  const manifest = Buffer.from(manifestText({
    identifier: tamper === 'identifier' ? `${identifier}.other` : identifier,
    build: tamper === 'build' ? build + 1 : build,
    programDigest,
  }), 'utf8');
  const signature = sign(null, manifest, key);
  if (tamper === 'signature') signature[5] ^= 0x40;
  if (tamper === 'unsigned') return Buffer.from(program);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(manifest.length);
  return Buffer.concat([program, manifest, signature, length, magic]);
}

// The program of a test release: a shell script padded to `size` bytes (it is never run).
function programOf(version, size) {
  const head = Buffer.from(`#!/bin/sh\necho "wren ${version}"\nexit 0\n#`, 'utf8');
  const pad = Buffer.alloc(Math.max(0, size - head.length), 0x2e);
  return Buffer.concat([head, pad]);
}

export class Release {
  constructor({ dataDir, host = 'dl.wren.test' }) {
    this.key = createPrivateKey(readFileSync(join(dataDir, 'release-signing.pem')));
    this.publicRaw = createPublicKey(this.key).export({ format: 'der', type: 'spki' }).subarray(-32);
    this.host = host;
    this.files = new Map();  // path → bytes, or null for a source that answers 404
    this.record = null;      // the status reply's text once a release is made
  }

  // {"cmd":"release","build":5000,"version":"5.0.0","identifier":"…","size":4096,
  //  "file":"none|signature|build|identifier|unsigned","sources":["good","tampered","missing"]}
  // The record names the first source as its address and the others as mirrors; its digest is the
  // app file's own (so "tampered" sources fail the digest, the file forms fail later checks).
  make(command) {
    const build = command.build ?? 5000;
    const version = command.version ?? '5.0.0';
    const identifier = command.identifier ?? 'test.wren.local.direct';
    const size = command.size ?? 4096;
    if (!Number.isInteger(build) || build < 1) throw new Error('release needs a positive build');
    if (!Number.isInteger(size) || size < 64 || size > (256 << 20)) throw new Error('size must be 64..256 MiB');
    const file = appFile({ program: programOf(version, size), identifier, build, key: this.key,
                           tamper: command.file ?? 'none' });
    const digest = createHash('sha256').update(file).digest('hex');
    const sources = command.sources ?? ['good'];
    this.files.clear();
    const urls = [];
    sources.forEach((kind, i) => {
      const path = `${downloadPath}wren-${version}${i ? `-m${i}` : ''}.AppImage`;
      if (kind === 'good') this.files.set(path, file);
      else if (kind === 'tampered') {
        const bad = Buffer.from(file);
        bad[bad.length >> 1] ^= 0x01;
        this.files.set(path, bad);
      } else if (kind === 'missing') this.files.set(path, null);
      else throw new Error(`unknown source kind ${kind}`);
      urls.push(`https://${this.host}${path}`);
    });
    const mirrors = urls.length > 1 ? `,"mirrors":[${urls.slice(1).map((u) => JSON.stringify(u)).join(',')}]` : '';
    const recordBuild = command.recordBuild ?? build;
    this.record = `{"mode":"live","linux_direct":{"build":${recordBuild},"version":${JSON.stringify(version)},` +
                  `"url":${JSON.stringify(urls[0])},"sha256":"${digest}",` +
                  `"team_id":"${command.teamId ?? fingerprint(this.publicRaw)}"${mirrors}}}`;
    return { record: this.record, sha256: digest, size: file.length, paths: [...this.files.keys()] };
  }

  // A GET of a release path: the file, 404 for a missing source, or null when the path is not ours.
  serve(path) {
    if (!this.files.has(path)) return null;
    const body = this.files.get(path);
    if (body === null) return { status: 404, body: '{"error":"not_found","message":"No such file."}' };
    return { status: 200, body, headers: { 'content-type': 'application/octet-stream' } };
  }
}
