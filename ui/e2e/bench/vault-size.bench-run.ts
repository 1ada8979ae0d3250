// The window at 10,000 and 100,000 notes beside a tiny vault, in one run:
// start to tree painted, opening a note, expanding a folder of 300 entries,
// scrolling the tree, memory, the longest stall while the largest vault is
// listed again, and a storm of outside writes. Prints figures; asserts only
// that each was measured and that the page agrees with the disk afterwards.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { filesOnDisk, launchApp, removeQuietly, repoRoot, setUpWorkspace, type RunningApp } from '../harness';
import { appMemory, appPid, processStartEpochMs } from './processes';

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p95 = (values: number[]) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))];

interface Figures {
  treePaintedMs: number;
  openMs: number;
  expandMs: number;
  scrollMedian: number;
  scrollP95: number;
  pssMb: number;
  pssParts: string;
}

/** Ticks on the page's thread and reports the busy share and the longest stall while `during` runs. */
const STALL_PROBE = `
  window.__stalls = { gaps: [], running: true };
  const channel = new MessageChannel();
  let last = performance.now();
  channel.port1.onmessage = () => {
    const now = performance.now();
    window.__stalls.gaps.push(now - last);
    last = now;
    if (window.__stalls.running) setTimeout(() => channel.port2.postMessage(0), 4);
  };
  channel.port2.postMessage(0);
`;
const STALL_RESULT = `
  window.__stalls.running = false;
  const gaps = window.__stalls.gaps;
  const total = gaps.reduce((a, b) => a + b, 0);
  const busy = gaps.reduce((a, g) => a + Math.max(0, g - 8), 0);
  return { longest: Math.max(0, ...gaps), busyShare: total ? busy / total : 0, over50: gaps.filter((g) => g > 50).length, total };
`;


async function measureVault(vault: string, label: string, notes: string[]): Promise<{ figures: Figures; app: RunningApp }> {
  const home = mkdtempSync(join(tmpdir(), 'quorvane-bench-size-'));
  // The first start sets the workspace up and warms the caches; the second is measured.
  const first = await launchApp({ home });
  await setUpWorkspace(first, vault, label);
  await first.browser.$('[role="treeitem"]').waitForExist({ timeout: 300_000 });
  await new Promise((r) => setTimeout(r, 1000));  // the session is saved 400 ms after a change
  await first.stop();

  const app = await launchApp({ home });
  const pid = appPid(app);
  await app.browser.$('[role="treeitem"]').waitForExist({ timeout: 300_000 });
  const painted = await app.inPage<number>(`
    for (let i = 0; i < 600; i++) {
      const mark = performance.getEntriesByName('quorvane:tree-painted')[0];
      if (mark) return performance.timeOrigin + mark.startTime;
      await new Promise((r) => setTimeout(r, 50));
    }
    return 0;
  `);
  const treePaintedMs = painted - processStartEpochMs(pid);

  // Opening a note: from the call to the frame that shows its text (read mode).
  const opens: number[] = [];
  for (const path of notes) {
    opens.push(
      await app.inPage<number>(`
        const session = window.__QUORVANE_APP__;
        session.editor.setFileViewMode('read');
        const t = performance.now();
        await session.editor.openFile(args[0], true);
        for (;;) {
          const shown = document.querySelector('.note-path')?.textContent === args[0] && document.querySelector('[data-testid="markdown-reading"]')?.textContent;
          if (shown) break;
          await new Promise((r) => requestAnimationFrame(r));
        }
        await new Promise((r) => requestAnimationFrame(r));
        return performance.now() - t;
      `, path),
    );
  }

  // Expanding the folder of 300 entries: from the click to the frame after.
  const expands: number[] = [];
  for (let i = 0; i < 5; i++) {
    expands.push(
      await app.inPage<number>(`
        const tree = document.querySelector('[role="tree"]');
        // Scroll the folder's row into view: its place in the list, every folder being open.
        let index = 0, found = -1;
        const walk = (nodes) => { for (const n of nodes) { if (n.path === 'big') found = index; index++; if (found < 0 && n.children && (n.path !== 'big')) walk(n.children); if (found >= 0) return; } };
        walk(window.__QUORVANE_APP__.tree.get().tree);
        tree.scrollTop = Math.max(0, found * 26 - 100); tree.dispatchEvent(new Event('scroll'));
        await new Promise((r) => requestAnimationFrame(r));
        const row = () => document.querySelector('[role="treeitem"][data-drop-path="big"]');
        for (let i = 0; !row() && i < 100; i++) await new Promise((r) => requestAnimationFrame(r));
        if (row().getAttribute('aria-expanded') === 'true') {
          row().click();
          await new Promise((r) => requestAnimationFrame(r));
          await new Promise((r) => requestAnimationFrame(r));
        }
        const t = performance.now();
        row().click();
        await new Promise((r) => requestAnimationFrame(r));
        await new Promise((r) => setTimeout(r, 0));
        return performance.now() - t;
      `),
    );
  }

  // Scrolling the tree: 120 frames of 60 pixels each.
  const frames = await app.inPage<number[]>(`
    const tree = document.querySelector('[role="tree"]');
    tree.scrollTop = 0;
    const times = [];
    let last = await new Promise((r) => requestAnimationFrame(r));
    for (let i = 0; i < 120; i++) {
      tree.scrollTop += 60;
      const now = await new Promise((r) => requestAnimationFrame(r));
      times.push(now - last);
      last = now;
    }
    return times;
  `);
  const memory = appMemory(app);
  return {
    app,
    figures: {
      treePaintedMs,
      openMs: median(opens),
      expandMs: median(expands),
      scrollMedian: median(frames),
      scrollP95: p95(frames),
      pssMb: memory.totalMb,
      pssParts: memory.parts,
    },
  };
}

/** The same folder of 300 entries and the same five notes to open, in every vault. */
function addBenchFiles(vault: string): void {
  mkdirSync(join(vault, 'big'), { recursive: true });
  for (let i = 0; i < 300; i++) writeFileSync(join(vault, 'big', `entry ${String(i).padStart(3, '0')}.md`), `# Entry ${i}\n`);
  mkdirSync(join(vault, 'open'), { recursive: true });
  const paragraph = 'A paragraph of a note with a [[link]], another [[note 1]] and a #tag, as people write them. '.repeat(4);
  for (let i = 0; i < 5; i++) writeFileSync(join(vault, 'open', `note ${i}.md`), `# Note ${i}\n\n${`${paragraph}\n\n`.repeat(6)}`);
}

const OPENED = Array.from({ length: 5 }, (_, i) => `open/note ${i}.md`);

function someNotes(vault: string, count: number): string[] {
  const md = filesOnDisk(vault).filter((p) => p.endsWith('.md') && !p.startsWith('big/') && !p.startsWith('open/'));
  return Array.from({ length: count }, (_, i) => md[Math.floor(((i + 0.5) * md.length) / count)]);
}

it('keeps the window quick at 10,000 and 100,000 notes', async () => {
  const work = mkdtempSync(join(tmpdir(), 'quorvane-bench-vaults-'));
  const generator = join(repoRoot, 'build', 'bench', 'gen_vault');
  const results: [string, Figures][] = [];
  try {
    const tiny = join(work, 'tiny');
    mkdirSync(tiny);
    for (let i = 0; i < 5; i++) writeFileSync(join(tiny, `note ${i}.md`), `# Note ${i}\n\nSee [[note ${(i + 1) % 5}]].\n`);
    addBenchFiles(tiny);
    const vaults: [string, string][] = [['tiny vault', tiny]];
    for (const size of [10_000, 100_000]) {
      const vault = join(work, `notes-${size}`);
      execFileSync(generator, [vault, '--notes', String(size)]);
      addBenchFiles(vault);
      vaults.push([`${size.toLocaleString('en-US')} notes`, vault]);
    }

    for (const [label, vault] of vaults) {
      const { app, figures } = await measureVault(vault, label, OPENED);
      try {
        results.push([label, figures]);
        if (label.startsWith('100,000')) {
          // The longest stall of the page while the whole vault is listed again after a change.
          writeFileSync(join(vault, 'a new note.md'), 'new');
          await app.inPage(STALL_PROBE);
          await app.inPage('await window.__QUORVANE_APP__.watch.refreshFromDisk();');
          const stall = await app.inPage<{ longest: number; busyShare: number }>(STALL_RESULT);
          console.log(`100,000 notes, listing again after a change: longest stall of the page ${stall.longest.toFixed(0)} ms (goal < 50 ms)`);
        }
        if (label.startsWith('10,000')) {
          // A storm: 1,000 outside writes over 10 s (a sync tool catching up), two notes open.
          const open = someNotes(vault, 2);
          for (const path of open) await app.inPage('await window.__QUORVANE_APP__.editor.openFile(args[0], true);', path);
          const targets = someNotes(vault, 50);
          await app.inPage(STALL_PROBE);
          const start = Date.now();
          for (let i = 0; i < 1000; i++) {
            const path = i % 100 === 0 ? `storm ${i}.md` : targets[i % targets.length];
            writeFileSync(join(vault, path), `written by another program, round ${i}\n`);
            const due = start + (i + 1) * 10;
            const wait = due - Date.now();
            if (wait > 0) await new Promise((r) => setTimeout(r, wait));
          }
          await new Promise((r) => setTimeout(r, 3000));
          const storm = await app.inPage<{ longest: number; busyShare: number; over50: number; total: number }>(STALL_RESULT);
          const pageFiles = await app.inPage<string[]>('return [...window.__QUORVANE_APP__.tree.get().allFiles].sort();');
          const texts = await app.inPage<(string | undefined)[]>('return args[0].map((p) => window.__QUORVANE_APP__.documents.textOf(p));', open);
          const agrees = JSON.stringify(pageFiles) === JSON.stringify(filesOnDisk(vault).filter((p) => !p.split('/').some((s) => s.startsWith('.'))));
          const textsAgree = open.every((p, i) => texts[i] === readFileSync(join(vault, p), 'utf8'));
          console.log(
            `10,000 notes, 1,000 outside writes over 10 s: page busy ${(storm.busyShare * 100).toFixed(1)}% of ${(storm.total / 1000).toFixed(1)} s ` +
              `(goal < 10%), ${storm.over50} stalls over 50 ms, longest ${storm.longest.toFixed(0)} ms; ` +
              `tree equal to the disk afterwards: ${agrees ? 'yes' : 'NO'}, open notes equal to the disk: ${textsAgree ? 'yes' : 'NO'}`,
          );
          expect(agrees && textsAgree).toBe(true);
        }
      } finally {
        await app.stop();
      }
    }
    const [, tiny0] = results[0];
    for (const [label, f] of results) {
      console.log(
        `${label}: start to tree painted ${f.treePaintedMs.toFixed(0)} ms (${label === 'tiny vault' ? 'baseline' : `+${(f.treePaintedMs - tiny0.treePaintedMs).toFixed(0)} ms`}); ` +
          `open a note ${f.openMs.toFixed(0)} ms (${(f.openMs / tiny0.openMs).toFixed(2)}x); ` +
          `expand 300 entries ${f.expandMs.toFixed(0)} ms (${(f.expandMs / tiny0.expandMs).toFixed(2)}x); ` +
          `scroll frames median ${f.scrollMedian.toFixed(1)} ms, p95 ${f.scrollP95.toFixed(1)} ms; ` +
          `PSS ${f.pssMb.toFixed(0)} MB (${f.pssParts})`,
      );
    }
    expect(results).toHaveLength(3);
  } finally {
    removeQuietly(work);
  }
}, 3_600_000);
