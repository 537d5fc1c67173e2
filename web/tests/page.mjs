// What the tests know of kestro.html: its elements, the arguments it runs the
// program with, and the name it gives the download.
export const ui = {
  fileInput: '#listing-file',
  dropZone: '#drop-zone',
  comments: '#comments',
  convert: '#convert',
  progress: '#progress',
  messages: '#messages',
  status: '#status',
  output: '#output',
  outputLine: ':scope > *',
  listing: '#listing',
  listingLine: ':scope > *',
  download: '#download',
  help: '#help',
  marked: '[aria-current="true"]',
};

// The command line the page's run sees, as the native program is given it.
export function programArguments(listingName, comments) {
  const argv = ['kestro', listingName, downloadName(listingName)];
  if (!comments) argv.push('nocomments');
  return argv;
}

// The listing's name with its last extension replaced by .txt; a listing that
// already ends in .txt gets a second one, so that it never takes the listing's name.
export function downloadName(listingName) {
  const stem = listingName.replace(/\.[^.]*$/, '');
  const name = `${stem}.txt`;
  return name === listingName ? `${listingName}.txt` : name;
}
