import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { crc32, inflateSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

// Decodes the committed PNGs independently of the script that drew them; `file` is under
// ui/assets unless it starts with "../", then it is relative to the ui folder.
function decodePng(file: string) {
  const png = readFileSync(fileURLToPath(new URL(file.startsWith('../') ? `../${file}` : `../assets/${file}`, import.meta.url)));
  expect([...png.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks: Array<{ type: string; data: Buffer }> = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    const typeAndData = png.subarray(at + 4, at + 8 + length);
    expect(png.readUInt32BE(at + 8 + length), 'chunk CRC').toBe(crc32(typeAndData));
    chunks.push({ type: typeAndData.subarray(0, 4).toString('latin1'), data: typeAndData.subarray(4) });
    at += 12 + length;
  }
  expect(chunks[0].type).toBe('IHDR');
  expect(chunks.at(-1)!.type).toBe('IEND');
  const ihdr = chunks[0].data;
  const width = ihdr.readUInt32BE(0);
  const height = ihdr.readUInt32BE(4);
  expect([...ihdr.subarray(8)], 'RGBA, 8 bit, not interlaced').toEqual([8, 6, 0, 0, 0]);

  const raw = inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const stride = width * 4;
  expect(raw.length).toBe((stride + 1) * height);
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    if (filter > 4) throw new Error(`row ${y} has unknown filter type ${filter}`);
    for (let i = 0; i < stride; i++) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= 4 ? pixels[y * stride + i - 4] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= 4 && y > 0 ? pixels[(y - 1) * stride + i - 4] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      pixels[y * stride + i] = (x + predicted) & 0xff;
    }
  }
  const at = (x: number, y: number) => [...pixels.subarray((y * width + x) * 4, (y * width + x) * 4 + 4)];
  return { width, height, pixels, at };
}

function colours(pixels: Buffer): Set<string> {
  const set = new Set<string>();
  for (let i = 0; i < pixels.length; i += 4) set.add(pixels.subarray(i, i + 4).join(','));
  return set;
}

describe('logo images', () => {
  it.each([
    ['quorvane.png', 563],
    ['favicon.png', 64],
  ])('%s is a %ipx square pixel-art leaf on a transparent background', (file, size) => {
    const { width, height, pixels, at } = decodePng(file);
    expect([width, height]).toEqual([size, size]);

    for (const [x, y] of [[0, 0], [size - 1, 0], [0, size - 1], [size - 1, size - 1]]) {
      expect(at(x, y)[3], `corner ${x},${y}`).toBe(0);
    }
    const centre = at(size >> 1, size >> 1);
    expect(centre[3]).toBe(255);
    expect(centre[1]).toBeGreaterThan(Math.max(centre[0], centre[2]));

    // Hard edges: fully opaque or fully clear, and only a handful of colours.
    let opaque = 0;
    let partial = 0;
    for (let i = 3; i < pixels.length; i += 4) {
      if (pixels[i] === 255) opaque++;
      else if (pixels[i] !== 0) partial++;
    }
    expect(partial).toBe(0);
    expect(opaque / (size * size)).toBeGreaterThan(0.2);
    expect(opaque / (size * size)).toBeLessThan(0.6);
    expect(colours(pixels).size).toBeLessThanOrEqual(8);
  });

  it('the favicon is drawn with the logo palette', () => {
    const logo = colours(decodePng('quorvane.png').pixels);
    const favicon = colours(decodePng('favicon.png').pixels);
    expect([...favicon].filter((colour) => !logo.has(colour))).toEqual([]);
    expect(favicon.size).toBeGreaterThan(3);
  });
});

const ICONS = '../data/icons/hicolor';
const iconPng = (size: number) => decodePng(`${ICONS}/${size}x${size}/apps/com.quorvane.app.png`);

describe('desktop icons', () => {
  // The favicon is the 32-cell grid at two pixels a cell, so it gives every cell's colour.
  const favicon = decodePng('favicon.png');
  const cell = (x: number, y: number) => favicon.at(2 * x, 2 * y);

  it.each([16, 24, 32, 48, 64, 128, 256, 512])(
    'the %ipx icon is the logo grid scaled by nearest neighbour',
    (size) => {
      const { width, height, at } = iconPng(size);
      expect([width, height]).toEqual([size, size]);
      const wrong: string[] = [];
      for (let y = 0; y < size; y++) {
        for (let x = 0; x < size; x++) {
          const expected = cell(Math.floor(((x + 0.5) * 32) / size), Math.floor(((y + 0.5) * 32) / size));
          if (at(x, y).join() !== expected.join()) wrong.push(`${x},${y}`);
        }
      }
      expect(wrong.slice(0, 5)).toEqual([]);
    },
  );

  it('the scalable icon draws the same cells as crisp rects', () => {
    const svg = readFileSync(fileURLToPath(new URL(`../${ICONS}/scalable/apps/com.quorvane.app.svg`, import.meta.url)), 'utf8');
    expect(svg).toMatch(/<svg [^>]*viewBox="0 0 32 32"/);
    expect(svg).toMatch(/<svg [^>]*shape-rendering="crispEdges"/);
    const grid: Array<Array<string | null>> = Array.from({ length: 32 }, () => new Array(32).fill(null));
    let rects = 0;
    for (const group of svg.matchAll(/<g fill="#([0-9a-f]{6})">([\s\S]*?)<\/g>/g)) {
      const colour = [0, 2, 4].map((i) => parseInt(group[1].slice(i, i + 2), 16)).join() + ',255';
      for (const r of group[2].matchAll(/<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)"\/>/g)) {
        const [x, y, w, h] = r.slice(1).map(Number);
        for (let cy = y; cy < y + h; cy++) {
          for (let cx = x; cx < x + w; cx++) {
            expect(grid[cy][cx], `cell ${cx},${cy} drawn twice`).toBeNull();
            grid[cy][cx] = colour;
          }
        }
        rects++;
      }
    }
    expect(rects).toBe((svg.match(/<rect /g) ?? []).length);
    for (let y = 0; y < 32; y++) {
      for (let x = 0; x < 32; x++) {
        const expected = cell(x, y);
        expect(grid[y][x] ?? '0,0,0,0', `cell ${x},${y}`).toBe(expected[3] === 0 ? '0,0,0,0' : expected.join());
      }
    }
  });
});
