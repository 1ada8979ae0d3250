// Which icon stands beside a file or folder name. Decided from the name
// alone; FileIcon draws what this picks.

export type GlyphName =
  | 'markdown'
  | 'text'
  | 'database'
  | 'markup'
  | 'cfml'
  | 'script'
  | 'types'
  | 'python'
  | 'data'
  | 'style'
  | 'shell'
  | 'config'
  | 'image'
  | 'php'
  | 'file';

export interface GlyphTile {
  glyph: GlyphName;
  color: string;
}

export type FileIconKind = 'file' | 'folder';

export type IconSpec =
  /** The icon set's outlines, drawn in the muted text colour. */
  | { type: 'outline'; shape: 'file' | 'folder' | 'folder-open' }
  /** The coloured folder drawing. */
  | { type: 'folder'; open: boolean }
  /** A coloured tile with a white glyph. */
  | { type: 'glyph'; glyph: GlyphName; color: string }
  /** A coloured tile with up to three letters of the extension. */
  | { type: 'label'; label: string; color: string; fontSize: number };

function rows(entries: [string[], GlyphName, string][]): Readonly<Record<string, GlyphTile>> {
  const table: Record<string, GlyphTile> = {};
  for (const [names, glyph, color] of entries) for (const name of names) table[name] = { glyph, color };
  return table;
}

/** Exact lower-case file names that get their own icon whatever their extension. */
export const SPECIAL_FILE_ICONS = rows([
  [['dockerfile'], 'config', '#4A8EAB'],
  [['makefile'], 'config', '#7A8A6B'],
  [['docker-compose.yml', 'docker-compose.yaml', 'compose.yml', 'compose.yaml'], 'config', '#4A8EAB'],
  [['package.json'], 'data', '#8A8F7A'],
  [['tsconfig.json'], 'types', '#3B7EB8'],
  [['readme.md'], 'markdown', '#5B8FCF'],
  [['license'], 'text', '#7A7E86'],
  [['.gitignore', '.gitattributes'], 'config', '#7A6B5A'],
  [['.env', '.env.local', '.env.example'], 'shell', '#8A9A4A'],
]);

export const EXTENSION_ICONS = rows([
  [['md', 'mdx'], 'markdown', '#5B8FCF'],
  [['txt'], 'text', '#7A7E86'],
  [['sql'], 'database', '#3D9A88'],
  [['prisma'], 'database', '#4A8A7A'],
  [['html', 'htm', 'xml'], 'markup', '#D9783A'],
  [['vue'], 'markup', '#4AAA7A'],
  [['svelte'], 'markup', '#C45A3A'],
  [['cfm', 'cfml', 'cfs'], 'cfml', '#B56FD4'],
  [['cfc', 'cfr'], 'cfml', '#9B5FC0'],
  [['js', 'mjs', 'cjs'], 'script', '#C9A227'],
  [['jsx'], 'script', '#C4A84A'],
  [['rs'], 'script', '#C47A4A'],
  [['go'], 'script', '#4A9AB0'],
  [['rb'], 'script', '#C04A5A'],
  [['java'], 'script', '#C45A4A'],
  [['c', 'h'], 'script', '#5A7AC4'],
  [['cpp'], 'script', '#4A6AB4'],
  [['cs'], 'script', '#6A4AC4'],
  [['ts', 'tsx'], 'types', '#3B7EB8'],
  [['py'], 'python', '#5A9A48'],
  [['json', 'jsonc'], 'data', '#8A8F99'],
  [['csv'], 'data', '#4A9A6E'],
  [['graphql'], 'data', '#C45A8A'],
  [['toml', 'ini'], 'config', '#8A7A6B'],
  [['yaml', 'yml'], 'config', '#C07A7A'],
  [['css'], 'style', '#4A8EC4'],
  [['scss'], 'style', '#C46A8A'],
  [['less'], 'style', '#4A6AB4'],
  [['sh', 'bash', 'zsh', 'env'], 'shell', '#8A9A4A'],
  [['php'], 'php', '#6A6AB8'],
  [['svg'], 'image', '#D4A04A'],
  [['png', 'jpg', 'jpeg', 'gif', 'webp', 'ico'], 'image', '#5A9A8A'],
]);

/** Label tiles of unknown extensions take one of these, chosen by a hash of the extension. */
export const FALLBACK_TILE_COLORS = ['#6B7C8A', '#7A6B8A', '#6B8A7A', '#8A7A6B', '#6B7A8A', '#8A6B7A'] as const;

/** Files without an extension: the page glyph on this grey. */
export const NO_EXTENSION_COLOR = '#6B6E76';

/** The file name, lower-cased, from a name or a path with either separator. */
export function iconFileName(name: string): string {
  const path = name.replace(/\\/g, '/');
  return path.slice(path.lastIndexOf('/') + 1).toLowerCase();
}

/**
 * The extension as icons see it: after the last dot, but a leading dot does
 * not start one (".gitkeep" has none here, unlike `extensionOf`).
 */
export function iconExtension(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot <= 0 ? '' : fileName.slice(dot + 1);
}

/** 31-multiplier string hash in unsigned 32-bit arithmetic, one step per character. */
export function extensionHash(extension: string): number {
  let h = 0;
  for (const character of extension) h = (Math.imul(31, h) + character.charCodeAt(0)) >>> 0;
  return h;
}

export function fallbackTileColor(extension: string): string {
  return FALLBACK_TILE_COLORS[extensionHash(extension) % FALLBACK_TILE_COLORS.length];
}

/** Up to three characters of the extension in upper case, smaller type for three. */
export function labelTile(extension: string): { label: string; fontSize: number } {
  const characters = Array.from(extension).slice(0, 3);
  return { label: characters.join('').toUpperCase(), fontSize: characters.length === 3 ? 5.2 : 6.2 };
}

export function iconSpecFor(name: string, kind: FileIconKind = 'file', open = false, colorIcons = false): IconSpec {
  if (!colorIcons) {
    if (kind === 'folder') return { type: 'outline', shape: open ? 'folder-open' : 'folder' };
    return { type: 'outline', shape: 'file' };
  }
  if (kind === 'folder') return { type: 'folder', open };

  const fileName = iconFileName(name);
  const special = SPECIAL_FILE_ICONS[fileName];
  if (special) return { type: 'glyph', ...special };

  const extension = iconExtension(fileName);
  const known = extension === '' ? undefined : EXTENSION_ICONS[extension];
  if (known) return { type: 'glyph', ...known };
  if (extension !== '') return { type: 'label', ...labelTile(extension), color: fallbackTileColor(extension) };
  return { type: 'glyph', glyph: 'file', color: NO_EXTENSION_COLOR };
}
