// Renders the flag atlas (resources/flags/CountryFlagAtlas.png) and its index
// (resources/flags/CountryFlagIndex.txt) from the flag-icons set (MIT). Needs rsvg-convert (Debian
// librsvg2-bin). Run by hand: `npm ci && node flags.mjs` in this folder; the outputs are committed.
// It then cuts the atlas into one file per flag (flag-cells.mjs).
// Cells are 96 x 72 pixels, 16 to a row, filled row by row; the n-th code of the index is cell n.
import { readdirSync, writeFileSync, mkdirSync, copyFileSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const CELL_W = 96, CELL_H = 72, PER_ROW = 16;
const src = new URL('node_modules/flag-icons/flags/4x3/', import.meta.url).pathname;
const out = new URL('../../resources/flags/', import.meta.url).pathname;
mkdirSync(out, { recursive: true });

// "xx" is the set's blank placeholder, not a country.
const codes = readdirSync(src).filter((f) => /^[a-z]{2}\.svg$/.test(f) && f !== 'xx.svg').map((f) => f.slice(0, 2)).sort();
const rows = Math.ceil(codes.length / PER_ROW);
// The flags are placed as images of one sheet that lives beside them, so each keeps its own ids.
const work = join(tmpdir(), `wren-flags-${process.pid}`);
mkdirSync(work, { recursive: true });
let sheet = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ` +
  `width="${PER_ROW * CELL_W}" height="${rows * CELL_H}">\n`;
codes.forEach((code, n) => {
  copyFileSync(join(src, `${code}.svg`), join(work, `${code}.svg`));
  const x = (n % PER_ROW) * CELL_W, y = Math.floor(n / PER_ROW) * CELL_H;
  sheet += `<image x="${x}" y="${y}" width="${CELL_W}" height="${CELL_H}" preserveAspectRatio="none" xlink:href="${code}.svg"/>\n`;
});
sheet += '</svg>\n';
writeFileSync(join(work, 'atlas.svg'), sheet);
execFileSync('rsvg-convert', ['-f', 'png', '-o', join(out, 'CountryFlagAtlas.png'), join(work, 'atlas.svg')]);
rmSync(work, { recursive: true, force: true });

let index = '';
codes.forEach((c, n) => { index += c + ((n + 1) % PER_ROW === 0 ? '\n' : ' '); });
writeFileSync(join(out, 'CountryFlagIndex.txt'), index.trimEnd() + '\n');
console.log(`${codes.length} flags in ${rows} rows of ${PER_ROW}`);
await import('./flag-cells.mjs');
