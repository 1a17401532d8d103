// Generates the world-dots grid (resources/geo/world-dots.json) and the country-centre table
// (src/core/geo/CountryCentroidsData.inc) from Natural Earth data (public domain) as packaged by
// world-atlas. Run by hand: `npm ci && node geo.mjs` in this folder; the outputs are committed.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import * as topojson from 'topojson-client';

const require = createRequire(import.meta.url);
const countries = require('i18n-iso-countries');
const root = new URL('../../', import.meta.url);
const land = JSON.parse(readFileSync(new URL('node_modules/world-atlas/land-50m.json', import.meta.url)));
const world = JSON.parse(readFileSync(new URL('node_modules/world-atlas/countries-50m.json', import.meta.url)));

// ---- world dots ---------------------------------------------------------------------------------
const LAT_TOP = 84, LAT_BOTTOM = -58, COLS = 180, ROWS = 71;
const landGeo = topojson.feature(land, land.objects.land);
const rings = [];
for (const f of landGeo.features ?? [landGeo]) {
  const g = f.geometry;
  const polys = g.type === 'Polygon' ? [g.coordinates] : g.coordinates;
  for (const p of polys) for (const r of p) {
    // Rings that cross the antimeridian are made continuous in longitude; a ring that goes round a
    // pole (Antarctica) cannot be, and lies outside the grid's band anyway.
    const u = [r[0].slice()];
    for (let i = 1; i < r.length; i++) {
      const prev = u[i - 1][0];
      let lon = r[i][0];
      lon -= 360 * Math.round((lon - prev) / 360);
      u.push([lon, r[i][1]]);
    }
    if (Math.abs(u[u.length - 1][0] - u[0][0]) > 180) continue;
    rings.push(u);
  }
}
// Even-odd over all rings: holes (lakes) cancel their outer ring.
function isLand(lon, lat) {
  return [lon, lon - 360, lon + 360].some((x) => inRings(x, lat));
}
function inRings(lon, lat) {
  let inside = false;
  for (const r of rings) {
    for (let i = 0, j = r.length - 1; i < r.length; j = i++) {
      const [xi, yi] = r[i], [xj, yj] = r[j];
      if ((yi > lat) !== (yj > lat) && lon < ((xj - xi) * (lat - yi)) / (yj - yi) + xi) inside = !inside;
    }
  }
  return inside;
}
const rowStrings = [];
const cellH = (LAT_TOP - LAT_BOTTOM) / ROWS, cellW = 360 / COLS;
for (let r = 0; r < ROWS; r++) {
  const bits = new Array(COLS).fill(0);
  for (let c = 0; c < COLS; c++) {
    // A cell is land when any of 3 x 3 sample points is, so small islands keep a dot.
    let hit = false;
    for (let sy = 0; sy < 3 && !hit; sy++)
      for (let sx = 0; sx < 3 && !hit; sx++) {
        const lat = LAT_TOP - (r + (sy + 0.5) / 3) * cellH;
        const lon = -180 + (c + (sx + 0.5) / 3) * cellW;
        hit = isLand(lon, lat);
      }
    bits[c] = hit ? 1 : 0;
  }
  // Hexadecimal, most significant digit first: the last character holds columns 0 to 3.
  let hex = '';
  for (let k = 0; k * 4 < COLS; k++) {
    let v = 0;
    for (let i = 0; i < 4; i++) if (bits[4 * k + i]) v |= 1 << i;
    hex = v.toString(16) + hex;
  }
  hex = hex.replace(/^0+/, '');
  rowStrings.push(hex);
}
writeFileSync(new URL('resources/geo/world-dots.json', root),
  JSON.stringify({ latTop: LAT_TOP, latBottom: LAT_BOTTOM, cols: COLS, rows: rowStrings }, null, 0) + '\n');

// ---- country centres ----------------------------------------------------------------------------
const KEYS = `AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AZ BA BB BD BE BF BG BH BI BJ BM BN BO BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY GZ HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR ST SV SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG US UY UZ VA VC VE VG VI VN VU WF WS XK YE YT ZA ZM ZW`.split(' ');
// Rows fixed by the product, kept as given.
const GIVEN = {
  AD: [42.55, 1.6], GB: [55.38, -3.44], DE: [51.17, 10.45], US: [37.09, -95.71], JP: [36.2, 138.25],
  AU: [-25.27, 133.78], BR: [-14.24, -51.93], SJ: [77.55, 23.67], AQ: [-75.25, -0.07], FJ: [-16.58, 179.41],
  WF: [-13.77, -177.16], AN: [12.23, -69.06], GZ: [31.35, 34.31], XK: [42.6, 20.9], ZW: [-19.02, 29.15],
};
// Places Natural Earth folds into another country at this scale (overseas departments, small
// territories): their conventional centre, placed by hand on the territory's main island.
const HAND = {
  BV: [-54.42, 3.41], CC: [-12.16, 96.87], CX: [-10.49, 105.62], GF: [3.93, -53.13], GP: [16.25, -61.58],
  MQ: [14.64, -61.02], RE: [-21.12, 55.54], YT: [-12.83, 45.17], TK: [-9.2, -171.85], GI: [36.14, -5.35],
  TV: [-7.11, 177.65], IO: [-6.34, 71.88], MC: [43.74, 7.42], SM: [43.94, 12.46], VA: [41.9, 12.45],
  PS: [31.95, 35.23], EH: [24.22, -12.89], NF: [-29.04, 167.95], PN: [-24.38, -128.32], HM: [-53.08, 73.5],
  TF: [-49.28, 69.35], GS: [-54.43, -36.59], NR: [-0.53, 166.93], MV: [3.2, 73.22], SG: [1.35, 103.82],
  BH: [26.07, 50.56], MT: [35.94, 14.38], LI: [47.17, 9.56], TO: [-21.18, -175.2], KI: [1.87, -157.36],
  MH: [7.13, 171.18], FM: [6.89, 158.22], PW: [7.51, 134.58], SC: [-4.68, 55.49], MU: [-20.35, 57.55],
  KM: [-11.88, 43.87], ST: [0.19, 6.61], CV: [15.12, -23.61], AG: [17.06, -61.8], KN: [17.36, -62.78],
  DM: [15.41, -61.37], LC: [13.91, -60.98], VC: [13.25, -61.2], GD: [12.12, -61.68], BB: [13.19, -59.54],
  TT: [10.69, -61.22], AI: [18.22, -63.07], MS: [16.74, -62.19], VG: [18.42, -64.64], VI: [18.34, -64.9],
  KY: [19.31, -81.25], TC: [21.69, -71.8], BM: [32.32, -64.76], AW: [12.52, -69.97], NU: [-19.05, -169.87],
  CK: [-21.24, -159.78], WS: [-13.76, -172.1], AS: [-14.27, -170.13], GU: [13.44, 144.79], MP: [15.1, 145.67],
  PM: [46.94, -56.27], SH: [-15.96, -5.71], FO: [61.89, -6.91], GG: [49.46, -2.59], JE: [49.21, -2.13],
  IM: [54.24, -4.55], HK: [22.4, 114.11], MO: [22.2, 113.54], AD: [42.55, 1.6],
};

const byAlpha2 = new Map();
for (const g of world.objects.countries.geometries) {
  let a2 = g.id ? countries.numericToAlpha2(g.id) : undefined;
  if (!a2 && g.properties.name === 'Kosovo') a2 = 'XK';
  if (!a2) continue;
  byAlpha2.set(a2, g);
}

// Centre of the largest piece of a country, in a longitude frame unwrapped around that piece, so a
// country that crosses the antimeridian (Fiji, Russia's far east) is not averaged across the globe.
function centre(geometry) {
  const f = topojson.feature(world, geometry);
  const polys = f.geometry.type === 'Polygon' ? [f.geometry.coordinates] : f.geometry.coordinates;
  let best = null;
  for (const p of polys) {
    const ring = p[0];
    const pts = [ring[0].slice()];
    for (let i = 1; i < ring.length; i++) {
      const prev = pts[i - 1][0];
      pts.push([ring[i][0] - 360 * Math.round((ring[i][0] - prev) / 360), ring[i][1]]);
    }
    let a = 0, cx = 0, cy = 0;
    for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
      const cross = pts[j][0] * pts[i][1] - pts[i][0] * pts[j][1];
      a += cross; cx += (pts[j][0] + pts[i][0]) * cross; cy += (pts[j][1] + pts[i][1]) * cross;
    }
    if (Math.abs(a) < 1e-12) continue;
    const lat = cy / (3 * a);
    // Compare pieces by their area on the globe, not on the lon/lat plane.
    const c = [cx / (3 * a), lat, Math.abs(a) * Math.cos((lat * Math.PI) / 180)];
    if (!best || c[2] > best[2]) best = c;
  }
  if (!best) return null;
  let lon = best[0];
  lon = ((((lon + 180) % 360) + 360) % 360) - 180;
  return [best[1], lon];
}

const round2 = (x) => Math.round(x * 100) / 100 + 0;  // "+ 0" turns -0 into 0
const rows = [];
const sources = { given: 0, computed: 0, hand: 0 };
for (const key of KEYS) {
  let v = GIVEN[key], src = 'given';
  if (!v && byAlpha2.has(key)) { v = centre(byAlpha2.get(key)); src = 'computed'; }
  if (!v && HAND[key]) { v = HAND[key]; src = 'hand'; }
  if (!v) throw new Error(`no centre for ${key}`);
  sources[src]++;
  rows.push(`{"${key}", ${round2(v[0])}, ${round2(v[1])}},`);
}
writeFileSync(new URL('src/core/geo/CountryCentroidsData.inc', root),
  '// Generated by tools/assets/geo.mjs from Natural Earth data; do not edit by hand.\n' +
  '// code, latitude, longitude (degrees), in order of code.\n' + rows.join('\n') + '\n');
console.log('world dots:', rowStrings.length, 'rows; centres:', sources);
