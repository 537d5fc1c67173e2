// One conversion in a fresh instance of the program (createKestro, the
// WebAssembly build of web/page_main.cpp), then the worker is done: the page
// starts a new worker for every run, so nothing of one run reaches the next.
// It sends two messages: { kind: "result" } when the run is over (status,
// console, output, t.log, where the output's lines start and how many of each
// kind it holds), then { kind: "view" } with the listing as read, where its
// lines start, the origins of the output lines and the output lines of each
// listing line (null after a failed run);
// or one { failure } when the module itself failed. Both messages also carry
// a copy of their text for the page's search worker, so that the page hands
// it over without copying a large text on its own thread.
"use strict";

function readIfThere(FS, path) {
  try {
    return FS.readFile(path);
  } catch (error) {
    return null;
  }
}

// The offsets where the lines of a text start (a last line end starts no
// line), found here so that the page's thread never walks a million lines.
function lineStarts(bytes) {
  let count = bytes.length > 0 ? 1 : 0;
  for (let at = bytes.indexOf(10); at !== -1; at = bytes.indexOf(10, at + 1)) {
    if (at + 1 < bytes.length) count++;
  }
  const starts = new Uint32Array(count);
  let n = 0;
  if (bytes.length > 0) starts[n++] = 0;
  for (let at = bytes.indexOf(10); at !== -1; at = bytes.indexOf(10, at + 1)) {
    if (at + 1 < bytes.length) starts[n++] = at + 1;
  }
  return starts;
}

const outputKinds = ["EQU", "LABEL", "COMMENT", "COMMENT_LINE"];
const kindPrefixes = outputKinds.map((kind) => Array.from(kind + " ", (c) => c.charCodeAt(0)));

function startsWithBytes(bytes, at, prefix) {
  for (let i = 0; i < prefix.length; i++) {
    if (bytes[at + i] !== prefix[i]) return false;
  }
  return true;
}

function kindCounts(bytes, starts) {
  const counts = { EQU: 0, LABEL: 0, COMMENT: 0, COMMENT_LINE: 0 };
  for (let line = 0; line < starts.length; line++) {
    const kind = kindPrefixes.findIndex((prefix) => startsWithBytes(bytes, starts[line], prefix));
    if (kind !== -1) counts[outputKinds[kind]]++;
  }
  return counts;
}

// Per listing line the output lines made from it, for the marking from a
// listing line: in `outputs` from first[line] to first[line + 1].
function indexOrigins(origins, lineCount) {
  const first = new Int32Array(lineCount + 2);
  for (let i = 0; i < origins.length; i++) {
    const line = origins[i];
    if (line > 0 && line <= lineCount) first[line + 1]++;
  }
  for (let line = 1; line < first.length; line++) first[line] += first[line - 1];
  const outputs = new Int32Array(first[first.length - 1]);
  const filled = first.slice();
  for (let i = 0; i < origins.length; i++) {
    const line = origins[i];
    if (line > 0 && line <= lineCount) outputs[filled[line]++] = i;
  }
  return { first, outputs };
}

// The message: { name, outputName, bytes (ArrayBuffer, or null when the
// browser could not read the file), program ("kestro", or "kestro-export"
// with its exportOptions that name the output file; kestro when not given),
// comments }.
function sendResult(module, job, status, consoleBytes) {
  const FS = module.FS;
  const runTime = readIfThere(FS, "/page/run-ms.txt");
  const result = {
    kind: "result",
    status,
    milliseconds: runTime === null ? undefined : Number(new TextDecoder().decode(runTime)),
    memoryBytes: module.HEAPU8.length,
    console: new Uint8Array(consoleBytes),
    output: readIfThere(FS, job.outputName),
    log: readIfThere(FS, "t.log"),
    outputStarts: null,
    counts: null,
    outputCopy: null,
  };
  if (result.output !== null) {
    result.outputStarts = lineStarts(result.output);
    result.counts = kindCounts(result.output, result.outputStarts);
    result.outputCopy = result.output.slice();
  }
  const transfer = [];
  for (const key of ["console", "output", "log", "outputStarts", "outputCopy"]) {
    if (result[key] !== null) transfer.push(result[key].buffer);
  }
  self.postMessage(result, transfer);
}

self.onmessage = async (event) => {
  const job = event.data;
  const consoleBytes = [];
  let module;
  let resultSent = false;
  const toConsole = (byte) => {
    if (byte !== null) consoleBytes.push(byte);
  };
  try {
    module = await createKestro({
      noInitialRun: true,
      thisProgram: job.program || "kestro",
      // Standard output and standard error byte by byte, in the order written,
      // as a terminal would get them.
      preRun: [(m) => m.FS.init(null, toConsole, toConsole)],
      print: () => {},
      printErr: () => {},
      onRunEnd: (status) => {
        sendResult(module, job, status, consoleBytes);
        resultSent = true;
      },
    });
  } catch (error) {
    self.postMessage({ failure: String(error) });
    return;
  }
  const FS = module.FS;
  FS.mkdir("/page");
  FS.mkdir("/run");
  FS.chdir("/run");
  // A file the browser could not read is not there for the run either: the
  // program says it cannot open it, as on the command line.
  // The file system keeps the bytes as they are, without a copy.
  if (job.bytes !== null) FS.writeFile(job.name, new Uint8Array(job.bytes), { canOwn: true });
  job.bytes = null;
  const exporting = job.program === "kestro-export";
  const args = exporting ? [...job.exportOptions, job.name] : [job.name, job.outputName];
  if (!exporting && !job.comments) args.push("nocomments");
  let status;
  try {
    status = module.callMain(args);
  } catch (error) {
    self.postMessage({ failure: String(error), console: new Uint8Array(consoleBytes) });
    return;
  }
  // A run that ended the process (out of memory) did not get to announce itself.
  if (!resultSent) sendResult(module, job, status, consoleBytes);
  const view = {
    kind: "view",
    view: readIfThere(FS, "/page/listing.txt"),
    origins: null,
    viewStarts: null,
    viewCopy: null,
    outputsOfLine: null,
  };
  const origins = readIfThere(FS, "/page/origins.bin");
  if (origins !== null) view.origins = new Int32Array(origins.buffer, origins.byteOffset, origins.length / 4);
  if (view.view !== null) {
    view.viewStarts = lineStarts(view.view);
    view.viewCopy = view.view.slice();
  }
  view.outputsOfLine = view.origins === null || view.viewStarts === null ? null : indexOrigins(view.origins, view.viewStarts.length);
  const transfer = view.outputsOfLine === null ? [] : [view.outputsOfLine.first.buffer, view.outputsOfLine.outputs.buffer];
  for (const key of ["view", "origins", "viewStarts", "viewCopy"]) {
    if (view[key] !== null) transfer.push(view[key].buffer);
  }
  self.postMessage(view, transfer);
};
