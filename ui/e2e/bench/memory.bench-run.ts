// Memory that comes back: the PSS of the app's three processes (quorvane,
// WebKitWebProcess, WebKitNetworkProcess) at start, after 20 quick-switcher
// searches, after 10 opens, after a move with its link rewriting, and after 90 s
// idle, on a tiny vault and generated vaults of 10,000 and 100,000 notes in one
// run (the tiny vault is the baseline). QUORVANE_BENCH_SIZES=25,10000 picks sizes.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { launchApp, removeQuietly, repoRoot, setUpWorkspace, waitFor, type RunningApp } from '../harness';
import { appPid, descendants, processName, pssKb, rollupKb } from './processes';

const SIZES = (process.env.QUORVANE_BENCH_SIZES ?? '25,10000,100000').split(',').map(Number);
const IDLE_MS = 90_000;
// Twenty queries as people type them: words, two words, tags, a one-character query, names and nothing.
const QUERIES = [
  'meeting', 'garden window', '#paper', 'zzzz', '.', 'river', 'draft plan', '#summer', 'signal', 'e',
  'market review', 'note', 'thread', '#release', 'table query', 'vault', 'idea', 'no such words', 'design', 'window',
];

type Phase = 'start' | 'after 20 searches' | 'after 10 opens' | 'after 10 opens and a move' | 'after 90 s idle';

/** One field of a process's smaps_rollup, in KB (0 once it is gone). */
interface Figures {
  core: number;
  web: number;
  network: number;
  /** Anonymous memory (the heaps) of the core and the web process: what each holds itself, whatever else maps its libraries. */
  coreAnon: number;
  webAnon: number;
}

/**
 * PSS in MB of the app and its two WebKit helpers. PSS shares a library's
 * pages among every process that maps it, so other WebKit programs on the
 * machine move it; the anonymous figures do not move with them.
 */
function threeProcesses(app: RunningApp): Figures {
  const root = appPid(app);
  const kb = { core: pssKb(root), web: 0, network: 0, coreAnon: rollupKb(root, 'Anonymous'), webAnon: 0 };
  for (const pid of descendants(root)) {
    const name = processName(pid);
    if (name === null) continue;
    if (name.startsWith('WebKitWebProces')) {
      kb.web += pssKb(pid);
      kb.webAnon += rollupKb(pid, 'Anonymous');
    } else if (name.startsWith('WebKitNetworkPr')) kb.network += pssKb(pid);
  }
  return { core: kb.core / 1024, web: kb.web / 1024, network: kb.network / 1024, coreAnon: kb.coreAnon / 1024, webAnon: kb.webAnon / 1024 };
}

/** Answers how long the search itself took (ms), so a change for memory can be seen not to cost speed. */
async function switcherSearch(app: RunningApp, query: string): Promise<number> {
  // The first row the switcher must show, from the same search, so the wait ends when its rows are there.
  return app.inPage<number>(
    `const session = window.__QUORVANE_APP__;
     const began = performance.now();
     const expected = (await session.finder.searchVault(args[0], 25, 'bench'))[0]?.path ?? null;
     const searched = performance.now() - began;
     session.overlays.setOverlay('quickSwitcherOpen', true);
     const frame = () => new Promise((r) => requestAnimationFrame(r));
     for (let i = 0; !document.querySelector('.switcher-input') && i < 600; i++) await frame();
     const input = document.querySelector('.switcher-input');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, args[0]);
     input.dispatchEvent(new Event('input', { bubbles: true }));
     const shown = () => expected === null
       ? document.querySelector('.switcher-empty')?.textContent === 'No matches'
       : document.querySelector('.switcher-row .switcher-path')?.textContent === expected;
     const start = performance.now();
     while (!shown()) {
       if (performance.now() - start > 120000) throw new Error('the switcher never showed its rows for ' + args[0]);
       await frame();
     }
     session.overlays.setOverlay('quickSwitcherOpen', false);
     return searched;`,
    query,
  );
}

it('gives memory back after searches, opens and a move', { timeout: 3_600_000 }, async () => {
  const work = mkdtempSync(join(tmpdir(), 'quorvane-bench-memory-'));
  const rows: string[] = [];
  const speeds: string[] = [];
  try {
    for (const size of SIZES) {
      const vault = join(work, `notes-${size}`);
      execFileSync(join(repoRoot, 'build', 'bench', 'gen_vault'), [vault, '--notes', String(size)]);
      const files = JSON.parse(
        execFileSync(join(repoRoot, 'build', 'quorvane-cli'), ['--vault', vault, 'list_files'], { maxBuffer: 1 << 28 }).toString(),
      ) as string[];
      const notes = files.filter((f) => f.endsWith('.md'));
      const app = await launchApp();
      const figures = new Map<Phase, Figures>();
      try {
        await setUpWorkspace(app, vault, `${size}`);
        await app.browser.$('[role="treeitem"]').waitForExist({ timeout: 600_000 });
        figures.set('start', threeProcesses(app));

        const searches: number[] = [];
        for (const query of QUERIES) searches.push(await switcherSearch(app, query));
        const sorted = [...searches].sort((a, b) => a - b);
        speeds.push(`${size.toLocaleString('en-US')} notes: the 20 searches took ${searches.reduce((a, b) => a + b, 0).toFixed(0)} ms, median ${sorted[10].toFixed(0)} ms`);
        figures.set('after 20 searches', threeProcesses(app));

        const opened = Array.from({ length: 10 }, (_, i) => notes[Math.floor(((i + 0.5) * notes.length) / 10)]);
        for (const path of opened) {
          await app.inPage('await window.__QUORVANE_APP__.editor.openFile(args[0], true);', path);
          await waitFor(() => app.inPage<boolean>('return document.querySelector(".note-path")?.textContent === args[0];', path), { what: `${path} shown` });
        }
        figures.set('after 10 opens', threeProcesses(app));
        const target = opened[4];
        const moved = target.replace(/[^/]*$/, 'Moved note.md');
        expect(await app.inPage<boolean>('return window.__QUORVANE_APP__.operations.moveItem(args[0], args[1]);', target, moved)).toBe(true);
        await waitFor(() => existsSync(join(vault, moved)) && !existsSync(join(vault, target)), { what: 'the move on disk' });
        figures.set('after 10 opens and a move', threeProcesses(app));

        // Idle as the user reading would leave it; nothing is awaited but the time itself.
        await new Promise((r) => setTimeout(r, IDLE_MS));
        figures.set('after 90 s idle', threeProcesses(app));
      } finally {
        await app.stop();
      }
      for (const [phase, m] of figures) {
        rows.push(
          `| ${size.toLocaleString('en-US')} | ${phase} | ${(m.core + m.web + m.network).toFixed(0)} MB | ${m.core.toFixed(0)} MB | ${m.web.toFixed(0)} MB | ${m.network.toFixed(0)} MB | ${m.coreAnon.toFixed(0)} MB | ${m.webAnon.toFixed(0)} MB |`,
        );
      }
      expect(figures.size).toBe(5);
      removeQuietly(vault);
    }
  } finally {
    console.log(
      ['', 'Memory (PSS) of the three processes', '| notes | when | PSS, total | quorvane | WebKitWebProcess | WebKitNetworkProcess | anonymous: quorvane | WebKitWebProcess |', '| --- | --- | --- | --- | --- | --- | --- | --- |', ...rows, '', ...speeds, ''].join('\n'),
    );
    removeQuietly(work);
  }
});
