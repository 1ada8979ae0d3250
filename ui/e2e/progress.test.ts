// A long task in the real window: moving a folder whose links are rewritten
// in 10,000 notes shows how far it has come on the progress line, and the page
// keeps running while it does. The disk is checked afterwards. (The progress
// line shows only for work that lasts; 2,000 notes now take about as long as
// its delay, so the vault is large enough to outlast it many times over.)
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const NOTES = 10_000;
const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-progress-'));
const vault = join(home, 'Big');
let app: RunningApp;

beforeAll(async () => {
  mkdirSync(join(vault, 'topic'), { recursive: true });
  mkdirSync(join(vault, 'notes'), { recursive: true });
  writeFileSync(join(vault, 'topic/Target.md'), '# Target\n');
  for (let i = 0; i < NOTES; i++) writeFileSync(join(vault, `notes/n${String(i).padStart(5, '0')}.md`), `Note ${i}: see [[topic/Target]].\n`);
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Big');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
  await app.browser.waitUntil(() => app.inPage<boolean>('return window.__QUORVANE_APP__.tree.get().allFiles.length > ' + NOTES + ';'), {
    timeout: WAIT_MS,
  });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`progress-${context.task.name}`);
});

describe('a long link rewrite', () => {
  it('shows its progress and keeps the page running while a folder move rewrites 10,000 notes', { timeout: 8 * WAIT_MS }, async () => {
    const seen = await app.inPage<{ texts: string[]; ms: number; longestGap: number; ticks: number; moved: boolean }>(`
      const texts = [];
      const observer = new MutationObserver(() => {
        const line = document.querySelector('.progress-line');
        const text = line?.textContent?.trim();
        if (text && texts.at(-1) !== text) texts.push(text);
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      // The page's own clock: how long it ever went without running a frame.
      let last = performance.now();
      let longestGap = 0;
      let ticks = 0;
      let running = true;
      const frame = (now) => {
        longestGap = Math.max(longestGap, now - last);
        last = now;
        ticks += 1;
        if (running) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      const started = performance.now();
      const moved = await window.__QUORVANE_APP__.operations.moveItem('topic', 'area');
      const ms = performance.now() - started;
      running = false;
      observer.disconnect();
      return { texts, ms, longestGap, ticks, moved };
    `);
    process.stdout.write(
      `\nfolder move rewriting ${NOTES} notes: ${seen.ms.toFixed(0)} ms, ${seen.ticks} frames, longest gap between frames ${seen.longestGap.toFixed(0)} ms\n` +
        `progress lines: ${seen.texts.join(' | ')}\n`,
    );
    expect(seen.moved).toBe(true);
    expect(seen.texts.some((text) => /^Updating links in [\d,]+ of 10,000 notes…$/.test(text))).toBe(true);
    // The page ran all along rather than freezing until the end.
    expect(seen.longestGap).toBeLessThan(seen.ms);
    await app.browser.waitUntil(() => app.inPage<boolean>("return !document.querySelector('.progress-line');"), { timeout: WAIT_MS });

    expect(existsSync(join(vault, 'area/Target.md'))).toBe(true);
    expect(existsSync(join(vault, 'topic'))).toBe(false);
    expect(readFileSync(join(vault, 'notes/n00000.md'), 'utf8')).toBe('Note 0: see [[Target]].\n');
    expect(readFileSync(join(vault, 'notes/n09999.md'), 'utf8')).toBe('Note 9999: see [[Target]].\n');
  });
});
