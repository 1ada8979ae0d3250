// Where an ordinary link in a rendered note leads. A web or mail address is
// the system browser's; an address without a scheme names a file of the
// vault, read from the note's folder the way a wiki link is. Nothing else
// goes anywhere: the page never navigates for a click.

const URL_SCHEME = /^([a-z][a-z0-9+.-]*):/i;
const OUTSIDE_SCHEMES = new Set(['http', 'https', 'mailto']);

/**
 * The address as the web view reads it: tabs and line breaks anywhere are
 * dropped, control characters and spaces at the ends are trimmed. Judging a
 * scheme on anything else lets " javascript:" or "java\tscript:" slip by.
 */
export function addressAsSeen(address: string): string {
  // Control characters are exactly what browsers strip from a URL's ends.
  // eslint-disable-next-line no-control-regex
  return address.replace(/[\t\n\r]/g, '').replace(/^[\x00-\x20]+|[\x00-\x20]+$/g, '');
}

/** The address's scheme in lower case, or null when it has none (a relative address). */
export function schemeOf(address: string): string | null {
  return URL_SCHEME.exec(addressAsSeen(address))?.[1].toLowerCase() ?? null;
}

/** Whether a click on the address belongs to the system browser (or mail program). */
export function isOutsideAddress(address: string): boolean {
  const scheme = schemeOf(address);
  return scheme !== null && OUTSIDE_SCHEMES.has(scheme);
}

/** Percent-decoding that keeps a "%" which starts no valid escape, as a browser does ("100%.md"). */
function decodePercent(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text.replace(/(?:%[0-9a-f]{2})+/gi, (run) => {
      try {
        return decodeURIComponent(run);
      } catch {
        return run;
      }
    });
  }
}

/**
 * The vault-relative path a relative link in the note at `notePath` names,
 * or null when it names none: an address with a scheme or a host ("//"),
 * one that is only a fragment or a query, one that climbs above the vault
 * root, or one that ends at a folder. A "?query" or "#fragment" is dropped;
 * a leading "/" starts from the vault root.
 */
export function vaultPathForHref(notePath: string, href: string): string | null {
  const address = addressAsSeen(href);
  if (schemeOf(address) !== null || address.startsWith('//')) return null;
  const pathPart = address.replace(/[?#].*$/s, '');
  if (pathPart === '') return null;
  const decoded = decodePercent(pathPart);
  if (decoded.includes('\0')) return null;
  const segments = decoded.startsWith('/') ? [] : notePath.split('/').slice(0, -1);
  const walked = decoded.split('/');
  for (const segment of walked) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (segments.length === 0) return null;
      segments.pop();
    } else {
      segments.push(segment);
    }
  }
  const last = walked[walked.length - 1];
  if (segments.length === 0 || last === '' || last === '.' || last === '..') return null;
  return segments.join('/');
}

/** The vault file a relative link opens: its path when the vault holds that file, else null. */
export function vaultFileForHref(notePath: string, href: string, allFiles: readonly string[]): string | null {
  const path = vaultPathForHref(notePath, href);
  return path !== null && allFiles.includes(path) ? path : null;
}
