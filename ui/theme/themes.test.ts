// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  COLOR_ICONS_STORAGE_KEY,
  THEME_OVERRIDES_STORAGE_KEY,
  THEME_STORAGE_KEY,
} from '../store/local';
import {
  THEMES,
  THEME_COLOR_DEFAULTS,
  editorThemeFor,
  hasThemeOverrides,
  hexForColorInput,
  isThemeId,
  loadColorIcons,
  loadThemeId,
  loadThemeOverrides,
  mergeThemeColors,
  normalizeHex,
  saveThemeOverrides,
  stripAlpha,
  themeById,
  withAlpha,
  withThemeColor,
  withoutThemeColors,
  type ThemeOverrides,
} from './themes';

beforeEach(() => localStorage.clear());

describe('colour texts', () => {
  it.each([
    ['  abc  ', '#AABBCC'],
    ['#abc', '#AABBCC'],
    ['a1b2c3', '#A1B2C3'],
    ['#C97A4A', '#C97A4A'],
    ['#c97a4a', '#C97A4A'],
    ['\t#FfF\n', '#FFFFFF'],
    ['', null],
    ['   ', null],
    ['#', null],
    ['#12345', null],
    ['#1234', null],
    ['#C97A4A40', null],
    ['##abc', null],
    ['#ggg', null],
    ['# abc', null],
    ['rgb(1,2,3)', null],
  ])('normalizeHex(%j) is %j', (text, expected) => {
    expect(normalizeHex(text)).toBe(expected);
  });

  it.each([
    ['abc', '#AABBCC'],
    ['#C97A4A80', '#C97A4A80'],
    ['#12345', '#12345'],
    ['red', 'red'],
  ])('stripAlpha(%j) is %j', (text, expected) => {
    expect(stripAlpha(text)).toBe(expected);
  });

  it.each([
    ['#C97A4A', '40', '#C97A4A40'],
    ['c97a4a', '1A', '#C97A4A1A'],
    ['#fff', '00', '#FFFFFF00'],
  ])('withAlpha(%j, %j) is %j', (color, alpha, expected) => {
    expect(withAlpha(color, alpha)).toBe(expected);
  });

  it.each([
    ['#C97A4A', '#c97a4a'],
    [' ABC ', '#aabbcc'],
    ['not a colour', '#000000'],
    ['#C97A4A40', '#000000'],
  ])('hexForColorInput(%j) is %j', (text, expected) => {
    expect(hexForColorInput(text)).toBe(expected);
  });
});

describe('theme table', () => {
  it('lists the four palettes in display order with their editor themes and schemes', () => {
    expect(THEMES.map((t) => [t.id, t.name, t.editorThemeId, t.colorScheme])).toEqual([
      ['carbon', 'Carbon', 'quorvane-carbon', 'dark'],
      ['midnight', 'Midnight', 'quorvane-midnight', 'dark'],
      ['paper', 'Paper', 'quorvane-paper', 'light'],
      ['sepia', 'Sepia', 'quorvane-sepia', 'light'],
    ]);
    expect(themeById('sepia').swatches).toEqual(['#F2E6D0', '#E8D7B8', '#A6531C']);
  });

  it.each([
    ['midnight', true, 'midnight'],
    ['carbon', true, 'carbon'],
    ['Midnight', false, 'carbon'],
    ['solarized', false, 'carbon'],
    ['', false, 'carbon'],
    [null, false, 'carbon'],
  ])('%j: isThemeId %s, themeById gives %s', (id, known, resolved) => {
    expect(isThemeId(id)).toBe(known);
    expect(themeById(id).id).toBe(resolved);
  });
});

describe('merging overrides', () => {
  it.each<[string, Parameters<typeof mergeThemeColors>[1], Partial<Record<string, string>>]>([
    ['no overrides', undefined, {}],
    ['null overrides', null, {}],
    ['one field', { amber: '#FF0000' }, { amber: '#FF0000' }],
    ['two fields', { bg: '#000000', teal: '#00FF00' }, { bg: '#000000', teal: '#00FF00' }],
    // Stored values are taken as they are, but only for the eight fields and only texts.
    ['unknown keys and non-texts', { nope: '#123456', text: 5 } as never, {}],
  ])('%s', (_, overrides, changed) => {
    expect(mergeThemeColors('paper', overrides)).toEqual({ ...THEME_COLOR_DEFAULTS.paper, ...changed });
  });

  it('never changes the defaults it starts from', () => {
    mergeThemeColors('carbon', { bg: '#000000' });
    expect(THEME_COLOR_DEFAULTS.carbon.bg).toBe('#16171B');
  });

  it.each([
    [undefined, false],
    [null, false],
    [{}, false],
    [[], false],
    ['#FFFFFF', false],
    [{ bg: '#000000' }, true],
  ])('hasThemeOverrides(%j) is %s', (map, expected) => {
    expect(hasThemeOverrides(map)).toBe(expected);
  });
});

describe('override bookkeeping', () => {
  const paperOnly: ThemeOverrides = { paper: { amber: '#FF0000' } };

  it.each<[string, ThemeOverrides, Parameters<typeof withThemeColor>[1], Parameters<typeof withThemeColor>[2], string, ThemeOverrides | null]>([
    ['stores a new colour normalised', {}, 'carbon', 'amber', 'f00', { carbon: { amber: '#FF0000' } }],
    ['keeps other themes apart', paperOnly, 'sepia', 'bg', '#000', { ...paperOnly, sepia: { bg: '#000000' } }],
    ['adds a second field', paperOnly, 'paper', 'teal', '#00ff00', { paper: { amber: '#FF0000', teal: '#00FF00' } }],
    ['the default in lower case stores nothing', {}, 'carbon', 'bg', '#16171b', {}],
    ['the default removes that field', { carbon: { bg: '#000000', text: '#FFFFFF' } }, 'carbon', 'bg', '#16171B', { carbon: { text: '#FFFFFF' } }],
    ['the last field removed drops the entry', paperOnly, 'paper', 'amber', '#B8612C', {}],
    ['an unreadable colour is refused', paperOnly, 'paper', 'amber', '#12345', null],
    ['a stored non-object entry starts afresh', { carbon: 'junk' } as never, 'carbon', 'bg', '#000000', { carbon: { bg: '#000000' } }],
  ])('%s', (_, map, id, key, value, expected) => {
    const before = JSON.stringify(map);
    expect(withThemeColor(map, id, key, value)).toEqual(expected);
    expect(JSON.stringify(map)).toBe(before);
  });

  it('clearing one theme leaves the others', () => {
    const map: ThemeOverrides = { paper: { bg: '#000000' }, sepia: { bg: '#111111' } };
    expect(withoutThemeColors(map, 'paper')).toEqual({ sepia: { bg: '#111111' } });
    expect(map.paper).toEqual({ bg: '#000000' });
  });

  it.each([
    ['quorvane-carbon', {}],
    ['quorvane-custom', { carbon: { bg: '#000000' } }],
    ['quorvane-carbon', { paper: { bg: '#000000' } }],
    ['quorvane-carbon', { carbon: {} }],
  ])('the editor theme is %s with %j', (expected, overrides) => {
    expect(editorThemeFor('carbon', overrides)).toBe(expected);
  });
});

describe('stored preferences', () => {
  it.each([
    ['absent', null, {}],
    ['not JSON', '{oops', {}],
    ['an array', '[1,2]', {}],
    ['a number', '42', {}],
    ['null', 'null', {}],
    ['an object', '{"paper":{"bg":"#000000"}}', { paper: { bg: '#000000' } }],
  ])('overrides stored as %s load as %j', (_, raw, expected) => {
    if (raw !== null) localStorage.setItem(THEME_OVERRIDES_STORAGE_KEY, raw);
    expect(loadThemeOverrides()).toEqual(expected);
  });

  it('saves overrides as JSON that loads back', () => {
    const map: ThemeOverrides = { sepia: { teal: '#010203' } };
    saveThemeOverrides(map);
    expect(JSON.parse(localStorage.getItem(THEME_OVERRIDES_STORAGE_KEY)!)).toEqual(map);
    expect(loadThemeOverrides()).toEqual(map);
  });

  it.each([
    [null, 'carbon'],
    ['paper', 'paper'],
    ['bogus', 'carbon'],
  ])('stored theme %j loads as %s', (raw, expected) => {
    if (raw !== null) localStorage.setItem(THEME_STORAGE_KEY, raw);
    expect(loadThemeId()).toBe(expected);
  });

  it.each([
    [null, false],
    ['1', true],
    ['0', false],
    ['true', false],
  ])('coloured icons stored as %j load as %s', (raw, expected) => {
    if (raw !== null) localStorage.setItem(COLOR_ICONS_STORAGE_KEY, raw);
    expect(loadColorIcons()).toBe(expected);
  });
});
