// The AI chat's system prompt in the real window at 10,000 and 100,000 notes:
// the time from a question to its prompt, beside the note search alone (the
// prompt's largest part) on the same vault in the same run, and the prompt's
// size with its index line count. Prints figures; asserts only that each was
// measured and that the prompt keeps to its budgets.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { launchApp, removeQuietly, repoRoot, setUpWorkspace } from '../harness';

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const QUESTIONS = ['what did the meeting decide', 'garden window', 'zzzz'];

it('assembles the chat prompt fast, and within its size, at 10,000 and 100,000 notes', { timeout: 2_400_000 }, async () => {
  const work = mkdtempSync(join(tmpdir(), 'quorvane-bench-prompt-'));
  const lines: string[] = [];
  try {
    for (const size of [10_000, 100_000]) {
      const vault = join(work, `notes-${size}`);
      execFileSync(join(repoRoot, 'build', 'bench', 'gen_vault'), [vault, '--notes', String(size)]);
      const app = await launchApp();
      try {
        await setUpWorkspace(app, vault, `${size}`);
        await app.browser.$('[role="treeitem"]').waitForExist({ timeout: 300_000 });
        await app.browser.waitUntil(() => app.inPage<boolean>('return window.__QUORVANE_APP__.tree.get().allFiles.length > 0;'), {
          timeout: 300_000,
        });
        const label = `${size.toLocaleString('en-US')} notes`;
        for (const question of QUESTIONS) {
          const figures = await app.inPage<{ prompt: number[]; search: number[]; chars: number; indexLines: number; files: number }>(
            `
            const { chat, ...session } = window.__QUORVANE_APP__;
            const turns = [{ role: 'user', content: args[0] }];
            const prompt = [];
            const search = [];
            let text = '';
            for (let i = 0; i < 6; i++) {
              let t = performance.now();
              text = await chat.buildPrompt(args[0], turns);
              if (i > 0) prompt.push(performance.now() - t);
              t = performance.now();
              await session.finder.searchVault(args[0], 12, 'chat');
              if (i > 0) search.push(performance.now() - t);
            }
            const index = text.slice(text.indexOf('## Vault index\\n'), text.indexOf('\\n\\n## Relevant note contents'));
            return { prompt, search, chars: text.length, indexLines: index.split('\\n').length - 1, files: session.tree.get().allFiles.length };
          `,
            question,
          );
          const ms = median(figures.prompt);
          const searchMs = median(figures.search);
          lines.push(
            `${label}  prompt for ${JSON.stringify(question).padEnd(30)} ${ms.toFixed(0).padStart(5)} ms   search alone ${searchMs
              .toFixed(0)
              .padStart(5)} ms   ratio ${(ms / searchMs).toFixed(2)}   prompt ${figures.chars.toLocaleString('en-US')} characters, index ${figures.indexLines.toLocaleString('en-US')} lines for ${figures.files.toLocaleString('en-US')} files`,
          );
          expect(ms).toBeGreaterThan(0);
          // The index budget, the note bodies' budget (which one note may overrun by its cap) and the openings.
          expect(figures.chars).toBeLessThan(40_000 + 72_000 + 6_000 + 4_000);
        }
      } finally {
        await app.stop();
      }
    }
  } finally {
    removeQuietly(work);
    process.stdout.write(`\n${lines.join('\n')}\n`);
  }
});
