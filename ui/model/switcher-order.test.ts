import { describe, expect, it } from 'vitest';
import { searchNotes } from './note-search';
import { folderSteps, switcherTieOrder, type SwitcherContext } from './switcher-order';

// One page in nine languages, as documentation vaults hold it; a draft of the same name; one page with the tag.
const LANGUAGES = ['de', 'en', 'es', 'fr', 'it', 'ja', 'ko', 'pt', 'zh'];
const vault: Record<string, string> = {
  ...Object.fromEntries(LANGUAGES.map((language) => [`${language}/Zettelkasten.md`, 'A method of notes.'])),
  'en/guides/Zettelkasten.md': 'A method of notes.',
  'de/Zettelkasten draft.md': 'A method of notes.',
  'Zettelkasten draft.md': 'A method of notes.',
  'pt/Start.md': 'Comece aqui.',
  'ko/Index.md': 'See #zettelkasten.',
};
const files = Object.keys(vault);
const read = async (path: string) => vault[path];
const found = async (query: string, context: SwitcherContext, limit = 30) =>
  (await searchNotes(query, files, read, limit, switcherTieOrder(query, context))).map((hit) => hit.path);

describe('the quick switcher’s order among equal scores', () => {
  const nobody: SwitcherContext = { recent: [], activePath: null };

  it.each<[string, SwitcherContext, string[]]>([
    ['nothing opened: the exact names, then the collation', nobody, [
      'ko/Index.md', // the tag's 30 outranks every tie
      'de/Zettelkasten.md', 'en/guides/Zettelkasten.md', 'en/Zettelkasten.md', 'es/Zettelkasten.md', 'fr/Zettelkasten.md', 'it/Zettelkasten.md',
      'ja/Zettelkasten.md', 'ko/Zettelkasten.md', 'pt/Zettelkasten.md', 'zh/Zettelkasten.md',
      'de/Zettelkasten draft.md', 'Zettelkasten draft.md',
    ]],
    ['reading a page in en/: its folder first, then a step down, then two steps over', { recent: [], activePath: 'en/Intro.md' }, [
      'ko/Index.md',
      'en/Zettelkasten.md', 'en/guides/Zettelkasten.md',
      'de/Zettelkasten.md', 'es/Zettelkasten.md', 'fr/Zettelkasten.md', 'it/Zettelkasten.md', 'ja/Zettelkasten.md', 'ko/Zettelkasten.md', 'pt/Zettelkasten.md', 'zh/Zettelkasten.md',
      'Zettelkasten draft.md', 'de/Zettelkasten draft.md',
    ]],
    ['notes opened lately come before nearer ones, latest first', { recent: ['pt/Start.md', 'ja/Zettelkasten.md', 'Zettelkasten draft.md', 'fr/Zettelkasten.md'], activePath: 'pt/Start.md' }, [
      'ko/Index.md',
      'ja/Zettelkasten.md', 'fr/Zettelkasten.md',
      'pt/Zettelkasten.md',
      'de/Zettelkasten.md', 'en/Zettelkasten.md', 'es/Zettelkasten.md', 'it/Zettelkasten.md', 'ko/Zettelkasten.md', 'zh/Zettelkasten.md',
      'en/guides/Zettelkasten.md',
      // not named exactly: after every exact name, however recent
      'Zettelkasten draft.md', 'de/Zettelkasten draft.md',
    ]],
  ])('%s', async (_name, context, expected) => {
    expect(await found('  Zettelkasten ', context)).toEqual(expected);
  });

  it('counts a name with its extension as exact, in any case', async () => {
    expect((await found('ZETTELKASTEN DRAFT.MD', { recent: [], activePath: 'zh/Zettelkasten.md' })).slice(0, 2)).toEqual([
      'Zettelkasten draft.md',
      'de/Zettelkasten draft.md',
    ]);
  });

  it('chooses among every tie before the limit cuts, so the page meant makes the list', async () => {
    expect(await found('zettelkasten', { recent: [], activePath: 'zh/Notes.md' }, 2)).toEqual(['ko/Index.md', 'zh/Zettelkasten.md']);
    // Found by their words alone: twelve ties, no name that is the query.
    expect(await found('method', { recent: ['it/Zettelkasten.md'], activePath: 'zh/Notes.md' }, 2)).toEqual(['it/Zettelkasten.md', 'zh/Zettelkasten.md']);
  });

  it('counts folder steps up to the shared folder and down again', () => {
    expect([folderSteps('', ''), folderSteps('a/b', 'a/b'), folderSteps('a/b', 'a'), folderSteps('a', 'a/b/c'), folderSteps('a/b', 'c'), folderSteps('', 'x/y')]).toEqual([
      0, 0, 1, 2, 3, 2,
    ]);
  });
});
