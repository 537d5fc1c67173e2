// What the tests know of kestro.html: its elements, the arguments it runs the
// program with, and the name it gives the download.
export const ui = {
  fileInput: '#listing-file',
  dropZone: '#drop-zone',
  comments: '#comments',
  convert: '#convert',
  progress: '#progress',
  messages: '#messages',
  status: '#exit-status',
  statusCode: 'data-status',
  output: '#output',
  outputLine: '.out-line',
  listing: '#listing-view',
  listingLine: '.listing-line',
  download: '#download',
  help: '#help',
  marked: '[aria-current="true"]',
};

// The page's data-state on <html> while a conversion runs; "done" ends it.
export const runningStates = ['reading', 'converting'];

// The command line the page's run sees, as the native program is given it.
export function programArguments(listingName, comments) {
  const argv = ['kestro', listingName, downloadName(listingName)];
  if (!comments) argv.push('nocomments');
  return argv;
}

// The listing's name with its last extension replaced by .txt; where that is
// the listing's own name (x.txt), "-kestro" goes before the .txt.
export function downloadName(listingName) {
  const stem = listingName.replace(/(.)\.[^.]*$/, '$1');
  const name = `${stem}.txt`;
  return name.toLowerCase() === listingName.toLowerCase() ? `${stem}-kestro.txt` : name;
}
