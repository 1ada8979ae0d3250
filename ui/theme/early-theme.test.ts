// @vitest-environment jsdom
// The first frame: the inline script in the page's head puts the stored theme
// id on the root, and the stylesheet turns that attribute into the palette.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { THEME_STORAGE_KEY } from '../store/local';
import { EARLY_THEME_SCRIPT } from './early-theme-script';
import { THEMES, THEME_COLOR_DEFAULTS, THEME_COLOR_FIELDS, type ThemeId } from './themes';

const root = document.documentElement;
const runScript = () => new Function(EARLY_THEME_SCRIPT)();

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute('data-theme');
});
afterEach(() => vi.restoreAllMocks());

describe('early theme script', () => {
  it.each([
    ['midnight', 'midnight'],
    ['paper', 'paper'],
    // Not checked here: the stylesheet treats unknown ids as Carbon.
    ['solarized', 'solarized'],
    [null, null],
  ])('stored %j sets data-theme %j', (stored, expected) => {
    if (stored !== null) localStorage.setItem(THEME_STORAGE_KEY, stored);
    runScript();
    expect(root.getAttribute('data-theme')).toBe(expected);
  });

  it('shrugs off a storage that refuses to be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(runScript).not.toThrow();
    expect(root.hasAttribute('data-theme')).toBe(false);
  });

  it('is a single self-contained statement that can sit in an inline script tag', () => {
    expect(EARLY_THEME_SCRIPT).not.toMatch(/<\/script/i);
    expect(EARLY_THEME_SCRIPT).not.toMatch(/\bimport\b|\bexport\b/);
  });
});

// The stylesheet, read as its blocks of custom properties per selector.
function stylesheetBlocks(): Map<string, Record<string, string>> {
  // Read from disk: the test runner hands CSS imports over empty.
  const file = join(dirname(fileURLToPath(import.meta.url)), 'theme.css');
  const css = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
  const blocks = new Map<string, Record<string, string>>();
  for (const [, selector, body] of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const declarations: Record<string, string> = {};
    for (const [, name, value] of body.matchAll(/([\w-]+)\s*:\s*([^;]+);/g)) declarations[name] = value.trim();
    blocks.set(selector.trim().replace(/\s+/g, ' '), declarations);
  }
  return blocks;
}

function paletteOf(declarations: Record<string, string> | undefined) {
  return Object.fromEntries(
    THEME_COLOR_FIELDS.map(({ key, variable }) => [key, declarations?.[variable]?.toUpperCase()]),
  );
}

describe('theme stylesheet', () => {
  const blocks = stylesheetBlocks();
  const fallback = blocks.get('html:root');

  it('gives a root with no known theme Carbon, a dark scheme and the fixed colours', () => {
    expect(paletteOf(fallback)).toEqual(THEME_COLOR_DEFAULTS.carbon);
    expect(fallback?.['color-scheme']).toBe('dark');
    expect(fallback?.['--cv-red']?.toUpperCase()).toBe('#F87171');
    expect(fallback?.['--cv-placeholder']?.toUpperCase()).toBe('#9CA3AF');
    expect(fallback?.['--cv-backdrop']).toBe('rgba(0, 0, 0, 0.4)');
    expect(fallback?.['--cv-backdrop-strong']).toBe('rgba(0, 0, 0, 0.5)');
  });

  it.each(THEMES.filter((t) => t.id !== 'carbon').map((t) => [t.id, t.colorScheme] as [ThemeId, string]))(
    'keys %s by data-theme with its defaults and a %s scheme',
    (id, scheme) => {
      const block = blocks.get(`:root[data-theme='${id}']`);
      expect(paletteOf(block)).toEqual(THEME_COLOR_DEFAULTS[id]);
      expect(block?.['color-scheme']).toBe(scheme);
    },
  );

  it('paints a stored Midnight from the first frame', () => {
    localStorage.setItem(THEME_STORAGE_KEY, 'midnight');
    runScript();
    const block = blocks.get(`:root[data-theme='${root.getAttribute('data-theme')}']`);
    expect(block?.['--cv-bg']?.toUpperCase()).toBe('#0E1116');
  });
});
