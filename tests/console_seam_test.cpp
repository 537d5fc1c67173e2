// The Windows console calls as the platform layer makes them, through the
// recorder (support/console_recorder.h): how a text is cut into writes on a
// console, that redirected output goes out in one write in the console's code
// page, what is written without memory for a copy, and when the program waits
// for Enter. system_windows.cpp is built here with KESTRO_CONSOLE_SEAM, so
// that GetStdHandle, GetConsoleMode, GetConsoleProcessList,
// GetConsoleOutputCP, WriteConsoleW, WriteFile and ReadConsoleW go through
// platform/console_seam.h (same names and signatures) to the recorder. One
// table gives each text (20,000 characters, a pair at the 16,384-unit cut, a
// lone high surrogate at the end, 6,000 redirected bytes, no memory for the
// copies, non-ASCII text in stack pieces, the code pages 437, 850, 1252 and
// 65001, standard error) with the calls it must take; two more give when the
// program waits for Enter and how it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/textfile.h"
#include "support/console_recorder.h"
#include "support/refused_malloc.h"

namespace {

using consoleRecorder::Call;
using consoleRecorder::Function;
using consoleRecorder::Scene;
using consoleRecorder::Stream;

Call onConsole(DWORD units, Stream stream = Stream::output) { return Call{Function::writeConsoleW, stream, units}; }
Call toFile(DWORD bytes, Stream stream = Stream::output) { return Call{Function::writeFile, stream, bytes}; }

std::string printable(const std::vector<Call>& calls) {
  std::string text;
  for (const Call& call : calls) {
    text += call.function == Function::writeConsoleW ? " WriteConsoleW("
            : call.function == Function::writeFile   ? " WriteFile("
                                                     : " ReadConsoleW(";
    text += std::string(call.stream == Stream::error   ? "error, "
                        : call.stream == Stream::input ? "input, "
                                                       : "") +
            std::to_string(call.length) + ")";
  }
  return text;
}

Scene console(UINT codePage = 437) {
  Scene setup;
  setup.codePage = codePage;
  return setup;
}

// Standard output and error a file or pipe, redirected from a console of two
// processes (cmd and the program) in that code page; 0: no console at all.
Scene redirected(UINT codePage) {
  Scene setup;
  setup.outputIsConsole = setup.errorIsConsole = false;
  setup.processes = codePage == 0 ? 0 : 2;
  setup.codePage = codePage;
  return setup;
}

// Redirected, the process on a console that gives 0 for its code page, as
// Wine's does without a terminal.
Scene attachedAtCodePage0() {
  Scene setup = redirected(437);
  setup.codePage = 0;
  return setup;
}

enum class Memory { enough, noCopies, noLineEndCopy, noCodePageCopy };

struct Case {
  const char* what;
  Scene setup;
  std::string text;  // UTF-8, LF line ends
  Memory memory;
  std::vector<Call> calls;
  std::wstring units;  // all that reached the console
  std::string bytes;   // all that reached the file
  Stream stream = Stream::output;
};

const std::string pair = "\xf0\x9f\x98\x80";  // U+1F600, units D83D DE00
const std::string loneHigh = "\xed\xa0\xbd";  // U+D83D alone, as a Windows name may hold it
std::string times(int count, const std::string& text) {
  std::string result;
  for (int i = 0; i < count; i++) result += text;
  return result;
}

TEST(ConsoleWrites, EachTextReachesTheSystemInTheWritesItTakes) {
  const std::wstring aPair = L"\xd83d\xde00";
  const std::string umlauts = "a" + times(150, "\xc3\x84");  // 301 bytes: stack pieces of 127, 126 and 48 bytes
  const std::string sixThousand = times(600, "Ar\xc3\xa4ger 12") + "\n";
  const std::string sixThousandIn437 = times(600, "Ar\x84ger 12") + "\r\n";
  std::vector<Case> cases = {
      {"20,000 ASCII characters on a console: parts of 16,384 units",
       console(),
       std::string(20000, 'x'),
       Memory::enough,
       {onConsole(16384), onConsole(3616)},
       std::wstring(20000, L'x'),
       ""},
      {"a pair at unit 16,383 goes whole into the second part",
       console(),
       std::string(16383, 'x') + pair + std::string(100, 'y'),
       Memory::enough,
       {onConsole(16383), onConsole(102)},
       std::wstring(16383, L'x') + aPair + std::wstring(100, L'y'),
       ""},
      {"a lone high surrogate at the end is written",
       console(),
       "abc" + loneHigh,
       Memory::enough,
       {onConsole(4)},
       L"abc\xd83d",
       ""},
      {"line ends on a console",
       console(),
       "\nCalling of \xc3\x84rger.lst\n",
       Memory::enough,
       {onConsole(24)},
       L"\r\nCalling of \x00c4rger.lst\r\n",
       ""},
      {"without memory for either copy a console gets the bytes",
       console(),
       umlauts,
       Memory::noCopies,
       {toFile(127), toFile(126), toFile(48)},
       L"",
       umlauts},
      {"non-ASCII text in stack pieces cut between characters",
       console(),
       umlauts,
       Memory::noLineEndCopy,
       {onConsole(64), onConsole(63), onConsole(24)},
       L"a" + std::wstring(150, L'\x00c4'),
       ""},
      {"6,000 redirected bytes, no console: one write, UTF-8",
       redirected(0),
       sixThousand,
       Memory::enough,
       {toFile(6002)},
       L"",
       times(600, "Ar\xc3\xa4ger 12") + "\r\n"},
      {"redirected from a console that answers code page 0: UTF-8",
       attachedAtCodePage0(),
       "\xc3\x84rger\n",
       Memory::enough,
       {toFile(8)},
       L"",
       "\xc3\x84rger\r\n"},
      {"6,000 redirected bytes at code page 437: one write",
       redirected(437),
       sixThousand,
       Memory::enough,
       {toFile(5402)},
       L"",
       sixThousandIn437},
      {"redirected at 437: \xc3\x84 is 8E, what it lacks ?",
       redirected(437),
       "\xc3\x84rger.lst \xe6\xb8\x85\xe5\x8d\x95.lst " + loneHigh + "\n",
       Memory::enough,
       {toFile(20)},
       L"",
       "\x8erger.lst ??.lst ?\r\n"},
      {"redirected at 850",
       redirected(850),
       "\xc3\x84rger \xc3\x96l\n",
       Memory::enough,
       {toFile(10)},
       L"",
       "\x8erger \x99l\r\n"},
      {"redirected at 1252",
       redirected(1252),
       "\xc3\x84rger \xc3\x96l \xc5\x81\n",
       Memory::enough,
       {toFile(12)},
       L"",
       "\xc4rger \xd6l ?\r\n"},
      {"redirected at 65001: UTF-8 as it is",
       redirected(65001),
       "\xc3\x84rger " + loneHigh + "\n",
       Memory::enough,
       {toFile(12)},
       L"",
       "\xc3\x84rger " + loneHigh + "\r\n"},
      {"redirected at 437 without memory for either copy: UTF-8",
       redirected(437),
       umlauts,
       Memory::noCopies,
       {toFile(127), toFile(126), toFile(48)},
       L"",
       umlauts},
      {"redirected at 437 without memory for the code page's copy: UTF-8",
       redirected(437),
       "\xc3\x84rger\n",
       Memory::noCodePageCopy,
       {toFile(8)},
       L"",
       "\xc3\x84rger\r\n"},
      {"standard error on a console",
       console(),
       "kestro: warning: \xc3\x84rger.lst\n",
       Memory::enough,
       {onConsole(28, Stream::error)},
       L"kestro: warning: \x00c4rger.lst\r\n",
       "",
       Stream::error},
      {"standard error redirected at 850",
       redirected(850),
       "kestro: warning: \xc3\x84rger.lst\n",
       Memory::enough,
       {toFile(28, Stream::error)},
       L"",
       "kestro: warning: \x8erger.lst\r\n",
       Stream::error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t lineEnds = 0;
    for (char ch : c.text) lineEnds += ch == '\n';
    consoleRecorder::start(c.setup);
    if (c.memory == Memory::noCopies) testalloc::refuseMallocFrom(1);
    if (c.memory == Memory::noLineEndCopy) testalloc::refuseMallocOfSize(c.text.size() + lineEnds + 1);
    if (c.memory == Memory::noCodePageCopy)
      testalloc::refuseMallocOfSize(c.bytes.size());  // with its zero, as long as the UTF-8
    if (c.stream == Stream::error) {
      errorPuts(c.text.c_str());
    } else {
      consolePuts(c.text.c_str());
    }
    testalloc::refuseMallocFrom(0);
    EXPECT_EQ(printable(consoleRecorder::calls()), printable(c.calls));
    EXPECT_TRUE(consoleRecorder::units() == c.units) << "other units on the console";
    EXPECT_EQ(consoleRecorder::bytes(), c.bytes);
  }
}

// Only a console made for the program alone, as Explorer makes one for a
// double-click, with input and output on it, asks for Enter and waits; never
// one shared with cmd, nor input or output redirected, which nobody would see
// or answer.
TEST(ConsoleWindow, OnlyAConsoleOfTheProgramsOwnWaitsForEnter) {
  const Call prompt = onConsole(33);  // "Press Enter to close this window."
  const Call read = Call{Function::readConsoleW, Stream::input, 64};
  struct Row {
    const char* what;
    DWORD processes;
    bool inputIsConsole;
    bool outputIsConsole;
    std::vector<std::wstring> reads;
    std::vector<Call> calls;
  };
  for (const Row& r : {
           Row{"started by Explorer, Enter at once", 1, true, true, {L"\r\n"}, {prompt, read}},
           Row{"a word, then Enter", 1, true, true, {L"ab", L"c\r\n", L"x"}, {prompt, read, read}},
           Row{"a line end alone", 1, true, true, {L"q", L"\n"}, {prompt, read, read}},
           Row{"the console gone while waiting", 1, true, true, {}, {prompt, read}},
           Row{"a read of nothing, as after Ctrl+C", 1, true, true, {L"", L"\r\n"}, {prompt, read}},
           Row{"started from cmd", 2, true, true, {L"\r\n"}, {}},
           Row{"no console", 0, false, false, {L"\r\n"}, {}},
           Row{"input from a file", 1, false, true, {L"\r\n"}, {}},
           Row{"output to a file", 1, true, false, {L"\r\n"}, {}},
       }) {
    SCOPED_TRACE(r.what);
    Scene scene;
    scene.processes = r.processes;
    scene.inputIsConsole = r.inputIsConsole;
    scene.outputIsConsole = r.outputIsConsole;
    scene.reads = r.reads;
    consoleRecorder::start(scene);
    holdOwnConsoleWindow();
    EXPECT_EQ(printable(consoleRecorder::calls()), printable(r.calls));
    EXPECT_TRUE(consoleRecorder::units() == (r.calls.empty() ? L"" : L"Press Enter to close this window."));
  }
}

}  // namespace
