// The page's script (page.js) and its worker (worker.js) under node, without a
// browser: page.js runs against a stand-in document that accepts anything, and
// each Worker it starts runs worker.js with the real page module. What is
// checked is what lives in their functions: the download's name, the console
// text as shown, and the messages between page and worker, counted: one
// result per run, and no worker left alive after it.
//   node page_script_test.js <web source folder> <module.js> <examples folder>
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const assert = require("assert");
const { test, runCases } = require("./node_cases.js");

const [webDir, modulePath, examples] = process.argv.slice(2);
const createKestro = require(path.resolve(modulePath));
const workerSource = fs.readFileSync(path.join(webDir, "worker.js"), "utf8");
// Under node the module's exit would end this process; in a worker it throws,
// as here.
const createInWorker = (options) => createKestro({ ...options, quit: (status, toThrow) => { throw toThrow; } });

// An object that takes any property, call or construction and gives another
// such object: enough for the script's wiring of elements it never uses here.
function anything() {
  const store = {};
  return new Proxy(function () {}, {
    get(target, key) {
      if (key in store) return store[key];
      if (key === Symbol.toPrimitive) return () => "";
      if (key === Symbol.iterator) return function* () {};
      if (key === "then") return undefined;
      store[key] = anything();
      return store[key];
    },
    set(target, key, value) {
      store[key] = value;
      return true;
    },
    apply: () => anything(),
    construct: () => anything(),
  });
}

// Workers started and not yet ended (terminated by the page, or closed by
// themselves); each runs worker.js in a context of its own, and messages
// cross in both directions asynchronously, as in a browser.
const alive = new Set();
class StandInWorker {
  constructor() {
    alive.add(this);
    this.onmessage = null;
    this.onerror = null;
    const worker = this;
    this.self = {
      onmessage: null,
      postMessage(data) {
        setImmediate(() => {
          if (alive.has(worker) && worker.onmessage) worker.onmessage({ data });
        });
      },
      close() {
        alive.delete(worker);
      },
    };
    const context = vm.createContext({ self: this.self, createKestro: createInWorker, TextDecoder, console });
    vm.runInContext(workerSource, context, { filename: "worker.js" });
  }
  postMessage(data) {
    setImmediate(() => this.self.onmessage({ data }));
  }
  terminate() {
    alive.delete(this);
  }
}

const page = vm.createContext({
  document: anything(),
  window: anything(),
  navigator: anything(),
  Worker: StandInWorker,
  URL: { createObjectURL: () => "blob:worker", revokeObjectURL: () => {} },
  Blob: class {},
  TextDecoder,
  TextEncoder,
  performance,
  requestAnimationFrame: (callback) => setImmediate(callback),
  setTimeout,
  clearTimeout,
  console,
});
vm.runInContext(fs.readFileSync(path.join(webDir, "page.js"), "utf8"), page, { filename: "page.js" });
const { outputNameFor, decodeText, runInWorker } = vm.runInContext("({ outputNameFor, decodeText, runInWorker })", page);


test("the download's name: .txt for the last extension, never the listing's own name", () => {
  const names = [
    ["demo.lst", "demo.txt"],
    ["x.txt", "x-kestro.txt"],
    ["DEMO.TXT", "DEMO-kestro.txt"],
    ["Notes.Txt", "Notes-kestro.txt"],
    ["a.b.lst", "a.b.txt"],
    ["LISTING", "LISTING.txt"],
  ];
  for (const [listing, expected] of names) assert.strictEqual(outputNameFor(listing), expected, `${listing} gave ${outputNameFor(listing)}`);
});

test("the console text shows every CR LF as one line end", () => {
  const console = Buffer.from("\r\nCalling of kestro a.lst a.txt\r\nkestro: warning: a.lst holds no symbol table\r\n");
  assert.strictEqual(decodeText(console), "\nCalling of kestro a.lst a.txt\nkestro: warning: a.lst holds no symbol table\n");
});

// One run through the page's own function, as Convert makes it.
async function convertInWorker(name, bytes) {
  const job = { name, outputName: outputNameFor(name), bytes: bytes === null ? null : bytes.buffer, comments: true };
  const results = [];
  const end = await runInWorker(job, [], (result) => results.push(result));
  // Let anything still sent after the end arrive before counting.
  await new Promise((resolve) => setTimeout(resolve, 50));
  return { results, end };
}

test("each run gets one result, then the listing view, and leaves no worker alive", async () => {
  const demo = fs.readFileSync(path.join(examples, "demo.lst"));
  const runs = [
    ["demo.lst", new Uint8Array(demo), 0],
    ["notes.lst", new Uint8Array(Buffer.from("just some notes\r\n")), 0],
    ["gone.lst", null, 1],
  ];
  for (const [name, bytes, status] of runs) {
    const { results, end } = await convertInWorker(name, bytes);
    assert.strictEqual(results.length, 1, `${name}: ${results.length} results`);
    assert.strictEqual(results[0].status, status, `${name}: exit status`);
    assert.strictEqual(end.kind, "view", `${name}: ended with ${JSON.stringify(end).slice(0, 200)}`);
    assert.strictEqual(alive.size, 0, `${name}: ${alive.size} workers alive after the run`);
  }
});

runCases();
