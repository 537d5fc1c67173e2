// One thin adapter per browser engine, so that the cases run unchanged in each:
// Chromium and Firefox through puppeteer-core (DevTools protocol and WebDriver
// BiDi), WebKitGTK through selenium-webdriver and WebKitWebDriver. Every
// browser is the system's own; nothing is downloaded.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

export const engineNames = ['chromium', 'firefox', 'webkit'];

const chromiumBinary = '/usr/bin/chromium';
const firefoxBinary = '/usr/bin/firefox-esr';
const webkitDriverBinary = '/usr/bin/WebKitWebDriver';
const miniBrowserBinary = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const xvfbBinary = '/usr/bin/Xvfb';

// What each engine needs on this system, with the Debian package that brings it.
const requirements = {
  chromium: [[chromiumBinary, 'chromium']],
  firefox: [[firefoxBinary, 'firefox-esr']],
  webkit: [
    [webkitDriverBinary, 'webkit2gtk-driver'],
    [miniBrowserBinary, 'libwebkit2gtk-4.1-0 (MiniBrowser)'],
    [xvfbBinary, 'xvfb'],
  ],
};

export function missingPrograms(engine) {
  return requirements[engine]
    .filter(([file]) => !fs.existsSync(file))
    .map(([file, pkg]) => `${file} (Debian package ${pkg})`);
}

// Resolves `promise`, or rejects with `what` once `ms` have passed.
export function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const partialName = /\.(crdownload|part|download|wkdownload)$/;

// The files in `folder` (and its subfolders, but not hidden ones), name ->
// size; `partial` tells whether a browser is still writing one (under a
// suffix of its own; Firefox also puts an empty file of the final name there).
function savedFiles(folder) {
  const found = new Map();
  let partial = false;
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.name.startsWith('.')) continue;
      if (entry.isDirectory()) walk(full);
      else if (partialName.test(entry.name)) partial = true;
      else found.set(full, fs.statSync(full).size);
    }
  };
  walk(folder);
  return { found, partial };
}

// Downloads land in `folder`. `forget()` removes what came so far, so that a
// browser which would add " (1)" to a name it has seen saves under the name
// the page gave; `take(ms)` waits up to `ms` for a file saved since and
// complete (no partial file, the same size twice), and returns
// { name, bytes } (null when none came).
function downloadWatcher(folder) {
  return {
    folder,
    async take(ms) {
      const end = Date.now() + ms;
      let last = null;
      for (;;) {
        const { found, partial } = savedFiles(folder);
        const sizes = JSON.stringify([...found]);
        if (found.size > 0 && !partial && sizes === last) {
          const file = [...found.keys()][0];
          return { name: path.basename(file), bytes: fs.readFileSync(file) };
        }
        last = partial ? null : sizes;
        if (Date.now() > end) return null;
        await sleep(100);
      }
    },
    forget() {
      const { found } = savedFiles(folder);
      for (const file of found.keys()) fs.rmSync(file);
    },
  };
}

// Names puppeteer's keyboard and selenium's Key share for the keys the cases press.
const seleniumKeyNames = { Tab: 'TAB', Enter: 'ENTER', ' ': 'SPACE', Space: 'SPACE', ArrowDown: 'ARROW_DOWN', ArrowUp: 'ARROW_UP', Escape: 'ESCAPE', Home: 'HOME', End: 'END' };

// The page calls every adapter offers; `fn` in evaluate is a function run in
// the page with the JSON-able `args`.
function puppeteerAdapter(engine, browser, page, downloads) {
  return {
    engine,
    downloads,
    // Firefox gets the key events puppeteer sends over WebDriver BiDi, but
    // they set off no default action: Space does not toggle a checkbox, Enter
    // does not press a button or follow a link (the page's own key handlers
    // do run). The keyboard case then clicks the focused control instead.
    keysActivateControls: engine !== 'firefox',
    // Chromium grants the clipboard to an origin on request, Firefox to
    // every page under its testing preference; a test can read it back.
    clipboardReadable: true,
    async allowClipboard(origin) {
      if (engine === 'chromium') await browser.defaultBrowserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    },
    goto: (url) => page.goto(url, { waitUntil: 'load' }),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    async setFiles(selector, files) {
      const input = await page.$(selector);
      if (input === null) throw new Error(`no element ${selector}`);
      await input.uploadFile(...files);
    },
    async click(selector) {
      await page.click(selector);
    },
    async press(key) {
      await page.keyboard.press(key === 'Space' ? ' ' : key);
    },
    async setWidth(width) {
      await page.setViewport({ width, height: 900 });
    },
    async screenshot(file) {
      await page.evaluate(twoFrames);
      await page.screenshot({ path: file });
    },
    async close() {
      await browser.close().catch(() => {});
    },
  };
}

// Resolves after two animation frames, so that a screenshot shows what the
// last change drew.
function twoFrames() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));
}

function chromiumArgs(profile) {
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
    '--window-size=1200,900',
  ];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

async function launchChromium(puppeteer, scratch) {
  const profile = fs.mkdtempSync(path.join(scratch, 'chromium-profile-'));
  const folder = fs.mkdtempSync(path.join(scratch, 'chromium-downloads-'));
  const browser = await puppeteer.launch({
    executablePath: chromiumBinary,
    headless: false, // the flag is in chromiumArgs
    args: chromiumArgs(profile),
    defaultViewport: { width: 1200, height: 900 },
  });
  const page = (await browser.pages())[0] ?? (await browser.newPage());
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  return puppeteerAdapter('chromium', browser, page, downloadWatcher(folder));
}

async function launchFirefox(puppeteer, scratch) {
  const profile = fs.mkdtempSync(path.join(scratch, 'firefox-profile-'));
  const folder = fs.mkdtempSync(path.join(scratch, 'firefox-downloads-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: firefoxBinary,
    headless: true,
    userDataDir: profile,
    defaultViewport: { width: 1200, height: 900 },
    extraPrefsFirefox: {
      'browser.download.folderList': 2,
      'browser.download.dir': folder,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.alwaysOpenPanel': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'browser.helperApps.neverAsk.saveToDisk': 'text/plain,application/octet-stream,application/zip',
      // navigator.clipboard.readText without the paste prompt.
      'dom.events.testing.asyncClipboard': true,
    },
  });
  const page = (await browser.pages())[0] ?? (await browser.newPage());
  // The launch option alone leaves Firefox's page at its window's size.
  await page.setViewport({ width: 1200, height: 900 });
  return puppeteerAdapter('firefox', browser, page, downloadWatcher(folder));
}

// A free loopback port, for a server that cannot be given port 0.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb and WebKitWebDriver (with the MiniBrowser it starts) run in process
// groups of their own, ended when this process ends however it does, so that
// a test stopped by its time-out leaves none of them behind.
const groups = new Set();
function spawnGroup(program, args, options) {
  const child = spawn(program, args, { ...options, detached: true });
  groups.add(child.pid);
  child.on('exit', () => groups.delete(child.pid));
  return child;
}
function endGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // already gone
  }
}
process.on('exit', () => groups.forEach((pid) => endGroup(pid, 'SIGKILL')));
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(1));

// Starts Xvfb on a display number it picks itself; resolves to { display, stop }.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawnGroup(xvfbBinary, ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let errors = '';
    xvfb.stderr.on('data', (data) => (errors += data));
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it gave a display: ${errors.trim()}`)));
    let number = '';
    xvfb.stdio[3].on('data', (data) => {
      number += data;
      if (number.includes('\n')) {
        xvfb.removeAllListeners('exit');
        resolve({
          display: `:${number.trim()}`,
          stop: () =>
            new Promise((done) => {
              if (xvfb.exitCode !== null) return done();
              xvfb.on('exit', () => done());
              endGroup(xvfb.pid, 'SIGTERM');
            }),
        });
      }
    });
  });
}

async function launchWebKit(selenium, scratch) {
  const { Builder, Key, By } = selenium.webdriver;
  // MiniBrowser saves downloads under $HOME without asking: give it a home of its own.
  const home = fs.mkdtempSync(path.join(scratch, 'webkit-home-'));
  const xvfb = await startXvfb();
  const port = await freePort();
  const env = { ...process.env, HOME: home, DISPLAY: xvfb.display, XDG_DOWNLOAD_DIR: path.join(home, 'Downloads') };
  delete env.WAYLAND_DISPLAY;
  const driverProcess = spawnGroup(webkitDriverBinary, [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let driverErrors = '';
  driverProcess.stderr.on('data', (data) => (driverErrors += data));
  const stopAll = async () => {
    endGroup(driverProcess.pid, 'SIGTERM');
    await xvfb.stop();
  };
  let driver;
  try {
    const capabilities = {
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: miniBrowserBinary, args: ['--automation'] },
    };
    // Without a display the session never starts, and nothing says why.
    driver = await withTimeout(
      (async () => {
        for (let tries = 0; ; tries++) {
          try {
            return await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
          } catch (error) {
            // The driver may not listen yet.
            if (tries > 40 || !/ECONNREFUSED/.test(String(error))) throw error;
            await sleep(100);
          }
        }
      })(),
      30000,
      `WebKit session start (WebKitWebDriver on ${xvfb.display})`,
    );
    await driver.manage().window().setRect({ width: 1200, height: 900 }).catch(() => {});
  } catch (error) {
    await stopAll();
    throw new Error(`${error.message}${driverErrors ? `\n${driverErrors.trim()}` : ''}`);
  }
  const downloads = downloadWatcher(home);
  let windowWidth = 1200;
  return {
    engine: 'webkit',
    downloads,
    keysActivateControls: true,
    // Reading the clipboard asks the user in WebKit: the tests check the
    // page's fallback there.
    clipboardReadable: false,
    allowClipboard: async () => {},
    // After about 16 downloads in one window, WebKitGTK stops running its
    // animation frames there: each page gets a window of its own.
    async goto(url) {
      const old = await driver.getWindowHandle();
      await driver.switchTo().newWindow('window');
      const fresh = await driver.getWindowHandle();
      await driver.switchTo().window(old);
      await driver.close();
      await driver.switchTo().window(fresh);
      await driver.manage().window().setRect({ width: windowWidth, height: 900 }).catch(() => {});
      await driver.get(url);
    },
    // selenium runs a script body: the function is sent as its source.
    evaluate: async (fn, ...args) => {
      const body = `const done = arguments[arguments.length - 1];
        Promise.resolve((${fn.toString()}).apply(null, ${JSON.stringify(args)}))
          .then((value) => done({ value }), (error) => done({ error: String(error && error.stack || error) }));`;
      const result = await driver.executeAsyncScript(body);
      if (result && result.error) throw new Error(result.error);
      return result ? result.value : undefined;
    },
    async setFiles(selector, files) {
      const input = await driver.findElement(By.css(selector));
      await input.sendKeys(files.join('\n'));
    },
    async click(selector) {
      await (await driver.findElement(By.css(selector))).click();
    },
    async press(key) {
      await driver.actions().sendKeys(Key[seleniumKeyNames[key] ?? key] ?? key).perform();
    },
    // The window's frame may keep it wider than asked; the page reports innerWidth.
    async setWidth(width) {
      windowWidth = width;
      await driver.manage().window().setRect({ width, height: 900 }).catch(() => {});
    },
    async screenshot(file) {
      await driver.executeAsyncScript(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
      fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
    },
    async close() {
      await withTimeout(driver.quit(), 10000, 'WebKit session end').catch(() => {});
      await stopAll();
    },
  };
}

// Starts `engine` with its modules (see loadModules); throws with what is missing.
export async function launch(engine, modules, scratch) {
  const missing = missingPrograms(engine);
  if (missing.length > 0) throw new Error(`${engine}: missing ${missing.join(', ')}`);
  if (engine === 'chromium') return withTimeout(launchChromium(modules.puppeteer, scratch), 60000, 'Chromium start');
  if (engine === 'firefox') return withTimeout(launchFirefox(modules.puppeteer, scratch), 60000, 'Firefox start');
  if (engine === 'webkit') return launchWebKit(modules.selenium, scratch);
  throw new Error(`unknown engine ${engine}`);
}
