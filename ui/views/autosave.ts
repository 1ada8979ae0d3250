// Pending automatic saves, one per file. They live outside any view: a save
// scheduled in a view that goes away (another file shown, the mode switched)
// still runs with the text it holds. Closing a tab without saving cancels it.
export const AUTOSAVE_DELAY_MS = 1500;

const pending = new Map<string, ReturnType<typeof setTimeout>>();

export function scheduleSave(path: string, run: () => void, delayMs = AUTOSAVE_DELAY_MS): void {
  cancelSave(path);
  pending.set(
    path,
    setTimeout(() => {
      pending.delete(path);
      run();
    }, delayMs),
  );
}

export function cancelSave(path: string): void {
  const timer = pending.get(path);
  if (timer !== undefined) clearTimeout(timer);
  pending.delete(path);
}

export function hasPendingSave(path: string): boolean {
  return pending.has(path);
}
