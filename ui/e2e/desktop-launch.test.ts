// "quorvane PATH" from the desktop: paths handed to the page, one instance per
// data folder, and the window coming back as it was left. The launches here
// are plain ones of the real binary (no WebDriver) except the first test's.
import { execFileSync, spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { appBinary, launchApp, removeQuietly, repoRoot, waitFor, WAIT_MS } from './harness';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface Home {
  dir: string;
  env: NodeJS.ProcessEnv;
  log: string;
}

const cleanups: Array<() => Promise<void> | void> = [];
afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
});

function privateHome(): Home {
  const dir = mkdtempSync(join(tmpdir(), 'quorvane-e2e-launch-'));
  const log = join(dir, 'opened.log');
  const env = {
    ...process.env,
    HOME: dir,
    XDG_DATA_HOME: join(dir, '.local/share'),
    XDG_CONFIG_HOME: join(dir, '.config'),
    XDG_CACHE_HOME: join(dir, '.cache'),
    QUORVANE_LOG_OPENED: log,
  };
  for (const folder of [env.XDG_DATA_HOME, env.XDG_CONFIG_HOME, env.XDG_CACHE_HOME]) mkdirSync(folder, { recursive: true });
  cleanups.push(() => removeQuietly(dir));
  return { dir, env, log };
}

// The running instance's bus name: the base id and the FNV-1a hash of the data folder, as the host derives it.
function appIdFor(home: Home): string {
  const folder = `${realpathSync(home.env.XDG_DATA_HOME!)}/quorvane`;
  let hash = 0x811c9dc5;
  for (const byte of Buffer.from(folder, 'utf8')) hash = Math.imul(hash ^ byte, 16777619) >>> 0;
  return `com.quorvane.app.d${hash.toString(16).padStart(8, '0')}`;
}

function busHasName(name: string): boolean {
  const names = execFileSync(
    'gdbus',
    ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames'],
    { encoding: 'utf8' },
  );
  return names.includes(`'${name}'`);
}

const logLines = (home: Home) => (existsSync(home.log) ? readFileSync(home.log, 'utf8').split('\n').filter(Boolean) : []);

// Processes of this very binary whose HOME is `home`: what a user would see running.
function instancesIn(home: Home): number[] {
  const binary = realpathSync(appBinary);
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== binary) continue;
      if (readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home.dir}`)) found.push(Number(entry));
    } catch {
      // gone meanwhile, or a zombie
    }
  }
  return found;
}

interface Launched {
  child: ChildProcess;
  exited: Promise<number | null>;
  stderr: () => string;
}

function launchPlain(home: Home, args: string[], options: { cwd?: string; env?: NodeJS.ProcessEnv } = {}): Launched {
  const child = spawn(appBinary, args, { env: options.env ?? home.env, cwd: options.cwd ?? home.dir, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr?.on('data', (chunk) => (stderr += String(chunk)));
  const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
  cleanups.push(async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await exited;
    }
  });
  return { child, exited, stderr: () => stderr };
}

const xdotool = (...args: string[]) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

async function windowOf(pid: number): Promise<string> {
  return waitFor(() => {
    try {
      return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '^Quorvane$').split('\n')[0] || undefined;
    } catch {
      return undefined;  // none yet: xdotool exits 1
    }
  }, { what: `a window of process ${pid}` });
}

function geometry(window: string): { x: number; y: number; width: number; height: number } {
  const fields = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', window).split('\n').map((line) => line.split('=') as [string, string]),
  );
  return { x: Number(fields.X), y: Number(fields.Y), width: Number(fields.WIDTH), height: Number(fields.HEIGHT) };
}

// Presses the window's close button; the page has nothing unsaved, so the app ends by itself.
async function closeGracefully(app: Launched): Promise<void> {
  execFileSync(join(repoRoot, 'build', 'x11_close_window'), ['Quorvane'], { env: process.env });
  const code = await Promise.race([app.exited, sleep(WAIT_MS).then(() => 'still running')]);
  expect(code, app.stderr()).toBe(0);
}

// As the harness's launcher, with launch arguments of our own and the app started in `cwd`.
/** The app driven through WebKitWebDriver in `home`, started with `args` from `cwd`. */
async function launchAutomation(home: Home, args: string[], cwd: string) {
  const extra = Object.fromEntries(
    ['QUORVANE_LOG_OPENED', 'QUORVANE_AUTOMATION_UNIQUE'].flatMap((name) => (home.env[name] ? [[name, home.env[name]!]] : [])),
  );
  const app = await launchApp({ home: home.dir, args, cwd, env: extra });
  cleanups.push(() => app.stop());
  return app.browser;
}


// Runs `body` as an async function in the page of `browser`. The script's text
// goes to the driver whole: the page's policy lets it evaluate no strings.
function inPageOf(browser: WebdriverIO.Browser) {
  return <T>(body: string) =>
    browser.executeAsync(
      `const done = arguments[arguments.length - 1];
       (async () => { ${body} })().then(done, (e) => done({ failure: String(e) }));`,
    ) as Promise<T>;
}
describe('launching from the desktop', () => {
  it('answers --version and refuses unknown options without a display or a session bus', () => {
    const env: NodeJS.ProcessEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const version = spawnSync(appBinary, ['--version'], { env, encoding: 'utf8', timeout: WAIT_MS });
    expect(version.status).toBe(0);
    expect(version.stdout).toBe('0.2.0\n');
    const unknown = spawnSync(appBinary, ['--frobnicate'], { env, encoding: 'utf8', timeout: WAIT_MS });
    expect(unknown.status).toBe(2);
    expect(unknown.stderr).toContain('unknown option --frobnicate');
  });

  it('queues the paths it was started with, resolved, and hands each out once with what it is', async () => {
    const home = privateHome();
    const folder = join(home.dir, 'Launch vault');
    mkdirSync(join(folder, 'notes'), { recursive: true });
    writeFileSync(join(folder, 'notes/a.md'), '# a');
    const missing = join(home.dir, 'gone #1.md');
    // As a file manager passes them: a folder, a path relative to where it was run, a file:// address.
    const browser = await launchAutomation(home, [folder, 'notes/a.md', pathToFileURL(missing).href], folder);
    const expected = [
      { path: folder, kind: 'folder' },
      { path: join(folder, 'notes/a.md'), kind: 'file' },
      { path: missing, kind: 'missing' },
    ];
    const take = () =>
      browser.executeAsync((done: (r: unknown) => void) => {
        (window as any).__QUORVANE_CLIENT__.takeOpenedPaths().then(done, (e: unknown) => done(String(e)));
      });

    const first = await take();
    // The page takes them itself once it is up; whoever asked first got them all, once.
    await waitFor(() => logLines(home).filter((line) => line.startsWith('taken')).length === 3, { what: 'the paths taken' });
    expect(logLines(home)).toEqual([
      ...expected.map((e) => `opened\t${e.path}`),
      ...expected.map((e) => `taken\t${e.kind}\t${e.path}`),
    ]);
    if ((first as unknown[]).length > 0) expect(first).toEqual(expected);
    expect(await take()).toEqual([]);
  });

  it('runs once per data folder: a second launch hands its path over and leaves', async () => {
    const home = privateHome();
    const vault = join(home.dir, 'Vault');
    mkdirSync(vault);
    writeFileSync(join(vault, 'note.md'), 'hello');
    const first = launchPlain(home, [vault]);
    const id = appIdFor(home);
    await waitFor(() => busHasName(id) || first.child.exitCode !== null, { what: `${id} on the session bus` });
    expect(first.child.exitCode, first.stderr()).toBeNull();
    await windowOf(first.child.pid!);

    const started = Date.now();
    const second = launchPlain(home, ['note.md'], { cwd: vault });  // relative to the second launch's folder
    const code = await Promise.race([second.exited, sleep(WAIT_MS).then(() => 'still running')]);
    expect(code, second.stderr()).toBe(0);
    const note = join(vault, 'note.md');
    await waitFor(() => logLines(home).includes(`opened\t${note}`), { what: 'the first instance got the note' });
    const queued = Date.now() - started;
    // "open-requested" sends the running page for it at once.
    await waitFor(() => logLines(home).includes(`taken\tfile\t${note}`), { what: 'the page took the note' });
    console.log(`second launch to the path queued in the running instance: ${queued} ms; to the page taking it: ${Date.now() - started} ms`);
    expect(logLines(home).filter((line) => line.startsWith('opened'))).toEqual([`opened\t${vault}`, `opened\t${note}`]);
    expect(instancesIn(home)).toEqual([first.child.pid]);

    // A plain second launch only brings the window forward.
    const again = launchPlain(home, []);
    expect(await Promise.race([again.exited, sleep(WAIT_MS).then(() => 'still running')])).toBe(0);
    expect(instancesIn(home)).toEqual([first.child.pid]);

    // Another home is another user as far as we know: its own instance.
    const other = privateHome();
    const third = launchPlain(other, [vault]);
    await waitFor(() => busHasName(appIdFor(other)) || third.child.exitCode !== null, { what: 'the other home\'s instance on the bus' });
    await windowOf(third.child.pid!);
    expect(third.child.exitCode, third.stderr()).toBeNull();
    expect(instancesIn(home)).toEqual([first.child.pid]);
    expect(instancesIn(other)).toEqual([third.child.pid]);
    expect(logLines(other)).toEqual([`opened\t${vault}`]);
  }, 8 * WAIT_MS);

  it('opens what it is handed in the page: a folder as a new workspace, a later note in the same window, a missing path told', async () => {
    const home = privateHome();
    home.env.QUORVANE_AUTOMATION_UNIQUE = '1';
    const vault = join(home.dir, 'Garden notes');
    mkdirSync(join(vault, 'beds'), { recursive: true });
    writeFileSync(join(vault, 'beds/tomatoes.md'), '# Tomatoes\n\nStake them early.\n');
    writeFileSync(join(vault, 'index.md'), '# Index\n');
    // The first start of this home: no workspace yet, so the folder becomes the first one.
    const browser = await launchAutomation(home, [vault], home.dir);
    const page = inPageOf(browser);
    await browser.$('[role="treeitem"]*=index.md').waitForDisplayed({ timeout: WAIT_MS });
    const workspace = await page<{ name: string; vaultPath: string; count: number }>(
      `const { workspace, store } = window.__QUORVANE_APP__.workspaces.get();
       return { name: workspace.name, vaultPath: workspace.vaultPath, count: store.workspaces.length };`,
    );
    expect(workspace).toEqual({ name: 'Garden notes', vaultPath: vault, count: 1 });

    const started = Date.now();
    const second = launchPlain(home, ['beds/tomatoes.md'], { cwd: vault });
    expect(await Promise.race([second.exited, sleep(WAIT_MS).then(() => 'still running')]), second.stderr()).toBe(0);
    await browser.$('[role="tab"]*=tomatoes.md').waitForDisplayed({ timeout: WAIT_MS });
    console.log(`second launch to the note's tab showing in the running window: ${Date.now() - started} ms`);
    const state = await page<{ tabs: string[]; activePath: string; previewPath: string | null }>(
      'return window.__QUORVANE_APP__.editor.get();',
    );
    expect(state).toMatchObject({ activePath: 'beds/tomatoes.md', previewPath: null });
    expect(state.tabs).toContain('beds/tomatoes.md');
    expect(instancesIn(home)).toHaveLength(1);

    const missing = join(home.dir, 'nowhere.md');
    const third = launchPlain(home, [missing]);
    expect(await Promise.race([third.exited, sleep(WAIT_MS).then(() => 'still running')])).toBe(0);
    await browser.$('.notice').waitForDisplayed({ timeout: WAIT_MS });
    expect(await browser.$('.notice-text').getProperty('textContent')).toBe(`Cannot open ${missing}: there is no file or folder there.`);
    expect(await page<number>('return window.__QUORVANE_APP__.workspaces.get().store.workspaces.length;')).toBe(1);
  }, 8 * WAIT_MS);

  it('claims no folders: "Show in Files" that would reach only Quorvane says so, and a file in no workspace is shown, its folder a workspace only when asked', async () => {
    const home = privateHome();
    home.env.QUORVANE_AUTOMATION_UNIQUE = '1';
    // This desktop opens folders and plain text with Quorvane, as an entry that claimed them made it do.
    const applications = join(home.env.XDG_DATA_HOME!, 'applications');
    mkdirSync(applications, { recursive: true });
    writeFileSync(
      join(applications, 'com.quorvane.app.desktop'),
      `[Desktop Entry]\nType=Application\nName=Quorvane\nExec=${appBinary} %U\nMimeType=text/markdown;text/plain;inode/directory;\n`,
    );
    writeFileSync(
      join(home.env.XDG_CONFIG_HOME!, 'mimeapps.list'),
      '[Default Applications]\ninode/directory=com.quorvane.app.desktop\ntext/plain=com.quorvane.app.desktop\n',
    );
    const vault = join(home.dir, 'Notes');
    mkdirSync(vault);
    writeFileSync(join(vault, 'index.md'), '# Index\n');
    writeFileSync(join(vault, 'report.pdf'), '%PDF-1.4\n');
    const todo = join(home.dir, 'todo.txt');
    writeFileSync(todo, 'milk\neggs\n');
    mkdirSync(join(home.dir, 'Music'));
    writeFileSync(join(home.dir, 'Music/song.md'), 'la la');

    const browser = await launchAutomation(home, [vault], home.dir);
    const page = inPageOf(browser);
    const workspaces = () => page<string[]>('return window.__QUORVANE_APP__.workspaces.get().store.workspaces.map((w) => w.vaultPath);');
    await browser.$('[role="treeitem"]*=index.md').waitForDisplayed({ timeout: WAIT_MS });

    // "Show in Files" would hand the folder back to Quorvane: it says so instead, and nothing is handed over.
    await browser.$('[role="treeitem"]*=report.pdf').click();
    await browser.$('button=Show in Files').click();
    const notice = browser.$('.notice-text');
    await notice.waitForDisplayed({ timeout: WAIT_MS });
    expect(await notice.getText()).toBe(
      'No file manager could show it: this desktop opens folders with Quorvane itself. Choose a file manager as the app for folders in the system settings.',
    );
    expect(logLines(home).filter((line) => line.startsWith('opened'))).toEqual([`opened\t${vault}`]);

    // The desktop opens ~/todo.txt with Quorvane: shown where it is, in the same window, and the home is no workspace.
    execFileSync('gio', ['open', todo], { env: home.env });
    const shown = browser.$('[data-testid="outside-file"]');
    await shown.waitForDisplayed({ timeout: WAIT_MS });
    expect(await shown.$('.note-path').getProperty('textContent')).toBe(todo);
    await browser.waitUntil(async () => (await browser.$('[data-testid="outside-text"]').isExisting()), { timeout: WAIT_MS, timeoutMsg: 'the text did not show' });
    expect(await browser.$('[data-testid="outside-text"]').getProperty('textContent')).toBe('milk\neggs\n');
    expect(await workspaces()).toEqual([vault]);
    expect(await browser.$('[role="treeitem"]*=Music').isExisting()).toBe(false);
    expect(instancesIn(home)).toHaveLength(1);
    expect(readFileSync(todo, 'utf8')).toBe('milk\neggs\n');

    // Only the user's word makes its folder a workspace, with the file open in it.
    await shown.$('button=Open its folder as a workspace').click();
    await browser.$('[role="tab"]*=todo.txt').waitForDisplayed({ timeout: WAIT_MS });
    expect(await workspaces()).toEqual([vault, home.dir]);
    expect(await page<string>('return window.__QUORVANE_APP__.workspaces.get().workspace.vaultPath;')).toBe(home.dir);
    expect(await page<string | null>('return window.__QUORVANE_APP__.editor.get().activePath;')).toBe('todo.txt');
    expect(await browser.$('[data-testid="outside-file"]').isExisting()).toBe(false);

    // An address with no file on this computer is refused in words.
    const web = launchPlain(home, ['https://example.com/notes/a.md']);
    expect(await Promise.race([web.exited, sleep(WAIT_MS).then(() => 'still running')]), web.stderr()).toBe(0);
    await browser.waitUntil(
      async () => (await browser.$('.notice-text').getText()) === 'Cannot open https://example.com/notes/a.md: Quorvane opens only files and folders on this computer.',
      { timeout: WAIT_MS, timeoutMsg: 'the address was not refused in words' },
    );
    expect(await workspaces()).toEqual([vault, home.dir]);
  }, 8 * WAIT_MS);

  it('a folder handed over at start opens with no tabs but its own, and the workspace shown before keeps its saved tabs', async () => {
    const home = privateHome();
    const first = join(home.dir, 'First');
    const second = join(home.dir, 'Second');
    for (const [folder, files] of [[first, ['a.md', 'b.md']], [second, ['c.md']]] as const) {
      mkdirSync(folder, { recursive: true });
      for (const name of files) writeFileSync(join(folder, name), `# ${name}\n`);
    }
    const page = <T>(app: Awaited<ReturnType<typeof launchApp>>, body: string) => app.inPage<T>(`const s = window.__QUORVANE_APP__; ${body}`);
    let app = await launchApp({ home: home.dir, args: [first] });
    const firstApp = app;
    // Stopped below; this only stops it when the test fails first.
    cleanups.push(() => firstApp.stop().catch(() => {}));
    await app.browser.$('[role="treeitem"]*=a.md').waitForDisplayed({ timeout: WAIT_MS });
    await page(app, 'await s.editor.openFile("a.md", true); await s.editor.openFile("b.md", true);');
    await waitFor(
      async () => JSON.stringify(await page(app, 'return s.workspaces.get().workspace.session.tabs;')) === '["a.md","b.md"]',
      { what: 'the tabs were not saved' },
    );
    await app.stop();

    app = await launchApp({ home: home.dir, args: [second] });
    cleanups.push(() => app.stop());
    await app.browser.$('[role="treeitem"]*=c.md').waitForDisplayed({ timeout: WAIT_MS });
    await waitFor(async () => (await page<string>(app, 'return s.workspaces.get().workspace.vaultPath;')) === second, { what: 'the folder was not opened' });
    // Past the moment the previous workspace's note would have opened, and the session save after it.
    await app.browser.$('[role="treeitem"]*=c.md').click();
    await waitFor(async () => (await page<string | null>(app, 'return s.editor.get().activePath;')) === 'c.md', { what: 'c.md did not open' });
    const saved = await page<{ vaultPath: string; session: { tabs: string[] } }[]>(app, 'return s.workspaces.get().store.workspaces;');
    expect(saved.find((w) => w.vaultPath === first)?.session.tabs).toEqual(['a.md', 'b.md']);
    expect(await page<string[]>(app, 'return s.editor.get().tabs;')).not.toContain('a.md');
    expect(await page<string[]>(app, 'return s.editor.get().tabs;')).not.toContain('b.md');
    expect(await page<string | null>(app, 'return s.editor.get().openError;')).toBeNull();
  }, 8 * WAIT_MS);

  it('starts as a lone instance when there is no session bus', async () => {
    const home = privateHome();
    const app = launchPlain(home, [home.dir], { env: { ...home.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' } });
    await windowOf(app.child.pid!);
    expect(app.child.exitCode, app.stderr()).toBeNull();
    await waitFor(() => logLines(home).includes(`opened\t${home.dir}`), { what: 'the path queued' });
  });

  it('comes back at the size and place it was left, fitted to the screen', async () => {
    const home = privateHome();
    const record = join(home.env.XDG_CONFIG_HOME!, 'quorvane/window.json');
    let app = launchPlain(home, []);
    let window = await windowOf(app.child.pid!);
    expect(geometry(window)).toMatchObject({ width: 1280, height: 800 });  // the first start's size

    xdotool('windowsize', window, '1100', '700');
    xdotool('windowmove', window, '150', '120');
    // Written once the window is still, before it closes.
    const moved = JSON.stringify({ width: 1100, height: 700, x: 150, y: 120, maximized: false });
    const written = () => (existsSync(record) ? readFileSync(record, 'utf8').trim() : '');
    await waitFor(() => written() === moved, { what: 'the record written' }).catch(() => expect(written()).toBe(moved));
    await closeGracefully(app);

    app = launchPlain(home, []);
    window = await windowOf(app.child.pid!);
    expect(geometry(window)).toEqual({ x: 150, y: 120, width: 1100, height: 700 });
    await closeGracefully(app);

    // A record from a larger screen, placed where no screen is now: shrunk to this one (1600x1000), placed on it.
    writeFileSync(record, JSON.stringify({ width: 5000, height: 4000, x: 9000, y: 9000, maximized: false }));
    app = launchPlain(home, []);
    window = await windowOf(app.child.pid!);
    const fitted = geometry(window);
    expect(fitted).toMatchObject({ width: 1600, height: 1000 });
    expect(fitted.x >= 0 && fitted.y >= 0 && fitted.x + fitted.width <= 1600 && fitted.y + fitted.height <= 1000).toBe(true);
    await closeGracefully(app);

    // Maximised when it was left: asked of the window system before the window shows.
    writeFileSync(record, JSON.stringify({ width: 1000, height: 700, maximized: true }));
    app = launchPlain(home, []);
    window = await windowOf(app.child.pid!);
    const state = execFileSync('xprop', ['-id', window, '_NET_WM_STATE'], { encoding: 'utf8' });
    expect(state).toContain('_NET_WM_STATE_MAXIMIZED_VERT');
    expect(state).toContain('_NET_WM_STATE_MAXIMIZED_HORZ');
    await closeGracefully(app);

    // Damage means the defaults, and the minimum size holds.
    writeFileSync(record, '{"width": 300, "height": 200');
    app = launchPlain(home, []);
    window = await windowOf(app.child.pid!);
    expect(geometry(window)).toMatchObject({ width: 1280, height: 800 });
    await closeGracefully(app);
    writeFileSync(record, JSON.stringify({ width: 300, height: 200 }));
    app = launchPlain(home, []);
    window = await windowOf(app.child.pid!);
    expect(geometry(window)).toMatchObject({ width: 800, height: 560 });
    await closeGracefully(app);
  }, 12 * WAIT_MS);
});
