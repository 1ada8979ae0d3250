// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  COLOR_ICONS_STORAGE_KEY,
  THEME_OVERRIDES_STORAGE_KEY,
  THEME_STORAGE_KEY,
} from '../store/local';
import { THEME_COLOR_DEFAULTS, THEME_COLOR_FIELDS } from './themes';
import { ThemeService } from './theme-service';

const root = document.documentElement;

function inlineColors(): Record<string, string> {
  return Object.fromEntries(THEME_COLOR_FIELDS.map(({ key, variable }) => [key, root.style.getPropertyValue(variable)]));
}

function storedOverrides(): unknown {
  return JSON.parse(localStorage.getItem(THEME_OVERRIDES_STORAGE_KEY) ?? 'null');
}

function started(): ThemeService {
  const service = new ThemeService();
  service.start();
  return service;
}

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute('data-theme');
  root.removeAttribute('style');
});

describe('starting', () => {
  it.each([
    ['nothing stored', {}, 'carbon', false, false],
    ['a stored theme', { [THEME_STORAGE_KEY]: 'midnight' }, 'midnight', false, false],
    ['an unknown stored theme', { [THEME_STORAGE_KEY]: 'solarized' }, 'carbon', false, false],
    ['icons on', { [COLOR_ICONS_STORAGE_KEY]: '1' }, 'carbon', true, false],
    ['icons stored as "yes"', { [COLOR_ICONS_STORAGE_KEY]: 'yes' }, 'carbon', false, false],
    ['unreadable overrides', { [THEME_OVERRIDES_STORAGE_KEY]: '{' }, 'carbon', false, false],
    [
      'overrides for the stored theme',
      { [THEME_STORAGE_KEY]: 'paper', [THEME_OVERRIDES_STORAGE_KEY]: '{"paper":{"bg":"#000000"}}' },
      'paper',
      false,
      true,
    ],
    [
      'overrides for another theme only',
      { [THEME_STORAGE_KEY]: 'sepia', [THEME_OVERRIDES_STORAGE_KEY]: '{"paper":{"bg":"#000000"}}' },
      'sepia',
      false,
      false,
    ],
  ])('with %s', (_, stored, themeId, colorIcons, custom) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    const state = started().get();
    expect(state.themeId).toBe(themeId);
    expect(state.colorIcons).toBe(colorIcons);
    expect(state.hasCustomColors).toBe(custom);
    expect(root.getAttribute('data-theme')).toBe(themeId);
  });

  it('replaces an unknown id the early script put on the root', () => {
    root.setAttribute('data-theme', 'solarized');
    localStorage.setItem(THEME_STORAGE_KEY, 'solarized');
    started();
    expect(root.getAttribute('data-theme')).toBe('carbon');
  });

  it('touches nothing on the page before it starts', () => {
    const service = new ThemeService();
    service.setThemeId('paper');
    service.setThemeColor('bg', '#000000');
    expect(root.hasAttribute('data-theme')).toBe(false);
    expect(root.getAttribute('style')).toBeNull();
    expect(service.get().themeColors.bg).toBe('#000000');
  });
});

describe('applying the palette to the page', () => {
  it('leaves colours to the stylesheet without overrides and sets the colour scheme', () => {
    const service = started();
    expect(inlineColors()).toEqual(Object.fromEntries(THEME_COLOR_FIELDS.map(({ key }) => [key, ''])));
    expect(root.style.getPropertyValue('color-scheme')).toBe('dark');
    service.setThemeId('paper');
    expect(root.getAttribute('data-theme')).toBe('paper');
    expect(root.style.getPropertyValue('color-scheme')).toBe('light');
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('paper');
  });

  it('sets all eight variables inline while the theme has an override, and clears them after a reset', () => {
    const service = started();
    service.setThemeColor('amber', '#ff0000');
    expect(inlineColors()).toEqual({ ...THEME_COLOR_DEFAULTS.carbon, amber: '#FF0000' });
    expect(service.get().editorTheme).toBe('quorvane-custom');

    service.resetThemeColors();
    expect(root.style.getPropertyValue('--cv-amber')).toBe('');
    expect(root.style.getPropertyValue('--cv-bg')).toBe('');
    expect(service.get().editorTheme).toBe('quorvane-carbon');
    expect(storedOverrides()).toEqual({});
  });

  it('keeps each theme its own overrides when switching', () => {
    const service = started();
    service.setThemeId('paper');
    service.setThemeColor('bg', '#101010');
    service.setThemeId('sepia');
    expect(service.get().hasCustomColors).toBe(false);
    expect(service.get().themeColors).toEqual(THEME_COLOR_DEFAULTS.sepia);
    expect(service.get().editorTheme).toBe('quorvane-sepia');
    expect(root.style.getPropertyValue('--cv-bg')).toBe('');

    service.setThemeId('paper');
    expect(service.get().themeColors.bg).toBe('#101010');
    expect(service.get().editorTheme).toBe('quorvane-custom');
    expect(root.style.getPropertyValue('--cv-bg')).toBe('#101010');
    expect(storedOverrides()).toEqual({ paper: { bg: '#101010' } });
  });

  it('drops the last override when a colour is set back to its default, in any letter case', () => {
    const service = started();
    service.setThemeColor('bg', '#000000');
    service.setThemeColor('bg', '#16171b');
    expect(service.get().hasCustomColors).toBe(false);
    expect(storedOverrides()).toEqual({});
    expect(root.style.getPropertyValue('--cv-bg')).toBe('');
  });

  it('ignores an invalid colour without storing anything', () => {
    const service = started();
    const before = service.get();
    service.setThemeColor('bg', '#12345');
    expect(service.get()).toBe(before);
    expect(localStorage.getItem(THEME_OVERRIDES_STORAGE_KEY)).toBeNull();
  });

  it('ignores ids that name no theme', () => {
    const service = started();
    service.setThemeId('solarized');
    expect(service.get().themeId).toBe('carbon');
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBeNull();
  });

  it('resetting only touches the current theme', () => {
    localStorage.setItem(THEME_OVERRIDES_STORAGE_KEY, '{"carbon":{"bg":"#000000"},"paper":{"bg":"#111111"}}');
    const service = started();
    service.resetThemeColors();
    expect(storedOverrides()).toEqual({ paper: { bg: '#111111' } });
  });
});

describe('coloured file icons', () => {
  it('stores the preference as "1" or "0" and notifies views', () => {
    const service = started();
    let notified = 0;
    service.subscribe(() => notified++);
    service.setColorIcons(true);
    expect(localStorage.getItem(COLOR_ICONS_STORAGE_KEY)).toBe('1');
    expect(service.get().colorIcons).toBe(true);
    service.setColorIcons(false);
    expect(localStorage.getItem(COLOR_ICONS_STORAGE_KEY)).toBe('0');
    expect(service.get().colorIcons).toBe(false);
    expect(notified).toBe(2);
  });
});
