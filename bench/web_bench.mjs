// The page in headless Chromium against the native program, alternating, on
// one listing: the conversion's time (the native process; the program's run
// in the page's worker), the time from Convert to the result shown, and the
// memory (the native peak resident set; the page's WebAssembly memory, which
// only grows, after the run). The fastest run of each counts. The native
// program runs twice in each turn: its first run after the browser's often
// pays several times over for the system's fresh huge pages (system time), so
// the second, warm one is the measure and the first is shown beside it.
//   node bench/web_bench.mjs <kestro> <kestro.html> <listing> <runs> <node_modules folder>
import { createRequire } from "module";
import { execFileSync } from "child_process";
import fs from "fs";
import os from "os";
import path from "path";

const [kestro, pagePath, listing, runsText, modules] = process.argv.slice(2);
const runs = Number(runsText);
const require = createRequire(path.resolve(modules) + "/");
const puppeteer = require("puppeteer-core");

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kestro-web-bench-"));
const listingName = path.basename(listing);
const outputName = listingName.replace(/\.[^.]*$/, "") + ".txt";

function runNative() {
  const report = path.join(scratch, "time.txt");
  const started = process.hrtime.bigint();
  execFileSync("/usr/bin/time", ["-f", "%M", "-o", report, path.resolve(kestro), path.resolve(listing), outputName],
    { cwd: scratch, stdio: "ignore" });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return { seconds, memory: Number(fs.readFileSync(report, "utf8").trim()) * 1024 };
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox"],
});
const page = await browser.newPage();

async function runPage() {
  await page.goto("file://" + path.resolve(pagePath));
  await page.waitForFunction(() => document.documentElement.dataset.state === "idle");
  const input = await page.$("#listing-file");
  await input.uploadFile(path.resolve(listing));
  await page.click("#convert");
  await page.waitForFunction(() => document.documentElement.dataset.shownMs !== undefined, { timeout: 600000 });
  const result = await page.evaluate(() => ({ ...document.documentElement.dataset,
    status: document.getElementById("exit-status").dataset.status }));
  if (result.status !== "0") throw new Error("the page's run ended with status " + result.status);
  return { seconds: result.runMs / 1000, shown: result.shownMs / 1000, memory: Number(result.memoryBytes) };
}

const cold = [];
const native = [];
const inPage = [];
for (let i = 0; i < runs; i++) {
  cold.push(runNative());
  native.push(runNative());
  inPage.push(await runPage());
  const p = inPage[i];
  console.log(`run ${i + 1}: native ${native[i].seconds.toFixed(2)} s (first ${cold[i].seconds.toFixed(2)} s), ` +
    `page ${p.seconds.toFixed(2)} s, shown after ${p.shown.toFixed(2)} s`);
}
await browser.close();
fs.rmSync(scratch, { recursive: true, force: true });

const fastest = (list, key) => Math.min(...list.map((run) => run[key]));
const largest = (list) => Math.max(...list.map((run) => run.memory));
const mib = (bytes) => (bytes / 1048576).toFixed(0) + " MiB";
const nativeTime = fastest(native, "seconds");
const coldTime = fastest(cold, "seconds");
const pageTime = fastest(inPage, "seconds");
const shownTime = fastest(inPage, "shown");
console.log(`conversion: native ${nativeTime.toFixed(2)} s (first runs ${coldTime.toFixed(2)} s), ` +
  `page ${pageTime.toFixed(2)} s: ${(pageTime / nativeTime).toFixed(2)}x (${(pageTime / coldTime).toFixed(2)}x the first runs)`);
console.log(`Convert to result shown: ${shownTime.toFixed(2)} s: ${(shownTime / nativeTime).toFixed(2)}x the native conversion`);
console.log(`memory: native peak ${mib(largest(native))}, page ${mib(largest(inPage))}: ` +
  `${(largest(inPage) / largest(native)).toFixed(3)}x`);
