// The window's general preferences (Settings → General), kept in local
// storage with the others and changed only through the named operations here.
import { Observable } from '../base/observable';
import { readLocal, writeLocal } from './local';

export const DELETE_PERMANENTLY_STORAGE_KEY = 'quorvane.deletePermanently';
export const REVEAL_OPEN_NOTE_STORAGE_KEY = 'quorvane.revealOpenNote';

export interface PreferencesState {
  /** Deletes skip the desktop trash and remove items for good. Off unless the user turns it on. */
  deletePermanently: boolean;
  /** The tree opens the folders of the note shown and scrolls to it. On unless the user turns it off. */
  revealOpenNote: boolean;
}

export class Preferences extends Observable<PreferencesState> {
  constructor() {
    super({
      deletePermanently: readLocal(DELETE_PERMANENTLY_STORAGE_KEY) === '1',
      revealOpenNote: readLocal(REVEAL_OPEN_NOTE_STORAGE_KEY) !== '0',
    });
  }

  setDeletePermanently(on: boolean): void {
    writeLocal(DELETE_PERMANENTLY_STORAGE_KEY, on ? '1' : '0');
    if (this.get().deletePermanently !== on) this.set({ ...this.get(), deletePermanently: on });
  }

  setRevealOpenNote(on: boolean): void {
    writeLocal(REVEAL_OPEN_NOTE_STORAGE_KEY, on ? '1' : '0');
    if (this.get().revealOpenNote !== on) this.set({ ...this.get(), revealOpenNote: on });
  }
}
