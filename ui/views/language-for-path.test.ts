import { describe, expect, it } from 'vitest';
import { EDITOR_LANGUAGE_IDS, EXTENSION_LANGUAGES, languageForPath } from './language-for-path';

describe('languageForPath', () => {
  it.each([
    // special names win over the extension and ignore case and folders
    ['.env', 'ini'],
    ['config/.env.local', 'ini'],
    ['.env.example', 'ini'],
    ['Jenkinsfile', 'plaintext'],
    ['Makefile', 'plaintext'],
    ['ops/Dockerfile', 'dockerfile'],
    ['ops\\DOCKERFILE', 'dockerfile'],
    ['.gitignore', 'plaintext'],
    ['deploy/docker-compose.YML', 'yaml'],
    ['docker-compose.yaml', 'yaml'],
    ['compose.yml', 'yaml'],
    ['compose.yaml', 'yaml'],
    // a special name only counts as the whole file name
    ['my.env.local.bak', 'plaintext'],
    ['.env.production', 'plaintext'],
    ['prod.env', 'ini'],
    ['api.dockerfile', 'dockerfile'],
    // extension: after the last dot of the lower-cased name
    ['notes.MDX', 'mdx'],
    ['a.json5', 'json'],
    ['query.mysql', 'mysql'],
    ['types/index.d.ts', 'typescript'],
    ['Page.HTML', 'html'],
    ['App.vue', 'html'],
    ['lib.cfc', 'cfml'],
    ['views/list.CFM', 'cfml'],
    ['drawing.svg', 'xml'],
    ['main.m', 'objective-c'],
    ['data.csv', 'plaintext'],
    ['Cargo.toml', 'ini'],
    ['build.sbt', 'scala'],
    ['x.cls', 'apex'],
    ['contract.sol', 'sol'],
    ['api.proto', 'proto'],
    ['docs/README', 'plaintext'],
    ['archive.tar.gz', 'plaintext'],
    ['trailing.', 'plaintext'],
    ['.gitkeep', 'plaintext'],
    // a dot in a folder name is not an extension
    ['v1.2/readme', 'plaintext'],
    ['a.md\\notes', 'plaintext'],
    // names that are also members of every object
    ['constructor', 'plaintext'],
    ['x.constructor', 'plaintext'],
    ['x.__proto__', 'plaintext'],
  ])('%s opens as %s', (path, language) => {
    expect(languageForPath(path)).toBe(language);
  });

  it('maps 125 distinct extensions', () => {
    // A repeated extension would silently collapse into one entry and lower the count.
    expect(Object.keys(EXTENSION_LANGUAGES)).toHaveLength(125);
  });

  it('lists every language it can answer exactly once', () => {
    const answered = new Set([
      ...Object.keys(EXTENSION_LANGUAGES).map((ext) => languageForPath(`f.${ext}`)),
      languageForPath('Dockerfile'),
      languageForPath('nothing'),
    ]);
    expect(new Set(EDITOR_LANGUAGE_IDS)).toEqual(answered);
    expect(EDITOR_LANGUAGE_IDS).toHaveLength(answered.size);
  });
});
