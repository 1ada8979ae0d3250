// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { handleReadingClick, isAllowedLinkAddress, renderMarkdown, wikiTargetFromClick } from './markdown';
import { expectOnlyOwnMarkup } from './testing/rendered-markup';
import { toggleTaskInText, toggleTaskLine } from './markdown-tasks';
import { languageForFence } from './fence-languages';

const wiki = (target: string, shown: string) =>
  `<a href="#" class="wiki-link" data-wiki="${target}">${shown}</a>`;

/** The rendered markup as the page would hold it. */
function mount(text: string): HTMLElement {
  const area = document.createElement('div');
  area.innerHTML = renderMarkdown(text);
  document.body.append(area);
  return area;
}

const html = (text: string) => renderMarkdown(text).trim();

describe('what notes from elsewhere hold', () => {
  it.each([
    ['a table, its alignment as a class', '| a | b |\n|:--|--:|\n| 1 | 2 |', '<table>\n<thead>\n<tr>\n<th class="align-left">a</th>\n<th class="align-right">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td class="align-left">1</td>\n<td class="align-right">2</td>\n</tr>\n</tbody>\n</table>'],
    ['a task list', '- [ ] open\n- [x] done', '<ul>\n<li class="task-item"><input type="checkbox" class="task-box" disabled> open</li>\n<li class="task-item"><input type="checkbox" class="task-box" disabled checked> done</li>\n</ul>'],
    ['a box not at the start is text', '- see [ ] here', '<ul>\n<li>see [ ] here</li>\n</ul>'],
    ['strikethrough', '~~gone~~', '<p><s>gone</s></p>'],
    ['a bare web address', 'see https://example.com', '<p>see <a href="https://example.com">https://example.com</a></p>'],
    ['nested lists', '- a\n  - b', '<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n</ul>'],
    ['a quote', '> quoted', '<blockquote>\n<p>quoted</p>\n</blockquote>'],
    ['underscore emphasis', '_a_ __b__', '<p><em>a</em> <strong>b</strong></p>'],
    ['a fence keeps its text escaped', '```js\nif (a < b) "x"\n```', '<pre><code class="language-js">if (a &lt; b) &quot;x&quot;\n</code></pre>'],
    ['raw HTML is text', '<b>bold</b><script>x()</script>', '<p>&lt;b&gt;bold&lt;/b&gt;&lt;script&gt;x()&lt;/script&gt;</p>'],
    ['front matter is a properties block, lists as chips', '---\ntitle: "Canvas"\naliases:\n  - How to/Canvas\ntags: [a, b]\n---\n# Canvas', '<dl class="properties"><div class="property"><dt>title</dt><dd>Canvas</dd></div><div class="property"><dt>aliases</dt><dd><span class="property-chip">How to/Canvas</span></dd></div><div class="property"><dt>tags</dt><dd><span class="property-chip">a</span><span class="property-chip">b</span></dd></div></dl>\n<h1>Canvas</h1>'],
    ['"---" further down is a rule', 'text\n\n---\na: b\n---', '<p>text</p>\n<hr />\n<h2>a: b</h2>'],
    ['a block id is hidden and marks its paragraph or item', 'A fact. ^b15695\n\n- an item ^item-1', '<p data-block="b15695">A fact.</p>\n<ul>\n<li data-block="item-1">an item</li>\n</ul>'],
    ['a caret inside a sentence stays', 'x ^ y and 2^10', '<p>x ^ y and 2^10</p>'],
    ['a callout with its title', '> [!tip] Try this\n> It **works**.', '<blockquote class="callout callout-tip">\n<div class="callout-title">Try this</div>\n<p>It <strong>works</strong>.</p>\n</blockquote>'],
    ['a callout titled by its kind, any word a plain one', '> [!NOTE]\n\n> [!recipe] Soup', '<blockquote class="callout callout-note">\n<div class="callout-title">Note</div>\n</blockquote>\n<blockquote class="callout">\n<div class="callout-title">Soup</div>\n</blockquote>'],
    ['a folding callout, open or closed', '> [!warning]- Careful\n> hidden\n\n> [!info]+\n> shown', '<details class="callout callout-warning">\n<summary class="callout-title">Careful</summary>\n<p>hidden</p>\n</details>\n<details class="callout callout-info" open="">\n<summary class="callout-title">Info</summary>\n<p>shown</p>\n</details>'],
    ['a web image is not fetched', '![cat](https://example.com/cat.png)', '<p><img alt="cat" data-remote-src="https://example.com/cat.png" /></p>'],
  ])('%s', (_, text, expected) => {
    expect(html(text)).toBe(expected);
  });
});

describe('wiki links and tags', () => {
  it.each([
    ['with an ampersand', '[[Tom & Jerry]]', `<p>${wiki('Tom &amp; Jerry', 'Tom &amp; Jerry')}</p>`],
    ['with a label', 'see [[Roadmap|our plan]]', `<p>see ${wiki('Roadmap', 'our plan')}</p>`],
    ['target and label trimmed', '[[  Road map  |  plan ]]', `<p>${wiki('Road map', 'plan')}</p>`],
    ['a label holding a bar', '[[a|b|c]]', `<p>${wiki('a', 'b|c')}</p>`],
    ['with an anchor', '[[Note#Files]]', `<p>${wiki('Note#Files', 'Note#Files')}</p>`],
    ['the label is text, never markup', '[[a|*b* <i>]]', `<p>${wiki('a', '*b* &lt;i&gt;')}</p>`],
    ['inside bold', '**[[x]]**', `<p><strong>${wiki('x', 'x')}</strong></p>`],
    ['in a list, a quote and a table', '- [[a]]\n\n> [[b]]\n\n| [[c]] |\n|---|', `<ul>\n<li>${wiki('a', 'a')}</li>\n</ul>\n<blockquote>\n<p>${wiki('b', 'b')}</p>\n</blockquote>\n<table>\n<thead>\n<tr>\n<th>${wiki('c', 'c')}</th>\n</tr>\n</thead>\n</table>`],
    ['never in a code span', '`[[x]] #tag`', '<p><code>[[x]] #tag</code></p>'],
    ['never in a fence', '```\n[[x]] #tag\n```', '<pre><code>[[x]] #tag\n</code></pre>'],
    ['never in an indented block', '    [[x]] #tag', '<pre><code>[[x]] #tag\n</code></pre>'],
    ['a tag', 'about #gardening today', '<p>about <span class="tag">#gardening</span> today</p>'],
    ['no tag inside a word or a link', 'a#b [[N#Files]]', `<p>a#b ${wiki('N#Files', 'N#Files')}</p>`],
    ['a heading is no tag', '# Title', '<h1>Title</h1>'],
    ['an empty label is no link', '[[a|]] [[]]', '<p>[[a|]] [[]]</p>'],
    ['an embed size is no label', '![[x.png|300]] ![[y.png|30x20]]', `<p>${wiki('x.png', 'x.png')} ${wiki('y.png', 'y.png')}</p>`],
    ['a link label that is a number stays', '[[Chapter|3]]', `<p>${wiki('Chapter', '3')}</p>`],
  ])('%s', (_, text, expected) => {
    expect(html(text)).toBe(expected);
  });
});

describe('unresolved wiki links', () => {
  it('are drawn as unresolved when the context says their target names no file', () => {
    const shown = renderMarkdown('[[Here]] [[Nowhere]] [[ ]]', { resolves: (target) => target === 'Here' });
    expect(shown.trim()).toBe(`<p>${wiki('Here', 'Here')} <a href="#" class="wiki-link unresolved" data-wiki="Nowhere">Nowhere</a> ${wiki('', '')}</p>`);
  });
});

describe('link addresses', () => {
  it.each([
    ['https://example.com/a', true],
    ['HTTP://example.com', true],
    [' https://example.com ', true],
    ['mailto:me@example.com', true],
    ['notes/other.md', true],
    ['../up.md', true],
    ['/from/root', true],
    ['//host/path', true],
    ['#section', true],
    ['?q=1', true],
    ['a&amp;b', true],
    ['javascript:run', false],
    ['JaVaScRiPt:run', false],
    [' javascript:run', false],
    ['\tjavascript:run', false],
    ['java\tscript:run', false],
    ['java\nscript:run', false],
    ['java\rscript:run', false],
    ['javascript\t:run', false],
    ['\u0001javascript:run', false],
    ['javascript:run  ', false],
    ['vbscript:run', false],
    ['data:text/html;base64,PHNjcmlwdD4=', false],
    ['file:///etc/passwd', false],
    ['view-source:https://x', false],
    ['web+app:x', false],
    ['c:\\windows', false],
  ])('%j allowed: %s', (address, allowed) => {
    expect(isAllowedLinkAddress(address)).toBe(allowed);
  });

  it.each([
    ['[x](javascript:run())'],
    ['[x](javascript:run)'],
    ['[x]( javascript:run)'],
    ['[x](java\tscript:run)'],
    ['[x](JAVASCRIPT:run)'],
    ['[x](\u0001javascript:run)'],
    ['[x](data:text/html,hi)'],
  ])('%j becomes no link', (text) => {
    expect(mount(text).querySelector('a')).toBeNull();
  });

  it.each([
    ['[site](https://example.com/a?b=1&c=2)', 'https://example.com/a?b=1&c=2'],
    ['[mail](mailto:me@example.com)', 'mailto:me@example.com'],
    ['[note](notes/other.md)', 'notes/other.md'],
  ])('%j becomes a link to %s', (text, href) => {
    const link = mount(text).querySelector('a');
    expect(link?.getAttribute('href')).toBe(href);
    expect(link?.classList.contains('wiki-link')).toBe(false);
  });
});

describe('what a note can put into the page', () => {
  const hostile = [
    '<img src=x onerror=alert(1)>',
    '"><script>alert(1)</script>',
    '[x](" onmouseover="alert)',
    "[x](' onmouseover='alert)",
    '[x]([[y]])',
    '[x](a [[b]] c [[d|e]])',
    '[see [[a]]](b)',
    '[[a" onclick="x]]',
    '[[a|<b>label</b>]]',
    '**[x](java\tscript:a)**',
    '`[x](javascript:a)`',
    '[x](&#106;avascript:a)',
    '[x](&#x6A;avascript:a)',
    '[x](java&#09;script:a)',
    '# [x]( \t JaVa\tScRiPt:a)',
    '- [x](data:text/html,<script>)',
    '1. [[x|[y](javascript:z)]]',
    '[x](**javascript:a**)',
    '[`x`](y)',
  ];
  it.each([
    ...hostile,
    '<svg onload=alert(1)>',
    '<iframe src="javascript:alert(1)"></iframe>',
    '<a style="color:red" href="x">y</a>',
    '&lt;script&gt;alert(1)&lt;/script&gt; &#60;img src=x onerror=alert(1)&#62;',
    '![x](javascript:alert(1)) ![y](data:image/svg+xml;base64,PHN2Zz4=) ![z](vbscript:a)',
    '[ref]\n\n[ref]: javascript:alert(1)',
    '![ref]\n\n[ref]: data:text/html,<script>',
    '| <b>x</b> |\n|:-:|\n| `y` |',
    '```<script>\nx\n```',
    '- [x] <img src=x onerror=alert(1)>',
    '---\n<script>: "<img src=x onerror=alert(1)>"\nlist:\n  - <b onclick=x>\n---',
    'para ^" onclick="x',
    '> [!x" onclick="y] <b>t</b>\n> [!tip]- <script>',
  ])('%j adds no other element or attribute', (text) => {
    expectOnlyOwnMarkup(mount(text));
  });

  it.each([
    '![x](javascript:alert(1))',
    '![y](data:image/png;base64,AAAA)',
    '![ref]\n\n[ref]: vbscript:a',
    '![z](file:///etc/passwd)',
  ])('%j loads no image from a script, data or file address', (text) => {
    for (const image of mount(text).querySelectorAll('img')) expect(image.hasAttribute('src')).toBe(false);
  });

  it.each(hostile)('%j links only to web, mail or relative addresses', (text) => {
    for (const link of mount(text).querySelectorAll('a')) {
      // The same URL parser the web view uses decides what a click would load.
      const url = new URL(link.getAttribute('href') ?? '', 'https://vault.invalid/');
      expect(['http:', 'https:', 'mailto:']).toContain(url.protocol);
    }
  });
});

/** Clicks `selector` in the rendered `text`; reports what the area's handler did with the click. */
function clickIn(text: string, selector: string) {
  const area = mount(text);
  const onWikiNavigate = vi.fn();
  const onLocalLink = vi.fn();
  area.addEventListener('click', (event) => handleReadingClick(event, { onWikiNavigate, onLocalLink }));
  let prevented: boolean | undefined;
  // Seen after the area's handler; then stop the test page from following the link.
  const afterArea = (event: Event) => {
    prevented = event.defaultPrevented;
    event.preventDefault();
  };
  document.addEventListener('click', afterArea);
  area.querySelector(selector)!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  document.removeEventListener('click', afterArea);
  return { prevented, onWikiNavigate, onLocalLink };
}

describe('clicks in the rendered area', () => {
  it.each([
    ['the link itself', '[[Tom & Jerry]]', 'a', 'Tom & Jerry'],
    ['a wiki link in bold', '**[[Plan *x*]]**', 'strong a', 'Plan *x*'],
  ])('a click on %s of a wiki link is cancelled and follows the target as written', (_, text, selector, target) => {
    const click = clickIn(text, selector);
    expect(click.prevented).toBe(true);
    expect(click.onWikiNavigate.mock.calls).toEqual([[target]]);
    expect(click.onLocalLink).not.toHaveBeenCalled();
  });

  it('a blank wiki target cancels the click without navigating', () => {
    const click = clickIn('[[ ]]', 'a');
    expect(click.prevented).toBe(true);
    expect(click.onWikiNavigate).not.toHaveBeenCalled();
  });

  it.each([
    ['[go](other/page.md)', 'a', 'other/page.md'],
    ['[x](index.html)', 'a', 'index.html'],
    ['[q](?x=1)', 'a', '?x=1'],
    ['[f](#top)', 'a', '#top'],
    ['[up](../../out.md)', 'a', '../../out.md'],
    ['[a & b](a&b.md)', 'a', 'a&b.md'],
    ['[**bold** go](page.md)', 'strong', 'page.md'],
  ])('a click in %s is cancelled and hands over the address as written', (text, selector, href) => {
    const click = clickIn(text, selector);
    expect(click.prevented).toBe(true);
    expect(click.onLocalLink.mock.calls).toEqual([[href]]);
    expect(click.onWikiNavigate).not.toHaveBeenCalled();
  });

  it.each([
    ['a web link', '[site](https://example.com)', 'a'],
    ['a mail link', '[mail](MAILTO:me@example.com)', 'a'],
    ['plain text', 'just **text**', 'strong'],
  ])('a click on %s is left to the page', (_, text, selector) => {
    const click = clickIn(text, selector);
    expect(click.prevented).toBe(false);
    expect(click.onWikiNavigate).not.toHaveBeenCalled();
    expect(click.onLocalLink).not.toHaveBeenCalled();
  });

  it('a link outside the area is not its to handle', () => {
    const area = mount('[[Inside]]');
    const outside = mount('[go](page.md)');
    const onLocalLink = vi.fn();
    area.addEventListener('click', (event) => handleReadingClick(event, { onWikiNavigate: vi.fn(), onLocalLink }));
    const event = new MouseEvent('click', { bubbles: true, cancelable: true });
    // The click is seen by the area's handler, as if the area held the link's element.
    area.dispatchEvent(Object.defineProperty(event, 'target', { value: outside.querySelector('a') }));
    expect(event.defaultPrevented).toBe(false);
    expect(onLocalLink).not.toHaveBeenCalled();
  });

  it('reads the target from a text node and ignores links outside the area', () => {
    const area = mount('[[Inside]]');
    const outside = mount('[[Outside]]');
    const plain = mount('[go](page.md)');
    expect(wikiTargetFromClick(area.querySelector('a')!.firstChild, area)).toBe('Inside');
    expect(wikiTargetFromClick(outside.querySelector('a'), area)).toBeNull();
    expect(wikiTargetFromClick(plain.querySelector('a'), plain)).toBeNull();
    expect(wikiTargetFromClick(null, area)).toBeNull();
  });
});

describe('task boxes of the shown note', () => {
  it.each([
    ['a bullet item', '- [ ] buy', '- [x] buy'],
    ['a checked one, either case', '* [X] done', '* [ ] done'],
    ['a numbered item', '12) [x] step', '12) [ ] step'],
    ['a nested item keeps its indent', '    - [ ] inner', '    - [x] inner'],
    ['an item in a quote', '> > - [ ] quoted', '> > - [x] quoted'],
    ['a CRLF line keeps its CR', '- [ ] a\r', '- [x] a\r'],
    ['an empty item', '+ [ ]', '+ [x]'],
    ['a box later in the line is text', '- see [ ] here', null],
    ['a box without a space after it', '- [ ]x', null],
    ['a paragraph', '[ ] not an item', null],
  ])('%s', (_, line, expected) => {
    expect(toggleTaskLine(line)).toBe(expected);
  });

  it('toggles the line a rendered box names, in CRLF and nested lists alike', () => {
    const text = '# Tasks\r\n- [ ] one\r\n  - [x] two\r\n\r\n1. [ ] three';
    const area = document.createElement('div');
    area.innerHTML = renderMarkdown(text, { tasks: true });
    const lines = [...area.querySelectorAll<HTMLInputElement>('input')].map((box) => Number(box.dataset.taskLine));
    expect(lines).toEqual([1, 2, 4]);
    expect(toggleTaskInText(text, lines[1])).toBe('# Tasks\r\n- [ ] one\r\n  - [ ] two\r\n\r\n1. [ ] three');
    expect(toggleTaskInText(text, 0)).toBeNull();
    expect(area.querySelector('input')?.hasAttribute('disabled')).toBe(false);
  });
});

describe('the language a fence names', () => {
  it.each([
    ['ts', 'typescript'],
    ['TypeScript', 'typescript'],
    ['python {title="x"}', 'python'],
    ['py', 'python'],
    ['C++', 'cpp'],
    ['c#', 'csharp'],
    ['sh', 'shell'],
    ['console', 'shell'],
    ['{.rust}', 'rust'],
    ['cfm', 'cfml'],
    ['text', null],
    ['klingon', null],
    ['', null],
    ['constructor', null],
  ])('%j: %s', (info, language) => {
    expect(languageForFence(info)).toBe(language);
  });
});
