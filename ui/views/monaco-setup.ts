// The code editor as this page bundles it. Import this module dynamically
// (`await import('./monaco-setup')`) so the editor loads only when the first
// note opens, not with the window.
//
// What is bundled, and why:
// - the editor core with the editing features a notes app uses (find,
//   folding, hovers and links for wiki links, comments, multi-cursor, line
//   and word operations...) and the diff editor for reviewing a proposed
//   edit; no suggestions, code actions,
//   inline completions or command palette, which would only get in the way;
// - the built-in Monarch colouring of every language languageForPath can
//   answer; each grammar is its own chunk, loaded the first time a file of
//   that language opens;
// - our own small JSON grammar: the editor's JSON support comes only with
//   its language service, about 1 MB more (its worker is bundled even when
//   switched off), for validation and completion a notes vault can do without;
// - only the editor's own worker. The TypeScript, CSS and HTML language
//   services are left out: their workers are the bulk of a full Monaco and
//   a notes vault gains little from them.
import * as monaco from 'monaco-editor/editor';
import EditorWorker from 'monaco-editor/editor/editor.worker?worker';

import 'monaco-editor/features/bracketMatching/register';
import 'monaco-editor/features/caretOperations/register';
import 'monaco-editor/features/clipboard/register';
import 'monaco-editor/features/codicon/register';
import 'monaco-editor/features/comment/register';
import 'monaco-editor/features/contextmenu/register';
import 'monaco-editor/features/cursorUndo/register';
import 'monaco-editor/features/diffEditor/register';
import 'monaco-editor/features/dnd/register';
import 'monaco-editor/features/find/register';
import 'monaco-editor/features/folding/register';
import 'monaco-editor/features/gotoLine/register';
import 'monaco-editor/features/hover/register';
import 'monaco-editor/features/indentation/register';
import 'monaco-editor/features/lineSelection/register';
import 'monaco-editor/features/linesOperations/register';
import 'monaco-editor/features/links/register';
import 'monaco-editor/features/longLinesHelper/register';
import 'monaco-editor/features/middleScroll/register';
import 'monaco-editor/features/multicursor/register';
import 'monaco-editor/features/readOnlyMessage/register';
import 'monaco-editor/features/smartSelect/register';
import 'monaco-editor/features/toggleTabFocusMode/register';
import 'monaco-editor/features/unicodeHighlighter/register';
import 'monaco-editor/features/unusualLineTerminators/register';
import 'monaco-editor/features/wordHighlighter/register';
import 'monaco-editor/features/wordOperations/register';
import 'monaco-editor/features/wordPartOperations/register';

import 'monaco-editor/languages/definitions/abap/register';
import 'monaco-editor/languages/definitions/apex/register';
import 'monaco-editor/languages/definitions/azcli/register';
import 'monaco-editor/languages/definitions/bat/register';
import 'monaco-editor/languages/definitions/bicep/register';
import 'monaco-editor/languages/definitions/clojure/register';
import 'monaco-editor/languages/definitions/coffee/register';
import 'monaco-editor/languages/definitions/cpp/register';
import 'monaco-editor/languages/definitions/csharp/register';
import 'monaco-editor/languages/definitions/css/register';
import 'monaco-editor/languages/definitions/dart/register';
import 'monaco-editor/languages/definitions/dockerfile/register';
import 'monaco-editor/languages/definitions/elixir/register';
import 'monaco-editor/languages/definitions/freemarker2/register';
import 'monaco-editor/languages/definitions/fsharp/register';
import 'monaco-editor/languages/definitions/go/register';
import 'monaco-editor/languages/definitions/graphql/register';
import 'monaco-editor/languages/definitions/handlebars/register';
import 'monaco-editor/languages/definitions/hcl/register';
import 'monaco-editor/languages/definitions/html/register';
import 'monaco-editor/languages/definitions/ini/register';
import 'monaco-editor/languages/definitions/java/register';
import 'monaco-editor/languages/definitions/javascript/register';
import 'monaco-editor/languages/definitions/julia/register';
import 'monaco-editor/languages/definitions/kotlin/register';
import 'monaco-editor/languages/definitions/less/register';
import 'monaco-editor/languages/definitions/liquid/register';
import 'monaco-editor/languages/definitions/lua/register';
import 'monaco-editor/languages/definitions/markdown/register';
import 'monaco-editor/languages/definitions/mdx/register';
import 'monaco-editor/languages/definitions/mysql/register';
import 'monaco-editor/languages/definitions/objective-c/register';
import 'monaco-editor/languages/definitions/pascal/register';
import 'monaco-editor/languages/definitions/perl/register';
import 'monaco-editor/languages/definitions/php/register';
import 'monaco-editor/languages/definitions/powershell/register';
import 'monaco-editor/languages/definitions/protobuf/register';
import 'monaco-editor/languages/definitions/pug/register';
import 'monaco-editor/languages/definitions/python/register';
import 'monaco-editor/languages/definitions/r/register';
import 'monaco-editor/languages/definitions/razor/register';
import 'monaco-editor/languages/definitions/restructuredtext/register';
import 'monaco-editor/languages/definitions/ruby/register';
import 'monaco-editor/languages/definitions/rust/register';
import 'monaco-editor/languages/definitions/scala/register';
import 'monaco-editor/languages/definitions/scheme/register';
import 'monaco-editor/languages/definitions/scss/register';
import 'monaco-editor/languages/definitions/shell/register';
import 'monaco-editor/languages/definitions/solidity/register';
import 'monaco-editor/languages/definitions/sql/register';
import 'monaco-editor/languages/definitions/swift/register';
import 'monaco-editor/languages/definitions/tcl/register';
import 'monaco-editor/languages/definitions/twig/register';
import 'monaco-editor/languages/definitions/typescript/register';
import 'monaco-editor/languages/definitions/vb/register';
import 'monaco-editor/languages/definitions/xml/register';
import 'monaco-editor/languages/definitions/yaml/register';

import { registerCfml } from './cfml';
import { defineEditorThemes } from './editor-themes';

// Every editor-side job (word ranges, link detection, diffs) runs in the
// editor worker; no language service asks for another.
globalThis.MonacoEnvironment = {
  getWorker: () => new EditorWorker(),
};

/**
 * JSON, JSONC and JSON5: keys apart from values, comments, single quotes,
 * bare keys and JSON5's numbers. The classes are those the built-in themes
 * already colour for JSON.
 */
export const jsonLanguage: monaco.languages.IMonarchLanguage = {
  defaultToken: '',
  tokenPostfix: '.json',
  tokenizer: {
    root: [
      [/\s+/, ''],
      [/\/\/.*$/, 'comment.line'],
      [/\/\*/, 'comment.block', '@blockComment'],
      [/"(?:[^"\\]|\\.)*"(?=\s*:)/, 'string.key'],
      [/'(?:[^'\\]|\\.)*'(?=\s*:)/, 'string.key'],
      [/[A-Za-z_$][\w$]*(?=\s*:)/, 'string.key'],
      [/"(?:[^"\\]|\\.)*"?/, 'string.value'],
      [/'(?:[^'\\]|\\.)*'?/, 'string.value'],
      [/(?:true|false|null)\b/, 'keyword'],
      [/[+-]?(?:0[xX][0-9a-fA-F]+|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|Infinity|NaN)/, 'number'],
      [/[{}]/, 'delimiter.bracket'],
      [/[[\]]/, 'delimiter.array'],
      [/:/, 'delimiter.colon'],
      [/,/, 'delimiter.comma'],
    ],
    blockComment: [
      [/\*\//, 'comment.block', '@pop'],
      [/[^*]+/, 'comment.block'],
      [/\*/, 'comment.block'],
    ],
  },
};

export const jsonConfiguration: monaco.languages.LanguageConfiguration = {
  comments: { lineComment: '//', blockComment: ['/*', '*/'] },
  brackets: [
    ['{', '}'],
    ['[', ']'],
  ],
  autoClosingPairs: [
    { open: '{', close: '}', notIn: ['string'] },
    { open: '[', close: ']', notIn: ['string'] },
    { open: '"', close: '"', notIn: ['string'] },
  ],
};

function registerJson(api: typeof monaco): void {
  api.languages.register({ id: 'json', extensions: ['.json', '.jsonc', '.json5'], aliases: ['JSON', 'json'] });
  api.languages.setLanguageConfiguration('json', jsonConfiguration);
  api.languages.setMonarchTokensProvider('json', jsonLanguage);
}
registerJson(monaco);

const prepared = new Set<string>();

/**
 * Runs `register` the first time a marker is seen on this page. Registrations
 * with the editor last for the life of the page and must not be repeated.
 */
export function registerOnce(marker: string, register: (editorApi: typeof monaco) => void): void {
  if (prepared.has(marker)) return;
  register(monaco);
  prepared.add(marker);
}

/** The palette themes and CFML; call before the first editor is created. */
export function prepareEditorComponent(): typeof monaco {
  registerOnce('themes', (api) => defineEditorThemes(api.editor.defineTheme));
  registerOnce('cfml', (api) => registerCfml(api));
  return monaco;
}

export { monaco };
