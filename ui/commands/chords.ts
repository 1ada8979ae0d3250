// Shortcut actions, their chords and the stored bindings. A chord names a
// physical key (a W3C `code`, so it does not move with the keyboard layout)
// and the four modifier flags; this exact shape is what local storage holds.
import { readLocal, SHORTCUTS_STORAGE_KEY, writeLocal } from '../store/local';
import { KEYED_ACTIONS, type ShortcutActionId } from './registry';
import type { Chord } from './chord';

export type { Chord } from './chord';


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

export type { ShortcutActionId };

export interface ShortcutAction {
  id: ShortcutActionId;
  label: string;
  group: ShortcutGroup;
}

// The actions that take a chord, in the registry's order: the order of the Settings rows and of matching.
export const SHORTCUT_ACTIONS: readonly ShortcutAction[] = KEYED_ACTIONS.map(({ id, label, group }) => ({
  id,
  label,
  group: group as ShortcutGroup,
}));

/** Every action mapped to its chord; always complete. */
export type Bindings = Readonly<Record<ShortcutActionId, Chord>>;

export const SHORTCUT_ACTION_IDS: readonly ShortcutActionId[] = SHORTCUT_ACTIONS.map((action) => action.id);

export function actionLabel(id: ShortcutActionId): string {
  return SHORTCUT_ACTIONS.find((action) => action.id === id)!.label;
}

export const DEFAULT_SHORTCUTS: Bindings = Object.freeze(
  Object.fromEntries(KEYED_ACTIONS.map((action) => [action.id, action.chord])) as Record<ShortcutActionId, Chord>,
);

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
  Backspace: 'Backspace',
  Semicolon: ';',
  PageUp: 'Page Up',
  PageDown: 'Page Down',
};

function keyName(code: string): string {
  if (code.startsWith('Key')) return code.slice(3);
  if (code.startsWith('Digit') || code.startsWith('Arrow')) return code.slice(5);
  return Object.hasOwn(KEY_NAMES, code) ? KEY_NAMES[code] : code;
}

/**
 * "Ctrl+Shift+E", as Linux applications write chords. A Command chord fires
 * on Control too, so it is shown as Ctrl; one that needs both keys shows
 * Ctrl+Super.
 */
export function formatChord(target: Chord): string {
  const parts: string[] = [];
  if (target.ctrl || target.meta) parts.push('Ctrl');
  if (target.ctrl && target.meta) parts.push('Super');
  if (target.alt) parts.push('Alt');
  if (target.shift) parts.push('Shift');
  parts.push(keyName(target.code));
  return parts.join('+');
}

export function sameChord(a: Chord, b: Chord): boolean {
  return a.code === b.code && a.meta === b.meta && a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift;
}

/** The ways of holding Command and Control a chord answers to (see matchesChord): neither, Command, Control, both. */
function commandControlPresses(target: Chord): ('none' | 'meta' | 'ctrl' | 'both')[] {
  if (target.meta && target.ctrl) return ['both'];
  if (target.meta) return ['meta', 'ctrl', 'both'];
  if (target.ctrl) return ['ctrl'];
  return ['none'];
}

/** Whether one key press fires both chords: Command+K and Ctrl+K both fire on Ctrl+K. */
export function firesTogether(a: Chord, b: Chord): boolean {
  if (a.code !== b.code || a.alt !== b.alt || a.shift !== b.shift) return false;
  const presses = commandControlPresses(b);
  return commandControlPresses(a).some((press) => presses.includes(press));
}

/** Another action that a press of this chord also fires, first in table order. */
export function conflictFor(bindings: Bindings, id: ShortcutActionId, target: Chord): ShortcutActionId | null {
  for (const other of SHORTCUT_ACTION_IDS) {
    if (other !== id && firesTogether(bindings[other], target)) return other;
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
