// The page: choosing the listing, one run of the program per Convert in a
// worker of its own, and what the run left shown. The run is the program's;
// the page only hands it the file and shows its files and messages.
//
// What the browser tests (web/tests/) rely on; keep it stable:
// - <html data-state>: idle, reading, converting, done (every result shown).
// - #listing-file, #drop-zone (a drop selects), #comments (checked: comments
//   on), #convert, #show-all, #progress and #progress-text.
// - #messages: the console text with CR LF as LF; #exit-status with
//   data-status; #help (hidden when none applies); #log (t.log, hidden when
//   none); #counts with [data-kind][data-count]; #download (href and download
//   only when the exit status is 0).
// - #output .out-line[data-index][data-origin] and #listing-view
//   .listing-line[data-line], role=option in role=listbox: the chosen line
//   gets aria-selected="true", the lines it stands for aria-current="true".
"use strict";

const linesShownAtFirst = 2000;
const emptyOutputHelp =
  'The output is empty: no symbol table and no "labels used" line found: is this an assembler listing? ' +
  "A UTF-16 listing needs its byte order mark.";
const memoryHelp =
  "The browser has not enough memory for this listing: this page may use at most @MEMORY_LIMIT@. " +
  "Convert a shorter listing, or use the command-line program.";
const unreadableHelp =
  "The browser could not read this file: it may have been moved, deleted or changed since it was chosen, " +
  "or it may not be readable. Choose it again.";
const failureHelp = "The conversion stopped unexpectedly in this browser: ";

const byId = (id) => document.getElementById(id);
const elements = {};
for (const id of ["listing-file", "drop-zone", "file-name", "comments", "convert", "progress", "progress-text",
  "exit-status", "help", "messages", "download", "show-all", "counts", "log-box", "log", "output",
  "listing-view"]) {
  elements[id] = byId(id);
}

let workerUrl = null;
let chosenFile = null;
let downloadUrl = null;
let running = false;

// The lines of the last run, and how many of them are rendered.
let outputLines = noLines();
let origins = null;  // per output line its 1-based listing line, 0 where unknown
let listingLines = noLines();
let outputsOfLine = null;  // per listing line the output indexes made from it

function setState(state) {
  document.documentElement.dataset.state = state;
}

// The download's name: the listing's with .txt for its last extension, never
// the listing's own name.
function outputNameFor(listingName) {
  const dot = listingName.lastIndexOf(".");
  const base = dot > 0 ? listingName.slice(0, dot) : listingName;
  const name = base + ".txt";
  return name.toLowerCase() === listingName.toLowerCase() ? base + "-kestro.txt" : name;
}

function choose(file) {
  if (!file) return;
  chosenFile = file;
  elements["file-name"].textContent = "Chosen: " + file.name + " (" + file.size.toLocaleString("en") + " bytes)";
  elements.convert.disabled = running;
}

function decodeText(bytes) {
  return new TextDecoder("utf-8").decode(bytes).replace(/\r\n/g, "\n");
}

function showProgress(share) {
  const progress = elements.progress;
  progress.hidden = false;
  if (share === null) {
    progress.removeAttribute("value");
    progress.setAttribute("aria-valuetext", "converting");
    elements["progress-text"].textContent = "Converting…";
  } else {
    progress.value = share;
    progress.setAttribute("aria-valuetext", "reading " + Math.floor(share * 100) + " %");
    elements["progress-text"].textContent = "Reading " + Math.floor(share * 100) + " %";
  }
}

function hideProgress() {
  elements.progress.hidden = true;
  elements["progress-text"].textContent = "";
}

function clearResults() {
  elements["exit-status"].textContent = "";
  elements["exit-status"].removeAttribute("data-status");
  elements.help.hidden = true;
  elements.help.textContent = "";
  elements.messages.textContent = "";
  const download = elements.download;
  download.hidden = true;
  download.removeAttribute("href");
  download.removeAttribute("download");
  if (downloadUrl !== null) URL.revokeObjectURL(downloadUrl);
  downloadUrl = null;
  elements["show-all"].hidden = true;
  elements["show-all"].disabled = false;
  elements.counts.hidden = true;
  elements.counts.textContent = "";
  elements["log-box"].hidden = true;
  elements.log.hidden = true;
  elements.log.textContent = "";
  outputLines = noLines();
  origins = null;
  listingLines = noLines();
  outputsOfLine = null;
  for (const id of ["output", "listing-view"]) {
    const list = elements[id];
    list.textContent = "";
    list.dataset.total = "0";
    list.dataset.shown = "0";
    list.removeAttribute("tabindex");
  }
}

function readFile(file) {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onprogress = (event) => {
      if (event.lengthComputable && event.total > 0) showProgress(event.loaded / event.total);
    };
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => resolve(null);
    reader.onabort = () => resolve(null);
    try {
      reader.readAsArrayBuffer(file);
    } catch (error) {
      resolve(null);
    }
  });
}

// Runs the job in a new worker (web/worker.js); onResult gets the run's
// result as soon as the run is over, the promise the listing view after it,
// or the failure.
function runInWorker(job, transfer, onResult) {
  if (workerUrl === null) {
    const source = byId("worker-source").textContent;
    workerUrl = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  }
  return new Promise((resolve) => {
    const worker = new Worker(workerUrl);
    worker.onmessage = (event) => {
      if (event.data.kind === "result") {
        onResult(event.data);
        return;
      }
      worker.terminate();
      resolve(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      resolve({ failure: event.message || "the worker failed" });
    };
    worker.postMessage(job, transfer);
  });
}

async function convert() {
  if (running || chosenFile === null) return;
  running = true;
  elements.convert.disabled = true;
  const clicked = performance.now();
  delete document.documentElement.dataset.shownMs;
  const file = chosenFile;
  clearResults();
  setState("reading");
  showProgress(0);
  const bytes = await readFile(file);
  setState("converting");
  showProgress(null);
  const job = {
    name: file.name,
    outputName: outputNameFor(file.name),
    bytes,
    comments: elements.comments.checked,
  };
  const end = await runInWorker(job, bytes === null ? [] : [bytes], (result) => {
    showResult(job, result, bytes === null);
    noteTimes(result, clicked);
  });
  if (end.failure !== undefined) showFailure(end);
  else showListingView(end);
  hideProgress();
  running = false;
  elements.convert.disabled = false;
  setState("done");
}

// For the benchmark (bench/web_bench.sh): the program's run in the worker,
// Convert to result shown, and the WebAssembly memory the run left, its peak.
function noteTimes(result, clicked) {
  const root = document.documentElement.dataset;
  root.runMs = result.milliseconds === undefined ? "" : result.milliseconds.toFixed(1);
  root.memoryBytes = result.memoryBytes === undefined ? "" : String(result.memoryBytes);
  requestAnimationFrame(() => {
    root.shownMs = (performance.now() - clicked).toFixed(1);
  });
}

function showHelp(text) {
  const paragraph = document.createElement("p");
  paragraph.textContent = text;
  elements.help.append(paragraph);
  elements.help.hidden = false;
}

function showFailure(failure) {
  if (failure.console) elements.messages.textContent = decodeText(failure.console);
  elements["exit-status"].textContent = "Stopped: the conversion did not finish";
  elements["exit-status"].removeAttribute("data-status");
  showHelp(failureHelp + failure.failure);
}

function showResult(job, result, unreadable) {
  elements.messages.textContent = decodeText(result.console);
  if (unreadable) showHelp(unreadableHelp);
  const status = result.status;
  const exitStatus = elements["exit-status"];
  exitStatus.dataset.status = String(status);
  exitStatus.textContent =
    status === 0 ? "Finished: exit status 0 (success)" : "Stopped: exit status " + status + " (error)";
  if (elements.messages.textContent.includes("Malloc Error!")) showHelp(memoryHelp);
  if (result.log !== null) {
    elements.log.textContent = decodeText(result.log);
    elements.log.hidden = false;
    elements["log-box"].hidden = false;
  }
  if (status !== 0) return;
  const output = result.output || new Uint8Array(0);
  offerDownload(output, job.outputName);
  if (output.length === 0) showHelp(emptyOutputHelp);
  // The output's lines end in CR LF, and no CR stands anywhere else in it.
  outputLines = linesOf(new TextDecoder("utf-8").decode(output), "\r\n");
  showCounts();
  renderLines(elements.output, outputLines.length, linesShownAtFirst);
  updateShowAll();
}

// The listing as the run read it, and the origins of the output lines, which
// mark each other.
function showListingView(end) {
  if (end.view === null || end.origins === null || end.origins.length !== outputLines.length) return;
  origins = end.origins;
  for (const option of elements.output.children) {
    const origin = origins[option.dataset.index - 1];
    if (origin > 0) option.dataset.origin = String(origin);
  }
  listingLines = linesOf(new TextDecoder("utf-8").decode(end.view), "\n");
  renderLines(elements["listing-view"], listingLines.length, linesShownAtFirst);
  updateShowAll();
}

function updateShowAll() {
  elements["show-all"].hidden = !isCut(elements.output) && !isCut(elements["listing-view"]);
}

function offerDownload(bytes, name) {
  downloadUrl = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
  const download = elements.download;
  download.href = downloadUrl;
  download.download = name;
  download.textContent = "Download " + name + " (" + bytes.length.toLocaleString("en") + " bytes)";
  download.hidden = false;
}

// The lines of a text without their line ends (a last line end starts no
// line), cut out only when shown: a million lines are not a million strings.
function linesOf(text, lineEnd) {
  const starts = [];
  for (let at = 0; at < text.length; ) {
    starts.push(at);
    const end = text.indexOf(lineEnd, at);
    at = end === -1 ? text.length : end + lineEnd.length;
  }
  return {
    length: starts.length,
    startsWith: (index, prefix) => text.startsWith(prefix, starts[index]),
    at: (index) => {
      const last = index + 1 === starts.length;
      let end = last ? text.length : starts[index + 1] - lineEnd.length;
      if (last && text.endsWith(lineEnd)) end -= lineEnd.length;
      return text.slice(starts[index], end);
    },
  };
}

function noLines() {
  return linesOf("", "\n");
}

function showCounts() {
  const kinds = ["EQU", "LABEL", "COMMENT", "COMMENT_LINE"];
  const counts = { EQU: 0, LABEL: 0, COMMENT: 0, COMMENT_LINE: 0 };
  for (let i = 0; i < outputLines.length; i++) {
    const kind = kinds.find((name) => outputLines.startsWith(i, name + " "));
    if (kind !== undefined) counts[kind]++;
  }
  for (const kind of kinds) {
    const item = document.createElement("li");
    item.dataset.kind = kind;
    item.dataset.count = String(counts[kind]);
    item.textContent = kind + ": " + counts[kind].toLocaleString("en");
    elements.counts.append(item);
  }
  elements.counts.hidden = false;
}

// Output and listing lines as options of their listbox, rendered up to count
// so that a long output does not hold the page; more on demand.
function makeOption(list, index) {
  const option = document.createElement("div");
  option.setAttribute("role", "option");
  option.setAttribute("aria-selected", "false");
  option.tabIndex = -1;
  if (list === elements.output) {
    option.className = "out-line";
    option.id = "out-" + (index + 1);
    option.dataset.index = String(index + 1);
    if (origins !== null && origins[index] > 0) option.dataset.origin = String(origins[index]);
    option.textContent = outputLines.at(index);
  } else {
    option.className = "listing-line";
    option.id = "line-" + (index + 1);
    option.dataset.line = String(index + 1);
    option.textContent = listingLines.at(index);
  }
  return option;
}

function renderLines(list, total, count) {
  const shown = Number(list.dataset.shown);
  const upTo = Math.min(total, count);
  list.dataset.total = String(total);
  if (upTo <= shown) return;
  const fragment = document.createDocumentFragment();
  for (let i = shown; i < upTo; i++) fragment.append(makeOption(list, i));
  list.append(fragment);
  list.dataset.shown = String(upTo);
  if (shown === 0) list.firstElementChild.tabIndex = 0;
}

function isCut(list) {
  return Number(list.dataset.shown) < Number(list.dataset.total);
}

// The rest of both lists, a batch per frame, so that the page keeps
// answering while hundreds of thousands of lines are added. Each frame lays
// out the whole list again, so the batches double: a few frames in all.

function showAll() {
  const button = elements["show-all"];
  button.disabled = true;
  const shownOutput = outputLines;
  const step = () => {
    if (outputLines !== shownOutput) return;  // a new run began meanwhile
    let more = false;
    for (const [list, lines] of [[elements.output, outputLines], [elements["listing-view"], listingLines]]) {
      renderLines(list, lines.length, 2 * Number(list.dataset.shown) + linesShownAtFirst);
      more = more || isCut(list);
    }
    if (more) {
      requestAnimationFrame(step);
    } else {
      button.disabled = false;
      button.hidden = true;
    }
  };
  step();
}

function optionAt(list, number) {
  if (number < 1 || number > Number(list.dataset.total)) return null;
  if (number > Number(list.dataset.shown)) {
    renderLines(list, Number(list.dataset.total), number + linesShownAtFirst);
    updateShowAll();
  }
  return list.children[number - 1];
}

function linesFromListingLine(number) {
  if (outputsOfLine === null) {
    outputsOfLine = new Map();
    if (origins !== null) {
      for (let i = 0; i < origins.length; i++) {
        const line = origins[i];
        if (!outputsOfLine.has(line)) outputsOfLine.set(line, []);
        outputsOfLine.get(line).push(i + 1);
      }
    }
  }
  return outputsOfLine.get(number) || [];
}

function clearMarks() {
  for (const marked of document.querySelectorAll('[aria-selected="true"], [aria-current="true"]')) {
    marked.setAttribute("aria-selected", "false");
    marked.removeAttribute("aria-current");
  }
}

// Marks the chosen line and the lines it stands for in the other list, and
// scrolls the first of them into view.
function chooseLine(option) {
  clearMarks();
  option.setAttribute("aria-selected", "true");
  let counterparts = [];
  if (option.classList.contains("out-line")) {
    const origin = Number(option.dataset.origin || 0);
    const line = optionAt(elements["listing-view"], origin);
    if (line) counterparts = [line];
  } else {
    counterparts = linesFromListingLine(Number(option.dataset.line))
      .map((number) => optionAt(elements.output, number))
      .filter((found) => found);
  }
  for (const counterpart of counterparts) counterpart.setAttribute("aria-current", "true");
  if (counterparts.length > 0) counterparts[0].scrollIntoView({ block: "nearest" });
}

function focusOption(list, option) {
  for (const other of list.querySelectorAll('[tabindex="0"]')) other.tabIndex = -1;
  option.tabIndex = 0;
  option.focus();
}

function listKeys(event) {
  const list = event.currentTarget;
  const option = event.target.closest('[role="option"]');
  if (!option) return;
  const number = Number(option.dataset.index || option.dataset.line);
  const total = Number(list.dataset.total);
  let target = null;
  switch (event.key) {
    case "ArrowDown": target = Math.min(number + 1, total); break;
    case "ArrowUp": target = Math.max(number - 1, 1); break;
    case "PageDown": target = Math.min(number + 20, total); break;
    case "PageUp": target = Math.max(number - 20, 1); break;
    case "Home": target = 1; break;
    case "End": target = Number(list.dataset.shown); break;
    case "Enter":
    case " ":
      event.preventDefault();
      chooseLine(option);
      return;
    default:
      return;
  }
  event.preventDefault();
  const next = optionAt(list, target);
  if (next) focusOption(list, next);
}

function listClick(event) {
  const option = event.target.closest('[role="option"]');
  if (!option) return;
  focusOption(event.currentTarget, option);
  chooseLine(option);
}

elements["listing-file"].addEventListener("change", () => choose(elements["listing-file"].files[0]));
const dropZone = elements["drop-zone"];
dropZone.addEventListener("dragover", (event) => {
  event.preventDefault();
  dropZone.classList.add("over");
});
dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
dropZone.addEventListener("drop", (event) => {
  event.preventDefault();
  dropZone.classList.remove("over");
  if (event.dataTransfer && event.dataTransfer.files.length > 0) choose(event.dataTransfer.files[0]);
});
dropZone.addEventListener("click", () => elements["listing-file"].click());
dropZone.addEventListener("keydown", (event) => {
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    elements["listing-file"].click();
  }
});
// A file dropped beside the zone is not opened by the browser instead.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());
elements.convert.addEventListener("click", convert);
elements["show-all"].addEventListener("click", showAll);
for (const id of ["output", "listing-view"]) {
  elements[id].addEventListener("keydown", listKeys);
  elements[id].addEventListener("click", listClick);
}
setState("idle");
