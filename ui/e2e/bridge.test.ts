import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, recordOutsideOpens, removeQuietly, repoRoot, waitFor, WAIT_MS, type RunningApp } from './harness';

let app: RunningApp;
const logo = join(repoRoot, 'ui/assets/quorvane.png');
const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-bridge-'));
const outsideOpens = recordOutsideOpens(home);
// The core's vault watcher reports changes at most once per this window (Timing::throttle in
// core/watcher/vault_watcher.hpp), a trailing report at its end, after a settle of 10 ms (kSettleMs).
const WATCHER_THROTTLE_MS = 400;
const WATCHER_SETTLE_MS = 10;

beforeAll(async () => {
  app = await launchApp({ home });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`bridge-${context.task.name}`);
});

// Loads an image in the page and reports its natural width, or "error".
const loadImage = (url: string) =>
  app.inPage<number | string>(
    `return await new Promise((done) => {
       const img = new Image();
       img.onload = () => done(img.naturalWidth);
       img.onerror = () => done('error');
       img.src = args[0];
     });`,
    url,
  );

describe('the window', () => {
  it('opens on the page, titled Quorvane, on the default vault', async () => {
    expect(await app.browser.getTitle()).toBe('Quorvane');
    expect(await app.browser.getUrl()).toBe('quorvane://app/index.html');
    expect(await app.browser.$('h1').getText()).toBe('Welcome to Quorvane');  // first run in a fresh home
    expect(await app.inPage('return await client.getVaultPath();')).toBe(app.vault);
    expect(existsSync(app.vault)).toBe(true);
    expect(await app.inPage('return client.isDesktop();')).toBe(true);
  });
});

describe('vault commands through the core client', () => {
  it('round-trips write, read, list, move and delete', async () => {
    const result = await app.inPage<Record<string, unknown>>(`
      const created = await client.writeFile('notes/a b#&é.md', 'line one\\nline two');
      const again = await client.writeFile('notes/a b#&é.md', 'changed');
      const text = await client.readFile('notes/a b#&é.md');
      const moved = await client.movePath('notes/a b#&é.md', 'archive/a.md');
      const files = await client.listFiles();
      const tree = await client.listTree();
      await client.deletePath('archive');
      const after = await client.listFiles();
      return { created, again, text, moved, files, tree, after };
    `);
    expect(result).toEqual({
      // A save answers the stamp it left, the base of the next save's check.
      created: { created: true, stamp: expect.stringMatching(/^17:\d+:\d+:\d+$/) },
      again: { created: false, stamp: expect.stringMatching(/^7:\d+:\d+:\d+$/) },
      text: 'changed',
      moved: 'archive/a.md',
      files: ['archive/a.md'],
      tree: [
        { name: 'archive', path: 'archive', type: 'folder', children: [{ name: 'a.md', path: 'archive/a.md', type: 'file' }] },
        { name: 'notes', path: 'notes', type: 'folder', children: [] },
      ],
      after: [],
    });
    expect(existsSync(join(app.vault, 'archive'))).toBe(false);
  });

  it('fails with the exact native error texts', async () => {
    writeFileSync(join(app.vault, 'one.md'), '1');
    writeFileSync(join(app.vault, 'two.md'), '2');
    const errors = await app.inPage<string[]>(`
      const out = [];
      for (const call of [
        () => client.readFile('../escape.md'),
        () => client.movePath('one.md', 'two.md'),
        () => client.readFile('missing.md'),
        () => client.movePath('one.md', ''),
      ]) {
        try { await call(); out.push('no error'); } catch (e) { out.push(e.message); }
      }
      return out;
    `);
    expect(errors).toEqual([
      'Path escapes vault directory',
      'A file or folder already exists at the destination',
      'No such file or directory (os error 2)',
      'from and to are required',
    ]);
    expect(readFileSync(join(app.vault, 'two.md'), 'utf8')).toBe('2');
    // The system's own text comes marked with its errno's name, for the page to put in its words; the core's sentences do not.
    const marks = await app.inPage<unknown[]>(`
      const out = [];
      for (const path of ['missing.md', '../escape.md']) {
        try { await client.readFile(path); out.push('no error'); } catch (e) { out.push(e.system); }
      }
      return out;
    `);
    expect(marks).toEqual(['ENOENT', null]);
  });

  it('refuses unknown commands and missing arguments at the bridge', async () => {
    expect(await app.invoke('no_such_command')).toEqual({ error: 'Command no_such_command not found' });
    expect(await app.invoke('List_Tree')).toEqual({ error: 'Command List_Tree not found' });
    expect(await app.invoke('write_file', { path: 'x.md' })).toEqual({
      error: 'Command write_file is missing its argument "content"',
    });
    expect(existsSync(join(app.vault, 'x.md'))).toBe(false);
  });

  it('answers hostile messages with an error that never quotes them, and keeps answering', async () => {
    const answers = await app.inPage<string[]>(`
      const channel = window.webkit.messageHandlers.quorvane;
      const out = [];
      for (const message of [
        '{"command":"read_file","args":{"path":"SECRET","x":' + '['.repeat(50000) + ']'.repeat(50000) + '}}',
        '{"command":"read_file","args":{"path":"SECRET","x":1e999}}',
        '{"command":"read_file","args":{"path":"SECRET',
        { command: 'read_file', args: { path: 'SECRET' } },
        '{"command":"read_file","args":{"path":5,"x":"SECRET"}}',
      ]) {
        try { await channel.postMessage(message); out.push('no error'); }
        catch (e) { out.push(typeof e === 'string' ? e : e.message); }
      }
      out.push(await client.getVaultPath());
      return out;
    `);
    expect(answers).toEqual([
      'Malformed message to the bridge: nested deeper than 64 levels',
      'Malformed message to the bridge: number out of range at line 1, column 56',
      'Malformed message to the bridge: parse error at line 1, column 46: syntax error while parsing value - invalid string: missing closing quote',
      'Malformed message to the bridge',
      'Argument "path" of command read_file must be a string',
      app.vault,
    ]);
  });

  it('answers several calls sent at once in the order they were sent', async () => {
    const order = await app.inPage<number[]>(`
      const done = [];
      const calls = [];
      for (let i = 0; i < 30; i++) {
        const call = i % 2 === 0 ? client.writeFile('order/' + i + '.md', String(i)) : client.listFiles();
        calls.push(call.then(() => done.push(i)));
      }
      await Promise.all(calls);
      return done;
    `);
    expect(order).toEqual([...Array(30).keys()]);
  });

  it('keeps answering while the folder picker waits for the user', async () => {
    await app.inPage('client.pickVaultFolder();');  // stays open: nobody answers the dialog
    await waitFor(
      () => {
        try {
          return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Choose vault folder$'], { encoding: 'utf8' }).trim() !== '';
        } catch {
          return false;  // none yet: xdotool exits 1
        }
      },
      { what: 'the folder picker to show' },
    );
    const result = await app.inPage<string>(
      `const listed = client.listFiles().then(() => 'answered');
       return await Promise.race([listed, new Promise((r) => setTimeout(() => r('held up'), args[0]))]);`,
      WAIT_MS,
    );
    expect(result).toBe('answered');
  });
});

describe('the vault-changed event', () => {
  it('reaches the page when another program writes into the vault', async () => {
    await app.inPage(`
      window.__changes = 0;
      window.__lastChangeAt = performance.now();
      window.__stopListening = client.onVaultChanged(() => { window.__changes++; window.__lastChangeAt = performance.now(); });
    `);
    // Reports of the earlier tests' writes are over: none has come for a whole throttle window.
    await waitFor(() => app.inPage<boolean>('return performance.now() - window.__lastChangeAt > args[0];', WATCHER_THROTTLE_MS + WATCHER_SETTLE_MS), {
      what: 'the watcher to go quiet',
    });
    await app.inPage('window.__changes = 0;');
    writeFileSync(join(app.vault, 'from-outside.md'), 'hello');
    await app.browser.waitUntil(async () => (await app.inPage<number>('return window.__changes;')) > 0, {
      timeout: WAIT_MS,
      timeoutMsg: 'no vault-changed event arrived',
    });
    await app.inPage('window.__stopListening();');
  });
});

describe('the vault-file scheme', () => {
  it('shows images of the current vault and refuses everything else', async () => {
    mkdirSync(join(app.vault, 'img dir'), { recursive: true });
    copyFileSync(logo, join(app.vault, 'img dir', 'leaf #1.png'));
    const url = await app.inPage<string>("return await client.assetUrl('img dir/leaf #1.png');");
    expect(url.startsWith('quorvane-vault://localhost/')).toBe(true);
    expect(await loadImage(url)).toBe(563);

    const outside = mkdtempSync(join(tmpdir(), 'quorvane-outside-'));
    copyFileSync(logo, join(outside, 'secret.png'));
    const outsideUrl = await app.inPage<string>('return window.__QUORVANE__.assetUrl(args[0]);', join(outside, 'secret.png'));
    expect(await loadImage(outsideUrl)).toBe('error');
    // ".." spelled with escapes climbs out too, and is refused the same way.
    const climbing = `quorvane-vault://localhost${encodeURI(app.vault)}/%2e%2e/${encodeURIComponent(outside.split('/').pop()!)}/secret.png`;
    expect(await loadImage(climbing)).toBe('error');
    expect(await loadImage(`quorvane-vault://localhost${encodeURI(app.vault)}/%00.png`)).toBe('error');
    // A link in the vault that leads out is refused; one that stays inside is shown.
    symlinkSync(join(outside, 'secret.png'), join(app.vault, 'linked out.png'));
    symlinkSync('img dir/leaf #1.png', join(app.vault, 'linked in.png'));
    // (The page cannot even ask for its address: abs_path refuses it.)
    await expect(app.inPage<string>("return await client.assetUrl('linked out.png');")).rejects.toThrow('Path escapes vault directory');
    expect(await loadImage(`quorvane-vault://localhost${encodeURI(join(app.vault, 'linked out.png'))}`)).toBe('error');
    expect(await loadImage(await app.inPage<string>("return await client.assetUrl('linked in.png');"))).toBe(563);
    // A named pipe answers an error at once instead of holding the window until something writes into it.
    execFileSync('mkfifo', [join(app.vault, 'pipe.png')]);
    expect(await loadImage(await app.inPage<string>("return await client.assetUrl('pipe.png');"))).toBe('error');
    expect(await app.inPage<number>('return 1 + 1;')).toBe(2);
    for (const name of ['linked out.png', 'linked in.png', 'pipe.png']) rmSync(join(app.vault, name));

    // After the vault moves to another folder, the old vault's files are refused.
    const other = mkdtempSync(join(tmpdir(), 'quorvane-other-'));
    copyFileSync(logo, join(other, 'there.png'));
    await app.inPage('await client.setVaultPath(args[0]);', other);
    // A fresh address for the same file, so the page's image cache cannot answer for the host.
    expect(await loadImage(`${url}?after-switch`)).toBe('error');
    expect(await loadImage(await app.inPage<string>("return await client.assetUrl('there.png');"))).toBe(563);
    await app.inPage('await client.setVaultPath(args[0]);', app.vault);
    rmSync(outside, { recursive: true, force: true });
    rmSync(other, { recursive: true, force: true });
  });
});

describe('navigation', () => {
  it('keeps the page in place when an outside link is clicked', async () => {
    await app.inPage(`
      const link = document.createElement('a');
      link.id = 'outside-link';
      link.href = 'https://example.com/';
      link.textContent = 'outside';
      document.body.appendChild(link);
      const opener = document.createElement('a');
      opener.id = 'new-window-link';
      opener.href = 'https://example.org/';
      opener.target = '_blank';
      opener.textContent = 'new window';
      document.body.appendChild(opener);
    `);
    await app.browser.$('#outside-link').click();
    await app.browser.$('#new-window-link').click();
    // Both went to the system browser (a stand-in noting them): the window has decided both.
    await waitFor(() => ['https://example.com/', 'https://example.org/'].every((address) => outsideOpens().includes(address)), {
      what: 'both addresses to reach the system browser',
    });
    expect(await app.browser.getUrl()).toBe('quorvane://app/index.html');
    expect((await app.browser.getWindowHandles()).length).toBe(1);
    expect(await app.inPage('return typeof window.__QUORVANE__.invoke;')).toBe('function');
  });
});
