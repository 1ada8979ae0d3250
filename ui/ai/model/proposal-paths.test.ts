import { describe, expect, it } from 'vitest';
import { proposalPathRefusal } from './proposal-paths';

const HIDDEN = (name: string) => `Refused: “${name}” starts with a dot, and proposals may not write hidden files or folders.`;

describe('where a proposal may write, by its path alone', () => {
  it.each([
    ['proj/.git/config', HIDDEN('.git')],
    ['.git/config', HIDDEN('.git')],
    ['notes/.env', HIDDEN('.env')],
    ['./a.md', HIDDEN('.')],
    ['../outside.md', 'Refused: the path leads out of the vault.'],
    ['a/../../b.md', 'Refused: the path leads out of the vault.'],
    ['web/node_modules/x/index.js', 'Refused: proposals may not write inside “node_modules”.'],
    ['', 'Refused: the path names no file.'],
    ['notes/idea.md', null],
    ['notes/v1.2..final.md', null],
    ['node_modules.md', null],
    ['a.b/c.md', null],
  ])('%j: %j', (path, refusal) => {
    expect(proposalPathRefusal(path)).toBe(refusal);
  });
});
