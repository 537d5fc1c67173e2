// Linked after the module's own code (--post-js), inside it. The in-memory
// file system grows a file beyond 1 MiB by an eighth, copying all of it each
// time: the output of a million-line listing (29 MB) was copied some thirty
// times over while the program wrote it. Doubling copies each byte about
// twice. The files live outside the WebAssembly memory.
MEMFS.expandFileStorage = function (node, wanted) {
  const capacity = node.contents ? node.contents.length : 0;
  if (capacity >= wanted) return;
  const grown = new Uint8Array(Math.max(wanted, capacity * 2, 256));
  if (node.usedBytes > 0) grown.set(node.contents.subarray(0, node.usedBytes), 0);
  node.contents = grown;
};
