// Where an AI proposal may write: only where the vault would list or make an
// item itself. These are the rules a path shows by its own text; the core
// checks the rest (the vault's .gitignore, links on the way) and refuses any
// "ai-edit" write on its own as well, with the same words.

const quoted = (name: string) => `“${name}”`;

/** Why a proposal may not write `path` (already normalised), or null when its text breaks no rule. */
export function proposalPathRefusal(path: string): string | null {
  const parts = path.split('/').filter((part) => part !== '');
  if (parts.length === 0) return 'Refused: the path names no file.';
  for (const part of parts) {
    if (part === '..') return 'Refused: the path leads out of the vault.';
    if (part.startsWith('.')) return `Refused: ${quoted(part)} starts with a dot, and proposals may not write hidden files or folders.`;
    if (part === 'node_modules') return `Refused: proposals may not write inside ${quoted('node_modules')}.`;
  }
  return null;
}
