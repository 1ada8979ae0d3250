// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog, QUESTION_SETTLE_MS } from './ConfirmDialog';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A field the user types in, and a question that comes up over it and is answered. */
function FieldWithQuestion() {
  const [asking, setAsking] = useState(false);
  return (
    <>
      <input aria-label="note" onKeyDown={(event) => event.key === 'F9' && setAsking(true)} />
      <button type="button">elsewhere</button>
      {asking && <ConfirmDialog request={{ message: 'Close anyway?' }} onConfirm={() => setAsking(false)} onCancel={() => setAsking(false)} />}
    </>
  );
}

describe('a confirmation dialog', () => {
  it.each([
    ['cancelled', 'Cancel'],
    ['confirmed', 'Confirm'],
  ])('takes the keyboard on its Cancel button and, %s, gives it back to where the user was', (_, answer) => {
    render(<FieldWithQuestion />);
    const field = screen.getByLabelText('note');
    field.focus();
    fireEvent.keyDown(field, { key: 'F9' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: answer }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(document.activeElement).toBe(field);
  });

  it('lets no key answer it until it has settled, then Escape cancels; the pointer answers at once', () => {
    vi.useFakeTimers();
    const answers: string[] = [];
    const ask = () =>
      render(<ConfirmDialog request={{ message: 'Close anyway?' }} onConfirm={() => answers.push('confirm')} onCancel={() => answers.push('cancel')} />);
    const { unmount } = ask();
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    for (const key of ['Escape', 'Enter', ' ']) {
      expect(fireEvent.keyDown(cancel, { key })).toBe(false);  // its default (a click) prevented
      expect(fireEvent.keyUp(cancel, { key })).toBe(false);
    }
    expect(answers).toEqual([]);
    act(() => vi.advanceTimersByTime(QUESTION_SETTLE_MS));
    expect(screen.getByRole('alertdialog').dataset.settled).toBe('true');
    fireEvent.keyDown(cancel, { key: 'Escape' });
    expect(answers).toEqual(['cancel']);
    unmount();
    ask();
    fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(answers).toEqual(['cancel', 'confirm']);
  });
});
