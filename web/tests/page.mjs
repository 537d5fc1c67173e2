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

// The page's #format choices: kestro's directive file, or kestro-export's
// option and the extension the page gives its file.
export const formats = {
  kestro: { extension: '.txt' },
  vice: { option: '--vice', extension: '.vice' },
  da65: { option: '--da65', extension: '.info' },
  equates: { option: '--equates', extension: '.equates' },
};

// The command line the page's run sees, as the native program is given it:
// kestro LISTING OUTPUT [nocomments], or kestro-export with the format's
// option, its file, --constants (VICE), --no-comments (da65) and the listing.
export function programArguments(listingName, comments, format = 'kestro', constants = false) {
  const output = downloadName(listingName, formats[format].extension);
  if (format === 'kestro') return ['kestro', listingName, output, ...(comments ? [] : ['nocomments'])];
  const argv = ['kestro-export', formats[format].option, output];
  if (format === 'vice' && constants) argv.push('--constants');
  if (format === 'da65' && !comments) argv.push('--no-comments');
  return [...argv, listingName];
}

// Which of the arguments name the listing and the output.
export function filesOf(argv) {
  return argv[0] === 'kestro-export' ? { listing: argv[argv.length - 1], output: argv[2] } : { listing: argv[1], output: argv[2] };
}

// The listing's name with its last extension replaced by the format's (.txt);
// where that is the listing's own name (x.txt), "-kestro" goes before it.
export function downloadName(listingName, extension = '.txt') {
  const stem = listingName.replace(/(.)\.[^.]*$/, '$1');
  const name = `${stem}${extension}`;
  return name.toLowerCase() === listingName.toLowerCase() ? `${stem}-kestro${extension}` : name;
}
