// A window's session services started on an in-memory vault, as the window has it
// once a workspace ("one", at /vault) is open; for the tests of services
// built on the session.
import { WorkspaceService } from '../../store/workspace-service';
import { createSessionServices, type SessionServices } from '../session-services';
import { MemoryVault } from './memory-vault';

export async function startedSession(files: Record<string, string>): Promise<{ vault: MemoryVault; workspaces: WorkspaceService; session: SessionServices }> {
  const vault = new MemoryVault(files);
  const workspaces = new WorkspaceService();
  workspaces.start();
  workspaces.completeSetup({
    id: 'one',
    name: 'one',
    vaultPath: '/vault',
    session: { tabs: [], activePath: null, previewPath: null },
    createdAt: 1,
    updatedAt: 1,
  });
  const session = createSessionServices({
    client: vault,
    workspaces,
    alert: () => {},
    copyText: async () => {},
    // No automatic save during a test: every write seen on disk is one the code under test asked for.
    autosaveDelayMs: 60_000,
  });
  await session.workspace.start();
  return { vault, workspaces, session };
}
