// Vaults that are hard for search and links: names and texts whose lower
// case changes length ("İ"), combining marks, emoji cut by a snippet, final
// sigma, tags, links in every form resolution knows, files that are not
// UTF-8, hidden and ignored files, a folder with a dot, many equal scores.
// Generated from a seed, so a failure can be made again.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

/** A small deterministic generator (mulberry32). */
export function randomFrom(seed: number) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n: number) => Math.floor(next() * n);
  const pick = <T>(items: readonly T[]): T => items[int(items.length)];
  return { next, int, pick };
}

const FOLDERS = ['', '', 'a', 'b', 'notes', 'a.b', 'deep/er', 'İç', 'Ünï/çödé', 'en', 'de/Plugins', 'pt-br/attachments'];
// Language folders holding the same names, as translated documentation does, with images beside notes.
export const LANGUAGES = ['en', 'de', 'pt-br', 'İç'];
const SHARED_NAMES = ['Canvas.md', 'Index.md', 'Plugins/Canvas.md', 'Plugins/Search.md', 'Plugins/Deep/Index.md', 'attachments/Search.png', 'attachments/Canvas.png', 'attachments/Index.md'];
const STEMS = ['Note', 'note', 'Note#1', 'Note#Heading', 'İstanbul', 'Straße', 'ΟΔΟΣ', 'café', 'cafe\u0301', 'emoji 🙂', 'Idea', 'idea', 'release 2.0', 'x', 'Welcome', 'ΣΑΣ'];
const EXTENSIONS = ['.md', '.md', '.md', '.txt', '.MD', '.sql', '.html', '.png', ''];
const WORDS = [
  'the', 'idea', 'Idea', 'İstanbul', 'ISTANBUL', 'straße', 'STRASSE', 'ΟΔΟΣ', 'οδος', 'ΣΑΣ', 'café', 'cafe\u0301',
  '🙂', '👩‍💻', 'note', 'NOTE', 'release', '2.0', 'x', 'md', 'a', 'e\u0301', 'Ⅻ', 'ǅ', 'ﬃ', 'K', 'İİİ',
];
const SPACES = [' ', ' ', ' ', '\n', '\t', '  ', '\u00a0', '\u2003', '\n\n', '\r\n', '\u3000'];
const TAGS = ['#Idea', '#idea', '#project-x', '#To_do', '#a', '#1st', '#İdea', '#ideas', `#${'l'.repeat(45)}`, '#C97A4A'];

export interface HardVault {
  /** Vault-relative paths written (the listing hides some of them). */
  written: string[];
}

function linkTo(rng: ReturnType<typeof randomFrom>, path: string): string {
  const slash = path.lastIndexOf('/');
  const name = path.slice(slash + 1);
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const withoutExtension = dot > 0 ? path.slice(0, path.length - name.length + dot) : path;
  const tail = path.split('/').slice(-2).join('/');
  const written = rng.pick([
    path,
    withoutExtension,
    name,
    stem,
    stem.toUpperCase(),
    path.replace(/\//g, '\\'),
    ` ${stem} `,
    `c/${stem}`,
    tail,
    `x/${tail}`,
  ]);
  const target = rng.pick([written, written, `${written}#Heading`, `${written}#^block-1`, '#Own heading', `${written}#`]);
  return rng.pick([`[[${target}]]`, `[[${target}|label]]`, `[[${target}|a|b]]`, `[[${target}\n]]`, `| [[${target}\\|in a table]] |`]);
}

function noteText(rng: ReturnType<typeof randomFrom>, paths: readonly string[]): string {
  let text = '';
  const parts = 5 + rng.int(40);
  for (let i = 0; i < parts; i++) {
    const roll = rng.next();
    if (roll < 0.55) text += rng.pick(WORDS);
    else if (roll < 0.7) text += rng.pick(TAGS);
    else if (roll < 0.92 && paths.length) text += linkTo(rng, rng.pick(paths));
    else if (roll < 0.96) text += rng.pick(['[[]]', '[[ ]]', '[[a|]]', '[[Missing note]]', '[[#Heading]]', '[[x]y]]', '[[[[Note]]']);
    // Code, where nothing is a link or a tag, and text that only looks like it.
    else text += rng.pick(['`[[Idea]] #idea`', '``a ` [[Note]]``', '`open', '\n```\n[[Canvas]] #Idea\n```\n', '\n~~~~\n[[Index]]\n~~~\n', '\n\n    [[Search]] #code\n\n', '\n- item\n    - [[Index]] #nested\n', '![[Search.png|300]]', '[[Canvas#Files]]']);
    text += rng.pick(SPACES);
  }
  return text;
}

/** Writes a vault of about `count` files into `root` (which must exist). */
export function writeHardVault(root: string, count: number, seed: number): HardVault {
  const rng = randomFrom(seed);
  const paths = new Set<string>();
  while (paths.size < count) {
    const folder = rng.pick(FOLDERS);
    const name = `${rng.pick(STEMS)}${rng.int(4) === 0 ? '' : ` ${rng.int(count)}`}${rng.pick(EXTENSIONS)}`;
    paths.add(folder ? `${folder}/${name}` : name);
  }
  const list = [...paths];
  const write = (rel: string, data: string | Buffer) => {
    mkdirSync(dirname(join(root, rel)), { recursive: true });
    writeFileSync(join(root, rel), data);
  };
  for (const language of LANGUAGES) {
    for (const name of SHARED_NAMES) if (rng.int(5) > 0) list.push(`${language}/${name}`);
  }
  for (const path of list) write(path, noteText(rng, list));
  // Snippet cuts that fall inside an emoji on either side, and a match behind a letter whose lower case is longer.
  write('cuts/left.md', `${'🙂'.repeat(30)}xneedle`);
  write('cuts/right.md', `needleb${'🙂'.repeat(30)}`);
  write('cuts/longer.md', `${'İ'.repeat(30)} needle ${'İ'.repeat(40)}`);
  write('cuts/bom.md', '\ufeffneedle at the start');
  // Not UTF-8: the page cannot read these, so they never count.
  write('broken/latin1 needle.md', Buffer.from([0x6e, 0x65, 0x65, 0x64, 0x6c, 0x65, 0xe9, 0x0a]));
  write('broken/Note.md', Buffer.from([0xff, 0xfe, 0x5b, 0x5b]));
  // Hidden from the listing: dot-names, node_modules, the ignore file's folders.
  write('.hidden needle.md', 'needle [[Note]]');
  write('node_modules/needle.md', 'needle [[Note]]');
  write('.gitignore', 'ignored\n');
  write('ignored/needle.md', 'needle [[Note]] #idea');
  write('empty.md', '');
  // Many equal scores: the order among them is the locale's.
  for (let i = 0; i < 40; i++) write(`same/${rng.pick(['B', 'b', 'a', 'A', 'á', 'Z', '_', '10', '9'])}${i}.md`, 'tie tie');
  return { written: [...list] };
}
