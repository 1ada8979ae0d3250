import { describe, expect, it } from 'vitest';
import {
  baseName,
  extensionOf,
  isExternalPath,
  isImagePath,
  isMarkdownPath,
  isPreviewablePath,
  isTextPath,
  joinPath,
  parentFolder,
  rebasePath,
} from './file-kinds';

describe('file kinds', () => {
  it.each([
    // path, extension, image, text, markdown, previewable
    ['photo.PNG', 'png', true, false, false, false],
    ['Notes.MD', 'md', false, true, true, true],
    ['page.xhtml', 'xhtml', false, true, false, true],
    ['Makefile', '', false, true, false, false],
    ['md', '', false, true, false, false],
    ['archive.tar.gz', 'gz', false, true, false, false],
    ['.env', 'env', false, true, false, false],
    ['.gitkeep', 'gitkeep', false, true, false, false],
    ['docs/manual.pdf', 'pdf', false, false, false, false],
    ['fonts/a.woff2', 'woff2', false, false, false, false],
    ['dir.v2/readme', '', false, true, false, false],
  ])('%s', (path, extension, image, text, markdown, previewable) => {
    expect(extensionOf(path)).toBe(extension);
    expect(isImagePath(path)).toBe(image);
    expect(isTextPath(path)).toBe(text);
    expect(isMarkdownPath(path)).toBe(markdown);
    expect(isPreviewablePath(path)).toBe(previewable);
    expect(isExternalPath(path)).toBe(!image && !text);
  });

  it('splits, joins and re-bases vault paths', () => {
    expect(baseName('a/b/c.md')).toBe('c.md');
    expect(baseName('c.md')).toBe('c.md');
    expect(parentFolder('a/b/c.md')).toBe('a/b');
    expect(parentFolder('c.md')).toBe('');
    expect(joinPath('', 'x.md')).toBe('x.md');
    expect(joinPath('a', 'x.md')).toBe('a/x.md');
    expect(rebasePath('notes/a.md', 'notes', 'archive/notes')).toBe('archive/notes/a.md');
    expect(rebasePath('notes', 'notes', 'archive/notes')).toBe('archive/notes');
    expect(rebasePath('notes2/a.md', 'notes', 'x')).toBe('notes2/a.md');
  });
});
