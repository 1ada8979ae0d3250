// Where a link's anchor points inside a note: "#Heading" at a markdown
// heading of that text, "#^id" at the line a block id ends. Plain functions
// over the note's text; the views bring the line into view.

const HEADING = /^ {0,3}#{1,6}[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/;

const normal = (text: string) => text.replace(/\s+/g, ' ').trim().toLowerCase();

/** The heading text an anchor names: the whole, or (for "#Outer#Inner", nested headings) its last part. */
export function anchorHeadings(anchor: string): string[] {
  const text = anchor.replace(/^#/, '');
  const last = text.slice(text.lastIndexOf('#') + 1);
  return [...new Set([normal(text), normal(last)])].filter(Boolean);
}

/** The block id of "#^id", or null for a heading anchor. */
export function anchorBlock(anchor: string): string | null {
  const match = /^#\^([A-Za-z0-9-]+)\s*$/.exec(anchor);
  return match ? match[1] : null;
}

/** The 1-based line the anchor points at in `text`, or null when nothing there answers to it. */
export function anchorLine(text: string, anchor: string): number | null {
  const lines = text.split(/\r?\n/);
  const block = anchorBlock(anchor);
  if (block !== null) {
    const ending = new RegExp(`(^|\\s)\\^${block}\\s*$`);
    const at = lines.findIndex((line) => ending.test(line));
    return at < 0 ? null : at + 1;
  }
  for (const wanted of anchorHeadings(anchor)) {
    const at = lines.findIndex((line) => {
      const heading = HEADING.exec(line);
      return heading !== null && normal(heading[1]) === wanted;
    });
    if (at >= 0) return at + 1;
  }
  return null;
}
