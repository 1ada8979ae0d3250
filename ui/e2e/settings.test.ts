import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-settings-'));
const vault = join(home, 'Quorvane');
let app: RunningApp;

beforeAll(async () => {
  mkdirSync(vault, { recursive: true });
  writeFileSync(join(vault, 'note.md'), 'a note');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Settings');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
  await app.inPage('window.__QUORVANE_APP__.editor.setMainView("settings");');
  await app.browser.$('.settings-page').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`settings-${context.task.name}`);
});

const openTab = (label: string) => app.browser.$(`button.settings-nav-item=${label}`).click();

/** Narrows the main column to `width` by widening the vault sidebar beside it; answers the sidebar's width before. */
const narrowMainColumn = (width: number) =>
  app.inPage<number>(
    `const layout = window.__QUORVANE_APP__.layout;
     const before = layout.get().vaultWidth;
     const column = document.querySelector('[data-main-column]').getBoundingClientRect().width;
     layout.applyResize('vault', before + column - args[0]);
     return before;`,
    width,
  );

/** How many lines the text of a button's label takes (its icon aside). */
const labelLines = (text: string) =>
  app.inPage<number>(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === args[0]);
     const words = [...button.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim());
     const tops = words.flatMap((node) => {
       const range = document.createRange();
       range.selectNodeContents(node);
       return [...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top));
     });
     return new Set(tops).size;`,
    text,
  );

describe('the Settings page in the real window', () => {
  it('lines up the Theme fields whether or not they carry a hint', async () => {
    await openTab('Theme');
    const rows = await app.inPage<{ label: string; hint: boolean; labelTop: number; inputTop: number; top: number }[]>(`
      return [...document.querySelectorAll('.theme-color-editor')].map((editor) => ({
        label: editor.querySelector('.theme-color-label span').textContent,
        hint: !!editor.querySelector('.theme-color-hint'),
        top: Math.round(editor.getBoundingClientRect().top),
        labelTop: Math.round(editor.querySelector('.theme-color-label').getBoundingClientRect().top),
        inputTop: Math.round(editor.querySelector('.theme-color-hex').getBoundingClientRect().top),
      }));
    `);
    // Two columns, and rows that mix a field with a hint and one without.
    const byRow = new Map<number, typeof rows>();
    for (const field of rows) byRow.set(field.top, [...(byRow.get(field.top) ?? []), field]);
    expect([...byRow.values()].every((row) => row.length === 2)).toBe(true);
    expect([...byRow.values()].some((row) => row[0].hint !== row[1].hint)).toBe(true);
    for (const [left, right] of byRow.values()) {
      expect(right.labelTop, `${left.label} / ${right.label}: labels`).toBe(left.labelTop);
      expect(right.inputTop, `${left.label} / ${right.label}: fields`).toBe(left.inputTop);
    }
    await app.screenshot('settings-theme');
  });

  it('keeps "Reset all" and "New workspace" on one line in a narrow window', async () => {
    await app.inPage('window.__QUORVANE_APP__.theme.setThemeColor("amber", "#3fa0d0");');
    const sidebarWidth = await narrowMainColumn(520);
    await openTab('Theme');
    await app.browser.$('button=Reset all').waitForDisplayed({ timeout: WAIT_MS });
    expect(await labelLines('Reset all')).toBe(1);
    // The colour fields shrink with the page rather than run out of their box.
    const overflow = await app.inPage<number>(`
      const box = document.querySelector('.theme-custom-box').getBoundingClientRect();
      return Math.max(...[...document.querySelectorAll('.theme-color-inputs')].map((row) => row.getBoundingClientRect().right - box.right));
    `);
    expect(overflow).toBeLessThanOrEqual(0);
    await app.screenshot('settings-theme-narrow');
    await openTab('Workspaces');
    expect(await labelLines('New workspace')).toBe(1);
    await app.screenshot('settings-workspaces-narrow');
    await openTab('General');
    await app.screenshot('settings-general-narrow');
    await app.inPage('window.__QUORVANE_APP__.theme.resetThemeColors();');
    await app.inPage('window.__QUORVANE_APP__.layout.applyResize("vault", args[0]);', sidebarWidth);
  });

  it('draws the keyboard focus ring in the accent colour', async () => {
    await openTab('General');
    // Focus comes from the keyboard: Tab from the selected tab of the navigation.
    await app.browser.$("button.settings-nav-item=General").click();
    await app.browser.keys(['Tab']);
    const ring = await app.inPage<{ tag: string; style: string; color: string; accent: string }>(`
      const probe = document.createElement('span');
      probe.style.color = 'var(--cv-amber)';
      document.body.append(probe);
      const accent = getComputedStyle(probe).color;
      probe.remove();
      const focused = getComputedStyle(document.activeElement);
      return { tag: document.activeElement.tagName, style: focused.outlineStyle, color: focused.outlineColor, accent };
    `);
    expect(ring.tag).toBe('BUTTON');
    expect(ring.style).not.toBe('none');
    expect(ring.color).toBe(ring.accent);
    await app.screenshot('settings-focus-ring');
  });
});
