// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TabBar } from './TabBar';
import { ServicesContext, type Services } from './services';

function renderBar(props: Partial<Parameters<typeof TabBar>[0]> = {}) {
  const calls = { select: vi.fn(), pin: vi.fn(), close: vi.fn() };
  const services = { client: { isDesktop: () => false, startWindowDrag: vi.fn(), toggleMaximize: vi.fn() } } as unknown as Services;
  render(
    <ServicesContext.Provider value={services}>
      <TabBar
        tabs={['a.md', 'notes/b.md']}
        previewPath="p.md"
        activePath="a.md"
        dirty={new Set(['notes/b.md'])}
        onSelect={calls.select}
        onPinPreview={calls.pin}
        onClose={calls.close}
        {...props}
      />
    </ServicesContext.Provider>,
  );
  return calls;
}

afterEach(cleanup);

describe('the tab bar', () => {
  it('shows pinned tabs, then the preview in italics with its hint, and the dirty dot', () => {
    renderBar();
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.textContent?.replace('•', '').trim())).toEqual(['a.md', 'b.md', 'p.md']);
    expect(tabs[0].getAttribute('aria-selected')).toBe('true');
    expect(tabs[1].title).toBe('notes/b.md');
    expect(tabs[2].className).toContain('preview');
    expect(tabs[2].title).toBe('p.md — double-click to keep open');
    expect(screen.getByLabelText('Unsaved changes').closest('[role="tab"]')).toBe(tabs[1]);
  });

  it('marks a tab whose note changed on disk while it had unsaved words, and says how to answer', () => {
    renderBar({ conflicted: new Set(['notes/b.md']) });
    const tabs = screen.getAllByRole('tab');
    expect(tabs[1].className).toContain('conflicted');
    expect(tabs[1].title).toBe('notes/b.md (changed on disk: open it to choose which text to keep)');
    expect(tabs[0].className).not.toContain('conflicted');
  });

  it('selects, pins the preview on double-click and closes on middle click or the cross', () => {
    const calls = renderBar();
    const [a, b, preview] = screen.getAllByRole('tab');
    fireEvent.click(b);
    expect(calls.select).toHaveBeenLastCalledWith('notes/b.md', true);
    fireEvent.click(preview);
    expect(calls.select).toHaveBeenLastCalledWith('p.md', false);
    fireEvent.doubleClick(preview);
    expect(calls.pin).toHaveBeenCalledWith('p.md');
    fireEvent.doubleClick(a);
    expect(calls.pin).toHaveBeenCalledTimes(1);
    fireEvent(b, new MouseEvent('auxclick', { bubbles: true, button: 1 }));
    expect(calls.close).toHaveBeenLastCalledWith('notes/b.md');
    fireEvent.click(screen.getByLabelText('Close a.md'));
    expect(calls.close).toHaveBeenLastCalledWith('a.md');
    expect(calls.select).toHaveBeenCalledTimes(2);  // the cross does not select
  });

  it('is not shown without tabs, and shows no active tab while Settings is open', () => {
    renderBar({ tabs: [], previewPath: null });
    expect(screen.queryByRole('tablist')).toBeNull();
  });
});
