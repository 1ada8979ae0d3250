// The page's one keymap: the live bindings, which action is capturing a new
// chord, and the handler each view has registered for its actions. The
// keymap knows nothing of what an action does.
import { Observable } from '../store/observable';
import { DEFAULT_SHORTCUTS, loadShortcuts, saveShortcuts, type Bindings, type Chord, type ShortcutActionId } from './chords';

export type ActionHandler = () => void;

export interface KeymapState {
  bindings: Bindings;
  /** The action whose chord is being captured, or null. */
  recording: ShortcutActionId | null;
}

export class KeymapService extends Observable<KeymapState> {
  // Handlers are not view state: nothing is drawn from them, so they stay out of `get()`.
  // Each registration is its own record, so even the same function registered
  // twice is unhooked only by the registration that is still current.
  private handlers = new Map<ShortcutActionId, { run: ActionHandler }>();

  constructor(bindings: Bindings = loadShortcuts()) {
    super({ bindings, recording: null });
  }

  setRecording(id: ShortcutActionId | null): void {
    if (this.get().recording !== id) this.set({ ...this.get(), recording: id });
  }

  /** Replaces one chord and saves the whole map; conflicts are allowed. */
  setBinding(id: ShortcutActionId, chord: Chord): void {
    const bindings = { ...this.get().bindings, [id]: { ...chord } };
    saveShortcuts(bindings);
    this.set({ ...this.get(), bindings });
  }

  resetBinding(id: ShortcutActionId): void {
    this.setBinding(id, DEFAULT_SHORTCUTS[id]);
  }

  resetAll(): void {
    const bindings = { ...DEFAULT_SHORTCUTS };
    saveShortcuts(bindings);
    this.set({ ...this.get(), bindings });
  }

  /**
   * Makes `handler` the one for `id`. The answered unregister removes it only
   * while it is still the registered one, so a view that went away does not
   * unhook the view that replaced it.
   */
  register(id: ShortcutActionId, handler: ActionHandler): () => void {
    const entry = { run: handler };
    this.handlers.set(id, entry);
    return () => {
      if (this.handlers.get(id) === entry) this.handlers.delete(id);
    };
  }

  handlerFor(id: ShortcutActionId): ActionHandler | undefined {
    return this.handlers.get(id)?.run;
  }
}
