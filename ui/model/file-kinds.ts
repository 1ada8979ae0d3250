// How a file is shown is decided from its name alone; every view asks these
// predicates so the classification lives in one place.

export const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'ico']);
export const NON_TEXT_EXTENSIONS = new Set([...IMAGE_EXTENSIONS, 'pdf', 'zip', 'woff', 'woff2', 'ttf']);
export const MARKDOWN_EXTENSIONS = new Set(['md', 'mdx']);
export const HTML_EXTENSIONS = new Set(['html', 'htm', 'xhtml']);

export function baseName(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.slice(slash + 1);
}

export function parentFolder(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

export function joinPath(folder: string, name: string): string {
  return folder === '' ? name : `${folder}/${name}`;
}

/** Carries a path along when the item `from` (or a folder holding it) moves to `to`. */
export function rebasePath(path: string, from: string, to: string): string {
  if (path === from) return to;
  if (path.startsWith(`${from}/`)) return to + path.slice(from.length);
  return path;
}

export function extensionOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export const isImagePath = (path: string): boolean => IMAGE_EXTENSIONS.has(extensionOf(path));
export const isTextPath = (path: string): boolean => !NON_TEXT_EXTENSIONS.has(extensionOf(path));
export const isMarkdownPath = (path: string): boolean => MARKDOWN_EXTENSIONS.has(extensionOf(path));
export const isHtmlPath = (path: string): boolean => HTML_EXTENSIONS.has(extensionOf(path));
export const isPreviewablePath = (path: string): boolean => isMarkdownPath(path) || isHtmlPath(path);
/** Files that open best in another application: neither text nor image. */
export const isExternalPath = (path: string): boolean => !isImagePath(path) && !isTextPath(path);
