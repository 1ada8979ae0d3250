// The notes opened lately in each workspace, latest first, for this run of
// the app only: the quick switcher puts them first among equally good hits.
import type { EditorGroup } from './editor-group';
import type { WorkspaceService } from '../store/workspace-service';

/** How many notes each workspace remembers. */
export const RECENT_NOTES_KEPT = 50;

export class RecentNotes {
  private readonly byVault = new Map<string, string[]>();

  constructor(
    editor: Pick<EditorGroup, 'get' | 'subscribe'>,
    private readonly workspaces: Pick<WorkspaceService, 'get'>,
  ) {
    let last: string | null = null;
    const take = () => {
      const { activePath } = editor.get();
      if (activePath === last) return;
      last = activePath;
      if (activePath) this.opened(activePath);
    };
    editor.subscribe(take);
    take();
  }

  /** The current workspace's notes, latest first. */
  list(): readonly string[] {
    return this.byVault.get(this.vault()) ?? [];
  }

  /** `path` became the note shown. */
  opened(path: string): void {
    const vault = this.vault();
    const before = this.byVault.get(vault) ?? [];
    this.byVault.set(vault, [path, ...before.filter((p) => p !== path)].slice(0, RECENT_NOTES_KEPT));
  }

  private vault(): string {
    return this.workspaces.get().workspace?.vaultPath ?? '';
  }
}
