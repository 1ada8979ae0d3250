import { createCoreClient } from './client';

export { createCoreClient, type CoreClient, type CoreClientOptions } from './client';
export type * from './types';

/** The page's one client: same-origin development server in browser mode. */
export const coreClient = createCoreClient();

export const {
  isDesktop,
  getVaultPath,
  setVaultPath,
  pickVaultFolder,
  revealPath,
  absPath,
  assetUrl,
  listTree,
  readFile,
  writeFile,
  deletePath,
  movePath,
  listFiles,
  aiChat,
  listAiModels,
  onVaultChanged,
  toggleMaximize,
  startWindowDrag,
} = coreClient;
