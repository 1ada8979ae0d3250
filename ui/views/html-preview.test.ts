// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  buildPreviewDocument,
  createBuildGuard,
  dropLinkTargets,
  hasRemoteContent,
  previewFailureMessage,
  previewPolicy,
  resolveRelative,
  stylesheetAddresses,
  stylesheetReader,
} from './html-preview';

/** A small vault in memory: texts by path, and URLs for every path except those marked unreadable. */
function memoryVault(files: Record<string, string>) {
  const reads: string[] = [];
  return {
    reads,
    async readFile(path: string): Promise<string> {
      reads.push(path);
      if (!Object.hasOwn(files, path)) throw new Error(`No such file: ${path}`);
      return files[path];
    },
    async assetUrl(path: string): Promise<string> {
      if (path.includes('unreachable')) throw new Error('no url');
      return `vault://local/${encodeURI(path)}`;
    },
  };
}

const HEAD = '<meta charset="utf-8"><base target="_self">';

const POLICY_TAGS = /^(<!DOCTYPE html>)?<meta http-equiv="Content-Security-Policy" content="[^"]*"><meta http-equiv="x-dns-prefetch-control" content="off">/;

/** The document without the policy it starts with (told apart in its own tests). */
function withoutPolicy(doc: string): string {
  expect(doc).toMatch(POLICY_TAGS);
  return doc.replace(POLICY_TAGS, (_, doctype: string | undefined) => doctype ?? '');
}

describe('resolveRelative', () => {
  it.each([
    ['notes/page.html', 'styles.css', 'notes/styles.css'],
    ['notes/page.html', '../shared/base.css', 'shared/base.css'],
    ['notes/page.html', '/theme.css', 'theme.css'],
    ['notes/page.html', '///theme.css', 'theme.css'],
    ['notes/page.html', '/a/../b.css', 'b.css'],
    ['page.html', '../../x.css', 'x.css'],
    ['a/b/page.html', '../../../../c.css', 'c.css'],
    ['notes/page.html', './css//site/./main.css', 'notes/css/site/main.css'],
    ['notes/page.html', '  img/a.png\n', 'notes/img/a.png'],
    ['notes/page.html', 'styles.css?v=2', 'notes/styles.css?v=2'],
    ['notes/page.html', 'styles.css#top', 'notes/styles.css#top'],
    ['notes/page.html', 'httpdocs/a.css', 'notes/httpdocs/a.css'],
  ])('%s + %j → %s', (htmlPath, reference, resolved) => {
    expect(resolveRelative(htmlPath, reference)).toBe(resolved);
  });

  it.each([
    [''],
    ['   '],
    ['#section'],
    ['?query=1'],
    ['http://example.com/a.css'],
    ['HTTPS://example.com/a.css'],
    ['  https://example.com/a.css'],
    ['Data:text/css,p{}'],
    ['MAILTO:me@example.com'],
    ['JavaScript:void(0)'],
    ['/'],
    ['..'],
  ])('%j names no vault file', (reference) => {
    expect(resolveRelative('notes/page.html', reference)).toBeNull();
  });
});

describe('stylesheetAddresses', () => {
  it.each([
    ['links in order, then imports', `<style>@import "c.css";</style><link rel="stylesheet" href="a.css"><link href='b.css' rel='stylesheet'>`, ['a.css', 'b.css', 'c.css']],
    ['any letter case', `<LINK REL="StyleSheet" HREF="A.css">`, ['A.css']],
    ['each address once', `<link rel="stylesheet" href="a.css"><link rel="stylesheet" href="a.css">@import url(a.css);`, ['a.css']],
    ['import forms', `@import url("u1.css"); @import url('u2.css'); @import url(u3.css); @import "q.css" screen; @import 's.css';`, ['u1.css', 'u2.css', 'u3.css', 'q.css', 's.css']],
    ['rel other than exactly stylesheet', `<link rel="alternate stylesheet" href="alt.css"><link rel="stylesheets" href="x.css">`, []],
    ['unquoted or mismatched values', `<link rel=stylesheet href=a.css><link rel="stylesheet' href="b.css"><link rel="stylesheet" href="c.css'>`, []],
    ['a link without href', `<link rel="stylesheet">`, []],
    ['a look-alike attribute name', `<link data-rel="stylesheet" href="a.css"><link rel="stylesheet" data-href="b.css">`, []],
  ])('%s', (_, source, addresses) => {
    expect(stylesheetAddresses(source)).toEqual(addresses);
  });
});

describe('buildPreviewDocument', () => {
  const vault = memoryVault({
    'notes/styles.css': 'p { color: red; }',
    'shared/base.css': 'body { margin: 0; }',
    'theme.css': ':root { --x: 1; }',
    'x.css': 'x {}',
    'notes/print.css': '@media print {}',
  });
  const build = async (source: string, path = 'notes/page.html') => withoutPolicy(await buildPreviewDocument(source, path, vault.readFile, vault.assetUrl));

  it.each([
    [
      'a linked stylesheet beside the page is inlined under its path, the link removed',
      '<html><head><title>t</title><link rel="stylesheet" href="styles.css"></head><body>x</body></html>',
      'notes/page.html',
      `<html><head>${HEAD}<style>/* notes/styles.css */\np { color: red; }</style><title>t</title></head><body>x</body></html>`,
    ],
    [
      'parent folder and vault root addresses',
      '<head><link rel="stylesheet" href="../shared/base.css"><link rel="stylesheet" href="/theme.css"></head>',
      'notes/page.html',
      `<head>${HEAD}<style>/* shared/base.css */\nbody { margin: 0; }\n\n/* theme.css */\n:root { --x: 1; }</style></head>`,
    ],
    [
      'climbing above the root stops at the root',
      '<head><link rel="stylesheet" href="../../x.css"></head>',
      'page.html',
      `<head>${HEAD}<style>/* x.css */\nx {}</style></head>`,
    ],
    [
      'a missing stylesheet leaves a comment with the address as written',
      '<head><link rel="stylesheet" href="./gone.css"></head>',
      'notes/page.html',
      `<head>${HEAD}<style>/* missing stylesheet: ./gone.css */</style></head>`,
    ],
    [
      'a web stylesheet is imported by address',
      `<head><link rel="stylesheet" href='HTTPS://cdn.example/a.css?x=1&y=2'></head>`,
      'notes/page.html',
      `<head>${HEAD}<style>@import url("HTTPS://cdn.example/a.css?x=1&y=2");</style></head>`,
    ],
    [
      'two links to the same stylesheet inline it once',
      '<head><link rel="stylesheet" href="styles.css"><link rel="stylesheet" href="styles.css"></head>',
      'notes/page.html',
      `<head>${HEAD}<style>/* notes/styles.css */\np { color: red; }</style></head>`,
    ],
    [
      'a data stylesheet gives no chunk but its link goes',
      '<head><link rel="stylesheet" href="data:text/css,p{}"></head>',
      'notes/page.html',
      `<head>${HEAD}</head>`,
    ],
    [
      'import rules stay and their sheets follow the linked ones',
      '<head><style>@import "print.css";</style><link rel="stylesheet" href="styles.css"></head>',
      'notes/page.html',
      `<head>${HEAD}<style>/* notes/styles.css */\np { color: red; }\n\n/* notes/print.css */\n@media print {}</style><style>@import "print.css";</style></head>`,
    ],
    [
      'an alternate stylesheet stays a tag and is not inlined',
      '<head><link rel="alternate stylesheet" href="styles.css"></head>',
      'notes/page.html',
      `<head>${HEAD}<link rel="alternate stylesheet" href="styles.css"></head>`,
    ],
    [
      'an html tag without head gets a head after it',
      '<html lang="en"><body><p>hi</p></body></html>',
      'notes/page.html',
      `<html lang="en"><head>${HEAD}</head><body><p>hi</p></body></html>`,
    ],
    [
      'the first head tag takes the addition, attributes kept',
      '<HEAD data-x="1"></HEAD><head></head>',
      'notes/page.html',
      `<HEAD data-x="1">${HEAD}</HEAD><head></head>`,
    ],
    [
      'a fragment is wrapped in a whole document',
      '<p>Just a <b>fragment</b></p>',
      'notes/page.html',
      `<!DOCTYPE html><html><head><meta charset="utf-8">${HEAD}</head><body><p>Just a <b>fragment</b></p></body></html>`,
    ],
    [
      'a header element is not a head',
      '<header>top</header><htmlish>',
      'notes/page.html',
      `<!DOCTYPE html><html><head><meta charset="utf-8">${HEAD}</head><body><header>top</header><htmlish></body></html>`,
    ],
  ])('%s', async (_, source, path, expected) => {
    expect(await build(source, path)).toBe(expected);
  });

  it.each([
    ['an image beside the page is shown through the vault', '<img src="img/a.png">', '<img src="vault://local/notes/img/a.png">'],
    ['only the address changes, quotes and other attributes stay', `<img alt="A" src='/pics/b c.png' width=3>`, `<img alt="A" src='vault://local/pics/b%20c.png' width=3>`],
    ['data and web images are left alone', '<img src="data:image/png;base64,AAA"><img src="HTTPS://x.example/a.png"><img src="http:a.png">', '<img src="data:image/png;base64,AAA"><img src="HTTPS://x.example/a.png"><img src="http:a.png">'],
    ['an image whose URL cannot be made keeps its address', '<img src="unreachable.png"><img src="ok.png">', '<img src="unreachable.png"><img src="vault://local/notes/ok.png">'],
    ['a reference that names no file is left alone', '<img src="#x"><img src="?q">', '<img src="#x"><img src="?q">'],
    ['a look-alike attribute is not the source', '<img data-src="a.png">', '<img data-src="a.png">'],
  ])('%s', async (_, source, images) => {
    expect(await build(source)).toBe(`<!DOCTYPE html><html><head><meta charset="utf-8">${HEAD}</head><body>${images}</body></html>`);
  });

  it('puts the URL into the attribute safely', async () => {
    const odd = async () => 'vault://x/a"b&c.png';
    const doc = await buildPreviewDocument('<img src="a.png">', 'p.html', vault.readFile, odd);
    const frame = new DOMParser().parseFromString(doc, 'text/html');
    expect(frame.querySelector('img')?.getAttribute('src')).toBe('vault://x/a"b&c.png');
  });

  it('shows unsaved stylesheet text from the open files before the vault', async () => {
    const readFromVault = memoryVault({ 'notes/styles.css': 'p { color: red; }', 'notes/other.css': 'saved {}' });
    const reader = stylesheetReader((p) => (p === 'notes/styles.css' ? 'p { color: blue; } /* unsaved */' : undefined), readFromVault.readFile);
    const doc = await buildPreviewDocument(
      '<head><link rel="stylesheet" href="styles.css"><link rel="stylesheet" href="other.css"></head>',
      'notes/page.html',
      reader,
      readFromVault.assetUrl,
    );
    expect(doc).toContain('p { color: blue; } /* unsaved */');
    expect(doc).toContain('saved {}');
    expect(readFromVault.reads).toEqual(['notes/other.css']);
  });

  it('an empty unsaved stylesheet still wins over the vault', async () => {
    const readFromVault = memoryVault({ 'a.css': 'old {}' });
    const reader = stylesheetReader((p) => (p === 'a.css' ? '' : undefined), readFromVault.readFile);
    expect(await reader('a.css')).toBe('');
    expect(readFromVault.reads).toEqual([]);
  });

  it('a reader that throws instead of rejecting still gives a missing comment', async () => {
    const throwing = (() => {
      throw new Error('boom');
    }) as unknown as (path: string) => Promise<string>;
    const doc = withoutPolicy(await buildPreviewDocument('<head><link rel="stylesheet" href="a.css"></head>', 'p.html', throwing, vault.assetUrl));
    expect(doc).toBe(`<head>${HEAD}<style>/* missing stylesheet: a.css */</style></head>`);
  });
});

describe('what a preview may load', () => {
  const vault = memoryVault({});
  const policyOf = (frame: Document) => frame.head.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content');

  it.each([
    ['a whole page', '<!doctype html><html lang="en"><head><title>t</title></head><body><img src="a.png"></body></html>'],
    ['an image before the head', '<img src="http://tracker.example/open.gif"><head><title>t</title></head>'],
    ['a page that starts with a comment', '<!-- mine --><html><head></head><body></body></html>'],
    ['a fragment', '<p style="background:url(https://tracker.example/bg.png)">x</p>'],
  ])('the policy comes before anything that could load: %s', async (_, source) => {
    const doc = await buildPreviewDocument(source, 'notes/page.html', vault.readFile, vault.assetUrl);
    const frame = new DOMParser().parseFromString(doc, 'text/html');
    expect(frame.head.firstElementChild?.getAttribute('http-equiv')).toBe('Content-Security-Policy');
    // The rendering mode is the source's own (a fragment is wrapped in a document with a doctype).
    const wrapped = !/<html|<head/i.test(source);
    expect(frame.compatMode).toBe(/^<!doctype/i.test(source) || wrapped ? 'CSS1Compat' : 'BackCompat');
  });

  it('allows the vault, data addresses and inline styles; the web only when asked; scripts and connections never', async () => {
    const source = '<head></head><body><img src="img/a.png"></body>';
    const held = new DOMParser().parseFromString(await buildPreviewDocument(source, 'n.html', vault.readFile, vault.assetUrl), 'text/html');
    expect(policyOf(held)).toBe(
      "default-src 'none'; style-src 'unsafe-inline' data: vault://local; img-src data: vault://local; font-src data: vault://local; " +
        "media-src data: vault://local; form-action 'none'; base-uri 'none'",
    );
    const loaded = new DOMParser().parseFromString(await buildPreviewDocument(source, 'n.html', vault.readFile, vault.assetUrl, { remote: true }), 'text/html');
    expect(policyOf(loaded)).toBe(previewPolicy(['vault://local'], true));
    for (const directive of ['style-src', 'img-src', 'font-src', 'media-src']) {
      expect(previewPolicy([], true)).toMatch(new RegExp(`${directive} [^;]*http: https:`));
    }
    expect(previewPolicy([], true)).not.toMatch(/script-src|connect-src|frame-src|unsafe-eval/);
  });

  it('drops hints that would reach a server ahead of any load, and keeps other links', async () => {
    const source =
      '<head><link rel="dns-prefetch" href="//tracker.example"><link rel=preconnect href="https://tracker.example">' +
      '<link rel="prefetch" href="https://tracker.example/next"><link rel="icon" href="icon.png"></head>';
    const doc = withoutPolicy(await buildPreviewDocument(source, 'n.html', vault.readFile, vault.assetUrl));
    expect(doc).toBe(`<head>${HEAD}<link rel="icon" href="icon.png"></head>`);
  });

  it.each([
    ['<img src="https://x.example/a.png">', true],
    ['<video poster="http://x.example/p.jpg"></video>', true],
    ['<style>@font-face { src: url(https://x.example/f.woff2) }</style>', true],
    ['<svg><image href="https://x.example/i.png"/></svg>', true],
    ['<a href="https://example.com">a web link</a> <area href="http://example.com/map">', false],
    ['<!-- <img src="https://x.example/a.png"> --><img src="img/a.png">', false],
    ['<p>plain words</p>', false],
  ])('%j has remote content: %s', (source, remote) => {
    expect(hasRemoteContent(source)).toBe(remote);
  });
});

describe('dropLinkTargets', () => {
  it.each([
    ['a target in double quotes', '<a href="x.html" target="_top">x</a>', '<a href="x.html">x</a>'],
    ['a target in single quotes, in capitals', `<A TARGET='_blank' HREF=x.html>x</A>`, '<A HREF=x.html>x</A>'],
    ['an unquoted target before other attributes', '<a target=_parent href="x.html" id=a>x</a>', '<a href="x.html" id=a>x</a>'],
    ['a target with no value', '<a href="x.html" target>x</a>', '<a href="x.html">x</a>'],
    ['a target right after a quoted value', '<a href="x.html"target="_top">x</a>', '<a href="x.html">x</a>'],
    ['a target after a slash', '<a/target="_top" href="x.html">x</a>', '<a href="x.html">x</a>'],
    ['a target first, the next attribute right after it', '<a target="_top"href="x.html">x</a>', '<a href="x.html">x</a>'],
    ['every target of a tag', '<a target="a" target="b" href="x.html">x</a>', '<a href="x.html">x</a>'],
    ['an area of an image map', '<area shape="rect" href="x.html" target="_blank">', '<area shape="rect" href="x.html">'],
    ['a base element', '<base href="docs/" target="_top">', '<base href="docs/">'],
    ['a self-closing link in SVG', '<svg><a href="x.html" target="_top"/></svg>', '<svg><a href="x.html"/></svg>'],
  ])('removes %s', (_, source, expected) => {
    expect(dropLinkTargets(source)).toBe(expected);
  });

  it.each([
    ['a look-alike attribute', '<a data-target="_top" href="x.html">x</a>'],
    ['the word inside another value', `<a title="opens target=_top" href='x.html?target=_top'>x</a>`],
    ['a quoted ">" before the target', '<a title="a > b" href="x.html">x</a>'],
    ['other elements', '<form target="_top"><article target="x">'],
    ['text that only mentions the tag', 'write &lt;a target=_top&gt; as text'],
    ['a tag whose name only starts with a', '<abbr target="_top">x</abbr>'],
  ])('leaves %s alone', (_, source) => {
    expect(dropLinkTargets(source)).toBe(source);
  });

  it.each([
    ['a fragment', '<a id="l" href="other.html" target="_top">x</a>'],
    ['a page with its own base', '<html><head><base target="_blank"></head><body><a id="l" href="o.html">x</a></body></html>'],
    ['a page with a base before its head', '<html><base target="_top"><head></head><body><a id="l" href="o.html">x</a></body></html>'],
    ['an image map', '<map name="m"><area id="l" href="o.html" target="_blank"></map>'],
  ])('every link of %s opens in the preview frame itself', async (_, source) => {
    const doc = await buildPreviewDocument(source, 'notes/page.html', async () => '', async (p) => p);
    const frame = new DOMParser().parseFromString(doc, 'text/html');
    const link = frame.getElementById('l') as HTMLAnchorElement | HTMLAreaElement;
    const base = frame.querySelector('base[target]');
    expect(link.target || base?.getAttribute('target')).toBe('_self');
  });
});

describe('the preview frame', () => {
  it.each([
    [new Error('Could not read notes/page.html'), 'Could not read notes/page.html'],
    [new Error(''), 'Preview failed'],
    ['plain text failure', 'plain text failure'],
    [undefined, 'Preview failed'],
    [{ code: 1 }, 'Preview failed'],
  ])('a failed build shows %j as %j', (error, message) => {
    expect(previewFailureMessage(error)).toBe(message);
  });

  it('drops a build that finishes after a newer one started', async () => {
    const guard = createBuildGuard();
    const shown: string[] = [];
    const later = (ms: number, text: string) => new Promise<string>((resolve) => setTimeout(() => resolve(text), ms));
    const run = async (ms: number, text: string) => {
      const isCurrent = guard.begin();
      const doc = await later(ms, text);
      if (isCurrent()) shown.push(doc);
    };
    await Promise.all([run(30, 'old'), run(5, 'new')]);
    expect(shown).toEqual(['new']);
    await run(0, 'newest');
    expect(shown).toEqual(['new', 'newest']);
  });
});
