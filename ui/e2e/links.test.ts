// Links of notes, clicked in the real window: the page is one document for
// the whole run, so no click, and no script, may replace it. Relative links
// in read mode open vault files; web and mail links reach the system browser
// (a stand-in that notes the addresses it is given); everything else does nothing.
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, outsideOpenerRunning, recordOutsideOpens, removeQuietly, setUpWorkspace, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-links-'));
const vault = join(home, 'Quorvane');
const outsideOpens = recordOutsideOpens(home);
let app: RunningApp;

const file = (rel: string) => join(vault, rel);
const disk = (rel: string) => readFileSync(file(rel), 'utf8');
const session = <T>(body: string, ...args: unknown[]) =>
  app.inPage<T>(`const session = window.__QUORVANE_APP__; ${body}`, ...args);

const DRAFT_TYPED = 'draft and words not yet saved';

const PREVIEW = `<html><head><title>links</title></head><body>
<p><a id="self" href="other.html" target="_self">self</a></p>
<p><a id="top" href="other.html" target="_top">top</a></p>
<p><a id="blank" href="other.html" target="_blank">blank</a></p>
<p><a id="plain" href="other.html">plain</a></p>
<p><a id="fragment" href="#end">fragment</a></p>
<p><a id="app-page" href="index.html" target="_self">a page the app has</a></p>
<p><a id="web-self" href="https://example.com/self" target="_self">web self</a></p>
<p><a id="web-top" href="https://example.com/top" target="_top">web top</a></p>
<p><a id="web-blank" href="https://example.com/blank" target="_blank">web blank</a></p>
<p><a id="web-plain" href="https://example.com/plain">web plain</a></p>
<p><a id="mail" href="mailto:someone@example.com" target="_top">mail</a></p>
<p id="end">end</p>
</body></html>`;

beforeAll(async () => {
  mkdirSync(file('notes/other'), { recursive: true });
  writeFileSync(
    file('notes/links.md'),
    ['# Links', '[go](other/page.md)', '[x](index.html)', '[q](?x=1)', '[f](#top)', '[up](../../out.md)', '[web](https://example.com/read)', ''].join('\n'),
  );
  writeFileSync(file('notes/other/page.md'), '# Other page\n');
  // Where "../../out.md" would land if climbing stopped at the vault root.
  writeFileSync(file('out.md'), 'not to be opened');
  writeFileSync(file('draft.md'), 'draft');
  writeFileSync(file('page.html'), PREVIEW);
  writeFileSync(file('other.html'), '<p id="other">other page</p>');
  app = await launchApp({ home });
  await setUpWorkspace(app, vault, 'Links');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });

  // Unsaved words in another open note; their automatic save waits, as it does while a question is open.
  await session('session.editor.setFileViewMode("edit"); await session.editor.openFile("draft.md", true);');
  const lines = app.browser.$('[data-testid="editor"] .view-lines');
  await lines.waitForDisplayed({ timeout: WAIT_MS });
  await app.browser.waitUntil(async () => (await lines.getText()) === 'draft', { timeout: WAIT_MS });
  await session('window.__releaseDraft = session.documents.hold(["draft.md"]);');
  await lines.click();
  await app.browser.keys(['Control', 'End']);
  for (const key of ' and words not yet saved') await app.browser.keys([key]);
  await app.browser.waitUntil(async () => (await session('return session.documents.textOf("draft.md");')) === DRAFT_TYPED, {
    timeout: WAIT_MS,
    timeoutMsg: 'the typed words never reached the note',
  });

  // Anything that replaced the page would take this with it.
  await app.browser.execute(() => {
    (window as any).__sameDocument = 'kept';
  });
});

afterAll(async () => {
  await app?.stop();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`links-${context.task.name}`);
});

/** The application is still the page it was, on `activePath`, with the draft's words unsaved in it. */
async function expectAppInPlace(activePath: string) {
  expect(await app.browser.execute(() => (window as any).__sameDocument)).toBe('kept');
  expect(await app.browser.getUrl()).toBe('quorvane://app/index.html');
  expect(await session('return session.editor.get().activePath;')).toBe(activePath);
  expect(await session('return session.editor.get().tabs.includes("draft.md");')).toBe(true);
  expect(await session('return session.documents.textOf("draft.md");')).toBe(DRAFT_TYPED);
  expect(await session('return session.documents.stateOf("draft.md");')).toBe('dirty');
  expect(disk('draft.md')).toBe('draft');
}

let markers = 0;

/**
 * Runs `step`, then answers the addresses handed to the system browser meanwhile. The end of
 * the step is marked by a click on a web link of the page's own: the window decides the
 * navigations asked of it in order, so once the marker's address has reached the stand-in
 * browser, and no stand-in is still running, whatever the step asked for has been decided,
 * and anything it sent outside has been noted.
 */
async function opensDuring(step: () => Promise<void>, expected: number): Promise<string[]> {
  const before = outsideOpens().length;
  await step();
  if (expected > 0) {
    await app.browser.waitUntil(async () => outsideOpens().length >= before + expected, {
      timeout: WAIT_MS,
      timeoutMsg: 'nothing reached the system browser',
    });
  }
  const marker = `https://example.com/end-of-step-${++markers}`;
  await app.inPage(
    `const link = document.createElement('a');
     link.id = 'end-of-step';
     link.href = args[0];
     link.textContent = 'end of step';
     link.style.cssText = 'position:fixed;left:40%;top:40%;z-index:2147483647;padding:8px;background:#fff';
     document.body.appendChild(link);`,
    marker,
  );
  try {
    await app.browser.$('#end-of-step').click();
    await app.browser.waitUntil(async () => outsideOpens().includes(marker) && !outsideOpenerRunning(home), {
      timeout: WAIT_MS,
      timeoutMsg: 'the end-of-step link did not reach the system browser',
    });
  } finally {
    await app.inPage("document.getElementById('end-of-step')?.remove();");
  }
  const opened = outsideOpens().slice(before);
  return opened.slice(0, opened.indexOf(marker));
}

async function showLinksNote() {
  await session('session.editor.setFileViewMode("read"); await session.editor.openFile("notes/links.md", true);');
  const reading = app.browser.$('[data-testid="markdown-reading"]');
  await reading.waitForDisplayed({ timeout: WAIT_MS });
  await app.browser.waitUntil(async () => (await reading.$('h1').getProperty('textContent')) === 'Links', { timeout: WAIT_MS });
  return reading;
}

describe('relative links in read mode', () => {
  it('a link to a note of the vault opens that note, as a wiki link would', async () => {
    const reading = await showLinksNote();
    expect(await opensDuring(() => reading.$('a=go').click(), 0)).toEqual([]);
    await app.browser.waitUntil(async () => (await session('return session.editor.get().activePath;')) === 'notes/other/page.md', {
      timeout: WAIT_MS,
      timeoutMsg: 'the linked note did not open',
    });
    await app.browser.waitUntil(
      async () => (await app.browser.$('[data-testid="markdown-reading"] h1').getProperty('textContent')) === 'Other page',
      { timeout: WAIT_MS },
    );
    await expectAppInPlace('notes/other/page.md');
  });

  it.each([
    ['x', 'a page the vault does not hold'],
    ['q', 'a query on the note itself'],
    ['f', 'a fragment of the note itself'],
    ['up', 'a file above the vault root'],
  ])('[%s] (%s) does nothing', async (label) => {
    const reading = await showLinksNote();
    expect(await opensDuring(() => reading.$(`a=${label}`).click(), 0)).toEqual([]);
    await expectAppInPlace('notes/links.md');
  });

  it('a web link goes to the system browser and the page stays', async () => {
    const reading = await showLinksNote();
    expect(await opensDuring(() => reading.$('a=web').click(), 1)).toEqual(['https://example.com/read']);
    await expectAppInPlace('notes/links.md');
  });
});

describe('the window after the first load', () => {
  it.each([
    ['a reload', 'location.reload()'],
    ['the page with a query', "location.href = '?x=1'"],
    ['the page itself', "location.assign('quorvane://app/index.html')"],
    ['another page of the app', "location.href = 'quorvane://app/other.html'"],
    ['a blank document', "location.href = 'about:blank'"],
    ['a blob', "location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' }))"],
    ['a vault file', "location.href = 'quorvane-vault://localhost' + encodeURI(args[0])"],
    ['a local file', "location.href = 'file://' + encodeURI(args[0])"],
    ['a web address, without a click', "location.href = 'https://example.com/scripted'"],
  ])('a script sending the page to %s changes nothing and opens nothing', async (_, script) => {
    await session('session.editor.setFileViewMode("read"); await session.editor.openFile("notes/links.md", true);');
    const opened = await opensDuring(async () => {
      // Later, so that the script call has returned when the navigation starts.
      await app.inPage(`setTimeout(() => { ${script}; }, 0);`, file('draft.md'));
    }, 0);
    expect(opened).toEqual([]);
    await expectAppInPlace('notes/links.md');
  });
});

describe('links in the HTML preview', () => {
  async function clickInPreview(id: string) {
    const frame = app.browser.$('[data-testid="html-preview"]');
    await frame.waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.switchFrame(await frame.getElement());
    try {
      await app.browser.$(`#${id}`).click();
    } finally {
      await app.browser.switchFrame(null);
    }
  }

  /** The preview frame still shows the preview's own document. */
  async function expectPreviewInPlace() {
    const frame = app.browser.$('[data-testid="html-preview"]');
    await app.browser.switchFrame(await frame.getElement());
    try {
      expect(await app.browser.execute(() => document.URL)).toBe('about:srcdoc');
      expect(await app.browser.$('#self').getProperty('textContent')).toBe('self');
      expect(await app.browser.$('#other').isExisting()).toBe(false);
    } finally {
      await app.browser.switchFrame(null);
    }
  }

  it.each([
    ['self', []],
    ['top', []],
    ['blank', []],
    ['plain', []],
    ['fragment', []],
    ['app-page', []],
    ['web-self', ['https://example.com/self']],
    ['web-top', ['https://example.com/top']],
    ['web-blank', ['https://example.com/blank']],
    ['web-plain', ['https://example.com/plain']],
    ['mail', ['mailto:someone@example.com']],
  ])('#%s opens %j and nothing else', async (id, expected) => {
    await session('session.editor.setFileViewMode("read"); await session.editor.openFile("page.html", true);');
    expect(await opensDuring(() => clickInPreview(id), expected.length)).toEqual(expected);
    await expectPreviewInPlace();
    await expectAppInPlace('page.html');
  });
});
