// The main window's pane layout: sidebar widths and collapsed flags, read
// once at start and written at every change.
import {
  DEFAULT_LEFT_WIDTH,
  DEFAULT_RIGHT_WIDTH,
  LEFT_WIDTH_KEY,
  MIN_SIDEBAR_WIDTH,
  readLocal,
  RIGHT_SIDEBAR_STORAGE_KEY,
  RIGHT_WIDTH_KEY,
  SIDEBAR_STORAGE_KEY,
  SNAP_COLLAPSE_WIDTH,
  writeLocal,
} from './local';
import { Observable } from '../base/observable';

export type Side = 'vault' | 'links';

export interface LayoutState {
  vaultCollapsed: boolean;
  linksCollapsed: boolean;
  vaultWidth: number;
  linksWidth: number;
  resizing: boolean;
}

const KEYS = {
  vault: { collapsed: SIDEBAR_STORAGE_KEY, width: LEFT_WIDTH_KEY, fallback: DEFAULT_LEFT_WIDTH },
  links: { collapsed: RIGHT_SIDEBAR_STORAGE_KEY, width: RIGHT_WIDTH_KEY, fallback: DEFAULT_RIGHT_WIDTH },
} as const;

/** A stored width counts when it is a finite number of at least the minimum. */
export function storedWidth(text: string | null, fallback: number): number {
  if (text === null || text.trim() === '') return fallback;
  const value = Number(text);
  return Number.isFinite(value) && value >= MIN_SIDEBAR_WIDTH ? value : fallback;
}

export function readLayout(): LayoutState {
  return {
    vaultCollapsed: readLocal(KEYS.vault.collapsed) === '1',
    linksCollapsed: readLocal(KEYS.links.collapsed) === '1',
    vaultWidth: storedWidth(readLocal(KEYS.vault.width), KEYS.vault.fallback),
    linksWidth: storedWidth(readLocal(KEYS.links.width), KEYS.links.fallback),
    resizing: false,
  };
}

/** Overlay title bar: only in the desktop app on a Mac. */
export function isOverlayTitleBar(desktop: boolean, userAgent: string, platform: string): boolean {
  return desktop && /mac/i.test(userAgent || platform);
}

export class LayoutService extends Observable<LayoutState> {
  constructor(initial: LayoutState = readLayout()) {
    super(initial);
  }

  toggle(side: Side): void {
    const state = this.get();
    const collapsedKey = side === 'vault' ? 'vaultCollapsed' : 'linksCollapsed';
    const widthKey = side === 'vault' ? 'vaultWidth' : 'linksWidth';
    const collapsed = !state[collapsedKey];
    const next = { ...state, [collapsedKey]: collapsed };
    if (!collapsed && state[widthKey] < MIN_SIDEBAR_WIDTH) {
      next[widthKey] = KEYS[side].fallback;
      writeLocal(KEYS[side].width, String(KEYS[side].fallback));
    }
    writeLocal(KEYS[side].collapsed, collapsed ? '1' : '0');
    this.set(next);
  }

  toggleVault = () => this.toggle('vault');
  toggleLinks = () => this.toggle('links');

  /** A resize handle's position: below the snap width the sidebar collapses. */
  applyResize(side: Side, position: number): void {
    const state = this.get();
    if (position < SNAP_COLLAPSE_WIDTH) {
      writeLocal(KEYS[side].collapsed, '1');
      this.set({ ...state, [side === 'vault' ? 'vaultCollapsed' : 'linksCollapsed']: true, resizing: false });
      return;
    }
    writeLocal(KEYS[side].width, String(position));
    this.set({ ...state, [side === 'vault' ? 'vaultWidth' : 'linksWidth']: position });
  }

  setResizing(resizing: boolean): void {
    if (this.get().resizing !== resizing) this.set({ ...this.get(), resizing });
  }
}

/** Next or previous pinned tab; null when there is nothing to cycle. */
export function cycleTarget(tabs: readonly string[], activePath: string | null, delta: 1 | -1): string | null {
  if (tabs.length === 0) return null;
  const i = activePath === null ? -1 : tabs.indexOf(activePath);
  if (delta === 1) return tabs[(i + 1) % tabs.length];
  return i < 0 ? tabs[tabs.length - 1] : tabs[(i - 1 + tabs.length) % tabs.length];
}
