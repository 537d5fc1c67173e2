// The browser tests of kestro.html: one table of listings, each converted in
// the page from file:// and from a loopback server, and compared with the
// native program run on the same file with the same arguments; then the error
// cases and the page's own behaviours. One engine per run:
//
//   node run.mjs --engine chromium|firefox|webkit --page kestro.html
//     --small-page kestro-small-memory.html --native build/release/kestro
//     --modules <folder holding node_modules> --source <repository> --artifacts <folder>
//
// Prints one line per check and "N passed, N failed"; exits 1 on any failure
// and 2 when something it needs is missing (named in the message).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { pageCases } from './cases.mjs';
import { engineNames, launch, missingPrograms, withTimeout } from './engines.mjs';
import { serveFolder } from './server.mjs';
import { downloadName, filesOf, formats, programArguments, runningStates, ui } from './page.mjs';

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || argv[i + 1] === undefined) throw new Error(`bad argument ${argv[i]}`);
    options[argv[i].slice(2)] = argv[i + 1];
  }
  return options;
}

function fail(message) {
  console.error(`browser tests: ${message}`);
  process.exit(2);
}

const options = parseArguments(process.argv.slice(2));
const usage = `usage: node run.mjs --engine ${engineNames.join('|')} --page kestro.html --small-page kestro-small-memory.html
  --native <native kestro> --modules <folder of npm ci> --source <repository> --artifacts <folder>`;
for (const needed of ['engine', 'page', 'small-page', 'native', 'modules', 'source', 'artifacts']) {
  if (options[needed] === undefined) fail(`missing --${needed}\n${usage}`);
}
for (const file of ['page', 'small-page', 'native', 'modules', 'source', 'artifacts']) options[file] = path.resolve(options[file]);
if (!engineNames.includes(options.engine)) fail(`--engine must be one of ${engineNames.join(', ')}`);
const engine = options.engine;
const missing = missingPrograms(engine);
if (missing.length > 0) fail(`${engine} needs ${missing.join(', ')}; scripts/install-deps.sh installs them`);
for (const [what, file] of [
  ['the page (cmake --build --preset web)', options.page],
  ['the small-memory page (cmake --build --preset web)', options['small-page']],
  ['the native program (cmake --build --preset release)', options.native],
]) {
  if (!fs.existsSync(file)) fail(`missing ${what}: ${file}`);
}

// The npm modules, from the folder where `npm ci` put them.
function loadModules(folder) {
  const require = createRequire(path.resolve(folder, 'package.json'));
  const load = (name) => {
    try {
      return require(name);
    } catch (error) {
      fail(`missing npm module ${name} in ${folder}/node_modules (run: npm ci --prefix ${folder}): ${error.code ?? error.message}`);
    }
  };
  return engine === 'webkit' ? { selenium: { webdriver: load('selenium-webdriver') } } : { puppeteer: load('puppeteer-core') };
}
const modules = loadModules(options.modules);

// ---- results ----

let passed = 0;
let failed = 0;
function check(name, ok, detail) {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok' : 'FAILED'} ${engine} ${name}${ok || detail === undefined ? '' : `: ${detail}`}`);
}
// A short, readable picture of a text or bytes that differ.
function shown(value) {
  if (value === null || value === undefined) return String(value);
  const text = Buffer.isBuffer(value) ? value.toString('latin1') : String(value);
  return JSON.stringify(text.length > 160 ? `${text.slice(0, 160)}...(${text.length})` : text);
}
function firstDifference(a, b) {
  const length = Math.min(a.length, b.length);
  let i = 0;
  while (i < length && a[i] === b[i]) i++;
  return `lengths ${a.length} and ${b.length}, first difference at byte ${i}: ${shown(a.subarray(Math.max(0, i - 20), i + 20))} against ${shown(b.subarray(Math.max(0, i - 20), i + 20))}`;
}
function checkEqual(name, got, expected) {
  if (Buffer.isBuffer(got) && Buffer.isBuffer(expected)) {
    check(name, got.equals(expected), got.equals(expected) ? undefined : firstDifference(got, expected));
  } else {
    check(name, got === expected, `got ${shown(got)}, expected ${shown(expected)}`);
  }
}

// ---- the listings ----

// Listings, profiles and downloads, kept beside the artifacts when a check failed.
const scratch = path.join(path.resolve(options.artifacts), 'scratch');
fs.rmSync(scratch, { recursive: true, force: true });
const listingFolder = path.join(scratch, 'listings');
fs.mkdirSync(listingFolder, { recursive: true });

const demo = fs.readFileSync(path.join(options.source, 'examples/demo.lst'));
const demoExpected = fs.readFileSync(path.join(options.source, 'tests/fixtures/demo.expected'));
const demoNoCommentsExpected = fs.readFileSync(path.join(options.source, 'tests/fixtures/demo-nocomments.expected'));
const fixture = (name) => fs.readFileSync(path.join(options.source, 'tests/fixtures', name));
// A listing with names and comments that kestro-export leaves out, and says so.
const exportListing = fixture('export.lst');

function utf16(bytes, bigEndian) {
  const text = bytes.toString('latin1');
  const out = Buffer.alloc(2 + text.length * 2);
  out.writeUInt16LE(0xfeff, 0);
  for (let i = 0; i < text.length; i++) out.writeUInt16LE(text.charCodeAt(i), 2 + 2 * i);
  if (bigEndian) out.swap16();
  return out;
}

// About 200,000 lines: the example's symbol table, then code lines with comments.
function largeListing(lineCount) {
  const text = demo.toString('latin1');
  const head = text.slice(0, text.indexOf('labels used'));
  const lines = [head + 'labels used\r\n'];
  for (let i = 0; i < lineCount; i++) {
    const address = (0xc000 + (i % 0x3000)).toString(16).toUpperCase();
    lines.push(i % 7 === 0 ? `                                  ; step ${i}\r\n` : `${address} :A2 10                       LDX #COUNT        ; line ${i}\r\n`);
  }
  return Buffer.from(lines.join(''), 'latin1');
}

// Each row: a listing file, the comments switch, and what the download must be
// beyond being what the native program writes.
const noListingHelp = /is this an assembler listing\? A UTF-16 listing needs its byte order mark/;
const conversions = [
  { row: 'example', name: 'demo.lst', bytes: demo, comments: true, expected: demoExpected },
  { row: 'example without comments', name: 'demo.lst', bytes: demo, comments: false, expected: demoNoCommentsExpected },
  { row: 'UTF-16 LE', name: 'demo-le.lst', bytes: utf16(demo, false), comments: true, expected: demoExpected },
  { row: 'UTF-16 BE', name: 'demo-be.lst', bytes: utf16(demo, true), comments: true, expected: demoExpected },
  { row: 'LF only', name: 'demo-lf.lst', bytes: Buffer.from(demo.toString('latin1').replace(/\r\n/g, '\n'), 'latin1'), comments: true, expected: demoExpected },
  { row: 'name outside ASCII', name: 'Übung Ä-名前.lst', bytes: demo, comments: true, expected: demoExpected },
  { row: 'listing named x.txt', name: 'x.txt', bytes: demo, comments: true, expected: demoExpected },
  { row: 'VICE labels', name: 'export.lst', bytes: exportListing, oneSource: true, comments: true, format: 'vice', expected: fixture('export.vice') },
  { row: 'VICE labels with constants', name: 'export.lst', bytes: exportListing, oneSource: true, comments: true, format: 'vice', constants: true, expected: fixture('export-constants.vice') },
  { row: 'da65 info', name: 'export.lst', bytes: exportListing, oneSource: true, comments: true, format: 'da65', expected: fixture('export.info') },
  { row: 'da65 info without comments', name: 'export.lst', bytes: exportListing, oneSource: true, comments: false, format: 'da65', expected: fixture('export-nocomments.info') },
  { row: 'equates', name: 'export.lst', bytes: exportListing, oneSource: true, comments: true, format: 'equates', expected: fixture('export.equates') },
  { row: 'equates of a listing named x.equates', name: 'x.equates', bytes: demo, oneSource: true, comments: true, format: 'equates' },
  { row: 'empty file', name: 'empty.lst', bytes: Buffer.alloc(0), comments: true, expected: Buffer.alloc(0), help: noListingHelp },
  { row: 'no listing', name: 'notes.txt', bytes: Buffer.from('Shopping: bread, milk.\r\nCall Anna.\r\n'), comments: true, expected: Buffer.alloc(0), help: noListingHelp },
  { row: 'unreadable file', name: 'gone.lst', bytes: demo, comments: true, unreadable: true, help: /could not read/ },
];

// Writes a row's listing into its own folder (two rows may share a name).
let folderCount = 0;
function writeListing(row) {
  const folder = path.join(listingFolder, String(folderCount++));
  fs.mkdirSync(folder);
  const file = path.join(folder, row.name);
  fs.writeFileSync(file, row.bytes);
  return file;
}

// A machine short of processes or memory can refuse a start for a moment: a
// refused start is tried again, and one that keeps failing says why.
function spawnNative(program, argv, folder) {
  let result;
  for (let attempt = 0; attempt < 3; attempt++) {
    result = spawnSync(program, argv.slice(1), { cwd: folder, argv0: argv[0], encoding: 'buffer' });
    if (!result.error) return result;
  }
  throw new Error(`${program} did not start: ${result.error.message}`);
}

// The native program on the same file with the page's arguments, in a folder
// of its own: { messages, exitCode, output }, the messages its standard output
// and then its standard error, as a terminal shows them here (the only text on
// standard error is the run's last). An unreadable file is one that is not there.
function runNative(row, argv) {
  const folder = fs.mkdtempSync(path.join(scratch, 'native-'));
  const files = filesOf(argv);
  if (!row.unreadable) fs.writeFileSync(path.join(folder, files.listing), row.bytes);
  const program = argv[0] === 'kestro-export' ? path.join(path.dirname(options.native), 'kestro-export') : options.native;
  const result = spawnNative(program, argv, folder);
  const outputFile = path.join(folder, files.output);
  return {
    messages: screenText(result.stdout.toString('utf8') + result.stderr.toString('utf8')),
    exitCode: result.status,
    output: fs.existsSync(outputFile) ? fs.readFileSync(outputFile) : null,
  };
}

// The console's text as a screen shows it: its CR LF is one line end.
const screenText = (text) => (text === null ? null : text.replace(/\r\n/g, '\n'));

// An output file's lines as the page shows them, one per line of the text
// (kestro's end in CR LF, kestro-export's in the system's LF).
const shownLines = (bytes) => bytes.toString('utf8').split(/\r?\n/).slice(0, -1).join('\n');

// ---- driving the page ----

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for the page to report the end of the conversion it was just asked
// for; the harness clears the state first, so an earlier run's "done" is not taken.
async function waitForDone(browser, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const state = await browser.evaluate(() => document.documentElement.dataset.state ?? '');
    if (state === 'done') return true;
    if (Date.now() > end) return false;
    await sleep(40);
  }
}
const clearState = (browser) => browser.evaluate(() => void (document.documentElement.dataset.state = ''));

// What the page shows after a conversion.
function readResults(browser) {
  return browser.evaluate((sel) => {
    const find = (selector) => document.querySelector(selector);
    const visible = (element) => element !== null && !element.hidden && element.getClientRects().length > 0;
    const link = find(sel.download);
    const offered = visible(link) && link.getAttribute('aria-disabled') !== 'true' && !!link.getAttribute('href');
    return {
      messages: find(sel.messages)?.textContent.replace(/\r\n/g, '\n') ?? null,
      exitCode: find(sel.status)?.getAttribute(sel.statusCode) ?? null,
      status: find(sel.status)?.textContent ?? null,
      outputLines: null,
      downloadName: offered ? link.getAttribute('download') : null,
      help: visible(find(sel.help)) ? find(sel.help).textContent : null,
    };
  }, ui).then(async (results) => ({ ...results, outputLines: await browser.evaluate(scrolledLines, ui, 'output', 5000) }));
}

// The lines of a view as the rows drawn while it is scrolled from top to
// bottom a screen at a time (only the rows in sight exist); null beyond `most`.
function scrolledLines(sel, which, most) {
  const list = document.querySelector(sel[which]);
  const total = Number(list.dataset.total);
  if (total > most) return null;
  const rowClass = which === 'output' ? sel.outputLine : sel.listingLine;
  const lines = [];
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  return (async () => {
    for (let top = 0; ; top += list.clientHeight) {
      list.scrollTop = top;
      await frame();
      for (const row of list.querySelectorAll(rowClass)) {
        const number = Number(row.dataset.index ?? row.dataset.line);
        if (!row.hidden && lines[number - 1] === undefined) lines[number - 1] = row.textContent;
      }
      if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) break;
    }
    list.scrollTop = 0;
    await frame();
    return Array.from({ length: total }, (_, i) => lines[i] ?? `(line ${i + 1} never drawn)`);
  })();
}

// The output format, and the VICE labels' constants.
async function setFormat(browser, format, constants) {
  await browser.evaluate(
    (wanted, withConstants) => {
      const select = document.querySelector('#format');
      if (select.value !== wanted) {
        select.value = wanted;
        select.dispatchEvent(new Event('change', { bubbles: true }));
      }
      const box = document.querySelector('#constants');
      if (!box.closest('[hidden]') && box.checked !== withConstants) box.click();
    },
    format,
    constants,
  );
}

async function setComments(browser, on) {
  await browser.evaluate(
    (sel, wanted) => {
      const box = document.querySelector(sel.comments);
      if (box.checked !== wanted) box.click();
    },
    ui,
    on,
  );
}

// Converts one row in the page at `url`; returns what the page showed and the
// file it downloaded (null when none came).
async function convertInPage(browser, url, row) {
  const file = writeListing(row);
  await browser.goto(url);
  await browser.setFiles(ui.fileInput, [file]);
  await setFormat(browser, row.format ?? 'kestro', row.constants ?? false);
  await setComments(browser, row.comments);
  if (row.unreadable) fs.rmSync(file);
  await clearState(browser);
  await browser.click(ui.convert);
  const done = await waitForDone(browser);
  const results = await readResults(browser);
  results.done = done;
  results.download = await takeDownload(browser, results);
  return results;
}

async function takeDownload(browser, results) {
  browser.downloads.forget();
  if (results.downloadName === null) return null;
  await browser.click(ui.download);
  return browser.downloads.take(10000);
}

// The checks every row gets: the page's messages, status, shown output and
// download against the native program's, and the row's own expectations.
function checkConversion(label, row, results) {
  check(`${label}: finished`, results.done, 'the page never reported done');
  const argv = programArguments(row.name, row.comments, row.format, row.constants);
  const native = runNative(row, argv);
  checkEqual(`${label}: messages as the command line prints them`, results.messages, native.messages);
  checkEqual(`${label}: exit status`, results.exitCode, String(native.exitCode));
  if (row.help) check(`${label}: help shown`, results.help !== null && row.help.test(results.help), `help ${shown(results.help)}`);
  else check(`${label}: no help shown`, results.help === null, `help ${shown(results.help)}`);
  if (row.unreadable || native.exitCode !== 0) {
    check(`${label}: no download`, results.downloadName === null && results.download === null, `offered ${shown(results.downloadName)}`);
    return;
  }
  checkEqual(`${label}: shown output`, results.outputLines.join('\n'), shownLines(native.output));
  check(`${label}: download offered`, results.download !== null, 'no file arrived');
  if (results.download === null) return;
  checkEqual(`${label}: download name`, results.download.name, downloadName(row.name, formats[row.format ?? 'kestro'].extension));
  check(`${label}: download name is not the listing's`, results.download.name !== row.name, results.download.name);
  checkEqual(`${label}: downloaded bytes as the command line writes them`, results.download.bytes, native.output);
  if (row.expected) checkEqual(`${label}: downloaded bytes as the fixture`, results.download.bytes, row.expected);
}

// ---- the run ----

const started = Date.now();
const pageFolder = path.dirname(path.resolve(options.page));
const server = await serveFolder(pageFolder);
const pageName = path.basename(options.page);
const sources = {
  'file://': pathToFileURL(path.resolve(options.page)).href,
  'http://': `${server.origin}/${encodeURIComponent(pageName)}`,
};

let browser;
try {
  browser = await launch(engine, modules, scratch);
} catch (error) {
  fail(`${engine} did not start: ${error.message}`);
}
console.log(`${engine} started in ${((Date.now() - started) / 1000).toFixed(1)} s`);

try {
  for (const [source, url] of Object.entries(sources)) {
    for (const row of conversions) {
      // The output formats are the program's: from file:// only.
      if (row.oneSource && source !== 'file://') continue;
      const label = `${source} ${row.row}`;
      try {
        checkConversion(label, row, await convertInPage(browser, url, row));
      } catch (error) {
        check(label, false, error.stack);
      }
    }
  }
  await pageCases({ browser, sources, options, check, checkEqual, shown, helpers: { shownLines, scrolledLines, writeListing, utf16, convertInPage, readResults, waitForDone, clearState, setComments, takeDownload, runNative, largeListing, demo, demoExpected, demoNoCommentsExpected, server, pageName, scratch } });
  const strange = server.requests.filter((request) => request !== `/${pageName}` && request !== '/favicon.ico');
  check('the page asks the server for nothing but itself', strange.length === 0, strange.join(', '));
} catch (error) {
  check('run', false, error.stack);
} finally {
  await withTimeout(browser.close(), 20000, `${engine} close`).catch((error) => console.log(error.message));
  await server.close();
}
console.log(`${engine}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
console.log(`${passed} passed, ${failed} failed`);
if (failed === 0) fs.rmSync(scratch, { recursive: true, force: true });
else console.log(`scratch files kept in ${scratch}`);
process.exit(failed === 0 ? 0 : 1);
