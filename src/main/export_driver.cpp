#include "main/export_driver.h"

#include <cstdlib>
#include <cstring>

#include "export/export.h"
#include "lines/run_lines.h"
#include "main/driver.h"
#include "platform/textfile.h"
#include "scan/scan.h"

#ifndef KESTRO_VERSION
#define KESTRO_VERSION "unknown"
#endif

namespace {

const char* const usageLine =
    "Usage: kestro-export [--vice FILE] [--da65 FILE] [--equates FILE] [--constants] [--no-comments] LISTING\n";

const char* const helpText =
    "Writes the symbols and comments of an assembler listing, or of a kestro\n"
    "directive file, as files for VICE, da65 and the assemblers.\n"
    "\n"
    "  --vice FILE      VICE labels: al C:c000 .START for every label\n"
    "  --da65 FILE      da65 info: a LABEL entry per address, with its comments\n"
    "  --equates FILE   NAME = $c000 for every name, for ca65, ACME, 64tass, DASM, xa\n"
    "  --constants      the VICE labels hold the constants too\n"
    "  --no-comments    the da65 info holds no comments\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "At least one file; a FILE of - is standard output. Names and values that an\n"
    "assembler or da65 refuses are left out of every file, reported on standard error.\n";

enum Format { viceFormat, da65Format, equatesFormat, formatCount };
const char* const formatOptions[formatCount] = {"vice", "da65", "equates"};

struct Options {
  const char* files[formatCount];  // null where not asked for
  int constants;
  int noComments;
  const char* listing;
};

// The run's listing while it is open, closed by the exit hook when a failed
// allocation ends the run.
TextFile* listingFile = nullptr;

void releaseAtExit() {
  if (listingFile != nullptr) textClose(listingFile);
  listingFile = nullptr;
  releaseExport();
  releaseRunBlocks();
}

void printOutOfMemory() { messagePuts("kestro-export: out of memory\n"); }

void print3(const char* a, const char* b, const char* c) {
  messagePuts(a);
  messagePuts(b);
  messagePuts(c);
}

int badUsage(const char* problem, const char* option) {
  print3("kestro-export: ", problem, option);
  messagePuts("\n");
  messagePuts(usageLine);
  messagePuts("Try 'kestro-export --help' for more information.\n");
  return 2;
}

// The format an option such as "--vice" or "--vice=FILE" names, or -1; *value
// is what follows its "=", or null.
int formatOption(const char* argument, const char** value) {
  for (int format = 0; format < formatCount; format++) {
    std::size_t length = std::strlen(formatOptions[format]);
    if (std::strncmp(argument + 2, formatOptions[format], length) != 0) continue;
    char after = argument[2 + length];
    if (after != '\0' && after != '=') continue;
    *value = after == '=' ? argument + 3 + length : nullptr;
    return format;
  }
  return -1;
}

// A flag option, "--constants" or "--no-comments", sets its field; one given
// "=something" is no option.
int flagOption(const char* argument, Options* options) {
  if (std::strcmp(argument, "--constants") == 0) {
    options->constants = 1;
  } else if (std::strcmp(argument, "--no-comments") == 0) {
    options->noComments = 1;
  } else {
    return 0;
  }
  return 1;
}

// -1 when the command line goes on after argv[*at] (and what it needed after
// it), else the exit status: 0 after help or version, 2 after a complaint.
int takeOption(int argc, char** argv, int* at, Options* options) {
  const char* argument = argv[*at];
  if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
    outputPuts(usageLine);
    outputPuts(helpText);
    return 0;
  }
  if (std::strcmp(argument, "--version") == 0) {
    outputPuts("kestro-export " KESTRO_VERSION "\n");
    return 0;
  }
  if (flagOption(argument, options)) return -1;
  const char* file = nullptr;
  int format = argument[1] == '-' ? formatOption(argument, &file) : -1;
  if (format < 0) return badUsage("unrecognized option ", argument);
  if (file == nullptr) {
    if (*at + 1 == argc) return badUsage("option needs a FILE: ", argument);
    file = argv[++*at];
  }
  if (*file == '\0') return badUsage("empty FILE for ", argument);
  if (options->files[format] != nullptr) return badUsage("option given twice: --", formatOptions[format]);
  options->files[format] = file;
  return -1;
}

// -1 when the command line is good, else the exit status.
int parseOptions(int argc, char** argv, Options* options) {
  *options = Options();
  bool optionsEnd = false;
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    if (optionsEnd || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
      if (options->listing != nullptr) return badUsage("more than one LISTING: ", argument);
      options->listing = argument;
    } else if (std::strcmp(argument, "--") == 0) {
      optionsEnd = true;
    } else {
      int status = takeOption(argc, argv, &i, options);
      if (status >= 0) return status;
    }
  }
  if (options->listing == nullptr) return badUsage("no LISTING", "");
  bool anyFile = false;
  for (const char* file : options->files) anyFile = anyFile || file != nullptr;
  if (!anyFile) return badUsage("no file to write: give --vice, --da65 or --equates", "");
  return -1;
}

bool isStandardOutput(const char* file) { return std::strcmp(file, "-") == 0; }

bool sameName(const char* a, const char* b) { return std::strcmp(a, b) == 0 || sameFile(a, b); }

// 1 when two outputs name one file, or one names the listing, after saying so.
int refuseClashes(const Options* options) {
  for (int format = 0; format < formatCount; format++) {
    const char* file = options->files[format];
    if (file == nullptr) continue;
    if (!isStandardOutput(file) && sameName(file, options->listing)) {
      print3("kestro-export: ", file, " is the listing itself, NOT ALLOWED\n");
      return 1;
    }
    for (int other = 0; other < format; other++) {
      if (options->files[other] != nullptr && sameName(file, options->files[other])) {
        print3("kestro-export: ", file, " is named for two outputs\n");
        return 1;
      }
    }
  }
  return 0;
}

int collectingComments = 1;

void collectScannedLine(const char* line) { collectDirective(line, collectingComments); }

// Reads the listing and takes in its directive lines: from the scan as it
// appends each, or those of a directive file as they are. 0 after a message.
int readDirectives(const Options* options) {
  listingFile = textOpenRead(options->listing);
  if (listingFile == nullptr) {
    print3("kestro-export: cannot open ", options->listing, " for reading\n");
    return 0;
  }
  int readOk = readListing(listingFile);
  textClose(listingFile);
  listingFile = nullptr;
  if (!readOk) {
    print3("kestro-export: error reading ", options->listing, "\n");
    return 0;
  }
  collectingComments = commentsEnabled;
  if (isDirectiveFile(&inputLines)) {
    collectDirectives(&inputLines, collectingComments);
    return 1;
  }
  noteDirectiveLine = collectScannedLine;
  bool sectionsMet = scanListing();
  noteDirectiveLine = nullptr;
  if (!sectionsMet && outputLines.isEmpty())
    print3("kestro-export: warning: ", options->listing,
           " holds no symbol table, no \"labels used\" line and no directive; the files are empty\n");
  return 1;
}

int putToFile(void* target, const char* line) { return textPuts(static_cast<TextFile*>(target), line); }

int writeFormat(int format, TextFile* file, const Options* options) {
  LineOutput output = {putToFile, file};
  if (format == viceFormat) return writeViceLabels(&output, options->constants);
  if (format == da65Format) return writeDa65Info(&output, !options->noComments);
  return writeEquates(&output);
}

// What each output named before the run: a file that was there and is no
// regular file (a device) is never removed.
PathKind kindBefore[formatCount];

void removeOutput(const char* file, int format) {
  if (kindBefore[format] != pathOtherKind && pathKind(file) == pathRegularFile) removeFile(file);
}

// Removes the outputs up to lastFormat that were not there before the run.
void removeOutputsMadeByCheck(const Options* options, int lastFormat) {
  for (int format = 0; format <= lastFormat; format++) {
    const char* file = options->files[format];
    if (file != nullptr && !isStandardOutput(file) && kindBefore[format] == pathMissing) removeOutput(file, format);
  }
}

// Every output file is opened without emptying it first, so that one that
// cannot be written fails before any file is changed; one that was made for
// that alone is removed again.
int checkOutputsOpen(const Options* options) {
  for (int format = 0; format < formatCount; format++) {
    const char* file = options->files[format];
    if (file == nullptr || isStandardOutput(file)) continue;
    kindBefore[format] = pathKind(file);
    TextFile* opened = textOpenAppend(file);
    if (opened == nullptr || textClose(opened) != 0) {
      print3("kestro-export: cannot open ", file, " for writing\n");
      removeOutputsMadeByCheck(options, format);
      return 0;
    }
  }
  return 1;
}

// Writes one output; 0 after saying that it failed.
int writeOutputFile(int format, const Options* options) {
  const char* name = options->files[format];
  bool toStandardOutput = isStandardOutput(name);
  TextFile* file = toStandardOutput ? textOpenStandardOutput() : textOpenWriteSystem(name);
  if (file == nullptr) {
    print3("kestro-export: cannot open ", toStandardOutput ? "standard output" : name, " for writing\n");
    return 0;
  }
  int failed = writeFormat(format, file, options);
  if (textClose(file) != 0) failed = 1;
  if (failed != 0) {
    print3("kestro-export: error writing ", toStandardOutput ? "standard output" : name, "\n");
    return 0;
  }
  return 1;
}

// The files first, standard output last: a run that fails on a file has
// written nothing there. On a failure no file of the run is left behind.
int writeOutputs(const Options* options) {
  if (!checkOutputsOpen(options)) return 0;
  // Two spellings of one file that did not exist before are told apart only
  // now that the check has made them.
  if (refuseClashes(options)) {
    removeOutputsMadeByCheck(options, formatCount - 1);
    return 0;
  }
  int order[formatCount];
  int count = 0;
  for (int format = 0; format < formatCount; format++)
    if (options->files[format] != nullptr && !isStandardOutput(options->files[format])) order[count++] = format;
  for (int format = 0; format < formatCount; format++)
    if (options->files[format] != nullptr && isStandardOutput(options->files[format])) order[count++] = format;
  for (int i = 0; i < count; i++) {
    if (writeOutputFile(order[i], options)) continue;
    // Those written so far, and those not yet written that the check made.
    for (int j = 0; j < count; j++) {
      const char* file = options->files[order[j]];
      if (!isStandardOutput(file) && (j <= i || kindBefore[order[j]] == pathMissing)) removeOutput(file, order[j]);
    }
    return 0;
  }
  return 1;
}

void drainLines(ZeigerListe<char>* lines) { lines->clearAndDelete(); }

}  // namespace

int runKestroExport(int argc, char** argv) {
  static bool registered = false;
  if (!registered) registered = std::atexit(releaseAtExit) == 0;
  printMallocError = printOutOfMemory;

  Options options;
  int status = parseOptions(argc, argv, &options);
  if (status >= 0) return status;
  if (refuseClashes(&options)) return 1;

  // Only the da65 file holds comments: without it the scan need not make them.
  commentsEnabled = options.files[da65Format] != nullptr && !options.noComments;
  status = 1;
  if (readDirectives(&options)) {
    planFiles(commentsEnabled);
    reportLeftOut(messagePuts, options.files[da65Format] != nullptr);
    if (writeOutputs(&options)) status = 0;
  }
  releaseExport();
  drainLines(&outputLines);
  drainLines(&inputLines);
  commentsEnabled = 1;
  return status;
}
