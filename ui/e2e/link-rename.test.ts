// Renames in a vault shaped like translated documentation: the same 300 note
// names in 10 language folders, each with an attachments folder holding
// images of some of those names, and links inside each language by bare
// name (a few to other languages by path). The core renames or moves
// (rewrite_links, then move_path, as the window does); after each only the notes whose links led to the renamed
// note differ, byte for byte, and every link leads where it led before.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { findWikiLinks, wikiResolverFor } from '../model/wiki-links';
import { randomFrom } from './hard-vault';
import { removeQuietly, repoRoot, WAIT_MS } from './harness';

const cliBinary = process.env.QUORVANE_CLI ?? join(repoRoot, 'build', 'quorvane-cli');
const scratch = mkdtempSync(join(tmpdir(), 'quorvane-rename-'));
afterAll(() => removeQuietly(scratch));

const LANGUAGES = ['en', 'de', 'fr', 'es', 'pt-br', 'ja', 'ko', 'ru', 'it', 'nl'];
const FOLDERS = ['', 'Plugins', 'Guide', 'Guide/Advanced'];
const NAMES = Array.from({ length: 300 }, (_, i) => `Topic ${i}`);

function core<T>(vault: string, command: string, args: Record<string, unknown> = {}): T {
  const out = execFileSync(cliBinary, ['--vault', vault, command, '-'], {
    input: JSON.stringify(args),
    maxBuffer: 1 << 28,
    timeout: 2 * WAIT_MS,
    env: { ...process.env, XDG_DATA_HOME: join(scratch, 'data') },
  });
  return JSON.parse(out.toString('utf8')) as T;
}

function writeDocsVault(root: string, seed: number): void {
  const rng = randomFrom(seed);
  const write = (path: string, text: string) => {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  };
  for (const language of LANGUAGES) {
    NAMES.forEach((name, i) => {
      let text = `# ${name}\n\n`;
      for (let k = 0; k < 6; k++) {
        const other = rng.pick(NAMES);
        text += rng.pick([
          `See [[${other}]]. `,
          `[[${other}|the page]] `,
          `[[${other}#Options]] `,
          `![[${other}.png|300]] `,
          `[[${[rng.pick(LANGUAGES), FOLDERS[NAMES.indexOf(other) % FOLDERS.length], other].filter(Boolean).join('/')}]] `,
          `\`[[${other}]]\` `,
          `\n\`\`\`\n[[${other}]]\n\`\`\`\n`,
        ]);
      }
      write(join(language, FOLDERS[i % FOLDERS.length], `${name}.md`), `${text}\n`);
      if (i % 7 === 0) write(join(language, 'attachments', `${name}.png`), `png of ${language} ${name}`);
    });
  }
}

/** Every file below `root` with its bytes. */
function snapshot(root: string): Map<string, Buffer> {
  const files = new Map<string, Buffer>();
  const walk = (folder: string) => {
    for (const name of readdirSync(folder)) {
      const full = join(folder, name);
      if (statSync(full).isDirectory()) walk(full);
      else files.set(relative(root, full), readFileSync(full));
    }
  };
  walk(root);
  return files;
}

/** Where each link of each note leads, from the texts on disk. */
function linkMap(files: readonly string[], texts: ReadonlyMap<string, Buffer>): Map<string, (string | null)[]> {
  const resolve = wikiResolverFor(files);
  const map = new Map<string, (string | null)[]>();
  for (const file of files) {
    if (!file.endsWith('.md')) continue;
    map.set(file, findWikiLinks(texts.get(file)!.toString('utf8')).map((link) => resolve(link.target, file)));
  }
  return map;
}

describe('renaming and moving notes in a vault of translated documentation', () => {
  it('changes only the notes that linked to the moved one (or whose links it would take), and every link still leads where it did', { timeout: 40 * WAIT_MS }, () => {
    const vault = join(scratch, 'docs');
    writeDocsVault(vault, 25);
    const rng = randomFrom(2025);
    let rewrittenTotal = 0;
    let qualified = 0;
    let taken = 0;
    for (let round = 0; round < 50; round++) {
      const files = core<string[]>(vault, 'list_files');
      const before = snapshot(vault);
      const links = linkMap(files, before);
      const notes = files.filter((f) => f.endsWith('.md'));
      const from = rng.pick(notes);
      // Even rounds rename in place; odd ones move the note to another folder of its language, where a link
      // from another language must then name the folder.
      const [language, ...rest] = from.split('/');
      const name = rest.pop()!;
      const folder = FOLDERS.filter((f) => f !== rest.join('/'))[rng.int(FOLDERS.length - 1)];
      const to = round % 2 === 0 ? from.replace(/\.md$/, ` renamed ${round}.md`) : [language, folder, name].filter(Boolean).join('/');
      if (files.includes(to)) continue;
      const linking = new Set([...links].filter(([, targets]) => targets.includes(from)).map(([file]) => file));
      // A note moved nearer to links that meant another note of its name would take them, left as they were:
      // those notes are rewritten too.
      const moved = (path: string) => (path === from ? to : path);
      const unchanged = linkMap(files.map(moved), new Map([...before].map(([path, bytes]) => [moved(path), bytes])));
      for (const [file, targets] of links) {
        if (linking.has(file)) continue;
        if (JSON.stringify(unchanged.get(moved(file))) !== JSON.stringify(targets.map((t) => (t === null ? null : moved(t))))) {
          linking.add(file);
          taken += 1;
        }
      }

      const rewritten = core<{ path: string }[]>(vault, 'rewrite_links', { from, to });
      core(vault, 'move_path', { from, to });
      const after = snapshot(vault);

      expect([...after.keys()].sort()).toEqual([...before.keys()].map(moved).sort());
      for (const [path, bytes] of before) {
        if (linking.has(path)) continue;
        expect(after.get(moved(path))!.equals(bytes), `${path} changed on renaming ${from}`).toBe(true);
      }
      expect(rewritten.map((r) => r.path).every((path) => linking.has(path))).toBe(true);
      rewrittenTotal += rewritten.length;

      const afterFiles = core<string[]>(vault, 'list_files');
      const afterLinks = linkMap(afterFiles, after);
      for (const [file, targets] of links) {
        expect(afterLinks.get(moved(file)), `the links of ${file} on moving ${from} to ${to}`).toEqual(targets.map((t) => (t === null ? null : moved(t))));
      }
      for (const path of linking) {
        const text = after.get(moved(path))!.toString('utf8');
        const stem = to.slice(to.lastIndexOf('/') + 1, -'.md'.length);
        qualified += findWikiLinks(text).filter((l) => l.target.endsWith(`/${stem}`)).length;
      }
    }
    // Renames reached notes that other notes link to, and some links had to name a folder.
    expect(rewrittenTotal).toBeGreaterThan(50);
    expect(qualified).toBeGreaterThan(0);
    console.info(`50 renames and moves rewrote ${rewrittenTotal} files; ${qualified} links name a folder; ${taken} notes kept links a move would have taken`);
  });
});
