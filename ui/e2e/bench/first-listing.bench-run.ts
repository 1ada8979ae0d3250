// The first listing of a 100,000-file vault in the real window: what the
// progress line said while it ran, how long the listing took and the longest
// the page went without a frame meanwhile. Prints figures; asserts only that
// the tree came, and that a listing long enough to need the progress line
// (it shows after 300 ms) showed one.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { launchApp, removeQuietly, repoRoot, setUpWorkspace } from '../harness';

it('shows the first listing of 100,000 files as it goes', { timeout: 900_000 }, async () => {
  const work = mkdtempSync(join(tmpdir(), 'quorvane-bench-listing-'));
  const vault = join(work, 'files-100k');
  execFileSync(join(repoRoot, 'build', 'bench', 'gen_vault'), [vault, '--notes', '100000', '--seed', '7']);
  const app = await launchApp();
  try {
    await app.inPage(`
      window.__listing = { texts: [], started: performance.now(), longestGap: 0, done: 0 };
      const record = window.__listing;
      new MutationObserver(() => {
        const text = document.querySelector('.progress-line')?.textContent?.trim();
        if (text && record.texts.at(-1) !== text) record.texts.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
      let last = performance.now();
      const frame = (now) => {
        record.longestGap = Math.max(record.longestGap, now - last);
        last = now;
        if (!document.querySelector('[role="treeitem"]')) requestAnimationFrame(frame);
        else record.done = now - record.started;
      };
      requestAnimationFrame(frame);
    `);
    await setUpWorkspace(app, vault, 'Large');
    await app.browser.$('[role="treeitem"]').waitForExist({ timeout: 600_000 });
    const seen = await app.inPage<{ texts: string[]; done: number; longestGap: number }>('return window.__listing;');
    process.stdout.write(
      `\n100,000 files, first listing to the tree: ${seen.done.toFixed(0)} ms, longest gap between frames ${seen.longestGap.toFixed(0)} ms\n` +
        `progress lines: ${seen.texts.join(' | ') || '(none)'}\n`,
    );
    // Shown after 300 ms and looked at every 200 ms: a listing past a second must have shown it.
    if (seen.done > 1000) expect(seen.texts.length).toBeGreaterThan(0);
  } finally {
    await app.stop();
    removeQuietly(work);
  }
});
