// @vitest-environment jsdom
import './testing/monaco-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { monaco, prepareEditorComponent } from './monaco-setup';
import {
  CFML_SCRIPT_KEYWORDS,
  CFML_SQL_KEYWORDS,
  CFML_TAG_NAMES,
  cfmlConfiguration,
  cfmlRegistration,
  registerCfml,
} from './cfml';

prepareEditorComponent();

type Token = [text: string, type: string];

/** The text split into tokens by the editor's real tokenizer, line by line. */
function tokenize(text: string): Token[][] {
  const lines = text.split('\n');
  return monaco.editor.tokenize(text, 'cfml').map((tokens, row) =>
    tokens.map((token, i): Token => [lines[row].slice(token.offset, tokens[i + 1]?.offset), token.type]),
  );
}

/** The classes given to each text, for lines where only some tokens matter. */
const typesOf = (line: Token[]) =>
  Object.fromEntries(line.filter(([text]) => text.trim() !== '').map(([text, type]) => [text.trim(), type]));

describe('CFML tokens', () => {
  it.each<[string, string, Token[]]>([
    [
      'a CFML tag with a condition',
      '<cfif x GT 1>',
      [['<cfif', 'tag.cfml.cfml'], [' ', ''], ['x', 'attribute.name.cfml'], [' ', ''], ['GT', 'attribute.name.cfml'], [' ', ''], ['1', 'attribute.name.cfml'], ['>', 'tag.cfml.cfml']],
    ],
    [
      'an HTML tag, text and a hash expression',
      '<div class="box">Hi #user.name#</div>',
      [['<div', 'tag.cfml'], [' ', ''], ['class', 'attribute.name.cfml'], ['=', 'delimiter.cfml'], ['"box"', 'string.cfml'], ['>', 'tag.cfml'], ['Hi ', ''], ['#user.name#', 'variable.hash.cfml'], ['</div>', 'tag.cfml']],
    ],
    [
      'hash expressions and doubled hashes inside an attribute string',
      '<cfset greeting="#first# ## #last#">',
      [['<cfset', 'tag.cfml.cfml'], [' ', ''], ['greeting', 'attribute.name.cfml'], ['=', 'delimiter.cfml'], ['"', 'string.cfml'], ['#first#', 'variable.hash.cfml'], [' ', 'string.cfml'], ['##', 'variable.hash.cfml'], [' ', 'string.cfml'], ['#last#', 'variable.hash.cfml'], ['"', 'string.cfml'], ['>', 'tag.cfml.cfml']],
    ],
    [
      'a hash with no closing hash on the line has no class',
      'Price: # 5',
      [['Price: # 5', '']],
    ],
    [
      'a bare hash expression in a CFML tag',
      '<cfset total = #a# + 1 />',
      [['<cfset', 'tag.cfml.cfml'], [' ', ''], ['total', 'attribute.name.cfml'], [' ', ''], ['=', 'delimiter.cfml'], [' ', ''], ['#a#', 'variable.hash.cfml'], [' + ', ''], ['1', 'attribute.name.cfml'], [' ', ''], ['/>', 'tag.cfml.cfml']],
    ],
    [
      'a name that only starts like a CFML tag is an HTML tag, without hash expressions',
      '<cfsetx a=#b#>',
      [['<cfsetx', 'tag.cfml'], [' ', ''], ['a', 'attribute.name.cfml'], ['=', 'delimiter.cfml'], ['#', ''], ['b', 'attribute.name.cfml'], ['#', ''], ['>', 'tag.cfml']],
    ],
    [
      'tag names and closing tags in any case',
      '<CFOUTPUT>#Now()#</CfOutput>',
      [['<CFOUTPUT>', 'tag.cfml.cfml'], ['#Now()#', 'variable.hash.cfml'], ['</CfOutput>', 'tag.cfml.cfml']],
    ],
    [
      'an HTML comment',
      'a <!-- b <cfif> --> c',
      [['a ', ''], ['<!-- b <cfif> -->', 'comment.cfml'], [' c', '']],
    ],
    [
      'the word component inside text stays text',
      'A component of the page',
      [['A component of the page', '']],
    ],
  ])('%s', (_, text, tokens) => {
    expect(tokenize(text)).toEqual([tokens]);
  });

  it('a CFML comment over several lines is one comment, then markup resumes', () => {
    const lines = tokenize('<p>a</p> <!--- one\n<cfif x> #y# "z\n--- still ---> <b>after</b>');
    expect(lines[0].slice(-1)).toEqual([['<!--- one', 'comment.cfml']]);
    expect(lines[1]).toEqual([['<cfif x> #y# "z', 'comment.cfml']]);
    expect(lines[2]).toEqual([['--- still --->', 'comment.cfml'], [' ', ''], ['<b>', 'tag.cfml'], ['after', ''], ['</b>', 'tag.cfml']]);
  });

  it('a script block that closes on its line leaves the rest of the file markup', () => {
    const lines = tokenize('<cfscript>x = 1; if (x) y();</cfscript><b>#z#</b>\ncomponent');
    expect(lines[0]).toEqual([
      ['<cfscript>', 'tag.cfml.cfml'], ['x', 'identifier.cfml'], [' = ', ''], ['1', 'number.cfml'], [';', 'delimiter.cfml'], [' ', ''],
      ['if', 'keyword.cfml.cfml'], [' ', ''], ['(', 'delimiter.bracket.cfml'], ['x', 'identifier.cfml'], [')', 'delimiter.bracket.cfml'], [' ', ''],
      ['y', 'identifier.cfml'], ['()', 'delimiter.bracket.cfml'], [';', 'delimiter.cfml'], ['</cfscript>', 'tag.cfml.cfml'],
      ['<b>', 'tag.cfml'], ['#z#', 'variable.hash.cfml'], ['</b>', 'tag.cfml'],
    ]);
    // Back in markup, a line-leading "component" is the only way into script.
    expect(lines[1]).toEqual([['component', 'keyword.cfml.cfml']]);
  });

  it('script strings, escapes, numbers and comments over several lines', () => {
    const lines = tokenize('<cfscript src="a.cfm">\n/* first\n<cfif> */ var s = "a\\"b #c#"; // note\nn = 3.25;\n</CFSCRIPT >\n<i>');
    expect(lines[0]).toEqual([['<cfscript', 'tag.cfml.cfml'], [' ', ''], ['src', 'attribute.name.cfml'], ['=', 'delimiter.cfml'], ['"a.cfm"', 'string.cfml'], ['>', 'tag.cfml.cfml']]);
    expect(lines[1]).toEqual([['/* first', 'comment.cfml']]);
    expect(lines[2]).toEqual([
      ['<cfif> */', 'comment.cfml'], [' ', ''], ['var', 'keyword.cfml.cfml'], [' ', ''], ['s', 'identifier.cfml'], [' = ', ''],
      ['"a', 'string.cfml'], ['\\"', 'string.escape.cfml'], ['b ', 'string.cfml'], ['#c#', 'variable.hash.cfml'], ['"', 'string.cfml'],
      [';', 'delimiter.cfml'], [' ', ''], ['// note', 'comment.cfml'],
    ]);
    expect(typesOf(lines[3])).toEqual({ n: 'identifier.cfml', '3.25': 'number.cfml', ';': 'delimiter.cfml', '=': '' });
    expect(lines[4]).toEqual([['</CFSCRIPT >', 'tag.cfml.cfml']]);
    expect(lines[5]).toEqual([['<i>', 'tag.cfml']]);
  });

  it('a self-closing cfscript tag opens no script', () => {
    expect(tokenize('<cfscript src="x" /><b>')).toEqual([
      [['<cfscript', 'tag.cfml.cfml'], [' ', ''], ['src', 'attribute.name.cfml'], ['=', 'delimiter.cfml'], ['"x"', 'string.cfml'], [' ', ''], ['/>', 'tag.cfml.cfml'], ['<b>', 'tag.cfml']],
    ]);
  });

  it('a .cfc that starts with component is script to the end of the file', () => {
    const lines = tokenize('component extends="base" {\n  public function init() { return this; }\n  // <b>not markup</b>\n}\n<div>#x#</div>');
    expect(lines[0]).toEqual([['component', 'keyword.cfml.cfml'], [' ', ''], ['extends', 'keyword.cfml.cfml'], ['=', ''], ['"base"', 'string.cfml'], [' ', ''], ['{', 'delimiter.bracket.cfml']]);
    expect(typesOf(lines[1])).toEqual({
      public: 'keyword.cfml.cfml', function: 'keyword.cfml.cfml', init: 'identifier.cfml', '()': 'delimiter.bracket.cfml',
      '{': 'delimiter.bracket.cfml', return: 'keyword.cfml.cfml', this: 'keyword.cfml.cfml', ';': 'delimiter.cfml', '}': 'delimiter.bracket.cfml',
    });
    expect(lines[2]).toEqual([['  ', ''], ['// <b>not markup</b>', 'comment.cfml']]);
    // Still script: no tag classes, the hash expression as in script.
    expect(lines[4]).toEqual([['<', ''], ['div', 'identifier.cfml'], ['>', ''], ['#x#', 'variable.hash.cfml'], ['</', ''], ['div', 'identifier.cfml'], ['>', '']]);
  });

  it('an indented interface is script too', () => {
    expect(tokenize('  interface {')[0]).toEqual([['  interface', 'keyword.cfml.cfml'], [' ', ''], ['{', 'delimiter.bracket.cfml']]);
  });

  it('a query block colours SQL and hash expressions, then returns to markup', () => {
    const lines = tokenize(
      `<cfquery name="q" datasource="db">\nSELECT id, name FROM users WHERE name = '#form.name#' AND age > 3 <!--- why --->\n</cfquery>\n<p>#q.id#</p>`,
    );
    expect(typesOf(lines[0])).toEqual({
      '<cfquery': 'tag.cfml.cfml', name: 'attribute.name.cfml', datasource: 'attribute.name.cfml', '=': 'delimiter.cfml',
      '"q"': 'string.cfml', '"db"': 'string.cfml', '>': 'tag.cfml.cfml',
    });
    expect(lines[1]).toEqual([
      ['SELECT', 'keyword.cfml'], [' ', ''], ['id', 'identifier.cfml'], [', ', ''], ['name', 'identifier.cfml'], [' ', ''],
      ['FROM', 'keyword.cfml'], [' ', ''], ['users', 'identifier.cfml'], [' ', ''], ['WHERE', 'keyword.cfml'], [' ', ''],
      ['name', 'identifier.cfml'], [' = ', ''], ["'", 'string.cfml'], ['#form.name#', 'variable.hash.cfml'], ["'", 'string.cfml'], [' ', ''],
      ['AND', 'keyword.cfml'], [' ', ''], ['age', 'identifier.cfml'], [' > 3 ', ''], ['<!--- why --->', 'comment.cfml'],
    ]);
    expect(lines[2]).toEqual([['</cfquery>', 'tag.cfml.cfml']]);
    expect(lines[3]).toEqual([['<p>', 'tag.cfml'], ['#q.id#', 'variable.hash.cfml'], ['</p>', 'tag.cfml']]);
  });

  it('an unclosed string in a tag carries over to the next line', () => {
    const lines = tokenize('<cfset a="one\ntwo">rest');
    expect(lines[1]).toEqual([['two"', 'string.cfml'], ['>', 'tag.cfml.cfml'], ['rest', '']]);
  });
});

describe('CFML word lists', () => {
  it.each([
    ['tag names', CFML_TAG_NAMES, 126],
    ['script keywords', CFML_SCRIPT_KEYWORDS, 65],
    ['SQL keywords', CFML_SQL_KEYWORDS, 48],
  ])('%s: %i distinct lower-case words', (_, words, count) => {
    expect(new Set(words).size).toBe(count);
    expect(words.every((word) => /^[a-z]+$/.test(word))).toBe(true);
  });

  it('every listed tag is coloured as a CFML tag, and every keyword as a keyword', () => {
    for (const name of CFML_TAG_NAMES) expect(tokenize(`<${name}>`)[0][0], name).toEqual([`<${name}>`, 'tag.cfml.cfml']);
    for (const word of CFML_SCRIPT_KEYWORDS) expect(tokenize(`<cfscript>${word}`)[0][1], word).toEqual([word, 'keyword.cfml.cfml']);
    for (const word of CFML_SQL_KEYWORDS) expect(tokenize(`<cfquery>${word}`)[0][1], word).toEqual([word, 'keyword.cfml']);
  });
});

describe('CFML brackets', () => {
  /** The brackets the editor draws as unpaired (in red) in the text. */
  const unpaired = (text: string) => {
    const model = monaco.editor.createModel(text, 'cfml');
    try {
      // The pairs are read from the tokens, which a model left alone computes later, in the background.
      (model as unknown as { tokenization: { forceTokenization(line: number): void } }).tokenization.forceTokenization(model.getLineCount());
      return model
        .getDecorationsInRange(model.getFullModelRange())
        .filter((decoration) => decoration.options.inlineClassName === 'unexpected-closing-bracket')
        .map((decoration) => model.getValueInRange(decoration.range));
    } finally {
      model.dispose();
    }
  };

  it.each<[string, string, string[]]>([
    ['comparisons in a script loop', '<cfscript>\nfor (i = 1; i <= 10; i++) { ok = i >= 2 && i < 9 || i > 0; }\n</cfscript>', []],
    ['comparisons in a script component', 'component {\n  function f(a, b) { return a < b; }\n}', []],
    ['a comparison in SQL', '<cfquery name="q">SELECT id FROM t WHERE age > 3</cfquery>', []],
    ['arrows in markup text', '<p>a -> b, c <- d</p>', []],
    ['tags in markup', '<cfif x GT 1><b>#y#</b></cfif>', []],
    ['a bracket inside a comment', '<cfscript>/* ( */ x = 1; // [\n</cfscript>', []],
    ['an unclosed parenthesis in script', '<cfscript>x = (1 + 2;</cfscript>', ['(']],
    ['a stray closing brace in script', '<cfscript>x = 1; }</cfscript>', ['}']],
  ])('%s', (_, text, expected) => {
    expect(unpaired(text)).toEqual(expected);
  });
});

describe('CFML editing', () => {
  let editor: ReturnType<typeof monaco.editor.create> | undefined;
  afterEach(() => editor?.dispose());

  const typeInto = (text: string) => {
    const host = document.createElement('div');
    document.body.append(host);
    editor = monaco.editor.create(host, { value: '', language: 'cfml' });
    for (const ch of text) editor.trigger('keyboard', 'type', { text: ch });
    return editor.getValue();
  };

  it.each([
    ['<!---', '<!------>'],
    ['(', '()'],
    ['{', '{}'],
    ['[', '[]'],
    ['"', '""'],
    ["'", "''"],
    ['<', '<'],
  ])('typing %j gives %j', (typed, result) => {
    expect(typeInto(typed)).toBe(result);
  });

  it.each([
    ['<cfif x GT 1>', 'start'],
    ['   <CFLOOP from="1" to="3">', 'start'],
    ['\t<cfsavecontent variable="x">', 'start'],
    ['<cfform>', 'start'],
    ['</cfif>', 'end'],
    ['  </CFOUTPUT >', 'end'],
    ['<cfset x = 1>', 'neither'],
    ['<cfiffy>', 'neither'],
    ['text <cfif x>', 'neither'],
    ['</cfif x>', 'neither'],
  ])('%j folds as %s', (line, role) => {
    const { start, end } = cfmlConfiguration.folding!.markers!;
    expect(start.test(line) ? 'start' : end.test(line) ? 'end' : 'neither').toBe(role);
  });

  it('registers under its extensions and names', () => {
    const registered = monaco.languages.getLanguages().find((language) => language.id === 'cfml');
    expect(registered?.extensions).toEqual(expect.arrayContaining(['.cfm', '.cfc', '.cfml', '.cfs', '.cfr']));
    expect(registered?.aliases).toEqual(expect.arrayContaining(['CFML', 'ColdFusion', 'Adobe ColdFusion', 'Lucee', 'cfml']));
  });

  it('registration goes through the three calls in order', () => {
    const calls: string[] = [];
    registerCfml({
      languages: {
        register: (point) => void calls.push(`register ${point.id}`),
        setLanguageConfiguration: (id) => (calls.push(`configuration ${id}`), { dispose() {} }),
        setMonarchTokensProvider: (id) => (calls.push(`tokens ${id}`), { dispose() {} }),
      },
    });
    expect(calls).toEqual(['register cfml', 'configuration cfml', 'tokens cfml']);
    expect(cfmlRegistration.id).toBe('cfml');
  });
});
