// Builds what the read mode of an HTML note shows: the note's own text with
// the stylesheets it links pulled in from the vault and its images pointed at
// vault URLs. The vault has no web server, so every relative reference is
// resolved against the note's folder and read through the vault. The result
// is shown in a frame that may do nothing at all (PREVIEW_SANDBOX): every
// link in it targets the frame itself, where the window refuses to load
// anything and hands web and mail addresses to the system browser.
//
// Nothing is fetched from the web until the user asks for it, note by note
// ("Load remote content"): the document starts with a policy of its own that
// allows only its inline styles, the vault's files and data addresses, so a
// note from someone else cannot tell a server when and where it was opened.
// Scripts and connections stay refused either way.

/** The frame's sandbox attribute: present and empty, so no permission is granted. */
export const PREVIEW_SANDBOX = '';

export const PREVIEW_FAILED = 'Preview failed';

export const previewTitle = (path: string): string => `Preview of ${path}`;

/** What the preview shows when a build fails: the failure's message, or the fixed text. */
export function previewFailureMessage(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message.trim() === '' ? PREVIEW_FAILED : message;
}

const NOT_IN_VAULT = /^(?:#|\?|http:|https:|data:|mailto:|javascript:)/i;

/**
 * The vault-relative path a reference in the HTML file at `htmlPath` stands
 * for, or null when it names no vault file (a web, data, mail or script
 * address, a fragment or query on the page itself, or the vault root).
 * Query strings and fragments are kept: such a reference names no file.
 */
export function resolveRelative(htmlPath: string, reference: string): string | null {
  const ref = reference.trim();
  if (ref === '' || NOT_IN_VAULT.test(ref)) return null;
  const segments = ref.startsWith('/') ? [] : htmlPath.split('/').slice(0, -1);
  for (const segment of ref.replace(/^\/+/, '').split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return segments.length === 0 ? null : segments.join('/');
}

export type ReadText = (path: string) => Promise<string>;
export type AssetUrl = (path: string) => Promise<string>;

/**
 * The stylesheet reader of the preview: a file's text from the open files
 * when it is loaded there (unsaved edits included), else from the vault.
 */
export function stylesheetReader(openText: (path: string) => string | undefined, readFile: ReadText): ReadText {
  return (path) => {
    const open = openText(path);
    return open !== undefined ? Promise.resolve(open) : readFile(path);
  };
}

// Attribute values are read quoted, with the same quote on both sides.
const LINK_TAG = /<link\b[^>]*>/gi;
const STYLESHEET_REL = /\srel\s*=\s*(["'])stylesheet\1/i;
const HREF = /\shref\s*=\s*(["'])([^"']+)\1/i;
const IMPORT_RULE = /@import\s+(?:url\()?["']?([^"')]+)["']?\)?/gi;
const IMG_TAG = /<img\b[^>]*>/gi;
const IMG_SRC = /(\ssrc\s*=\s*)(["'])([^"']+)\2/i;
const HEAD_TAG = /<head(?:\s[^>]*)?>/i;
const HTML_TAG = /<html(?:\s[^>]*)?>/i;
const WEB_ADDRESS = /^https?:\/\//i;
const NOT_A_VAULT_IMAGE = /^(?:http:|https:|data:)/i;

/** The stylesheet address of a link tag, when the tag links a stylesheet. */
function stylesheetHref(tag: string): string | null {
  if (!STYLESHEET_REL.test(tag)) return null;
  return HREF.exec(tag)?.[2] ?? null;
}

// A start tag that can name where its link opens, with its attributes (quoted values may hold ">").
const TARGETING_TAG = /<(a|area|base)(?=[\s/>])((?:[^>"']|"[^"]*"|'[^']*')*)>/gi;
const ATTRIBUTE = /([\s/]*)([^\s/>=]+)(\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]*))?/g;

/**
 * The source with every target attribute of its links, areas and base
 * elements removed, so that each link opens in the frame itself, whatever it
 * asked for. The sandbox stops a link to a new window or to the window
 * around the frame before the host sees it; in the frame itself the host
 * sees every click, and hands web and mail addresses to the system browser.
 * A tag too odd to read here keeps its target, and then opens nothing.
 */
export function dropLinkTargets(source: string): string {
  return source.replace(TARGETING_TAG, (_, name: string, attributes: string) => {
    const kept = attributes.replace(ATTRIBUTE, (whole, _lead: string, attribute: string) =>
      attribute.toLowerCase() === 'target' ? '' : whole,
    );
    // The name must stay apart from what follows it.
    return kept === '' || /^[\s/]/.test(kept) ? `<${name}${kept}>` : `<${name} ${kept}>`;
  });
}

function escapeAttribute(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/'/g, '&#39;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** Stylesheet addresses in the order the page uses them: linked ones first, then imports; each once. */
export function stylesheetAddresses(source: string): string[] {
  const linked = Array.from(source.matchAll(LINK_TAG), (m) => stylesheetHref(m[0])).filter((a): a is string => a !== null);
  const imported = Array.from(source.matchAll(IMPORT_RULE), (m) => m[1]);
  return [...new Set([...linked, ...imported])];
}

async function styleChunk(address: string, path: string, readFile: ReadText): Promise<string | null> {
  if (WEB_ADDRESS.test(address)) return `@import url("${address.replace(/"/g, '\\"')}");`;
  const resolved = resolveRelative(path, address);
  if (resolved === null) return null;
  try {
    return `/* ${resolved} */\n${await readFile(resolved)}`;
  } catch {
    return `/* missing stylesheet: ${address} */`;
  }
}

/** Where a vault URL comes from, as a policy names it: its scheme and host. */
function sourceOf(url: string): string | null {
  try {
    const parsed = new URL(url, globalThis.location?.href);
    return `${parsed.protocol}//${parsed.host}`;
  } catch {
    return null;
  }
}

async function pointImagesAtVault(source: string, path: string, assetUrl: AssetUrl): Promise<{ text: string; sources: Set<string> }> {
  const sources = new Set<string>();
  const tags = Array.from(source.matchAll(IMG_TAG));
  const replacements = await Promise.all(
    tags.map(async ({ 0: tag }) => {
      const src = IMG_SRC.exec(tag);
      if (!src || NOT_A_VAULT_IMAGE.test(src[3])) return tag;
      const resolved = resolveRelative(path, src[3]);
      if (resolved === null) return tag;
      try {
        const url = await assetUrl(resolved);
        const from = sourceOf(url);
        if (from !== null) sources.add(from);
        return tag.replace(IMG_SRC, (_, lead: string, quote: string) => `${lead}${quote}${escapeAttribute(url)}${quote}`);
      } catch {
        return tag;
      }
    }),
  );
  let out = '';
  let last = 0;
  tags.forEach((match, i) => {
    out += source.slice(last, match.index) + replacements[i];
    last = match.index + match[0].length;
  });
  return { text: out + source.slice(last), sources };
}

export const LOAD_REMOTE_CONTENT = 'Load remote content';
export const REMOTE_CONTENT_HELD = 'Content from the web in this note is not loaded, so no server learns that it was opened.';

/**
 * The preview document's own policy. `localSources` are where the vault's
 * files come from (the vault's scheme in the app); `remote` lets web styles,
 * images, fonts and media in too. Nothing else, ever: no scripts, frames,
 * connections or forms.
 */
export function previewPolicy(localSources: readonly string[], remote: boolean): string {
  const sources = ['data:', ...localSources, ...(remote ? ['http:', 'https:'] : [])].join(' ');
  return `default-src 'none'; style-src 'unsafe-inline' ${sources}; img-src ${sources}; font-src ${sources}; media-src ${sources}; form-action 'none'; base-uri 'none'`;
}

// Tags whose addresses are followed only when clicked, and comments: no load.
const CLICKED_OR_SILENT = /<!--[\s\S]*?-->|<(?:a|area)\b(?:[^>"']|"[^"]*"|'[^']*')*>/gi;

/** Whether the note names anything on the web that the preview would load (a link to click loads nothing). */
export function hasRemoteContent(source: string): boolean {
  return /https?:\/\//i.test(source.replace(CLICKED_OR_SILENT, ''));
}

// Hints that make the engine reach a server ahead of any load; no use in a preview.
const WARMING_LINK = /<link\b(?=[^>]*\srel\s*=\s*["']?(?:dns-prefetch|preconnect|prefetch|prerender|preload|modulepreload)\b)[^>]*>/i;
const LEADING_DOCTYPE = /^\s*<!doctype[^>]*>/i;

export interface PreviewOptions {
  /** Let web styles, images, fonts and media load: the user asked for this note. */
  remote?: boolean;
}

/** The complete document the preview frame shows for the HTML file at `path` with the text `source`. */
export async function buildPreviewDocument(
  source: string,
  path: string,
  readFile: ReadText,
  assetUrl: AssetUrl,
  options: PreviewOptions = {},
): Promise<string> {
  const chunks: string[] = [];
  for (const address of stylesheetAddresses(source)) {
    const chunk = await styleChunk(address, path, readFile);
    if (chunk !== null) chunks.push(chunk);
  }

  const withoutLinks = source.replace(LINK_TAG, (tag) => (stylesheetHref(tag) === null && !WARMING_LINK.test(tag) ? tag : ''));
  const { text: body, sources } = await pointImagesAtVault(dropLinkTargets(withoutLinks), path, assetUrl);

  let addition = '<meta charset="utf-8"><base target="_self">';
  if (chunks.length > 0) addition += `<style>${chunks.join('\n\n')}</style>`;

  const head = HEAD_TAG.exec(body);
  let document: string;
  if (head) document = insertAt(body, head.index + head[0].length, addition);
  else {
    const html = HTML_TAG.exec(body);
    if (html) document = insertAt(body, html.index + html[0].length, `<head>${addition}</head>`);
    else return `<!DOCTYPE html>${policyTags(sources, options)}<html><head><meta charset="utf-8">${addition}</head><body>${body}</body></html>`;
  }
  // First of all, before anything that could load: after a doctype (which must lead to keep its
  // rendering mode), else at the very start, where the parser takes it into the head.
  const doctype = LEADING_DOCTYPE.exec(document);
  const at = doctype ? doctype[0].length : 0;
  return insertAt(document, at, policyTags(sources, options));
}

function policyTags(sources: ReadonlySet<string>, options: PreviewOptions): string {
  const policy = previewPolicy([...sources], options.remote === true);
  return `<meta http-equiv="Content-Security-Policy" content="${escapeAttribute(policy)}"><meta http-equiv="x-dns-prefetch-control" content="off">`;
}

function insertAt(text: string, index: number, insertion: string): string {
  return text.slice(0, index) + insertion + text.slice(index);
}

/**
 * Keeps only the newest of overlapping builds: each build takes a ticket when
 * it starts, and only a ticket that is still the latest may show its result.
 */
export function createBuildGuard(): { begin(): () => boolean } {
  let latest = 0;
  return {
    begin() {
      const ticket = ++latest;
      return () => ticket === latest;
    },
  };
}
