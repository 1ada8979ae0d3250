// The window's general preferences (Settings → General), kept in local
// storage with the others and changed only through the named operations here.
import { Observable } from '../base/observable';
import { readLocal, writeLocal } from './local';

export const DELETE_PERMANENTLY_STORAGE_KEY = 'quorvane.deletePermanently';

export interface PreferencesState {
  /** Deletes skip the desktop trash and remove items for good. Off unless the user turns it on. */
  deletePermanently: boolean;
}

export class Preferences extends Observable<PreferencesState> {
  constructor() {
    super({ deletePermanently: readLocal(DELETE_PERMANENTLY_STORAGE_KEY) === '1' });
  }

  setDeletePermanently(on: boolean): void {
    writeLocal(DELETE_PERMANENTLY_STORAGE_KEY, on ? '1' : '0');
    if (this.get().deletePermanently !== on) this.set({ ...this.get(), deletePermanently: on });
  }
}
