// Figures for the desktop host: start to first paint, the bridge's round
// trip for a small read_file, and the memory of the app's processes.
// Prints figures; asserts only that each was measured.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { launchApp } from '../harness';
import { appPid, descendants, processName, processStartEpochMs, pssKb } from './processes';

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it('measures the desktop host', async () => {
  // A first start in a brand-new home fills the font and WebKit caches; the
  // figures are those of the second start in the same home (a warm start).
  const home = mkdtempSync(join(tmpdir(), 'quorvane-bench-'));
  await (await launchApp({ home })).stop();
  let started = 0;
  const app = await launchApp({ home, beforeSession: () => (started = Date.now()) });
  try {
    const navigationStart = await app.inPage<number>('return performance.timeOrigin;');
    const paint = await app.inPage<number>(`
      for (let i = 0; i < 100; i++) {
        const entry = performance.getEntriesByType('paint')[0];
        if (entry) return performance.timeOrigin + entry.startTime;
        await new Promise((r) => setTimeout(r, 50));
      }
      return 0;
    `);
    writeFileSync(join(app.vault, 'small.md'), '# Small\n\nA short note with a [[link]] and a #tag.\n');
    // The page's clock is coarse: time batches of 10 sequential calls, 100 batches = 1000 calls.
    const rounds = await app.inPage<{ read: number[]; floor: number[] }>(`
      const read = [], floor = [];
      for (let batch = 0; batch < 100; batch++) {
        let t = performance.now();
        for (let i = 0; i < 10; i++) await window.__QUORVANE__.invoke('read_file', { path: 'small.md' });
        read.push((performance.now() - t) / 10);
        t = performance.now();
        for (let i = 0; i < 10; i++) await window.__QUORVANE__.invoke('get_vault_path', {});
        floor.push((performance.now() - t) / 10);
      }
      return { read, floor };
    `);
    const root = appPid(app);
    const pids = [root, ...descendants(root)];
    const names = pids.map((pid) => processName(pid) ?? '?');
    const pss = pids.map(pssKb);
    const totalMb = pss.reduce((a, b) => a + b, 0) / 1024;
    const readMs = median(rounds.read);
    const floorMs = median(rounds.floor);
    console.log(
      `warm start, process start to first paint: ${paint ? (paint - processStartEpochMs(root)).toFixed(0) : 'n/a'} ms` +
        ` (process start to the page's navigation start ${(navigationStart - processStartEpochMs(root)).toFixed(0)} ms;` +
        ` WebDriver session request to first paint ${paint ? (paint - started).toFixed(0) : 'n/a'} ms)`,
    );
    console.log(
      `bridge round trip, read_file of a small note: median ${readMs.toFixed(3)} ms over 1000 calls;` +
        ` get_vault_path (bridge floor) ${floorMs.toFixed(3)} ms; ratio ${(readMs / floorMs).toFixed(2)}x`,
    );
    console.log(
      `memory with an empty vault (PSS): ${totalMb.toFixed(0)} MB over ${pids.length} processes ` +
        `(${names.map((n, i) => `${n} ${(pss[i] / 1024).toFixed(0)} MB`).join(', ')})`,
    );
    expect(rounds.read).toHaveLength(100);
    expect(totalMb).toBeGreaterThan(0);
  } finally {
    await app.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
