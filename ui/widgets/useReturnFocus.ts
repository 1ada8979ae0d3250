import { useEffect } from 'react';

/**
 * Whatever had the keyboard when a dialog or picker opened (the editor, a
 * name field) gets it back once it closes, so the next keys are not lost on
 * the page's body. Left alone when the user has since put the focus somewhere.
 */
export function useReturnFocus(): void {
  useEffect(() => {
    const before = document.activeElement;
    return () => {
      if (!(before instanceof HTMLElement) || !before.isConnected || before === document.body) return;
      // Run once the dialog's elements are gone: a focus that was inside them has fallen to the body.
      const now = document.activeElement;
      if (now === null || now === document.body) before.focus();
    };
  }, []);
}
