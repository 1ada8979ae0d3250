// What the real window may fetch from the web, against a server on this
// computer that notes every request: the page itself connects nowhere but its
// own scheme and the vault's, and an HTML note loads nothing from the web
// (stylesheet, import, background, image, srcset, poster, SVG image, font)
// until the user clicks "Load remote content" for it.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-remote-'));
const vault = join(home, 'Notes');
// A 1×1 PNG, for every image the server is asked for.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
let app: RunningApp;
let server: Server;
let origin = '';
const requests: string[] = [];

const REMOTE = ['/linked.css', '/imported.css', '/background.png', '/img.png', '/srcset.png', '/poster.png', '/svg.png', '/font.woff2'];

function note(): string {
  return `<!doctype html><html><head><title>remote</title>
<link rel="stylesheet" href="${origin}/linked.css">
<style>@import url("${origin}/imported.css");
@font-face { font-family: Remote; src: url(${origin}/font.woff2); }
#bg { background: url(${origin}/background.png); width: 20px; height: 20px; }
#font { font-family: Remote, sans-serif; }</style>
</head><body>
<div id="bg"></div>
<p id="font">set in a web font</p>
<img id="img" src="${origin}/img.png" width="10" height="10">
<img id="srcset" srcset="${origin}/srcset.png 1x" width="10" height="10">
<video poster="${origin}/poster.png" width="20" height="20"></video>
<svg width="20" height="20"><image href="${origin}/svg.png" width="20" height="20"/></svg>
<img id="local" src="pixel.png">
<p><a href="${origin}/clicked-only">a link, followed only when clicked</a></p>
</body></html>`;
}

beforeAll(async () => {
  server = createServer((request, response) => {
    requests.push(request.url ?? '');
    const css = request.url?.endsWith('.css');
    response.writeHead(200, { 'Content-Type': css ? 'text/css' : request.url?.endsWith('.woff2') ? 'font/woff2' : 'image/png', 'Access-Control-Allow-Origin': '*' });
    response.end(css ? '#bg { outline: 1px solid rgb(1, 2, 3); }' : PIXEL);
  });
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', listening));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  mkdirSync(vault, { recursive: true });
  writeFileSync(join(vault, 'remote.html'), note());
  writeFileSync(join(vault, 'pixel.png'), PIXEL);
  writeFileSync(join(vault, 'code.ts'), 'export const answer: number = 42; // a comment\n');
  writeFileSync(join(vault, 'picture.md'), '# Picture\n\nWords *in* a **note**.\n');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Remote');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  await new Promise((closed) => server?.close(closed));
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`remote-content-${context.task.name}`);
});

const arrived = (path: string) => requests.includes(path);

describe('the page', () => {
  it('runs its editor, its colours and its read mode under its policy without one refusal', async () => {
    await app.inPage(`
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
      window.__QUORVANE_APP__.editor.setFileViewMode('edit');
      await window.__QUORVANE_APP__.editor.openFile('code.ts', true);`);
    const lines = app.browser.$('[data-testid="editor"] .view-lines');
    await lines.waitForDisplayed({ timeout: WAIT_MS });
    // Coloured: the language's tokens came (more than one token class in the line).
    await app.browser.waitUntil(
      () => app.inPage<boolean>(`return new Set([...document.querySelectorAll('[data-testid="editor"] .view-line span span')].map((s) => s.className)).size > 1;`),
      { timeout: WAIT_MS, timeoutMsg: 'the code was never coloured' },
    );
    await app.inPage('window.__QUORVANE_APP__.theme.setThemeId("paper");');
    await app.inPage(`window.__QUORVANE_APP__.editor.setFileViewMode('read'); await window.__QUORVANE_APP__.editor.openFile('picture.md', true);`);
    await app.browser.waitUntil(
      () => app.inPage<boolean>(`return document.querySelector('[data-testid="markdown-reading"] h1')?.textContent === 'Picture';`),
      { timeout: WAIT_MS, timeoutMsg: 'the note never showed in read mode' },
    );
    expect(await app.inPage<string[]>('return window.__violations;')).toEqual([]);
    await app.inPage('window.__QUORVANE_APP__.theme.setThemeId("carbon");');
  });

  it('cannot connect to a server, while an image it shows may come from one', async () => {
    const refused = await app.inPage<string[]>(
      `const refused = [];
       await fetch(args[0] + '/fetch').then(() => {}, () => refused.push('fetch'));
       await new Promise((done) => {
         const request = new XMLHttpRequest();
         request.onerror = () => (refused.push('xhr'), done());
         request.onload = done;
         try { request.open('GET', args[0] + '/xhr'); request.send(); } catch { refused.push('xhr'); done(); }
       });
       try { new WebSocket(args[0].replace('http', 'ws') + '/socket').onerror = () => {}; } catch { refused.push('socket'); }
       navigator.sendBeacon(args[0] + '/beacon', 'x');
       return refused;`,
      origin,
    );
    // A beacon is only queued; it is refused on its way out, which the server below sees.
    expect(refused).toEqual(['fetch', 'xhr', 'socket']);
    // An image is let through (the read mode's "Load remote images"): once it has arrived, anything
    // asked for before it would have arrived too.
    await app.inPage(`new Image().src = args[0] + '/after.png';`, origin);
    await app.browser.waitUntil(async () => arrived('/after.png'), { timeout: WAIT_MS, timeoutMsg: 'the image never arrived' });
    expect(requests.filter((path) => ['/fetch', '/xhr', '/socket', '/beacon'].includes(path))).toEqual([]);
    // The refusals were the policy's, heard as such (so an empty list above means none happened).
    const violations = await app.inPage<string[]>('return window.__violations;');
    expect(violations).toContain(`connect-src ${origin}/fetch`);
  });
});

describe('an HTML note with web content', () => {
  it('loads nothing from the web until "Load remote content", then all of it', async () => {
    requests.length = 0;
    // Every load of the preview's frame, seen from the page (the frame itself runs no script).
    await app.inPage(`
      window.__previewLoads = 0;
      new MutationObserver(() => {
        const frame = document.querySelector('[data-testid="html-preview"]');
        if (frame && !frame.__counted) {
          frame.__counted = true;
          frame.addEventListener('load', () => window.__previewLoads++);
        }
      }).observe(document.body, { childList: true, subtree: true });
      window.__QUORVANE_APP__.editor.setFileViewMode('read');
      await window.__QUORVANE_APP__.editor.openFile('remote.html', true);`);
    const bar = app.browser.$('.html-preview-remote');
    await bar.waitForDisplayed({ timeout: WAIT_MS });
    expect(await bar.$('span').getProperty('textContent')).toBe('Content from the web in this note is not loaded, so no server learns that it was opened.');
    // The frame's load comes once its stylesheets and images have come or failed.
    await app.browser.waitUntil(async () => (await app.inPage<number>('return window.__previewLoads;')) >= 1, {
      timeout: WAIT_MS,
      timeoutMsg: 'the preview never finished loading',
    });
    // The page's own image after it, as a marker: what the frame asked for would be here first.
    await app.inPage(`new Image().src = args[0] + '/marker.png';`, origin);
    await app.browser.waitUntil(async () => arrived('/marker.png'), { timeout: WAIT_MS, timeoutMsg: 'the marker never arrived' });
    expect(requests.filter((path) => path !== '/marker.png')).toEqual([]);
    await app.screenshot('remote-content-held');

    await bar.$('button=Load remote content').click();
    await app.browser.waitUntil(async () => REMOTE.every(arrived), {
      timeout: WAIT_MS,
      timeoutMsg: `only ${requests.join(', ')} arrived`,
    });
    expect(await bar.isExisting()).toBe(false);
    expect(arrived('/clicked-only')).toBe(false);
    await app.screenshot('remote-content-loaded');
  });
});
