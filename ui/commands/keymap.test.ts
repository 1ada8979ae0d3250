// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_SHORTCUTS, loadShortcuts, type Chord, type ShortcutActionId } from './chords';
import { installKeyListener } from './key-listener';
import { KeymapService } from './keymap-service';

type Mods = { meta?: boolean; ctrl?: boolean; alt?: boolean; shift?: boolean; repeat?: boolean; key?: string };

/** Presses a key on `target` (the body unless told) as the browser would: bubbling, cancelable. */
function pressKey(code: string, mods: Mods = {}, target: EventTarget = document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', {
    code,
    key: mods.key ?? code,
    metaKey: !!mods.meta,
    ctrlKey: !!mods.ctrl,
    altKey: !!mods.alt,
    shiftKey: !!mods.shift,
    repeat: !!mods.repeat,
    bubbles: true,
    cancelable: true,
  });
  target.dispatchEvent(event);
  return event;
}

const chord = (code: string, flags: Partial<Omit<Chord, 'code'>> = {}): Chord => ({
  code,
  meta: false,
  ctrl: false,
  alt: false,
  shift: false,
  ...flags,
});

let keymap: KeymapService;
let uninstall: () => void;
let ran: ShortcutActionId[];

function handle(...ids: ShortcutActionId[]) {
  return ids.map((id) => keymap.register(id, () => ran.push(id)));
}

beforeEach(() => {
  localStorage.clear();
  document.body.innerHTML = '';
  keymap = new KeymapService();
  uninstall = installKeyListener(window, keymap);
  ran = [];
});
afterEach(() => uninstall());

describe('keymap service', () => {
  it('starts from the stored bindings', () => {
    localStorage.setItem('quorvane.shortcuts', JSON.stringify({ save: chord('F2') }));
    expect(new KeymapService().get().bindings.save).toEqual(chord('F2'));
  });

  it('saves the whole map on every change and restores defaults one by one or all at once', () => {
    keymap.setBinding('save', chord('KeyX', { ctrl: true }));
    keymap.setBinding('newFile', chord('F3'));
    expect(loadShortcuts()).toEqual({ ...DEFAULT_SHORTCUTS, save: chord('KeyX', { ctrl: true }), newFile: chord('F3') });

    keymap.resetBinding('save');
    expect(keymap.get().bindings).toEqual({ ...DEFAULT_SHORTCUTS, newFile: chord('F3') });
    expect(loadShortcuts()).toEqual(keymap.get().bindings);

    keymap.resetAll();
    expect(keymap.get().bindings).toEqual(DEFAULT_SHORTCUTS);
    expect(loadShortcuts()).toEqual(DEFAULT_SHORTCUTS);
  });

  it('tells subscribers about binding and recording changes', () => {
    let calls = 0;
    keymap.subscribe(() => calls++);
    keymap.setRecording('save');
    keymap.setRecording('save');
    keymap.setBinding('save', chord('F4'));
    keymap.setRecording(null);
    expect(calls).toBe(3);
  });

  it('lets an unregister remove only its own handler', () => {
    const [first] = handle('save');
    const [second] = handle('save');
    first();
    pressKey('KeyS', { meta: true });
    expect(ran).toEqual(['save']);
    second();
    expect(keymap.handlerFor('save')).toBeUndefined();
  });

  it('tells apart two registrations of the same function', () => {
    const handler = () => ran.push('save');
    const first = keymap.register('save', handler);
    keymap.register('save', handler);
    first();
    expect(keymap.handlerFor('save')).toBe(handler);
  });
});

describe('key dispatch while recording', () => {
  beforeEach(() => handle('quickSwitcher', 'commandPalette', 'save'));

  it('cancels on Escape, swallowing it and keeping the chord', () => {
    keymap.setRecording('save');
    const event = pressKey('Escape', { key: 'Escape' });
    expect(event.defaultPrevented).toBe(true);
    expect(keymap.get()).toEqual({ bindings: DEFAULT_SHORTCUTS, recording: null, setOrder: [] });
  });

  it.each(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'MetaRight', 'AltLeft'])('ignores %s pressed alone and keeps recording', (code) => {
    keymap.setRecording('save');
    const event = pressKey(code, { shift: code.startsWith('Shift'), ctrl: code.startsWith('Control'), meta: code.startsWith('Meta'), alt: code.startsWith('Alt') });
    expect(event.defaultPrevented).toBe(false);
    expect(keymap.get()).toEqual({ bindings: DEFAULT_SHORTCUTS, recording: 'save', setOrder: [] });
  });

  it('stores the next chord, stops recording and runs no action, even one bound to it', () => {
    keymap.setRecording('save');
    pressKey('ShiftLeft', { shift: true });
    const event = pressKey('KeyP', { meta: true });
    expect(event.defaultPrevented).toBe(true);
    expect(keymap.get().recording).toBeNull();
    expect(keymap.get().bindings.save).toEqual(chord('KeyP', { meta: true }));
    expect(ran).toEqual([]);
  });

  it('keeps other window listeners from seeing the captured press', () => {
    const seen: string[] = [];
    const other = (event: KeyboardEvent) => seen.push(event.code);
    window.addEventListener('keydown', other);
    keymap.setRecording('save');
    pressKey('KeyK', { shift: true });
    pressKey('KeyK', { shift: true });
    window.removeEventListener('keydown', other);
    expect(seen).toEqual(['KeyK']);
  });
});

describe('key dispatch of actions', () => {
  it.each([
    ['⌘K runs the quick switcher', 'KeyK', { meta: true }, ['quickSwitcher'], true],
    ['Control+K answers for ⌘K', 'KeyK', { ctrl: true }, ['quickSwitcher'], true],
    ['Control+B toggles the vault, not the links', 'KeyB', { ctrl: true }, ['toggleVault'], true],
    ['Control+Shift+B toggles the links', 'KeyB', { ctrl: true, shift: true }, ['toggleLinks'], true],
    ['a repeat of a bound chord does nothing', 'BracketRight', { ctrl: true, shift: true, repeat: true }, [], false],
    ['⌘S without a save handler passes through', 'KeyS', { meta: true }, [], false],
    ['a plain letter passes through', 'KeyK', {}, [], false],
    ['Escape passes through when not recording', 'Escape', { key: 'Escape' }, [], false],
  ] as const)('%s', (_name, code, mods, expected, prevented) => {
    handle('quickSwitcher', 'nextTab', 'toggleVault', 'toggleLinks');
    const event = pressKey(code, mods);
    expect(ran).toEqual(expected);
    expect(event.defaultPrevented).toBe(prevented);
  });

  it('holding a chord down moves once', () => {
    handle('nextTab');
    pressKey('BracketRight', { meta: true, shift: true });
    for (let i = 0; i < 5; i++) pressKey('BracketRight', { meta: true, shift: true, repeat: true });
    expect(ran).toEqual(['nextTab']);
  });

  it('runs the action whose chord the user set last, passing over those without a handler', () => {
    const shared = chord('KeyJ', { meta: true });  // the AI chat's default
    keymap.setBinding('copyPath', shared);
    handle('copyPath', 'toggleAiChat', 'commandPalette');
    pressKey('KeyJ', { ctrl: true });
    expect(ran).toEqual(['copyPath']);  // set by the user, over the default

    keymap.setBinding('commandPalette', chord('KeyJ', { ctrl: true }));  // fires on the same press
    pressKey('KeyJ', { ctrl: true });
    expect(ran).toEqual(['copyPath', 'commandPalette']);

    keymap.setBinding('newFile', shared);  // set last, but nothing serves it here
    pressKey('KeyJ', { ctrl: true });
    expect(ran).toEqual(['copyPath', 'commandPalette', 'commandPalette']);

    // The order survives a new start, and resetting everything forgets it.
    const again = new KeymapService();
    expect(again.get().setOrder).toEqual(['copyPath', 'commandPalette', 'newFile']);
    again.resetAll();
    expect(new KeymapService().get().setOrder).toEqual([]);
  });

  it('leaves presses that a focused part keeps to that part', () => {
    handle('quickSwitcher', 'save');
    const field = document.body.appendChild(document.createElement('input'));
    const editor = document.body.appendChild(document.createElement('div'));
    field.addEventListener('keydown', (event) => event.stopPropagation());
    // An editor's own binding: handled there, default prevented.
    editor.addEventListener('keydown', (event) => event.code === 'KeyK' && event.preventDefault());

    pressKey('KeyK', { meta: true }, field);
    pressKey('KeyK', { meta: true }, editor);
    expect(ran).toEqual([]);
    pressKey('KeyS', { ctrl: true }, editor);
    expect(ran).toEqual(['save']);
  });

  const element = (html: string) => () => {
    document.body.innerHTML = html;
    return document.querySelector<HTMLElement>('[data-target]')!;
  };
  it.each([
    ['the page', () => document.body, ['renameFile']],
    ['a text field', element('<input data-target>'), []],
    ['a search field', element('<input type="search" data-target>'), []],
    ['a text area, which the code editor types into', element('<textarea data-target></textarea>'), []],
    ['a list box', element('<select data-target></select>'), []],
    ['text inside editable content', element('<div contenteditable><b data-target>x</b></div>'), []],
    ['content that is not editable inside editable content', element('<div contenteditable><b contenteditable="false" data-target>x</b></div>'), ['renameFile']],
    ['a checkbox', element('<input type="checkbox" data-target>'), ['renameFile']],
    ['a button', element('<button data-target>x</button>'), ['renameFile']],
    ['a tree row', element('<div role="treeitem" tabindex="-1" data-target>x</div>'), ['renameFile']],
  ])('a key without Ctrl, Cmd or Alt acts from %s only when no typing goes there', (_name, target, expected) => {
    handle('renameFile', 'newFile', 'quickSwitcher');
    const at = target();
    const f2 = pressKey('F2', {}, at);
    expect(ran).toEqual(expected);
    expect(f2.defaultPrevented).toBe(expected.length > 0);
    // A letter the user bound alone is held back the same way; Shift does not make it a shortcut.
    keymap.setBinding('newFile', chord('KeyN', { shift: true }));
    pressKey('KeyN', { shift: true }, at);
    expect(ran).toEqual(expected.length ? ['renameFile', 'newFile'] : []);
    // With Ctrl held a chord acts from anywhere.
    pressKey('KeyK', { ctrl: true }, at);
    expect(ran.at(-1)).toBe('quickSwitcher');
  });

  it('stops listening once uninstalled', () => {
    handle('quickSwitcher');
    uninstall();
    pressKey('KeyK', { meta: true });
    expect(ran).toEqual([]);
  });
});
