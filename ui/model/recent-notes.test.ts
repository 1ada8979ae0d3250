import { describe, expect, it } from 'vitest';
import { startedSession } from './testing/started-session';

describe('the notes opened lately', () => {
  it('lists each note once, latest first, and keeps each workspace’s own', async () => {
    const { session, workspaces } = await startedSession({ 'a.md': 'a', 'b.md': 'b', 'c/d.md': 'd' });
    for (const path of ['a.md', 'b.md', 'c/d.md', 'a.md']) await session.editor.openFile(path, true);
    expect(session.recent.list()).toEqual(['a.md', 'c/d.md', 'b.md']);

    workspaces.addWorkspace({ id: 'two', name: 'two', vaultPath: '/other', session: { tabs: [], activePath: null, previewPath: null }, createdAt: 2, updatedAt: 2 });
    await session.workspace.switchWorkspace('two');
    expect(session.recent.list()).toEqual([]);
    await session.workspace.switchWorkspace('one');
    expect(session.recent.list()).toEqual(['a.md', 'c/d.md', 'b.md']);
  });
});
