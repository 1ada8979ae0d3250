// The code editor's colour themes: one per palette, so the editor looks like
// the rest of the window, and "quorvane-custom", built from the palette's
// colours once the user overrides any of them. Plain data plus functions that
// hand it to the editor's defineTheme.
import type { editor } from 'monaco-editor/editor';
import { CUSTOM_EDITOR_THEME_ID, stripAlpha, withAlpha, type ThemeColors } from '../theme/themes';

export type EditorThemeData = editor.IStandaloneThemeData;
export type TokenRule = editor.ITokenThemeRule;
/** The editor's `monaco.editor.defineTheme`, or anything that records the same calls. */
export type DefineTheme = (id: string, data: EditorThemeData) => void;

export { CUSTOM_EDITOR_THEME_ID };

// CFML's own token classes, shared by the palette themes: tag names, script
// keywords and #hash# expressions.
const DARK_CFML_RULES: readonly TokenRule[] = [
  { token: 'tag.cfml', foreground: 'C97A4A' },
  { token: 'keyword.cfml', foreground: 'B07AC9' },
  { token: 'variable.hash', foreground: '6FA8A0' },
];
const LIGHT_CFML_RULES: readonly TokenRule[] = [
  { token: 'tag.cfml', foreground: 'B8612C' },
  { token: 'keyword.cfml', foreground: '7A3D9A' },
  { token: 'variable.hash', foreground: '3D7A72' },
];

export const PALETTE_EDITOR_THEMES: Readonly<Record<string, EditorThemeData>> = {
  'quorvane-carbon': {
    base: 'vs-dark',
    inherit: true,
    rules: [...DARK_CFML_RULES],
    colors: {
      'editor.background': '#1D1F24',
      'editor.foreground': '#E8E6E1',
      'editor.lineHighlightBackground': '#25272E',
      'editor.selectionBackground': '#C97A4A40',
      'editorCursor.foreground': '#C97A4A',
      'editorLineNumber.foreground': '#8B8D93',
      'editorLineNumber.activeForeground': '#E8E6E1',
      'editorGutter.background': '#1D1F24',
      'editorWidget.background': '#25272E',
      'editorWidget.border': '#2C2F37',
    },
  },
  'quorvane-midnight': {
    base: 'vs-dark',
    inherit: true,
    rules: [...DARK_CFML_RULES],
    colors: {
      'editor.background': '#151A22',
      'editor.foreground': '#E7ECF3',
      'editor.lineHighlightBackground': '#1C2430',
      'editor.selectionBackground': '#E09A5A40',
      'editorCursor.foreground': '#E09A5A',
      'editorLineNumber.foreground': '#8B97A8',
      'editorLineNumber.activeForeground': '#E7ECF3',
      'editorGutter.background': '#151A22',
      'editorWidget.background': '#1C2430',
      'editorWidget.border': '#2A3444',
    },
  },
  'quorvane-paper': {
    base: 'vs',
    inherit: true,
    rules: [
      { token: 'comment', foreground: '7A7468', fontStyle: 'italic' },
      { token: 'keyword', foreground: 'B8612C' },
      { token: 'string', foreground: '3D7A72' },
      ...LIGHT_CFML_RULES,
    ],
    colors: {
      'editor.background': '#FFFCF7',
      'editor.foreground': '#2A2722',
      'editor.lineHighlightBackground': '#EDE8DC',
      'editor.selectionBackground': '#D9D2C380',
      'editorCursor.foreground': '#B8612C',
      'editorLineNumber.foreground': '#7A7468',
      'editorLineNumber.activeForeground': '#2A2722',
      'editorGutter.background': '#FFFCF7',
      'editorWidget.background': '#F4F1EA',
      'editorWidget.border': '#D9D2C3',
    },
  },
  'quorvane-sepia': {
    base: 'vs',
    inherit: true,
    rules: [
      { token: 'comment', foreground: '8A7054', fontStyle: 'italic' },
      { token: 'keyword', foreground: 'A6531C' },
      { token: 'string', foreground: '5A7A62' },
      { token: 'number', foreground: 'A6531C' },
      ...LIGHT_CFML_RULES,
    ],
    colors: {
      'editor.background': '#F8EEDC',
      'editor.foreground': '#3F2E1E',
      'editor.lineHighlightBackground': '#E8D7B8',
      'editor.selectionBackground': '#D4C09A99',
      'editorCursor.foreground': '#A6531C',
      'editorLineNumber.foreground': '#8A7054',
      'editorLineNumber.activeForeground': '#3F2E1E',
      'editorGutter.background': '#F8EEDC',
      'editorWidget.background': '#F2E6D0',
      'editorWidget.border': '#D4C09A',
      'editorIndentGuide.background': '#D4C09A',
      'editorIndentGuide.activeBackground': '#A6531C66',
    },
  },
};

/** Registers the four palette themes; once per page is enough, again is harmless. */
export function defineEditorThemes(defineTheme: DefineTheme): void {
  for (const [id, data] of Object.entries(PALETTE_EDITOR_THEMES)) defineTheme(id, data);
}

/** A colour as a token rule wants it: six hex digits without "#". */
const tokenColor = (color: string): string => stripAlpha(color).replace(/^#/, '');

/** "quorvane-custom" for the palette's current colours (overrides merged in) on a dark or light base. */
export function customEditorTheme(colors: ThemeColors, isDark: boolean): EditorThemeData {
  const rules: TokenRule[] = isDark
    ? [
        { token: 'tag.cfml', foreground: tokenColor(colors.amber) },
        { token: 'keyword.cfml', foreground: 'B07AC9' },
        { token: 'variable.hash', foreground: tokenColor(colors.teal) },
      ]
    : [
        { token: 'comment', foreground: tokenColor(colors.muted), fontStyle: 'italic' },
        { token: 'keyword', foreground: tokenColor(colors.amber) },
        { token: 'string', foreground: tokenColor(colors.teal) },
        { token: 'tag.cfml', foreground: tokenColor(colors.amber) },
        { token: 'keyword.cfml', foreground: '7A3D9A' },
        { token: 'variable.hash', foreground: tokenColor(colors.teal) },
      ];
  const editorColors: Record<string, string> = {
    'editor.background': colors.surface,
    'editorGutter.background': colors.surface,
    'editor.foreground': colors.text,
    'editorLineNumber.activeForeground': colors.text,
    'editor.lineHighlightBackground': colors.surface2,
    'editorWidget.background': colors.surface2,
    'editor.selectionBackground': withAlpha(colors.amber, isDark ? '40' : '80'),
    'editorCursor.foreground': colors.amber,
    'editorLineNumber.foreground': colors.muted,
    'editorWidget.border': colors.border,
  };
  if (!isDark) {
    editorColors['editorIndentGuide.background'] = colors.border;
    editorColors['editorIndentGuide.activeBackground'] = withAlpha(colors.amber, '66');
  }
  return { base: isDark ? 'vs-dark' : 'vs', inherit: true, rules, colors: editorColors };
}

/** (Re)defines "quorvane-custom"; the editor uses the newest definition under the id. */
export function defineCustomEditorTheme(defineTheme: DefineTheme, colors: ThemeColors, isDark: boolean): void {
  defineTheme(CUSTOM_EDITOR_THEME_ID, customEditorTheme(colors, isDark));
}
