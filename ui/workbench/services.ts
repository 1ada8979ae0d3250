// The page's services, created once before any view: the workspace store,
// the session's services and the AI's. Views reach them through React context.
import { coreClient, type CoreClient } from '../core-client';
import { WorkspaceService } from '../store/workspace-service';
import { AiConfigService } from '../ai/model/ai-config';
import { ChatService } from '../ai/model/chat-service';
import { EditProposals } from '../ai/model/edit-proposals';
import { createSessionServices } from '../model/session-services';
import { LayoutService } from '../store/layout';
import { ThemeService } from '../theme/theme-service';
import { KeymapService } from '../commands/keymap-service';
import { actionContext } from '../commands/actions';
import type { Services } from '../services/services';

export { ServicesContext, useObservable, useServices, useSlice, useWorkspaceState, type Services } from '../services/services';

export function createServices(client: CoreClient = coreClient): Services {
  const workspaces = new WorkspaceService();
  const session = createSessionServices({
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
  session.workspace.warmUp();
  const layout = new LayoutService();
  // The key is asked of the keyring at once; until it answers the chat counts as not configured.
  const aiConfig = new AiConfigService(client);
  const chat = new ChatService(session, aiConfig, client);
  const proposals = new EditProposals(session, client, () => workspaces.get().workspace?.vaultPath ?? null);
  // A preview left open by a crash comes back with its banner when its vault opens.
  session.workspace.onPreviewRecovered((preview) => void proposals.restore(preview));
  return {
    ...session,
    client,
    workspaces,
    layout,
    theme,
    keymap: new KeymapService(),
    aiConfig,
    chat,
    proposals,
    actions: actionContext({ ...session, layout }),
  };
}
