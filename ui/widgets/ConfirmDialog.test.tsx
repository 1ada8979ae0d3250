// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';

afterEach(cleanup);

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
});
