import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

// More tabs than the bar can show: 24 notes of long names, all kept open.
const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-tabs-'));
const vault = join(home, 'Quorvane');
const names = Array.from({ length: 24 }, (_, i) => `note ${String(i + 1).padStart(2, '0')} with a rather long name.md`);
let app: RunningApp;

beforeAll(async () => {
  mkdirSync(vault, { recursive: true });
  for (const name of names) writeFileSync(join(vault, name), name);
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Tabs');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
  await app.inPage(
    'const s = window.__QUORVANE_APP__; await s.watch.refreshFromDisk(); for (const p of args[0]) await s.editor.openFile(p, true);',
    names,
  );
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`tabs-${context.task.name}`);
});

interface Strip {
  active: string;
  /** The active tab's edges and the strip's, in window pixels. */
  tab: [number, number];
  view: [number, number];
  scrollLeft: number;
  overflow: number;
}

const strip = () =>
  app.inPage<Strip>(`
    const scroller = document.querySelector('.tab-scroller');
    const tab = scroller.querySelector('[role="tab"][aria-selected="true"]');
    const a = tab.getBoundingClientRect();
    const v = scroller.getBoundingClientRect();
    return { active: tab.querySelector('.tab-name').textContent, tab: [a.left, a.right], view: [v.left, v.right],
      scrollLeft: scroller.scrollLeft, overflow: scroller.scrollWidth - scroller.clientWidth };
  `);

/** The active tab lies wholly inside the strip's visible part. */
const fullyShown = (s: Strip) => s.tab[0] >= s.view[0] - 0.5 && s.tab[1] <= s.view[1] + 0.5;

describe('the tab bar in the real window', () => {
  it('keeps the active tab in view while Ctrl+Tab and Ctrl+Shift+Tab cycle through overflowing tabs', async () => {
    const opened = await strip();
    expect(opened.overflow).toBeGreaterThan(1000);  // far more tabs than room
    expect(opened.active).toBe(names[23]);
    expect(fullyShown(opened)).toBe(true);

    await app.browser.$('body').click();
    const steps: [string[], string][] = [
      [['Control', 'Tab'], names[0]],  // wraps to the first tab, at the far left
      [['Control', 'Tab'], names[1]],
      [['Control', 'Shift', 'Tab'], names[0]],
      [['Control', 'Shift', 'Tab'], names[23]],  // and back to the far right
      [['Control', 'Shift', 'Tab'], names[22]],
    ];
    for (const [keys, expected] of steps) {
      await app.browser.keys(keys);
      await app.browser.waitUntil(async () => (await strip()).active === expected, {
        timeout: WAIT_MS,
        timeoutMsg: `${keys.join('+')} did not reach ${expected}`,
      });
      const now = await strip();
      expect(fullyShown(now), `${expected} is cut off: tab ${now.tab}, strip ${now.view}`).toBe(true);
    }
    // Twelve steps on from the end, one key at a time: every tab on the way is shown.
    await app.browser.keys(['Control', 'Tab']);  // to the last tab
    for (let i = 0; i < 12; i++) {
      await app.browser.keys(['Control', 'Tab']);
      await app.browser.waitUntil(async () => (await strip()).active === names[i], { timeout: WAIT_MS });
      expect(fullyShown(await strip()), names[i]).toBe(true);
    }
  });

  it('scrolls the strip with the mouse wheel, without changing the active tab', async () => {
    await app.inPage('await window.__QUORVANE_APP__.editor.openFile(args[0], true);', names[0]);
    await app.browser.waitUntil(async () => (await strip()).scrollLeft === 0, { timeout: WAIT_MS });
    const scroller = await app.browser.$('.tab-scroller').getElement();
    await app.browser.action('wheel').scroll({ origin: scroller, deltaY: 300 }).perform();
    await app.browser.waitUntil(async () => (await strip()).scrollLeft > 0, { timeout: WAIT_MS, timeoutMsg: 'the wheel did not scroll the strip' });
    const down = await strip();
    expect(down.active).toBe(names[0]);
    await app.screenshot('tabs-wheel-scrolled');

    await app.browser.action('wheel').scroll({ origin: scroller, deltaY: -300 }).perform();
    await app.browser.waitUntil(async () => (await strip()).scrollLeft < down.scrollLeft, { timeout: WAIT_MS, timeoutMsg: 'the wheel did not scroll back' });
  });

  it('lights a hovered tab up without making it look active', async () => {
    await app.inPage('await window.__QUORVANE_APP__.editor.openFile(args[0], true);', names[1]);
    const hovered = app.browser.$(`[role="tab"][title="${names[0]}"]`);
    await hovered.moveTo();
    const look = (selector: string) =>
      app.inPage<{ background: string; shadow: string; color: string }>(
        `const s = getComputedStyle(document.querySelector(args[0]));
         return { background: s.backgroundColor, shadow: s.boxShadow, color: s.color };`,
        selector,
      );
    const resting = await look(`[role="tab"][title="${names[2]}"]`);
    const active = await look('[role="tab"][aria-selected="true"]');
    await app.browser.waitUntil(async () => (await look(`[role="tab"][title="${names[0]}"]`)).color !== resting.color, {
      timeout: WAIT_MS,
      timeoutMsg: 'the hovered tab did not light up',
    });
    const hover = await look(`[role="tab"][title="${names[0]}"]`);
    expect(hover.color).toBe(active.color);
    expect(hover.background).not.toBe(active.background);
    expect(hover.shadow).toBe('none');
    expect(active.shadow).not.toBe('none');
    await app.screenshot('tabs-hovered');
  });
});
