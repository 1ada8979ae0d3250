// The page's one keymap: the live bindings, which action is capturing a new
// chord, and the handler each view has registered for its actions. The
// keymap knows nothing of what an action does.
import { Observable } from '../base/observable';
import { readLocal, SHORTCUTS_ORDER_STORAGE_KEY, writeLocal } from '../store/local';
import { DEFAULT_SHORTCUTS, loadShortcuts, saveShortcuts, SHORTCUT_ACTION_IDS, type Bindings, type Chord, type ShortcutActionId } from './chords';

export type ActionHandler = () => void;

export interface KeymapState {
  bindings: Bindings;
  /** The action whose chord is being captured, or null. */
  recording: ShortcutActionId | null;
  /** Actions whose chord the user set, the latest last. */
  setOrder: readonly ShortcutActionId[];
}

function loadSetOrder(): ShortcutActionId[] {
  try {
    const stored: unknown = JSON.parse(readLocal(SHORTCUTS_ORDER_STORAGE_KEY) ?? '[]');
    return Array.isArray(stored) ? stored.filter((id): id is ShortcutActionId => SHORTCUT_ACTION_IDS.includes(id)) : [];
  } catch {
    return [];
  }
}

/**
 * The actions a press fires, best first: the one whose chord the user set
 * most recently, then the rest in table order. `candidates` in table order.
 */
export function byPrecedence(candidates: readonly ShortcutActionId[], setOrder: readonly ShortcutActionId[]): ShortcutActionId[] {
  const rank = (id: ShortcutActionId) => setOrder.indexOf(id);
  return [...candidates].sort((a, b) => rank(b) - rank(a));
}

export class KeymapService extends Observable<KeymapState> {
  // Handlers are not view state: nothing is drawn from them, so they stay out of `get()`.
  // Each registration is its own record, so even the same function registered
  // twice is unhooked only by the registration that is still current.
  private handlers = new Map<ShortcutActionId, { run: ActionHandler; applies: () => boolean }>();

  constructor(bindings: Bindings = loadShortcuts()) {
    super({ bindings, recording: null, setOrder: loadSetOrder() });
  }

  setRecording(id: ShortcutActionId | null): void {
    if (this.get().recording !== id) this.set({ ...this.get(), recording: id });
  }

  /** Replaces one chord and saves the whole map; conflicts are allowed, and this action now goes first on its chord. */
  setBinding(id: ShortcutActionId, chord: Chord): void {
    const bindings = { ...this.get().bindings, [id]: { ...chord } };
    const setOrder = [...this.get().setOrder.filter((other) => other !== id), id];
    saveShortcuts(bindings);
    writeLocal(SHORTCUTS_ORDER_STORAGE_KEY, JSON.stringify(setOrder));
    this.set({ ...this.get(), bindings, setOrder });
  }

  resetBinding(id: ShortcutActionId): void {
    this.setBinding(id, DEFAULT_SHORTCUTS[id]);
  }

  resetAll(): void {
    const bindings = { ...DEFAULT_SHORTCUTS };
    saveShortcuts(bindings);
    writeLocal(SHORTCUTS_ORDER_STORAGE_KEY, '[]');
    this.set({ ...this.get(), bindings, setOrder: [] });
  }

  /**
   * Makes `handler` the one for `id`. The answered unregister removes it only
   * while it is still the registered one, so a view that went away does not
   * unhook the view that replaced it.
   */
  register(id: ShortcutActionId, handler: ActionHandler, applies: () => boolean = () => true): () => void {
    const entry = { run: handler, applies };
    this.handlers.set(id, entry);
    return () => {
      if (this.handlers.get(id) === entry) this.handlers.delete(id);
    };
  }

  /** The handler of `id`, when one is registered and the action applies now. */
  handlerFor(id: ShortcutActionId): ActionHandler | undefined {
    const entry = this.handlers.get(id);
    return entry && entry.applies() ? entry.run : undefined;
  }
}
