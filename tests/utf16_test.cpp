// The UTF-8/UTF-16 conversion of the platform layer, on every system: in the
// sanitizer build a buffer sized one unit or byte short shows as an overflow.
// The conversion to UTF-8 takes ASCII four units at a time, so the units that
// are not ASCII are tried at every place among them.
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "support/refused_malloc.h"

namespace {

using Units = std::basic_string<Utf16Unit>;

Units units(std::initializer_list<unsigned> values) {
  Units result;
  for (unsigned value : values) result += static_cast<Utf16Unit>(value);
  return result;
}

template <typename Text>
Text repeated(std::size_t count, const Text& text) {
  Text result;
  for (std::size_t i = 0; i < count; i++) result += text;
  return result;
}

struct Spelling {
  const char* what;
  std::string bytes;
  Units wide;
};

// The edges of each sequence length, and the texts that fill the buffers
// exactly: one unit per byte (ASCII) and three bytes per unit (CJK).
TEST(Utf16, ConvertsBothWaysAtTheEdges) {
  const Spelling spellings[] = {
      {"empty", "", units({})},
      {"U+0080", "\xc2\x80", units({0x80})},
      {"U+07FF", "\xdf\xbf", units({0x7FF})},
      {"U+0800", "\xe0\xa0\x80", units({0x800})},
      {"U+FFFF", "\xef\xbf\xbf", units({0xFFFF})},
      {"U+10000", "\xf0\x90\x80\x80", units({0xD800, 0xDC00})},
      {"U+10FFFF", "\xf4\x8f\xbf\xbf", units({0xDBFF, 0xDFFF})},
      {"lone high surrogate", "a\xed\xa0\x80", units({'a', 0xD800})},
      {"lone low surrogate",
       "\xed\xbf\xbf"
       "b",
       units({0xDFFF, 'b'})},
      {"low before high", "\xed\xb0\x80\xed\xaf\xbf", units({0xDC00, 0xDBFF})},
      {"high before U+E000", "\xed\xaf\xbf\xee\x80\x80", units({0xDBFF, 0xE000})},
      {"two lows at the start of their range", "\xed\xb0\x80\xed\xb0\x80", units({0xDC00, 0xDC00})},
      {"300 ASCII characters", std::string(300, 'n'), repeated(300, units({'n'}))},
      {"90 CJK characters", repeated(90, std::string("\xe6\x97\xa5")), repeated(90, units({0x65E5}))},
      {"40 pairs", repeated(40, std::string("\xf0\x9f\x98\x80")), repeated(40, units({0xD83D, 0xDE00}))},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.what);
    Utf16Unit* wide = wideText(s.bytes.c_str());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(Units(wide), s.wide);
    std::free(wide);
    char* bytes = byteText(s.wide.c_str());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes), s.bytes);
    std::free(bytes);
  }
}

TEST(Utf16, RefusesBytesThatAreNoText) {
  const struct {
    const char* what;
    const char* bytes;
  } malformed[] = {
      {"overlong C0 lead", "\xc0\xae"},
      {"overlong C1 lead", "a\xc1\xbf"},
      {"overlong three bytes", "\xe0\x9f\xbf"},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf"},
      {"lead for a continuation of two", "\xc3\xc3\xa4"},
      {"lead for a continuation of three", "\xe6\x97\xe6\x97\xa5"},
      {"lead for a continuation of four", "\xf0\x9f\x98\xf0\x9f\x98\x80"},
      {"lead for the last continuation of two", "\xc3\xc3"},
      {"lead for the last continuation of three", "\xe6\x97\xe6"},
      {"lead for the last continuation of four", "\xf0\x9f\x98\xf0"},
      {"ASCII for a continuation", "\xe6\x97x"},
      {"stray continuation", "a\x80"},
      {"cut at the end", "a\xf0\x9f\x98"},
      {"pair of encoded surrogates", "\xed\xa0\xbd\xed\xb8\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
      {"lead F5", "\xf5\x80\x80\x80"},
      {"byte FE", "\xfe"},
  };
  for (const auto& m : malformed) {
    SCOPED_TRACE(m.what);
    Utf16Unit* wide = wideText(m.bytes);
    EXPECT_EQ(wide, nullptr);
    std::free(wide);
  }
}

// What the reader of UTF-16 listings relies on: units as counted, zero units
// included, and a pair cut by the count kept as two lone surrogates.
TEST(Utf16, Utf8FromUtf16ConvertsTheCountedUnits) {
  const Units text = units({'a', 0, 0xE4, 0xD83D, 0xDE00, 0xD83D, 0xDE00});
  char converted[3 * 7];
  EXPECT_EQ(utf8FromUtf16(text.data(), 5, converted), 8u);
  EXPECT_EQ(std::string(converted, 8), std::string("a\0\xc3\xa4\xf0\x9f\x98\x80", 8));
  EXPECT_EQ(utf8FromUtf16(text.data(), 6, converted), 11u);
  EXPECT_EQ(std::string(converted + 8, 3), "\xed\xa0\xbd");
  EXPECT_EQ(utf8FromUtf16(text.data() + 6, 1, converted), 3u);
  EXPECT_EQ(std::string(converted, 3), "\xed\xb8\x80");
  EXPECT_EQ(utf8FromUtf16(text.data(), 0, converted), 0u);
}

// Units that are not ASCII at every place among ASCII ones (U+007F the last
// of those), so that each stands once in every lane of the four units that the
// conversion tests at a time, and once past the last whole four.
TEST(Utf16, Utf8FromUtf16TakesAsciiInFoursAndTheRestUnitByUnit) {
  const Spelling others[] = {
      {"U+0080", "\xc2\x80", units({0x80})},
      {"U+0100", "\xc4\x80", units({0x100})},
      {"U+8000", "\xe8\x80\x80", units({0x8000})},
      {"a pair", "\xf0\x9f\x98\x80", units({0xD83D, 0xDE00})},
  };
  for (const Spelling& other : others) {
    for (std::size_t place = 0; place <= 9; place++) {
      SCOPED_TRACE(std::string(other.what) + " after " + std::to_string(place) + " units");
      Units text(place, static_cast<Utf16Unit>('a'));
      std::string expected(place, 'a');
      text += other.wide + units({0x7F, 'z', 'z'});
      expected += other.bytes + "\x7fzz";
      std::string converted(3 * text.size(), '#');
      converted.resize(utf8FromUtf16(text.data(), text.size(), &converted[0]));
      EXPECT_EQ(converted, expected);
    }
  }
}

TEST(Utf16, WithoutMemoryBothGiveNull) {
  testalloc::refuseMallocOfSize(sizeof(Utf16Unit) * 4);  // three bytes and the zero
  EXPECT_EQ(wideText("abc"), nullptr);
  testalloc::refuseMallocOfSize(3 * 3 + 1);  // three units, three bytes each at most, and the zero
  EXPECT_EQ(byteText(units({'a', 'b', 'c'}).c_str()), nullptr);
  testalloc::refuseMallocOfSize(0);
}

}  // namespace
