// Cuts the flag atlas (resources/flags/CountryFlagAtlas.png) into one small PNG per flag,
// resources/flags/cells/<code>.png, by its index (resources/flags/CountryFlagIndex.txt): the client
// decodes the flags a screen shows, each on its own, instead of the whole atlas. Run by hand after
// flags.mjs (which runs it): `npm ci && node flag-cells.mjs` in this folder; the outputs are committed.
import { readFileSync, writeFileSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { PNG } from 'pngjs';

const CELL_W = 96, CELL_H = 72, PER_ROW = 16;
const dir = new URL('../../resources/flags/', import.meta.url).pathname;
const atlas = PNG.sync.read(readFileSync(join(dir, 'CountryFlagAtlas.png')));
const codes = readFileSync(join(dir, 'CountryFlagIndex.txt'), 'utf8').split(/\s+/).filter(Boolean);
const out = join(dir, 'cells');
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
const seen = new Set();
codes.forEach((code, n) => {
  if (seen.has(code)) return;  // a repeated key keeps its first cell
  seen.add(code);
  const x = (n % PER_ROW) * CELL_W, y = Math.floor(n / PER_ROW) * CELL_H;
  if (x + CELL_W > atlas.width || y + CELL_H > atlas.height) throw new Error(`cell ${n} (${code}) lies outside the atlas`);
  const cell = new PNG({ width: CELL_W, height: CELL_H });
  PNG.bitblt(atlas, cell, x, y, CELL_W, CELL_H, 0, 0);
  writeFileSync(join(out, `${code}.png`), PNG.sync.write(cell, { colorType: 6 }));
});
console.log(`${seen.size} flags cut into ${out}`);
