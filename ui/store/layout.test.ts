// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { cycleTarget, isOverlayTitleBar, LayoutService, readLayout, storedWidth } from './layout';

beforeEach(() => localStorage.clear());

describe('stored widths and flags', () => {
  it.each([
    [null, 240],
    ['', 240],
    ['150', 240],
    ['abc', 240],
    ['Infinity', 240],
    ['180', 180],
    ['312.5', 312.5],
  ])('a stored width %j starts at %d', (text, width) => {
    expect(storedWidth(text, 240)).toBe(width);
  });

  it('reads flags and widths once from storage', () => {
    localStorage.setItem('quorvane.sidebarCollapsed', '1');
    localStorage.setItem('quorvane.rightSidebarWidth', '300');
    expect(readLayout()).toEqual({ vaultCollapsed: true, linksCollapsed: false, vaultWidth: 240, linksWidth: 300, resizing: false });
  });
});

describe('resizing and collapsing', () => {
  it('snaps shut below 80 pixels and restores the default when shown after a narrow width', () => {
    const layout = new LayoutService();
    layout.applyResize('vault', 120);
    expect(layout.get().vaultWidth).toBe(120);
    expect(localStorage.getItem('quorvane.leftSidebarWidth')).toBe('120');
    expect(readLayout().vaultWidth).toBe(240);  // a narrow width does not outlive the run
    layout.applyResize('vault', 60);
    expect(layout.get().vaultCollapsed).toBe(true);
    expect(localStorage.getItem('quorvane.sidebarCollapsed')).toBe('1');
    layout.toggleVault();
    expect(layout.get()).toMatchObject({ vaultCollapsed: false, vaultWidth: 240 });
    expect(localStorage.getItem('quorvane.sidebarCollapsed')).toBe('0');
    expect(localStorage.getItem('quorvane.leftSidebarWidth')).toBe('240');
  });

  it('keeps a wide width across collapse and show, on each side separately', () => {
    const layout = new LayoutService();
    layout.applyResize('links', 400);
    layout.toggleLinks();
    layout.toggleLinks();
    expect(layout.get()).toMatchObject({ linksCollapsed: false, linksWidth: 400, vaultWidth: 240 });
  });
});

describe('tab cycling over pinned tabs', () => {
  it.each([
    [['A', 'B', 'C'], 'P', 1, 'A'],
    [['A', 'B', 'C'], 'P', -1, 'C'],
    [['A', 'B', 'C'], 'C', 1, 'A'],
    [['A', 'B', 'C'], 'A', -1, 'C'],
    [['A', 'B', 'C'], 'B', 1, 'C'],
    [['A', 'B', 'C'], null, 1, 'A'],
    [[], 'P', 1, null],
    [[], 'P', -1, null],
  ] as const)('tabs %j active %j step %d opens %j', (tabs, active, delta, target) => {
    expect(cycleTarget(tabs, active, delta)).toBe(target);
  });
});

it.each([
  [true, 'Mozilla/5.0 (Macintosh; Intel Mac OS X)', '', true],
  [true, '', 'MacIntel', true],
  [true, 'Mozilla/5.0 (X11; Linux x86_64)', 'Linux', false],
  [false, 'Macintosh', '', false],
])('overlay title bar (desktop %s, %j, %j) is %s', (desktop, ua, platform, overlay) => {
  expect(isOverlayTitleBar(desktop, ua, platform)).toBe(overlay);
});
