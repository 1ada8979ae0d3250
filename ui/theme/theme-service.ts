// The page's one theme service: which palette is in force, the user's colour
// overrides and the file-icon preference. Once started it keeps the page's
// root element in step: data-theme for the stylesheet, the colour scheme for
// built-in controls, and inline colour variables only while overrides exist.
import { Observable } from '../base/observable';
import './theme.css';
import {
  DEFAULT_THEME_ID,
  THEME_COLOR_FIELDS,
  editorThemeFor,
  hasThemeOverrides,
  isThemeId,
  loadColorIcons,
  loadThemeId,
  loadThemeOverrides,
  mergeThemeColors,
  saveColorIcons,
  saveThemeId,
  saveThemeOverrides,
  themeById,
  withThemeColor,
  withoutThemeColors,
  type ThemeColorKey,
  type ThemeColors,
  type ThemeDefinition,
  type ThemeId,
  type ThemeOverrides,
} from './themes';

export interface ThemeState {
  themeId: ThemeId;
  overrides: ThemeOverrides;
  colorIcons: boolean;
  theme: ThemeDefinition;
  /** The current theme's colours with its overrides laid over them. */
  themeColors: ThemeColors;
  /** The current theme has at least one override. */
  hasCustomColors: boolean;
  /** The code editor's theme id: "quorvane-custom" with overrides, else the theme's own. */
  editorTheme: string;
}

export function themeState(themeId: ThemeId, overrides: ThemeOverrides, colorIcons: boolean): ThemeState {
  return {
    themeId,
    overrides,
    colorIcons,
    theme: themeById(themeId),
    themeColors: mergeThemeColors(themeId, overrides[themeId]),
    hasCustomColors: hasThemeOverrides(overrides[themeId]),
    editorTheme: editorThemeFor(themeId, overrides),
  };
}

function pageRoot(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.documentElement;
}

/** Sets the eight colour variables inline, where they win over the stylesheet's. */
export function applyThemeColors(colors: ThemeColors, root: HTMLElement | null = pageRoot()): void {
  if (!root) return;
  for (const { key, variable } of THEME_COLOR_FIELDS) root.style.setProperty(variable, colors[key]);
}

/** Removes the inline colour variables, handing the colours back to the stylesheet. */
export function clearAppliedThemeColors(root: HTMLElement | null = pageRoot()): void {
  if (!root) return;
  for (const { variable } of THEME_COLOR_FIELDS) root.style.removeProperty(variable);
}

/** Puts a theme state on the root element. */
export function applyThemeState(state: ThemeState, root: HTMLElement | null = pageRoot()): void {
  if (!root) return;
  root.setAttribute('data-theme', state.themeId);
  root.style.setProperty('color-scheme', state.theme.colorScheme);
  if (state.hasCustomColors) applyThemeColors(state.themeColors, root);
  else clearAppliedThemeColors(root);
}

function sameColors(a: ThemeColors, b: ThemeColors): boolean {
  return THEME_COLOR_FIELDS.every(({ key }) => a[key] === b[key]);
}

export class ThemeService extends Observable<ThemeState> {
  private root: HTMLElement | null = null;

  constructor() {
    super(themeState(DEFAULT_THEME_ID, {}, false));
  }

  /**
   * Reads the stored preferences and from then on keeps `root` (the page's
   * root element by default) coloured. Call once, before the first render, so
   * views never draw with the defaults.
   */
  start(root: HTMLElement | null = pageRoot()): void {
    this.root = root;
    const next = themeState(loadThemeId(), loadThemeOverrides(), loadColorIcons());
    this.set(next);
    applyThemeState(next, this.root);
  }

  setThemeId(id: string): void {
    if (!isThemeId(id)) return;
    saveThemeId(id);
    this.update(id, this.get().overrides, this.get().colorIcons);
  }

  /** Sets one colour of the current theme; a colour equal to the default drops the override. Invalid colours are ignored. */
  setThemeColor(key: ThemeColorKey, value: string): void {
    const { themeId, overrides, colorIcons } = this.get();
    const next = withThemeColor(overrides, themeId, key, value);
    if (next === null) return;
    saveThemeOverrides(next);
    this.update(themeId, next, colorIcons);
  }

  /** Drops every override of the current theme. */
  resetThemeColors(): void {
    const { themeId, overrides, colorIcons } = this.get();
    if (!(themeId in overrides)) return;
    const next = withoutThemeColors(overrides, themeId);
    saveThemeOverrides(next);
    this.update(themeId, next, colorIcons);
  }

  setColorIcons(on: boolean): void {
    saveColorIcons(on);
    this.update(this.get().themeId, this.get().overrides, on);
  }

  private update(themeId: ThemeId, overrides: ThemeOverrides, colorIcons: boolean): void {
    const before = this.get();
    const next = themeState(themeId, overrides, colorIcons);
    this.set(next);
    const looksDifferent =
      next.themeId !== before.themeId ||
      next.hasCustomColors !== before.hasCustomColors ||
      !sameColors(next.themeColors, before.themeColors);
    if (looksDifferent) applyThemeState(next, this.root);
  }
}
