// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  conflictFor,
  firesTogether,
  SHORTCUT_ACTION_IDS,
  DEFAULT_SHORTCUTS,
  formatChord,
  isModifierCode,
  loadShortcuts,
  matchesChord,
  saveShortcuts,
  SHORTCUT_ACTIONS,
  type Bindings,
  type Chord,
  type KeyPress,
} from './chords';

const KEY = 'quorvane.shortcuts';

/** "ctrl+shift" style modifier lists for compact tables. */
function flags(mods: string) {
  const on = new Set(mods.split('+').filter(Boolean));
  return { meta: on.has('meta'), ctrl: on.has('ctrl'), alt: on.has('alt'), shift: on.has('shift') };
}
const chord = (code: string, mods = ''): Chord => ({ code, ...flags(mods) });
const press = (code: string, mods = ''): KeyPress => {
  const f = flags(mods);
  return { code, metaKey: f.meta, ctrlKey: f.ctrl, altKey: f.alt, shiftKey: f.shift };
};

beforeEach(() => localStorage.clear());

describe('matchesChord', () => {
  // Command and Control: a Command chord also answers to Control.
  it.each([
    ['meta+ctrl', 'meta+ctrl', true],
    ['meta+ctrl', 'meta', false],
    ['meta+ctrl', 'ctrl', false],
    ['meta+ctrl', '', false],
    ['meta', 'meta+ctrl', true],
    ['meta', 'meta', true],
    ['meta', 'ctrl', true],
    ['meta', '', false],
    ['ctrl', 'meta+ctrl', false],
    ['ctrl', 'meta', false],
    ['ctrl', 'ctrl', true],
    ['ctrl', '', false],
    ['', 'meta+ctrl', false],
    ['', 'meta', false],
    ['', 'ctrl', false],
    ['', '', true],
  ])('a chord with [%s] and a press with [%s] match: %s', (chordMods, pressMods, expected) => {
    expect(matchesChord(press('KeyK', pressMods), chord('KeyK', chordMods))).toBe(expected);
  });

  it.each([
    ['Option must be exact', chord('KeyC', 'meta+alt'), press('KeyC', 'ctrl'), false],
    ['Option with Control for Command', chord('KeyC', 'meta+alt'), press('KeyC', 'ctrl+alt'), true],
    ['extra Shift refuses', chord('KeyB', 'meta'), press('KeyB', 'ctrl+shift'), false],
    ['missing Shift refuses', chord('KeyB', 'meta+shift'), press('KeyB', 'ctrl'), false],
    ['Shift with Control for Command', chord('BracketRight', 'meta+shift'), press('BracketRight', 'ctrl+shift'), true],
    ['extra Option refuses', chord('KeyS', 'meta'), press('KeyS', 'meta+alt'), false],
    ['another key refuses', chord('KeyS', 'meta'), press('KeyD', 'meta'), false],
    ['a bare key matches only bare', chord('F5'), press('F5', 'shift'), false],
  ])('%s', (_name, target, event, expected) => {
    expect(matchesChord(event, target)).toBe(expected);
  });
});

describe('formatChord', () => {
  it.each([
    ['Comma', ','],
    ['Period', '.'],
    ['Slash', '/'],
    ['Backslash', '\\'],
    ['BracketLeft', '['],
    ['BracketRight', ']'],
    ['Minus', '-'],
    ['Equal', '='],
    ['Quote', "'"],
    ['Backquote', '`'],
    ['Space', 'Space'],
    ['Enter', 'Enter'],
    ['Escape', 'Esc'],
    ['Tab', 'Tab'],
    ['Backspace', 'Backspace'],
    ['PageDown', 'Page Down'],
    ['Semicolon', ';'],
    ['KeyK', 'K'],
    ['Digit1', '1'],
    ['ArrowUp', 'Up'],
    ['ArrowLeft', 'Left'],
    ['F5', 'F5'],
    ['NumpadAdd', 'NumpadAdd'],
    ['toString', 'toString'],
  ])('names the key %s as %j', (code, shown) => {
    expect(formatChord(chord(code))).toBe(shown);
  });

  it.each([
    ['ctrl+alt+shift+meta', 'Ctrl+Super+Alt+Shift+K'],
    ['meta+shift', 'Ctrl+Shift+K'],
    ['ctrl+shift', 'Ctrl+Shift+K'],
    ['alt+meta', 'Ctrl+Alt+K'],
    ['shift', 'Shift+K'],
    ['', 'K'],
  ])('writes the modifiers [%s] as Linux applications do: %s', (mods, shown) => {
    expect(formatChord(chord('KeyK', mods))).toBe(shown);
  });

  it.each([
    ['quickSwitcher', 'Ctrl+K'],
    ['commandPalette', 'Ctrl+P'],
    ['nextTab', 'Ctrl+Shift+]'],
    ['prevTab', 'Ctrl+Shift+['],
    ['nextTabCtrlTab', 'Ctrl+Tab'],
    ['prevTabCtrlTab', 'Ctrl+Shift+Tab'],
    ['nextTabPageKey', 'Ctrl+Page Down'],
    ['prevTabPageKey', 'Ctrl+Page Up'],
    ['closeTab', 'Ctrl+W'],
    ['toggleVault', 'Ctrl+B'],
    ['toggleLinks', 'Ctrl+Shift+B'],
    ['togglePreview', 'Ctrl+Shift+E'],
    ['settings', 'Ctrl+,'],
    ['save', 'Ctrl+S'],
    ['newFile', 'Ctrl+N'],
    ['newFolder', 'Ctrl+Shift+N'],
    ['revealInFinder', 'Ctrl+Shift+R'],
    ['copyPath', 'Ctrl+Alt+C'],
    ['toggleAiChat', 'Ctrl+J'],
  ] as const)('shows the default of %s as %s', (id, shown) => {
    expect(formatChord(DEFAULT_SHORTCUTS[id])).toBe(shown);
  });
});

describe('isModifierCode', () => {
  it.each(['MetaLeft', 'MetaRight', 'ControlLeft', 'ControlRight', 'ShiftLeft', 'ShiftRight', 'AltLeft', 'AltRight'])(
    '%s is a modifier',
    (code) => expect(isModifierCode(code)).toBe(true),
  );
  it.each(['KeyK', 'Escape', 'CapsLock', 'Space', ''])('%j is not', (code) => expect(isModifierCode(code)).toBe(false));
});

describe('conflictFor', () => {
  const withSave = (target: Chord): Bindings => ({ ...DEFAULT_SHORTCUTS, save: target });

  it.each([
    ['the same chord as Ctrl+K', chord('KeyK', 'meta'), 'quickSwitcher'],
    ['Control where Ctrl+K has Command: a Ctrl press fires both', chord('KeyK', 'ctrl'), 'quickSwitcher'],
    ['Command and Control together: that press fires both', chord('KeyK', 'meta+ctrl'), 'quickSwitcher'],
    ['an added Shift', chord('KeyK', 'meta+shift'), null],
    ['Ctrl+B, also fired by the vault sidebar', chord('KeyB', 'ctrl'), 'toggleVault'],
    ['Ctrl+Shift+B, not Ctrl+B', chord('KeyB', 'meta+shift'), 'toggleLinks'],
    ['a chord nobody has', chord('F5'), null],
  ] as const)('reports %s', (_name, target, expected) => {
    expect(conflictFor(withSave(target), 'save', target)).toBe(expected);
  });

  it.each([
    ['Control only and Command with Control never share a press', chord('KeyX', 'ctrl'), chord('KeyX', 'meta+ctrl'), false],
    ['bare and Control', chord('KeyX'), chord('KeyX', 'ctrl'), false],
    ['Command and Control only', chord('KeyX', 'meta'), chord('KeyX', 'ctrl'), true],
    ['another Option', chord('KeyX', 'meta'), chord('KeyX', 'meta+alt'), false],
  ] as const)('firesTogether: %s', (_name, a, b, expected) => {
    expect(firesTogether(a, b)).toBe(expected);
    expect(firesTogether(b, a)).toBe(expected);
  });

  it('never reports the action itself, and reports the first other one in table order', () => {
    const target = chord('KeyX', 'meta');
    const bindings: Bindings = { ...DEFAULT_SHORTCUTS, toggleAiChat: target, newFile: target, save: target };
    expect(conflictFor(bindings, 'save', target)).toBe('newFile');
    expect(conflictFor(bindings, 'newFile', target)).toBe('save');
    expect(conflictFor(bindings, 'toggleAiChat', target)).toBe('save');
    for (const id of SHORTCUT_ACTION_IDS) expect(conflictFor(DEFAULT_SHORTCUTS, id, DEFAULT_SHORTCUTS[id]), id).toBeNull();
  });
});

describe('loadShortcuts', () => {
  it('gives the defaults when nothing is stored', () => {
    expect(loadShortcuts()).toEqual(DEFAULT_SHORTCUTS);
  });

  it.each(['{not json', 'null', '42', '"text"', '[]', 'true'])('gives the defaults for the stored value %j', (text) => {
    localStorage.setItem(KEY, text);
    expect(loadShortcuts()).toEqual(DEFAULT_SHORTCUTS);
  });

  it('takes entries with a code and leaves the others on their defaults', () => {
    localStorage.setItem(
      KEY,
      JSON.stringify({
        save: { code: 'KeyX', meta: false, ctrl: true, alt: false, shift: true },
        quickSwitcher: { meta: true, shift: true },
        commandPalette: { code: '', meta: true },
        closeTab: 'KeyQ',
        nextTab: null,
        toggleVault: { code: 'F2' },
        unknownAction: { code: 'KeyZ', meta: true },
      }),
    );
    const loaded = loadShortcuts();
    expect(loaded).toEqual({
      ...DEFAULT_SHORTCUTS,
      save: chord('KeyX', 'ctrl+shift'),
      toggleVault: chord('F2'),
    });
    expect(Object.keys(loaded)).toEqual(SHORTCUT_ACTIONS.map((a) => a.id));
  });

  it('reads back what saveShortcuts wrote', () => {
    const bindings: Bindings = { ...DEFAULT_SHORTCUTS, copyPath: chord('Digit1', 'alt'), prevTab: chord('ArrowLeft', 'ctrl') };
    saveShortcuts(bindings);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(bindings);
    expect(loadShortcuts()).toEqual(bindings);
  });
});
