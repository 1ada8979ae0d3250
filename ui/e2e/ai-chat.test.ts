// The AI chat in the real window against a provider on this computer: the key
// set in Settings goes to the real keyring, models are listed, notes tagged by
// "@" and by dragging from the sidebar reach the prompt, proposed edits are
// previewed, approved and reverted on disk, failures and time-outs put the
// question back, and the chat survives a restart.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from './fake-provider';
import { launchApp, pageDrawn, removeQuietly, setUpWorkspace, waitFor, WAIT_MS, type RunningApp } from './harness';

const home = mkdtempSync(join(tmpdir(), 'quorvane-e2e-ai-'));
const vault = join(home, 'Notes');
const PLANS = '# Plans\n\nship the garden\n';
const KEY = 'sk-test-e2e-123';
// Short enough for a test to wait out; the app's own limit is minutes.
const TIME_LIMIT_MS = 4000;
let app: RunningApp;
let provider: FakeProvider;

const disk = (path: string) => readFileSync(join(vault, path), 'utf8');
const field = () => app.browser.$('textarea[aria-label="Question"]');
const fieldValue = async () => String(await field().getProperty('value'));
const card = (index: number) => app.browser.$$('.chat-edit-card')[index];
const session = <T>(expression: string) => app.inPage<T>(`return (${expression});`);

const launch = (): Promise<RunningApp> =>
  launchApp({ home, env: { QUORVANE_OPENAI_BASE_URL: provider.baseUrl, QUORVANE_AI_TIME_LIMIT_MS: String(TIME_LIMIT_MS) } });

/** Sets a select's value as a user's choice would, so the page hears its change. */
const choose = (selector: string, value: string) =>
  app.inPage(
    `const select = document.querySelector(args[0]);
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, args[1]);
     select.dispatchEvent(new Event('change', { bubbles: true }));`,
    selector,
    value,
  );

/** Drags a file from the vault sidebar with the pointer and lets go at `end`. */
async function dragTo(name: string, end: { x: number; y: number }) {
  const from = app.browser.$(`[role="treeitem"]*=${name}`);
  const a = await from.getLocation();
  const sa = await from.getSize();
  const start = { x: Math.round(a.x + 30), y: Math.round(a.y + sa.height / 2) };
  await app.browser
    .action('pointer')
    .move(start)
    .down({ button: 0 })
    .move({ x: start.x, y: start.y + 20, duration: 50 })
    .move({ ...end, duration: 200 })
    .up({ button: 0 })
    .perform();
}

async function dragToChat(name: string) {
  const target = field();
  const b = await target.getLocation();
  const sb = await target.getSize();
  await dragTo(name, { x: Math.round(b.x + sb.width / 2), y: Math.round(b.y + sb.height / 2) });
}

/** Empties the question field as a user would (the page keeps the field's text itself). */
async function clearField() {
  await field().click();
  await app.browser.keys(['Control', 'a']);
  await app.browser.keys('Backspace');
}

async function ask(question: string) {
  await field().addValue(question);
  await app.browser.keys('Enter');
}

const waitForChats = (count: number) =>
  app.browser.waitUntil(async () => provider.chats().length >= count, { timeout: WAIT_MS, timeoutMsg: `the provider never got question ${count}` });

const writeBlock = (value: unknown) => '```quorvane-write\n' + JSON.stringify(value) + '\n```';

beforeAll(async () => {
  mkdirSync(join(vault, 'ideas'), { recursive: true });
  writeFileSync(join(vault, 'Plans.md'), PLANS);
  writeFileSync(join(vault, 'Recipes.md'), 'soup with garden herbs\n');
  writeFileSync(join(vault, 'ideas/Garden.md'), 'raised beds by the fence\n');
  writeFileSync(join(vault, 'pic.png'), 'not really a picture');
  provider = await startFakeProvider(['gpt-4.1-fake', 'gpt-4o-fake']);
  app = await launch();
  // No key from an earlier test in the shared keyring.
  await app.invoke('set_ai_key', { key: '' });
  await setUpWorkspace(app, vault, 'AI');
  await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
});

afterAll(async () => {
  await app?.stop();
  await provider?.close();
  removeQuietly(home);
});

afterEach(async (context) => {
  if (context.task.result?.state === 'fail') await app.screenshot(`ai-chat-${context.task.name}`);
});

describe('the AI chat against a provider on this computer', () => {
  it('takes the provider and key in Settings → AI, keeps the key in the keyring and picks a listed model', async () => {
    await app.inPage('window.__QUORVANE_APP__.editor.setMainView("settings");');
    await app.browser.$('button.settings-nav-item=AI').click();
    await app.browser.$('#ai-provider').waitForDisplayed({ timeout: WAIT_MS });
    await choose('#ai-provider', 'openai');
    await app.browser.$('#ai-key').setValue(KEY);
    // The stored model is not listed: the first listed one replaces it.
    await app.browser.waitUntil(async () => (await app.browser.$('#ai-model').isEnabled()) && (await app.browser.$$('#ai-model option').length) === 2, {
      timeout: WAIT_MS,
      timeoutMsg: 'the models never came',
    });
    const first = String(await app.browser.$$('#ai-model option')[0].getProperty('value'));
    expect(['gpt-4o-fake', 'gpt-4.1-fake']).toContain(first);
    await app.browser.waitUntil(async () => (await session<string>('window.__QUORVANE_APP__.aiConfig.get().openaiModel')) === first, { timeout: WAIT_MS });
    const listing = provider.requests.filter((r) => r.path.startsWith('/v1/models')).at(-1)!;
    expect(listing.headers.authorization).toBe(`Bearer ${KEY}`);
    await app.screenshot('ai-settings-tab');

    expect((await app.invoke('get_ai_key')).value).toBe(KEY);
    const stored = JSON.parse((await session<string>('localStorage.getItem("quorvane.ai")')) ?? '{}');
    expect(stored).toMatchObject({ provider: 'openai', openaiModel: first });
    expect(stored).not.toHaveProperty('apiKey');
    await app.inPage('window.__QUORVANE_APP__.editor.setMainView("editor");');
  });

  it('asks with the open note and files tagged by "@" and by dragging, and shows the reply', async () => {
    await app.inPage('await window.__QUORVANE_APP__.editor.openFile("Plans.md", true);');
    await app.browser.$('[role="tab"]*=Plans.md').waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.keys(['Control', 'j']);
    await field().waitForDisplayed({ timeout: WAIT_MS });
    expect(await field().isFocused()).toBe(true);
    await app.screenshot('ai-chat-empty');

    await field().addValue('Compare @Gar');
    const suggestion = app.browser.$('div.chat-suggestion*=ideas/Garden.md');
    await suggestion.waitForDisplayed({ timeout: WAIT_MS });
    expect(await suggestion.getAttribute('aria-selected')).toBe('true');
    await app.browser.keys('Enter');
    await app.browser.$('.chat-input .chat-chip[title="ideas/Garden.md"]').waitForDisplayed({ timeout: WAIT_MS });
    expect(await fieldValue()).toBe('Compare ');
    await dragToChat('Recipes.md');
    await app.browser.$('.chat-input .chat-chip[title="Recipes.md"]').waitForDisplayed({ timeout: WAIT_MS });

    provider.queue({ text: `Here is a tidier plan.\n\n${writeBlock({ path: 'Plans.md', content: '# Plans\n\n- ship the garden\n- water daily\n' })}` });
    await ask('the plans');
    await waitForChats(1);
    const request = provider.chats()[0].body as { model: string; messages: { role: string; content: string }[] };
    expect(request.model).toBe(await session<string>('window.__QUORVANE_APP__.aiConfig.get().openaiModel'));
    const [system, question] = request.messages;
    expect(question).toEqual({ role: 'user', content: 'Compare the plans' });
    expect(system.role).toBe('system');
    expect(system.content).toContain('The user tagged these files for this message: ideas/Garden.md, Recipes.md. Prioritize them.');
    expect(system.content).toContain('## Vault index\n- ');
    for (const path of ['Plans.md', 'Recipes.md', 'ideas/Garden.md']) expect(system.content).toContain(`\n- ${path}`);
    expect(system.content).not.toContain('pic.png');
    const sections = system.content.split('## Relevant note contents\n')[1].split('\n\n---\n\n');
    expect(sections[0]).toBe(`### Plans.md\n_currently open_\n\n${PLANS}`);
    expect(sections.slice(1, 3).map((s) => s.split('\n').slice(0, 2).join('|'))).toEqual([
      '### ideas/Garden.md|_tagged by you for this chat_',
      '### Recipes.md|_tagged by you for this chat_',
    ]);

    await app.browser.$('div.chat-text*=Here is a tidier plan.').waitForDisplayed({ timeout: WAIT_MS });
    expect(await card(0).$('.chat-edit-summary').getProperty('textContent')).toBe('4 → 5 lines');
    const chips = await app.inPage<string[]>(`return [...document.querySelectorAll('.chat-turn.user .chat-chip')].map((chip) => chip.title);`);
    expect(chips).toEqual(['ideas/Garden.md', 'Recipes.md']);
  });

  it('previews an edit on disk, opened pinned in read mode, and reverts it', async () => {
    await card(0).$('button*=Preview').click();
    await app.browser.waitUntil(() => disk('Plans.md') === '# Plans\n\n- ship the garden\n- water daily\n', { timeout: WAIT_MS });
    await app.browser.$('.preview-banner').waitForDisplayed({ timeout: WAIT_MS });
    expect(await app.browser.$('.preview-banner').getProperty('textContent')).toContain('Review Plans.md below, then approve or revert.');
    await app.browser.$('[data-testid="markdown-reading"]').waitForDisplayed({ timeout: WAIT_MS });
    const state = await session<{ tabs: string[]; previewPath: string | null; activePath: string }>('window.__QUORVANE_APP__.editor.get()');
    expect(state.activePath).toBe('Plans.md');
    expect(state.tabs).toContain('Plans.md');
    expect(state.previewPath).toBeNull();
    expect(await card(0).$('.chat-edit-status').getProperty('textContent')).toContain('Reviewing');
    await app.screenshot('ai-chat-banner');

    await app.browser.$('.preview-banner').$('button*=Revert').click();
    await app.browser.$('.preview-banner').waitForExist({ reverse: true, timeout: WAIT_MS });
    expect(disk('Plans.md')).toBe(PLANS);
    expect(await app.browser.$$('.chat-edit-card').length).toBe(0);
  });

  it('sends the whole conversation; approves one proposal and creates then removes a new file with its new folders', async () => {
    const approved = '# Plans\n\nship the garden\nwater at dawn\n';
    provider.queue({
      text: `Two changes.\n${writeBlock([
        { path: 'Plans.md', content: approved },
        { path: 'ideas/2026/May/New idea.md', content: '# New idea\nfrom the chat' },
        { path: '../outside.md', content: 'never' },
      ])}`,
    });
    await ask('Add watering');
    await waitForChats(2);
    const { messages } = provider.chats()[1].body as { messages: { role: string; content: string }[] };
    expect(messages.map((m) => m.role)).toEqual(['system', 'user', 'assistant', 'user']);
    expect(messages[3].content).toBe('Add watering');
    await app.browser.waitUntil(async () => (await app.browser.$$('.chat-edit-card').length) === 3, { timeout: WAIT_MS });
    expect(await card(1).$('.chat-edit-summary').getProperty('textContent')).toBe('New file · 2 lines');
    expect(await card(2).$('.chat-edit-refusal').getProperty('textContent')).toBe('Refused: the path leads out of the vault.');
    expect(await card(2).$('button*=Preview').isExisting()).toBe(false);

    await card(0).$('button[aria-label="Show changes"]').click();
    await app.browser.$('.diff-dialog .monaco-diff-editor').waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.waitUntil(async () => (await app.browser.$$('.diff-dialog .view-line').length) > 0, { timeout: WAIT_MS });
    await app.screenshot('ai-chat-diff');
    await app.browser.keys('Escape');
    await app.browser.$('.diff-dialog').waitForExist({ reverse: true, timeout: WAIT_MS });

    await card(0).$('button*=Preview').click();
    await app.browser.waitUntil(() => disk('Plans.md') === approved, { timeout: WAIT_MS });
    await app.browser.$('.preview-banner').$('button*=Approve').click();
    await app.browser.$('.preview-banner').waitForExist({ reverse: true, timeout: WAIT_MS });
    expect(await card(0).$('.chat-edit-status').getProperty('textContent')).toContain('Approved');
    expect(disk('Plans.md')).toBe(approved);

    await card(1).$('button*=Preview').click();
    await app.browser.waitUntil(() => existsSync(join(vault, 'ideas/2026/May/New idea.md')), { timeout: WAIT_MS });
    expect(disk('ideas/2026/May/New idea.md')).toBe('# New idea\nfrom the chat');
    await app.browser.$('.preview-banner').waitForDisplayed({ timeout: WAIT_MS });
    await app.screenshot('ai-chat-cards');
    await app.browser.$('.preview-banner').$('button*=Revert').click();
    // The folders made for it go with it; the one that was there stays with its note.
    await app.browser.waitUntil(() => !existsSync(join(vault, 'ideas/2026')), { timeout: WAIT_MS, timeoutMsg: 'ideas/2026 was left behind' });
    expect(readdirSync(join(vault, 'ideas'))).toEqual(['Garden.md']);
    expect(disk('Plans.md')).toBe(approved);
    expect(existsSync(join(home, 'outside.md'))).toBe(false);
  });

  it('shows a provider error in red and a provider that never answers as a time-out, the question back each time', async () => {
    provider.queue({ status: 500, message: 'The fake provider is overloaded' });
    await ask('Why?');
    await app.browser.$('p.chat-error*=The fake provider is overloaded').waitForDisplayed({ timeout: WAIT_MS });
    expect(await fieldValue()).toBe('Why?');

    await clearField();
    provider.queue('stall');
    await ask('Slow one');
    await app.browser.$('.chat-thinking').waitForDisplayed({ timeout: WAIT_MS });
    expect(await app.browser.$('button[aria-label="Send (Enter)"]').isExisting()).toBe(false);
    await app.browser.$('p.chat-error*=did not answer within 4 seconds').waitForDisplayed({ timeout: TIME_LIMIT_MS + WAIT_MS });
    expect(await fieldValue()).toBe('Slow one');
    expect(await app.browser.$('.chat-thinking').isExisting()).toBe(false);
  });

  it('stops a question on request: back in the field at once, the request itself ended, its late end dropped', async () => {
    await clearField();
    provider.queue('stall');
    // Notes when each question the page sends to the core has its answer back, whatever it is.
    await app.inPage(`
      const client = window.__QUORVANE_APP__.client;
      const chat = client.aiChat.bind(client);
      window.__chatsEnded = 0;
      client.aiChat = (request) => {
        const answer = chat(request);
        answer.then(() => window.__chatsEnded++, () => window.__chatsEnded++);
        return answer;
      };
    `);
    await ask('Never mind');
    await app.browser.$('.chat-thinking').waitForDisplayed({ timeout: WAIT_MS });
    const stopped = () => provider.stalls().find(({ request }) => JSON.stringify(request.body).includes('Never mind'));
    await waitFor(() => stopped(), { what: 'the question to reach the provider' });
    const clicked = Date.now();
    await app.browser.$('button[aria-label="Stop"]').click();
    await app.browser.$('.chat-thinking').waitForExist({ reverse: true, timeout: WAIT_MS });
    expect(await fieldValue()).toBe('Never mind');
    const turns = (await app.browser.$$('.chat-turn')).length;
    // The provider sees the connection close at once, long before the time limit would end it.
    const endedAt = await waitFor(() => stopped()?.endedAt, { what: 'the app to close the stopped request' });
    console.log(`Stop: the provider saw the connection close ${endedAt - clicked} ms after the click was sent (limit 200 ms)`);
    expect(endedAt - clicked).toBeLessThanOrEqual(200);
    await waitFor(() => app.inPage<boolean>('return window.__chatsEnded > 0;'), { what: "the stopped question's end to come back to the page" });
    await pageDrawn(app);
    expect(await app.browser.$('p.chat-error').isExisting()).toBe(false);
    expect((await app.browser.$$('.chat-turn')).length).toBe(turns);
    expect(await fieldValue()).toBe('Never mind');
  });

  it('keeps the chat across a restart: reopened, and listed in the history', async () => {
    await app.stop();
    app = await launch();
    await app.browser.$('[role="tree"]').waitForDisplayed({ timeout: WAIT_MS });
    await app.browser.keys(['Control', 'j']);
    await field().waitForDisplayed({ timeout: WAIT_MS });
    // The saved chat as last written: the last unanswered question included.
    const turns = await app.browser.$$('.chat-turn');
    expect(turns.length).toBe(5);
    expect(await turns[4].$('.chat-text').getProperty('textContent')).toBe('Never mind');
    await app.browser.$('button[aria-label="Chat history"]').click();
    const row = app.browser.$('.chat-history-row.open');
    await row.waitForDisplayed({ timeout: WAIT_MS });
    expect(await row.$('.chat-history-title').getProperty('textContent')).toBe('Compare the plans');
    expect(await row.$('.chat-history-meta').getProperty('textContent')).toMatch(/ · 3 questions$/);
    await app.screenshot('ai-chat-history');
    await app.browser.keys('Escape');
    await app.browser.$('.chat-history').waitForExist({ reverse: true, timeout: WAIT_MS });
    expect(await field().isDisplayed()).toBe(true);
    await app.browser.keys('Escape');
    await field().waitForExist({ reverse: true, timeout: WAIT_MS });
  });

  it('opens the closed chat with a file dropped on the bottom of the main column, tagged, the focus in the field', async () => {
    const column = app.browser.$('[data-main-column]');
    const box = { ...(await column.getLocation()), ...(await column.getSize()) };
    await dragTo('Recipes.md', { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height - 60) });
    await app.browser.$('.chat-input .chat-chip[title="Recipes.md"]').waitForDisplayed({ timeout: WAIT_MS });
    expect(await field().isFocused()).toBe(true);
  });

  it('sends with an open note whose cut falls inside an emoji and half an emoji in the question', async () => {
    await app.browser.$('.chat-input .chat-chip[title="Recipes.md"] button[aria-label="Remove"]').click();
    // The 6000-unit cut of the open note falls between the two halves of the emoji.
    const note = 'a'.repeat(5999) + '\u{1F600}' + ' and more';
    writeFileSync(join(vault, 'Emoji.md'), note);
    await app.inPage('await window.__QUORVANE_APP__.tree.refresh(); await window.__QUORVANE_APP__.editor.openFile("Emoji.md", true);');
    await app.browser.$('[role="tab"]*=Emoji.md').waitForDisplayed({ timeout: WAIT_MS });
    // Half an emoji, as a paste cut short would leave it; no key types one.
    await app.inPage('window.__QUORVANE_APP__.chat.setInput("half \\ud83d");');
    await field().click();
    const before = provider.chats().length;
    provider.queue({ text: 'Both halves arrived.' });
    await app.browser.keys('End');
    await app.browser.keys('Enter');
    await waitForChats(before + 1);
    const { messages } = provider.chats()[before].body as { messages: { role: string; content: string }[] };
    expect(messages.at(-1)).toEqual({ role: 'user', content: 'half \ufffd' });
    const open = messages[0].content.split('## Relevant note contents\n')[1].split('\n\n---\n\n')[0];
    expect(open).toBe(`### Emoji.md\n_currently open_\n\n${'a'.repeat(5999)}\n… [truncated]`);
    await app.browser.$('div.chat-text*=Both halves arrived.').waitForDisplayed({ timeout: WAIT_MS });
    expect(await app.browser.$('p.chat-error').isExisting()).toBe(false);
  });

  it('stops taking in a reply past 8 MB and says so, the window answering while it streams in', async () => {
    await clearField();
    const total = 20 * 1024 * 1024;
    const roundTrip = async () => {
      const start = Date.now();
      await app.inPage('return document.querySelector(".chat-panel") !== null;');
      return Date.now() - start;
    };
    // The same round trip with nothing coming in, for comparison.
    const idle: number[] = [];
    for (let i = 0; i < 5; i++) idle.push(await roundTrip());
    provider.queue({ stream: total });
    await ask('A huge answer');
    await waitFor(() => provider.streams().length > 0, { what: 'the reply to start' });
    const stream = provider.streams().at(-1)!;
    // Round trips to the page while the reply comes: the window keeps answering.
    const trips: number[] = [];
    const error = app.browser.$('p.chat-error=The answer from OpenAI is larger than 8 MB; it was cut off there and not shown. Ask for a shorter answer.');
    await waitFor(
      async () => {
        const trip = await roundTrip();
        if (stream.closedAt === null || trips.length === 0) trips.push(trip);
        return error.isDisplayed();
      },
      { what: 'the message that the answer is too large' },
    );
    expect(trips.length).toBeGreaterThan(0);
    expect(stream.finished).toBe(false);
    expect(stream.sent).toBeLessThan(total);
    console.log(
      `20 MB reply: the app closed it after ${(stream.sent / 1024 / 1024).toFixed(1)} MB sent; ` +
        `${trips.length} page round trips meanwhile, longest ${Math.max(...trips)} ms (idle: longest ${Math.max(...idle)} ms of 5)`,
    );
    expect(await fieldValue()).toBe('A huge answer');
    expect(await app.browser.$$('div.chat-text*=xxxxxxxx').length).toBe(0);
  });

  it('says that no provider is set up beside the field, in view while the chat is scrolled to its start', async () => {
    await clearField();
    provider.queue({ text: Array.from({ length: 80 }, (_, i) => `line ${i + 1}`).join('\n') });
    await ask('A long answer, please');
    await app.browser.$('div.chat-text*=line 80').waitForDisplayed({ timeout: WAIT_MS });
    // The user scrolls up to read, then asks again with no provider chosen.
    await app.inPage('document.querySelector(".chat-messages").scrollTop = 0;');
    await app.inPage('await window.__QUORVANE_APP__.aiConfig.update({ provider: "off" });');
    try {
      await ask('And now?');
      const error = app.browser.$('p.chat-error=Configure a provider and API key in Settings → AI.');
      await error.waitForDisplayed({ timeout: WAIT_MS });
      const boxes = await app.inPage<{ panel: DOMRect; error: DOMRect; field: DOMRect; messages: DOMRect; scrolled: number; seen: boolean }>(`
        const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
        const error = document.querySelector('p.chat-error').getBoundingClientRect();
        const hit = document.elementFromPoint(error.x + 20, error.y + error.height / 2);
        return {
          panel: box('.chat-panel'), error: box('p.chat-error'), field: box('textarea[aria-label="Question"]'), messages: box('.chat-messages'),
          scrolled: document.querySelector('.chat-messages').scrollTop, seen: Boolean(hit && hit.closest('p.chat-error')),
        };`);
      expect(boxes.scrolled).toBe(0);
      expect(boxes.error.top).toBeGreaterThanOrEqual(boxes.messages.bottom - 1);
      expect(boxes.error.bottom).toBeLessThanOrEqual(boxes.field.top);
      expect(boxes.error.top).toBeGreaterThanOrEqual(boxes.panel.top);
      expect(boxes.error.bottom).toBeLessThanOrEqual(boxes.panel.bottom);
      expect(boxes.seen).toBe(true);
      await app.screenshot('ai-chat-not-configured');
    } finally {
      await app.inPage('await window.__QUORVANE_APP__.aiConfig.update({ provider: "openai" });');
    }
  });
});
