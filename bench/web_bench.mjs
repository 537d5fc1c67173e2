// The page in headless Chromium against the native program, alternating, on
// one listing: the conversion's time (the native process; the program's run
// in the page's worker), the time from Convert to the result shown, from the
// choice of the file to the output's first rows drawn, the longest task of
// the page's thread (Chromium's long tasks, 50 ms and more) from Convert on
// and after the result was shown, and the memory (the native peak resident set; the page's WebAssembly memory, which
// only grows, after the run). Medians of the turns count, and the ratios are
// of the medians.
// The native program indexes names on every processor it may use, the page on
// one thread: so it runs on all of them ("all") and pinned to the first of
// them ("one", taskset -c), or either alone. In each turn the native program
// runs twice on each: its first run after the browser's often pays for the
// system's fresh pages (system time; huge pages when the system has them
// free), so the second, warm one is the measure and the first is shown beside
// it.
//   node bench/web_bench.mjs <kestro> <kestro.html> <listing> <runs> <node_modules folder> [all|one|both]
import { createRequire } from "module";
import { execFileSync } from "child_process";
import fs from "fs";
import os from "os";
import path from "path";

const [kestro, pagePath, listing, runsText, modules, nativeText = "both"] = process.argv.slice(2);
const runs = Number(runsText);
if (!["all", "one", "both"].includes(nativeText)) throw new Error("native processors: all, one or both, not " + nativeText);
const onAll = nativeText !== "one";
const onOne = nativeText !== "all";
const require = createRequire(path.resolve(modules) + "/");
const puppeteer = require("puppeteer-core");

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kestro-web-bench-"));
const listingName = path.basename(listing);
const outputName = listingName.replace(/\.[^.]*$/, "") + ".txt";

// The processors this process may run on, as Linux lists them ("2-14,16").
function allowedProcessors() {
  const line = fs.readFileSync("/proc/self/status", "utf8").match(/^Cpus_allowed_list:\s*(\S+)/m);
  return line ? line[1] : "0";
}
const allowed = allowedProcessors();
const firstProcessor = allowed.split(/[,-]/)[0];

function runNative(processor) {
  const report = path.join(scratch, "time.txt");
  const command = ["/usr/bin/time", "-f", "%M", "-o", report, path.resolve(kestro), path.resolve(listing), outputName];
  const pinned = processor === undefined ? command : ["taskset", "-c", processor, ...command];
  const started = process.hrtime.bigint();
  execFileSync(pinned[0], pinned.slice(1), { cwd: scratch, stdio: "ignore" });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return { seconds, memory: Number(fs.readFileSync(report, "utf8").trim()) * 1024 };
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox"],
});
const page = await browser.newPage();
// The page thread's long tasks, from the page's start.
await page.evaluateOnNewDocument(() => {
  window.benchLongTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.benchLongTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: "longtask", buffered: true });
});

async function runPage() {
  await page.goto("file://" + path.resolve(pagePath));
  await page.waitForFunction(() => document.documentElement.dataset.state === "idle");
  const input = await page.$("#listing-file");
  await input.uploadFile(path.resolve(listing));
  const clicked = await page.evaluate(() => performance.now());
  await page.click("#convert");
  await page.waitForFunction(() => document.documentElement.dataset.state === "done", { timeout: 600000 });
  // Two frames more, so that a task at the result's end is over and reported.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const result = await page.evaluate(() => ({ ...document.documentElement.dataset,
    status: document.getElementById("exit-status").dataset.status, tasks: window.benchLongTasks }));
  if (result.status !== "0") throw new Error("the page's run ended with status " + result.status);
  const shownAt = clicked + Number(result.shownMs);
  const longest = (tasks) => Math.max(0, ...tasks.map((task) => task.duration)) / 1000;
  return {
    seconds: result.runMs / 1000,
    shown: result.shownMs / 1000,
    firstRows: result.firstRowsMs / 1000,
    longestTask: longest(result.tasks.filter((task) => task.start >= clicked)),
    longestAfter: longest(result.tasks.filter((task) => task.start + task.duration >= shownAt)),
    memory: Number(result.memoryBytes),
  };
}

const seconds = (value) => value.toFixed(2) + " s";
const ms = (value) => (value * 1000).toFixed(0) + " ms";
const cold = [];
const native = [];
const single = [];
const singleCold = [];
const inPage = [];
for (let i = 0; i < runs; i++) {
  const turn = [];
  if (onAll) {
    cold.push(runNative());
    native.push(runNative());
    turn.push(`native ${seconds(native[i].seconds)} (first ${seconds(cold[i].seconds)})`);
  }
  if (onOne) {
    singleCold.push(runNative(firstProcessor));
    single.push(runNative(firstProcessor));
    turn.push(`native on one ${seconds(single[i].seconds)} (first ${seconds(singleCold[i].seconds)})`);
  }
  inPage.push(await runPage());
  const p = inPage[i];
  console.log(`run ${i + 1}: ${turn.join(", ")}, page ${seconds(p.seconds)}, shown after ${seconds(p.shown)}, ` +
    `first rows ${seconds(p.firstRows)} after the choice, longest task ${ms(p.longestTask)} (after the result ${ms(p.longestAfter)})`);
}
await browser.close();
fs.rmSync(scratch, { recursive: true, force: true });

const median = (list, key) => {
  const sorted = list.map((run) => run[key]).sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const largest = (list) => Math.max(...list.map((run) => run.memory));
const mib = (bytes) => (bytes / 1048576).toFixed(0) + " MiB";
const ratio = (a, b) => (a / b).toFixed(2) + "x";
const pageTime = median(inPage, "seconds");
const shownTime = median(inPage, "shown");
const against = [];
console.log(`medians of ${runs} turns; processors allowed: ${allowed}`);
if (onAll) {
  const warm = median(native, "seconds");
  const first = median(cold, "seconds");
  console.log(`native, all processors: ${seconds(warm)} (first runs ${seconds(first)})`);
  against.push(["all processors", warm]);
}
if (onOne) {
  const one = median(single, "seconds");
  console.log(`native, processor ${firstProcessor} only: ${seconds(one)} (first runs ${seconds(median(singleCold, "seconds"))})`);
  against.push(["one processor", one]);
}
console.log(`page: conversion ${seconds(pageTime)}, Convert to result shown ${seconds(shownTime)}, ` +
  `choice to first rows ${seconds(median(inPage, "firstRows"))}`);
console.log(`page's thread: longest task from Convert on ${ms(median(inPage, "longestTask"))}, ` +
  `after the result was shown ${ms(median(inPage, "longestAfter"))} (medians; 0 ms: none of 50 ms or more)`);
for (const [name, time] of against) {
  console.log(`page / native on ${name}: conversion ${ratio(pageTime, time)}, shown ${ratio(shownTime, time)}`);
}
const nativeMemory = largest(onAll ? native : single);
console.log(`memory: native peak ${mib(nativeMemory)}, page ${mib(largest(inPage))}: ` +
  `${(largest(inPage) / nativeMemory).toFixed(3)}x`);
