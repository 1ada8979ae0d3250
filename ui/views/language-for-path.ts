// Which editor language a file opens in, from its name alone. The ids are the
// code editor's own language ids, plus "cfml", which we register ourselves.

/** Whole file names (lower case) that decide the language before the extension does. */
export const SPECIAL_FILE_LANGUAGES: Readonly<Record<string, string>> = {
  dockerfile: 'dockerfile',
  makefile: 'plaintext',
  jenkinsfile: 'plaintext',
  '.gitignore': 'plaintext',
  'docker-compose.yml': 'yaml',
  'docker-compose.yaml': 'yaml',
  'compose.yml': 'yaml',
  'compose.yaml': 'yaml',
  '.env': 'ini',
  '.env.local': 'ini',
  '.env.example': 'ini',
};

const LANGUAGE_EXTENSIONS: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['abap', ['abap']],
  ['apex', ['cls']],
  ['azcli', ['azcli']],
  ['bat', ['bat', 'cmd']],
  ['bicep', ['bicep']],
  ['clojure', ['clj', 'cljs', 'cljc', 'edn']],
  ['coffeescript', ['coffee']],
  ['c', ['c', 'h']],
  ['cpp', ['cpp', 'cc', 'cxx', 'hpp', 'hh']],
  ['csharp', ['cs', 'csx']],
  ['css', ['css']],
  ['scss', ['scss']],
  ['less', ['less']],
  ['dart', ['dart']],
  ['dockerfile', ['dockerfile']],
  ['elixir', ['ex', 'exs']],
  ['fsharp', ['fs', 'fsx']],
  ['freemarker2', ['ftl']],
  ['go', ['go']],
  ['graphql', ['graphql', 'gql']],
  ['handlebars', ['handlebars', 'hbs']],
  ['hcl', ['tf', 'tfvars', 'hcl']],
  ['html', ['html', 'htm', 'shtml', 'xhtml', 'jsp', 'asp', 'aspx', 'vue', 'svelte']],
  ['cfml', ['cfm', 'cfc', 'cfml', 'cfs', 'cfr']],
  ['ini', ['ini', 'properties', 'toml', 'env']],
  ['java', ['java', 'jav']],
  ['javascript', ['js', 'jsx', 'mjs', 'cjs', 'es6']],
  ['json', ['json', 'jsonc', 'json5']],
  ['julia', ['jl']],
  ['kotlin', ['kt', 'kts']],
  ['lua', ['lua']],
  ['liquid', ['liquid']],
  ['markdown', ['md', 'markdown']],
  ['mdx', ['mdx']],
  ['objective-c', ['m']],
  ['pascal', ['pas']],
  ['perl', ['pl', 'pm']],
  ['php', ['php', 'phtml', 'php4', 'php5']],
  ['powershell', ['ps1', 'psm1']],
  ['proto', ['proto']],
  ['pug', ['pug', 'jade']],
  ['python', ['py', 'pyw']],
  ['r', ['r', 'rmd']],
  ['razor', ['cshtml']],
  ['restructuredtext', ['rst']],
  ['ruby', ['rb', 'gemspec']],
  ['rust', ['rs']],
  ['scala', ['scala', 'sc', 'sbt']],
  ['scheme', ['scm']],
  ['shell', ['sh', 'bash', 'zsh']],
  ['sol', ['sol']],
  ['sql', ['sql']],
  ['mysql', ['mysql']],
  ['swift', ['swift']],
  ['tcl', ['tcl']],
  ['twig', ['twig']],
  ['typescript', ['ts', 'tsx', 'cts', 'mts']],
  ['vb', ['vb']],
  ['xml', ['xml', 'xsd', 'svg', 'xsl', 'xslt', 'wsdl']],
  ['yaml', ['yaml', 'yml']],
  ['plaintext', ['csv', 'txt', 'log']],
];

/** Extension (lower case, no dot) to language id. */
export const EXTENSION_LANGUAGES: Readonly<Record<string, string>> = Object.fromEntries(
  LANGUAGE_EXTENSIONS.flatMap(([language, extensions]) => extensions.map((ext) => [ext, language])),
);

/** Every language id languageForPath can answer, each once. */
export const EDITOR_LANGUAGE_IDS: readonly string[] = [
  ...new Set([...Object.values(SPECIAL_FILE_LANGUAGES), ...Object.values(EXTENSION_LANGUAGES), 'plaintext']),
];

export function languageForPath(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1).toLowerCase();
  // Own-property checks: a name such as "constructor" must not find Object's members.
  if (Object.hasOwn(SPECIAL_FILE_LANGUAGES, name)) return SPECIAL_FILE_LANGUAGES[name];
  const dot = name.lastIndexOf('.');
  if (dot < 0) return 'plaintext';
  const ext = name.slice(dot + 1);
  return Object.hasOwn(EXTENSION_LANGUAGES, ext) ? EXTENSION_LANGUAGES[ext] : 'plaintext';
}
