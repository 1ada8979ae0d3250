// Draws the Quorvane leaf as pixel art and writes the logo and favicon PNGs into ../assets,
// and the desktop icons (hicolor PNGs at every size and a scalable SVG) into ../../data/icons.
// Run with `npm run draw-logo`; the images are committed, so the build never runs this.
import { deflateSync } from 'node:zlib';
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';

const GRID = 32;

// Palette index 0 is transparent; the rest are RGBA.
const PALETTE = [
  [0, 0, 0, 0],
  [23, 82, 38, 255], // outline
  [61, 158, 68, 255], // shaded half
  [86, 195, 90, 255], // lit half
  [170, 230, 150, 255], // midrib and veins
  [44, 110, 48, 255], // stem
];
const [EMPTY, OUTLINE, SHADE, LIT, VEIN, STEM] = [0, 1, 2, 3, 4, 5];

// The leaf lies on a diagonal from its base (lower left) to its tip (upper right).
const BASE = [4.5, 27.5];
const TIP = [28.5, 3.5];
const WIDTH = 7.2;
const BEND = 0.7;

function leafCoords(x, y) {
  const ax = TIP[0] - BASE[0];
  const ay = TIP[1] - BASE[1];
  const len = Math.hypot(ax, ay);
  const dx = x - BASE[0];
  const dy = y - BASE[1];
  // u: 0 at the base, 1 at the tip; v: signed distance in cells from the midrib,
  // which bows a little so the leaf does not look stiff.
  const u = (dx * ax + dy * ay) / (len * len);
  const v = (dx * ay - dy * ax) / len - BEND * Math.sin(Math.PI * Math.min(Math.max(u, 0), 1));
  return { u, v, len };
}

function halfWidth(u) {
  if (u <= 0 || u >= 1) return 0;
  // Rounded at the base, widest a third of the way up, tapering straight to a point.
  return WIDTH * Math.sqrt(u) * (1 - u) * 2.6;
}

/** Returns GRID rows of palette indices. */
export function drawLeafGrid() {
  const cells = Array.from({ length: GRID }, () => new Array(GRID).fill(EMPTY));
  const inside = (x, y) => {
    const { u, v } = leafCoords(x + 0.5, y + 0.5);
    return Math.abs(v) < halfWidth(u);
  };
  for (let y = 0; y < GRID; y++) {
    for (let x = 0; x < GRID; x++) {
      const { u, v, len } = leafCoords(x + 0.5, y + 0.5);
      if (inside(x, y)) {
        const edge =
          !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
        if (edge) cells[y][x] = OUTLINE;
        // A band from the axis out to one side gives a connected staircase, not a thick bar.
        else if (v > -0.1 && v < 0.8 && u < 0.9) cells[y][x] = VEIN;
        else if (isSideVein(u, v, len)) cells[y][x] = VEIN;
        else cells[y][x] = v > 0 ? SHADE : LIT;
      } else if (u < 0.02 && u > -0.16 && v > -0.1 && v < 0.8) {
        cells[y][x] = STEM;
      }
    }
  }
  // A cell touching the rest only at a corner reads as a stray dot at this size.
  for (let y = 0; y < GRID; y++) {
    for (let x = 0; x < GRID; x++) {
      const filled = (cx, cy) => cells[cy]?.[cx] > EMPTY;
      if (filled(x, y) && !filled(x - 1, y) && !filled(x + 1, y) && !filled(x, y - 1) && !filled(x, y + 1)) {
        cells[y][x] = EMPTY;
      }
    }
  }
  return cells;
}

// Veins leave the midrib and sweep towards the tip.
function isSideVein(u, v, len) {
  const along = u * len;
  const side = Math.abs(v);
  for (const start of [9, 14, 19]) {
    const d = along - start - side;
    if (side > 0.7 && side < halfWidth(u) - 2 && d > -0.4 && d < 0.4) return true;
  }
  return false;
}

/** Scales the grid to size x size with hard-edged square cells, centred. */
export function renderRgba(cells, size) {
  const cell = Math.floor(size / GRID);
  const offset = Math.floor((size - cell * GRID) / 2);
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const gx = Math.floor((px - offset) / cell);
      const gy = Math.floor((py - offset) / cell);
      if (px < offset || py < offset || gx >= GRID || gy >= GRID) continue;
      const color = PALETTE[cells[gy][gx]];
      rgba.set(color, (py * size + px) * 4);
    }
  }
  return rgba;
}

/**
 * Scales the grid to fill size x size by nearest neighbour: every output pixel takes the cell
 * under its centre, so sizes that are multiples of the grid get whole square cells and the
 * smaller ones keep the same palette with no blending.
 */
export function renderScaled(cells, size) {
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    const gy = Math.floor(((py + 0.5) * GRID) / size);
    for (let px = 0; px < size; px++) {
      const gx = Math.floor(((px + 0.5) * GRID) / size);
      rgba.set(PALETTE[cells[gy][gx]], (py * size + px) * 4);
    }
  }
  return rgba;
}

const hex = ([r, g, b]) => '#' + [r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('');

/**
 * The grid as an SVG: one rect per horizontal run of a colour, grouped by colour, on a 32-unit
 * view box with crisp edges so it stays pixel art at any size.
 */
export function renderSvg(cells) {
  const groups = new Map();
  for (let y = 0; y < GRID; y++) {
    for (let x = 0; x < GRID; ) {
      const index = cells[y][x];
      let end = x + 1;
      while (end < GRID && cells[y][end] === index) end++;
      if (index !== EMPTY) {
        if (!groups.has(index)) groups.set(index, []);
        groups.get(index).push(`<rect x="${x}" y="${y}" width="${end - x}" height="1"/>`);
      }
      x = end;
    }
  }
  const lines = [
    `<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 ${GRID} ${GRID}" shape-rendering="crispEdges">`,
  ];
  for (const index of [...groups.keys()].sort((a, b) => a - b)) {
    lines.push(`  <g fill="${hex(PALETTE[index])}">`);
    for (const rect of groups.get(index)) lines.push(`    ${rect}`);
    lines.push('  </g>');
  }
  lines.push('</svg>', '');
  return lines.join('\n');
}

/** The sizes the desktop icon comes in under data/icons/hicolor. */
export const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** Encodes 8-bit RGBA pixels as a PNG (every row with filter type 0). */
export function encodePng(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // colour type RGBA
  const stride = width * 4;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    rgba.copy(raw, y * (stride + 1) + 1, y * stride, (y + 1) * stride);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const cells = drawLeafGrid();
  for (const [name, size] of [
    ['quorvane.png', 563],
    ['favicon.png', 64],
  ]) {
    const out = fileURLToPath(new URL(`../assets/${name}`, import.meta.url));
    writeFileSync(out, encodePng(size, size, renderRgba(cells, size)));
    console.log(`wrote ${out}`);
  }
  const hicolor = new URL('../../data/icons/hicolor/', import.meta.url);
  const write = (relative, data) => {
    const out = fileURLToPath(new URL(relative, hicolor));
    mkdirSync(fileURLToPath(new URL('.', new URL(relative, hicolor))), { recursive: true });
    writeFileSync(out, data);
    console.log(`wrote ${out}`);
  };
  for (const size of ICON_SIZES) {
    write(`${size}x${size}/apps/com.quorvane.app.png`, encodePng(size, size, renderScaled(cells, size)));
  }
  write('scalable/apps/com.quorvane.app.svg', renderSvg(cells));
}
