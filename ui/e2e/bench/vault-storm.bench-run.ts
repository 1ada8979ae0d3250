// A storm of outside changes at 25, 10,000 and 100,000 notes, in one run:
// another program writes 1,000 notes, creates 200 and deletes 200 over 10 s
// while two notes are open. Prints the page's busy share, its stalls over
// 50 ms and how long the tree took to settle after the storm's last change;
// asserts only that the window ends equal to the disk.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { expect, it } from 'vitest';
import { filesOnDisk, launchApp, removeQuietly, repoRoot, setUpWorkspace } from '../harness';

/** Ticks on the page's thread, and notes when the tree last changed. */
const PROBE = `
  window.__storm = { gaps: [], running: true, treeChangedAt: 0 };
  const channel = new MessageChannel();
  let last = performance.now();
  channel.port1.onmessage = () => {
    const now = performance.now();
    window.__storm.gaps.push(now - last);
    last = now;
    if (window.__storm.running) setTimeout(() => channel.port2.postMessage(0), 4);
  };
  channel.port2.postMessage(0);
  window.__storm.stop = window.__QUORVANE_APP__.tree.subscribe(() => { window.__storm.treeChangedAt = Date.now(); });
`;
const RESULT = `
  window.__storm.running = false;
  window.__storm.stop();
  const gaps = window.__storm.gaps;
  const total = gaps.reduce((a, b) => a + b, 0);
  const busy = gaps.reduce((a, g) => a + Math.max(0, g - 8), 0);
  return { longest: Math.max(0, ...gaps), busyShare: total ? busy / total : 0, over50: gaps.filter((g) => g > 50).length, total };
`;


interface StormFigures {
  busyShare: number;
  over50: number;
  longest: number;
  seconds: number;
  settleMs: number;
  agrees: boolean;
}

/** Picks `count` paths spread evenly over `paths`. */
function spread(paths: string[], count: number): string[] {
  return Array.from({ length: Math.min(count, paths.length) }, (_, i) => paths[Math.floor(((i + 0.5) * paths.length) / Math.min(count, paths.length))]);
}

async function storm(vault: string, label: string): Promise<StormFigures> {
  const home = mkdtempSync(join(tmpdir(), 'quorvane-bench-storm-'));
  // The first start sets the workspace up and builds the index; the second is measured.
  const first = await launchApp({ home });
  await setUpWorkspace(first, vault, label);
  await first.browser.$('[role="treeitem"]').waitForExist({ timeout: 300_000 });
  await new Promise((r) => setTimeout(r, 1000));
  await first.stop();

  const app = await launchApp({ home });
  try {
    await app.browser.$('[role="treeitem"]').waitForExist({ timeout: 300_000 });
    // The watcher takes the vault up within 2 s; the index checks its stamps meanwhile.
    await new Promise((r) => setTimeout(r, 6000));
    const notes = filesOnDisk(vault).filter((p) => p.endsWith('.md'));
    const open = spread(notes, 2);
    for (const path of open) await app.inPage('await window.__QUORVANE_APP__.editor.openFile(args[0], true);', path);
    const rest = notes.filter((p) => !open.includes(p));
    const written = spread(rest, Math.min(50, Math.ceil(rest.length / 4)));
    const folders = [...new Set(notes.map((p) => dirname(p)))];
    const created = Array.from({ length: 200 }, (_, i) => join(folders[(i * 7) % folders.length], `storm note ${i}.md`));
    // A small vault runs out of notes to delete: the storm then deletes the ones it made, each after its creation.
    const deleted = spread(rest.filter((p) => !written.includes(p)), 200);
    for (let k = 0; deleted.length < 200; k++) deleted.push(created[k]);

    // 1,400 changes, evenly over 10 s: every seventh a creation or a deletion, the rest writes.
    const changes: (() => void)[] = [];
    let c = 0;
    let d = 0;
    for (let i = 0; changes.length < 1400; i++) {
      if (i % 7 === 3 && c < created.length) {
        const path = created[c++];
        changes.push(() => writeFileSync(join(vault, path), `made by another program\n`));
      } else if (i % 7 === 6 && d < deleted.length) {
        const path = deleted[d++];
        changes.push(() => rmSync(join(vault, path)));
      } else {
        const path = written[i % written.length];
        changes.push(() => writeFileSync(join(vault, path), `written by another program, round ${i}\n`));
      }
    }
    await app.inPage(PROBE);
    const start = Date.now();
    for (let i = 0; i < changes.length; i++) {
      changes[i]();
      const wait = start + ((i + 1) * 10_000) / changes.length - Date.now();
      if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    }
    const stormEnd = Date.now();
    // Settled: the tree has not changed for 3 s.
    for (;;) {
      await new Promise((r) => setTimeout(r, 250));
      const changedAt = await app.inPage<number>('return window.__storm.treeChangedAt;');
      if (Date.now() - Math.max(changedAt, stormEnd) > 3000 || Date.now() - stormEnd > 120_000) break;
    }
    const changedAt = await app.inPage<number>('return window.__storm.treeChangedAt;');
    const figures = await app.inPage<{ longest: number; busyShare: number; over50: number; total: number }>(RESULT);
    const pageFiles = await app.inPage<string[]>('return [...window.__QUORVANE_APP__.tree.get().allFiles].sort();');
    const texts = await app.inPage<(string | undefined)[]>('return args[0].map((p) => window.__QUORVANE_APP__.documents.textOf(p));', open);
    const onDisk = filesOnDisk(vault);
    const agrees =
      JSON.stringify(pageFiles) === JSON.stringify(onDisk) && open.every((p, i) => texts[i] === readFileSync(join(vault, p), 'utf8'));
    return {
      busyShare: figures.busyShare,
      over50: figures.over50,
      longest: figures.longest,
      seconds: figures.total / 1000,
      settleMs: Math.max(0, changedAt - stormEnd),
      agrees,
    };
  } finally {
    await app.stop();
    removeQuietly(home);
  }
}

it('follows a storm of outside changes at 25, 10,000 and 100,000 notes', async () => {
  const work = mkdtempSync(join(tmpdir(), 'quorvane-bench-storm-vaults-'));
  const generator = join(repoRoot, 'build', 'bench', 'gen_vault');
  const results: [string, StormFigures][] = [];
  try {
    const sizes = (process.env.QUORVANE_STORM_SIZES ?? '25,10000,100000').split(',').map(Number);
    for (const size of sizes) {
      const vault = join(work, `notes-${size}`);
      execFileSync(generator, [vault, '--notes', String(size)]);
      const label = `${size.toLocaleString('en-US')} notes`;
      results.push([label, await storm(vault, label)]);
      removeQuietly(vault);
    }
    const [, base] = results[0];
    for (const [label, f] of results) {
      console.log(
        `${label}, 1,000 writes + 200 creates + 200 deletes over 10 s: page busy ${(f.busyShare * 100).toFixed(1)}% of ${f.seconds.toFixed(1)} s ` +
          `(${(f.busyShare / base.busyShare).toFixed(2)}x the smallest; goal < 10%), ${f.over50} stalls over 50 ms, longest ${f.longest.toFixed(0)} ms, ` +
          `settled ${(f.settleMs / 1000).toFixed(2)} s after the last change; window equal to the disk: ${f.agrees ? 'yes' : 'NO'}`,
      );
    }
    expect(results.every(([, f]) => f.agrees)).toBe(true);
  } finally {
    removeQuietly(work);
  }
}, 3_600_000);
