// The page's services, created once before any view: the workspace store
// and the document session. Views reach them through React context.
import { createContext, useContext, useSyncExternalStore } from 'react';
import { coreClient, type CoreClient } from '../core-client';
import { WorkspaceService } from '../store/workspace-service';
import { AiConfigService } from '../store/ai-config';
import { ChatService } from './chat-service';
import { EditProposals } from './edit-proposals';
import { DocumentSession } from './document-session';
import { LayoutService } from './layout';
import { ThemeService } from '../theme/theme-service';
import { KeymapService } from '../keymap/keymap-service';
import { actionContext, type ActionContext } from '../keymap/actions';

export interface Services {
  client: CoreClient;
  workspaces: WorkspaceService;
  session: DocumentSession;
  layout: LayoutService;
  theme: ThemeService;
  keymap: KeymapService;
  /** The AI provider, key, models and whether edits may be proposed; the key lives in the keyring. */
  aiConfig: AiConfigService;
  /** The AI chat panel's conversation, saved chats and question being written. */
  chat: ChatService;
  /** The chat's proposed edits: their states and the one preview open. */
  proposals: EditProposals;
  /** What every action acts on: the keymap, the palette and buttons run actions with it. */
  actions: ActionContext;
}

export function createServices(client: CoreClient = coreClient): Services {
  const workspaces = new WorkspaceService();
  const session = new DocumentSession({
    client,
    workspaces,
    alert: (message) => window.alert(message),
    copyText: (text) => navigator.clipboard.writeText(text),
  });
  // Started before the first render, so icons and colours never draw with the defaults.
  const theme = new ThemeService();
  theme.start();
  // The stored workspaces are read at once, so that a large vault's listing can begin before the first render.
  workspaces.start();
  session.warmUp();
  const layout = new LayoutService();
  // The key is asked of the keyring at once; until it answers the chat counts as not configured.
  const aiConfig = new AiConfigService(client);
  const chat = new ChatService(session, aiConfig, client);
  const proposals = new EditProposals(session, client, () => workspaces.get().workspace?.vaultPath ?? null);
  return {
    client,
    workspaces,
    session,
    layout,
    theme,
    keymap: new KeymapService(),
    aiConfig,
    chat,
    proposals,
    actions: actionContext(session, layout),
  };
}

export const ServicesContext = createContext<Services | null>(null);

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (!services) throw new Error('Services are not provided');
  return services;
}

export function useWorkspaceState() {
  const { workspaces } = useServices();
  return useSyncExternalStore(workspaces.subscribe, workspaces.get);
}

export function useSessionState() {
  const { session } = useServices();
  return useSyncExternalStore(session.subscribe, session.get);
}
