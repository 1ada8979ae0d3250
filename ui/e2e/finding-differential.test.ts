// The core's search, links records and link rewriting against the page's
// functions that define them, on the same generated vaults: the answers must
// be identical to the letter (hits, scores, order, snippets; records; files
// written and their new texts).
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { linksFor } from '../model/links-record';
import { searchNotes } from '../model/note-search';
import { createVaultFinder, type FinderClient } from '../model/vault-finder';
import { rewriteLinksForMove } from '../model/wiki-links';
import { LANGUAGES, writeHardVault } from './hard-vault';
import { removeQuietly, repoRoot, WAIT_MS } from './harness';

const cliBinary = process.env.QUORVANE_CLI ?? join(repoRoot, 'build', 'quorvane-cli');
const scratch = mkdtempSync(join(tmpdir(), 'quorvane-differential-'));
afterAll(() => removeQuietly(scratch));

// Each test asks the core and the page hundreds of times over thousands of notes: its time
// grows with the machine's load, and its bound only catches a hang.
const TEST_MS = 20 * WAIT_MS;

function core<T>(vault: string, command: string, args: Record<string, unknown> = {}): T {
  // (A bound of its own: a hung call would hold the test's clock too.)
  const out = execFileSync(cliBinary, ['--vault', vault, command, '-'], { input: JSON.stringify(args), maxBuffer: 1 << 28, timeout: 2 * WAIT_MS });
  return JSON.parse(out.toString('utf8')) as T;
}

// What the page's read_file answers: the file's text, or a failure for anything that is not UTF-8.
const strictUtf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
const reader = (vault: string) => async (path: string) => strictUtf8.decode(readFileSync(join(vault, path)));
/** The same reader, each file read once: for a vault that does not change while it is used. */
const cachedReader = (vault: string) => {
  const texts = new Map<string, Promise<string>>();
  const read = reader(vault);
  return (path: string) => {
    let text = texts.get(path);
    if (!text) texts.set(path, (text = read(path)));
    return text;
  };
};
const writer = (vault: string) => async (path: string, text: string) => writeFileSync(join(vault, path), text);

function finderOver(vault: string) {
  const client = {
    isDesktop: () => true,
    searchNotes: async (query: string, limit: number) => core(vault, 'search_notes', { query, limit, channel: '' }),
    searchSnippets: async (query: string, paths: string[]) => core(vault, 'search_snippets', { query, paths }),
  } as unknown as FinderClient;
  return createVaultFinder(client);
}

/** Every file below `root` with its bytes, for comparing two vaults. */
function snapshot(root: string): Map<string, string> {
  const files = new Map<string, string>();
  const walk = (folder: string) => {
    for (const name of readdirSync(folder)) {
      const full = join(folder, name);
      if (statSync(full).isDirectory()) walk(full);
      else files.set(relative(root, full), readFileSync(full).toString('base64'));
    }
  };
  walk(root);
  return files;
}

const QUERIES = [
  'needle', 'idea', '#idea', '#IDEA', 'ideas', 'note', 'NOTE.md', 'md', '.md', 'İstanbul', 'i̇stanbul', 'istanbul',
  'straße', 'strasse', 'ΟΔΟΣ', 'οδος', 'οδοσ', 'σας', 'ς', '🙂', '👩‍💻', 'café', 'cafe\u0301', 'e\u0301', 'ǆ', 'ﬃ', 'k',
  'Ⅻ', 'ⅻ', '#', '[[', ']]', '|', 'release 2.0', '  x  ', 'a', 'tie', 'same/', 'a.b/', 'İç', 'nothing matches this',
];

describe.each([
  { seed: 11, count: 120 },
  { seed: 12, count: 160 },
  { seed: 2026, count: 3000 },
])('a generated vault (seed $seed, $count notes)', ({ seed, count }) => {
  const vault = join(scratch, `vault-${seed}`);
  mkdirSync(vault, { recursive: true });
  writeHardVault(vault, count, seed);
  const files = core<string[]>(vault, 'list_files');
  const read = cachedReader(vault);

  it('lists what the page would search: hidden, ignored and node_modules files are out', () => {
    expect(files).not.toContain('.hidden needle.md');
    expect(files.some((f) => f.startsWith('ignored/') || f.startsWith('node_modules/'))).toBe(false);
    expect(files).toContain('broken/latin1 needle.md');
  });

  it('searches as the page does, for every query and limit', { timeout: TEST_MS }, async () => {
    // The vault holds what makes this hard: snippets whose cuts fall inside an emoji, and ties beyond any limit.
    const needles = await searchNotes('needle', files, read, 100_000);
    const snippet = (path: string) => needles.find((hit) => hit.path === path)?.snippet ?? '(none)';
    const lone = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
    expect(snippet('cuts/left.md')).toBe('…xneedle');
    expect(snippet('cuts/right.md')).toMatch(/^needleb(🙂)+…$/);
    expect(needles.filter((hit) => lone.test(hit.snippet)).map((hit) => hit.path)).toEqual([]);
    expect((await searchNotes('tie', files, read, 100_000)).filter((hit) => hit.score === 25).length).toBe(40);
    const finder = finderOver(vault);
    for (const query of QUERIES) {
      for (const limit of [1, 25, 100_000]) {
        const page = await searchNotes(query, files, read, limit);
        expect(await finder.searchVault(query, limit), `${JSON.stringify(query)} limit ${limit}`).toEqual(page);
      }
    }
  });

  it('answers the links record the page computes, for notes, images, missing and unreadable files', { timeout: TEST_MS }, async () => {
    const sample = [...files.filter((_, i) => i % Math.ceil(files.length / 60) === 0), 'broken/Note.md', 'no such.md', 'empty.md',
      // Names the language folders share: each answers its own folder's links.
      ...LANGUAGES.flatMap((language) => [`${language}/Canvas.md`, `${language}/Plugins/Canvas.md`, `${language}/attachments/Search.png`, `${language}/Plugins/Search.md`])];
    for (const path of sample) {
      expect(core(vault, 'links_for', { path }), path).toEqual(await linksFor(path, files, read));
    }
  });

  it('rewrites the same files with the same texts on a move of a note and of folders', { timeout: TEST_MS }, async () => {
    let rewrittenFiles = 0;
    const linked = files.find((f) => /^Note \d+\.md$/.test(f)) ?? files[0];
    for (const [from, to] of [
      [linked, `moved/${linked}`],
      ['notes', 'archive/notes'],
      ['a.b', 'c.d'],
      ['Welcome.md', 'Home.md'],
      ['de/Canvas.md', 'de/Canvas pt.md'],
      ['en/Plugins/Search.md', 'en/Search.md'],
      ['pt-br/attachments', 'pt-br/images'],
    ]) {
      const pageVault = join(scratch, `page-${seed}`);
      const coreVault = join(scratch, `core-${seed}`);
      removeQuietly(pageVault);
      removeQuietly(coreVault);
      cpSync(vault, pageVault, { recursive: true });
      cpSync(vault, coreVault, { recursive: true });
      const listed = core<string[]>(pageVault, 'list_files');
      const page = await rewriteLinksForMove(from, to, listed, reader(pageVault), writer(pageVault));
      const native = core(coreVault, 'rewrite_links', { from, to });
      expect(native, `${from} → ${to}`).toEqual(page);
      rewrittenFiles += page.length;
      expect(snapshot(coreVault)).toEqual(snapshot(pageVault));
    }
    expect(rewrittenFiles).toBeGreaterThan(0);
  });
});
