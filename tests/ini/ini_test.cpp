// The INI reader and writer on real files in temporary folders: the platform's observed
// behaviour row by row, encodings, broken input and byte-for-byte preservation under random
// files. How POSIX file systems take the replacement is ini_posix_test.cpp.
#include "tq/ini.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "folder_facts.hpp"
#include "rows.hpp"
#include "testsupport.hpp"

namespace tq::ini {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The buffer size passed to ReadString. The ReadStringSize rows show that a value is cut to size
// less one, so 255 gives at most 254 characters, as MegabyteLineRead expects.
constexpr std::size_t kBuffer = 255;
// The fallback passed on reads. A Case row whose expected is std::nullopt is met when ReadString
// returns exactly this text.
constexpr std::string_view kAbsent = "<absent>";

// A UTF-16LE file with its byte-order mark, from UTF-8 text.
std::string Utf16(std::string_view utf8) {
  // Starts with the little-endian byte-order mark. Every code unit after it is appended low byte
  // first.
  std::string out = "\xFF\xFE";
  // i advances by the length of each UTF-8 sequence, taken from its lead byte alone. The
  // continuation bytes are not checked, so the input must be well formed.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned long cp = b;
    std::size_t len = 1;
    // The lead byte's high bits choose the length and the bits it contributes. For example, a lead
    // byte of 0xE2 is at least 0xE0, so len becomes 3 and cp starts as 0x02. Bytes below 0xC0 stay
    // one-byte code points.
    if (b >= 0xF0) {
      cp = b & 0x07, len = 4;
    } else if (b >= 0xE0) {
      cp = b & 0x0F, len = 3;
    } else if (b >= 0xC0) {
      cp = b & 0x1F, len = 2;
    }
    // Each continuation byte adds its low six bits. A two-byte sequence therefore yields ((lead &
    // 0x1F) << 6) | (next & 0x3F).
    for (std::size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    // Appends one 16-bit code unit, low byte then high byte. Callers pass only values below
    // 0x10000.
    auto unit = [&out](unsigned long u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    // Code points from 0x10000 up need a surrogate pair. Take cp - 0x10000, put its high ten bits
    // after 0xD800 and its low ten bits after 0xDC00. For example, 0x10000 gives 0xD800 then
    // 0xDC00, and 0x10400 gives 0xD801 then 0xDC00.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// Whether a value reads back as written: printable ASCII without surrounding blanks or quotes.
bool ReadsBackUnchanged(std::string_view v) {
  // The Reading rows show that the reader trims blanks around a value. An empty value is also left
  // out, so only values with no blank at either end are compared after a write.
  if (v.empty() || v.front() == ' ' || v.back() == ' ') return false;
  // A value wrapped in one matching pair of double or single quotes loses that pair on read, as
  // QuotedValueKeepsInnerBlanks and SingleQuotes show. It would not compare equal, so it is left
  // out.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return false;
  // Only bytes 0x20 to 0x7E pass. Other bytes may be re-encoded on write, as in
  // Windows1252CannotHoldOmega, where the stored value differs from the one given.
  return std::all_of(v.begin(), v.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// --- One row per observed behaviour --------------------------------------------------------

enum class Setup { kFile, kNoFile, kNoFolder, kDirectory };

// One table row for BehavesAsObserved. setup and before describe the disk before the call, and
// write chooses WriteString over ReadString. Only the fields for the chosen call are checked.
struct Case {
  std::string name;
  // Only kFile writes before to disk. The other setups ignore it.
  Setup setup = Setup::kFile;
  std::string before;
  std::string section;
  std::string key;
  bool write = false;
  std::optional<std::string> value;     // the value written; std::nullopt deletes
  std::optional<std::string> expected;  // a read's result; std::nullopt: missing
  bool written = true;                  // a write's result
  std::optional<std::string> after;     // the file after a write; std::nullopt: no file
};

// Builds a read row. All write fields keep their defaults, so setup is always kFile and the file
// holds before.
Case Read(std::string name, std::string before, std::string section, std::string key,
          std::optional<std::string> expected) {
  Case c;
  c.name = std::move(name), c.before = std::move(before), c.section = std::move(section);
  c.key = std::move(key), c.expected = std::move(expected);
  return c;
}

// Builds a write row. after is compared byte for byte with the file, and std::nullopt there means
// the path must not exist afterwards.
Case Write(std::string name, std::string before, std::string section, std::string key,
           std::optional<std::string> value, bool written, std::optional<std::string> after,
           Setup setup = Setup::kFile) {
  Case c;
  c.name = std::move(name), c.setup = setup, c.before = std::move(before);
  c.section = std::move(section), c.key = std::move(key), c.write = true;
  c.value = std::move(value), c.written = written, c.after = std::move(after);
  return c;
}

class IniCase : public ::testing::TestWithParam<Case> {};

// Prepares the path for the row's setup. It then makes one read or one write, checks the result
// and the bytes on disk, and finally checks that the folder holds nothing but the expected entry.
TEST_P(IniCase, BehavesAsObserved) {
  const Case& c = GetParam();
  TempDir dir;
  std::string file = dir / "conf.ini";
  // kNoFolder points the file into a subfolder that is never created. kDirectory puts a folder
  // where the file would be.
  switch (c.setup) {
    case Setup::kFile: WriteFile(file, c.before); break;
    case Setup::kNoFile: break;
    case Setup::kNoFolder: file = dir / "missing/conf.ini"; break;
    case Setup::kDirectory: fs::create_directory(file); break;
  }
  // Taken before the call so that an unchanged file can be shown to be the same file, not a
  // rewritten copy. It is only compared when setup is kFile.
  const ino_t inodeBefore = Inode(file);

  // Read rows expect the row's value, or kAbsent when it is std::nullopt. A read must never change
  // the file.
  if (!c.write) {
    const std::string got = ReadString(file, c.section, c.key, kAbsent, kBuffer);
    EXPECT_EQ(got, c.expected.value_or(std::string(kAbsent)));
    EXPECT_EQ(ReadFile(file), c.before);
    return;
  }

  // The write's boolean result must match the row, even when nothing on disk changes.
  EXPECT_EQ(WriteString(file, c.section, c.key, c.value), c.written);
  switch (c.setup) {
    // A failed write into a missing folder must not create that folder.
    case Setup::kNoFolder: EXPECT_FALSE(fs::exists(fs::path(file).parent_path())); break;
    case Setup::kDirectory: EXPECT_TRUE(fs::is_directory(file)); break;
    default:
      // For DeleteInMissingFileCreatesNothing, after is std::nullopt, so the delete must leave no
      // file behind.
      ASSERT_EQ(fs::exists(file), c.after.has_value());
      if (c.after) {
        EXPECT_EQ(ReadFile(file), *c.after);
      }
      // When the expected bytes equal the old bytes, the file must not be replaced at all, as in
      // SameValueUntouched. A rename over it would give a new inode.
      if (c.setup == Setup::kFile && c.after == c.before) {
        EXPECT_EQ(Inode(file), inodeBefore) << "an unchanged file must not be rewritten";
      }
      // Reads back with a buffer of 1 << 20 so that no value in the tables is cut. Only values
      // that ReadsBackUnchanged accepts can be compared.
      if (c.written && c.value && ReadsBackUnchanged(*c.value)) {
        EXPECT_EQ(ReadString(file, c.section, c.key, kAbsent, 1 << 20), *c.value)
            << "the written value reads back";
      }
  }
  // No temporary file stays behind, whatever happened.
  std::vector<std::string> expectedEntries;
  // Only conf.ini may remain, and only when it, or the directory in its place, exists. Any other
  // entry would be a leftover temporary file.
  if (c.setup == Setup::kDirectory || fs::exists(file)) expectedEntries.push_back("conf.ini");
  EXPECT_EQ(FolderEntries(dir.path()), expectedEntries);
}

// The cases recorded from the platform, verbatim.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Observed, IniCase,
    ::testing::Values(
        Read("BlanksAroundValue", "[S]\r\nk=   v w   \r\n", "S", "k", "v w"),
        Read("QuotedValueKeepsInnerBlanks", "[S]\r\nk=\" padded \"\r\n", "S", "k", " padded "),
        Read("LoneQuoteStays", "[S]\r\nk=\"abc\r\n", "S", "k", "\"abc"),
        Read("NamesIgnoreCase", "[Section]\r\nKeyName=v\r\n", "SECTION", "keyname", "v"),
        Read("HashIsNoComment", "[S]\r\n   ;k=x\r\n#h=y\r\n", "S", "#h", "y"),
        Read("LaterDuplicateSectionIgnored", "[S]\r\na=1\r\n[T]\r\nx=1\r\n[S]\r\nb=3\r\n", "S", "b", std::nullopt),
        Write("FirstDuplicateKeyWritten", "[S]\r\nk=first\r\nk=second\r\n", "S", "k", "W", true,
              "[S]\r\nk=W\r\nk=second\r\n"),
        Write("NewKeyBeforeBlankLines", "[S]\r\na=1\r\n; note\r\n\r\n[T]\r\nx=1\r\n", "S", "b", "2", true,
              "[S]\r\na=1\r\n; note\r\nb=2\r\n\r\n[T]\r\nx=1\r\n"),
        Write("NewSectionAppendedWithFileLineEnds", "[S]\na=1\n", "T", "b", "2", true, "[S]\na=1\n[T]\nb=2\n"),
        Write("ExistingKeyKeepsSpelling", "[Sec]\r\n  MyKey = old ; x\r\n", "SEC", "mykey", "new", true,
              "[Sec]\r\nMyKey=new\r\n"),
        Write("LastLineGetsLineEndBeforeAppend", "[S]\r\nk=v", "S", "k2", "x", true, "[S]\r\nk=v\r\nk2=x\r\n"),
        Write("MissingFolderNotCreated", "", "S", "k", "v", false, std::nullopt, Setup::kNoFolder)),
    test::kRowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Reading, IniCase,
    ::testing::Values(
        Read("TabsAroundKeyAndEquals", "[S]\r\n\t k \t=\t v\t\r\n", "S", "k", "v"),
        Read("RequestedKeyBlanksIgnored", "[S]\r\nk=v\r\n", " S ", "\tk ", "v"),
        Read("InnerBlanksOfKeyCount", "[S]\r\nmy key=v\r\n", "S", "mykey", std::nullopt),
        Read("InnerBlanksOfKeyMatch", "[S]\r\nmy key=v\r\n", "S", "MY KEY", "v"),
        Read("HeaderNameTrimmed", "[ sec ]\r\nk=v\r\n", "sec", "k", "v"),
        Read("TextAfterBracketIgnored", "  [S] trailing ; text\r\nk=v\r\n", "S", "k", "v"),
        Read("HeaderWithoutBracketIsNoHeader", "[S]\r\n[abc\r\nk=v\r\n", "S", "k", "v"),
        Read("HeaderWithoutBracketNotASection", "[abc\r\nk=v\r\n", "abc", "k", std::nullopt),
        Read("LinesBeforeFirstHeader", "k=top\r\n[S]\r\nk=v\r\n", "", "k", "top"),
        Read("EmptySectionNameHeader", "[S]\r\nk=v\r\n[]\r\nk=w\r\n", "", "k", "w"),
        Read("EmptyValueQuotes", "[S]\r\nk=\"\"\r\n", "S", "k", ""),
        Read("SingleQuotes", "[S]\r\nk=' a '\r\n", "S", "k", " a "),
        Read("MismatchedQuotesStay", "[S]\r\nk=\"a'\r\n", "S", "k", "\"a'"),
        Read("InnerQuotesStay", "[S]\r\nk=a \"b\" c\r\n", "S", "k", "a \"b\" c"),
        Read("OnlyOnePairRemoved", "[S]\r\nk=\"\"a\"\"\r\n", "S", "k", "\"a\""),
        Read("SemicolonInValue", "[S]\r\na=b ; c\r\n", "S", "a", "b ; c"),
        Read("EqualsInValue", "[S]\r\na=b=c\r\n", "S", "a", "b=c"),
        Read("EmptyKey", "[S]\r\n=x\r\n", "S", "", "x"),
        Read("CommentedKeyMissing", "[S]\r\n;k=x\r\n", "S", "k", std::nullopt),
        Read("LineWithoutEquals", "[S]\r\nk\r\n", "S", "k", std::nullopt),
        Read("FirstDuplicateKey", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"),
        Read("KeyOfNextSectionNotFound", "[S]\r\n[T]\r\nk=v\r\n", "S", "k", std::nullopt),
        Read("EmptyValue", "[S]\r\nk=\r\n", "S", "k", ""),
        Read("LineFeedOnly", "[S]\nk=v\n", "S", "k", "v"),
        Read("CarriageReturnOnly", "[S]\rk=v\r[T]\rk=w\r", "T", "k", "w"),
        Read("NoFinalLineEnd", "[S]\r\nk=v", "S", "k", "v"),
        Read("MixedLineEnds", "[A]\na=1\r\n[B]\rb=2\n\r[C]\r\nc=3", "C", "c", "3"),
        Read("EmptyFile", "", "S", "k", std::nullopt),
        Read("Windows1252Letters", "[GR\xD6\xDF" "E]\r\n\xC4rger=1\r\n", "gr\xC3\xB6\xC3\x9F" "e", "\xC3\xA4RGER", "1"),
        Read("SharpSHasNoCapital", "[S]\r\nSTRASSE=1\r\n", "S", "stra\xC3\x9F" "e", std::nullopt)),
    test::kRowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Writing, IniCase,
    ::testing::Values(
        Write("NewFileCrlf", "", "S", "k", "v", true, "[S]\r\nk=v\r\n", Setup::kNoFile),
        Write("DirectoryInTheWay", "", "S", "k", "v", false, std::nullopt, Setup::kDirectory),
        Write("ValueLosesLeadingBlanksOnly", "[S]\r\n", "S", "k", "  padded  ", true, "[S]\r\nk=padded  \r\n"),
        Write("KeyLosesBlanks", "[S]\r\n", "S", "  k\t", "v", true, "[S]\r\nk=v\r\n"),
        Write("QuotesAndMarksAsGiven", "[S]\r\n", "S", "k", "\"a\" ;b #c", true, "[S]\r\nk=\"a\" ;b #c\r\n"),
        Write("SameValueUntouched", "[S]\r\n  k = v \r\n", "S", "K", "v", true, "[S]\r\n  k = v \r\n"),
        Write("SameQuotedValueUntouched", "[S]\r\nk=\"v\"\r\n", "S", "k", "\"v\"", true, "[S]\r\nk=\"v\"\r\n"),
        Write("TrailingBlanksAreAChange", "[S]\r\nk=v\r\n", "S", "k", "v ", true, "[S]\r\nk=v \r\n"),
        Write("DeleteKeyLine", "[S]\r\na=1\r\nk=v\r\nb=2\r\n", "S", "K", std::nullopt, true, "[S]\r\na=1\r\nb=2\r\n"),
        Write("DeleteLastLineWithoutLineEnd", "[S]\r\na=1\r\nk=v", "S", "k", std::nullopt, true, "[S]\r\na=1\r\n"),
        Write("DeleteMissingKeyUntouched", "[S]\r\na=1\r\n", "S", "k", std::nullopt, true, "[S]\r\na=1\r\n"),
        Write("DeleteInMissingFileCreatesNothing", "", "S", "k", std::nullopt, true, std::nullopt, Setup::kNoFile),
        Write("CommentsAroundKeyStay", "[S]\r\n;a\r\nk=1\r\n;b\r\n", "S", "k", "2", true, "[S]\r\n;a\r\nk=2\r\n;b\r\n"),
        Write("NewKeyInEmptySection", "[S]\r\n\r\n[T]\r\n", "S", "k", "v", true, "[S]\r\nk=v\r\n\r\n[T]\r\n"),
        Write("NewKeyAfterHeaderWithoutLineEnd", "[S]", "S", "k", "v", true, "[S]\r\nk=v\r\n"),
        Write("NewKeyGoesToFirstDuplicateSection", "[S]\na=1\n[S]\nb=2\n", "s", "c", "3", true, "[S]\na=1\nc=3\n[S]\nb=2\n"),
        Write("NewKeyInLineFeedFileLastSection", "[S]\na=1\n\n\n", "S", "b", "2", true, "[S]\na=1\nb=2\n\n\n"),
        Write("NewSectionInCarriageReturnFile", "[S]\ra=1\r", "T", "b", "2", true, "[S]\ra=1\r[T]\rb=2\r"),
        Write("NewSectionAfterLastLineWithoutLineEnd", "[S]\nk=v", "T", "b", "2", true, "[S]\nk=v\n[T]\nb=2\n"),
        Write("NewSectionInEmptyFile", "", "S", "k", "v", true, "[S]\r\nk=v\r\n"),
        Write("LineEndStyleFromFirstLineEnd", "[S]\na=1\r\n", "T", "b", "2", true, "[S]\na=1\r\n[T]\nb=2\n"),
        Write("KeyBeforeFirstHeader", "; top\r\na=1\r\n\r\n[S]\r\n", "", "b", "2", true, "; top\r\na=1\r\nb=2\r\n\r\n[S]\r\n"),
        Write("EmptySectionWithoutLinesBeforeHeader", "[S]\r\n", "", "b", "2", true, "[S]\r\n[]\r\nb=2\r\n"),
        Write("SectionNameWrittenTrimmed", "", "  S ", "k", "v", true, "[S]\r\nk=v\r\n", Setup::kNoFile),
        Write("LineBreakInValueRefused", "[S]\r\nk=v\r\n", "S", "k", "a\r\nb=c", false, "[S]\r\nk=v\r\n"),
        Write("EqualsInKeyRefused", "[S]\r\n", "S", "a=b", "c", false, "[S]\r\n"),
        Write("BracketInSectionRefused", "[S]\r\n", "S]x", "k", "v", false, "[S]\r\n"),
        Write("CommentKeyRefused", "[S]\r\n", "S", ";k", "v", false, "[S]\r\n")),
    test::kRowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Encodings, IniCase,
    ::testing::Values(
        Read("Windows1252ReadAsUtf8", "[S]\r\nk=\xE4\x80\r\n", "S", "k", "\xC3\xA4\xE2\x82\xAC"),
        Write("Windows1252WrittenBack", "[S]\r\nk=\xE4\r\n", "S", "k2", "\xC3\xA4", true, "[S]\r\nk=\xE4\r\nk2=\xE4\r\n"),
        Write("NewFileIsWindows1252", "", "S", "k", "\xC3\xA4\xE2\x82\xAC", true, "[S]\r\nk=\xE4\x80\r\n", Setup::kNoFile),
        Write("Windows1252CannotHoldOmega", "[S]\r\n", "S", "k", "a\xCE\xA9", true, "[S]\r\nk=a?\r\n"),
        Read("Utf8Read", "[S]\r\nk=\xC3\xB6\r\n", "S", "k", "\xC3\xB6"),
        Write("Utf8StaysUtf8", "[S]\r\nk=\xC3\xB6\r\n", "S", "k2", "\xC3\xA4\xCE\xA9", true,
              "[S]\r\nk=\xC3\xB6\r\nk2=\xC3\xA4\xCE\xA9\r\n"),
        Write("InvalidUtf8ValueInUtf8File", "[S]\r\nk=\xC3\xB6\r\n", "S", "k", "a\xFF", true, "[S]\r\nk=a?\r\n"),
        Read("Utf8BomHidesNoSection", "\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k", "v"),
        Read("Utf8BomHidesNoTopKey", "\xEF\xBB\xBFk=v\r\n[S]\r\n", "", "k", "v"),
        Read("Utf8BomAsciiFileIsUtf8", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA4\r\n", "S", "k", "\xC3\xA4"),
        Write("Utf8BomKept", "\xEF\xBB\xBF[S]\r\nk=v\r\n", "S", "k", "\xC3\xA4", true, "\xEF\xBB\xBF[S]\r\nk=\xC3\xA4\r\n"),
        Write("Utf8BomDeleteFirstLineKeepsBom", "\xEF\xBB\xBFk=v\r\n[S]\r\n", "", "k", std::nullopt, true, "\xEF\xBB\xBF[S]\r\n"),
        Read("Utf16Read", Utf16("[S]\r\nk=\xC3\xA4\xF0\x9F\x98\x80\r\n"), "s", "K", "\xC3\xA4\xF0\x9F\x98\x80"),
        Read("Utf16CarriageReturnOnly", Utf16("[S]\rk=v\r"), "S", "k", "v"),
        Write("Utf16Replace", Utf16("[S]\r\nk=v\r\nz=1\r\n"), "S", "k", "\xCE\xA9", true, Utf16("[S]\r\nk=\xCE\xA9\r\nz=1\r\n")),
        Write("Utf16NewSection", Utf16("[S]\nk=v"), "T", "k", "w", true, Utf16("[S]\nk=v\n[T]\nk=w\n")),
        Write("Utf16SameValueUntouched", Utf16("[S]\r\nk=v\r\n"), "S", "k", "v", true, Utf16("[S]\r\nk=v\r\n"))),
    test::kRowName);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BadInput, IniCase,
    ::testing::Values(
        Read("NulInValue", std::string("[S]\r\nk=a\0b\r\n", 11), "S", "k", std::string("a\0b", 3)),
        Write("NulLinesKept", std::string("\0\0\r\n[S]\r\nx=\0\r\nk=v\r\n", 20), "S", "k", "w", true,
              std::string("\0\0\r\n[S]\r\nx=\0\r\nk=w\r\n", 20)),
        Write("GarbageLinesKept", "\x81\x8D\xFF\r\n[S]\r\n\xC3\r\n", "S", "k", "v", true,
              "\x81\x8D\xFF\r\n[S]\r\n\xC3\r\nk=v\r\n"),
        Read("MegabyteLineRead", "[S]\r\nk=" + std::string(1 << 20, 'x') + "\r\n", "S", "k", std::string(254, 'x')),
        Write("MegabyteLineKept", "[S]\r\nbig=" + std::string(1 << 20, 'x') + "\r\n", "S", "k", "v", true,
              "[S]\r\nbig=" + std::string(1 << 20, 'x') + "\r\nk=v\r\n"),
        Read("HeaderWithoutBracketInsideSection", "[S]\r\n[T\r\nk=v\r\n", "S", "k", "v"),
        Write("KeyAfterUnclosedHeaderLine", "[S]\r\n[T\r\n", "S", "k", "v", true, "[S]\r\n[T\r\nk=v\r\n"),
        Write("MixedLineEndsKept", "[A]\na=1\r\n[B]\rb=2\n\r[C]\r\nc=3", "B", "b", "9", true,
              "[A]\na=1\r\n[B]\rb=9\n\r[C]\r\nc=3")),
    test::kRowName);
// clang-format on

// --- Integers --------------------------------------------------------------------------------

struct IntRow {
  const char* name;
  // A present but empty value is a different case from a missing key. The Empty and Missing rows
  // both expect the fallback.
  std::optional<std::string> value;  // std::nullopt: the key is missing
  std::uint32_t expected;
};

// One row per ReadInt input. expected is the unsigned 32-bit result.
class ReadIntCase : public ::testing::TestWithParam<IntRow> {};

// The section and key are asked for in a different case from the file's, so the lookup must ignore
// case. The fallback -7 comes back as its 32-bit two's complement whenever the value is empty or
// missing. This differs from ReadString, which returns an empty value as it stands
// (EmptyValueIsNotFallback). Overflow wraps modulo 2 to the 32nd: 99999999999 minus 23 times
// 4294967296 gives 1215752191.
TEST_P(ReadIntCase, ReadsACNumber) {
  TempDir dir;
  const std::string file = dir / "conf.ini";
  // With no value, the file holds the section header alone, so the key is missing but the file
  // exists.
  WriteFile(file, GetParam().value ? "[S]\r\nk=" + *GetParam().value + "\r\n" : "[S]\r\n");
  EXPECT_EQ(ReadInt(file, "s", "K", -7), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadIntCase,
    ::testing::Values(IntRow{"TrailingText", "12abc", 12}, IntRow{"LeadingBlank", " 7", 7},
                      IntRow{"QuotedBlank", "\" 7\"", 7}, IntRow{"MinusOne", "-1", 0xFFFFFFFFu},
                      IntRow{"Hex", "0x10", 16}, IntRow{"HexDigits", "0xfF", 255},
                      IntRow{"NegativeHex", "-0x10", static_cast<std::uint32_t>(-16)},
                      IntRow{"LeadingZeroIsDecimal", "010", 10}, IntRow{"Fraction", "1.9", 1},
                      IntRow{"Plus", "+5", 5}, IntRow{"Quoted", "\"12\"", 12}, IntRow{"Letters", "abc", 0},
                      IntRow{"BareHexPrefix", "0x", 0}, IntRow{"UpperCaseX", "0X1f", 0},
                      IntRow{"Beyond16Bits", "40000", 40000}, IntRow{"Modulo", "99999999999", 1215752191},
                      IntRow{"HexModulo", "0x1FFFFFFFF", 0xFFFFFFFFu}, IntRow{"SignOnly", "-", 0},
                      IntRow{"Empty", "", static_cast<std::uint32_t>(-7)},
                      IntRow{"EmptyQuotes", "\"\"", static_cast<std::uint32_t>(-7)},
                      IntRow{"Missing", std::nullopt, static_cast<std::uint32_t>(-7)}),
    test::kRowName);
// clang-format on

TEST(ReadIntTest, MissingFileGivesFallback) {
  TempDir dir;
  // -1 comes back as all 32 bits set, the same conversion as the Empty rows.
  EXPECT_EQ(ReadInt(dir / "none.ini", "S", "k", -1), 0xFFFFFFFFu);
}

// --- The read buffer and the fallback --------------------------------------------------------

struct SizeRow {
  const char* name;
  std::optional<std::string> value;  // std::nullopt: the key is missing
  std::string fallback;
  std::size_t size;
  std::string expected;
};

// One row per buffer size and fallback. expected is what ReadString returns for that size.
class ReadStringSize : public ::testing::TestWithParam<SizeRow> {};

// The row's value is placed under [S] as key k, or left out. The call then uses the row's fallback
// and buffer size.
TEST_P(ReadStringSize, CutsToSizeLessOne) {
  TempDir dir;
  const std::string file = dir / "conf.ini";
  WriteFile(file, GetParam().value ? "[S]\r\nk=" + *GetParam().value + "\r\n" : "[S]\r\n");
  EXPECT_EQ(ReadString(file, "S", "k", GetParam().fallback, GetParam().size), GetParam().expected);
}

// The size counts characters, not bytes. CutCountsCharacters keeps two of four one-byte
// characters, and they come back as four bytes. Sizes 0 and 1 give an empty result even with a
// fallback. A fallback loses only its trailing blanks, so an all-blank one becomes empty, and it
// is cut like a value: "abcdef" with size 4 gives "abc".
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadStringSize,
    ::testing::Values(SizeRow{"LongValueCut", std::string(300, 'a'), "", 255,
                              std::string(254, 'a')},
                      SizeRow{"ExactFit", std::string(254, 'a'), "", 255, std::string(254, 'a')},
                      SizeRow{"CutCountsCharacters", "\xE4\xF6\xFC\xDF", "", 3, "\xC3\xA4\xC3\xB6"},
                      SizeRow{"SizeOneGivesNothing", "abc", "", 1, ""},
                      SizeRow{"SizeZeroGivesNothing", "abc", "x", 0, ""},
                      SizeRow{"BlankFallbackEmpty", std::nullopt, std::string(255, ' '), 255, ""},
                      SizeRow{"FallbackTrailingBlanksOnly", std::nullopt, "  a b  ", 255, "  a b"},
                      SizeRow{"FallbackCut", std::nullopt, "abcdef", 4, "abc"},
                      SizeRow{"EmptyValueIsNotFallback", "", "fb", 255, ""}),
    test::kRowName);

// Each call must see the bytes on disk at that moment, so nothing may be kept between calls. Once
// the file is gone, the fallback is returned.
TEST(ReadStringTest, EveryCallReadsTheFileAnew) {
  TempDir dir;
  const std::string file = dir / "conf.ini";
  WriteFile(file, "[S]\r\nk=1\r\n");
  EXPECT_EQ(ReadString(file, "S", "k", "", kBuffer), "1");
  WriteFile(file, "[S]\r\nk=2\r\n");
  EXPECT_EQ(ReadString(file, "S", "k", "", kBuffer), "2");
  fs::remove(file);
  EXPECT_EQ(ReadString(file, "S", "k", "gone", kBuffer), "gone");
}

// A folder at the file's path reads like a missing file and gives the fallback.
TEST(ReadStringTest, DirectoryReadsAsMissing) {
  TempDir dir;
  fs::create_directory(dir / "conf.ini");
  EXPECT_EQ(ReadString(dir / "conf.ini", "S", "k", "fb", kBuffer), "fb");
}

// --- Round trip: one write changes one entry and no other byte ---------------------------------

struct Entry {
  // line already holds the random case and blanks. The reader must still match it against key
  // ignoring case.
  std::string line;  // the text without its line end
  std::string key;   // empty when the line holds no entry
  bool entry = false;
};

// One generated section with its raw header text. The comparison with the reader goes by name, not
// by header.
struct Section {
  std::string header;  // empty for the lines before the first header
  std::string name;
  std::vector<Entry> lines;
};

// Builds random INI files. The same seed always gives the same file, and the same Pick, Chance and
// MixCase results in the same order.
class RandomIni {
 public:
  explicit RandomIni(unsigned seed) : rng_(seed) {}

  std::string Pick(const std::vector<std::string>& from) { return from[Below(from.size())]; }
  // Uniform in 0 to n - 1, so n must be at least 1.
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  // For example, Chance(20) is true when the draw from 0 to 99 is below 20.
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }

  // Each letter is uppercased with even odds. Names are matched ignoring case, so the mixed
  // spelling still names the same section or key.
  std::string MixCase(std::string s) {
    for (char& c : s) {
      if (Chance(50)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
  }

  // Gives 1 to 6 sections of 0 to 5 lines each. A line is blank 20% of the time, a comment or free
  // text 20%, and a key=value entry 60%.
  std::vector<Section> Make() {
    static const std::vector<std::string> kNames = {"main", "alpha", "beta", "gamma"};
    static const std::vector<std::string> kKeys = {"k", "name", "path", "my key", "x1"};
    static const std::vector<std::string> kBlank = {"", "  ", "\t"};
    // Lines like these must never be taken as the probed keys. "  ;k=commented" is a commented
    // key, "free text" has no equals sign, and "#hash=1" uses a key outside the probed lists.
    static const std::vector<std::string> kComments = {"; note", "  ;k=commented", "#hash=1",
                                                       "free text"};
    std::vector<Section> sections;
    const std::size_t count = 1 + Below(6);
    for (std::size_t s = 0; s < count; ++s) {
      Section sec;
      // Only the first section may lack a header (40% of the time). Its lines then stand before
      // any header and are read under the empty section name.
      if (s > 0 || Chance(60)) {
        sec.name = Pick(kNames);
        // Blanks inside the brackets, an indented header and text after the bracket still name the
        // same section, as HeaderNameTrimmed and TextAfterBracketIgnored show.
        const std::string spaced = Chance(20) ? " " + MixCase(sec.name) + " " : MixCase(sec.name);
        sec.header = (Chance(20) ? "  [" : "[") + spaced + (Chance(20) ? "] ; tail" : "]");
      }
      const std::size_t lines = Below(6);
      for (std::size_t l = 0; l < lines; ++l) {
        const std::size_t kind = Below(10);
        if (kind < 2) {
          sec.lines.push_back({Pick(kBlank), "", false});
        } else if (kind < 4) {
          sec.lines.push_back({Pick(kComments), "", false});
        } else {
          // The key is stored as picked, while the line may carry blanks around the key and the
          // equals sign. Values are "v" plus a number below 1000, so duplicates can differ.
          const std::string key = Pick(kKeys);
          const std::string around = Chance(30) ? " " : "";
          sec.lines.push_back(
              {around + MixCase(key) + around + "=" + around + "v" + std::to_string(Below(1000)),
               key, true});
        }
      }
      sections.push_back(std::move(sec));
    }
    return sections;
  }

 private:
  std::mt19937 rng_;
};

// end is empty only for a last line that has no line end.
struct RawLine {
  std::string text;
  std::string end;
};

// Splits at CR, LF or CRLF and keeps each end, so mixed line ends are compared exactly. For
// example, "a\r\nb" gives {"a", "\r\n"} and then {"b", ""}.
std::vector<RawLine> SplitLines(const std::string& bytes) {
  std::vector<RawLine> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t e = bytes.find_first_of("\r\n", pos);
    if (e == std::string::npos) {
      lines.push_back({bytes.substr(pos), ""});
      break;
    }
    // CR followed by LF is one line end of two bytes. A lone CR or LF is one byte.
    const std::size_t len = bytes.compare(e, 2, "\r\n") == 0 ? 2 : 1;
    lines.push_back({bytes.substr(pos, e - pos), bytes.substr(e, len)});
    pos = e + len;
  }
  return lines;
}

// Byte-wise, case-insensitive equality that needs equal lengths, so "my key" and "mykey" differ.
bool SameAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Each seed builds a file, predicts the line the reader would find, and writes one value. The test
// then checks that every other key reads the same and that all other lines match byte for byte.
TEST(IniRoundTrip, OneWriteChangesOnlyItsEntry) {
  // "delta" is never generated, and neither is the key "new", so those picks add a new section or
  // key. "" aims at the lines before the first header.
  static const std::vector<std::string> kSections = {"main", "ALPHA", "Beta", "delta", ""};
  static const std::vector<std::string> kKeys = {"k", "NAME", "my key", "new", "x1"};
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomIni random(seed);
    const std::vector<Section> sections = random.Make();
    // One line-end style per file, so newEol can be predicted.
    const std::string eol = random.Chance(50) ? "\r\n" : "\n";
    std::string before;
    std::vector<std::string> lineList;  // every line in file order
    std::optional<std::size_t> target;  // index in lineList of the entry the reader finds
    const std::string section = random.Pick(kSections);
    const std::string key = random.Pick(kKeys);
    bool sectionSeen = false;
    for (const Section& sec : sections) {
      // Models the reader. The first section whose name matches ignoring case wins, and later
      // duplicates are ignored (LaterDuplicateSectionIgnored). A headerless section without lines
      // does not appear in the file, so it cannot win.
      const bool isTarget = !sectionSeen && SameAscii(sec.name, section) &&
                            (!sec.header.empty() || !sec.lines.empty());
      if (isTarget) sectionSeen = true;
      if (!sec.header.empty()) lineList.push_back(sec.header);
      for (const Entry& e : sec.lines) {
        // The first matching entry is the one read (FirstDuplicateKey). Its index in lineList is
        // also its index among the lines SplitLines finds.
        if (isTarget && !target && e.entry && SameAscii(e.key, key)) target = lineList.size();
        lineList.push_back(e.line);
      }
    }
    for (const std::string& l : lineList) before += l + eol;
    // One file in five loses its final line end, which covers appending after an unterminated last
    // line.
    const bool finalEol = random.Chance(80);
    if (!finalEol && !before.empty()) before.resize(before.size() - eol.size());

    // Every other entry must read the same after the write.
    std::vector<std::pair<std::string, std::string>> probes;
    // Pairs every listed section with every listed key except the one being written. FindValue on
    // the old bytes records what each pair held before.
    for (const std::string& s : kSections) {
      for (const std::string& k : kKeys) {
        if (!(SameAscii(s, section) && SameAscii(k, key))) probes.emplace_back(s, k);
      }
    }
    std::vector<std::optional<std::string>> valuesBefore;
    for (const auto& [s, k] : probes) valuesBefore.push_back(FindValue(before, s, k));

    TempDir dir;
    const std::string file = dir / "conf.ini";
    WriteFile(file, before);
    // The value carries ';', '#', '=' and a blank, which must be stored as given and read back
    // whole. The seed makes each value unique.
    std::string value = "w";  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "w" + ...
    value.append(std::to_string(seed)).append(" ;#= x");
    // The write uses a freshly mixed spelling, while the read-back below uses the picked one. Both
    // must reach the same entry.
    ASSERT_TRUE(WriteString(file, random.MixCase(section), random.MixCase(key), value));
    const std::string after = ReadFile(file);
    EXPECT_EQ(ReadString(file, section, key, kAbsent, kBuffer), value);
    for (std::size_t i = 0; i < probes.size(); ++i) {
      EXPECT_EQ(FindValue(after, probes[i].first, probes[i].second), valuesBefore[i])
          << probes[i].first << "/" << probes[i].second;
    }

    // Remove the lines the write is allowed to add or change; the rest must match byte for byte
    // (the old last line may have gained a line end so that a new line can follow it).
    // A file without any line end gets CRLF lines, as a new file does.
    const std::string newEol = before.find('\n') == std::string::npos ? "\r\n" : eol;
    std::vector<RawLine> old = SplitLines(before);
    std::vector<RawLine> now = SplitLines(after);
    // The line a new or replaced entry must become: the key, the equals sign and the value, with
    // no blanks. An existing key may keep its own letter case (ExistingKeyKeepsSpelling), hence
    // the case-insensitive match below.
    const std::string written = key + "=" + value;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < now.size();) {
      // The name part may differ in case, but ends_with requires the value itself to match
      // exactly.
      const bool isNew = now[i].text.size() == written.size() && SameAscii(now[i].text, written) &&
                         now[i].text.ends_with(value);
      if (isNew) {
        EXPECT_EQ(now[i].end, newEol);
        ++changed;
        now.erase(now.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    // Exactly one line may be the written entry. A second one would mean a duplicate key was
    // added.
    EXPECT_EQ(changed, 1u);
    // A replaced entry removes its old line from the comparison. When no section matched, the
    // writer had to append a header, which must now be the last line ("[]" for the empty name).
    if (target) {
      old.erase(old.begin() + static_cast<std::ptrdiff_t>(*target));
    } else if (!sectionSeen) {
      ASSERT_FALSE(now.empty());
      EXPECT_TRUE(SameAscii(now.back().text, "[" + section + "]")) << now.back().text;
      now.pop_back();
    }
    // Once the written line is removed from the new bytes, the counts must agree. Any extra line
    // means the write touched more than its entry.
    ASSERT_EQ(now.size(), old.size()) << after;
    for (std::size_t i = 0; i < old.size(); ++i) {
      EXPECT_EQ(now[i].text, old[i].text) << "line " << i;
      // Only an unterminated old last line may gain a line end, and only when something was
      // appended after it. With a target the entry is replaced in place, so every line end must
      // stay.
      if (i + 1 == old.size() && old[i].end.empty() && !target) {
        EXPECT_TRUE(now[i].end.empty() || now[i].end == newEol);
      } else {
        EXPECT_EQ(now[i].end, old[i].end) << "line " << i;
      }
    }
  }
}

// --- Large files ---------------------------------------------------------------------------------

TEST(IniLargeFile, HundredThousandSections) {
  // 100000 sections, each a header and one key line ending in CRLF.
  std::string before;
  for (int s = 0; s < 100000; ++s)
    before += "[sec" + std::to_string(s) + "]\r\nk=" + std::to_string(s) + "\r\n";
  TempDir dir;
  const std::string file = dir / "big.ini";
  WriteFile(file, before);
  // The last section is found with both names in a different case from the file's.
  EXPECT_EQ(ReadString(file, "SEC99999", "K", "", kBuffer), "99999");
  // A new key in the last section goes at the very end of the file, so the expected bytes are
  // before plus one line.
  ASSERT_TRUE(WriteString(file, "sec99999", "k2", "x"));
  ASSERT_TRUE(WriteString(file, "sec50000", "k", "y"));
  std::string expected = before + "k2=x\r\n";
  // 19 is the length of "[sec50000]\r\nk=50000": 10 for the header, 2 for CRLF and 7 for the key
  // line. Only that value changes.
  expected.replace(expected.find("[sec50000]\r\nk=50000"), 19, "[sec50000]\r\nk=y");
  EXPECT_EQ(ReadFile(file), expected);
}

// Fifty rounds with a fixed seed of 7, so any failing round can be repeated.
TEST(IniBadInput, RandomBytesNeverBreakTheFile) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    // Lengths run from 1 to 4096 bytes.
    std::string before(1 + rng() % 4096, '\0');
    for (char& c : before)
      c = static_cast<char>(rng() % 5 == 0 ? "[]=;\r\n"[rng() % 6] : rng() % 256);
    if (round % 2 == 0)
      before.insert(0, "\xFF\xFE");  // UTF-16LE, odd lengths and lone surrogates included
    TempDir dir;
    const std::string file = dir / "junk.ini";
    WriteFile(file, before);
    // The result is ignored. The read only has to return.
    ReadString(file, "S", "k", "", kBuffer);
    // Adding a section must leave every existing byte in place. The new bytes may only follow
    // before.
    ASSERT_TRUE(WriteString(file, "tq-new-section", "k", "v"));
    const std::string after = ReadFile(file);
    ASSERT_TRUE(after.starts_with(before)) << "round " << round;
    EXPECT_EQ(ReadString(file, "tq-new-section", "k", "", kBuffer), "v");
    // Deleting the key again must also keep before as a prefix. Only that prefix and the key's
    // absence are checked, not whether the header remains.
    ASSERT_TRUE(WriteString(file, "tq-new-section", "k", std::nullopt));
    const std::string removed = ReadFile(file);
    EXPECT_TRUE(removed.starts_with(before));
    EXPECT_EQ(ReadString(file, "tq-new-section", "k", "gone", kBuffer), "gone");
  }
}

}  // namespace
}  // namespace tq::ini
