// The record of the page's services and the React context that hands it to
// views. Only types of the services are known here: the workbench builds them
// (workbench/services.ts), so any view or widget can reach them without
// importing the window that composes it.
import { createContext, useContext, useSyncExternalStore } from 'react';
import type { CoreClient } from '../core-client';
import type { WorkspaceService } from '../store/workspace-service';
import type { LayoutService } from '../store/layout';
import type { SessionServices } from '../model/session-services';
import type { KeymapService } from '../commands/keymap-service';
import type { ActionContext } from '../commands/actions';
import type { AiConfigService } from '../ai/model/ai-config';
import type { ChatService } from '../ai/model/chat-service';
import type { EditProposals } from '../ai/model/edit-proposals';
import type { ThemeService } from '../theme/theme-service';

/** The session's services (editor, tree, operations…) and the window's others beside them. */
export interface Services extends SessionServices {
  client: CoreClient;
  workspaces: WorkspaceService;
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

/** The state of one service, re-rendering the caller only when that service changes. */
export function useObservable<T>(service: { get(): T; subscribe(listener: () => void): () => void }): T {
  return useSyncExternalStore(service.subscribe, service.get);
}

/**
 * One slice of a service's state: the caller renders again only when the
 * slice changes (it must be a value compared by identity: a string, a flag,
 * or a part of the state kept as it was).
 */
export function useSlice<T, S>(service: { get(): T; subscribe(listener: () => void): () => void }, select: (state: T) => S): S {
  return useSyncExternalStore(service.subscribe, () => select(service.get()));
}

export function useWorkspaceState() {
  const { workspaces } = useServices();
  return useObservable(workspaces);
}
