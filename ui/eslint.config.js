// Lint: the page's layers (each folder imports only folders below it, and no
// module imports itself in a circle) and React's hooks rules. Run by the test
// command as the "layers" suite, so an upward import fails like a test.
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import { importX, createNodeResolver } from 'eslint-plugin-import-x';

// Lowest first. A folder may import any folder before it, never one after it.
export const LAYERS = [
  'base',
  'core-client',
  'store',
  'model',
  'commands',
  'ai/model',
  'theme',
  'services',
  'widgets',
  'views',
  'ai/views',
  'workbench',
];

const zones = LAYERS.flatMap((layer, rank) =>
  LAYERS.slice(rank + 1).map((higher) => ({
    target: `./${layer}`,
    from: `./${higher}`,
    message: `${layer} is below ${higher} and must not import it.`,
  })),
);

export default tseslint.config(
  { ignores: ['node_modules/**', 'dist/**', 'assets/**'] },
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      parser: tseslint.parser,
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    plugins: { 'import-x': importX, 'react-hooks': reactHooks },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.css'] })],
    },
    rules: {
      'import-x/no-restricted-paths': ['error', { zones, basePath: import.meta.dirname }],
      'import-x/no-cycle': ['error', { ignoreExternal: true, includeTypes: true }],
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      'no-control-regex': 'error',
    },
  },
);
