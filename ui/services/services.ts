// The record of the page's services and the React context that hands it to
// views. Only types of the services are known here: the workbench builds them
// (workbench/services.ts), so any view or widget can reach them without
// importing the window that composes it.
import { createContext, useContext, useSyncExternalStore } from 'react';
import type { CoreClient } from '../core-client';
import type { WorkspaceService } from '../store/workspace-service';
import type { LayoutService } from '../store/layout';
import type { DocumentSession } from '../model/document-session';
import type { KeymapService } from '../commands/keymap-service';
import type { ActionContext } from '../commands/actions';
import type { AiConfigService } from '../ai/model/ai-config';
import type { ChatService } from '../ai/model/chat-service';
import type { EditProposals } from '../ai/model/edit-proposals';
import type { ThemeService } from '../theme/theme-service';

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
