// Starts the real quorvane binary under WebKitWebDriver with a private home,
// data folders and vault, and drives it from the page itself.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, rmSync, existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { remote } from 'webdriverio';

export const repoRoot = resolve(import.meta.dirname, '../..');
export const appBinary = process.env.QUORVANE_BINARY ?? join(repoRoot, 'build', 'quorvane');
export const artifactsDir = process.env.QUORVANE_E2E_ARTIFACTS ?? join(repoRoot, 'build', 'e2e-artifacts');

/**
 * The bound of a wait for something the app is expected to do. A wait ends as
 * soon as its state is seen, so this only decides how long a hang takes to be
 * called one; it is long so that a busy two-core machine never trips it.
 */
export const WAIT_MS = 30_000;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Polls `condition` until it answers something truthy, and answers that. A
 * condition that throws counts as not yet (an element the page is replacing,
 * say). Fails after `timeout` saying what was awaited and what was last seen.
 */
export async function waitFor<T>(
  condition: () => T | Promise<T>,
  { timeout = WAIT_MS, what }: { timeout?: number; what: string },
): Promise<Exclude<T, undefined | null | false>> {
  const until = Date.now() + timeout;
  let last: unknown;
  for (;;) {
    try {
      const value = await condition();
      if (value) return value as Exclude<T, undefined | null | false>;
      last = value;
    } catch (error) {
      last = error instanceof Error ? error.message : error;
    }
    if (Date.now() > until) {
      throw new Error(`timed out after ${timeout / 1000} s waiting for ${what} (last seen: ${JSON.stringify(last) ?? String(last)})`);
    }
    await sleep(50);
  }
}

export interface RunningApp {
  browser: WebdriverIO.Browser;
  home: string;
  /** The default vault of this private home ("Quorvane" in it). */
  vault: string;
  /** Invokes a command through the page's bridge; errors come back as { error }. */
  invoke(command: string, args?: Record<string, unknown>): Promise<{ value?: unknown; error?: string }>;
  // (An answer object must not carry a key named "error": the WebDriver client would take it for its own.)
  /** Runs an async function in the page, with the core client as `client`. */
  inPage<T>(body: string, ...args: unknown[]): Promise<T>;
  screenshot(name: string): Promise<void>;
  stop(): Promise<void>;
}

async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

async function waitForPort(port: number, child: ChildProcess, limitMs: number): Promise<void> {
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    try {
      const answer = await fetch(`http://127.0.0.1:${port}/status`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('WebKitWebDriver did not start listening');
}

/**
 * The page's pause after the last edit before its automatic save: mirrors
 * AUTOSAVE_DELAY_MS of the documents model (model/documents.ts).
 */
export const AUTOSAVE_DELAY_MS = 1500;

/**
 * Lets `delayMs` pass on the page's own clock, then makes two calls through
 * the bridge's serial queue (the disk thread, which answers in order). A
 * timer the page set before this call with a delay up to `delayMs` has fired
 * by then (the page runs timers of equal or shorter delay in the order they
 * were set), and a write it sent has reached the disk. Twice, because a save
 * held back for a disk read is sent only once that read is answered. For
 * proving that something does not happen, with the app's own delay.
 */
export async function outlastPageDelay(app: RunningApp, delayMs: number): Promise<void> {
  await app.inPage(
    `await new Promise((r) => setTimeout(r, args[0]));
     await client.getVaultPath();
     await client.getVaultPath();`,
    delayMs,
  );
}

/** Waits until the page has drawn two more frames: what its last state change shows is on screen. */
export async function pageDrawn(app: RunningApp): Promise<void> {
  await app.inPage('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
}

/** Makes `vaultPath` the one workspace, as a finished first run would, so the main window opens. */
export async function setUpWorkspace(app: RunningApp, vaultPath: string, name = 'Test'): Promise<void> {
  await app.inPage(
    `const now = Date.now();
     window.__QUORVANE_APP__.workspaces.completeSetup({ id: 'w1', name: args[1], vaultPath: args[0], createdAt: now,
       updatedAt: now, session: { tabs: [], activePath: null, previewPath: null } });`,
    vaultPath,
    name,
  );
}

/**
 * Makes a stand-in the home's system browser and mail program: it only notes
 * each address it is handed, so a test sees what the app sent outside
 * without starting a real browser. Set up before the app starts in `home`;
 * answers a reader of the addresses handed over so far, in order.
 */
export function recordOutsideOpens(home: string): () => string[] {
  const log = join(home, 'outside-opens.log');
  const opener = join(home, 'outside-opener.sh');
  writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  const applications = join(home, '.local/share/applications');
  mkdirSync(applications, { recursive: true });
  const schemes = ['http', 'https', 'mailto'].map((scheme) => `x-scheme-handler/${scheme}`);
  writeFileSync(
    join(applications, 'quorvane-test-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test opener\nNoDisplay=true\nExec=${opener} %u\nMimeType=${schemes.join(';')};\n`,
  );
  mkdirSync(join(home, '.config'), { recursive: true });
  writeFileSync(
    join(home, '.config/mimeapps.list'),
    `[Default Applications]\n${schemes.map((type) => `${type}=quorvane-test-opener.desktop`).join('\n')}\n`,
  );
  return () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((line) => line !== '') : []);
}

/** Whether a stand-in opener of `recordOutsideOpens(home)` is still running (started, its address not noted yet). */
export function outsideOpenerRunning(home: string): boolean {
  const opener = join(home, 'outside-opener.sh');
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').includes(opener)) return true;
    } catch {
      // gone meanwhile
    }
  }
  return false;
}

/** Removes a test home; WebKit's helpers may still be writing caches there as they exit. */
export function removeQuietly(path: string): void {
  try {
    rmSync(path, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  } catch {
    // a leftover temp folder is not a test failure
  }
}

export interface LaunchOptions {
  /** The private home (a new temporary one when absent; removed at stop only then). */
  home?: string;
  beforeSession?: () => void;
  /** More arguments for the app after "--automation" (paths to open, say). */
  args?: string[];
  /** Variables set for the app over the private home's. */
  env?: Record<string, string>;
  /** Where the app starts (relative paths in `args` are from here). */
  cwd?: string;
}

export async function launchApp(options: LaunchOptions = {}): Promise<RunningApp> {
  if (!existsSync(appBinary)) throw new Error(`No app binary at ${appBinary}: build first`);
  const home = options.home ?? mkdtempSync(join(tmpdir(), 'quorvane-e2e-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    ...options.env,
  };
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, cwd: options.cwd, stdio: ['ignore', 'ignore', 'pipe'] });
  let driverLog = '';
  driver.stderr?.on('data', (chunk) => (driverLog += String(chunk)));
  await waitForPort(port, driver, WAIT_MS);

  let browser: WebdriverIO.Browser;
  options.beforeSession?.();
  try {
    browser = await remote({
      hostname: '127.0.0.1',
      port,
      logLevel: 'error',
      connectionRetryTimeout: 4 * WAIT_MS,
      // What a wait on an element (waitForDisplayed and the like) allows when it names no bound.
      waitforTimeout: WAIT_MS,
      connectionRetryCount: 1,
      capabilities: {
        browserName: 'Quorvane',
        // Plain WebDriver: WebKitWebDriver refuses the BiDi capability webdriverio asks for by default.
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary: appBinary, args: ['--automation', ...(options.args ?? [])] },
      } as WebdriverIO.Capabilities,
    });
  } catch (error) {
    driver.kill();
    throw new Error(`Could not start the app under WebKitWebDriver: ${String(error)}\n${driverLog}`);
  }
  // The page is ready once the bridge and the client are in place.
  await browser.waitUntil(
    () => browser.execute(() => Boolean((window as any).__QUORVANE__ && (window as any).__QUORVANE_CLIENT__)),
    { timeout: 2 * WAIT_MS, timeoutMsg: 'the page never came up' },
  );
  // A script run in the page (inPage, invoke) may wait on the app for as long as any other wait.
  await browser.setTimeout({ script: 8 * WAIT_MS });

  const app: RunningApp = {
    browser,
    home,
    vault: join(home, 'Quorvane'),
    async invoke(command, args = {}) {
      return browser.executeAsync(
        (name: string, callArgs: Record<string, unknown>, done: (r: unknown) => void) => {
          (window as any).__QUORVANE__
            .invoke(name, callArgs)
            .then((value: unknown) => done({ value }), (error: unknown) => done({ failure: String(error) }));
        },
        command,
        args,
      ).then((answer: any) => ('failure' in answer ? { error: answer.failure } : { value: answer.value }));
    },
    async inPage<T>(body: string, ...args: unknown[]): Promise<T> {
      // Handed to the driver as the script's text, which it runs as it runs any script: the page's
      // policy allows no evaluation of strings of its own (no Function constructor here).
      const script = `const args = arguments[0]; const done = arguments[arguments.length - 1];
        const client = window.__QUORVANE_CLIENT__;
        (async () => { ${body}
        })().then((value) => done({ value }), (error) => done({ failure: error instanceof Error ? error.message : String(error) }));`;
      return browser.executeAsync(script, args).then((answer: any) => {
        if (answer && 'failure' in answer) throw new Error(answer.failure);
        return answer.value as T;
      });
    },
    async screenshot(name) {
      mkdirSync(artifactsDir, { recursive: true });
      // WebKit takes the picture at the next frame it presents; without a GPU the page is painted
      // directly and a still page presents none, so a dot no one sees keeps frames coming meanwhile.
      await browser.execute(() => {
        const dot = document.createElement('div');
        dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
        document.documentElement.appendChild(dot);
        let tick = 0;
        const timer = setInterval(() => (dot.style.opacity = String((tick++ % 2) * 0.01)), 16);
        setTimeout(() => (clearInterval(timer), dot.remove()), 3000);
      });
      await browser.saveScreenshot(join(artifactsDir, `${name.replace(/[^\w.-]+/g, '_')}.png`));
    },
    async stop() {
      try {
        await browser.deleteSession();
      } catch {
        // the app may already be gone
      }
      driver.kill();
      if (process.env.QUORVANE_E2E_DRIVER_LOG) process.stderr.write(driverLog);
      if (!options.home) removeQuietly(home);
    },
  };
  return app;
}

/** Every file under `root` with its text, by its path from `root`: what a test compares before and after. */
export function vaultTexts(root: string, folder = root): Record<string, string> {
  const files: Record<string, string> = {};
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) Object.assign(files, vaultTexts(root, path));
    else files[relative(root, path)] = readFileSync(path, 'utf8');
  }
  return files;
}

/** Every file under `root` outside hidden folders and names, by its path from `root`, sorted: the files a vault shows. */
export function filesOnDisk(root: string): string[] {
  const out: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      if (entry.name.startsWith('.')) continue;
      const full = join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else out.push(relative(root, full));
    }
  };
  walk(root);
  return out.sort();
}
