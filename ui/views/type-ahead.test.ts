// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { keptKeyOf, TypeAhead, type KeyTarget } from './type-ahead';

const press = (key: string, init: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  return event;
};

/** An editor stand-in that keeps a text the way typing and Backspace change it. */
function textTarget(): KeyTarget & { text: string; calls: number } {
  return {
    text: '',
    calls: 0,
    type(text) {
      this.text += text;
      this.calls++;
    },
    deleteLeft() {
      this.text = [...this.text].slice(0, -1).join('');
      this.calls++;
    },
  };
}

const keeper = new TypeAhead(window);
afterEach(() => keeper.cancel());

describe('keys typed before a new note’s editor exists', () => {
  it('are kept in order, Enter and Backspace included, and played into the editor as few typings', () => {
    keeper.begin();
    for (const key of [...'Hi', 'Enter', ...'wrld', 'Backspace', 'Backspace', ...'ld', '😀']) {
      expect(press(key).defaultPrevented).toBe(true);
    }
    const editor = textTarget();
    keeper.deliverTo(editor);
    expect(editor.text).toBe('Hi\nwrld😀');
    expect(editor.calls).toBe(4);
    expect(keeper.active).toBe(false);
    expect(press('x').defaultPrevented).toBe(false);  // after delivery, typing is the editor's own
  });

  it('leave shortcuts, arrows, composition and other fields alone, and keep nothing when cancelled', () => {
    expect([
      keptKeyOf({ key: 's', ctrlKey: true, metaKey: false, altKey: false, isComposing: false }),
      keptKeyOf({ key: 'ArrowLeft', ctrlKey: false, metaKey: false, altKey: false, isComposing: false }),
      keptKeyOf({ key: 'e', ctrlKey: false, metaKey: false, altKey: false, isComposing: true }),
    ]).toEqual([null, null, null]);
    const other = document.body.appendChild(document.createElement('input'));
    keeper.begin();
    expect(press('p', { ctrlKey: true }).defaultPrevented).toBe(false);
    // A key for another field is that field's.
    const elsewhere = new KeyboardEvent('keydown', { key: 'q', bubbles: true, cancelable: true });
    other.dispatchEvent(elsewhere);
    expect(elsewhere.defaultPrevented).toBe(false);
    other.remove();
    press('a');
    keeper.cancel();
    const editor = textTarget();
    keeper.deliverTo(editor);
    expect(editor.text).toBe('');
  });
});
