// Finding notes in the real window at 10,000 and 100,000 notes, beside
// `rg -l -i` on the same warm vault in the same run: a search from the query
// to its rows painted, the links record of a note that 100 notes link to, a
// move of that note with its link rewriting, the frames of the window while a
// search of the whole vault runs, and, once at 10,000 notes, the design it
// replaces (every file read through the bridge, one after another). Prints
// figures; asserts only that each was measured and that the disk is right.
import { execFileSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { launchApp, removeQuietly, repoRoot, setUpWorkspace } from '../harness';
import { appMemory } from './processes';

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// The last holds nearly every note: what a near-universal query answers and how the window bears it.
const QUERIES = ['meeting', 'zzzz', '#paper', 'garden window', '.'];

function rgMs(vault: string, query: string): number | null {
  const times: number[] = [];
  for (let i = 0; i < 6; i++) {
    const t = performance.now();
    try {
      execFileSync('rg', ['-l', '-i', '--', query, vault], { stdio: 'ignore' });
    } catch (error) {
      // Status 1 means "nothing found"; no rg at all means no floor.
      if ((error as { status?: number }).status !== 1) return null;
    }
    if (i > 0) times.push(performance.now() - t);
  }
  return median(times);
}

it('finds notes fast at 10,000 and 100,000 notes', { timeout: 2_400_000 }, async () => {
  const work = mkdtempSync(join(tmpdir(), 'quorvane-bench-finding-'));
  const lines: string[] = [];
  try {
    for (const size of [10_000, 100_000]) {
      const vault = join(work, `notes-${size}`);
      execFileSync(join(repoRoot, 'build', 'bench', 'gen_vault'), [vault, '--notes', String(size)]);
      const files = JSON.parse(
        execFileSync(join(repoRoot, 'build', 'quorvane-cli'), ['--vault', vault, 'list_files'], { maxBuffer: 1 << 28 }).toString(),
      ) as string[];
      const notes = files.filter((f) => f.endsWith('.md'));
      const target = notes[Math.floor(notes.length / 2)];
      const stem = target.slice(target.lastIndexOf('/') + 1, -3);
      const linking = notes.filter((f) => f !== target).filter((_, i) => i % 7 === 0).slice(0, 100);
      for (const note of linking) appendFileSync(join(vault, note), `\nSee [[${stem}]].\n`);

      const app = await launchApp();
      try {
        await setUpWorkspace(app, vault, `${size}`);
        await app.browser.$('[role="treeitem"]').waitForExist({ timeout: 300_000 });
        const label = `${size.toLocaleString('en-US')} notes`;

        // A search from its start (after the typing wait) to the frame that shows its rows' data.
        for (const query of QUERIES) {
          const times = await app.inPage<number[]>(`
            const finder = window.__QUORVANE_APP__.finder;
            const times = [];
            for (let i = 0; i < 6; i++) {
              const t = performance.now();
              await finder.searchVault(args[0], 25, 'bench');
              await new Promise((r) => requestAnimationFrame(r));
              if (i > 0) times.push(performance.now() - t);
            }
            return times;
          `, query);
          // The quick switcher itself: from the query put into its field to its rows painted,
          // the 120 ms typing wait included.
          const typed = await app.inPage<{ times: number[]; longest: number }>(`
            const session = window.__QUORVANE_APP__;
            const expected = (await session.finder.searchVault(args[0], 25, 'bench'))[0]?.path ?? null;
            session.overlays.setOverlay('quickSwitcherOpen', true);
            const frame = () => new Promise((r) => requestAnimationFrame(r));
            for (let i = 0; !document.querySelector('.switcher-input') && i < 100; i++) await frame();
            const input = document.querySelector('.switcher-input');
            const setValue = (value) => {
              Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
              input.dispatchEvent(new Event('input', { bubbles: true }));
            };
            const shown = () => {
              const first = document.querySelector('.switcher-row .switcher-path');
              if (expected === null) return document.querySelector('.switcher-empty')?.textContent === 'No matches';
              return first !== null && first.textContent === expected;
            };
            const times = [];
            let longest = 0;
            for (let i = 0; i < 6; i++) {
              setValue('');
              await new Promise((r) => setTimeout(r, 300));
              const t = performance.now();
              setValue(args[0]);
              let now = t;
              while (!shown() && now - t < 20000) {
                const next = await frame();
                if (i > 0) longest = Math.max(longest, next - now);
                now = next;
              }
              if (i > 0) times.push(now - t);
            }
            session.overlays.setOverlay('quickSwitcherOpen', false);
            return { times, longest };
          `, query);
          const rg = rgMs(vault, query);
          const ms = median(times);
          const shown = median(typed.times);
          lines.push(
            `${label}  search ${JSON.stringify(query).padEnd(16)} ${ms.toFixed(0).padStart(5)} ms   rg -l -i ${rg === null ? '  n/a' : rg.toFixed(0).padStart(5)} ms   ratio ${rg ? (ms / rg).toFixed(2) : 'n/a'}   switcher typed → rows ${shown.toFixed(0)} ms (120 ms of it the typing wait), longest frame ${typed.longest.toFixed(0)} ms`,
          );
          expect(ms).toBeGreaterThan(0);
        }

        const links = await app.inPage<{ ms: number; backlinks: number }>(`
          const finder = window.__QUORVANE_APP__.finder;
          const times = [];
          let backlinks = 0;
          for (let i = 0; i < 6; i++) {
            const t = performance.now();
            backlinks = (await finder.linksFor(args[0])).backlinks.length;
            if (i > 0) times.push(performance.now() - t);
          }
          times.sort((a, b) => a - b);
          return { ms: times[Math.floor(times.length / 2)], backlinks };
        `, target);
        lines.push(`${label}  linksFor (${links.backlinks} backlinks)   ${links.ms.toFixed(0).padStart(5)} ms`);
        expect(links.backlinks).toBeGreaterThanOrEqual(100);

        // The whole move as the sidebar does it: rewriting, moving, the tree listed again.
        const moved = target.replace(/[^/]*$/, `Moved ${stem}.md`);
        const moves = await app.inPage<number[]>(`
          const session = window.__QUORVANE_APP__;
          const times = [];
          let [from, to] = args;
          for (let i = 0; i < 4; i++) {
            const t = performance.now();
            if (!(await session.operations.moveItem(from, to))) throw new Error('move failed');
            times.push(performance.now() - t);
            [from, to] = [to, from];
          }
          return times;
        `, target, moved);
        lines.push(`${label}  move with link rewriting       ${median(moves).toFixed(0).padStart(5)} ms`);
        expect(existsSync(join(vault, target))).toBe(true);
        expect(readFileSync(join(vault, linking[0]), 'utf8')).toContain(`[[${stem}]]`);

        // Frames while a search reads the whole vault (a query that matches nothing).
        const frames = await app.inPage<{ longest: number; over50: number; count: number }>(`
          const finder = window.__QUORVANE_APP__.finder;
          const gaps = [];
          let running = true;
          let last = await new Promise((r) => requestAnimationFrame(r));
          const tick = (now) => { gaps.push(now - last); last = now; if (running) requestAnimationFrame(tick); };
          requestAnimationFrame(tick);
          await finder.searchVault('no such words anywhere', 25, 'bench');
          running = false;
          await new Promise((r) => setTimeout(r, 50));
          return { longest: Math.max(0, ...gaps), over50: gaps.filter((g) => g > 50).length, count: gaps.length };
        `);
        lines.push(`${label}  frames during a whole-vault search: ${frames.count}, longest ${frames.longest.toFixed(0)} ms, over 50 ms: ${frames.over50}`);
        const memory = appMemory(app);
        lines.push(`${label}  memory (PSS) after the searches: ${memory.totalMb} MB (${memory.parts})`);

        if (size === 10_000) {
          // The design this replaces: the page reads every text file through the bridge, one after another.
          const baseline = await app.inPage<number>(`
            const files = await client.listFiles();
            const t = performance.now();
            for (const path of files) {
              if (/\\.(png|jpe?g|gif|webp|svg|ico|pdf|zip|woff2?|ttf)$/i.test(path)) continue;
              try { (await client.readFile(path)).toLowerCase().includes('meeting'); } catch {}
            }
            return performance.now() - t;
          `);
          lines.push(`${label}  the page reading every file through the bridge (one search, before): ${baseline.toFixed(0)} ms`);
        }
      } finally {
        await app.stop();
      }
    }
  } finally {
    console.log(`\nFinding notes in the window\n${lines.join('\n')}\n`);
    removeQuietly(work);
  }
});
