import { describe, expect, it } from 'vitest';
import { isOutsideAddress, vaultFileForHref, vaultPathForHref } from './link-targets';

describe('vaultPathForHref', () => {
  it.each([
    // from the note's folder
    ['notes/links.md', 'other/page.md', 'notes/other/page.md'],
    ['notes/links.md', './other/./page.md', 'notes/other/page.md'],
    ['notes/links.md', 'other//page.md', 'notes/other/page.md'],
    ['links.md', 'page.md', 'page.md'],
    ['notes/deep/links.md', '../page.md', 'notes/page.md'],
    ['notes/links.md', '../page.md', 'page.md'],
    ['notes/links.md', 'a/../b/../page.md', 'notes/page.md'],
    // from the vault root
    ['notes/links.md', '/page.md', 'page.md'],
    ['notes/links.md', '/notes/../page.md', 'page.md'],
    // what the web view would drop or decode
    ['notes/links.md', 'page.md#section', 'notes/page.md'],
    ['notes/links.md', 'page.md?x=1#y', 'notes/page.md'],
    ['notes/links.md', 'my%20page.md', 'notes/my page.md'],
    ['notes/links.md', '%C3%A9t%C3%A9.md', 'notes/été.md'],
    ['notes/links.md', '100%.md', 'notes/100%.md'],
    ['notes/links.md', '100%25 %zz %FF.md', 'notes/100% %zz %FF.md'],
    ['notes/links.md', '%2e%2e/page.md', 'page.md'],
    ['notes/links.md', 'other%2Fpage.md', 'notes/other/page.md'],
    ['notes/links.md', '  page.md\n', 'notes/page.md'],
    ['notes/links.md', 'pa\tge.md', 'notes/page.md'],
    ['notes/links.md', 'index.html', 'notes/index.html'],
    ['notes/links.md', './a:b/../page.md', 'notes/page.md'],  // a colon after a slash is no scheme
  ])('%s + %j → %s', (notePath, href, path) => {
    expect(vaultPathForHref(notePath, href)).toBe(path);
  });

  it.each([
    // only a fragment or a query: the note itself, which is no navigation
    ['notes/links.md', '#top'],
    ['notes/links.md', '?x=1'],
    ['notes/links.md', ''],
    ['notes/links.md', '   '],
    // above the vault root, however spelt
    ['notes/links.md', '../../out.md'],
    ['links.md', '../out.md'],
    ['notes/links.md', '/../out.md'],
    ['notes/links.md', '%2e%2e/%2E%2E/out.md'],
    ['notes/links.md', '..%2F..%2Fout.md'],
    ['notes/links.md', 'a/../../../out.md'],
    // a folder, not a file
    ['notes/links.md', 'other/'],
    ['notes/links.md', '.'],
    ['notes/links.md', '..'],
    ['notes/links.md', '/'],
    ['notes/links.md', 'other/..'],
    // another place altogether
    ['notes/links.md', '//host/page.md'],
    ['notes/links.md', 'https://example.com/page.md'],
    ['notes/links.md', 'mailto:me@example.com'],
    ['notes/links.md', 'quorvane://app/index.html'],
    ['notes/links.md', 'file:///etc/passwd'],
    ['notes/links.md', ' JavaScript:alert(1)'],
    ['notes/links.md', 'java\tscript:alert(1)'],
    ['notes/links.md', 'page%00.md'],
  ])('%s + %j names no vault file', (notePath, href) => {
    expect(vaultPathForHref(notePath, href)).toBeNull();
  });
});

describe('vaultFileForHref', () => {
  const files = ['notes/links.md', 'notes/other/page.md', 'out.md', 'Notes.md'];
  it.each([
    ['other/page.md', 'notes/other/page.md'],
    ['../out.md', 'out.md'],
    ['../../out.md', null],  // would be out.md if climbing stopped at the root
    ['index.html', null],  // resolves, but the vault holds no such file
    ['../notes.md', null],  // names are matched exactly
    ['other', null],
  ])('from notes/links.md, %j opens %j', (href, opened) => {
    expect(vaultFileForHref('notes/links.md', href, files)).toBe(opened);
  });
});

describe('isOutsideAddress', () => {
  it.each([
    ['https://example.com/', true],
    ['HTTP://example.com/', true],
    ['mailto:me@example.com', true],
    ['  https://example.com/', true],
    ['ht\ntps://example.com/', true],
    ['quorvane://app/index.html', false],
    ['javascript:alert(1)', false],
    ['ftp://example.com/', false],
    ['https-page.md', false],
    ['page.md', false],
    ['#top', false],
  ])('%j → %s', (address, outside) => {
    expect(isOutsideAddress(address)).toBe(outside);
  });
});
