/*
 * Generates assembler listings from a seed. The realistic and styled generators share one path:
 * make the symbols, build the code lines, which write the addresses of the labels they place back
 * into the symbols, sort the symbols by name, and print the symbol table ahead of the code. The
 * adversarial generator mixes headers, entries and uses at random instead. One Random goes by
 * reference through the helpers that draw, so an added, dropped or reordered draw shifts what
 * follows and changes the listing a seed gives.
 */
#include "support/synthetic_listing.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// splitmix64: tiny, and unlike the std distributions the same everywhere.
struct Random {
  // Moves on with each draw; a copied Random would repeat the same numbers, which is why the
  // helpers take it by reference.
  std::uint64_t state;
};

std::uint64_t nextRandom(Random& random) {
  std::uint64_t z = (random.state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Gives 0 to n - 1. For n of 0 or less it gives 0 without drawing, so the state then stays where
// it was.
int below(Random& random, int n) {
  return n <= 0 ? 0 : static_cast<int>(nextRandom(random) % static_cast<unsigned>(n));
}

// Draws even for 0 and 100 percent, so a changed percentage does not by itself change the number
// of draws made here.
bool chance(Random& random, int percent) { return below(random, 100) < percent; }

template <class T, std::size_t N>
const T& pick(Random& random, const T (&items)[N]) {
  return items[below(random, static_cast<int>(N))];
}

// Text that fills or overruns its column still gets one blank, so the next column stays apart:
// "LOOP:" in 8 gives 8 characters, "PRINTLOOP:" in 8 gives 11.
std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// digits is a minimum filled up with zeros: 0x1a with 4 digits in lower case gives "001a".
std::string hex(unsigned value, int digits, bool upper) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", digits, value);
  return text;
}

// ---- realistic listings ----

const char* const stems[] = {"LOOP", "PRINT", "CHR",  "OUT",  "IN",    "BUF",  "PTR",   "TMP",  "CNT",  "STR",
                             "VEC",  "IRQ",   "NMI",  "RES",  "INIT",  "READ", "WRIT",  "KEY",  "SCR",  "COL",
                             "ROW",  "POS",   "LEN",  "SIZE", "FLAG",  "MODE", "DATA",  "ADDR", "HI",   "LO",
                             "SET",  "GET",   "CLR",  "TEST", "WAIT",  "SEND", "RECV",  "DISK", "FILE", "NAME",
                             "SAVE", "LOAD",  "PLOT", "DRAW", "SPRT",  "SND",  "VOICE", "TIM",  "CIA",  "VIC",
                             "SID",  "ZP",    "TAB",  "END",  "START", "NEXT", "SKIP",  "DONE", "COPY", "MOVE"};
const char* const mnemonics[] = {"LDA", "LDX", "LDY", "STA", "STX", "STY", "CMP", "ADC", "SBC", "AND", "ORA",
                                 "EOR", "INC", "DEC", "BIT", "ASL", "LSR", "ROL", "ROR", "CPX", "CPY"};
const char* const jumps[] = {"JSR", "JMP", "BNE", "BEQ", "BCC", "BCS", "BPL", "BMI"};
const char* const implied[] = {"RTS", "NOP", "CLC", "SEC", "INX", "INY", "DEX", "DEY", "PHA", "PLA", "TAX", "TXA"};
const char* const words[] = {"next", "byte", "of",     "the",    "buffer", "pointer", "loop", "until", "done", "count",
                             "set",  "up",   "colour", "screen", "read",   "key",     "wait", "for",   "high", "low"};

// A label takes the address of the code line that defines it, a constant keeps the value drawn for
// it, and a negative symbol gets its number in entryLine.
enum class Kind { label, constant, negative };

struct Symbol {
  std::string name;
  Kind kind;
  // For a label this is 0 until a code line places it, so the symbol table can be printed only
  // after the code is made.
  unsigned value;
};

// Joins one or two stems, sometimes cuts the result to one or two characters, and may then add a
// number. As the cut comes first, "LOOP" can end as "LO7", and many names turn out to be the start
// of others.
std::string makeName(Random& random) {
  std::string name = pick(random, stems);
  if (chance(random, 55)) name += chance(random, 20) ? std::string("_") + pick(random, stems) : pick(random, stems);
  if (chance(random, 10)) name = name.substr(0, 1 + static_cast<std::size_t>(below(random, 2)));
  if (chance(random, 35)) name += std::to_string(below(random, chance(random, 50) ? 10 : 1000));
  return name;
}

// Gives exactly count symbols with distinct names. A name already taken grows by random digits
// until it is new, so the loop does not depend on how many names makeName can form.
std::vector<Symbol> makeSymbols(Random& random, int count) {
  std::set<std::string> taken;
  std::vector<Symbol> symbols;
  while (static_cast<int>(symbols.size()) < count) {
    std::string name = makeName(random);
    while (!taken.insert(name).second) name += std::to_string(below(random, 10));
    // Of 100 symbols about 55 are labels, 39 constants and 6 negative.
    int roll = below(random, 100);
    Kind kind = roll < 55 ? Kind::label : roll < 94 ? Kind::constant : Kind::negative;
    // Constants stay below 0xc000, where the code begins, so none can equal a label's address.
    // Their first hex digit is also below 'c', the digit from which the reference scan takes a
    // value for a label.
    unsigned value = kind == Kind::constant ? (chance(random, 70) ? static_cast<unsigned>(below(random, 256))
                                                                  : static_cast<unsigned>(below(random, 0xc000)))
                                            : 0;
    symbols.push_back({name, kind, value});
  }
  return symbols;
}

// Labels are mostly jump targets and constants mostly stand behind '#', the mark by which the scan
// recognises an EQU use. The few labels behind "#<" or "#>" can be found as both kinds.
std::string operandFor(Random& random, const std::vector<Symbol>& symbols) {
  if (symbols.empty() || chance(random, 15)) return pick(random, implied);
  const Symbol& symbol = symbols[static_cast<std::size_t>(below(random, static_cast<int>(symbols.size())))];
  std::string mnemonic = pick(random, mnemonics);
  if (symbol.kind == Kind::label) {
    if (chance(random, 60)) return std::string(pick(random, jumps)) + " " + symbol.name;
    if (chance(random, 10)) return mnemonic + " #" + (chance(random, 50) ? "<" : ">") + symbol.name;
    return mnemonic + " " + symbol.name + (chance(random, 30) ? ",X" : "");
  }
  if (chance(random, 20)) return mnemonic + " #$" + hex(static_cast<unsigned>(below(random, 256)), 2, true);
  if (chance(random, 60)) return mnemonic + " #" + symbol.name;
  return mnemonic + " " + symbol.name + (chance(random, 20) ? "+1" : "");
}

// Some words are symbol names, so a name is also met outside operands, where a search for its uses
// finds it just the same.
std::string commentFor(Random& random, const std::vector<Symbol>& symbols) {
  std::string comment = ";";
  int count = 1 + below(random, 5);
  for (int i = 0; i < count; i++) {
    comment += " ";
    if (!symbols.empty() && chance(random, 8))
      comment += symbols[static_cast<std::size_t>(below(random, static_cast<int>(symbols.size())))].name;
    else
      comment += pick(random, words);
  }
  // The reference scan looks for '#' in the whole line, so one in a comment can turn a plain use
  // on that line into an EQU use.
  if (chance(random, 3)) comment += " #" + std::to_string(below(random, 100));
  return comment;
}

std::string codeBytes(Random& random, int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += (i > 0 ? " " : "") + hex(static_cast<unsigned>(below(random, 256)), 2, true);
  return text;
}

// Code lines; every label symbol is defined on one of them and takes its address as value.
std::vector<std::string> makeCode(Random& random, int count, std::vector<Symbol>& symbols) {
  // Holds indexes into symbols, so the order of that vector must not change while the code is
  // being made.
  std::vector<std::size_t> labels;
  for (std::size_t i = 0; i < symbols.size(); i++)
    if (symbols[i].kind == Kind::label) labels.push_back(i);
  // Shuffles the labels, so that addresses do not rise in the order the symbols were made. The
  // loop is written out because std::shuffle may order differently from one standard library to
  // another.
  for (std::size_t i = labels.size(); i > 1; i--)
    std::swap(labels[i - 1], labels[static_cast<std::size_t>(below(random, static_cast<int>(i)))]);

  std::vector<std::string> lines;
  unsigned address = 0xc000;
  std::size_t nextLabel = 0;
  for (int i = 0; i < count; i++) {
    int left = count - i;
    std::size_t labelsLeft = labels.size() - nextLabel;
    // A line without code is allowed only while more lines than labels are left, so it does not
    // take the place a label needs.
    if (labelsLeft < static_cast<std::size_t>(left) && chance(random, 4)) {
      lines.push_back(chance(random, 50) ? "" : std::string(26, ' ') + commentFor(random, symbols));
      continue;
    }
    std::string label;
    // Places a label with the chance labelsLeft / left, which spreads the labels over the code.
    // With 3 labels for 3 lines, below gives at most 2 and the label is certain. When there are
    // more labels than lines, each line takes one and the remaining labels keep the value 0.
    if (labelsLeft > 0 && below(random, left) < static_cast<int>(labelsLeft)) {
      Symbol& symbol = symbols[labels[nextLabel++]];
      symbol.value = address;
      label = symbol.name + ":";
    }
    int size = 1 + below(random, 3);
    // Four digits and " :" put the colon at index 5, where the scan looks for it. With the 20
    // columns of code bytes the label starts at 26, the same indent that lines holding just a
    // comment get.
    std::string line = hex(address, 4, true) + " :" + padded(codeBytes(random, size), 20) + padded(label, 8);
    std::string operand = operandFor(random, symbols);
    if (chance(random, 75))
      line += padded(operand, 18) + commentFor(random, symbols);
    else
      line += operand;
    lines.push_back(line);
    // Wraps inside 0xc000 to 0xffff: 0xffff plus 2 gives 0xc001. A label's value therefore starts
    // with a digit from c to f.
    address = 0xc000 + ((address - 0xc000 + static_cast<unsigned>(size)) & 0x3fff);
  }
  return lines;
}

// The value is written in lower case, since the scan compares its first character with a
// lower-case 'c'; "C000" would not count as a label by its value.
std::string entryLine(const Symbol& symbol) {
  if (symbol.kind == Kind::negative) {
    // The number comes from the length of the name and needs no draw: five characters give -6,
    // printed as $fffa. The '-' of the decimal is what tells the scan that the value is negative.
    int decimal = -1 - static_cast<int>(symbol.name.size() % 100);
    return padded(symbol.name, 16) + ": $" + hex(static_cast<unsigned>(decimal) & 0xffff, 4, false) + "  " +
           padded("", 9) + std::to_string(decimal);
  }
  // The decimal is set flush right in 13 columns; a 32-bit unsigned value has at most 10 digits,
  // so the subtraction cannot wrap.
  std::string decimal = std::to_string(symbol.value);
  return padded(symbol.name, 16) + ": $" + hex(symbol.value, 4, false) + std::string(13 - decimal.size(), ' ') +
         decimal;
}

// ---- listings of other shapes ----

// How the code lines of a shape are made.
struct Style {
  // The three functions draw from the generator they are handed; operand and comment may pick
  // names from symbols, which therefore has to be complete before the code is made.
  std::string (*name)(Random& random);
  std::string (*operand)(Random& random, const std::vector<Symbol>& symbols);
  std::string (*comment)(Random& random, const std::vector<Symbol>& symbols);
  int commentPercent;       // code lines that carry a comment
  int aloneCommentPercent;  // lines that are a comment of their own
};

// Requires at least one symbol: for an empty list below gives 0, and there is no element 0.
const Symbol& someSymbol(Random& random, const std::vector<Symbol>& symbols) {
  return symbols[static_cast<std::size_t>(below(random, static_cast<int>(symbols.size())))];
}

// Six letters each, so that every name built on one shares its first six.
const char* const roots[] = {"LOOPER", "PRINTS", "CHROUT", "BUFFER", "POINTR", "COUNTR", "STRING", "VECTOR",
                             "IRQVEC", "INITAL", "READKY", "WRITER", "SCREEN", "COLUMN", "LENGTH", "FLAGSS",
                             "MODESW", "DATAPT", "ADDRES", "SENDBY", "RECVBY", "DISKIO", "FILENM", "SAVEIT",
                             "LOADIT", "PLOTXY", "DRAWLN", "SPRITE", "VOICES", "TIMERS", "LOOPIN", "PRINTR"};

// Most names begin with a root, so they differ only after six letters. Those with an X in front
// hold the root further in, and 15 of 100 are the bare root, a prefix of the longer ones.
std::string prefixedName(Random& random) {
  std::string name = pick(random, roots);
  int roll = below(random, 100);
  if (roll < 25)
    name += std::to_string(below(random, 10));
  else if (roll < 50)
    name += std::to_string(below(random, 10000));
  else if (roll < 65)
    name = "X" + name + std::to_string(below(random, 100));
  else if (roll < 85)
    name += std::string(pick(random, roots)).substr(0, static_cast<std::size_t>(1 + below(random, 5)));
  // At most 12 characters and the colon fit the 14 columns that styledCode gives a label.
  return name.substr(0, 12);
}

// Chains up to three names without blanks, as in "LDA #LOOPER+PRINTS", so that one line holds uses
// of several symbols and a '#' counts for all of them.
std::string namedOperand(Random& random, const std::vector<Symbol>& symbols) {
  static const char* const joins[] = {"+", "-", "*", "/"};
  std::string text = std::string(chance(random, 25) ? pick(random, jumps) : pick(random, mnemonics)) + " ";
  if (chance(random, 35)) text += "#";
  int count = 1 + below(random, 3);
  for (int i = 0; i < count; i++) text += (i > 0 ? pick(random, joins) : "") + someSymbol(random, symbols).name;
  if (chance(random, 20)) text += ",X";
  return text;
}

std::string shortComment(Random& random, const std::vector<Symbol>& symbols) {
  std::string comment = ";";
  int count = 1 + below(random, 4);
  for (int i = 0; i < count; i++)
    comment += " " + (chance(random, 20) ? someSymbol(random, symbols).name : std::string(pick(random, words)));
  return comment;
}

// Quoted texts with ";" and ":" inside, as data and character operands.
std::string quotedOperand(Random& random, const std::vector<Symbol>& symbols) {
  static const char* const texts[] = {"\"A;B\", 0", "\"TIME: 12;30\"", "';'", "\"; NOT A COMMENT\", 13, 10",
                                      "\"KEY:\", $3A"};
  // The reference scan takes the first ';' of a line for the start of the comment, quoted or not,
  // so LDA #';' yields a comment that begins inside the quotes.
  int roll = below(random, 100);
  if (roll < 30) return std::string(".BYTE ") + pick(random, texts);
  if (roll < 45) return "LDA #';'";
  return operandFor(random, symbols);
}

std::string longComment(Random& random, const std::vector<Symbol>& symbols) {
  std::string comment = ";";
  // Draws a target of 60 to 459 characters. The last piece may run past it, so the cut at the end
  // sets the firm limit of 470 and can split a word.
  std::size_t length = static_cast<std::size_t>(60 + below(random, 400));
  while (comment.size() < length) {
    comment += " ";
    if (chance(random, 5))
      comment += someSymbol(random, symbols).name;
    else if (chance(random, 5))
      comment += "\"say; hi\"";
    else
      comment += pick(random, words);
  }
  return comment.substr(0, 470);
}

// Two and three characters, many of them inside each other and inside words.
const char* const shortNames[] = {"LO",  "HI",  "PT",  "TM",  "CT",  "A1",  "X1",  "XY",  "IO",  "ST",
                                  "EN",  "OF",  "ZP",  "BF",  "LOP", "HIB", "PTR", "TMP", "CNT", "AX",
                                  "STR", "END", "OFS", "ZPG", "BUF", "KEY", "COL", "ROW", "POS", "LEN",
                                  "OR",  "UP",  "NT",  "ET",  "AD",  "IN",  "OU",  "RE",  "DO",  "SET"};

std::string shortName(Random& random) { return pick(random, shortNames); }

// The '#' stands before the first name, but the scan looks at the whole line, so it makes the name
// behind '+' an EQU use as well.
std::string shortOperand(Random& random, const std::vector<Symbol>& symbols) {
  std::string text = std::string(pick(random, mnemonics)) + (chance(random, 40) ? " #" : " ");
  text += someSymbol(random, symbols).name;
  if (chance(random, 40)) text += "+" + someSymbol(random, symbols).name;
  return text;
}

// The styles each stress something else: names alike in their first letters and several to an
// operand, long comments on nine of ten code lines, and very short names that also occur inside
// other words.
const Style operandsStyle = {prefixedName, namedOperand, shortComment, 50, 3};
const Style commentsStyle = {makeName, quotedOperand, longComment, 90, 40};
const Style shortStyle = {shortName, shortOperand, shortComment, 70, 5};

std::vector<Symbol> styledSymbols(Random& random, int count, const Style& style) {
  std::set<std::string> taken;
  std::vector<Symbol> symbols;
  int tries = 0;
  // A style may have fewer names than count asks for, so the search gives up after 100 tries for
  // each wanted symbol. The result can be shorter, which is why styledListing goes by its size and
  // not by symbolCount.
  while (static_cast<int>(symbols.size()) < count && tries++ < 100 * count) {
    std::string name = style.name(random);
    if (!taken.insert(name).second) continue;
    // About 50 of 100 are labels, 45 constants and 5 negative.
    Kind kind = chance(random, 50) ? Kind::label : chance(random, 90) ? Kind::constant : Kind::negative;
    unsigned value = kind == Kind::constant ? static_cast<unsigned>(below(random, 256)) : 0;
    symbols.push_back({name, kind, value});
  }
  return symbols;
}

// Works as makeCode does, but gives out the labels in the order they were made and takes its
// operands and comments from the style.
std::vector<std::string> styledCode(Random& random, int count, std::vector<Symbol>& symbols, const Style& style) {
  std::vector<std::size_t> labels;
  for (std::size_t i = 0; i < symbols.size(); i++)
    if (symbols[i].kind == Kind::label) labels.push_back(i);
  std::vector<std::string> lines;
  unsigned address = 0xc000;
  std::size_t nextLabel = 0;
  for (int i = 0; i < count; i++) {
    // Drawn without a look at the labels left, unlike in makeCode, so a label may get no line; its
    // entry then shows $0000.
    if (chance(random, style.aloneCommentPercent)) {
      lines.push_back(std::string(26, ' ') + style.comment(random, symbols));
      continue;
    }
    std::string label;
    int left = count - i;
    std::size_t labelsLeft = labels.size() - nextLabel;
    if (labelsLeft > 0 && below(random, left) < static_cast<int>(labelsLeft)) {
      Symbol& symbol = symbols[labels[nextLabel++]];
      symbol.value = address;
      label = symbol.name + ":";
    }
    int size = 1 + below(random, 3);
    std::string line = hex(address, 4, true) + " :" + padded(codeBytes(random, size), 20) + padded(label, 14) +
                       style.operand(random, symbols);
    // The operand starts at column 40, so the comment stands at 56, or one blank further on when
    // the operand takes 16 characters or more.
    if (chance(random, style.commentPercent)) line = padded(line, 56) + style.comment(random, symbols);
    lines.push_back(line);
    address = 0xc000 + ((address - 0xc000 + static_cast<unsigned>(size)) & 0x3fff);
  }
  return lines;
}

std::vector<std::string> styledListing(int lineCount, int symbolCount, std::uint64_t seed, const Style& style) {
  Random random{seed};
  std::vector<Symbol> symbols = styledSymbols(random, symbolCount, style);
  // Four lines ahead of the symbols and three between them and the code. With these taken off, the
  // listing comes to lineCount lines, unless the symbols and framing alone need more.
  const int framing = 7;
  std::vector<std::string> code =
      styledCode(random, std::max(0, lineCount - static_cast<int>(symbols.size()) - framing), symbols, style);
  // Sorting has to wait until the code is made, because styledCode reaches the labels by index.
  std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.name < b.name; });
  std::vector<std::string> lines = {"; generated listing", "", "Symbol   Value        Decimal", ""};
  for (const Symbol& symbol : symbols) lines.push_back(entryLine(symbol));
  lines.push_back("");
  lines.push_back(std::to_string(symbols.size()) + " labels used");
  lines.push_back("");
  lines.insert(lines.end(), code.begin(), code.end());
  return lines;
}

// ---- adversarial listings ----

const char* const trickyNames[] = {"",   "A",   "B",  "AB", "BA", "ABA", "AAB",  "BAB", "ABAB",
                                   ":A", "::B", "A#", "#",  "$A", "c",   "\xe9", "X1",  "X12"};
// Holds the characters the scan reacts to, along with parts of the tricky names, so that random
// joins form new names and false matches.
const char* const trickyBits[] = {"A", "B", "AB", ":", "#", "$", " ", "\t", ";", "-", "c", "X1", "\xe9", "  "};
// Each byte makes another name behind the same "W"; the last three are not valid UTF-8 in this
// order.
const char wideBytes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_\x80\xc3\xff";
// Pieces on both sides of the 'c' border, in both cases, and some that are not hex at all; joined,
// they also give values that are empty, too short or too long.
const char* const valueBits[] = {"c0", "ff", "0", "1a", "C0", "-", "\xe9", "", "abcd", "b", "z", "$"};

// The name with white space put in between its characters (which the scan removes again).
std::string spreadOut(Random& random, const std::string& name) {
  std::string text;
  for (char c : name) {
    if (chance(random, 15)) text += chance(random, 50) ? " " : "\t";
    text += c;
  }
  return text + std::string(static_cast<std::size_t>(below(random, 4)), ' ');
}

std::string trickyEntry(Random& random, const std::vector<std::string>& names) {
  // names must not be empty; adversarialListing puts in at least one.
  std::string line = spreadOut(random, names[static_cast<std::size_t>(below(random, static_cast<int>(names.size())))]);
  line += ":";
  if (chance(random, 20)) line += pick(random, trickyBits);
  // Without a '$' from here or from another piece, the scan does not take the line for an entry.
  if (chance(random, 92)) line += " $";
  int parts = below(random, 3);
  for (int i = 0; i < parts; i++) line += pick(random, valueBits);
  // The '-' makes the scan drop the first two characters of the value, however few there are.
  if (chance(random, 15)) line += "  -12";
  if (chance(random, 8)) line += " <macro>";
  if (chance(random, 15)) line += std::string(" ") + pick(random, trickyBits) + ":";
  return line;
}

std::string trickyUse(Random& random, const std::vector<std::string>& names, int maxParts) {
  std::string line;
  if (chance(random, 30)) line = hex(static_cast<unsigned>(below(random, 0x10000)), 4, true) + " :";
  if (chance(random, 10)) line += ":";
  // maxParts itself is not reached: 8 gives 0 to 7 pieces, and 0 can leave the line empty.
  int parts = below(random, maxParts);
  for (int i = 0; i < parts; i++) {
    if (chance(random, 45))
      line += names[static_cast<std::size_t>(below(random, static_cast<int>(names.size())))];
    else
      line += pick(random, trickyBits);
  }
  return line;
}

}  // namespace

std::vector<std::string> realisticListing(int lineCount, int symbolCount, std::uint64_t seed) {
  Random random{seed};
  std::vector<Symbol> symbols = makeSymbols(random, symbolCount);
  // An upper limit: each macro line appears with a chance of 5 percent after a symbol, so the
  // listing may end up some lines short of lineCount.
  int macroCount = symbolCount / 20;
  // Five lines ahead of the symbols, three between them and the code, and one at the end. For 1000
  // lines and 100 symbols, 5 macros and these 9 leave 886 lines of code.
  const int framing = 9;
  std::vector<std::string> code =
      makeCode(random, std::max(0, lineCount - symbolCount - macroCount - framing), symbols);
  std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.name < b.name; });

  std::vector<std::string> lines = {"; synthetic program, generated listing", "; assembled listing, pass 2", "",
                                    "Symbol   Value        Decimal", ""};
  int macrosLeft = macroCount;
  for (const Symbol& symbol : symbols) {
    lines.push_back(entryLine(symbol));
    if (macrosLeft > 0 && chance(random, 5)) {
      // Has "<macro>" and no '$', either of which makes the scan pass over the line.
      lines.push_back(padded(makeName(random) + "_M", 16) + ":              <macro>");
      macrosLeft--;
    }
  }
  int labelCount = 0;
  // Counts labels alone, where styledListing prints the number of all its symbols.
  for (const Symbol& symbol : symbols) labelCount += symbol.kind == Kind::label;
  lines.push_back("");
  lines.push_back(std::to_string(labelCount) + " labels used");
  lines.push_back("");
  lines.insert(lines.end(), code.begin(), code.end());
  lines.push_back("");
  return lines;
}

std::vector<std::string> adversarialListing(std::uint64_t seed) {
  Random random{seed};
  std::vector<std::string> names;
  int nameCount = 1 + below(random, 6);
  // The same name may be drawn twice, and one choice is empty; an empty name matches at the start
  // of whatever line is searched.
  for (int i = 0; i < nameCount; i++) names.push_back(pick(random, trickyNames));
  if (chance(random, 25)) {
    // Many names behind one prefix: a trie node with many children.
    int wideCount = 3 + below(random, 20);
    // The - 1 leaves out the null that ends wideBytes.
    for (int i = 0; i < wideCount; i++)
      names.push_back(std::string("W") + wideBytes[below(random, sizeof wideBytes - 1)]);
  }

  std::vector<std::string> lines;
  int count = 5 + below(random, 50);
  for (int i = 0; i < count; i++) {
    // Headers and "labels used" lines come at random places, so sections open and close repeatedly
    // and entries may stand outside the symbol section. One line in a hundred holds both texts at
    // once, and the last five can have up to 399 pieces.
    int roll = below(random, 100);
    if (roll < 6)
      lines.push_back(std::string(chance(random, 30) ? "x " : "") + "Symbol   Value        Decimal");
    else if (roll < 10)
      lines.push_back(std::to_string(below(random, 20)) + " labels used");
    else if (roll < 11)
      lines.push_back("Symbol   Value        Decimal, labels used");
    else if (roll < 45)
      lines.push_back(trickyEntry(random, names));
    else if (roll < 95)
      lines.push_back(trickyUse(random, names, 8));
    else
      lines.push_back(trickyUse(random, names, 400));
  }
  return lines;
}

std::string listingText(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its line end too, so an empty list gives an empty text.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// shapeNamed compares against these names, so they must differ from each other.
const char* shapeName(ListingShape shape) {
  switch (shape) {
    case ListingShape::today:
      return "today";
    case ListingShape::operands:
      return "operands";
    case ListingShape::comments:
      return "comments";
    case ListingShape::shortNames:
      return "short";
    case ListingShape::manySymbols:
      return "symbols";
    case ListingShape::fewSymbols:
      return "code";
  }
  return "";
}

bool shapeNamed(const char* name, ListingShape* shape) {
  // A new shape has to be added here as well as in shapeName, or its name will not be recognised.
  const ListingShape shapes[] = {ListingShape::today,      ListingShape::operands,    ListingShape::comments,
                                 ListingShape::shortNames, ListingShape::manySymbols, ListingShape::fewSymbols};
  for (ListingShape candidate : shapes) {
    // As a std::string the name is compared by its characters and not by its address.
    if (std::string(shapeName(candidate)) != name) continue;
    *shape = candidate;
    return true;
  }
  // The caller's shape is left unchanged when no name matches.
  return false;
}

std::vector<std::string> shapedListing(ListingShape shape, int lineCount, std::uint64_t seed) {
  switch (shape) {
    case ListingShape::today:
      return realisticListing(lineCount, lineCount / 10, seed);
    case ListingShape::operands:
      return styledListing(lineCount, lineCount / 10, seed, operandsStyle);
    case ListingShape::comments:
      return styledListing(lineCount, lineCount / 20, seed, commentsStyle);
    case ListingShape::shortNames:
      // shortNames holds 40 names, so asking for more could not give more symbols.
      return styledListing(lineCount, std::min(40, lineCount / 10), seed, shortStyle);
    case ListingShape::manySymbols:
      // For 100000 lines this asks for 94000 symbols; with up to 4700 macros and the framing, 1291
      // lines of code remain.
      return realisticListing(lineCount, lineCount * 94 / 100, seed);  // with the macros, about 1 % code lines
    case ListingShape::fewSymbols:
      // From 10000 lines up the number of symbols stays at 1000, and what is added is code.
      return realisticListing(lineCount, std::min(1000, lineCount / 10), seed);
  }
  return {};
}

std::string utf16ListingText(const std::vector<std::string>& lines) {
  // The byte order mark of little-endian UTF-16.
  std::string text = "\xff\xfe";
  for (const std::string& line : lines) {
    for (char c : line + "\r\n") {
      // Each byte becomes the low half of one unit with a zero high half: 'A' gives 41 00, and a
      // byte e9 becomes U+00E9.
      text += c;
      text += '\0';
    }
  }
  return text;
}
