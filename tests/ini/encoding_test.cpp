// Text helpers: Windows-1252 letter case on UTF-8 text, code-point counting and the
// Windows-1252 <-> UTF-8 conversion, including every byte of the code page and broken input.
#include "tq/encoding.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rows.hpp"

namespace tq {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

struct UpperRow {
  const char* name;
  std::string in;
  std::string out;
};

class UpperTest : public ::testing::TestWithParam<UpperRow> {};

// Upper must turn each row's input into its expected text: ASCII, letters whose capitals exist in
// the code page, characters with no capital there (the DivisionSignStays, SharpSStays and
// MicroStays rows), capitals that lie outside Latin-1 (YDiaeresis, Cp1252Extras), letters outside
// the code page, and invalid bytes and NUL, which pass through untouched.
TEST_P(UpperTest, MapsLettersByWindows1252Rules) {
  EXPECT_EQ(Upper(GetParam().in), GetParam().out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, UpperTest,
    ::testing::Values(
        UpperRow{"Ascii", "abc xyz 019 [];", "ABC XYZ 019 [];"},
        UpperRow{"Latin1Letters", "\xC3\xA0\xC3\xA4\xC3\xA9\xC3\xB6\xC3\xBE", "\xC3\x80\xC3\x84\xC3\x89\xC3\x96\xC3\x9E"},
        UpperRow{"DivisionSignStays", "\xC3\xB7", "\xC3\xB7"},
        UpperRow{"SharpSStays", "\xC3\x9F", "\xC3\x9F"},
        UpperRow{"MicroStays", "\xC2\xB5", "\xC2\xB5"},
        UpperRow{"YDiaeresis", "\xC3\xBF", "\xC5\xB8"},
        UpperRow{"Cp1252Extras", "\xC5\xA1\xC5\x93\xC5\xBE", "\xC5\xA0\xC5\x92\xC5\xBD"},
        UpperRow{"OutsideCp1252Stays", "\xCE\xB1\xD0\xB6", "\xCE\xB1\xD0\xB6"},
        UpperRow{"InvalidBytesKept", std::string("a\xFF" "b\xC3", 4), std::string("A\xFF" "B\xC3", 4)},
        UpperRow{"NulKept", std::string("a\0b", 3), std::string("A\0B", 3)}),
    test::kRowName);
// clang-format on

TEST(SameTextTest, IgnoresWindows1252Case) {
  EXPECT_TRUE(SameText("KeyName", "keyname"));
  EXPECT_TRUE(
      SameText("Gr\xC3\xB6\xC3\x9F"
               "e",
               "GR\xC3\x96\xC3\x9F"
               "E"));
  EXPECT_TRUE(SameText("\xC3\xBF\xC5\xA1", "\xC5\xB8\xC5\xA0"));
  EXPECT_TRUE(SameText("", ""));
  // Blanks are not skipped and a prefix does not match: both texts must fold to the same
  // characters from start to end.
  EXPECT_FALSE(SameText("my key", "mykey"));
  EXPECT_FALSE(SameText("abc", "ab"));
  EXPECT_FALSE(SameText("\xCE\xB1", "\xCE\x91"));  // Greek is outside the code page's case rules
  EXPECT_FALSE(SameText("\xFF", "\xC3\xBF"));      // an invalid byte is no character
}

// pos is a byte offset into haystack, or npos when the needle is absent.
struct FindRow {
  const char* name;
  std::string haystack;
  std::string needle;
  std::size_t pos;
};

class FindTextTest : public ::testing::TestWithParam<FindRow> {};

// The result counts bytes, not characters: in AfterMultibyte the two-byte character plus "x" put
// "/LogFile" at byte 3, though it is the third character; in UmlautNeedle "stra" takes 4 bytes,
// the two-byte character 2, then "e" and a blank, so the match starts at 8.
TEST_P(FindTextTest, GivesBytePosition) {
  EXPECT_EQ(FindText(GetParam().haystack, GetParam().needle), GetParam().pos);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, FindTextTest,
    ::testing::Values(FindRow{"Exact", "abcdef", "cd", 2},
                      FindRow{"OtherCase", "/external R5AROD", "EXTERNAL", 1},
                      FindRow{"AfterMultibyte", "\xC3\xA4x/LogFile", "/LOGFILE", 3},
                      FindRow{"UmlautNeedle", "stra\xC3\x9F" "e \xC3\x84RGER", "\xC3\xA4rger", 8},
                      FindRow{"Absent", "abc", "abd", std::string_view::npos},
                      FindRow{"NeedleLonger", "ab", "abc", std::string_view::npos},
                      FindRow{"EmptyNeedle", "abc", "", 0},
                      FindRow{"FirstOfTwo", "xAbab", "AB", 1},
                      FindRow{"AsciiAfterInvalidLead", "\xE2" "abc", "B", 2},
                      FindRow{"AsciiAfterTruncatedCharacter", "x\xC3", "\xC3", 1},
                      FindRow{"AsciiNeverMatchesAnAccentedLetter", "\xC3\xA9" "E", "e", 2},
                      FindRow{"AsciiNeedleAcrossAnInvalidByte", "a\xFF" "b", "ab", std::string_view::npos},
                      FindRow{"AsciiNeedleAtTheEnd", "xx###var_name", "###Var_Name", 2},
                      FindRow{"AsciiNeedleLongerThanText", "#", "###", std::string_view::npos},
                      FindRow{"CaselessFirstAfterPartialMatches", "#a##b###Machine", "###MACHINE", 5},
                      FindRow{"CaselessFirstOnlyPartly", "x###machin", "###machine", std::string_view::npos}),
    test::kRowName);
// clang-format on

TEST(TrimTest, RemovesSpacesOnly) {
  // Only spaces are trimmed; tabs stay, and a text of spaces alone becomes empty.
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(Utf8LengthTest, CountsCodePoints) {
  // Characters of two, three and four bytes count once each, so nine bytes give 3.
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("abc"), 3u);
  EXPECT_EQ(Utf8Length("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(Utf8Length("a\xFF\xC3"), 3u);  // each invalid byte counts once
  // Utf8Left takes code points, not bytes: 2 characters here are 3 bytes; a count past the end
  // gives the whole text and 0 gives "".
  EXPECT_EQ(Utf8Left("\xC3\xA4"
                     "b\xE2\x82\xAC",
                     2),
            "\xC3\xA4"
            "b");
  EXPECT_EQ(Utf8Left("ab", 5), "ab");
  EXPECT_EQ(Utf8Left("ab", 0), "");
}

// Each byte value must become exactly one valid UTF-8 character, undefined code page bytes
// included, and convert back to itself, so no two bytes share a character.
TEST(Cp1252Test, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8Length(utf8), 256u);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
}

// Each row must convert both ways; the Undefined rows map a byte the code page leaves undefined to
// the code point of the same number and back.
struct CpRow {
  const char* name;
  std::string cp1252;
  std::string utf8;
};

class Cp1252TableTest : public ::testing::TestWithParam<CpRow> {};

TEST_P(Cp1252TableTest, ConvertsBothWays) {
  EXPECT_EQ(Cp1252ToUtf8(GetParam().cp1252), GetParam().utf8);
  EXPECT_EQ(Utf8ToCp1252(GetParam().utf8), GetParam().cp1252);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, Cp1252TableTest,
    ::testing::Values(CpRow{"Euro", "\x80", "\xE2\x82\xAC"},
                      CpRow{"LowQuote", "\x82", "\xE2\x80\x9A"},
                      CpRow{"Ellipsis", "\x85", "\xE2\x80\xA6"},
                      CpRow{"SCaron", "\x8A\x9A", "\xC5\xA0\xC5\xA1"},
                      CpRow{"Trademark", "\x99", "\xE2\x84\xA2"},
                      CpRow{"YDiaeresisCapital", "\x9F", "\xC5\xB8"},
                      CpRow{"Undefined81", "\x81", "\xC2\x81"},
                      CpRow{"Undefined8D8F909D", "\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
                      CpRow{"NoBreakSpace", "\xA0", "\xC2\xA0"},
                      CpRow{"Umlauts", "\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
                      CpRow{"Ascii", "k=v", "k=v"}),
    test::kRowName);
// clang-format on

struct UnmappableRow {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

class Utf8ToCp1252Test : public ::testing::TestWithParam<UnmappableRow> {};

TEST_P(Utf8ToCp1252Test, ReplacesWhatTheCodePageCannotHold) {
  EXPECT_EQ(Utf8ToCp1252(GetParam().utf8), GetParam().cp1252);
}

INSTANTIATE_TEST_SUITE_P(Rows, Utf8ToCp1252Test,
                         ::testing::Values(UnmappableRow{"Greek",
                                                         "a\xCE\xA9"
                                                         "b",
                                                         "a?b"},
                                           UnmappableRow{"Emoji", "\xF0\x9F\x98\x80", "?"},
                                           UnmappableRow{"C1ControlWithEuroByte", "\xC2\x80", "?"},
                                           UnmappableRow{"LoneContinuation",
                                                         "a\x80"
                                                         "b",
                                                         "a?b"},
                                           UnmappableRow{"TruncatedSequence", "a\xE2\x82", "a??"},
                                           UnmappableRow{"Overlong", "\xC0\xAF", "??"},
                                           UnmappableRow{"Surrogate", "\xED\xA0\x80", "???"},
                                           UnmappableRow{"BeyondUnicode", "\xF4\x90\x80\x80",
                                                         "????"}),
                         test::kRowName);

struct ValidRow {
  const char* name;
  std::string bytes;
  bool valid;
};

class IsValidUtf8Test : public ::testing::TestWithParam<ValidRow> {};

TEST_P(IsValidUtf8Test, Decides) { EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid); }

// The rows put the limits on both sides: MaxCodePoint is valid and BeyondUnicode is not; NUL is an
// ordinary character; a lone code page byte, a cut sequence, an overlong form, a surrogate and a
// bad continuation are all invalid.
INSTANTIATE_TEST_SUITE_P(
    Rows, IsValidUtf8Test,
    ::testing::Values(ValidRow{"Empty", "", true}, ValidRow{"Ascii", "abc", true},
                      ValidRow{"WithNul", std::string("a\0b", 3), true},
                      ValidRow{"TwoThreeFour", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true},
                      ValidRow{"MaxCodePoint", "\xF4\x8F\xBF\xBF", true},
                      ValidRow{"Cp1252Umlaut", "\xE4", false}, ValidRow{"Truncated", "\xC3", false},
                      ValidRow{"Overlong", "\xE0\x80\xAF", false},
                      ValidRow{"Surrogate", "\xED\xB0\x80", false},
                      ValidRow{"BeyondUnicode", "\xF4\x90\x80\x80", false},
                      ValidRow{"BadContinuation", "\xC3\x41", false}),
    test::kRowName);

// Character by character, without any shortcut: the upper-cased text of each character, an
// invalid byte kept apart from every character.
std::vector<std::string> FoldedCharacters(std::string_view s) {
  std::vector<std::string> out;
  // Steps by the length DecodeUtf8 reports, so each element is one character or one invalid byte.
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char d = DecodeUtf8(s, i);
    if (d.cp == kInvalidCodePoint) {
      // The prefix 0xFF 0xFF can never start valid UTF-8, so a marked invalid byte never equals
      // any folded character, and two different invalid bytes stay unequal.
      out.push_back(std::string("\xFF\xFF") + s[i]);
    } else if (d.cp < 0x80) {
      // ASCII is folded by hand: only a to z move, by 0x20 (for example 0x61 becomes 0x41), so
      // neighbours like '`' and '{' stay as they are.
      out.push_back(
          std::string(1, static_cast<char>(d.cp >= 'a' && d.cp <= 'z' ? d.cp - 0x20 : d.cp)));
    } else {
      // Other characters are folded by Upper on that character alone, so the reference trusts
      // Upper per character but never across a text.
      out.push_back(Upper(s.substr(i, d.len)));
    }
    i += d.len;
  }
  return out;
}

// Tries each character start in the haystack and compares folded character lists, so a match never
// begins inside a multi-byte character. An empty needle gives 0, as in the EmptyNeedle row.
std::size_t ReferenceFind(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return 0;
  const std::vector<std::string> n = FoldedCharacters(needle);
  for (std::size_t i = 0; i < haystack.size(); i += DecodeUtf8(haystack, i).len) {
    const std::vector<std::string> h = FoldedCharacters(haystack.substr(i));
    // The needle's characters must equal the first characters of the rest of the haystack; a
    // shorter rest cannot match.
    if (h.size() >= n.size() && std::equal(n.begin(), n.end(), h.begin())) return i;
  }
  return std::string_view::npos;
}

// Texts mixing ASCII, accented letters in both cases, the code page's extras, letters outside
// it, invalid and truncated sequences: the ASCII shortcuts must give what the character-wise
// rules give, needle ASCII or not.
TEST(TextShortcuts, AgreeWithCharacterWiseRulesOnMixedText) {
  // Besides letters, the pieces hold ASCII that differs from a letter only by bit 0x20 ('@', '[',
  // '`', '{'), lone lead bytes, a cut sequence and a lone continuation byte, so a shortcut that
  // folds by flipping that bit or skips over broken bytes gives a different answer.
  const std::vector<std::string> pieces = {
      "a",        "A",        "b",    "B",        "#",        "_",        ".",
      " ",        "z",        "Z",    "\xC3\xA9", "\xC3\x89", "\xC3\xBF", "\xC5\xB8",
      "\xC3\xB7", "\xCE\xB1", "\xFF", "\xC3",     "\xE2\x82", "\x80",     "\xE2\x82\xAC",
      "`",        "{",        "@",    "[",        "\x7F",     "\xE1",     "\xDA"};
  // A fixed seed makes every round, and so any failure, repeat.
  std::mt19937 random(12345);
  auto text = [&](std::size_t maxPieces) {
    std::string t;
    // From 0 to maxPieces pieces, so empty texts occur too.
    const std::size_t n = random() % (maxPieces + 1);
    for (std::size_t k = 0; k < n; ++k) t += pieces[random() % pieces.size()];
    return t;
  };
  // Needles of up to 24 bytes, taken from the text with each ASCII letter's case flipped at
  // random: long runs are compared several bytes at a time.
  auto flipped = [&](std::string t) {
    for (char& c : t) {
      if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && random() % 2) c ^= 0x20;
    }
    return t;
  };
  // Every fourth round uses a long haystack with a case-flipped cut of it as the needle. Other odd
  // rounds use an unrelated text of up to 3 pieces, which is mostly absent. Even rounds cut up to
  // 3 bytes out of the haystack, which can split a multi-byte character.
  for (int round = 0; round < 40000; ++round) {
    const std::string haystack = text(round % 4 == 3 ? 30 : 12);
    // The start may equal the size, which gives an empty needle, and substr shortens a length that
    // runs past the end.
    const std::string needle =
        round % 4 == 3   ? flipped(haystack.substr(random() % (haystack.size() + 1), random() % 24))
        : round % 2 == 1 ? text(3)
                         : haystack.substr(random() % (haystack.size() + 1), random() % 4);
    ASSERT_EQ(FindText(haystack, needle), ReferenceFind(haystack, needle))
        << "haystack '" << haystack << "' needle '" << needle << "'";
    // Two texts are the same when they fold to equal character lists, marked invalid bytes
    // included.
    ASSERT_EQ(SameText(haystack, needle), FoldedCharacters(haystack) == FoldedCharacters(needle))
        << "'" << haystack << "' '" << needle << "'";
    // The expected Upper result joins the folded characters and takes the marker off again, so
    // invalid bytes come back as they were.
    std::string upper;
    for (const std::string& c : FoldedCharacters(haystack))
      upper += c.size() == 3 && c[0] == '\xFF' && c[1] == '\xFF' ? c.substr(2) : c;
    ASSERT_EQ(Upper(haystack), upper) << "'" << haystack << "'";
  }
}

}  // namespace
}  // namespace tq
