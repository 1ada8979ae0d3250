// CFML (ColdFusion markup and script), which the code editor does not know:
// the language's registration, its editing behaviour and a Monarch grammar
// that follows markup, CFML tags, #hash# expressions, <cfscript> and
// <cfquery> blocks and script-only components.
import type { languages } from 'monaco-editor/editor';

export const CFML_LANGUAGE_ID = 'cfml';

export const cfmlRegistration: languages.ILanguageExtensionPoint = {
  id: CFML_LANGUAGE_ID,
  extensions: ['.cfm', '.cfc', '.cfml', '.cfs', '.cfr'],
  aliases: ['CFML', 'ColdFusion', 'Adobe ColdFusion', 'Lucee', 'cfml'],
};

/** Tags that open a markup tag state of their own (cfscript and cfquery have theirs). */
export const CFML_TAG_NAMES: readonly string[] = [
  'cfabort', 'cfajaximport', 'cfajaxproxy', 'cfapplet', 'cfapplication', 'cfargument', 'cfassociate',
  'cfbreak', 'cfcache', 'cfcalendar', 'cfcase', 'cfcatch', 'cfchart', 'cfchartdata', 'cfchartseries',
  'cfclient', 'cfclientsettings', 'cfcol', 'cfcollection', 'cfcomponent', 'cfcontent', 'cfcookie',
  'cfdbinfo', 'cfdefaultcase', 'cfdirectory', 'cfdiv', 'cfdocument', 'cfdocumentitem', 'cfdocumentsection',
  'cfdump', 'cfelse', 'cfelseif', 'cferror', 'cfexecute', 'cfexit', 'cffeed', 'cffile', 'cffileupload',
  'cffinally', 'cfflush', 'cfform', 'cfformgroup', 'cfformitem', 'cfftp', 'cffunction', 'cfgrid',
  'cfgridcolumn', 'cfgridrow', 'cfgridupdate', 'cfheader', 'cfhtmlbody', 'cfhtmlhead', 'cfhttp',
  'cfhttpparam', 'cfif', 'cfimage', 'cfimap', 'cfimport', 'cfinclude', 'cfindex', 'cfinput', 'cfinsert',
  'cfinterface', 'cfinvoke', 'cfinvokeargument', 'cflayout', 'cflayoutarea', 'cfldap', 'cflocation',
  'cflock', 'cflog', 'cflogin', 'cfloginuser', 'cflogout', 'cfloop', 'cfmail', 'cfmailparam', 'cfmailpart',
  'cfmap', 'cfmediaplayer', 'cfmenu', 'cfmenuitem', 'cfmodule', 'cfobject', 'cfoutput', 'cfparam', 'cfpdf',
  'cfpod', 'cfpop', 'cfprocessingdirective', 'cfprocparam', 'cfprocresult', 'cfproperty', 'cfqueryparam',
  'cfregistry', 'cfreport', 'cfrethrow', 'cfreturn', 'cfsavecontent', 'cfschedule', 'cfsearch', 'cfselect',
  'cfset', 'cfsetting', 'cfsilent', 'cfspreadsheet', 'cfstoredproc', 'cfswitch', 'cftable', 'cftextarea',
  'cfthread', 'cfthrow', 'cftimer', 'cftooltip', 'cftrace', 'cftransaction', 'cftree', 'cftreeitem', 'cftry',
  'cfupdate', 'cfwddx', 'cfwebsocket', 'cfwindow', 'cfxml', 'cfzip', 'cfzipparam',
];

export const CFML_SCRIPT_KEYWORDS: readonly string[] = [
  'abort', 'abstract', 'any', 'array', 'as', 'boolean', 'break', 'case', 'catch', 'component', 'contains',
  'continue', 'default', 'do', 'does', 'else', 'eq', 'eqv', 'extends', 'false', 'final', 'finally', 'for',
  'function', 'gt', 'gte', 'if', 'imp', 'import', 'include', 'instanceof', 'interface', 'is', 'lt', 'lte',
  'mod', 'new', 'neq', 'not', 'null', 'numeric', 'or', 'package', 'param', 'private', 'property', 'public',
  'query', 'remote', 'required', 'rethrow', 'return', 'static', 'string', 'struct', 'switch', 'this',
  'throw', 'true', 'try', 'var', 'void', 'while', 'xor', 'xml',
];

export const CFML_SQL_KEYWORDS: readonly string[] = [
  'select', 'from', 'where', 'and', 'or', 'inner', 'left', 'right', 'outer', 'join', 'on', 'group', 'by',
  'order', 'insert', 'into', 'values', 'update', 'set', 'delete', 'as', 'in', 'not', 'null', 'like', 'limit',
  'offset', 'having', 'union', 'all', 'distinct', 'case', 'when', 'then', 'else', 'end', 'exists', 'between',
  'is', 'asc', 'desc', 'count', 'sum', 'avg', 'min', 'max', 'top', 'with',
];

/** Block tags whose opening and closing lines fold. */
export const CFML_FOLDING_TAGS: readonly string[] = [
  'cfif', 'cfloop', 'cfoutput', 'cfquery', 'cfscript', 'cfcomponent', 'cffunction', 'cfswitch', 'cftry',
  'cfsavecontent', 'cflock', 'cfmail', 'cfform',
];

const folding = CFML_FOLDING_TAGS.join('|');

export const cfmlConfiguration: languages.LanguageConfiguration = {
  comments: { lineComment: '//', blockComment: ['<!---', '--->'] },
  // "<" and ">" are no brackets: in script and SQL they compare, in text they
  // stand alone, and the editor marks every bracket left unpaired as an error.
  brackets: [
    ['<!--', '-->'],
    ['<!---', '--->'],
    ['{', '}'],
    ['[', ']'],
    ['(', ')'],
  ],
  autoClosingPairs: [
    { open: '{', close: '}' },
    { open: '[', close: ']' },
    { open: '(', close: ')' },
    { open: '"', close: '"' },
    { open: "'", close: "'" },
    { open: '<!---', close: '--->' },
  ],
  surroundingPairs: [
    { open: '"', close: '"' },
    { open: "'", close: "'" },
    { open: '{', close: '}' },
    { open: '[', close: ']' },
    { open: '(', close: ')' },
    { open: '<', close: '>' },
  ],
  folding: {
    markers: {
      start: new RegExp(`^\\s*<(?:${folding})\\b`, 'i'),
      end: new RegExp(`^\\s*</(?:${folding})\\s*>`, 'i'),
    },
  },
};

// The attribute rules shared by CFML tags and the opening cfscript/cfquery tags.
const cfAttributes: languages.IMonarchLanguageRule[] = [
  [/\s+/, ''],
  [/[\w.:-]+/, 'attribute.name'],
  [/=/, 'delimiter'],
  [/"/, 'string', '@stringDouble'],
  [/'/, 'string', '@stringSingle'],
  [/@hashExpression/, 'variable.hash'],
];

const stringState = (quote: '"' | "'"): languages.IMonarchLanguageRule[] => [
  [/@hashExpression/, 'variable.hash'],
  [new RegExp(`[^\\\\${quote}#]+`), 'string'],
  [/\\./, 'string.escape'],
  [new RegExp(quote), 'string', '@pop'],
];

export const cfmlLanguage: languages.IMonarchLanguage = {
  ignoreCase: true,
  // Text no rule takes stays without a class; every class gets ".cfml" appended.
  defaultToken: '',
  tokenPostfix: '.cfml',

  // "##" is CFML's escaped hash; "#expr#" must close on the same line.
  hashExpression: /##|#[^#\r\n]+#/,
  scriptKeywords: CFML_SCRIPT_KEYWORDS,
  sqlKeywords: CFML_SQL_KEYWORDS,

  tokenizer: {
    root: [
      [/<!---/, 'comment', '@cfComment'],
      [/<!--/, 'comment', '@htmlComment'],
      // A script component: the rest of the file is script. Text runs stop
      // only at "<" and "#", so this is seen at a line start or after a tag.
      [/\s*(?:component|interface)\b/, 'keyword.cfml', '@cfScript'],
      [/<cfscript\b/, 'tag.cfml', '@cfScriptOpen'],
      [/<\/cfscript\s*>/, 'tag.cfml'],
      [/<cfquery\b/, 'tag.cfml', '@cfQueryOpen'],
      [/<\/cfquery\s*>/, 'tag.cfml'],
      [new RegExp(`</?(?:${CFML_TAG_NAMES.join('|')})(?=[\\s/>])`), 'tag.cfml', '@cfTag'],
      [/<\/?[a-z][\w:.-]*/, 'tag', '@htmlTag'],
      [/@hashExpression/, 'variable.hash'],
      [/[^<#]+/, ''],
    ],
    cfComment: [
      [/--->/, 'comment', '@pop'],
      [/[^-]+/, 'comment'],
      [/./, 'comment'],
    ],
    htmlComment: [
      [/-->/, 'comment', '@pop'],
      [/[^-]+/, 'comment'],
      [/./, 'comment'],
    ],
    cfTag: [[/\/>/, 'tag.cfml', '@pop'], [/>/, 'tag.cfml', '@pop'], ...cfAttributes],
    // Like a CFML tag, but without hash expressions.
    htmlTag: [
      [/\/>/, 'tag', '@pop'],
      [/>/, 'tag', '@pop'],
      [/\s+/, ''],
      [/[\w.:-]+/, 'attribute.name'],
      [/=/, 'delimiter'],
      [/"/, 'string', '@stringDouble'],
      [/'/, 'string', '@stringSingle'],
    ],
    // The opening tag's ">" replaces this state, so the closing tag returns
    // to the state the block began in.
    cfScriptOpen: [
      [/\/>/, 'tag.cfml', '@pop'],
      [/>/, { token: 'tag.cfml', switchTo: '@cfScript' }],
      ...cfAttributes,
    ],
    cfQueryOpen: [
      [/\/>/, 'tag.cfml', '@pop'],
      [/>/, { token: 'tag.cfml', switchTo: '@cfQuery' }],
      ...cfAttributes,
    ],
    stringDouble: stringState('"'),
    stringSingle: stringState("'"),
    cfScript: [
      [/<\/cfscript\s*>/, 'tag.cfml', '@pop'],
      [/<!---/, 'comment', '@cfComment'],
      [/\/\/.*$/, 'comment'],
      [/\/\*/, 'comment', '@scriptBlockComment'],
      [/@hashExpression/, 'variable.hash'],
      [/"/, 'string', '@stringDouble'],
      [/'/, 'string', '@stringSingle'],
      [/\d+(?:\.\d+)?/, 'number'],
      // Keywords are whole words: the word is read first, then looked up.
      [/[a-z_]\w*/, { cases: { '@scriptKeywords': 'keyword.cfml', '@default': 'identifier' } }],
      [/[{}()[\]]/, 'delimiter.bracket'],
      [/[;,.]/, 'delimiter'],
    ],
    scriptBlockComment: [
      [/\*\//, 'comment', '@pop'],
      [/./, 'comment'],
    ],
    cfQuery: [
      [/<\/cfquery\s*>/, 'tag.cfml', '@pop'],
      [/<!---/, 'comment', '@cfComment'],
      [/@hashExpression/, 'variable.hash'],
      [/"/, 'string', '@stringDouble'],
      [/'/, 'string', '@stringSingle'],
      [/[a-z_]\w*/, { cases: { '@sqlKeywords': 'keyword', '@default': 'identifier' } }],
    ],
  },
};

/** What registration needs of the editor: `monaco` itself, or a recorder with the same calls. */
export interface CfmlHost {
  languages: Pick<typeof languages, 'register' | 'setLanguageConfiguration' | 'setMonarchTokensProvider'>;
}

/** Registers the language, its editing configuration and its grammar; once per page. */
export function registerCfml(monaco: CfmlHost): void {
  monaco.languages.register(cfmlRegistration);
  monaco.languages.setLanguageConfiguration(CFML_LANGUAGE_ID, cfmlConfiguration);
  monaco.languages.setMonarchTokensProvider(CFML_LANGUAGE_ID, cfmlLanguage);
}
