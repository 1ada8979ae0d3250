// The system prompt of one chat question: what the assistant may do, the
// vault's index and the bodies of the notes most likely to matter, within a
// fixed budget of characters (UTF-16 code units, as the page counts them).
// Built anew for every question from the files as they are; never stored.
import { isTextPath } from '../../model/file-kinds';
import { cutAt } from '../../model/utf16-cuts';

export const NOTE_BODY_BUDGET = 72_000;
export const NOTE_BODY_CAP = 6_000;
export const MATCHES_TAKEN = 12;
/** Up to this many text files, every one of them is offered to the model. */
export const WHOLE_VAULT_UP_TO = 24;
export const TRUNCATED_MARKER = '\n… [truncated]';
/**
 * The vault index's lines, newline included, stop growing past this many
 * characters (about 10,000 tokens). With the note bodies' 72,000 that keeps a
 * question within the smallest context of the chat models offered (128,000
 * tokens) with room for a long conversation; listing every path of a
 * 100,000-note vault would be megabytes and every question would be refused.
 */
export const INDEX_BUDGET = 40_000;
export const SECTION_SEPARATOR = '\n\n---\n\n';
/** The content of a user turn that carries tagged files and no words. */
export const TAGGED_FILES_ONLY = '(Tagged files)';

export type InclusionReason = 'currently open' | 'tagged by you for this chat' | 'matched your question' | 'vault file';

export interface PromptInputs {
  /** The user's words, trimmed; may be empty when only tagged files are sent. */
  question: string;
  /** Every file of the vault tree, in tree order. */
  vaultFiles: readonly string[];
  activePath: string | null;
  /** Texts the session holds, unsaved edits included: they win over the disk. */
  fileContents: ReadonlyMap<string, string>;
  allowEdits: boolean;
  /** The paths tagged in the chat's user turns, oldest first, each once. */
  taggedPaths: readonly string[];
  /** Reads a file from disk. */
  readFile(path: string): Promise<string>;
  /** The note search over `files` (text files), best first, at most `limit`, reading from disk. */
  search(query: string, files: readonly string[], limit: number): Promise<readonly { path: string }[]>;
}

const EDIT_OPENING = [
  "You can read and propose edits to the user's local notes vault. The user must approve every change before it is saved.",
  'To propose a file write or update, include a fenced block exactly like this (path is vault-relative):',
  '',
  '```quorvane-write',
  '{"path": "folder/note.md", "content": "full new file contents here"}',
  '```',
  '',
  'For multiple files, use a JSON array inside the block. Always include the complete file content, not a diff.',
  'Explain what you changed in plain text outside the block. The user previews edits in the full editor and approves or reverts — never claim a file was saved until they approve.',
];

const READ_ONLY_OPENING = [
  "You have read-only access to the user's local notes vault. Answer using the note contents below.",
  'If the user asks you to edit files, explain that vault editing is disabled in Settings → AI, or tell them what to change.',
];

/** The tagged paths of a chat: every attachment of every user turn, oldest first, each once. */
export function taggedPathsOf(turns: readonly { role: string; attachments?: readonly string[] }[]): string[] {
  const seen = new Set<string>();
  for (const turn of turns) {
    if (turn.role !== 'user') continue;
    for (const path of turn.attachments ?? []) seen.add(path);
  }
  return [...seen];
}

/**
 * A note body within `cap` characters, with the marker when it was cut. A cut
 * that would fall inside an emoji falls before it: one character less, never
 * more than the cap.
 */
export function capBody(text: string, cap: number): string {
  return text.length > cap ? cutAt(text, cap) + TRUNCATED_MARKER : text;
}

/** One line per text file in order, until the index budget; then one line counting those left out. */
export function indexLines(textFiles: readonly string[], budget = INDEX_BUDGET): string[] {
  const lines: string[] = [];
  let used = 0;
  for (const path of textFiles) {
    const line = `- ${path}`;
    if (used + line.length + 1 > budget) break;
    used += line.length + 1;
    lines.push(line);
  }
  const left = textFiles.length - lines.length;
  if (left > 0) lines.push(`- … and ${left.toLocaleString('en-US')} more text ${left === 1 ? 'file' : 'files'}, not listed here (the vault is too large to list in full)`);
  return lines;
}

export async function assembleSystemPrompt(inputs: PromptInputs): Promise<string> {
  const textFiles = inputs.vaultFiles.filter(isTextPath);
  const vault = new Set(inputs.vaultFiles);
  const sections: string[] = [];
  const included = new Set<string>();
  let remaining = NOTE_BODY_BUDGET;

  const include = async (path: string, reason: InclusionReason) => {
    if (included.has(path) || remaining <= 0) return;
    let text = inputs.fileContents.get(path);
    if (text === undefined) {
      try {
        text = await inputs.readFile(path);
      } catch {
        return;  // left out; another reason may still bring it in
      }
    }
    const body = capBody(text, Math.min(NOTE_BODY_CAP, remaining));
    remaining -= body.length;
    included.add(path);
    sections.push(`### ${path}\n_${reason}_\n\n${body}`);
  };

  if (inputs.activePath && isTextPath(inputs.activePath)) await include(inputs.activePath, 'currently open');
  for (const path of inputs.taggedPaths) if (vault.has(path)) await include(path, 'tagged by you for this chat');
  let matches: readonly { path: string }[] = [];
  try {
    matches = await inputs.search(inputs.question, textFiles, MATCHES_TAKEN);
  } catch {
    // a failed search leaves the question without matches; the send goes on
  }
  for (const hit of matches) await include(hit.path, 'matched your question');
  if (textFiles.length <= WHOLE_VAULT_UP_TO) for (const path of textFiles) await include(path, 'vault file');

  return [
    ...(inputs.allowEdits ? EDIT_OPENING : READ_ONLY_OPENING),
    'When referencing a note, mention its path. If the answer is not in the provided notes, say so.',
    inputs.taggedPaths.length ? `The user tagged these files for this message: ${inputs.taggedPaths.join(', ')}. Prioritize them.` : '',
    '',
    '## Vault index',
    ...(textFiles.length ? indexLines(textFiles) : ['_No text files._']),
    '',
    '## Relevant note contents',
    sections.length ? sections.join(SECTION_SEPARATOR) : '_No note bodies loaded._',
  ].join('\n');
}
