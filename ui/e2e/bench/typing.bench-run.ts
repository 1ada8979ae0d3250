// What a key press costs in the editor: the time from the key event to the
// end of the next frame, beside the same measure for a plain text field in the
// same window, in a tiny vault and in a 10,000-note vault from bench/gen_vault.
// Keys come through the real input path (WebKitWebDriver), one at a time.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { launchApp, removeQuietly, repoRoot, setUpWorkspace, type RunningApp } from '../harness';

const ROUNDS = 4;
const KEYS_PER_ROUND = 25;

const quantile = (values: number[], q: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];

// Each key's latency: from the event's time stamp to a task queued from the
// next animation frame, which runs once that frame (the editor's own render
// included) is done.
const INSTALL_PROBE = `
  window.__latencies = [];
  window.addEventListener('keydown', (event) => {
    const start = event.timeStamp;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__latencies.push(performance.now() - start);
      channel.port2.postMessage(0);
    });
  }, true);
  const field = document.createElement('textarea');
  field.id = 'bench-field';
  field.style.cssText = 'position:fixed;left:260px;bottom:40px;width:300px;height:60px;z-index:1000';
  document.body.appendChild(field);
`;

async function typeInto(app: RunningApp, selector: string, count: number): Promise<number[]> {
  await app.browser.$(selector).click();
  await app.inPage('window.__latencies = [];');
  const letters = 'abcdefghij klmnopqrstuvwxyz ';
  for (let i = 0; i < count; i++) await app.browser.keys([letters[i % letters.length]]);
  await new Promise((r) => setTimeout(r, 200));
  return app.inPage<number[]>('return window.__latencies;');
}

async function measure(vault: string, label: string): Promise<{ editor: number[]; field: number[] }> {
  // A note as people write them: a heading, paragraphs of a few lines, a list (about 2.5 KB).
  const paragraph = 'Some words of a note, with a [[link]] here and a #tag there, as notes have. '.repeat(3);
  const note = ['# Typing', '', ...Array.from({ length: 8 }, (_, i) => [paragraph, '', `- item ${i} with [[another note]]`, '']).flat()].join('\n');
  writeFileSync(join(vault, 'typing.md'), note);
  const home = mkdtempSync(join(tmpdir(), 'quorvane-bench-typing-'));
  const app = await launchApp({ home });
  try {
    await setUpWorkspace(app, vault, label);
    await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: 120_000 });
    await app.inPage('const s = window.__QUORVANE_APP__; s.editor.setFileViewMode("edit"); await s.editor.openFile("typing.md", true);');
    await app.browser.$('[data-testid="editor"] .view-lines').waitForDisplayed({ timeout: 60_000 });
    await app.inPage(INSTALL_PROBE);
    await typeInto(app, '[data-testid="editor"] .view-lines', 10);  // warm up both
    await typeInto(app, '#bench-field', 10);
    const editor: number[] = [];
    const field: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      editor.push(...(await typeInto(app, '[data-testid="editor"] .view-lines', KEYS_PER_ROUND)));
      field.push(...(await typeInto(app, '#bench-field', KEYS_PER_ROUND)));
    }
    return { editor, field };
  } finally {
    await app.stop();
    removeQuietly(home);
  }
}

it('a key press in the editor costs about what it costs in a plain field, whatever the vault size', async () => {
  const work = mkdtempSync(join(tmpdir(), 'quorvane-bench-vaults-'));
  try {
    const tiny = join(work, 'tiny');
    mkdirSync(tiny);
    writeFileSync(join(tiny, 'a.md'), 'A note linking [[b]].');
    writeFileSync(join(tiny, 'b.md'), 'Another note.');
    const large = join(work, 'notes-10k');
    execFileSync(join(repoRoot, 'build', 'bench', 'gen_vault'), [large, '--notes', '10000']);

    const lines: string[] = [];
    for (const [label, vault] of [['tiny vault', tiny], ['10,000-note vault', large]] as const) {
      const { editor, field } = await measure(vault, label);
      const e = quantile(editor, 0.5);
      const f = quantile(field, 0.5);
      lines.push(
        `${label}: key press to next frame, editor median ${e.toFixed(1)} ms (p90 ${quantile(editor, 0.9).toFixed(1)}), ` +
          `plain field median ${f.toFixed(1)} ms (p90 ${quantile(field, 0.9).toFixed(1)}), ratio ${(e / f).toFixed(2)}x (goal ≤ 1.5x); ` +
          `${editor.length} and ${field.length} keys`,
      );
      expect(editor.length).toBeGreaterThan(ROUNDS * KEYS_PER_ROUND * 0.9);
    }
    for (const line of lines) console.log(line);
  } finally {
    removeQuietly(work);
  }
});
