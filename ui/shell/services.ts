// The page's services, created once before any view: the workspace store
// and the document session. Views reach them through React context.
import { createContext, useContext, useSyncExternalStore } from 'react';
import { coreClient, type CoreClient } from '../core-client';
import { WorkspaceService } from '../store/workspace-service';
import { DocumentSession } from './document-session';

export interface Services {
  client: CoreClient;
  workspaces: WorkspaceService;
  session: DocumentSession;
}

export function createServices(client: CoreClient = coreClient): Services {
  const workspaces = new WorkspaceService();
  const session = new DocumentSession({
    client,
    workspaces,
    alert: (message) => window.alert(message),
    copyText: (text) => navigator.clipboard.writeText(text),
  });
  return { client, workspaces, session };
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
