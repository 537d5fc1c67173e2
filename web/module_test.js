// The page's program under node, run as the page's worker runs it: the bytes
// of the output and the console, where each directive line came from (also
// across lines of 511 characters and more and in UTF-16), no listing view nor
// origins after a failed run, the small-memory module's clean Malloc Error!,
// and the in-memory file system's growth, counted.
//   node module_test.js <module.js> <small-memory module.js> <examples folder> <fixtures folder>
"use strict";
const fs = require("fs");
const path = require("path");
const assert = require("assert");
const { test, runCases } = require("./node_cases.js");

const [modulePath, smallModulePath, examples, fixtures] = process.argv.slice(2);
const createKestro = require(path.resolve(modulePath));
const createSmallKestro = require(path.resolve(smallModulePath));

// One run in a fresh instance; the files it left as the worker reads them.
async function run(create, name, bytes, extraArgs = [], outputName = name.replace(/\.[^.]*$/, "") + ".txt") {
  const consoleBytes = [];
  const toConsole = (byte) => { if (byte !== null) consoleBytes.push(byte); };
  const m = await create({
    noInitialRun: true,
    thisProgram: "kestro",
    preRun: [(module) => module.FS.init(null, toConsole, toConsole)],
    quit: (status, toThrow) => { throw toThrow; },
    print: () => {},
    printErr: () => {},
  });
  m.FS.mkdir("/page");
  m.FS.mkdir("/run");
  m.FS.chdir("/run");
  m.FS.writeFile(name, bytes);
  const status = m.callMain([name, outputName, ...extraArgs]);
  const read = (file) => { try { return Buffer.from(m.FS.readFile(file)); } catch (error) { return null; } };
  const origins = read("/page/origins.bin");
  return {
    status,
    console: Buffer.from(consoleBytes).toString("latin1"),
    output: read(outputName),
    view: read("/page/listing.txt"),
    origins: origins === null ? null : Array.from(new Int32Array(origins.buffer, origins.byteOffset, origins.length / 4)),
  };
}

function linesOf(buffer) {
  const lines = buffer.toString("latin1").split("\n");
  if (lines[lines.length - 1] === "") lines.pop();
  return lines;
}

// Every directive line names what its listing line holds: the symbol of an
// EQU or LABEL line its entry line, a comment its code or comment line.
function checkOrigins(result, listingLines) {
  const outputLines = linesOf(result.output).map((line) => line.replace(/\r$/, ""));
  assert.strictEqual(result.origins.length, outputLines.length, "one origin per output line");
  outputLines.forEach((line, i) => {
    const origin = result.origins[i];
    assert.ok(origin >= 1 && origin <= listingLines.length, `origin ${origin} of ${line}`);
    const source = listingLines[origin - 1];
    const symbol = /^(?:EQU "([^"]*)"|LABEL\s+0x\S+ "([^"]*)")/.exec(line);
    const comment = /^COMMENT(?:_LINE)?\s+0x\S+ "(.*)"$/.exec(line);
    if (symbol) {
      assert.match(source, new RegExp("^\\s*" + (symbol[1] || symbol[2]) + "\\s*:"), `entry line of ${line}`);
    } else {
      assert.ok(comment && source.includes(comment[1]), `${line} from line ${origin}: ${source}`);
    }
  });
}


test("the example converts as on the command line, with and without comments", async () => {
  const listing = fs.readFileSync(path.join(examples, "demo.lst"));
  const withComments = await run(createKestro, "demo.lst", listing);
  assert.strictEqual(withComments.status, 0);
  assert.strictEqual(withComments.console, "\r\nCalling of kestro demo.lst demo.txt\r\n");
  assert.ok(withComments.output.equals(fs.readFileSync(path.join(fixtures, "demo.expected"))));
  const without = await run(createKestro, "demo.lst", listing, ["nocomments"]);
  assert.strictEqual(without.console, "\r\nCalling of kestro demo.lst demo.txt nocomments\r\n");
  assert.ok(without.output.equals(fs.readFileSync(path.join(fixtures, "demo-nocomments.expected"))));
});

test("a text that is no listing gets the warning, after the call, as on a terminal", async () => {
  const result = await run(createKestro, "notes.lst", Buffer.from("just some notes\r\n"));
  assert.strictEqual(result.status, 0);
  assert.match(result.console, /^\r\nCalling of kestro notes.lst notes.txt\r\nkestro: warning: notes.lst holds no symbol table/);
});

test("each directive line of the example knows its listing line", async () => {
  const listing = fs.readFileSync(path.join(examples, "demo.lst"));
  const result = await run(createKestro, "demo.lst", listing);
  const listingLines = linesOf(result.view);
  assert.deepStrictEqual(listingLines, linesOf(listing).map((line) => line.replace(/\r$/, "")));
  checkOrigins(result, listingLines);
  const c013 = linesOf(result.output).findIndex((line) => line.startsWith("COMMENT   0xC013 "));
  assert.match(listingLines[result.origins[c013] - 1], /^C013 :A0 C0/);
});

// Lines of 511 characters and more are several pieces for the program, one
// line for the page: the origins still count the file's lines.
test("origins count file lines across long lines and UTF-16", async () => {
  const text = fs.readFileSync(path.join(examples, "demo.lst"), "latin1").split("\r\n");
  const labels = text.findIndex((line) => line.includes("labels used"));
  text.splice(labels + 1, 0, "; " + "x".repeat(509), ";" + "y".repeat(1500), "");
  const eight = Buffer.from(text.join("\r\n"), "latin1");
  const sixteen = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text.join("\r\n"), "utf16le")]);
  for (const bytes of [eight, sixteen]) {
    const result = await run(createKestro, "long.lst", bytes);
    assert.strictEqual(result.status, 0);
    const listingLines = linesOf(result.view);
    assert.strictEqual(listingLines.length, text.filter((line, i) => i < text.length - 1 || line !== "").length);
    checkOrigins(result, listingLines);
  }
});

// The listing is there to be read again, but the run failed: the page must
// not show a listing view and origins beside a run that wrote no output.
test("a failed run leaves no listing view and no origins", async () => {
  const listing = fs.readFileSync(path.join(examples, "demo.lst"));
  const result = await run(createKestro, "demo.lst", listing, [], "demo.lst");
  assert.strictEqual(result.status, 1);
  assert.strictEqual(result.view, null, "listing view after a failed run");
  assert.strictEqual(result.origins, null, "origins after a failed run");
});

// A file written in the C library's 1 KiB pieces: each time the file system
// gives it new storage, it copies all of it, so the storage must double, or,
// where buffers are resizable (node has them), grow in place after its first
// write; and it reads back as written.
test("the in-memory file grows in place or by doubling, not by small steps", async () => {
  const m = await createKestro({ noInitialRun: true, print: () => {}, printErr: () => {} });
  const piece = new Uint8Array(1024);
  const total = 32 * 1024 * 1024;
  const stream = m.FS.open("/grown.txt", "w");
  const node = m.FS.lookupPath("/grown.txt").node;
  let storage = node.contents;
  let regrowths = 0;
  for (let written = 0; written < total; written += piece.length) {
    piece.fill((written / piece.length) % 251 + 1);
    m.FS.write(stream, piece, 0, piece.length);
    if (node.contents !== storage) {
      regrowths++;
      storage = node.contents;
    }
  }
  m.FS.close(stream);
  const read = m.FS.readFile("/grown.txt");
  assert.strictEqual(read.length, total);
  for (let at = 0; at < total; at += piece.length) {
    if (read[at] !== (at / piece.length) % 251 + 1 || read[at + piece.length - 1] !== read[at]) {
      assert.fail(`the piece at ${at} reads back as ${read[at]}, not ${(at / piece.length) % 251 + 1}`);
    }
  }
  const inPlace = typeof ArrayBuffer.prototype.resize === "function";
  const allowed = inPlace ? 2 : Math.log2(total / piece.length) + 1;
  assert.ok(regrowths <= allowed, `${regrowths} regrowths for 32 MiB, more than the ${allowed} of ${inPlace ? "growing in place" : "doubling"}`);
});

test("the small-memory module runs out of memory cleanly", async () => {
  const lines = ["Symbol   Value        Decimal", "", "1 labels used", ""];
  for (let i = 0; i < 50000; i++) lines.push("C000 :EA                 NOP");
  const result = await run(createSmallKestro, "big.lst", Buffer.from(lines.join("\r\n")));
  assert.strictEqual(result.status, 1);
  assert.strictEqual(result.console, "\r\nCalling of kestro big.lst big.txt\r\n\r\nMalloc Error!");
  assert.strictEqual(result.origins, null);
  const small = await run(createSmallKestro, "demo.lst", fs.readFileSync(path.join(examples, "demo.lst")));
  assert.strictEqual(small.status, 0);
});

runCases();
