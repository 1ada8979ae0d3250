import { createCoreClient } from './client';

export { ALREADY_EXISTS, HISTORY_DESKTOP_ONLY, createCoreClient, type CoreClient, type CoreClientOptions } from './client';
export type * from './types';
export { failureKind, type FailureKind } from './wire';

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
  createFile,
  deletePath,
  movePath,
  listFiles,
  aiChat,
  listAiModels,
  onVaultChanged,
  toggleMaximize,
  closeWindow,
  startWindowDrag,
} = coreClient;
