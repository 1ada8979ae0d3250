// Shortcut actions, their chords and the stored bindings. A chord names a
// physical key (a W3C `code`, so it does not move with the keyboard layout)
// and the four modifier flags; this exact shape is what local storage holds.
import { readLocal, SHORTCUTS_STORAGE_KEY, writeLocal } from '../store/local';

export interface Chord {
  code: string;
  meta: boolean;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
}

/** The parts of a key press a chord is compared with (DOM and React events both fit). */
export interface KeyPress {
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export const SHORTCUT_GROUPS = ['Navigation', 'View', 'Files', 'AI'] as const;
export type ShortcutGroup = (typeof SHORTCUT_GROUPS)[number];

// Table order is both the order of the Settings rows and the order of matching.
export const SHORTCUT_ACTIONS = [
  { id: 'quickSwitcher', label: 'Jump to note', group: 'Navigation' },
  { id: 'commandPalette', label: 'Command palette', group: 'Navigation' },
  { id: 'nextTab', label: 'Next tab', group: 'Navigation' },
  { id: 'prevTab', label: 'Previous tab', group: 'Navigation' },
  { id: 'closeTab', label: 'Close tab', group: 'Navigation' },
  { id: 'toggleVault', label: 'Toggle vault sidebar', group: 'View' },
  { id: 'toggleLinks', label: 'Toggle links sidebar', group: 'View' },
  { id: 'togglePreview', label: 'Toggle read/edit mode', group: 'View' },
  { id: 'settings', label: 'Open settings', group: 'View' },
  { id: 'save', label: 'Save file', group: 'Files' },
  { id: 'newFile', label: 'New file', group: 'Files' },
  { id: 'newFolder', label: 'New folder', group: 'Files' },
  { id: 'revealInFinder', label: 'Reveal in Finder', group: 'Files' },
  { id: 'copyPath', label: 'Copy file path', group: 'Files' },
  { id: 'toggleAiChat', label: 'Toggle AI chat', group: 'AI' },
] as const satisfies readonly { id: string; label: string; group: ShortcutGroup }[];

export type ShortcutActionId = (typeof SHORTCUT_ACTIONS)[number]['id'];
export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number];

/** Every action mapped to its chord; always complete. */
export type Bindings = Readonly<Record<ShortcutActionId, Chord>>;

export const SHORTCUT_ACTION_IDS: readonly ShortcutActionId[] = SHORTCUT_ACTIONS.map((action) => action.id);

export function actionLabel(id: ShortcutActionId): string {
  return SHORTCUT_ACTIONS.find((action) => action.id === id)!.label;
}

const chord = (code: string, flags: Partial<Omit<Chord, 'code'>> = {}): Chord =>
  Object.freeze({ code, meta: false, ctrl: false, alt: false, shift: false, ...flags });

export const DEFAULT_SHORTCUTS: Bindings = Object.freeze({
  quickSwitcher: chord('KeyK', { meta: true }),
  commandPalette: chord('KeyP', { meta: true }),
  nextTab: chord('BracketRight', { meta: true, shift: true }),
  prevTab: chord('BracketLeft', { meta: true, shift: true }),
  closeTab: chord('KeyW', { meta: true }),
  toggleVault: chord('KeyB', { meta: true }),
  toggleLinks: chord('KeyB', { meta: true, shift: true }),
  togglePreview: chord('KeyE', { meta: true, shift: true }),
  settings: chord('Comma', { meta: true }),
  save: chord('KeyS', { meta: true }),
  newFile: chord('KeyN', { meta: true }),
  newFolder: chord('KeyN', { meta: true, shift: true }),
  revealInFinder: chord('KeyR', { meta: true, shift: true }),
  copyPath: chord('KeyC', { meta: true, alt: true }),
  toggleAiChat: chord('KeyJ', { meta: true }),
});

const MODIFIER_CODES: ReadonlySet<string> = new Set([
  'MetaLeft',
  'MetaRight',
  'ControlLeft',
  'ControlRight',
  'ShiftLeft',
  'ShiftRight',
  'AltLeft',
  'AltRight',
]);

export function isModifierCode(code: string): boolean {
  return MODIFIER_CODES.has(code);
}

export function chordFromEvent(event: KeyPress): Chord {
  return { code: event.code, meta: event.metaKey, ctrl: event.ctrlKey, alt: event.altKey, shift: event.shiftKey };
}

/**
 * Option and Shift must be exactly as in the chord. A Command chord also
 * answers to Control (so the ⌘ defaults work with Ctrl on Linux and Windows
 * keyboards); a Control-only chord refuses Command, so Command+X and
 * Control+X can still be told apart when both are bound.
 */
export function matchesChord(event: KeyPress, target: Chord): boolean {
  if (event.code !== target.code) return false;
  if (event.altKey !== target.alt || event.shiftKey !== target.shift) return false;
  if (target.meta && target.ctrl) return event.metaKey && event.ctrlKey;
  if (target.meta) return event.metaKey || event.ctrlKey;
  if (target.ctrl) return event.ctrlKey && !event.metaKey;
  return !event.metaKey && !event.ctrlKey;
}

const KEY_NAMES: Readonly<Record<string, string>> = {
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backslash: '\\',
  BracketLeft: '[',
  BracketRight: ']',
  Minus: '-',
  Equal: '=',
  Quote: "'",
  Backquote: '`',
  Space: 'Space',
  Enter: 'Enter',
  Escape: 'Esc',
  Tab: 'Tab',
  Backspace: '⌫',
  Semicolon: ';',
};

function keyName(code: string): string {
  if (code.startsWith('Key')) return code.slice(3);
  if (code.startsWith('Digit') || code.startsWith('Arrow')) return code.slice(5);
  return Object.hasOwn(KEY_NAMES, code) ? KEY_NAMES[code] : code;
}

/** "Ctrl⌥⇧⌘K": modifiers in the macOS order, then the key, with nothing between. */
export function formatChord(target: Chord): string {
  return (
    (target.ctrl ? 'Ctrl' : '') + (target.alt ? '⌥' : '') + (target.shift ? '⇧' : '') + (target.meta ? '⌘' : '') + keyName(target.code)
  );
}

export function sameChord(a: Chord, b: Chord): boolean {
  return a.code === b.code && a.meta === b.meta && a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift;
}

/**
 * Another action bound to exactly this chord, first in table order. Only
 * exact equality counts: ⌘K and Ctrl+K are not reported, although a Control
 * press fires both.
 */
export function conflictFor(bindings: Bindings, id: ShortcutActionId, target: Chord): ShortcutActionId | null {
  for (const other of SHORTCUT_ACTION_IDS) {
    if (other !== id && sameChord(bindings[other], target)) return other;
  }
  return null;
}

/**
 * A stored entry is taken when it carries a non-empty code; any other entry
 * leaves its action on the default. Flags are read as booleans so that a
 * hand-edited entry missing one behaves, compares and shows as "off".
 */
function storedChord(value: unknown): Chord | null {
  if (!value || typeof value !== 'object') return null;
  const entry = value as Record<string, unknown>;
  if (typeof entry.code !== 'string' || entry.code === '') return null;
  return { code: entry.code, meta: entry.meta === true, ctrl: entry.ctrl === true, alt: entry.alt === true, shift: entry.shift === true };
}

export function loadShortcuts(): Bindings {
  const bindings: Record<ShortcutActionId, Chord> = { ...DEFAULT_SHORTCUTS };
  const text = readLocal(SHORTCUTS_STORAGE_KEY);
  if (text === null) return bindings;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return bindings;
  }
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return bindings;
  for (const id of SHORTCUT_ACTION_IDS) {
    const entry = Object.hasOwn(stored, id) ? storedChord((stored as Record<string, unknown>)[id]) : null;
    if (entry) bindings[id] = entry;
  }
  return bindings;
}

export function saveShortcuts(bindings: Bindings): void {
  writeLocal(SHORTCUTS_STORAGE_KEY, JSON.stringify(bindings));
}
