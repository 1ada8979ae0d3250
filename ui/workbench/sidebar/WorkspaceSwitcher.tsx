import { messageOf } from '../../base/failure';
import { Check, ChevronDown, Layers, Plus } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import type { CoreClient } from '../../core-client';
import type { WorkspaceService } from '../../store/workspace-service';
import { createWorkspace, defaultWorkspaceName } from '../../store/workspaces';
import { useServices, useSlice } from '../services';
import { useTooltip } from '../../widgets/open-menus';
import { PlacedMenu } from '../../widgets/PlacedMenu';


/**
 * Adds a workspace for a folder the user picks (desktop) or the dev vault
 * (browser mode) and switches to it. Answers quietly when the picker is cancelled.
 */
export async function createWorkspaceInteractively(
  client: Pick<CoreClient, 'isDesktop' | 'pickVaultFolder' | 'getVaultPath'>,
  workspaces: WorkspaceService,
  onSwitch: (id: string) => void,
  onNotice: (text: string) => void,
): Promise<void> {
  try {
    let location: string;
    if (client.isDesktop()) {
      const chosen = await client.pickVaultFolder();
      if (!chosen) return;
      location = chosen;
    } else {
      location = (await client.getVaultPath()) || 'vault';
      onNotice('Dev mode adds a workspace label; use the desktop app to pick separate folders.');
    }
    const record = createWorkspace(defaultWorkspaceName(location), location);
    workspaces.addWorkspace(record);
    onSwitch(record.id);
  } catch (error) {
    onNotice(messageOf(error, 'Could not create workspace'));
  }
}

/** The workspaces' ids and names from their one-string form (id NUL name, joined by SOH). */
function choicesOf(listed: string): { id: string; name: string }[] {
  if (listed === '') return [];
  return listed.split('\u0001').map((entry) => {
    const [id, name] = entry.split('\u0000');
    return { id, name };
  });
}

export function WorkspaceSwitcher({
  placement,
  onSwitchWorkspace,
  onManageWorkspaces,
  onNotice,
}: {
  placement: 'footer' | 'rail';
  onSwitchWorkspace: (id: string) => void;
  onManageWorkspaces: () => void;
  onNotice: (text: string) => void;
}) {
  const { client, workspaces } = useServices();
  // Only the names and which one is shown: a saved session (every tab change) leaves the switcher alone.
  const listed = useSlice(workspaces, (state) => state.store.workspaces.map((w) => `${w.id}\u0000${w.name}`).join('\u0001'));
  const shownId = useSlice(workspaces, (state) => state.workspace?.id ?? null);
  const choices = useMemo(() => choicesOf(listed), [listed]);
  const workspace = choices.find((w) => w.id === shownId) ?? null;
  // Where the menu opens: above the footer button, or beside the rail button; null while closed.
  const [openAt, setOpenAt] = useState<{ x: number; y: number } | null>(null);
  const open = openAt !== null;
  const button = useRef<HTMLButtonElement>(null);

  const [creating, setCreating] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const name = workspace?.name ?? 'Workspace';
  const tooltip = useTooltip(`Switch workspace (${name})`);

  useEffect(() => {
    if (!open) return;
    const away = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpenAt(null);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        setOpenAt(null);
      }
    };
    document.addEventListener('mousedown', away, true);
    window.addEventListener('keydown', escape, true);
    return () => {
      document.removeEventListener('mousedown', away, true);
      window.removeEventListener('keydown', escape, true);
    };
  }, [open]);

  return (
    <div ref={root} className={`workspace-switcher ${placement}`}>
      <button
        ref={button}
        type="button"
        className={placement === 'footer' ? 'switcher-button' : 'rail-button'}
        title={tooltip}
        aria-label={placement === 'rail' ? `Switch workspace (${name})` : undefined}
        aria-expanded={open}
        onClick={() => {
          const box = button.current?.getBoundingClientRect();
          if (open || !box) setOpenAt(null);
          else setOpenAt(placement === 'footer' ? { x: box.left, y: box.top - 6 } : { x: box.right + 6, y: box.bottom });
        }}
      >
        {placement === 'footer' ? (
          <>
            <span className="switcher-name">{name}</span>
            <ChevronDown size={14} aria-hidden="true" />
          </>
        ) : (
          <Layers size={16} aria-hidden="true" />
        )}
      </button>
      {openAt && (
        <PlacedMenu at={openAt} prefer="above" className="switcher-menu">
          <div className="menu-heading">Workspaces</div>
          {choices.map((w) => (
            <button
              key={w.id}
              type="button"
              role="menuitemradio"
              aria-checked={w.id === workspace?.id}
              className="menu-item"
              onClick={() => {
                setOpenAt(null);
                if (w.id !== workspace?.id) onSwitchWorkspace(w.id);
              }}
            >
              <span className="menu-check">{w.id === workspace?.id && <Check size={14} aria-hidden="true" />}</span>
              {w.name}
            </button>
          ))}
          <div className="menu-separator" role="separator" />
          <button
            type="button"
            role="menuitem"
            className="menu-item"
            disabled={creating}
            onClick={async () => {
              setCreating(true);
              await createWorkspaceInteractively(client, workspaces, onSwitchWorkspace, onNotice);
              setCreating(false);
              setOpenAt(null);
            }}
          >
            <Plus size={14} aria-hidden="true" /> {creating ? 'Creating…' : 'New workspace'}
          </button>
          <button
            type="button"
            role="menuitem"
            className="menu-item"
            onClick={() => {
              setOpenAt(null);
              onManageWorkspaces();
            }}
          >
            Manage workspaces…
          </button>
        </PlacedMenu>
      )}
    </div>
  );
}
