// The page's own behaviours, once per engine: the small-memory page, a drop,
// two conversions in one page, a large listing, the origin marking, the whole
// flow by keyboard, and a screenshot kept as an artifact.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { everydayCases } from './everyday.mjs';
import { downloadName, programArguments, runningStates, ui } from './page.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function pageCases(context) {
  const cases = [smallMemoryPage, dropEvent, twoConversions, largeListing, originMarking, keyboardOnly, ...everydayCases];
  for (const run of cases) {
    const started = Date.now();
    try {
      await run(context);
    } catch (error) {
      context.check(run.name, false, error.stack);
    }
    console.log(`  ${run.name}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }
}

async function smallMemoryPage({ browser, options, check, checkEqual, shown, helpers }) {
  // The small page's memory holds the example, but not 60,000 lines.
  const row = { name: 'large.lst', bytes: helpers.largeListing(60000), comments: true };
  const url = pathToFileURL(path.resolve(options['small-page'])).href;
  const results = await helpers.convertInPage(browser, url, row);
  check('small-memory page: finished', results.done, 'the page never reported done');
  check('small-memory page: "Malloc Error!"', /Malloc Error!/.test(results.messages ?? ''), `messages ${shown(results.messages)}`);
  checkEqual('small-memory page: exit status', results.exitCode, '1');
  check('small-memory page: help says not enough memory', /not enough memory/.test(results.help ?? ''), `help ${shown(results.help)}`);
  check('small-memory page: no download', results.download === null, `offered ${shown(results.downloadName)}`);
}

// A file dropped on the drop zone is taken as if it had been chosen.
async function dropEvent({ browser, sources, check, checkEqual, helpers }) {
  await browser.goto(sources['http://']);
  await helpers.clearState(browser);
  await browser.evaluate(
    (sel, base64, name) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], name, { type: '' }));
      const zone = document.querySelector(sel.dropZone);
      for (const type of ['dragenter', 'dragover', 'drop']) {
        zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
      }
    },
    ui,
    helpers.demo.toString('base64'),
    'dropped.lst',
  );
  await browser.click(ui.convert);
  check('drop: finished', await helpers.waitForDone(browser), 'the page never reported done');
  const results = await helpers.readResults(browser);
  checkEqual('drop: messages', results.messages, helpers.runNative({ bytes: helpers.demo }, programArguments('dropped.lst', true)).messages);
  const download = await helpers.takeDownload(browser, results);
  checkEqual('drop: download name', download?.name, downloadName('dropped.lst'));
  checkEqual('drop: downloaded bytes', download?.bytes, helpers.demoExpected);
}

// Comments off, then on, in one page: the second run starts afresh.
async function twoConversions({ browser, sources, check, checkEqual, helpers }) {
  const row = { name: 'twice.lst', bytes: helpers.demo };
  await browser.goto(sources['file://']);
  await browser.setFiles(ui.fileInput, [helpers.writeListing(row)]);
  for (const [run, comments, expected] of [
    ['first', false, helpers.demoNoCommentsExpected],
    ['second', true, helpers.demoExpected],
  ]) {
    await helpers.setComments(browser, comments);
    await helpers.clearState(browser);
    await browser.click(ui.convert);
    check(`two conversions, ${run}: finished`, await helpers.waitForDone(browser), 'the page never reported done');
    const results = await helpers.readResults(browser);
    const native = helpers.runNative(row, programArguments(row.name, comments));
    checkEqual(`two conversions, ${run} (comments ${comments ? 'on' : 'off'}): messages`, results.messages, native.messages);
    checkEqual(`two conversions, ${run}: shown output`, results.outputLines.join('\n'), helpers.shownLines(expected));
    const download = await helpers.takeDownload(browser, results);
    checkEqual(`two conversions, ${run}: downloaded bytes`, download?.bytes, expected);
  }
}

// About 200,000 lines: progress shows while the page keeps drawing frames, and
// the result is the native program's.
async function largeListing({ browser, sources, check, checkEqual, helpers }) {
  const row = { name: 'large.lst', bytes: helpers.largeListing(200000), comments: true };
  await browser.goto(sources['http://']);
  await browser.setFiles(ui.fileInput, [helpers.writeListing(row)]);
  await helpers.clearState(browser);
  // Every frame notes its time and whether the progress is shown, until done.
  await browser.evaluate((sel) => {
    const frames = (window.kestroTestFrames = []);
    const tick = (time) => {
      const progress = document.querySelector(sel.progress);
      const shown = progress !== null && !progress.hidden && progress.getClientRects().length > 0;
      frames.push({ time, shown, state: document.documentElement.dataset.state ?? '' });
      if (document.documentElement.dataset.state !== 'done') requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }, ui);
  const started = Date.now();
  await browser.click(ui.convert);
  check('large listing: finished', await helpers.waitForDone(browser, 60000), 'the page never reported done');
  const seconds = (Date.now() - started) / 1000;
  const frames = await browser.evaluate((running) => window.kestroTestFrames.filter((frame) => running.includes(frame.state)), runningStates);
  let longestGap = 0;
  for (let i = 1; i < frames.length; i++) longestGap = Math.max(longestGap, frames[i].time - frames[i - 1].time);
  console.log(`  large listing: converted in ${seconds.toFixed(1)} s, ${frames.length} frames while running, longest gap ${Math.round(longestGap)} ms`);
  check('large listing: progress shown while running', frames.some((frame) => frame.shown), `${frames.length} frames, none showing the progress`);
  check('large listing: frames drawn while running', frames.length >= 3 && longestGap < 1000, `${frames.length} frames, longest gap ${Math.round(longestGap)} ms`);
  const results = await helpers.readResults(browser);
  const native = helpers.runNative(row, programArguments(row.name, true));
  checkEqual('large listing: exit status', results.exitCode, '0');
  const download = await helpers.takeDownload(browser, results);
  checkEqual('large listing: downloaded bytes as the command line writes them', download?.bytes, native.output);
}

// Is the marked line of `which` in view: its middle inside the visible area of
// the list that scrolls it, and inside the window?
function inView(sel, which) {
  const element = document.querySelector(`${sel[which]} ${sel.marked}`);
  if (element === null) return false;
  const box = element.getBoundingClientRect();
  const middle = (box.top + box.bottom) / 2;
  let list = element.parentElement;
  while (list && list.scrollHeight <= list.clientHeight) list = list.parentElement;
  if (list && list !== document.body && list !== document.documentElement) {
    const top = list.getBoundingClientRect().top + list.clientTop;
    if (middle < top || middle > top + list.clientHeight) return false;
  }
  return middle >= 0 && middle <= innerHeight;
}

function markedTexts(sel) {
  const text = (which) => document.querySelector(`${sel[which]} ${sel.marked}`)?.textContent ?? null;
  return { output: text('output'), listing: text('listing') };
}

// Clicks the first line of `which` (output or listing) whose text starts with `start`.
function clickLine(sel, which, start) {
  const lines = document.querySelector(sel[which]).querySelectorAll(which === 'output' ? sel.outputLine : sel.listingLine);
  const line = [...lines].find((child) => child.textContent.trimStart().startsWith(start));
  if (!line) return false;
  line.click();
  return true;
}

// COMMENT 0xC013 marks the C013 line of the listing, and that line marks it.
async function originMarking({ browser, sources, options, check, shown, helpers }) {
  const row = { name: 'demo.lst', bytes: helpers.demo, comments: true };
  await helpers.convertInPage(browser, sources['file://'], row);
  check('origin: COMMENT 0xC013 found', await browser.evaluate(clickLine, ui, 'output', 'COMMENT   0xC013'), 'no such output line');
  await sleep(100);
  let marked = await browser.evaluate(markedTexts, ui);
  check('origin: the directive marks its listing line', /^\s*C013 /.test(marked.listing ?? ''), `marked ${shown(marked.listing)}`);
  check('origin: the listing line is scrolled into view', await browser.evaluate(inView, ui, 'listing'), 'it is out of view');
  const shot = path.join(options.artifacts, `${browser.engine}-example.png`);
  await browser.screenshot(shot);
  check(`screenshot kept: ${shot}`, fs.statSync(shot).size > 1000, `${fs.statSync(shot).size} bytes`);
  await browser.evaluate(clickLine, ui, 'listing', 'C013 ');
  await sleep(100);
  marked = await browser.evaluate(markedTexts, ui);
  check('origin: the listing line marks its directive', /^COMMENT {3}0xC013 /.test(marked.output ?? ''), `marked ${shown(marked.output)}`);
}

// Presses `key` until the focused element satisfies `test` (run in the page
// with the selectors); false when `limit` presses did not get there.
async function focusBy(browser, key, test, limit) {
  for (let i = 0; i <= limit; i++) {
    if (await browser.evaluate(test, ui)) return true;
    if (i < limit) await browser.press(key);
  }
  return false;
}

// Presses `key` on the focused control; where the driver's keys set off no
// default action, clicks that control too.
let activationNoted = false;
async function activate(browser, key) {
  await browser.press(key);
  if (browser.keysActivateControls) return;
  if (!activationNoted) console.log(`  keyboard: ${browser.engine}'s driver sends keys that activate no control; the focused control is clicked instead`);
  activationNoted = true;
  await browser.evaluate(() => document.activeElement.click());
}

// The whole flow with the keyboard alone, from a freshly loaded page: to the
// file picker (the file itself is set by the driver, as the system's dialog
// would), the comments switch off, Convert, the download, and a line's origin.
async function keyboardOnly({ browser, sources, check, checkEqual, shown, helpers }) {
  const row = { name: 'keys.lst', bytes: helpers.demo };
  // Fresh: no comments setting kept from the cases before.
  await browser.goto(sources['http://']);
  await browser.evaluate(() => localStorage.clear());
  await browser.goto(sources['http://']);
  const focusIs = (selector) => new Function('sel', `return document.activeElement === document.querySelector(sel.${selector});`);
  const onPicker = (sel) => [sel.fileInput, sel.dropZone].some((selector) => document.activeElement === document.querySelector(selector));
  check('keyboard: Tab reaches the file picker', await focusBy(browser, 'Tab', onPicker, 20), 'not within 20 presses');
  await browser.setFiles(ui.fileInput, [helpers.writeListing(row)]);
  check('keyboard: Tab reaches the comments switch', await focusBy(browser, 'Tab', focusIs('comments'), 10), 'not within 10 presses');
  await activate(browser, 'Space');
  checkEqual('keyboard: Space switches the comments off', await browser.evaluate((sel) => document.querySelector(sel.comments).checked, ui), false);
  check('keyboard: Tab reaches Convert', await focusBy(browser, 'Tab', focusIs('convert'), 10), 'not within 10 presses');
  await helpers.clearState(browser);
  await activate(browser, 'Enter');
  check('keyboard: Enter on Convert converts', await helpers.waitForDone(browser), 'the page never reported done');
  const results = await helpers.readResults(browser);
  checkEqual('keyboard: shown output without comments', results.outputLines.join('\n'), helpers.shownLines(helpers.demoNoCommentsExpected));
  browser.downloads.forget();
  check('keyboard: Tab reaches the download', await focusBy(browser, 'Tab', focusIs('download'), 20), 'not within 20 presses');
  await activate(browser, 'Enter');
  const download = await browser.downloads.take(10000);
  checkEqual('keyboard: Enter downloads the output', download?.bytes, helpers.demoNoCommentsExpected);
  // Into the output, then down its lines to DELAY's LABEL line.
  const inOutput = (sel) => document.querySelector(sel.output).contains(document.activeElement);
  check('keyboard: Tab reaches the output', await focusBy(browser, 'Tab', inOutput, 20), 'not within 20 presses');
  // The line the keys are on: the list's active descendant, or the focused line itself.
  const focusedLine = () => {
    const focused = document.activeElement;
    const active = focused.getAttribute('aria-activedescendant');
    return (active ? document.getElementById(active)?.textContent : focused.textContent) ?? '';
  };
  const onDelay = new Function('sel', `return document.querySelector(sel.output).contains(document.activeElement) && /^LABEL {3}0xc00b "DELAY"/.test((${focusedLine})());`);
  let there = await browser.evaluate(onDelay, ui);
  for (let i = 0; i < 20 && !there; i++) {
    const before = await browser.evaluate(focusedLine);
    await browser.press('ArrowDown');
    if ((await browser.evaluate(focusedLine)) === before) await browser.press('Tab');
    there = await browser.evaluate(onDelay, ui);
  }
  check('keyboard: arrows or Tab reach a line of the output', there, `focus on ${shown(await browser.evaluate(() => document.activeElement.outerHTML))}`);
  await browser.press('Enter');
  await sleep(100);
  const marked = await browser.evaluate(markedTexts, ui);
  check('keyboard: Enter on a LABEL line marks its symbol entry', /^DELAY\s*:/.test(marked.listing ?? ''), `marked ${shown(marked.listing)}`);
}
