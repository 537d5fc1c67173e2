// Linked after the module's own code (--post-js), inside it. The in-memory
// file system grows a file beyond 1 MiB by an eighth, copying all of it each
// time: the output of a million-line listing (29 MB) was copied some thirty
// times over while the program wrote it. Here a file's storage is a resizable
// buffer, where the engine has them, and grows in place: nothing is copied,
// and of what it may grow to only the pages written are taken. Elsewhere, or
// beyond that size, the storage doubles, which copies each byte about twice.
// The files live outside the WebAssembly memory.
const resizableFileLimit = 2 ** 31;
const resizableStorage = new WeakSet();

function newFileStorage(size) {
  if (size <= resizableFileLimit) {
    try {
      const buffer = new ArrayBuffer(size, { maxByteLength: resizableFileLimit });
      if (buffer.resizable) {
        const storage = new Uint8Array(buffer);  // follows the buffer's length
        resizableStorage.add(storage);
        return storage;
      }
    } catch (error) {
      // No room to reserve: a storage of its size, as without resizable buffers.
    }
  }
  return new Uint8Array(size);
}

MEMFS.expandFileStorage = function (node, wanted) {
  const capacity = node.contents ? node.contents.length : 0;
  if (capacity >= wanted) return;
  const size = Math.max(wanted, capacity * 2, 256);
  if (resizableStorage.has(node.contents) && size <= resizableFileLimit) {
    node.contents.buffer.resize(size);
    return;
  }
  const grown = newFileStorage(size);
  if (node.usedBytes > 0) grown.set(node.contents.subarray(0, node.usedBytes), 0);
  node.contents = grown;
};
