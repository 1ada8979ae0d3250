// Whether any menu is open, for the tooltips of rows, tabs and buttons: a
// tooltip left over from the pointer's last rest would cover the menu's
// entries, so while a menu is open they have none.
import { useEffect, useSyncExternalStore } from 'react';

let open = 0;
const listeners = new Set<() => void>();

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function change(step: number): void {
  open += step;
  for (const listener of listeners) listener();
}

/** Counts the calling menu as open while it is shown. */
export function useMenuShown(shown = true): void {
  useEffect(() => {
    if (!shown) return;
    change(1);
    return () => change(-1);
  }, [shown]);
}

/** Whether tooltips may show: no menu is open. */
export function useTooltipsShown(): boolean {
  return useSyncExternalStore(subscribe, () => open === 0);
}

/** `text`, or nothing while a menu is open. */
export function useTooltip(text: string | undefined): string | undefined {
  return useTooltipsShown() ? text : undefined;
}
