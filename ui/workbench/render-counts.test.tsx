// @vitest-environment jsdom
// How often the window's parts render for the commonest changes: a
// keystroke, a tick of the progress line, a change of tab. Each part
// subscribes to what it shows, so the others must stay still.
import { act, cleanup, render, screen } from '@testing-library/react';
import { memo, Profiler, type ComponentType } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CoreClient } from '../core-client';
import { MemoryVault } from '../model/testing/memory-vault';
import { ThemeContext } from '../theme/context';
import { MainWindow } from './MainWindow';
import { createServices, ServicesContext } from './services';

const renders = new Map<string, number>();

/** The component, rendering as before, counting the commits of its subtree (a memoised one stays memoised). */
function counted<P extends object>(name: string, component: ComponentType<P>): ComponentType<P> {
  const inner = (component as unknown as { type?: ComponentType<P> }).type ?? component;
  const count = () => renders.set(name, (renders.get(name) ?? 0) + 1);
  // A profiler hears every commit of the part, its own subscriptions' included.
  const Counting = (props: P) => {
    const Inner = inner;
    return (
      <Profiler id={name} onRender={count}>
        <Inner {...props} />
      </Profiler>
    );
  };
  return (component as unknown as { $$typeof?: symbol }).$$typeof === Symbol.for('react.memo') ? memo(Counting) : Counting;
}

vi.mock('./sidebar/VaultSidebar', async (original) => {
  const real = await original<typeof import('./sidebar/VaultSidebar')>();
  return { ...real, VaultSidebar: counted('VaultSidebar', real.VaultSidebar) };
});
vi.mock('./TabBar', async (original) => {
  const real = await original<typeof import('./TabBar')>();
  return { ...real, TabBar: counted('TabBar', real.TabBar) };
});
vi.mock('./MainColumn', async (original) => {
  const real = await original<typeof import('./MainColumn')>();
  return { ...real, MainColumn: counted('MainColumn', real.MainColumn) };
});
vi.mock('../views/LinksPanel', async (original) => {
  const real = await original<typeof import('../views/LinksPanel')>();
  return { ...real, LinksPanel: counted('LinksPanel', real.LinksPanel) };
});
vi.mock('../widgets/Notice', async (original) => {
  const real = await original<typeof import('../widgets/Notice')>();
  return { ...real, Notice: counted('Notice', real.Notice) };
});

const PARTS = ['VaultSidebar', 'TabBar', 'MainColumn', 'LinksPanel', 'Notice'];

/** The renders of each part while `step` runs, printed as a figure. */
async function rendersDuring(what: string, step: () => Promise<void>): Promise<Record<string, number>> {
  renders.clear();
  await step();
  const counts = Object.fromEntries(PARTS.map((part) => [part, renders.get(part) ?? 0]));
  console.log(`renders during ${what}: ${JSON.stringify(counts)}`);
  return counts;
}

async function openWindow() {
  localStorage.clear();
  localStorage.setItem('quorvane.markdownView', 'read');
  const vault = new MemoryVault({ 'a.md': '# A\n\nsee [[b]]', 'b.md': 'B', 'notes/c.md': 'C' });
  const services = createServices(vault as unknown as CoreClient);
  services.workspaces.start();
  services.workspaces.completeSetup({
    id: 'one',
    name: 'one',
    vaultPath: '/vault',
    session: { tabs: ['a.md', 'b.md'], activePath: 'a.md', previewPath: null },
    createdAt: 1,
    updatedAt: 1,
  });
  render(
    <ServicesContext.Provider value={services}>
      <ThemeContext.Provider value={services.theme}>
        <MainWindow />
      </ThemeContext.Provider>
    </ServicesContext.Provider>,
  );
  await screen.findByRole('tab', { name: /a\.md/ });
  await vi.waitFor(() => expect(services.links.get().linksData).not.toBeNull());
  await vi.waitFor(() => expect(services.documents.has('a.md')).toBe(true));
  // The sidebar has drawn the listed tree.
  await screen.findByText('notes');
  return { vault, services };
}

afterEach(cleanup);

describe('what renders when', () => {
  it('a keystroke renders only the note shown; the first, turning the file unsaved, the tabs too', async () => {
    const { services } = await openWindow();
    expect(services.documents.has('a.md')).toBe(true);
    const first = await rendersDuring('the first keystroke', async () => {
      await act(async () => services.editor.liveEdit('a.md', '# A\n\nsee [[b]] and'));
    });
    expect(services.documents.isUnsaved('a.md')).toBe(true);
    expect(first).toEqual({ VaultSidebar: 0, TabBar: 1, MainColumn: 1, LinksPanel: 0, Notice: 0 });
    const more = await rendersDuring('ten more keystrokes', async () => {
      for (let i = 0; i < 10; i++) act(() => services.editor.liveEdit('a.md', `# A\n\nsee [[b]] and ${i}`));
    });
    // The note (here in read mode, drawing the text) renders at most once a keystroke; nothing else does.
    expect(more).toMatchObject({ VaultSidebar: 0, TabBar: 0, LinksPanel: 0, Notice: 0 });
    expect(more.MainColumn).toBeLessThanOrEqual(10);
  });

  it('a tick of the progress line renders nothing but the line', async () => {
    const { vault, services } = await openWindow();
    let done = 0;
    vault.taskProgress = async () => ({ active: true, phase: 'write', done: (done += 100), total: 4000 });
    let finish!: () => void;
    const work = services.progress.during('rewrite_links', new Promise<void>((resolve) => (finish = resolve)));
    await screen.findByText(/Updating links in/);
    const counts = await rendersDuring('three progress ticks', async () => {
      const shown = () => screen.getByText(/Updating links in/).textContent;
      for (let tick = 0; tick < 3; tick++) {
        const before = shown();
        await vi.waitFor(() => expect(shown()).not.toBe(before), { timeout: 30_000 });
      }
    });
    expect(counts).toEqual({ VaultSidebar: 0, TabBar: 0, MainColumn: 0, LinksPanel: 0, Notice: 0 });
    finish();
    await act(() => work);
  });

  it('a change of tab leaves the sidebar alone', async () => {
    const { services } = await openWindow();
    const shownLinks = services.links.get().linksData;
    const counts = await rendersDuring('a change of tab', async () => {
      await act(() => services.editor.openFile('b.md'));
      await vi.waitFor(() => expect(services.links.get().linksData).not.toBe(shownLinks));
      // The tabs are saved with the workspace a moment later: that must not reach the sidebar either.
      await vi.waitFor(() => expect(services.workspaces.get().workspace?.session.activePath).toBe('b.md'));
    });
    // The sidebar marks the file shown, so it renders for that one change and nothing else.
    expect(counts.VaultSidebar).toBeLessThanOrEqual(1);
    expect(counts.TabBar).toBeGreaterThan(0);
  });
});
