// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { renderMarkdown } from './markdown';
import { EMBEDDED_NOTES_PER_PAGE, EmbedFiles, embeddedPart, embeddingContext, SHOWN_ONCE, TOO_DEEP } from './markdown-embeds';
import { wikiLinkResolverFor } from '../model/wiki-links';
import { expectOnlyOwnMarkup } from './testing/rendered-markup';

describe('the part of a note an embed names', () => {
  const note = [
    '---', 'tags: [a]', '---',
    '# Top', 'intro',
    '## Setup', 'step one', '```', '# not a heading ^fake', '```', '### Detail', 'deep',
    '## Use', 'A first line', 'and its paragraph. ^para',
    '', '- item a', '- item b ^item',
  ].join('\n');
  it.each([
    ['the whole note, without its front matter', '', { text: note.split('\n').slice(3).join('\n') }],
    ['a heading to the next of its level, holding deeper ones and fences', '#Setup', { text: '## Setup\nstep one\n```\n# not a heading ^fake\n```\n### Detail\ndeep' }],
    ['a nested heading by its last part', '#Setup#Detail', { text: '### Detail\ndeep' }],
    ['a heading in any letter case', '#use', { text: '## Use\nA first line\nand its paragraph. ^para\n\n- item a\n- item b ^item' }],
    ['a block: its whole paragraph', '#^para', { text: 'A first line\nand its paragraph. ^para' }],
    ['a block: its list item', '#^item', { text: '- item b ^item' }],
    ['no block id inside a fence', '#^fake', { absent: 'No block “^fake” in this note.' }],
    ['a heading the note lacks', '#Missing', { absent: 'No heading “Missing” in this note.' }],
  ])('%s', (_, anchor, expected) => {
    expect(embeddedPart(note, anchor)).toEqual(expected);
  });

  it('reads CRLF notes alike', () => {
    expect(embeddedPart('# A\r\none\r\n# B\r\ntwo', '#A')).toEqual({ text: '# A\none' });
  });
});

/** A vault in memory; `reads` counts each file read, as the page would. */
function vault(files: Record<string, string>) {
  const allFiles = [...Object.keys(files), 'pics/cat.png', 'doc.pdf'];
  const reads: string[] = [];
  let arrived = 0;
  const embedFiles = new EmbedFiles({
    read: async (path) => {
      reads.push(path);
      if (!(path in files)) throw new Error('gone');
      return files[path];
    },
    imageUrl: async (path) => `vault-file:///v/${path}`,
    arrived: () => arrived++,
  });
  const resolve = wikiLinkResolverFor(allFiles);
  /** Renders `path` until nothing more is on its way, as the page does when files arrive. */
  async function render(path: string): Promise<HTMLElement> {
    for (;;) {
      const context = embeddingContext(path, { allFiles, resolve, files: embedFiles }, { tasks: true });
      const html = renderMarkdown(files[path], context);
      if (!context.missing.any) {
        const area = document.createElement('div');
        area.innerHTML = html;
        return area;
      }
      const before = arrived;
      while (arrived === before) await new Promise((r) => setTimeout(r, 0));
    }
  }
  return { render, reads };
}

describe('embeds', () => {
  it('shows images of the vault through their vault-file address, at a width, and nothing for a relative address naming no image', async () => {
    const { render } = vault({ 'notes/a.md': '![[cat.png|300]]\n\nText ![[cat.png]] inline.\n\n![alt](../pics/cat.png) ![no](missing.png) ![up](../../x.png)' });
    const area = await render('notes/a.md');
    const images = [...area.querySelectorAll('img')];
    expect(images.map((image) => [image.getAttribute('src'), image.getAttribute('width')])).toEqual([
      ['vault-file:///v/pics/cat.png', '300'],
      ['vault-file:///v/pics/cat.png', null],
      ['vault-file:///v/pics/cat.png', null],
      [null, null],
      [null, null],
    ]);
    expect(area.querySelector('p')?.innerHTML).toBe('<img class="embed-image" src="vault-file:///v/pics/cat.png" alt="cat.png" width="300">');
  });

  it('frames a note, a section and a block with a link to each; links inside resolve from the embedded note', async () => {
    const { render } = vault({
      'index.md': '![[guide]]\n\n![[guide#Install]]\n\n![[guide#^tip]]\n\n![[guide#Nowhere]]\n\n![[Ghost]]',
      'docs/guide.md': '---\ntitle: g\n---\n# Install\nRun it. See [[setup]].\n- [ ] a box\n# Later\nA tip. ^tip',
      'docs/setup.md': 'the setup',
    });
    const area = await render('index.md');
    const frames = [...area.querySelectorAll(':scope > .embed')];
    expect(frames.map((frame) => frame.querySelector('.embed-head a')?.textContent)).toEqual(['guide', 'guide › Install', 'guide › ^tip', 'guide › Nowhere']);
    expect(frames[0].querySelector('.properties')).toBeNull();
    expect(frames[0].querySelector('.embed-body')?.getAttribute('data-embed-path')).toBe('docs/guide.md');
    expect(frames[1].querySelectorAll('h1').length).toBe(1);
    expect(frames[2].querySelector('.embed-body')?.textContent?.trim()).toBe('A tip.');
    expect(frames[3].querySelector('.embed-word')?.textContent).toBe('No heading “Nowhere” in this note.');
    // [[setup]] lies beside the guide, not beside the page: resolved there.
    expect(frames[0].querySelector('a[data-wiki="setup"]')?.className).toBe('wiki-link');
    // An embedded note's boxes do not toggle.
    expect(frames[0].querySelector('input')?.hasAttribute('disabled')).toBe(true);
    // An unresolved embed is an unresolved link.
    expect(area.querySelector(':scope > p > a[data-wiki="Ghost"]')?.className).toBe('wiki-link unresolved');
  });

  it('stops a cycle where it closes, and goes three levels deep', async () => {
    const { render, reads } = vault({
      'self.md': 'me\n\n![[self]]',
      'a.md': 'in a\n\n![[b]]',
      'b.md': 'in b\n\n![[a]]',
      'l0.md': '![[l1]]', 'l1.md': '![[l2]]', 'l2.md': '![[l3]]', 'l3.md': '![[l4]]\n\n![[l1]]', 'l4.md': 'deepest',
    });
    expect((await render('self.md')).querySelector('.embed-word')?.textContent).toBe(SHOWN_ONCE);
    const cycle = await render('a.md');
    expect(cycle.querySelectorAll('.embed').length).toBe(2);
    expect(cycle.querySelector('.embed .embed .embed-word')?.textContent).toBe(SHOWN_ONCE);
    const deep = await render('l0.md');
    expect(deep.querySelectorAll('.embed-body').length).toBe(3);
    expect([...deep.querySelectorAll('.embed-word')].map((word) => word.textContent)).toEqual([TOO_DEEP, SHOWN_ONCE]);
    // Each file read once for the page, however often it is embedded.
    expect(reads.filter((path) => path === 'l1.md')).toHaveLength(1);
  });

  it('says so past the page\'s cap of notes read, and shows an embed inside text as its link', async () => {
    const many = Array.from({ length: EMBEDDED_NOTES_PER_PAGE + 1 }, (_, i) => `n${i}.md`);
    const files: Record<string, string> = Object.fromEntries(many.map((name) => [name, name]));
    files['page.md'] = many.map((name) => `![[${name}]]`).join('\n\n') + '\n\nsee ![[n0]] here';
    const { render, reads } = vault(files);
    const area = await render('page.md');
    expect(reads).toHaveLength(EMBEDDED_NOTES_PER_PAGE);
    expect(area.querySelectorAll('.embed-body').length).toBe(EMBEDDED_NOTES_PER_PAGE);
    expect(area.querySelector('.embed-stopped .embed-word')?.textContent).toMatch(/too many notes/);
    expect(area.querySelector(':scope > p:last-child')?.innerHTML).toBe('see <a href="#" class="wiki-link" data-wiki="n0">n0</a> here');
  });
});

describe('what an embed can put into the page', () => {
  it('keeps to the renderer\'s own markup, however hostile the embed or the embedded note', async () => {
    const hostileNote = '<script>alert(1)</script> [x](javascript:a) ![y](data:image/png;base64,AA) ![[pic" onerror="a.png]]\n\n- [ ] <img src=x onerror=b>';
    const { render } = vault({
      'page.md': [
        '![[hostile]]', '![[hostile#^nope" onclick="x]]', '![[cat.png|300" onload="x]]', '![[cat.png|99999999999999999999999x2]]',
        '![[<b>bold</b>]]', '![x](../pics/cat.png" onerror="y)', '![w](https://example.com/a.png)', '- [x] mine ^id',
      ].join('\n\n'),
      'hostile.md': hostileNote,
    });
    const area = await render('page.md');
    expect(area.querySelectorAll('.embed-body').length).toBe(1);
    expectOnlyOwnMarkup(area);
  });
});
