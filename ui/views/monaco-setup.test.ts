// @vitest-environment jsdom
import './testing/monaco-dom';
import { describe, expect, it } from 'vitest';
import { monaco, prepareEditorComponent } from './monaco-setup';
import { EDITOR_LANGUAGE_IDS } from './language-for-path';

prepareEditorComponent();

// Something every bundled grammar gives a class to: words, strings, numbers, comments.
const SAMPLE = 'if (x == "s") { return 1; } // note\n# heading\n<a href="b">c</a> **strong** ``literal``';

/** The classes the editor gives the sample once the language's grammar has loaded. */
async function classesOf(language: string): Promise<string[]> {
  // A model of the language makes the editor load that language's grammar.
  const model = monaco.editor.createModel('', language);
  try {
    // Generous: under test each grammar is transformed on first load.
    for (let tries = 0; tries < 1500; tries++) {
      const classes = monaco.editor.tokenize(SAMPLE, language).flat().map((token) => token.type).filter(Boolean);
      if (classes.length > 0) return classes;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    return [];
  } finally {
    model.dispose();
  }
}

describe('the bundled editor', () => {
  it('registers every language a file can open in', () => {
    const registered = new Set(monaco.languages.getLanguages().map((language) => language.id));
    expect(EDITOR_LANGUAGE_IDS.filter((id) => !registered.has(id))).toEqual([]);
  });

  it.each(EDITOR_LANGUAGE_IDS.filter((id) => id !== 'plaintext'))('colours %s', async (language) => {
    expect(await classesOf(language)).not.toEqual([]);
  }, 20_000);

  it.each([
    ['{"key": "value"}', [['{', 'delimiter.bracket'], ['"key"', 'string.key'], [':', 'delimiter.colon'], [' ', ''], ['"value"', 'string.value'], ['}', 'delimiter.bracket']]],
    ['[1, -2.5e3, true, null]', [['[', 'delimiter.array'], ['1', 'number'], [',', 'delimiter.comma'], [' ', ''], ['-2.5e3', 'number'], [',', 'delimiter.comma'], [' ', ''], ['true', 'keyword'], [',', 'delimiter.comma'], [' ', ''], ['null', 'keyword'], [']', 'delimiter.array']]],
    ['"a\\"b" : 1 // why', [['"a\\"b"', 'string.key'], [' ', ''], [':', 'delimiter.colon'], [' ', ''], ['1', 'number'], [' ', ''], ['// why', 'comment.line']]],
    ["{bare: 'single', hex: 0xFF} /* c */", [['{', 'delimiter.bracket'], ['bare', 'string.key'], [':', 'delimiter.colon'], [' ', ''], ["'single'", 'string.value'], [',', 'delimiter.comma'], [' ', ''], ['hex', 'string.key'], [':', 'delimiter.colon'], [' ', ''], ['0xFF', 'number'], ['}', 'delimiter.bracket'], [' ', ''], ['/* c */', 'comment.block']]],
  ])('colours JSON %s', (line, expected) => {
    const [tokens] = monaco.editor.tokenize(line, 'json');
    const pieces = tokens.map((token, i) => [line.slice(token.offset, tokens[i + 1]?.offset), token.type.replace(/\.json$/, '')]);
    expect(pieces).toEqual(expected);
  });

  it('a JSON block comment spans lines', () => {
    const lines = monaco.editor.tokenize('/* a\n b */ 1', 'json');
    expect(lines.map((tokens) => tokens.map((token) => token.type))).toEqual([['comment.block.json'], ['comment.block.json', '', 'number.json']]);
  });
});
