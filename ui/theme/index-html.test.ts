import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { EARLY_THEME_SCRIPT } from './early-theme-script';

it('the page entry runs the early theme script before anything else loads', () => {
  const html = readFileSync(fileURLToPath(new URL('../assets/index.html', import.meta.url)), 'utf8');
  const script = html.indexOf(EARLY_THEME_SCRIPT);
  expect(script).toBeGreaterThan(0);
  expect(script).toBeLessThan(html.indexOf('type="module"'));
});
