import { describe, expect, it } from 'vitest';
import { assembleSystemPrompt, INDEX_BUDGET, indexLines, taggedPathsOf, TRUNCATED_MARKER, type PromptInputs } from './chat-prompt';
import { searchNotes } from '../../model/note-search';
import { safeEnd } from '../../model/utf16-cuts';

/** Half of a surrogate pair with no other half beside it. */
const LONE_HALF = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
const EMOJI = '\u{1F600}';

function inputsFor(disk: Record<string, string>, overrides: Partial<PromptInputs> = {}): PromptInputs {
  const readFile = async (path: string) => {
    if (!(path in disk)) throw new Error('No such file or directory (os error 2)');
    return disk[path];
  };
  return {
    question: '',
    vaultFiles: Object.keys(disk),
    activePath: null,
    fileContents: new Map(),
    allowEdits: true,
    taggedPaths: [],
    readFile,
    search: (query, files, limit) => searchNotes(query, files, readFile, limit),
    ...overrides,
  };
}

/** The included sections' bodies, in order. */
function bodiesOf(prompt: string): string[] {
  const contents = prompt.slice(prompt.indexOf('## Relevant note contents\n') + '## Relevant note contents\n'.length);
  return contents.split('\n\n---\n\n').map((section) => /^### .*\n_.*_\n\n([\s\S]*)$/.exec(section)![1]);
}

/** The included sections as [path, reason, body length]. */
function sectionsOf(prompt: string): [string, string, number][] {
  const contents = prompt.slice(prompt.indexOf('## Relevant note contents\n') + '## Relevant note contents\n'.length);
  if (contents === '_No note bodies loaded._') return [];
  return contents.split('\n\n---\n\n').map((section) => {
    const [, path, reason, body] = /^### (.*)\n_(.*)_\n\n([\s\S]*)$/.exec(section)!;
    return [path, reason, body.length];
  });
}

describe('the chat prompt', () => {
  it('reads word for word, in read-only mode with tags', async () => {
    const prompt = await assembleSystemPrompt(
      inputsFor({ 'a.md': 'alpha', 'pic.png': 'x' }, { allowEdits: false, taggedPaths: ['a.md', 'gone.md'], question: 'alpha' }),
    );
    expect(prompt).toBe(
      [
        "You have read-only access to the user's local notes vault. Answer using the note contents below.",
        'If the user asks you to edit files, explain that vault editing is disabled in Settings → AI, or tell them what to change.',
        'When referencing a note, mention its path. If the answer is not in the provided notes, say so.',
        'The user tagged these files for this message: a.md, gone.md. Prioritize them.',
        '',
        '## Vault index',
        '- a.md',
        '',
        '## Relevant note contents',
        '### a.md\n_tagged by you for this chat_\n\nalpha',
      ].join('\n'),
    );
  });

  it('opens with the nine lines of the edit mode and keeps the empty tag line', async () => {
    const lines = (await assembleSystemPrompt(inputsFor({}))).split('\n');
    expect(lines.slice(0, 9)).toEqual([
      "You can read and propose edits to the user's local notes vault. The user must approve every change before it is saved.",
      'To propose a file write or update, include a fenced block exactly like this (path is vault-relative):',
      '',
      '```quorvane-write',
      '{"path": "folder/note.md", "content": "full new file contents here"}',
      '```',
      '',
      'For multiple files, use a JSON array inside the block. Always include the complete file content, not a diff.',
      'Explain what you changed in plain text outside the block. The user previews edits in the full editor and approves or reverts — never claim a file was saved until they approve.',
    ]);
    expect(lines.slice(9)).toEqual([
      'When referencing a note, mention its path. If the answer is not in the provided notes, say so.',
      '',
      '',
      '## Vault index',
      '_No text files._',
      '',
      '## Relevant note contents',
      '_No note bodies loaded._',
    ]);
  });

  it('puts the open file first, whole up to 6000 characters, tagged or not, with unsaved edits', async () => {
    const disk = { 'open.md': 'saved text', 'long.md': 'x'.repeat(6001), 'exact.md': 'y'.repeat(6000) };
    const prompt = await assembleSystemPrompt(
      inputsFor(disk, {
        activePath: 'open.md',
        taggedPaths: ['open.md', 'long.md', 'exact.md'],
        fileContents: new Map([['open.md', 'edited, not saved']]),
      }),
    );
    expect(sectionsOf(prompt)).toEqual([
      ['open.md', 'currently open', 'edited, not saved'.length],
      ['long.md', 'tagged by you for this chat', 6000 + TRUNCATED_MARKER.length],
      ['exact.md', 'tagged by you for this chat', 6000],
    ]);
  });

  it('spends the budget below zero on the note that crosses it, and includes nothing after', async () => {
    const disk: Record<string, string> = {};
    for (let i = 0; i < 12; i++) disk[`n${String(i).padStart(2, '0')}.md`] = 'z'.repeat(i === 11 ? 5900 : 6000);
    disk['last.md'] = 'w'.repeat(500);
    disk['after.md'] = 'v';
    // 11 notes of 6000 and one of 5900 leave 100: the next is cut to 100 and the marker (budget −14).
    const sections = sectionsOf(await assembleSystemPrompt(inputsFor(disk, { taggedPaths: Object.keys(disk) })));
    expect(sections.at(-1)).toEqual(['last.md', 'tagged by you for this chat', 100 + TRUNCATED_MARKER.length]);
    expect(sections.map(([path]) => path)).not.toContain('after.md');
  });

  // An emoji is two units: a cut between them would leave half of one, which the bridge cannot carry.
  it.each([
    // [units before the emoji, units kept of the 6000-unit cut]
    [5998, 6000],  // the emoji ends exactly at the cut
    [5999, 5999],  // the cut falls inside: it moves before the emoji
    [6000, 6000],  // the emoji starts at the cut
    [6001, 6000],
  ])('never cuts a note inside an emoji at the 6000 cap (%i units before it)', async (before, kept) => {
    const note = 'a'.repeat(before) + EMOJI + 'after';
    const [body] = bodiesOf(await assembleSystemPrompt(inputsFor({ 'e.md': note }, { activePath: 'e.md' })));
    expect(body).toBe(note.slice(0, kept) + TRUNCATED_MARKER);
    expect(body).not.toMatch(LONE_HALF);
  });

  it('never cuts inside an emoji at the remaining budget, and spends no more than it', async () => {
    const disk: Record<string, string> = {};
    for (let i = 0; i < 12; i++) disk[`n${String(i).padStart(2, '0')}.md`] = 'z'.repeat(i === 11 ? 5900 : 6000);
    // 100 units are left; the emoji takes units 99 and 100 of the next note.
    disk['last.md'] = 'w'.repeat(99) + EMOJI + 'w'.repeat(400);
    const bodies = bodiesOf(await assembleSystemPrompt(inputsFor(disk, { taggedPaths: Object.keys(disk) })));
    expect(bodies.at(-1)).toBe('w'.repeat(99) + TRUNCATED_MARKER);
    expect(bodies.join('')).not.toMatch(LONE_HALF);
  });

  it('moves a cut only off the middle of a pair', () => {
    const text = `a${EMOJI}b\ud800`;  // a, the pair, b, a lone high half already in the text
    expect([0, 1, 2, 3, 4, 5, 9, -1].map((end) => safeEnd(text, end))).toEqual([0, 1, 1, 3, 4, 5, 5, 0]);
  });

  it('offers every text file of a vault of 24, only the matches of a vault of 25, never an image', async () => {
    const vault = (count: number) => Object.fromEntries([...Array.from({ length: count }, (_, i) => [`n${i}.md`, `note ${i}`]), ['pic.png', 'img']]);
    const small = await assembleSystemPrompt(inputsFor(vault(24), { question: 'note 3', activePath: 'pic.png' }));
    expect(sectionsOf(small).length).toBe(24);
    expect(small).not.toContain('pic.png');
    const large = await assembleSystemPrompt(inputsFor(vault(25), { question: 'note' }));
    expect(sectionsOf(large).map(([, reason]) => reason)).toEqual(Array(12).fill('matched your question'));
  });

  it('with tags and no words, includes the first 12 text files as matches', async () => {
    const disk = Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`n${String(i).padStart(2, '0')}.md`, 'x']));
    const sections = sectionsOf(await assembleSystemPrompt(inputsFor(disk, { taggedPaths: ['n20.md'] })));
    expect(sections.map(([path]) => path)).toEqual(['n20.md', ...Object.keys(disk).slice(0, 12)]);
  });

  it('skips an unreadable file without a word, and a failed search without failing', async () => {
    const prompt = await assembleSystemPrompt(
      inputsFor({ 'a.md': 'a' }, { vaultFiles: ['a.md', 'broken.md'], search: async () => Promise.reject(new Error('down')) }),
    );
    expect(sectionsOf(prompt).map(([path]) => path)).toEqual(['a.md']);
    expect(prompt).toContain('- broken.md');
  });

  it('gathers the tagged paths of a chat, oldest first, each once', () => {
    expect(
      taggedPathsOf([
        { role: 'user', attachments: ['b.md', 'a.md'] },
        { role: 'assistant', attachments: ['x.md'] },
        { role: 'user', attachments: ['a.md', 'c.md'] },
      ]),
    ).toEqual(['b.md', 'a.md', 'c.md']);
  });

  it('lists the whole index up to its budget, then the first paths and a count of the rest', () => {
    const paths = (count: number) => Array.from({ length: count }, (_, i) => `folder/note-${String(i).padStart(6, '0')}.md`);
    // Each line is "- " and 21 characters: 23 with its newline.
    const fits = Math.floor(INDEX_BUDGET / 24);
    expect(indexLines(paths(fits))).toEqual(paths(fits).map((path) => `- ${path}`));
    const exact = indexLines(['aaa', 'bbb'], 12);  // "- aaa\n- bbb\n" is exactly 12
    expect(exact).toEqual(['- aaa', '- bbb']);
    expect(indexLines(['aaa', 'bbb', 'c'], 12)).toEqual(['- aaa', '- bbb', '- … and 1 more text file, not listed here (the vault is too large to list in full)']);
    const huge = indexLines(paths(100_000));
    expect(huge.slice(0, 3)).toEqual(paths(3).map((path) => `- ${path}`));
    expect(huge.at(-1)).toBe(`- … and ${(100_000 - (huge.length - 1)).toLocaleString('en-US')} more text files, not listed here (the vault is too large to list in full)`);
    expect(huge.slice(0, -1).join('\n').length).toBeLessThanOrEqual(INDEX_BUDGET);
  });
});
