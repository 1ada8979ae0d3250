// Wiki links as the editor shows them: which ranges are links, whether each
// resolves, and the hover text. Plain data, so the editor glue stays thin.
import { findWikiLinks, newNotePath, wikiLinkResolverFor } from '../model/wiki-links';

export interface LinkDecoration {
  start: number;  // offset of the first "["
  end: number;  // offset just past the last "]"
  target: string;
  resolved: string | null;
  /** The "#Heading" or "#^block" inside the resolved file that the link points at, or "". */
  anchor: string;
  /** Where a note for an unresolved target would be created ("" for a blank target). */
  createPath: string;
  hover: string;
}

export const RESOLVED_LINK_CLASS = 'qv-wiki-link';
export const UNRESOLVED_LINK_CLASS = 'qv-wiki-link-missing';

export function linkDecorations(text: string, allFiles: readonly string[], fromPath: string): LinkDecoration[] {
  const resolve = wikiLinkResolverFor(allFiles);
  return findWikiLinks(text).map((link) => {
    const { path: resolved, anchor } = resolve(link.target, fromPath);
    const createPath = resolved ? '' : newNotePath(link.target, fromPath);
    return {
      start: link.index,
      end: link.index + link.length,
      target: link.target,
      resolved,
      anchor,
      createPath,
      hover: resolved
        ? `Open **${resolved}**\n\nCtrl-click to follow`
        : `Create **${createPath}**\n\nCtrl-click to create`,
    };
  });
}

/** The first link whose range holds the offset. */
export function linkAt(decorations: readonly LinkDecoration[], offset: number): LinkDecoration | null {
  return decorations.find((d) => d.start <= offset && offset < d.end) ?? null;
}
