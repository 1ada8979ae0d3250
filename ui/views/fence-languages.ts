// Which editor language colours a fenced block, from the word after its fence.
import { EDITOR_LANGUAGE_IDS, EXTENSION_LANGUAGES } from './language-for-path';

/** Names people write after fences that are neither a language id nor an extension. */
const FENCE_ALIASES: Readonly<Record<string, string>> = {
  'c++': 'cpp',
  'c#': 'csharp',
  'f#': 'fsharp',
  console: 'shell',
  shellscript: 'shell',
  golang: 'go',
  objc: 'objective-c',
  objectivec: 'objective-c',
  ps: 'powershell',
  pwsh: 'powershell',
  py3: 'python',
  python3: 'python',
  node: 'javascript',
  docker: 'dockerfile',
  postgres: 'pgsql',
  postgresql: 'pgsql',
  plsql: 'sql',
  text: 'plaintext',
  plain: 'plaintext',
};

const KNOWN = new Set(EDITOR_LANGUAGE_IDS);

/** The editor language of a fence's info string ("ts", "python {title}", "C++"), or null to show it plain. */
export function languageForFence(info: string): string | null {
  const name = info.trim().split(/\s+/, 1)[0].replace(/^\{?\.?|\}$/g, '').toLowerCase();
  if (!name) return null;
  const language =
    (KNOWN.has(name) ? name : undefined) ??
    (Object.hasOwn(EXTENSION_LANGUAGES, name) ? EXTENSION_LANGUAGES[name] : undefined) ??
    (Object.hasOwn(FENCE_ALIASES, name) ? FENCE_ALIASES[name] : undefined);
  return language && language !== 'plaintext' && KNOWN.has(language) ? language : null;
}
