// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { screen } from '@testing-library/react';

describe('page entry', () => {
  it('mounts into #root and shows the loading screen with a single ellipsis character', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    await import('./main');

    const status = await screen.findByRole('status');
    expect(status.textContent).toBe('Loading\u2026');
    expect(document.getElementById('root')!.contains(status)).toBe(true);
  });
});
