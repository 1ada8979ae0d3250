// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { LoadingScreen } from './App';

describe('page entry', () => {
  it('shows the loading screen with a single ellipsis character', () => {
    render(createElement(LoadingScreen));
    expect(screen.getByRole('status').textContent).toBe('Loading\u2026');
  });

  it('mounts into #root and, with nothing stored, reaches the first-run screen', async () => {
    localStorage.clear();
    document.body.innerHTML = '<div id="root"></div>';
    await import('./main');
    const heading = await screen.findByRole('heading', { name: 'Welcome to Quorvane' });
    expect(document.getElementById('root')!.contains(heading)).toBe(true);
    expect((window as unknown as Record<string, unknown>).__QUORVANE_APP__).toBeDefined();
  });
});
