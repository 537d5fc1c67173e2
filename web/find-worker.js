// The page's search over the two texts of one run, the output and the listing
// as read, off the page's thread: a million lines are searched here while the
// page keeps scrolling. Messages in: { kind: "text", view, bytes } (once per
// view), { kind: "find", serial, query }; out: { kind: "hits", serial, hits }
// with per view the 0-based numbers of the lines holding the query, ignoring
// case, in order.
"use strict";

const texts = [];

function linesHolding(text, needle) {
  const hits = [];
  let line = 0;
  let counted = 0;  // newlines before this offset are in `line`
  for (let at = text.indexOf(needle); at !== -1; ) {
    for (let end = text.indexOf("\n", counted); end !== -1 && end < at; end = text.indexOf("\n", end + 1)) {
      line++;
      counted = end + 1;
    }
    hits.push(line);
    const end = text.indexOf("\n", at + needle.length - 1);
    if (end === -1) break;
    line++;
    counted = end + 1;
    at = text.indexOf(needle, counted);
  }
  return Int32Array.from(hits);
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.kind === "text") {
    texts[message.view] = new TextDecoder("utf-8").decode(message.bytes).toLowerCase();
    return;
  }
  const needle = message.query.toLowerCase();
  const hits = texts.map((text) => (needle === "" || text === undefined ? new Int32Array(0) : linesHolding(text, needle)));
  self.postMessage({ kind: "hits", serial: message.serial, hits }, hits.map((list) => list.buffer));
};
