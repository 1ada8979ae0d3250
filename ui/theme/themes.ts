// The palettes, their colour fields and the user's per-theme overrides.
// Everything here is plain data and pure functions; the theme service puts
// it on the page.
import {
  COLOR_ICONS_STORAGE_KEY,
  DEFAULT_THEME,
  THEME_OVERRIDES_STORAGE_KEY,
  THEME_STORAGE_KEY,
  readLocal,
  writeLocal,
} from '../store/local';

export type ThemeId = 'carbon' | 'midnight' | 'paper' | 'sepia';
export type ColorScheme = 'dark' | 'light';

export type ThemeColorKey = 'bg' | 'surface' | 'surface2' | 'border' | 'text' | 'muted' | 'amber' | 'teal';
export type ThemeColors = Record<ThemeColorKey, string>;
/** One theme's overrides: only the fields that differ from its defaults. */
export type ThemeColorOverrides = Partial<Record<ThemeColorKey, string>>;
/** Every theme's overrides; a theme without any has no entry. */
export type ThemeOverrides = Partial<Record<ThemeId, ThemeColorOverrides>>;

export interface ThemeColorField {
  key: ThemeColorKey;
  label: string;
  hint?: string;
  /** The style variable the colour sets on the page's root element. */
  variable: string;
}

export const THEME_COLOR_FIELDS: readonly ThemeColorField[] = [
  { key: 'bg', label: 'Background', variable: '--cv-bg' },
  { key: 'surface', label: 'Surface', hint: 'Panels and sidebars', variable: '--cv-surface' },
  { key: 'surface2', label: 'Surface elevated', hint: 'Hover and selection', variable: '--cv-surface2' },
  { key: 'border', label: 'Border', variable: '--cv-border' },
  { key: 'text', label: 'Text', variable: '--cv-text' },
  { key: 'muted', label: 'Muted text', variable: '--cv-muted' },
  { key: 'amber', label: 'Accent', hint: 'Links, cursor, highlights', variable: '--cv-amber' },
  { key: 'teal', label: 'Secondary accent', hint: 'Status and strings', variable: '--cv-teal' },
];

export const THEME_COLOR_DEFAULTS: Readonly<Record<ThemeId, Readonly<ThemeColors>>> = {
  carbon: {
    bg: '#16171B',
    surface: '#1D1F24',
    surface2: '#25272E',
    border: '#2C2F37',
    text: '#E8E6E1',
    muted: '#8B8D93',
    amber: '#C97A4A',
    teal: '#6FA8A0',
  },
  midnight: {
    bg: '#0E1116',
    surface: '#151A22',
    surface2: '#1C2430',
    border: '#2A3444',
    text: '#E7ECF3',
    muted: '#8B97A8',
    amber: '#E09A5A',
    teal: '#7EC4BB',
  },
  paper: {
    bg: '#F4F1EA',
    surface: '#FFFCF7',
    surface2: '#EDE8DC',
    border: '#D9D2C3',
    text: '#2A2722',
    muted: '#7A7468',
    amber: '#B8612C',
    teal: '#3D7A72',
  },
  sepia: {
    bg: '#F2E6D0',
    surface: '#F8EEDC',
    surface2: '#E8D7B8',
    border: '#D4C09A',
    text: '#3F2E1E',
    muted: '#8A7054',
    amber: '#A6531C',
    teal: '#5A7A62',
  },
};

/** Outside the palette: error texts, danger buttons and invalid fields in every theme. */
export const DANGER_RED = '#F87171';
/** Behind dialogs. */
export const DIALOG_BACKDROP = 'rgba(0, 0, 0, 0.4)';
/** Behind the command palette and the quick switcher. */
export const OVERLAY_BACKDROP = 'rgba(0, 0, 0, 0.5)';
/** Field placeholders keep one grey whatever the palette. */
export const PLACEHOLDER_GREY = '#9CA3AF';

export interface ThemeDefinition {
  id: ThemeId;
  name: string;
  description: string;
  editorThemeId: string;
  colorScheme: ColorScheme;
  /** bg, surface2 and amber: what a palette card shows. */
  swatches: readonly [string, string, string];
}

function theme(
  id: ThemeId,
  name: string,
  description: string,
  colorScheme: ColorScheme,
): ThemeDefinition {
  const colors = THEME_COLOR_DEFAULTS[id];
  return {
    id,
    name,
    description,
    editorThemeId: `quorvane-${id}`,
    colorScheme,
    swatches: [colors.bg, colors.surface2, colors.amber],
  };
}

/** In display order. */
export const THEMES: readonly ThemeDefinition[] = [
  theme('carbon', 'Carbon', 'The original dark vault', 'dark'),
  theme('midnight', 'Midnight', 'Cooler, higher-contrast dark', 'dark'),
  theme('paper', 'Paper', 'Light, like a printed page', 'light'),
  theme('sepia', 'Sepia', 'Warm reading light', 'light'),
];

/** The code editor's theme while the current palette has overrides; built from its colours. */
export const CUSTOM_EDITOR_THEME_ID = 'quorvane-custom';

export function isThemeId(id: unknown): id is ThemeId {
  return typeof id === 'string' && THEMES.some((t) => t.id === id);
}

/** The theme with that id; Carbon for anything else. */
export function themeById(id: unknown): ThemeDefinition {
  return THEMES.find((t) => t.id === id) ?? THEMES.find((t) => t.id === DEFAULT_THEME) ?? THEMES[0];
}

export const DEFAULT_THEME_ID: ThemeId = themeById(DEFAULT_THEME).id;

const HEX_COLOR = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i;

/** "#RRGGBB" in upper case, from a typed colour with or without "#" and in 3 or 6 digits; null otherwise. */
export function normalizeHex(text: string): string | null {
  if (typeof text !== 'string') return null;
  let value = text.trim();
  if (value === '') return null;
  if (!value.startsWith('#')) value = `#${value}`;
  if (!HEX_COLOR.test(value)) return null;
  if (value.length === 4) value = `#${[...value.slice(1)].map((digit) => digit + digit).join('')}`;
  return value.toUpperCase();
}

/** The colour as "#RRGGBB" when it can be read as one, else the text untouched. */
export function stripAlpha(text: string): string {
  return normalizeHex(text) ?? text;
}

/** The colour with two hex digits of opacity after it: ("#C97A4A", "40") gives "#C97A4A40". */
export function withAlpha(color: string, alpha: string): string {
  return stripAlpha(color) + alpha;
}

/** What a native colour picker accepts: lower-case "#rrggbb", black for anything unreadable. */
export function hexForColorInput(text: string): string {
  return normalizeHex(text)?.toLowerCase() ?? '#000000';
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** True for a map with at least one entry. */
export function hasThemeOverrides(map: unknown): boolean {
  return isPlainObject(map) && Object.keys(map).length > 0;
}

/** The theme's eight colours with the overrides laid over them; entries that are not texts are skipped. */
export function mergeThemeColors(id: ThemeId, overrides?: ThemeColorOverrides | null): ThemeColors {
  const colors: ThemeColors = { ...THEME_COLOR_DEFAULTS[themeById(id).id] };
  if (!isPlainObject(overrides)) return colors;
  for (const { key } of THEME_COLOR_FIELDS) {
    const value = overrides[key];
    if (typeof value === 'string') colors[key] = value;
  }
  return colors;
}

/** The code editor's theme: the custom one while the theme has overrides, else the theme's own. */
export function editorThemeFor(id: ThemeId, overrides?: ThemeOverrides): string {
  return hasThemeOverrides(overrides?.[id]) ? CUSTOM_EDITOR_THEME_ID : themeById(id).editorThemeId;
}

/** The stored theme; an id that names no theme leaves the default. */
export function loadThemeId(): ThemeId {
  const stored = readLocal(THEME_STORAGE_KEY);
  return isThemeId(stored) ? stored : DEFAULT_THEME_ID;
}

export function saveThemeId(id: ThemeId): void {
  writeLocal(THEME_STORAGE_KEY, id);
}

/** The stored overrides; absent, unreadable or non-object JSON counts as none. */
export function loadThemeOverrides(): ThemeOverrides {
  const raw = readLocal(THEME_OVERRIDES_STORAGE_KEY);
  if (raw === null) return {};
  try {
    const parsed: unknown = JSON.parse(raw);
    return isPlainObject(parsed) ? (parsed as ThemeOverrides) : {};
  } catch {
    return {};
  }
}

export function saveThemeOverrides(map: ThemeOverrides): void {
  writeLocal(THEME_OVERRIDES_STORAGE_KEY, JSON.stringify(map));
}

/**
 * The override map after setting one colour of one theme. A colour equal to
 * the theme's default removes the key, and a theme left without keys loses
 * its entry, so "has overrides" always means "looks different". Null when the
 * value is no colour.
 */
export function withThemeColor(
  map: ThemeOverrides,
  id: ThemeId,
  key: ThemeColorKey,
  value: string,
): ThemeOverrides | null {
  const color = normalizeHex(value);
  if (color === null) return null;
  const current = map[id];
  const entry: ThemeColorOverrides = isPlainObject(current) ? { ...current } : {};
  if (color === THEME_COLOR_DEFAULTS[id][key]) delete entry[key];
  else entry[key] = color;
  const next: ThemeOverrides = { ...map };
  if (Object.keys(entry).length === 0) delete next[id];
  else next[id] = entry;
  return next;
}

/** The override map without the theme's entry. */
export function withoutThemeColors(map: ThemeOverrides, id: ThemeId): ThemeOverrides {
  const next: ThemeOverrides = { ...map };
  delete next[id];
  return next;
}

/** Coloured file icons are on only when "1" is stored. */
export function loadColorIcons(): boolean {
  return readLocal(COLOR_ICONS_STORAGE_KEY) === '1';
}

export function saveColorIcons(on: boolean): void {
  writeLocal(COLOR_ICONS_STORAGE_KEY, on ? '1' : '0');
}
