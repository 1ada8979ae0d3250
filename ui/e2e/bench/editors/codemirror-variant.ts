// CodeMirror 6 set up as a notes app would use it, matching what the Monaco
// setup offers: line numbers, folding, undo, find, bracket matching and
// closing, selection-match highlighting, the active line, wrapping, the same
// font and the default palette's colours. Each language is its own chunk,
// loaded the first time a note of it opens, as Monaco's grammars are.
import { closeBrackets, closeBracketsKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import {
  bracketMatching,
  foldGutter,
  foldKeymap,
  HighlightStyle,
  indentOnInput,
  syntaxHighlighting,
  type LanguageSupport,
} from '@codemirror/language';
import { highlightSelectionMatches, searchKeymap } from '@codemirror/search';
import { Compartment, EditorState } from '@codemirror/state';
import {
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
} from '@codemirror/view';
import { tags } from '@lezer/highlight';
import type { BenchEditor } from './bench-editor';

// Colours of Monaco's vs-dark rules on the carbon palette's editor colours.
const carbonTheme = EditorView.theme(
  {
    '&': { height: '100%', backgroundColor: '#1D1F24', color: '#E8E6E1', fontSize: '13px' },
    '.cm-scroller': { fontFamily: 'JetBrains Mono, ui-monospace, monospace', lineHeight: '18px' },
    '.cm-content': { caretColor: '#C97A4A' },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: '#C97A4A' },
    '&.cm-focused .cm-selectionBackground, .cm-selectionBackground': { backgroundColor: '#C97A4A40' },
    '.cm-activeLine': { backgroundColor: '#25272E' },
    '.cm-gutters': { backgroundColor: '#1D1F24', color: '#8B8D93', border: 'none' },
    '.cm-activeLineGutter': { backgroundColor: '#25272E', color: '#E8E6E1' },
  },
  { dark: true },
);

const carbonHighlight = HighlightStyle.define([
  { tag: [tags.keyword, tags.operatorKeyword, tags.modifier], color: '#569CD6' },
  { tag: [tags.string, tags.special(tags.string)], color: '#CE9178' },
  { tag: [tags.comment, tags.blockComment, tags.lineComment], color: '#6A9955' },
  { tag: [tags.number, tags.bool, tags.null], color: '#B5CEA8' },
  { tag: [tags.typeName, tags.className], color: '#4EC9B0' },
  { tag: [tags.tagName, tags.angleBracket], color: '#569CD6' },
  { tag: [tags.attributeName, tags.propertyName], color: '#9CDCFE' },
  { tag: tags.heading, color: '#569CD6', fontWeight: 'bold' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strong, fontWeight: 'bold' },
  { tag: [tags.link, tags.url], color: '#CE9178', textDecoration: 'underline' },
  { tag: tags.monospace, color: '#CE9178' },
  { tag: tags.quote, color: '#6A9955' },
  { tag: [tags.variableName, tags.definition(tags.variableName)], color: '#9CDCFE' },
]);

const LANGUAGES: Record<string, () => Promise<LanguageSupport>> = {
  md: () => import('@codemirror/lang-markdown').then((m) => m.markdown()),
  ts: () => import('@codemirror/lang-javascript').then((m) => m.javascript({ typescript: true })),
  js: () => import('@codemirror/lang-javascript').then((m) => m.javascript()),
  sql: () => import('@codemirror/lang-sql').then((m) => m.sql()),
  html: () => import('@codemirror/lang-html').then((m) => m.html()),
  css: () => import('@codemirror/lang-css').then((m) => m.css()),
};

const setup = [
  lineNumbers(),
  highlightActiveLineGutter(),
  foldGutter(),
  history(),
  drawSelection(),
  dropCursor(),
  indentOnInput(),
  syntaxHighlighting(carbonHighlight),
  bracketMatching(),
  closeBrackets(),
  highlightActiveLine(),
  highlightSelectionMatches(),
  EditorView.lineWrapping,
  keymap.of([...closeBracketsKeymap, ...defaultKeymap, ...searchKeymap, ...historyKeymap, ...foldKeymap, indentWithTab]),
  carbonTheme,
];

export function mount(host: HTMLElement, text: string, fileName: string): BenchEditor {
  const language = new Compartment();
  const view = new EditorView({ parent: host, state: EditorState.create({ doc: text, extensions: [setup, language.of([])] }) });
  view.focus();
  // The editor is editable at once; colouring follows when the language's chunk is in.
  const load = LANGUAGES[fileName.slice(fileName.lastIndexOf('.') + 1)];
  let gone = false;
  void load?.().then((support) => gone || view.dispatch({ effects: language.reconfigure(support) }));
  return {
    text: () => view.state.doc.toString(),
    shows: (line) => (view.contentDOM.querySelector('.cm-line')?.textContent ?? '') === line,
    // Highlight classes are the only classed spans inside a line.
    coloured: () => !!view.contentDOM.querySelector('.cm-line span[class]'),
    focused: () => view.hasFocus,
    placeCaret(offset) {
      view.dispatch({ selection: { anchor: offset }, effects: EditorView.scrollIntoView(offset, { y: 'center' }) });
      view.focus();
    },
    destroy() {
      gone = true;
      view.destroy();
    },
  };
}
