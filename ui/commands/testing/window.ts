// A main window's services without its views, over an in-memory vault: the
// real session services, layout, workspace store and keymap, for tests of
// what actions and palette commands do.
import { createSessionServices } from '../../model/session-services';
import { sessionSnapshot } from '../../model/testing/session-snapshot';
import { LayoutService, readLayout } from '../../store/layout';
import { MemoryVault } from '../../model/testing/memory-vault';
import { WorkspaceService } from '../../store/workspace-service';
import { createWorkspace, type Session } from '../../store/workspaces';
import { KeymapService } from '../keymap-service';

export function testWindow(files: Record<string, string>, stored: Partial<Session> = {}, workspaceNames = ['One']) {
  localStorage.clear();
  const vault = new MemoryVault(files);
  const workspaces = new WorkspaceService();
  workspaces.start();
  const [first, ...others] = workspaceNames.map((name) => createWorkspace(name, `/vaults/${name}`));
  workspaces.completeSetup({ ...first, session: { tabs: [], activePath: null, previewPath: null, ...stored } });
  for (const record of others) workspaces.addWorkspace(record);
  const session = createSessionServices({
    client: vault,
    workspaces,
    alert: () => undefined,
    copyText: async () => undefined,
  });
  return {
    vault,
    workspaces,
    session,
    layout: new LayoutService(readLayout()),
    keymap: new KeymapService(),
    state: () => sessionSnapshot(session),
  };
}

/** Presses a key on the focused element, bubbling to the window like a real press. */
export function pressKey(code: string, mods: { meta?: boolean; ctrl?: boolean; alt?: boolean; shift?: boolean } = {}): KeyboardEvent {
  const event = new KeyboardEvent('keydown', {
    code,
    metaKey: !!mods.meta,
    ctrlKey: !!mods.ctrl,
    altKey: !!mods.alt,
    shiftKey: !!mods.shift,
    bubbles: true,
    cancelable: true,
  });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
}
