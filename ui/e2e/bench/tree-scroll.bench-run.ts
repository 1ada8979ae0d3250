// Tree scrolling in the real window at 10,000 and 100,000 notes beside a tiny
// vault (one folder of 400 notes), in one run: frames while the tree scrolls
// 400 pixels a frame, the tree as shipped and with one part of each row's
// drawing taken away (the tree's layout containment, indent guides, icons),
// so the figures show what a frame spends, once the core is quiet. Prints figures beside the tiny
// vault's; asserts only that each was measured and that the rows drawn stay
// a window's worth at every size.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { launchApp, removeQuietly, repoRoot, setUpWorkspace } from '../harness';
import { appPid } from './processes';

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p95 = (values: number[]) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))];

/** What is taken away from each frame, as a style sheet over the page's own. */
const VARIANTS: [string, string][] = [
  ['as shipped', ''],
  ['without layout containment', '.tree { contain: none !important; }'],
  ['without indent guides', '.guide-line { display: none !important; }'],
  ['without icons', '.tree svg { display: none !important; }'],
  ['as shipped, again', ''],
];

/** The process's CPU time in clock ticks. */
function cpuTicks(pid: number): number {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

/** Waits until the core has finished its start-up work (its vault index): under 5% of a core over a second. */
async function coreQuiet(pid: number): Promise<void> {
  for (let i = 0; i < 300; i++) {
    const before = cpuTicks(pid);
    await new Promise((r) => setTimeout(r, 1000));
    if (cpuTicks(pid) - before < 5) return;
  }
}

/** 120 frames, each scrolled 400 pixels further (back to the top every 20), in three rounds. */
const SCROLL = `
  const css = document.createElement('style');
  css.textContent = args[0];
  document.head.appendChild(css);
  const tree = document.querySelector('[role="tree"]');
  const times = [];
  let drawn = 0;
  for (let round = 0; round < 3; round++) {
    tree.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    let last = await new Promise((r) => requestAnimationFrame(r));
    for (let i = 0; i < 120; i++) {
      tree.scrollTop = (i % 20) * 400 + 400;
      const now = await new Promise((r) => requestAnimationFrame(r));
      times.push(now - last);
      last = now;
      drawn = Math.max(drawn, tree.querySelectorAll('[role="treeitem"]').length);
    }
  }
  css.remove();
  return { times, drawn, height: tree.scrollHeight };
`;

interface Scrolled {
  median: number;
  p95: number;
  drawn: number;
  height: number;
}

it('scrolls the tree at the same cost at every vault size', async () => {
  const work = mkdtempSync(join(tmpdir(), 'quorvane-bench-scroll-'));
  const results = new Map<string, Map<string, Scrolled>>();
  try {
    const tiny = join(work, 'tiny');
    mkdirSync(join(tiny, 'big'), { recursive: true });
    for (let i = 0; i < 400; i++) writeFileSync(join(tiny, 'big', `entry ${String(i).padStart(3, '0')}.md`), `# Entry ${i}\n`);
    const vaults: [string, string][] = [['tiny vault', tiny]];
    for (const size of [10_000, 100_000]) {
      const vault = join(work, `notes-${size}`);
      execFileSync(join(repoRoot, 'build', 'bench', 'gen_vault'), [vault, '--notes', String(size)]);
      vaults.push([`${size.toLocaleString('en-US')} notes`, vault]);
    }
    for (const [label, vault] of vaults) {
      const app = await launchApp();
      try {
        await setUpWorkspace(app, vault, label);
        await app.browser.$('[role="treeitem"]').waitForExist({ timeout: 300_000 });
        // Every folder is open: the tree holds a row for each note.
        await app.inPage(`
          for (let i = 0; i < 600 && document.querySelector('[role="tree"]').scrollHeight < 8000; i++) {
            await new Promise((r) => setTimeout(r, 50));
          }
        `);
        await coreQuiet(appPid(app));
        const figures = new Map<string, Scrolled>();
        for (const [name, css] of VARIANTS) {
          const { times, drawn, height } = await app.inPage<{ times: number[]; drawn: number; height: number }>(SCROLL, css);
          figures.set(name, { median: median(times), p95: p95(times), drawn, height });
        }
        results.set(label, figures);
      } finally {
        await app.stop();
      }
    }
    const base = results.get('tiny vault')!.get('as shipped')!;
    for (const [label, figures] of results) {
      for (const [name, f] of figures) {
        console.log(
          `${label}, ${name}: scroll frame median ${f.median.toFixed(1)} ms (${(f.median / base.median).toFixed(2)}x the tiny vault as shipped), ` +
            `p95 ${f.p95.toFixed(1)} ms (${(f.p95 / base.p95).toFixed(2)}x); ${f.drawn} rows drawn of a tree ${Math.round(f.height / 26)} rows tall`,
        );
      }
    }
    expect(results.size).toBe(3);
    for (const figures of results.values()) for (const f of figures.values()) expect(f.drawn).toBeLessThan(120);
  } finally {
    removeQuietly(work);
  }
}, 3_600_000);
