// The page's everyday work, once per engine: pasted text converted as the
// file holding it, the output copied (read back from the clipboard where the
// engine lets a test, else the selection the page falls back to), five
// listings at once with their downloads and their zip (unzipped with the
// system's unzip), a listing of a million lines (200,000 outside Chromium)
// whose views scroll to the end and back and mark the last line's origin
// with no long task, find over both views, and the comments setting kept.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { downloadName, programArguments, ui } from './page.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const everydayCases = [pastedText, copyOutput, fiveListings, hugeListing, findHits, keptSetting, tabOrder, narrowWindow];

const demoWithUmlaut = (demo) => Buffer.from(demo.toString('latin1').replace('; number of flashes', '; Anzahl der Blitze: grün'), 'utf8');

// Pastes `text` as the clipboard would hand it over, on `selector`, or sets
// it as typed (the text area's value) when selector is null.
function pasteInPage(selector, text) {
  if (selector === null) {
    const box = document.querySelector('#paste-text');
    box.value = text;
    box.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  }
  const data = new DataTransfer();
  data.setData('text/plain', text);
  const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: data });
  // Firefox gives a made-up paste event an empty copy of the data.
  if (event.clipboardData?.getData('text/plain') !== text) Object.defineProperty(event, 'clipboardData', { value: data });
  document.querySelector(selector).dispatchEvent(event);
  return event.defaultPrevented;
}

// Pasted (CR LF kept), pasted outside the text area, and typed (a text
// area's value has LF line ends): each gives what the file pasted.lst with
// those bytes gives the command line.
async function pastedText({ browser, sources, check, checkEqual, shown, helpers }) {
  const demoLf = Buffer.from(helpers.demo.toString('latin1').replace(/\r\n/g, '\n'), 'latin1');
  const rows = [
    { how: 'pasted into the text area (CR LF)', target: '#paste-text', bytes: helpers.demo },
    { how: 'pasted on the page (UTF-8, LF)', target: 'body', bytes: demoWithUmlaut(demoLf) },
    { how: 'typed into the text area', target: null, bytes: demoLf },
  ];
  for (const row of rows) {
    const label = `paste, ${row.how}`;
    await browser.goto(sources['http://']);
    await helpers.setComments(browser, true);
    const taken = await browser.evaluate(pasteInPage, row.target, row.bytes.toString('utf8'));
    check(`${label}: the page took the paste`, taken, 'the paste event was left to the browser');
    const chosen = await browser.evaluate(() => document.querySelector('#file-name').textContent);
    check(`${label}: the page names the output`, chosen.includes('pasted.txt'), `it says ${shown(chosen)}`);
    await helpers.clearState(browser);
    await browser.click(ui.convert);
    check(`${label}: finished`, await helpers.waitForDone(browser), 'the page never reported done');
    const results = await helpers.readResults(browser);
    const native = helpers.runNative({ bytes: row.bytes }, programArguments('pasted.lst', true));
    checkEqual(`${label}: messages`, results.messages, native.messages);
    const download = await helpers.takeDownload(browser, results);
    checkEqual(`${label}: download name`, download?.name, downloadName('pasted.lst'));
    checkEqual(`${label}: downloaded bytes as the command line writes them from the file`, download?.bytes, native.output);
  }
}

function copyState() {
  const status = document.querySelector('#copy-status');
  const box = document.querySelector('#copy-fallback');
  return {
    way: status.dataset.way ?? null,
    said: status.textContent,
    boxShown: !document.querySelector('#copy-fallback-box').hidden,
    boxText: box.value,
    selected: document.activeElement === box && box.selectionStart === 0 && box.selectionEnd === box.value.length,
  };
}

// Copy puts the output's text on the clipboard; where the clipboard is
// refused, the page selects the output in a box and says how to copy it.
async function copyOutput({ browser, sources, check, checkEqual, shown, helpers }) {
  const expected = helpers.demoExpected.toString('utf8');
  await browser.allowClipboard(helpers.server.origin);
  await helpers.convertInPage(browser, sources['http://'], { name: 'demo.lst', bytes: helpers.demo, comments: true });
  if (browser.clipboardReadable) {
    await browser.click('#copy');
    await sleep(200);
    const state = await browser.evaluate(copyState);
    checkEqual('copy: the page says it copied', state.way, 'clipboard');
    check('copy: the confirmation is shown', /Copied/.test(state.said), `it says ${shown(state.said)}`);
    const text = await browser.evaluate(() => navigator.clipboard.readText().catch((error) => `refused: ${error}`));
    checkEqual('copy: the clipboard holds the output', text, expected);
  } else {
    console.log(`  copy: ${browser.engine} lets no test read the clipboard; only the fallback is checked`);
  }
  // The clipboard refused, and copying the selection too.
  await browser.evaluate(() => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('refused in the test')) }, configurable: true });
    document.execCommand = () => false;
  });
  await browser.click('#copy');
  await sleep(200);
  const state = await browser.evaluate(copyState);
  checkEqual('copy refused: the page says the output is selected', state.way, 'selected');
  check('copy refused: it says how to copy', /Ctrl\+C/.test(state.said), `it says ${shown(state.said)}`);
  check('copy refused: the box is shown, focused and all selected', state.boxShown && state.selected, JSON.stringify({ ...state, boxText: undefined }));
  // A text area holds its line ends as LF; copied from there, they are the system's.
  checkEqual('copy refused: the box holds the output', state.boxText, expected.replace(/\r\n/g, '\n'));
}

function fileItems() {
  return [...document.querySelectorAll('#file-list li.file-item')].map((item) => ({
    name: item.dataset.name,
    status: item.dataset.status,
    messages: item.querySelector('.file-messages').textContent,
    counts: [...item.querySelectorAll('.file-counts [data-kind]')].map((count) => `${count.dataset.kind} ${count.dataset.count}`).join(', '),
  }));
}

function countsOf(output) {
  const counts = { EQU: 0, LABEL: 0, COMMENT: 0, COMMENT_LINE: 0 };
  for (const line of output.toString('utf8').split('\r\n')) {
    const kind = line.split(' ')[0];
    if (kind in counts) counts[kind]++;
  }
  return Object.entries(counts).map(([kind, count]) => `${kind} ${count}`).join(', ');
}

// Five listings chosen at once: each converted, listed with its status,
// counts and messages, downloaded one by one and all in one zip.
async function fiveListings({ browser, sources, check, checkEqual, shown, helpers }) {
  const rows = [
    { name: 'demo.lst', bytes: helpers.demo },
    { name: 'demo-lf.lst', bytes: Buffer.from(helpers.demo.toString('latin1').replace(/\r\n/g, '\n'), 'latin1') },
    { name: 'demo-le.lst', bytes: helpers.utf16(helpers.demo, false) },
    { name: 'longer.lst', bytes: helpers.largeListing(3000) },
    { name: 'x.txt', bytes: demoWithUmlaut(helpers.demo) },
  ];
  const folder = fs.mkdtempSync(path.join(helpers.scratch, 'five-'));
  const files = rows.map((row) => {
    const file = path.join(folder, row.name);
    fs.writeFileSync(file, row.bytes);
    return file;
  });
  await browser.goto(sources['file://']);
  await browser.setFiles(ui.fileInput, files);
  await helpers.setComments(browser, true);
  await helpers.clearState(browser);
  await browser.click(ui.convert);
  check('five listings: finished', await helpers.waitForDone(browser), 'the page never reported done');
  const items = await browser.evaluate(fileItems);
  checkEqual('five listings: listed', items.map((item) => item.name).join(', '), rows.map((row) => row.name).join(', '));
  const natives = rows.map((row) => helpers.runNative(row, programArguments(row.name, true)));
  rows.forEach((row, i) => {
    const item = items[i] ?? {};
    checkEqual(`five listings, ${row.name}: status`, item.status, String(natives[i].exitCode));
    checkEqual(`five listings, ${row.name}: messages`, item.messages, natives[i].messages);
    checkEqual(`five listings, ${row.name}: counts`, item.counts, countsOf(natives[i].output));
  });
  for (let i = 0; i < rows.length; i++) {
    browser.downloads.forget();
    await browser.click(`#file-list li.file-item:nth-child(${i + 1}) a.file-download`);
    const download = await browser.downloads.take(10000);
    checkEqual(`five listings, ${rows[i].name}: download name`, download?.name, downloadName(rows[i].name));
    checkEqual(`five listings, ${rows[i].name}: downloaded bytes`, download?.bytes, natives[i].output);
  }
  browser.downloads.forget();
  await browser.click('#download-all');
  const zip = await browser.downloads.take(20000);
  checkEqual('five listings: zip name', zip?.name, 'kestro-outputs.zip');
  if (!zip) return;
  const zipFile = path.join(folder, 'outputs.zip');
  fs.writeFileSync(zipFile, zip.bytes);
  const unpacked = path.join(folder, 'unzipped');
  const unzip = spawnSync('unzip', ['-q', zipFile, '-d', unpacked], { encoding: 'utf8' });
  checkEqual('five listings: unzip takes the zip', unzip.status, 0);
  if (unzip.status !== 0) {
    console.log(`  unzip: ${unzip.stderr || unzip.error}`);
    return;
  }
  const entries = fs.readdirSync(unpacked).sort();
  checkEqual('five listings: zip entries', entries.join(', '), rows.map((row) => downloadName(row.name)).sort().join(', '));
  rows.forEach((row, i) => {
    const entry = path.join(unpacked, downloadName(row.name));
    checkEqual(`five listings, zip entry ${downloadName(row.name)}: bytes`, fs.existsSync(entry) ? fs.readFileSync(entry) : null, natives[i].output);
  });
  const unzipTest = spawnSync('unzip', ['-tq', zipFile], { encoding: 'utf8' });
  check('five listings: unzip -t finds no fault', unzipTest.status === 0, shown(unzipTest.stdout + unzipTest.stderr));
}

// In the page: long tasks from now on, as Chromium reports them.
function watchLongTasks() {
  window.kestroLongTasks = [];
  if (!('PerformanceObserver' in window) || !PerformanceObserver.supportedEntryTypes?.includes('longtask')) return false;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.kestroLongTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask' });
  return true;
}

// Scrolls a view to its end and back in steps, timing each step from the
// scroll to the second frame after it; returns the rows drawn at the end and
// at the top again, and the slowest step.
function scrollEndAndBack(sel, which, steps) {
  const list = document.querySelector(sel[which]);
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const drawn = () => [...list.querySelectorAll('[role="option"]')].filter((row) => !row.hidden).map((row) => Number(row.dataset.index ?? row.dataset.line));
  return (async () => {
    let slowest = 0;
    const end = list.scrollHeight - list.clientHeight;
    const stepTo = async (top) => {
      const started = performance.now();
      list.scrollTop = top;
      await frame();
      slowest = Math.max(slowest, performance.now() - started);
    };
    for (let i = 1; i <= steps; i++) await stepTo((end * i) / steps);
    const atEnd = drawn();
    for (let i = steps - 1; i >= 0; i--) await stepTo((end * i) / steps);
    return { atEnd: Math.max(...atEnd), atTop: Math.min(...drawn()), total: Number(list.dataset.total), slowest };
  })();
}

// Clicks the last drawn row of `which` (scrolled to its end), or the row of
// `number`; returns the time to the second frame and the rows then marked.
function clickRow(sel, which, number) {
  const list = document.querySelector(sel[which]);
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const rows = () => [...list.querySelectorAll('[role="option"]')].filter((row) => !row.hidden);
  return (async () => {
    if (number === null) {
      list.scrollTop = list.scrollHeight;
      await frame();
    }
    const row = number === null ? rows()[rows().length - 1] : rows().find((each) => Number(each.dataset.index ?? each.dataset.line) === number);
    if (!row) return null;
    const started = performance.now();
    row.click();
    await frame();
    const marked = [...document.querySelectorAll(`${sel.output} ${sel.marked}, ${sel.listing} ${sel.marked}`)].map((each) => ({
      in: each.closest(sel.output) ? 'output' : 'listing',
      number: Number(each.dataset.index ?? each.dataset.line),
      inView: (() => {
        const box = each.getBoundingClientRect();
        const listBox = each.closest('[role="listbox"]').getBoundingClientRect();
        return box.top >= listBox.top && box.bottom <= listBox.bottom;
      })(),
    }));
    return { clicked: Number(row.dataset.index ?? row.dataset.line), origin: Number(row.dataset.origin ?? 0), marked, ms: performance.now() - started };
  })();
}

// A million lines in Chromium, 200,000 in the others (CI's time): converted
// as the command line does, both views scroll to the end and back, the last
// output line marks its listing line and that line marks it back, and the
// page's thread has no task over 100 ms meanwhile (Chromium's long tasks;
// elsewhere each step is timed).
async function hugeListing({ browser, sources, check, checkEqual, shown, helpers }) {
  const lineCount = browser.engine === 'chromium' ? 1000000 : 200000;
  const row = { name: 'huge.lst', bytes: helpers.largeListing(lineCount), comments: true };
  const label = `${lineCount.toLocaleString('en')} lines`;
  await browser.goto(sources['file://']);
  await browser.setFiles(ui.fileInput, [helpers.writeListing(row)]);
  await helpers.setComments(browser, true);
  await helpers.clearState(browser);
  await browser.click(ui.convert);
  check(`${label}: finished`, await helpers.waitForDone(browser, 120000), 'the page never reported done');
  const observed = await browser.evaluate(watchLongTasks);
  const native = helpers.runNative(row, programArguments(row.name, true));
  const outputLines = native.output.toString('latin1').split('\r\n').length - 1;
  const listingLines = row.bytes.toString('latin1').split('\n').length - 1;
  let slowest = 0;
  for (const which of ['output', 'listing']) {
    const scrolled = await browser.evaluate(scrollEndAndBack, ui, which, 8);
    checkEqual(`${label}: ${which} lines`, scrolled.total, which === 'output' ? outputLines : listingLines);
    checkEqual(`${label}: ${which} scrolled to its last line`, scrolled.atEnd, scrolled.total);
    checkEqual(`${label}: ${which} scrolled back to its first line`, scrolled.atTop, 1);
    slowest = Math.max(slowest, scrolled.slowest);
  }
  const fromOutput = await browser.evaluate(clickRow, ui, 'output', null);
  checkEqual(`${label}: the last output line clicked`, fromOutput?.clicked, outputLines);
  const listingMark = fromOutput?.marked.find((mark) => mark.in === 'listing');
  check(`${label}: the last output line marks its listing line, in view`, fromOutput !== null && fromOutput.origin > 0 && listingMark?.number === fromOutput.origin && listingMark.inView, shown(JSON.stringify(fromOutput)));
  const fromListing = await browser.evaluate(clickRow, ui, 'listing', fromOutput?.origin ?? 0);
  const outputMark = fromListing?.marked.find((mark) => mark.in === 'output' && mark.number === outputLines);
  check(`${label}: that listing line marks the last output line, in view`, outputMark !== undefined && outputMark.inView, shown(JSON.stringify(fromListing)));
  slowest = Math.max(slowest, fromOutput?.ms ?? 0, fromListing?.ms ?? 0);
  if (observed) {
    const tasks = await browser.evaluate(() => window.kestroLongTasks);
    const longest = Math.max(0, ...tasks.map((task) => task.duration));
    console.log(`  ${label}: ${tasks.length} long tasks after the conversion, longest ${Math.round(longest)} ms; slowest step ${Math.round(slowest)} ms`);
    check(`${label}: no task over 100 ms after the conversion`, longest <= 100, `longest ${Math.round(longest)} ms`);
  } else {
    console.log(`  ${label}: slowest scroll or marking step ${Math.round(slowest)} ms (two frames)`);
    check(`${label}: every scroll and marking step within 100 ms`, slowest <= 100, `slowest ${Math.round(slowest)} ms`);
  }
}

// A listing holding the name ZAPPER on 1,000 lines: find counts them (and
// the output's), Next goes to the first, Previous from there to the last.
async function findHits({ browser, sources, check, checkEqual, shown, helpers }) {
  const text = helpers.demo.toString('latin1');
  const head = text.slice(0, text.indexOf('labels used')) + 'labels used\r\n';
  const body = [];
  for (let i = 0; i < 3000; i++) {
    const address = (0xc000 + i).toString(16).toUpperCase();
    // No comments: a short output, read quickly by scrolling.
    body.push(i % 3 === 1 ? `${address} :20 0B C0                    JSR zapper\r\n` : `${address} :EA                          NOP\r\n`);
  }
  const row = { name: 'find.lst', bytes: Buffer.from(head + body.join(''), 'latin1'), comments: true };
  await helpers.convertInPage(browser, sources['http://'], row);
  const native = helpers.runNative(row, programArguments(row.name, true));
  const outputHits = native.output.toString('utf8').split('\r\n').filter((line) => /zapper/i.test(line)).length;
  const lastLine = row.bytes.toString('latin1').split('\n').findLastIndex((line) => /zapper/i.test(line)) + 1;
  const firstLine = row.bytes.toString('latin1').split('\n').findIndex((line) => /zapper/i.test(line)) + 1;
  await browser.evaluate(() => {
    const find = document.querySelector('#find');
    find.value = 'ZAPPER';
    find.dispatchEvent(new Event('input', { bubbles: true }));
  });
  const counted = async () => {
    for (let i = 0; i < 100; i++) {
      const found = await browser.evaluate(() => ({ ...document.querySelector('#find-count').dataset }));
      if (found.listingHits !== undefined) return found;
      await sleep(50);
    }
    return {};
  };
  const hits = await counted();
  checkEqual('find: hits in the listing', hits.listingHits, '1000');
  checkEqual('find: hits in the output', hits.outputHits, String(outputHits));
  // Enter in the box goes to the first hit; with no output hit, the listing's first.
  await browser.click('#find');
  await browser.press('Enter');
  await sleep(100);
  const current = () => {
    const hit = document.querySelector('[data-hit-current]');
    return hit ? { in: hit.classList.contains('out-line') ? 'output' : 'listing', number: Number(hit.dataset.index ?? hit.dataset.line), text: hit.textContent } : null;
  };
  let at = await browser.evaluate(current);
  const expectedFirst = outputHits > 0 ? 'output' : 'listing';
  check('find: Enter goes to the first hit', at !== null && at.in === expectedFirst && /zapper/i.test(at.text) && (expectedFirst === 'output' || at.number === firstLine), shown(JSON.stringify(at)));
  const wrongMarks = await browser.evaluate(() =>
    [...document.querySelectorAll('.out-line:not([hidden]), .listing-line:not([hidden])')]
      .filter((row) => /zapper/i.test(row.textContent) !== ('hit' in row.dataset))
      .map((row) => row.id));
  checkEqual('find: the rows in sight marked as hits are those holding the query', wrongMarks.join(', '), '');
  if (outputHits === 0) {
    await browser.click('#find-previous');
    await sleep(100);
    at = await browser.evaluate(current);
    check('find: Previous from the first hit goes to the last', at !== null && at.in === 'listing' && at.number === lastLine, `${shown(JSON.stringify(at))}, expected listing line ${lastLine}`);
  }
  // A line number past the end goes to the last line; a key down there stays on it.
  const listingLines = await browser.evaluate(() => Number(document.querySelector('#listing-view').dataset.total));
  await browser.evaluate(() => {
    const go = document.querySelector('#listing-goto');
    go.value = '999999';
    go.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await sleep(100);
  const chosen = () => ({
    selected: document.querySelector('.listing-line[aria-selected="true"]')?.dataset.line,
    active: document.querySelector('#listing-view').getAttribute('aria-activedescendant'),
  });
  checkEqual('go to line: past the end chooses the last line', JSON.stringify(await browser.evaluate(chosen)), JSON.stringify({ selected: String(listingLines), active: `line-${listingLines}` }));
  await browser.evaluate(() => document.querySelector('#listing-view').focus());
  await browser.press('ArrowDown');
  await sleep(100);
  checkEqual('keys: down on the last line stays there', (await browser.evaluate(chosen)).active, `line-${listingLines}`);
}

// The comments switch is kept for the next visit.
async function keptSetting({ browser, sources, checkEqual, helpers }) {
  await browser.goto(sources['http://']);
  await helpers.setComments(browser, false);
  await browser.goto(sources['http://']);
  checkEqual('setting: comments off kept for the next visit', await browser.evaluate((sel) => document.querySelector(sel.comments).checked, ui), false);
  await helpers.setComments(browser, true);
  await browser.goto(sources['http://']);
  checkEqual('setting: comments on kept for the next visit', await browser.evaluate((sel) => document.querySelector(sel.comments).checked, ui), true);
}

// The controls, in the order Tab reaches them after a conversion of two
// listings; each labelled.
const controlsInOrder = ['paste-text', 'format', 'comments', 'convert', 'download-all', 'download', 'copy', 'find', 'find-previous', 'find-next', 'output-goto', 'output', 'listing-goto', 'listing-view'];

function labelOf(id) {
  const element = document.getElementById(id);
  if (element === null) return null;
  const labelled = element.getAttribute('aria-labelledby');
  if (labelled) return labelled.split(' ').map((other) => document.getElementById(other)?.textContent ?? '').join(' ').trim();
  return (element.getAttribute('aria-label') || [...(element.labels ?? [])].map((label) => label.textContent).join(' ') || element.textContent).trim();
}

async function convertTwo(browser, helpers) {
  const folder = fs.mkdtempSync(path.join(helpers.scratch, 'two-'));
  const files = ['one.lst', 'two.lst'].map((name) => {
    fs.writeFileSync(path.join(folder, name), helpers.demo);
    return path.join(folder, name);
  });
  await browser.setFiles(ui.fileInput, files);
  await helpers.clearState(browser);
  await browser.click(ui.convert);
  return helpers.waitForDone(browser);
}

// Tab goes through the controls in the order they are read, and Enter in Go
// to line goes there and marks the line's counterpart.
async function tabOrder({ browser, sources, check, checkEqual, shown, helpers }) {
  await browser.goto(sources['http://']);
  await browser.evaluate(() => localStorage.clear());
  await browser.goto(sources['http://']);
  check('tab order: two listings converted', await convertTwo(browser, helpers), 'the page never reported done');
  await browser.evaluate(() => {
    document.activeElement?.blur();
    document.getElementById('listing-file').focus();
  });
  const reached = [];
  for (let i = 0; i < 40 && reached.at(-1) !== 'listing-view'; i++) {
    await browser.press('Tab');
    const id = await browser.evaluate(() => document.activeElement?.id ?? '');
    if (controlsInOrder.includes(id) && !reached.includes(id)) reached.push(id);
  }
  checkEqual('tab order: the controls in reading order', reached.join(', '), controlsInOrder.join(', '));
  const unlabelled = [];
  for (const id of controlsInOrder) {
    const label = await browser.evaluate(labelOf, id);
    if (!label) unlabelled.push(id);
  }
  check('tab order: every control has a name', unlabelled.length === 0, `no name: ${unlabelled.join(', ')}`);
  await browser.evaluate(() => document.getElementById('listing-goto').focus());
  for (const key of ['1', '0', 'Enter']) await browser.press(key);
  await sleep(100);
  const marked = await browser.evaluate((sel) => ({
    selected: document.querySelector(`${sel.listing} [aria-selected="true"]`)?.dataset.line ?? null,
    output: document.querySelector(`${sel.output} ${sel.marked}`)?.textContent ?? null,
  }), ui);
  checkEqual('go to line: Enter chooses listing line 10', marked.selected, '10');
  check('go to line: its directive is marked', /^LABEL {3}0xc00b "DELAY"/.test(marked.output ?? ''), `marked ${shown(marked.output)}`);
}

// At 360 px the page needs no sideways scrolling, and every control shows.
async function narrowWindow({ browser, sources, options, check, shown, helpers }) {
  await browser.goto(sources['http://']);
  await browser.setWidth(360);
  await browser.goto(sources['http://']);
  await convertTwo(browser, helpers);
  const layout = await browser.evaluate((ids) => ({
    width: innerWidth,
    pageWidth: document.documentElement.scrollWidth,
    outside: ids.filter((id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return box.width === 0 || box.left < 0 || box.right > innerWidth;
    }),
  }), controlsInOrder);
  console.log(`  narrow: window ${layout.width} px wide, page ${layout.pageWidth} px`);
  check('narrow: no sideways scrolling', layout.pageWidth <= layout.width, shown(JSON.stringify(layout)));
  check('narrow: every control within the window', layout.outside.length === 0, `outside: ${layout.outside.join(', ')}`);
  const shot = path.join(options.artifacts, `${browser.engine}-narrow.png`);
  await browser.screenshot(shot);
  await browser.setWidth(1200);
}
