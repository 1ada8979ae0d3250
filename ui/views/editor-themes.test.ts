// @vitest-environment jsdom
import './testing/monaco-dom';
import { describe, expect, it } from 'vitest';
import { THEMES, THEME_COLOR_DEFAULTS, mergeThemeColors, type ThemeColors } from '../theme/themes';
import {
  PALETTE_EDITOR_THEMES,
  customEditorTheme,
  defineCustomEditorTheme,
  defineEditorThemes,
  type EditorThemeData,
} from './editor-themes';
import { monaco, prepareEditorComponent } from './monaco-setup';

function recorder() {
  const defined: Array<[string, EditorThemeData]> = [];
  return { defined, defineTheme: (id: string, data: EditorThemeData) => void defined.push([id, data]) };
}

/** Colour ids (and token rules) in which two themes differ, values compared without regard to case. */
function differences(a: EditorThemeData, b: EditorThemeData): string[] {
  const colorIds = new Set([...Object.keys(a.colors), ...Object.keys(b.colors)]);
  const colors = [...colorIds].filter((id) => a.colors[id]?.toUpperCase() !== b.colors[id]?.toUpperCase());
  const rule = (t: EditorThemeData, token: string) => JSON.stringify(t.rules.find((r) => r.token === token) ?? null).toUpperCase();
  const tokens = new Set([...a.rules, ...b.rules].map((r) => r.token));
  const rules = [...tokens].filter((token) => rule(a, token) !== rule(b, token)).map((token) => `rule ${token}`);
  return [...(a.base === b.base ? [] : ['base']), ...colors, ...rules].sort();
}

describe('palette editor themes', () => {
  it('defines one theme for every palette, under the palette\'s editor theme id', () => {
    const { defined, defineTheme } = recorder();
    defineEditorThemes(defineTheme);
    expect(defined.map(([id]) => id).sort()).toEqual(THEMES.map((t) => t.editorThemeId).sort());
    for (const theme of THEMES) {
      const data = defined.find(([id]) => id === theme.editorThemeId)![1];
      expect(data.base).toBe(theme.colorScheme === 'dark' ? 'vs-dark' : 'vs');
      expect(data.inherit).toBe(true);
    }
  });

  it('every colour is # and six or eight hex digits, every rule colour six digits', () => {
    for (const data of Object.values(PALETTE_EDITOR_THEMES)) {
      for (const value of Object.values(data.colors)) expect(value).toMatch(/^#(?:[0-9A-F]{6}|[0-9A-F]{8})$/i);
      for (const rule of data.rules) expect(rule.foreground).toMatch(/^[0-9A-F]{6}$/);
    }
  });

  // Built from a palette's own colours, the custom theme matches that palette's
  // theme except where the palette themes were tuned by hand.
  it.each([
    ['carbon', []],
    ['midnight', ['rule tag.cfml', 'rule variable.hash']],
    ['paper', ['editor.selectionBackground', 'editorIndentGuide.activeBackground', 'editorIndentGuide.background', 'editorWidget.background']],
    [
      'sepia',
      ['editor.selectionBackground', 'editorWidget.background', 'rule number', 'rule tag.cfml', 'rule variable.hash'],
    ],
  ] as const)('%s agrees with its palette except for %j', (id, expected) => {
    const theme = THEMES.find((t) => t.id === id)!;
    const custom = customEditorTheme(THEME_COLOR_DEFAULTS[id], theme.colorScheme === 'dark');
    expect(differences(custom, PALETTE_EDITOR_THEMES[theme.editorThemeId])).toEqual([...expected].sort());
  });
});

describe('custom editor theme', () => {
  it.each([
    ['dark', true, '40'],
    ['light', false, '80'],
  ])('an accent override on a %s palette colours cursor, selection and tags', (_, isDark, alpha) => {
    const colors = mergeThemeColors(isDark ? 'carbon' : 'paper', { amber: '#123456' });
    const theme = customEditorTheme(colors, isDark);
    expect(theme.base).toBe(isDark ? 'vs-dark' : 'vs');
    expect(theme.colors['editorCursor.foreground']).toBe('#123456');
    expect(theme.colors['editor.selectionBackground']).toBe(`#123456${alpha}`);
    expect(theme.rules.find((r) => r.token === 'tag.cfml')?.foreground).toBe('123456');
  });

  it.each([
    ['dark', true, ['tag.cfml', 'keyword.cfml', 'variable.hash']],
    ['light', false, ['comment', 'keyword', 'string', 'tag.cfml', 'keyword.cfml', 'variable.hash']],
  ])('a %s palette has its own token rules in order', (_, isDark, tokens) => {
    expect(customEditorTheme(THEME_COLOR_DEFAULTS.paper, isDark).rules.map((r) => r.token)).toEqual(tokens);
  });

  it('only a light palette gets indent guide colours', () => {
    const colors = { ...THEME_COLOR_DEFAULTS.sepia, border: '#010203', amber: '#0A0B0C' };
    expect(customEditorTheme(colors, true).colors).not.toHaveProperty('editorIndentGuide.background');
    expect(customEditorTheme(colors, false).colors).toMatchObject({
      'editorIndentGuide.background': '#010203',
      'editorIndentGuide.activeBackground': '#0A0B0C66',
    });
  });

  it('rules take colours without "#", normalised; editor colours take them as they stand', () => {
    const colors: ThemeColors = { ...THEME_COLOR_DEFAULTS.paper, amber: '#abc', teal: 'teal', muted: ' #7a7468 ' };
    const theme = customEditorTheme(colors, false);
    const rule = (token: string) => theme.rules.find((r) => r.token === token);
    expect(rule('keyword')?.foreground).toBe('AABBCC');
    expect(rule('string')?.foreground).toBe('teal');
    expect(rule('comment')).toEqual({ token: 'comment', foreground: '7A7468', fontStyle: 'italic' });
    expect(theme.colors['editorCursor.foreground']).toBe('#abc');
    expect(theme.colors['editor.selectionBackground']).toBe('#AABBCC80');
  });

  it('is (re)defined under "quorvane-custom" with the newest colours', () => {
    const { defined, defineTheme } = recorder();
    defineCustomEditorTheme(defineTheme, mergeThemeColors('carbon', { amber: '#111111' }), true);
    defineCustomEditorTheme(defineTheme, mergeThemeColors('carbon', { amber: '#222222' }), true);
    expect(defined.map(([id, data]) => [id, data.colors['editorCursor.foreground']])).toEqual([
      ['quorvane-custom', '#111111'],
      ['quorvane-custom', '#222222'],
    ]);
  });
});

describe('themes in the real editor', () => {
  prepareEditorComponent();

  /** The colour (and italics) the current editor theme gives each piece of a CFML text. */
  async function colours(text: string): Promise<Record<string, string>> {
    const html = await monaco.editor.colorize(text, 'cfml', {});
    const css = [...document.querySelectorAll('style.monaco-colors')].map((s) => s.textContent).join('\n');
    const host = document.createElement('div');
    host.innerHTML = html;
    const out: Record<string, string> = {};
    for (const span of host.querySelectorAll('span[class]')) {
      const mtk = [...span.classList].find((c) => /^mtk\d+$/.test(c));
      const color = new RegExp(`\\.${mtk} \\{ color: (#[0-9a-f]{6})`).exec(css)?.[1] ?? '?';
      // colorize writes spaces as no-break spaces
      out[span.textContent!.replace(/\u00a0/g, ' ').trim()] = color + (span.classList.contains('mtki') ? ' italic' : '');
    }
    return out;
  }
  const cssVariable = (name: string) =>
    new RegExp(`${name}: (#[0-9a-f]+)`).exec([...document.querySelectorAll('style.monaco-colors')].map((s) => s.textContent).join('\n'))?.[1];

  const SAMPLE = '<cfif x> <div> #y# <!--- note --->\n<cfquery>select\n</cfquery><cfscript>var';

  it.each([
    ['quorvane-carbon', { '<cfif': '#c97a4a', '<div>': '#c97a4a', '#y#': '#6fa8a0', select: '#b07ac9', var: '#b07ac9' }],
    ['quorvane-midnight', { '<cfif': '#c97a4a', '#y#': '#6fa8a0', select: '#b07ac9' }],
    ['quorvane-paper', { '<cfif': '#b8612c', '<div>': '#b8612c', '#y#': '#3d7a72', select: '#7a3d9a', var: '#7a3d9a', '<!--- note --->': '#7a7468 italic' }],
    ['quorvane-sepia', { '<cfif': '#b8612c', '#y#': '#3d7a72', select: '#7a3d9a', '<!--- note --->': '#8a7054 italic' }],
  ])('%s colours CFML by its rules, longer classes included', async (id, expected) => {
    monaco.editor.setTheme(id);
    expect(await colours(SAMPLE)).toMatchObject(expected);
    expect(cssVariable('--vscode-editor-background')).toBe(PALETTE_EDITOR_THEMES[id].colors['editor.background'].toLowerCase());
  });

  it('the custom theme follows a redefinition while current', async () => {
    defineCustomEditorTheme(monaco.editor.defineTheme, mergeThemeColors('paper', { amber: '#123456' }), false);
    monaco.editor.setTheme('quorvane-custom');
    expect((await colours(SAMPLE))['<cfif']).toBe('#123456');
    expect(cssVariable('--vscode-editorCursor-foreground')).toBe('#123456');

    defineCustomEditorTheme(monaco.editor.defineTheme, mergeThemeColors('paper', { amber: '#654321' }), false);
    expect((await colours(SAMPLE))['<cfif']).toBe('#654321');
    expect(cssVariable('--vscode-editorCursor-foreground')).toBe('#654321');
  });
});
