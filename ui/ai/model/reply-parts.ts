// An assistant's reply cut into what it says and the file edits it proposes
// (fenced "quorvane-write" blocks holding one JSON object or a list of them).
// Plain functions: the chat panel shows the parts, the cards act on the edits.

export interface ProposedEdit {
  /** Vault-relative, normalised; whether it may be written is `proposalPathRefusal`'s to say. */
  path: string;
  /** The whole new text, exactly as received. */
  content: string;
}

export type ReplyPart = { kind: 'text'; text: string } | { kind: 'edit'; edit: ProposedEdit };

const WRITE_BLOCK = /```quorvane-write\s*?\n([\s\S]*?)```/gi;

/**
 * The proposal's path with "/" for separators and no leading one, or null
 * when nothing is left. A path it may not write is kept, to be shown refused.
 */
export function normaliseEditPath(path: string): string | null {
  const clean = path.trim().replace(/\\/g, '/').replace(/^\/+/, '');
  return clean || null;
}

function editsIn(body: string): ProposedEdit[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body.trim());
  } catch {
    return [];
  }
  const elements = Array.isArray(parsed) ? parsed : parsed !== null && typeof parsed === 'object' ? [parsed] : [];
  const edits: ProposedEdit[] = [];
  for (const element of elements) {
    if (element === null || typeof element !== 'object' || Array.isArray(element)) continue;
    const { path, content } = element as Record<string, unknown>;
    if (typeof path !== 'string' || typeof content !== 'string') continue;
    const clean = normaliseEditPath(path);
    if (clean !== null) edits.push({ path: clean, content });
  }
  return edits;
}

/** The reply's parts in order; a reply with none is one text part, exactly as received. */
export function cutReply(reply: string): ReplyPart[] {
  const parts: ReplyPart[] = [];
  const text = (piece: string) => {
    const trimmed = piece.trim();
    if (trimmed) parts.push({ kind: 'text', text: trimmed });
  };
  let from = 0;
  for (const block of reply.matchAll(WRITE_BLOCK)) {
    text(reply.slice(from, block.index));
    for (const edit of editsIn(block[1])) parts.push({ kind: 'edit', edit });
    from = block.index! + block[0].length;
  }
  text(reply.slice(from));
  return parts.length ? parts : [{ kind: 'text', text: reply }];
}

/** Names one proposal across all chats: its turn, its place among the turn's edits, its path. */
export function editKey(turnIndex: number, editIndex: number, path: string): string {
  return `${turnIndex}:${editIndex}:${path}`;
}

const lineCount = (text: string) => text.split('\n').length;

/** The card's summary, against the text the session holds for the path (undefined: none). */
export function editSummary(held: string | undefined, proposed: string): string {
  if (held === undefined) return `New file · ${lineCount(proposed)} lines`;
  if (held === proposed) return 'No content change';
  return `${lineCount(held)} → ${lineCount(proposed)} lines`;
}
