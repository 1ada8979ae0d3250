// The one window-wide key listener: captures a chord while the Shortcuts tab
// records, otherwise runs the handler of the first action whose chord
// matches. Presses that match nothing are left alone.
import { chordFromEvent, isModifierCode, matchesChord, SHORTCUT_ACTION_IDS } from './chords';
import { byPrecedence, type KeymapService } from './keymap-service';

/** Handles one keydown; answers whether the keymap took the press. */
export function dispatchKeyPress(keymap: KeymapService, event: KeyboardEvent): boolean {
  const { recording, bindings } = keymap.get();

  if (recording) {
    if (event.code === 'Escape' || event.key === 'Escape') {
      swallow(event);
      keymap.setRecording(null);
      return true;
    }
    // Modifiers alone are the first half of a chord; a press without a
    // physical key code (some input methods) cannot be stored as one.
    if (isModifierCode(event.code) || event.code === '') return false;
    swallow(event);
    keymap.setBinding(recording, chordFromEvent(event));
    keymap.setRecording(null);
    return true;
  }

  // Holding a chord down runs its action once, not once per repeat.
  if (event.repeat) return false;
  // A focused component that acted on the press (the code editor's own
  // bindings prevent the default) keeps it.
  if (event.defaultPrevented) return false;
  // Without Ctrl, Cmd or Alt a press in a text field is typing (F2 in the code
  // editor is its own), so a chord of a bare key acts only elsewhere.
  if (!event.ctrlKey && !event.metaKey && !event.altKey && isTextEntry(event.target)) return false;

  const matching = SHORTCUT_ACTION_IDS.filter((id) => matchesChord(event, bindings[id]));
  for (const id of byPrecedence(matching, keymap.get().setOrder)) {
    const handler = keymap.handlerFor(id);
    // Bound but not applying now (no text file open for "save", say): look further.
    if (!handler) continue;
    event.preventDefault();
    handler();
    return true;
  }
  return false;
}

// Input types that take no typing: a bare chord still acts on them.
const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'image', 'radio', 'range', 'reset', 'submit']);

/** Text fields and editable content; the code editor takes its typing in a textarea. */
function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has(target.type);
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (typeof target.isContentEditable === 'boolean') return target.isContentEditable;
  // Where isContentEditable is missing (jsdom), the nearest element that says decides.
  const host = target.closest('[contenteditable]');
  return host !== null && host.getAttribute('contenteditable') !== 'false';
}

// While recording nothing else may act on the press: no default, and no
// other window listener.
function swallow(event: KeyboardEvent): void {
  event.preventDefault();
  event.stopImmediatePropagation();
}

/**
 * Listens on the window in the bubble phase, deliberately not in capture.
 * Focused parts of the page get the press first and may keep it: the
 * sidebar's inline name field stops its presses, and the code editor stops
 * (and prevents) the keys it acts on itself, so typing and editor commands
 * never reach an action. Chords the editor does not handle, such as Ctrl+S,
 * bubble out of it and still run the note view's registered "save". A
 * capture listener would run before the editor and steal its keys. (The
 * note view does dispatch in the capture phase over its editor, but only
 * chords bound to an action go first there: the editor's own bindings of
 * Ctrl+K and Ctrl+Shift+[ / ] would otherwise shadow ours.)
 */
export function installKeyListener(target: Window, keymap: KeymapService): () => void {
  const listener = (event: KeyboardEvent) => void dispatchKeyPress(keymap, event);
  target.addEventListener('keydown', listener);
  return () => target.removeEventListener('keydown', listener);
}
