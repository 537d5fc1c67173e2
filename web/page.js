// The page: choosing listings (files, a drop, or pasted text), one run of the
// program per listing in a worker of its own, and what the runs left shown.
// The run is the program's; the page only hands it the file and shows its
// files and messages.
//
// What the browser tests (web/tests/) rely on; keep it stable:
// - <html data-state>: idle, reading, converting, done (every listing's
//   result shown).
// - #listing-file (multiple), #drop-zone (a drop selects), #paste-text (a
//   paste there or anywhere outside a field takes the text as pasted.lst),
//   #format (kestro, vice, da65, equates), #comments (checked: comments on;
//   for kestro and da65), #constants (for vice), all three kept in
//   localStorage, #convert,
//   #progress and #progress-text.
// - #messages: the console text with CR LF as LF; #exit-status with
//   data-status; #help (hidden when none applies); #log (t.log, hidden when
//   none); #counts with [data-kind][data-count]; #download (href and download
//   only when the exit status is 0); #copy, #copy-status[data-way] (clipboard,
//   selection-copied, selected) and #copy-fallback (the output, selected).
// - #file-list li.file-item[data-name][data-status] with .file-messages,
//   .file-counts [data-kind][data-count], .file-show and a.file-download;
//   #download-all (the outputs as one zip).
// - #output .out-line[data-index][data-origin] and #listing-view
//   .listing-line[data-line], role=option in role=listbox, data-total on the
//   list: only the rows in sight exist. The chosen line gets
//   aria-selected="true", the lines it stands for aria-current="true"; the
//   list's aria-activedescendant names the line the keys move.
// - #find, #find-next, #find-previous, #find-count[data-output-hits]
//   [data-listing-hits]; a hit line has data-hit, the one gone to
//   data-hit-current. #output-goto and #listing-goto go to a line.
"use strict";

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
const pastedName = "pasted.lst";
const settingsKey = "kestro-page-settings";
// The output formats: kestro's own directive file, or kestro-export's files,
// each with the option that names its file and the extension of its name.
const formats = {
  kestro: { extension: ".txt", comments: true, constants: false, note: "" },
  vice: { option: "--vice", extension: ".vice", comments: false, constants: true,
    note: "kestro-export's VICE labels: al C:c000 .START for every label." },
  da65: { option: "--da65", extension: ".info", comments: true, constants: false,
    note: "kestro-export's da65 info file: a LABEL entry per address, with its comments." },
  equates: { option: "--equates", extension: ".equates", comments: false, constants: false,
    note: "kestro-export's equates: NAME = $c000 for every name, for ca65, ACME, 64tass, DASM and xa." },
};
// Browsers cap an element's height (Firefox near 17.9 million pixels): taller
// lists scroll a scaled spacer, each pixel of it standing for a little more.
const tallestSpacer = 8000000;

const byId = (id) => document.getElementById(id);
const elements = {};
for (const id of ["listing-file", "drop-zone", "file-name", "paste-text", "format", "format-note", "comments",
  "comments-label", "constants", "constants-row", "convert", "progress",
  "progress-text", "batch", "file-list", "download-all", "exit-status", "help", "messages", "download", "copy",
  "copy-status", "copy-fallback-box", "copy-fallback", "counts", "log-box", "log", "find", "find-next",
  "find-previous", "find-count", "output", "output-goto", "listing-view", "listing-goto"]) {
  elements[id] = byId(id);
}

const workerUrls = {};
let chosen = null;  // { files: [File] } or { text } of a paste
let chosenAt = 0;
let pastedText = "";
let running = false;
let jobs = [];
let shownJob = null;
let zipUrl = null;

function setState(state) {
  document.documentElement.dataset.state = state;
}

// ---- settings ----

function loadSettings() {
  try {
    const saved = JSON.parse(localStorage.getItem(settingsKey) || "{}");
    if (typeof saved.comments === "boolean") elements.comments.checked = saved.comments;
    if (typeof saved.constants === "boolean") elements.constants.checked = saved.constants;
    if (Object.prototype.hasOwnProperty.call(formats, saved.format)) elements.format.value = saved.format;
  } catch (error) {
    // No storage (a private window, file:// in some browsers): the defaults.
  }
  showFormatOptions();
}

function chosenFormatName() {
  const name = elements.format.value;
  return Object.prototype.hasOwnProperty.call(formats, name) ? name : "kestro";
}

// Comments where the format has them, Constants for the VICE labels only.
function showFormatOptions() {
  const format = formats[chosenFormatName()];
  elements.comments.disabled = !format.comments;
  elements["comments-label"].classList.toggle("off", !format.comments);
  elements["constants-row"].hidden = !format.constants;
  elements["format-note"].textContent = format.note;
  elements["format-note"].hidden = format.note === "";
  byId("paste-output").textContent = outputNameFor(pastedName, format.extension);
}

function saveSettings() {
  try {
    localStorage.setItem(settingsKey, JSON.stringify({
      comments: elements.comments.checked,
      constants: elements.constants.checked,
      format: chosenFormatName(),
    }));
  } catch (error) {
    // As above: the setting lasts for this visit only.
  }
}

// ---- choosing ----

// The download's name: the listing's with the format's extension (.txt) for
// its last extension, never the listing's own name.
function outputNameFor(listingName, extension = ".txt") {
  const dot = listingName.lastIndexOf(".");
  const base = dot > 0 ? listingName.slice(0, dot) : listingName;
  const name = base + extension;
  return name.toLowerCase() === listingName.toLowerCase() ? base + "-kestro" + extension : name;
}

const byteCount = (count) => count.toLocaleString("en") + (count === 1 ? " byte" : " bytes");

function chooseFiles(fileList) {
  const files = [...(fileList || [])];
  if (files.length === 0) return;
  chosen = { files };
  chosenAt = performance.now();
  const size = files.reduce((sum, file) => sum + file.size, 0);
  elements["file-name"].textContent =
    files.length === 1
      ? "Chosen: " + files[0].name + " (" + byteCount(size) + ")"
      : "Chosen: " + files.length + " listings (" + byteCount(size) + "), converted one after the other";
  elements.convert.disabled = running;
}

function choosePaste(text) {
  pastedText = text;
  if (text === "") {
    if (chosen !== null && chosen.text !== undefined) {
      chosen = null;
      elements["file-name"].textContent = "No listing chosen.";
      elements.convert.disabled = true;
    }
    return;
  }
  chosen = { text };
  chosenAt = performance.now();
  const size = new TextEncoder().encode(text).length;
  elements["file-name"].textContent =
    "Chosen: the pasted text (" + byteCount(size) + " in UTF-8) as " + pastedName +
    "; its output is named " + outputNameFor(pastedName, formats[chosenFormatName()].extension);
  elements.convert.disabled = running;
}

// A paste in the text area or outside any field takes the clipboard's text as
// it is, CR LF included (a text area's own value turns every line end into LF).
function takePaste(event) {
  const target = event.target;
  const field = target instanceof HTMLElement && target.closest("input, textarea, [contenteditable]");
  if (field && field !== elements["paste-text"]) return;
  const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
  if (text === "") return;
  event.preventDefault();
  elements["paste-text"].value = text;
  choosePaste(text);
}

// ---- converting ----

function decodeText(bytes) {
  return new TextDecoder("utf-8").decode(bytes).replace(/\r\n/g, "\n");
}

function showProgress(share, job) {
  const progress = elements.progress;
  const of = jobs.length > 1 ? " " + job.name + " (" + (jobs.indexOf(job) + 1) + " of " + jobs.length + ")" : "";
  progress.hidden = false;
  if (share === null) {
    progress.removeAttribute("value");
    progress.setAttribute("aria-valuetext", "converting");
    elements["progress-text"].textContent = "Converting" + of + "…";
  } else {
    progress.value = share;
    progress.setAttribute("aria-valuetext", "reading " + Math.floor(share * 100) + " %");
    elements["progress-text"].textContent = "Reading" + of + " " + Math.floor(share * 100) + " %";
  }
}

function hideProgress() {
  elements.progress.hidden = true;
  elements["progress-text"].textContent = "";
}

function readFile(file, job) {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onprogress = (event) => {
      if (event.lengthComputable && event.total > 0) showProgress(event.loaded / event.total, job);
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

function workerUrl(sourceId) {
  if (workerUrls[sourceId] === undefined) {
    const source = byId(sourceId).textContent;
    workerUrls[sourceId] = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  }
  return workerUrls[sourceId];
}

// Runs the job in a new worker (web/worker.js); onResult gets the run's
// result as soon as the run is over, the promise the listing view after it,
// or the failure.
function runInWorker(job, transfer, onResult) {
  return new Promise((resolve) => {
    const worker = new Worker(workerUrl("worker-source"));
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

// The run's program and options, as the command line would be given them.
function newJob(name, source) {
  const formatName = chosenFormatName();
  const format = formats[formatName];
  const outputName = outputNameFor(name, format.extension);
  const exportOptions = [format.option, outputName];
  if (format.constants && elements.constants.checked) exportOptions.push("--constants");
  if (format.comments && !elements.comments.checked) exportOptions.push("--no-comments");
  return {
    name,
    outputName,
    format: formatName,
    program: formatName === "kestro" ? "kestro" : "kestro-export",
    exportOptions: formatName === "kestro" ? [] : exportOptions,
    source,  // a File, or the bytes of a paste
    status: "waiting",
    result: null,
    view: null,
    failure: null,
    downloadUrl: null,
    outputText: null,
    search: null,
    item: null,
  };
}

function forgetJobs() {
  for (const job of jobs) {
    if (job.downloadUrl !== null) URL.revokeObjectURL(job.downloadUrl);
    if (job.search !== null) job.search.worker.terminate();
  }
  if (zipUrl !== null) URL.revokeObjectURL(zipUrl);
  zipUrl = null;
  jobs = [];
  shownJob = null;
}

async function convert() {
  if (running || chosen === null) return;
  running = true;
  elements.convert.disabled = true;
  const clicked = performance.now();
  const root = document.documentElement.dataset;
  delete root.shownMs;
  delete root.firstRowsMs;
  forgetJobs();
  clearResults();
  if (chosen.text !== undefined) jobs = [newJob(pastedName, new TextEncoder().encode(chosen.text))];
  else jobs = chosen.files.map((file) => newJob(file.name, file));
  listJobs();
  for (const job of jobs) await convertJob(job, clicked);
  hideProgress();
  elements["download-all"].disabled = !jobs.some(hasOutput);
  running = false;
  elements.convert.disabled = false;
  setState("done");
}

async function convertJob(job, clicked) {
  job.status = "converting";
  updateJobItem(job);
  showJob(job);
  setState("reading");
  showProgress(0, job);
  const bytes = job.source instanceof Uint8Array ? job.source.slice().buffer : await readFile(job.source, job);
  setState("converting");
  showProgress(null, job);
  const message = {
    name: job.name,
    outputName: job.outputName,
    bytes,
    program: job.program,
    exportOptions: job.exportOptions,
    comments: elements.comments.checked,
  };
  job.unreadable = bytes === null;
  const end = await runInWorker(message, bytes === null ? [] : [bytes], (result) => {
    job.result = result;
    job.status = String(result.status);
    if (hasOutput(job)) {
      job.downloadUrl = URL.createObjectURL(new Blob([result.output], { type: "text/plain" }));
      job.search = startSearch(result.outputCopy);
      result.outputCopy = null;
    }
    updateJobItem(job);
    if (job === shownJob) showResult(job);
    if (job === jobs[0]) noteTimes(result, clicked);
  });
  if (end.failure !== undefined) {
    job.failure = end;
    job.status = "failed";
  } else {
    job.view = end;
    if (job.search !== null && end.viewCopy) job.search.worker.postMessage({ kind: "text", view: 1, bytes: end.viewCopy }, [end.viewCopy.buffer]);
    end.viewCopy = null;
  }
  updateJobItem(job);
  if (job === shownJob) {
    if (job.failure !== null) showFailure(job.failure);
    else showListingView(job);
  }
}

const hasOutput = (job) => job.result !== null && job.result.status === 0 && job.result.output !== null;

// For the benchmark (bench/web_bench.sh): the program's run in the worker,
// Convert to result shown, the choice of the listing to its first output
// rows drawn, and the WebAssembly memory the run left, its peak.
function noteTimes(result, clicked) {
  const root = document.documentElement.dataset;
  root.runMs = result.milliseconds === undefined ? "" : result.milliseconds.toFixed(1);
  root.memoryBytes = result.memoryBytes === undefined ? "" : String(result.memoryBytes);
  requestAnimationFrame(() => {
    const now = performance.now();
    root.shownMs = (now - clicked).toFixed(1);
    root.firstRowsMs = (now - chosenAt).toFixed(1);
  });
}

// ---- the list of listings ----

function listJobs() {
  const list = elements["file-list"];
  list.textContent = "";
  elements.batch.hidden = jobs.length < 2;
  elements["download-all"].disabled = true;
  for (const job of jobs) {
    const item = document.createElement("li");
    item.className = "file-item";
    item.dataset.name = job.name;
    const title = document.createElement("span");
    title.className = "file-title";
    title.textContent = job.name;
    const state = document.createElement("span");
    state.className = "file-state";
    const counts = document.createElement("span");
    counts.className = "file-counts";
    const show = document.createElement("button");
    show.type = "button";
    show.className = "file-show";
    show.textContent = "Show";
    show.setAttribute("aria-label", "Show " + job.name);
    show.addEventListener("click", () => {
      showJob(job);
      if (job.result !== null) showResult(job);
      if (job.failure !== null) showFailure(job.failure);
      else if (job.view !== null) showListingView(job);
    });
    const download = document.createElement("a");
    download.className = "file-download";
    download.hidden = true;
    const details = document.createElement("details");
    const summary = document.createElement("summary");
    summary.textContent = "Messages";
    const messages = document.createElement("pre");
    messages.className = "file-messages";
    details.append(summary, messages);
    item.append(title, state, counts, show, download, details);
    job.item = item;
    list.append(item);
    updateJobItem(job);
  }
}

function updateJobItem(job) {
  const item = job.item;
  if (item === null) return;
  item.dataset.status = job.status;
  const state = item.querySelector(".file-state");
  if (job.status === "waiting") state.textContent = "waiting";
  else if (job.status === "converting") state.textContent = "converting…";
  else if (job.status === "failed") state.textContent = "stopped: the conversion did not finish";
  else state.textContent = job.status === "0" ? "done: exit status 0" : "stopped: exit status " + job.status;
  const result = job.result;
  if (result !== null) item.querySelector(".file-messages").textContent = decodeText(result.console);
  const counts = item.querySelector(".file-counts");
  if (result !== null && result.counts !== null && job.format === "kestro" && counts.childElementCount === 0) {
    fillCounts(counts, result.counts, "span");
  }
  const download = item.querySelector(".file-download");
  if (job.downloadUrl !== null && download.hidden) {
    download.href = job.downloadUrl;
    download.download = job.outputName;
    download.textContent = "Download " + job.outputName;
    download.hidden = false;
  }
}

function fillCounts(container, counts, tag) {
  for (const kind of ["EQU", "LABEL", "COMMENT", "COMMENT_LINE"]) {
    const item = document.createElement(tag);
    item.dataset.kind = kind;
    item.dataset.count = String(counts[kind]);
    item.textContent = kind + ": " + counts[kind].toLocaleString("en");
    container.append(item);
  }
}

// Entries named as their downloads; two listings of one name in two folders
// give "name (2).txt" for the second.
function zipEntries() {
  const entries = {};
  for (const job of jobs.filter(hasOutput)) {
    let name = job.outputName;
    const dot = name.lastIndexOf(".");
    for (let n = 2; Object.prototype.hasOwnProperty.call(entries, name); n++) {
      name = job.outputName.slice(0, dot) + " (" + n + ")" + job.outputName.slice(dot);
    }
    entries[name] = job.result.output;
  }
  return entries;
}

// Zipped in fflate's own workers, so that large outputs do not hold the page.
function downloadAll() {
  const button = elements["download-all"];
  button.disabled = true;
  const entries = zipEntries();
  const done = (error, zipped) => {
    if (error) zipped = fflate.zipSync(entries, { level: 6 });
    if (zipUrl !== null) URL.revokeObjectURL(zipUrl);
    zipUrl = URL.createObjectURL(new Blob([zipped], { type: "application/zip" }));
    const link = document.createElement("a");
    link.href = zipUrl;
    link.download = "kestro-outputs.zip";
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    button.disabled = false;
  };
  try {
    fflate.zip(entries, { level: 6, consume: false }, done);
  } catch (error) {
    done(error, null);
  }
}

// ---- the result of the listing shown ----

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
  elements.copy.hidden = true;
  clearCopyStatus();
  elements.counts.hidden = true;
  elements.counts.textContent = "";
  elements["log-box"].hidden = true;
  elements.log.hidden = true;
  elements.log.textContent = "";
  setLines(views.output, null, null);
  setLines(views.listing, null, null);
  views.output.origins = null;
  outputsOfLine = null;
  showHits(null);
}

function showJob(job) {
  shownJob = job;
  clearResults();
  for (const other of jobs) {
    if (other.item === null) continue;
    if (other === job) other.item.setAttribute("aria-current", "true");
    else other.item.removeAttribute("aria-current");
  }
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

function showResult(job) {
  const result = job.result;
  elements.messages.textContent = decodeText(result.console);
  if (job.unreadable) showHelp(unreadableHelp);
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
  if (!hasOutput(job)) return;
  const output = result.output;
  const download = elements.download;
  download.href = job.downloadUrl;
  download.download = job.outputName;
  download.textContent = "Download " + job.outputName + " (" + byteCount(output.length) + ")";
  download.hidden = false;
  elements.copy.hidden = false;
  if (output.length === 0) showHelp(emptyOutputHelp);
  if (job.format === "kestro") {
    fillCounts(elements.counts, result.counts, "li");
    elements.counts.hidden = false;
  }
  setLines(views.output, output, result.outputStarts);
}

// The listing as the run read it, and the origins of the output lines, which
// mark each other.
function showListingView(job) {
  const end = job.view;
  if (end.view === null || end.origins === null || end.origins.length !== views.output.total) return;
  views.output.origins = end.origins;
  setLines(views.listing, end.view, end.viewStarts);
  outputsOfLine = end.outputsOfLine;
  renderView(views.output);
  if (searchQuery !== "") search();
}

// ---- copying ----

function clearCopyStatus() {
  const status = elements["copy-status"];
  status.textContent = "";
  delete status.dataset.way;
  elements["copy-fallback-box"].hidden = true;
  elements["copy-fallback"].value = "";
}

function sayCopied(way, text) {
  const status = elements["copy-status"];
  status.dataset.way = way;
  // Emptied first, so that a second copy is announced again.
  status.textContent = "";
  setTimeout(() => {
    status.textContent = text;
  }, 50);
}

async function copyOutput() {
  const job = shownJob;
  if (job === null || !hasOutput(job)) return;
  if (job.outputText === null) job.outputText = new TextDecoder("utf-8").decode(job.result.output);
  const text = job.outputText;
  clearCopyStatus();
  try {
    if (!navigator.clipboard || !navigator.clipboard.writeText) throw new Error("no clipboard");
    await navigator.clipboard.writeText(text);
    sayCopied("clipboard", "Copied: the output (" + byteCount(job.result.output.length) + ") is on the clipboard.");
    return;
  } catch (error) {
    // Refused (no permission, or not from a click): the selection instead.
  }
  const box = elements["copy-fallback"];
  elements["copy-fallback-box"].hidden = false;
  box.value = text;
  box.focus();
  box.select();
  let copied = false;
  try {
    copied = document.execCommand("copy");
  } catch (error) {
    copied = false;
  }
  if (copied) sayCopied("selection-copied", "Copied: the output is on the clipboard (through the selection below).");
  else sayCopied("selected", "This browser did not let the page use the clipboard: the output is selected below; press Ctrl+C (⌘C on a Mac) to copy it.");
}

// ---- the views: only the rows in sight ----

const decoder = new TextDecoder("utf-8");

function makeView(list, rowClass, idPrefix, numberKey) {
  const view = {
    list,
    spacer: list.querySelector(".spacer"),
    rows: list.querySelector(".rows"),
    rowClass,
    idPrefix,
    numberKey,
    pool: [],
    bytes: null,
    starts: new Uint32Array(0),
    total: 0,
    rowHeight: 0,
    selected: -1,
    current: new Set(),
    active: -1,
    hits: null,
    hitCurrent: -1,
    origins: null,
    drawPending: false,
  };
  list.addEventListener("scroll", () => {
    if (view.drawPending) return;
    view.drawPending = true;
    requestAnimationFrame(() => {
      view.drawPending = false;
      renderView(view);
    });
  });
  list.addEventListener("keydown", (event) => listKeys(view, event));
  list.addEventListener("click", (event) => {
    const option = event.target.closest('[role="option"]');
    if (!option) return;
    setActive(view, Number(option.dataset[numberKey]) - 1, false);
    list.focus({ preventScroll: true });
    chooseLine(view, view.active);
  });
  list.addEventListener("focus", () => {
    if (view.active < 0 && view.total > 0) setActive(view, visibleRange(view).first, false);
  });
  return view;
}

const views = {
  output: makeView(elements.output, "out-line", "out-", "index"),
  listing: makeView(elements["listing-view"], "listing-line", "line-", "line"),
};
const otherView = (view) => (view === views.output ? views.listing : views.output);
let outputsOfLine = null;

function setLines(view, bytes, starts) {
  view.bytes = bytes;
  view.starts = starts || new Uint32Array(0);
  view.total = bytes === null ? 0 : view.starts.length;
  view.selected = -1;
  view.current = new Set();
  view.active = -1;
  view.hits = null;
  view.hitCurrent = -1;
  view.list.scrollTop = 0;
  view.list.scrollLeft = 0;
  view.list.dataset.total = String(view.total);
  if (view.total > 0) view.list.tabIndex = 0;
  else view.list.removeAttribute("tabindex");
  view.list.removeAttribute("aria-activedescendant");
  for (const row of view.pool) row.id = "";  // their texts are of the last run
  renderView(view);
}

// A line's text without its line end (CR LF in the output, LF in the listing).
function lineText(view, index) {
  const start = view.starts[index];
  let end = index + 1 < view.total ? view.starts[index + 1] : view.bytes.length;
  if (end > start && view.bytes[end - 1] === 10) end--;
  if (end > start && view.bytes[end - 1] === 13) end--;
  return decoder.decode(view.bytes.subarray(start, end));
}

function rowHeight(view) {
  if (view.rowHeight === 0 && view.pool.length > 0 && !view.pool[0].hidden) {
    view.rowHeight = view.pool[0].getBoundingClientRect().height;
  }
  return view.rowHeight || 20;
}

// Where the list's scrolling stands in rows, and back: exact while the list
// is no taller than tallestSpacer, scaled beyond.
function geometry(view) {
  const height = rowHeight(view);
  const full = view.total * height;
  const spacer = Math.min(full, tallestSpacer);
  const viewHeight = view.list.clientHeight;
  return {
    height,
    full,
    spacer,
    maxScroll: Math.max(0, spacer - viewHeight),
    rowsInView: viewHeight / height,
  };
}

function exactRowAt(view, top, g) {
  if (g.full <= tallestSpacer) return top / g.height;
  return g.maxScroll > 0 ? (top / g.maxScroll) * Math.max(0, view.total - g.rowsInView) : 0;
}

function scrollTopFor(view, exactRow, g) {
  const top = g.full <= tallestSpacer ? exactRow * g.height : (exactRow / Math.max(1, view.total - g.rowsInView)) * g.maxScroll;
  return Math.min(g.maxScroll, Math.max(0, top));
}

function visibleRange(view) {
  const g = geometry(view);
  const exact = exactRowAt(view, view.list.scrollTop, g);
  const first = Math.min(Math.max(0, Math.floor(exact)), Math.max(0, view.total - 1));
  return { g, exact, first, count: Math.max(0, Math.min(view.total - first, Math.ceil(g.rowsInView) + 2)) };
}

function renderView(view) {
  const list = view.list;
  if (view.total === 0) {
    for (const row of view.pool) row.hidden = true;
    view.spacer.style.height = "0px";
    list.dataset.shown = "0";
    return;
  }
  if (view.pool.length === 0) fillRow(view, addRow(view), 0);  // to measure
  let range = visibleRange(view);
  view.spacer.style.height = range.g.spacer + "px";
  range = visibleRange(view);  // the spacer may have let the list scroll
  const { g, exact, first, count } = range;
  view.rows.style.transform = "translateY(" + (list.scrollTop - (exact - first) * g.height) + "px)";
  while (view.pool.length < count) addRow(view);
  let activeShown = false;
  for (let k = 0; k < view.pool.length; k++) {
    const row = view.pool[k];
    if (k >= count) {
      row.hidden = true;
      continue;
    }
    fillRow(view, row, first + k);
    if (first + k === view.active) activeShown = true;
  }
  if (activeShown) list.setAttribute("aria-activedescendant", view.idPrefix + (view.active + 1));
  else list.removeAttribute("aria-activedescendant");
  list.dataset.shown = String(count);
}

function addRow(view) {
  const row = document.createElement("div");
  row.setAttribute("role", "option");
  row.className = view.rowClass;
  view.rows.append(row);
  view.pool.push(row);
  return row;
}

function fillRow(view, row, index) {
  row.hidden = false;
  const number = String(index + 1);
  if (row.dataset[view.numberKey] !== number || row.id === "") {
    row.id = view.idPrefix + number;
    row.dataset[view.numberKey] = number;
    row.setAttribute("aria-posinset", number);
    row.textContent = lineText(view, index);
  }
  row.setAttribute("aria-setsize", String(view.total));
  if (view.origins !== null && view.origins[index] > 0) row.dataset.origin = String(view.origins[index]);
  else delete row.dataset.origin;
  row.setAttribute("aria-selected", index === view.selected ? "true" : "false");
  if (view.current.has(index)) row.setAttribute("aria-current", "true");
  else row.removeAttribute("aria-current");
  if (index === view.active) row.dataset.active = "";
  else delete row.dataset.active;
  if (view.hits !== null && holds(view.hits, index)) row.dataset.hit = "";
  else delete row.dataset.hit;
  if (index === view.hitCurrent) row.dataset.hitCurrent = "";
  else delete row.dataset.hitCurrent;
}

function holds(sorted, value) {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low < sorted.length && sorted[low] === value;
}

// Scrolls the list so that the row is in the middle ("center") or just in
// sight ("nearest"), draws it, and brings the list into the window if needed.
function scrollToRow(view, index, how) {
  const g = geometry(view);
  const now = exactRowAt(view, view.list.scrollTop, g);
  let exact = now;
  if (how === "center") exact = index - (g.rowsInView - 1) / 2;
  else if (index < now) exact = index;
  else if (index + 1 > now + g.rowsInView) exact = index + 1 - g.rowsInView;
  if (exact !== now) view.list.scrollTop = scrollTopFor(view, exact, g);
  renderView(view);
  const row = byId(view.idPrefix + (index + 1));
  if (row) row.scrollIntoView({ block: "nearest" });
}

function setActive(view, index, scroll) {
  view.active = Math.max(0, Math.min(index, view.total - 1));
  if (scroll) scrollToRow(view, view.active, "nearest");
  else renderView(view);
}

function outputsFromListingLine(number) {
  if (outputsOfLine === null || number < 1 || number + 1 >= outputsOfLine.first.length) return [];
  return Array.from(outputsOfLine.outputs.subarray(outputsOfLine.first[number], outputsOfLine.first[number + 1]));
}

// Marks the chosen line and the lines it stands for in the other list, and
// scrolls the first of them into the middle of its list.
function chooseLine(view, index) {
  const other = otherView(view);
  for (const each of [view, other]) {
    each.selected = -1;
    each.current = new Set();
  }
  view.selected = index;
  if (view === views.output) {
    const origin = view.origins === null ? 0 : view.origins[index];
    if (origin > 0 && origin <= other.total) other.current.add(origin - 1);
  } else {
    for (const output of outputsFromListingLine(index + 1)) other.current.add(output);
  }
  renderView(view);
  if (other.current.size > 0) scrollToRow(other, Math.min(...other.current), "center");
  else renderView(other);
}

function listKeys(view, event) {
  if (view.total === 0) return;
  const at = view.active >= 0 ? view.active : visibleRange(view).first;
  const page = Math.max(1, Math.floor(geometry(view).rowsInView) - 1);
  let target = null;
  switch (event.key) {
    case "ArrowDown": target = at + 1; break;
    case "ArrowUp": target = at - 1; break;
    case "PageDown": target = at + page; break;
    case "PageUp": target = at - page; break;
    case "Home": target = 0; break;
    case "End": target = view.total - 1; break;
    case "Enter":
    case " ":
      event.preventDefault();
      setActive(view, at, true);
      chooseLine(view, view.active);
      return;
    default:
      return;
  }
  event.preventDefault();
  setActive(view, target, true);
}

function goToLine(view, input) {
  const number = Math.floor(Number(input.value));
  if (!(number >= 1) || view.total === 0) return;
  const index = Math.min(number, view.total) - 1;
  view.active = index;
  scrollToRow(view, index, "center");
  chooseLine(view, index);
}

// ---- find ----

let searchSerial = 0;
let searchQuery = "";
let searchTimer = 0;
let hitStep = 0;  // a step asked for before the hits came
let hitList = null;  // { output, listing }: 0-based line numbers holding the query
let hitAt = -1;

// A search worker for one run's texts: the output now, the listing when it comes.
function startSearch(outputBytes) {
  const worker = new Worker(workerUrl("find-worker-source"));
  const search = { worker };
  worker.onmessage = (event) => {
    if (event.data.serial === searchSerial && search === (shownJob && shownJob.search)) showHits(event.data.hits);
  };
  worker.postMessage({ kind: "text", view: 0, bytes: outputBytes }, [outputBytes.buffer]);
  return search;
}

function search() {
  clearTimeout(searchTimer);
  searchQuery = elements.find.value.replace(/[\r\n]/g, "");
  searchSerial++;
  const search = shownJob && shownJob.search;
  if (searchQuery === "" || !search) {
    showHits(null);
    return;
  }
  elements["find-count"].textContent = "Searching…";
  search.worker.postMessage({ kind: "find", serial: searchSerial, query: searchQuery });
}

function showHits(hits) {
  const count = elements["find-count"];
  hitAt = -1;
  views.output.hitCurrent = -1;
  views.listing.hitCurrent = -1;
  if (hits === null) {
    hitList = null;
    views.output.hits = null;
    views.listing.hits = null;
    count.textContent = searchQuery !== "" && !(shownJob && shownJob.search) ? "Nothing to search yet." : "";
    delete count.dataset.outputHits;
    delete count.dataset.listingHits;
  } else {
    hitList = { output: hits[0] || new Int32Array(0), listing: hits[1] || new Int32Array(0) };
    views.output.hits = hitList.output;
    views.listing.hits = hitList.listing;
    count.dataset.outputHits = String(hitList.output.length);
    count.dataset.listingHits = String(hitList.listing.length);
    count.textContent = hitSummary();
  }
  renderView(views.output);
  renderView(views.listing);
  if (hitList !== null && hitStep !== 0) {
    const step = hitStep;
    hitStep = 0;
    stepHit(step);
  }
}

function hitSummary() {
  const total = hitList.output.length + hitList.listing.length;
  return (
    (total === 1 ? "1 hit" : total.toLocaleString("en") + " hits") + ": " +
    hitList.output.length.toLocaleString("en") + " in the output, " +
    hitList.listing.length.toLocaleString("en") + " in the listing"
  );
}

// Next (+1) or previous (-1) hit, the output's first, then the listing's.
function stepHit(step) {
  if (elements.find.value.replace(/[\r\n]/g, "") !== searchQuery || (hitList === null && searchQuery !== "")) {
    hitStep = step;
    if (elements.find.value.replace(/[\r\n]/g, "") !== searchQuery) search();
    return;
  }
  if (hitList === null) return;
  const outputCount = hitList.output.length;
  const total = outputCount + hitList.listing.length;
  if (total === 0) return;
  hitAt = hitAt < 0 ? (step > 0 ? 0 : total - 1) : (hitAt + step + total) % total;
  const inOutput = hitAt < outputCount;
  const view = inOutput ? views.output : views.listing;
  const line = inOutput ? hitList.output[hitAt] : hitList.listing[hitAt - outputCount];
  otherView(view).hitCurrent = -1;
  renderView(otherView(view));
  view.hitCurrent = line;
  scrollToRow(view, line, "center");
  elements["find-count"].textContent =
    "Hit " + (hitAt + 1).toLocaleString("en") + " of " + total.toLocaleString("en") + ": " +
    (inOutput ? "output" : "listing") + " line " + (line + 1).toLocaleString("en") + " (" + hitSummary() + ")";
}

// ---- wiring ----

elements["listing-file"].addEventListener("change", () => chooseFiles(elements["listing-file"].files));
const dropZone = elements["drop-zone"];
dropZone.addEventListener("dragover", (event) => {
  event.preventDefault();
  dropZone.classList.add("over");
});
dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
dropZone.addEventListener("drop", (event) => {
  event.preventDefault();
  dropZone.classList.remove("over");
  if (event.dataTransfer && event.dataTransfer.files.length > 0) chooseFiles(event.dataTransfer.files);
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
document.addEventListener("paste", takePaste);
elements["paste-text"].addEventListener("input", () => choosePaste(elements["paste-text"].value));
elements.comments.addEventListener("change", saveSettings);
elements.constants.addEventListener("change", saveSettings);
elements.format.addEventListener("change", () => {
  showFormatOptions();
  saveSettings();
  if (chosen !== null && chosen.text !== undefined) choosePaste(chosen.text);
});
elements.convert.addEventListener("click", convert);
elements.copy.addEventListener("click", copyOutput);
elements["download-all"].addEventListener("click", downloadAll);
elements.find.addEventListener("input", () => {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(search, 200);
});
elements.find.addEventListener("keydown", (event) => {
  if (event.key !== "Enter") return;
  event.preventDefault();
  stepHit(event.shiftKey ? -1 : 1);
});
elements["find-next"].addEventListener("click", () => stepHit(1));
elements["find-previous"].addEventListener("click", () => stepHit(-1));
for (const [view, input] of [[views.output, elements["output-goto"]], [views.listing, elements["listing-goto"]]]) {
  input.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    goToLine(view, input);
  });
  input.addEventListener("change", () => goToLine(view, input));
}
window.addEventListener("resize", () => {
  for (const view of [views.output, views.listing]) {
    view.rowHeight = 0;
    renderView(view);
  }
});
loadSettings();
setState("idle");
