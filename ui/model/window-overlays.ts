// What covers or opens beside the main column: the quick switcher, the
// command palette and the AI chat, and the files waiting to be tagged in the
// chat. Below the command registry and the chat, which both act on it.
import { Observable } from '../base/observable';

export type OverlayFlag = 'quickSwitcherOpen' | 'paletteOpen' | 'chatOpen';

export interface OverlayState {
  quickSwitcherOpen: boolean;
  paletteOpen: boolean;
  chatOpen: boolean;
  pendingChatTags: string[];
}

export class WindowOverlays extends Observable<OverlayState> {
  constructor() {
    super({ quickSwitcherOpen: false, paletteOpen: false, chatOpen: false, pendingChatTags: [] });
  }

  setOverlay(flag: OverlayFlag, open: boolean): void {
    if (this.get()[flag] !== open) this.set({ ...this.get(), [flag]: open });
  }

  /** Opening a file closes the switcher and the palette that chose it. */
  closePickers(): void {
    const state = this.get();
    if (state.quickSwitcherOpen || state.paletteOpen) this.set({ ...state, quickSwitcherOpen: false, paletteOpen: false });
  }

  /** A file dropped for the AI chat: the chat opens and the file waits to be tagged there. */
  tagForChat(path: string): void {
    const { pendingChatTags } = this.get();
    this.set({ ...this.get(), chatOpen: true, pendingChatTags: pendingChatTags.includes(path) ? pendingChatTags : [...pendingChatTags, path] });
  }

  /** The files waiting to be tagged in the chat, handed over once. */
  takePendingChatTags(): string[] {
    const { pendingChatTags } = this.get();
    if (pendingChatTags.length) this.set({ ...this.get(), pendingChatTags: [] });
    return pendingChatTags;
  }

  reset(): void {
    this.set({ quickSwitcherOpen: false, paletteOpen: false, chatOpen: false, pendingChatTags: [] });
  }
}
