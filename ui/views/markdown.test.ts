// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { escapeHtml, handleReadingClick, isAllowedLinkAddress, renderMarkdown, wikiTargetFromClick } from './markdown';

const wiki = (target: string, shown: string) =>
  `<a href="#" class="wiki-link" data-wiki="${target}">${shown}</a>`;

/** The rendered markup as the page would hold it. */
function mount(text: string): HTMLElement {
  const area = document.createElement('div');
  area.innerHTML = renderMarkdown(text);
  document.body.append(area);
  return area;
}

describe('renderMarkdown blocks', () => {
  it.each([
    ['# Title', '<h1>Title</h1>'],
    ['#Title', '<p>#Title</p>'],
    ['###### six', '<h6>six</h6>'],
    ['####### seven', '<p>####### seven</p>'],
    ['#\tTabbed', '<h1>Tabbed</h1>'],
    ['# ', '<p># </p>'],
    ['first\nsecond', '<p>first</p>\n<p>second</p>'],
    ['- a\n- b\n1. c', '<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<ol>\n<li>c</li>\n</ol>'],
    ['* star\n- dash', '<ul>\n<li>star</li>\n<li>dash</li>\n</ul>'],
    ['10. ten\n2. two', '<ol>\n<li>ten</li>\n<li>two</li>\n</ol>'],
    ['- a\n\n- b', '<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>'],
    ['- a\ntext', '<ul>\n<li>a</li>\n</ul>\n<p>text</p>'],
    ['- a\n# h', '<ul>\n<li>a</li>\n</ul>\n<h1>h</h1>'],
    ['  - indented', '<p>  - indented</p>'],
    ['-dash', '<p>-dash</p>'],
    ['1.item', '<p>1.item</p>'],
    ['> quoted', '<p>&gt; quoted</p>'],
    ['a\r\nb', '<p>a</p>\n<p>b</p>'],
    ['   \n\t\n', ''],
    ['', ''],
  ])('%j', (text, html) => {
    expect(renderMarkdown(text)).toBe(html);
  });
});

describe('renderMarkdown code fences', () => {
  it.each([
    ['a fence naming a language shows its lines verbatim and escaped', '```js\nif (a < b && c) "x"\n```', '<pre><code>if (a &lt; b &amp;&amp; c) &quot;x&quot;</code></pre>'],
    ['block and inline syntax inside a fence stays text', '```\n# not a heading\n\n- **no**\n```', '<pre><code># not a heading\n\n- **no**</code></pre>'],
    ['an unclosed fence still shows its lines', 'intro\n```\nx\ny', '<p>intro</p>\n<pre><code>x\ny</code></pre>'],
    ['an unclosed fence with no lines shows nothing', '```js', ''],
    ['an unclosed fence followed only by the final line break shows nothing', '```js\n', ''],
    ['a fence closes an open list', '- a\n```\nx\n```\n- b', '<ul>\n<li>a</li>\n</ul>\n<pre><code>x</code></pre>\n<ul>\n<li>b</li>\n</ul>'],
    ['backticks must be in the first column', ' ```\nx', '<p> ```</p>\n<p>x</p>'],
    ['an empty fence gives an empty block', '```\n```', '<pre><code></code></pre>'],
  ])('%s', (_, text, html) => {
    expect(renderMarkdown(text)).toBe(html);
  });
});

describe('renderMarkdown inline forms', () => {
  it.each([
    ['escapes in order, leaving single quotes', `a & b < c > d "e" 'f' &lt;`, `<p>a &amp; b &lt; c &gt; d &quot;e&quot; 'f' &amp;lt;</p>`],
    ['an HTML tag shows literally', '<b>bold</b><script>x()</script>', '<p>&lt;b&gt;bold&lt;/b&gt;&lt;script&gt;x()&lt;/script&gt;</p>'],
    ['underscores stay', '_a_ __b__', '<p>_a_ __b__</p>'],
    ['bold and italic', '**a** and *b*', '<p><strong>a</strong> and <em>b</em></p>'],
    ['three asterisks give bold inside italics', '***a***', '<p><em><strong>a</strong></em></p>'],
    ['code span', 'run `npm test` now', '<p>run <code>npm test</code> now</p>'],
    ['bold inside a code span', '`**a**`', '<p><code><strong>a</strong></code></p>'],
    ['image syntax is an exclamation mark and a link', '![alt](img/a.png)', '<p>!<a href="img/a.png">alt</a></p>'],
    ['wiki link with an ampersand', '[[Tom & Jerry]]', `<p>${wiki('Tom &amp; Jerry', 'Tom &amp; Jerry')}</p>`],
    ['wiki link with a label', 'see [[Roadmap|our plan]]', `<p>see ${wiki('Roadmap', 'our plan')}</p>`],
    ['wiki target and label are trimmed', '[[  Road map  |  plan ]]', `<p>${wiki('Road map', 'plan')}</p>`],
    ['the label may hold a bar', '[[a|b|c]]', `<p>${wiki('a', 'b|c')}</p>`],
    ['a blank target is a link with no text', '[[ ]]', `<p>${wiki('', '')}</p>`],
    ['an empty label is no link', '[[a|]] [[]]', '<p>[[a|]] [[]]</p>'],
    ['a wiki link inside a code span is code', '`[[x]]`', '<p><code>[[x]]</code></p>'],
    ['a code span cuts through a link', '[[a`b`**c**]]', '<p>[[a<code>b</code><strong>c</strong>]]</p>'],
    ['an embed size is no label', '![[x.png|300]] ![[y.png|30x20]]', `<p>!${wiki('x.png', 'x.png')} !${wiki('y.png', 'y.png')}</p>`],
    ['a link label that is a number stays', '[[Chapter|3]]', `<p>${wiki('Chapter', '3')}</p>`],
    ['asterisks in the shown text become emphasis, the target keeps them', '[[a*b*c]]', `<p>${wiki('a*b*c', 'a<em>b</em>c')}</p>`],
    ['later rules never touch the target', '[[a**c**]]', `<p>${wiki('a**c**', 'a<strong>c</strong>')}</p>`],
    ['a wiki link inside bold', '**[[x]]**', `<p><strong>${wiki('x', 'x')}</strong></p>`],
    ['a heading and a list item render inline too', '## A **b**', '<h2>A <strong>b</strong></h2>'],
    ['two links on a line', '[a](x) [b](y)', '<p><a href="x">a</a> <a href="y">b</a></p>'],
    ['an escaped address keeps its entities once', '[q](a?x=1&y="2")', '<p><a href="a?x=1&amp;y=&quot;2&quot;">q</a></p>'],
    ['a wiki link in an address is not put into an attribute', '[x]([[y]])', `<p>[x](${wiki('y', 'y')})</p>`],
    ['a link that holds private-use characters keeps them', '\uE000[[a]]\uE000', `<p>\uE000${wiki('a', 'a')}\uE000</p>`],
  ])('%s', (_, text, html) => {
    expect(renderMarkdown(text)).toBe(html);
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
  ])('%j stays its escaped source text', (text) => {
    const html = renderMarkdown(text);
    expect(html).toBe(`<p>${escapeHtml(text)}</p>`);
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
  const allowedTags = new Set(['H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'P', 'UL', 'OL', 'LI', 'PRE', 'CODE', 'STRONG', 'EM', 'A']);

  it.each(hostile)('%j adds no other element or attribute', (text) => {
    for (const element of mount(text).querySelectorAll('*')) {
      expect(allowedTags.has(element.tagName)).toBe(true);
      for (const attribute of element.getAttributeNames()) {
        expect(element.tagName === 'A' ? ['href', 'class', 'data-wiki'] : []).toContain(attribute);
      }
      if (element.hasAttribute('class')) expect(element.getAttribute('class')).toBe('wiki-link');
    }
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
    ['an element inside the shown text', '[[Roadmap|our *plan*]]', 'em', 'Roadmap'],
    ['a wiki link inside bold', '**see [[Plan *x*]]**', 'a em', 'Plan *x*'],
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
