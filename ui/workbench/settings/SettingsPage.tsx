import { Check, FolderOpen, Pencil, Plus, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Section } from './Section';
import { ShortcutsTab } from './ShortcutsTab';
import { readLocal, SETTINGS_TAB_STORAGE_KEY, writeLocal } from '../../store/local';
import { ThemeTab } from './ThemeTab';
import { BrandMark } from '../../views/BrandMark';
import { AiTab } from './AiTab';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { Switch } from '../../widgets/Switch';
import { historySizeSentence } from '../../model/history-words';
import { HISTORY_DESKTOP_ONLY } from '../../core-client';
import { useObservable, useServices, useSlice, useWorkspaceState } from '../services';
import { createWorkspaceInteractively } from '../sidebar/WorkspaceSwitcher';

export const SETTINGS_TABS = [
  { id: 'general', label: 'General' },
  { id: 'workspaces', label: 'Workspaces' },
  { id: 'theme', label: 'Theme' },
  { id: 'shortcuts', label: 'Shortcuts' },
  { id: 'ai', label: 'AI' },
] as const;

export type SettingsTabId = (typeof SETTINGS_TABS)[number]['id'];

/** The remembered tab: "colors" was the Theme tab's old id; anything unknown is General. */
export function rememberedSettingsTab(stored: string | null): SettingsTabId {
  if (stored === 'colors') return 'theme';
  return SETTINGS_TABS.some((tab) => tab.id === stored) ? (stored as SettingsTabId) : 'general';
}

/** Settings in place of the main column's content. */
export function SettingsPage() {
  const { keymap } = useServices();
  const [tab, setTab] = useState<SettingsTabId>(() => rememberedSettingsTab(readLocal(SETTINGS_TAB_STORAGE_KEY)));
  const choose = (id: SettingsTabId) => {
    setTab(id);
    writeLocal(SETTINGS_TAB_STORAGE_KEY, id);
  };
  return (
    <div className="settings-page">
      <header className="settings-header">
        <h2 className="settings-title">Settings</h2>
        <p className="settings-lead">Preferences for this machine.</p>
      </header>
      <div className="settings-body">
        <nav className="settings-nav" role="tablist" aria-label="Settings">
          {SETTINGS_TABS.map((item) => (
            <button
              key={item.id}
              type="button"
              role="tab"
              aria-selected={tab === item.id}
              className={`settings-nav-item${tab === item.id ? ' selected' : ''}`}
              onClick={() => choose(item.id)}
            >
              {item.label}
            </button>
          ))}
        </nav>
        <div className="settings-content" role="tabpanel">
          {tab === 'general' && <GeneralTab />}
          {tab === 'workspaces' && <WorkspacesTab />}
          {tab === 'theme' && <ThemeTab />}
          {tab === 'shortcuts' && <ShortcutsTab keymap={keymap} />}
          {tab === 'ai' && <AiTab />}
        </div>
      </div>
    </div>
  );
}

function GeneralTab() {
  const { workspaces } = useServices();
  const { workspace } = useWorkspaceState();
  const [confirming, setConfirming] = useState(false);
  return (
    <>
      <Section title="About" description="Quorvane on this device.">
        <div className="settings-box about-box">
          <BrandMark size={28} />
          <div>
            <div className="about-name">Quorvane</div>
            <div className="muted small">v0.2.0</div>
          </div>
        </div>
      </Section>
      <Section title="Current workspace" description="Switch or manage workspaces on the Workspaces tab.">
        <div className="settings-box">
          <div className="about-name">{workspace?.name ?? 'Loading…'}</div>
          <div className="muted small path-text">{workspace?.vaultPath ?? '—'}</div>
        </div>
      </Section>
      <SidebarSection />
      <DeletingSection />
      <LocalHistorySection />
      <Section
        title="Testing"
        description="Reset first-run setup to test the welcome screen again. Your notes on disk are not deleted."
      >
        <button type="button" className="button" onClick={() => setConfirming(true)}>
          Reset first-run setup
        </button>
      </Section>
      {confirming && (
        <ConfirmDialog
          request={{
            title: 'Reset first-run setup?',
            message: 'Clear saved workspace preferences and show the welcome screen again. Your note files on disk are not deleted.',
            confirmLabel: 'Reset',
            danger: true,
          }}
          onConfirm={() => {
            setConfirming(false);
            workspaces.resetFirstRunSetup();
          }}
          onCancel={() => setConfirming(false)}
        />
      )}
    </>
  );
}

function SidebarSection() {
  const { preferences } = useServices();
  const revealOpenNote = useSlice(preferences, (state) => state.revealOpenNote);
  return (
    <Section title="Sidebar" description="How the vault tree follows the note you are reading.">
      <div className="settings-box settings-switch-row">
        <span>Reveal the open note in the tree</span>
        <Switch label="Reveal the open note in the tree" checked={revealOpenNote} onChange={(on) => preferences.setRevealOpenNote(on)} />
      </div>
    </Section>
  );
}

function DeletingSection() {
  const { preferences } = useServices();
  const { deletePermanently } = useObservable(preferences);
  return (
    <Section title="Deleting" description="Deleted notes and folders go to the desktop's trash, where they can be taken back.">
      <div className="settings-box settings-switch-row">
        <span id="delete-permanently-label">Delete permanently instead of using the trash</span>
        <Switch
          label="Delete permanently instead of using the trash"
          checked={deletePermanently}
          onChange={(on) => preferences.setDeletePermanently(on)}
        />
      </div>
    </Section>
  );
}

function LocalHistorySection() {
  const { historyStorage, client } = useServices();
  const { bytes, error, clearing } = useObservable(historyStorage);
  const desktop = client.isDesktop();
  useEffect(() => {
    if (desktop) void historyStorage.measure();
  }, [historyStorage, desktop]);
  return (
    <Section title="Local history" description="Earlier versions of every note and deleted notes, kept outside the vault.">
      <div className="settings-box settings-switch-row">
        <span data-testid="history-size">
          {!desktop
            ? HISTORY_DESKTOP_ONLY
            : bytes === null
              ? error ?? 'Measuring the local history…'
              : historySizeSentence(bytes)}
        </span>
        <button type="button" className="button" disabled={!desktop || clearing} onClick={() => void historyStorage.clear()}>
          Clear Local History…
        </button>
      </div>
      {error && bytes !== null && (
        <p className="error-text small" role="alert">
          {error}
        </p>
      )}
    </Section>
  );
}

function WorkspacesTab() {
  const { client, workspaces, notices, workspace: shown } = useServices();
  const { store, workspace } = useWorkspaceState();
  const [busy, setBusy] = useState(false);
  const [renaming, setRenaming] = useState<{ id: string; draft: string } | null>(null);
  const notice = (text: string) => notices.show(text);
  const switchTo = (id: string) => shown.requestSwitchWorkspace(id);

  const commitRename = () => {
    if (!renaming) return;
    const name = renaming.draft.trim();
    if (name) workspaces.updateWorkspace(renaming.id, { name });
    setRenaming(null);
  };

  const changeFolder = async (id: string) => {
    if (!client.isDesktop()) {
      notice('Changing vault folders is only supported in the desktop app.');
      return;
    }
    let chosen: string | null = null;
    try {
      chosen = await client.pickVaultFolder();
    } catch {
      return;
    }
    if (!chosen) return;
    workspaces.updateWorkspace(id, { vaultPath: chosen });
    if (workspaces.get().workspace?.id === id) shown.requestSwitchWorkspace(id, true);
  };

  return (
    <Section title="Workspaces" description="Separate vault folders, each with their own open tabs.">
      <div className="workspaces-intro">
        <span className="muted">Each workspace is a separate vault folder with its own open tabs and notes.</span>
        <button
          type="button"
          className="button"
          disabled={busy}
          onClick={async () => {
            setBusy(true);
            await createWorkspaceInteractively(client, workspaces, switchTo, notice);
            setBusy(false);
          }}
        >
          <Plus size={14} aria-hidden="true" /> New workspace
        </button>
      </div>
      <ul className="workspace-list">
        {store.workspaces.map((w) => {
          const active = w.id === workspace?.id;
          return (
            <li key={w.id} className={`workspace-row${active ? ' active' : ''}`} data-workspace-id={w.id}>
              <div className="workspace-row-main">
                <div className="workspace-row-text">
                  {renaming?.id === w.id ? (
                    <input
                      className="text-field"
                      aria-label="Workspace name"
                      autoFocus
                      value={renaming.draft}
                      onChange={(event) => setRenaming({ id: w.id, draft: event.target.value })}
                      onKeyDown={(event) => {
                        event.stopPropagation();
                        if (event.key === 'Enter') commitRename();
                        if (event.key === 'Escape') setRenaming(null);
                      }}
                      onBlur={commitRename}
                    />
                  ) : (
                    <span className="workspace-name">
                      {w.name}
                      {active && (
                        <span className="workspace-active">
                          <Check size={12} aria-hidden="true" /> Active
                        </span>
                      )}
                    </span>
                  )}
                  <span className="muted small path-text">{w.vaultPath}</span>
                </div>
                {!active && (
                  <button type="button" className="button" onClick={() => switchTo(w.id)}>
                    Switch
                  </button>
                )}
              </div>
              <div className="workspace-actions">
                <button type="button" className="link-button" onClick={() => setRenaming({ id: w.id, draft: w.name })}>
                  <Pencil size={12} aria-hidden="true" /> Rename
                </button>
                <button type="button" className="link-button" onClick={() => void changeFolder(w.id)}>
                  <FolderOpen size={12} aria-hidden="true" /> Change folder
                </button>
                {store.workspaces.length > 1 && !active && (
                  <button
                    type="button"
                    className="link-button danger"
                    onClick={() => {
                      if (workspaces.deleteWorkspace(w.id)) notice('Workspace deleted');
                    }}
                  >
                    <Trash2 size={12} aria-hidden="true" /> Delete
                  </button>
                )}
              </div>
            </li>
          );
        })}
      </ul>
    </Section>
  );
}
