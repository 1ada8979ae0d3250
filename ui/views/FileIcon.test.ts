// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ThemeContext } from '../theme/context';
import { ThemeService } from '../theme/theme-service';
import { EXTENSION_ICONS, iconSpecFor, type IconSpec } from './file-icons';
import { FileIcon, type FileIconProps } from './FileIcon';

const glyph = (name: string, color: string): IconSpec => ({ type: 'glyph', glyph: name as never, color });
const label = (text: string, color: string, fontSize = text.length === 3 ? 5.2 : 6.2): IconSpec => ({
  type: 'label',
  label: text,
  color,
  fontSize,
});

describe('choosing a file icon with colour on', () => {
  it.each<[string, IconSpec]>([
    // label tiles of unknown extensions: colour by hash of the extension
    ['report.pdf', label('PDF', '#6B8A7A')],
    ['bundle.zip', label('ZIP', '#8A7A6B')],
    ['yarn.lock', label('LOC', '#8A6B7A')],
    ['Main.kt', label('KT', '#7A6B8A', 6.2)],
    ['archive.tar.gz', label('GZ', '#8A7A6B')],
    ['.env.production', label('PRO', '#8A6B7A')],
    // hashes past 2^31 and 2^32 must wrap as unsigned 32-bit numbers
    ['app.properties', label('PRO', '#8A7A6B')],
    ['style.editorconfig', label('EDI', '#8A6B7A')],
    ['site.webmanifest', label('WEB', '#7A6B8A')],
    ['a.x', label('X', '#6B7C8A', 6.2)],
    // no extension: the page glyph
    ['README', glyph('file', '#6B6E76')],
    ['.gitkeep', glyph('file', '#6B6E76')],
    ['.editorconfig', glyph('file', '#6B6E76')],
    ['notes/md', glyph('file', '#6B6E76')],
    ['trailing.', glyph('file', '#6B6E76')],
    // special names win over extensions, whatever the case or the folder
    ['Makefile', glyph('config', '#7A8A6B')],
    ['Dockerfile', glyph('config', '#4A8EAB')],
    ['deploy/docker-compose.yml', glyph('config', '#4A8EAB')],
    ['compose.yaml', glyph('config', '#4A8EAB')],
    ['package.json', glyph('data', '#8A8F7A')],
    ['web\\tsconfig.json', glyph('types', '#3B7EB8')],
    ['docs/README.md', glyph('markdown', '#5B8FCF')],
    ['LICENSE', glyph('text', '#7A7E86')],
    ['.gitignore', glyph('config', '#7A6B5A')],
    ['.gitattributes', glyph('config', '#7A6B5A')],
    ['.env', glyph('shell', '#8A9A4A')],
    ['.env.local', glyph('shell', '#8A9A4A')],
    ['.env.example', glyph('shell', '#8A9A4A')],
    // known extensions, compared in lower case
    ['notes/Idea.MD', glyph('markdown', '#5B8FCF')],
    ['query.sql', glyph('database', '#3D9A88')],
    ['index.cfm', glyph('cfml', '#B56FD4')],
    ['Component.CFC', glyph('cfml', '#9B5FC0')],
    ['main.tsx', glyph('types', '#3B7EB8')],
    ['tool.py', glyph('python', '#5A9A48')],
    ['config.yml', glyph('config', '#C07A7A')],
    ['theme.scss', glyph('style', '#C46A8A')],
    ['run.zsh', glyph('shell', '#8A9A4A')],
    ['prod.env', glyph('shell', '#8A9A4A')],
    ['logo.svg', glyph('image', '#D4A04A')],
    ['photo.JPEG', glyph('image', '#5A9A8A')],
    ['index.php', glyph('php', '#6A6AB8')],
    ['other-package.json', glyph('data', '#8A8F99')],
  ])('%s', (name, expected) => {
    expect(iconSpecFor(name, 'file', false, true)).toEqual(expected);
  });

  it('knows exactly 53 extensions', () => {
    expect(Object.keys(EXTENSION_ICONS)).toHaveLength(53);
  });

  it.each([
    ['src', false],
    ['src', true],
    ['archive.zip', false],
    ['Makefile', true],
  ])('folder %s (open %s) is the coloured folder, never a tile', (name, open) => {
    expect(iconSpecFor(name, 'folder', open, true)).toEqual({ type: 'folder', open });
  });
});

describe('choosing a file icon with colour off', () => {
  it.each<[string, 'file' | 'folder', boolean, string]>([
    ['report.pdf', 'file', false, 'file'],
    ['Makefile', 'file', false, 'file'],
    ['report.pdf', 'file', true, 'file'],
    ['src', 'folder', false, 'folder'],
    ['src', 'folder', true, 'folder-open'],
  ])('%s as %s (open %s) is the %s outline', (name, kind, open, shape) => {
    expect(iconSpecFor(name, kind, open, false)).toEqual({ type: 'outline', shape });
  });
});

describe('FileIcon', () => {
  let service: ThemeService;
  beforeEach(() => {
    localStorage.clear();
    service = new ThemeService();
  });
  afterEach(cleanup);

  function renderIcon(props: FileIconProps, provided: ThemeService | null = service): SVGSVGElement {
    const icon = createElement(FileIcon, props);
    const { container } = render(provided ? createElement(ThemeContext.Provider, { value: provided }, icon) : icon);
    const svg = container.querySelector('svg');
    if (!svg) throw new Error('no svg drawn');
    return svg;
  }

  it('draws a hidden 16×16 tile in the row colour with its label', () => {
    service.setColorIcons(true);
    const svg = renderIcon({ name: 'docs/report.pdf' });
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('viewBox')).toBe('0 0 16 16');
    expect(svg.getAttribute('width')).toBe('16');
    const tile = svg.querySelector('rect')!;
    expect([tile.getAttribute('fill'), tile.getAttribute('rx')]).toEqual(['#6B8A7A', '3']);
    const text = svg.querySelector('text')!;
    expect(text.textContent).toBe('PDF');
    expect([text.getAttribute('font-size'), text.getAttribute('font-weight'), text.getAttribute('x'), text.getAttribute('y')]).toEqual(
      ['5.2', '700', '8', '11'],
    );
  });

  it('draws a known type as a white glyph over its tile, at the asked size', () => {
    service.setColorIcons(true);
    const svg = renderIcon({ name: 'query.sql', size: 14 });
    expect(svg.getAttribute('width')).toBe('14');
    expect(svg.querySelector('rect')!.getAttribute('fill')).toBe('#3D9A88');
    const strokes = svg.querySelector('g')!;
    expect([strokes.getAttribute('stroke'), strokes.getAttribute('stroke-width')]).toEqual(['#FFFFFF', '1.35']);
    expect(svg.querySelector('text')).toBeNull();
  });

  it('draws the plain outline in the muted colour without a provider', () => {
    const svg = renderIcon({ name: 'report.pdf' }, null);
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('stroke-width')).toBe('1.75');
    expect(svg.getAttribute('stroke')).toBe('var(--cv-muted)');
    expect(svg.querySelector('rect[fill]')).toBeNull();
  });

  it('follows the preference as it changes', () => {
    const svg = () => document.querySelector('svg')!;
    renderIcon({ name: 'src', kind: 'folder', open: true });
    expect(svg().getAttribute('stroke')).toBe('var(--cv-muted)');
    act(() => service.setColorIcons(true));
    expect(svg().getAttribute('stroke')).toBeNull();
    expect([...svg().querySelectorAll('path')].map((p) => p.getAttribute('fill'))).toEqual(['#C9A227', '#E0B24A']);
  });
});
