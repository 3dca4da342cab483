// Batches of reads and writes on one file against the same calls made one at a time: every
// result and the final bytes must agree on files that exercise each rule of the writer, while
// the batch leaves the file alone until it commits and then replaces it once.
#include "tq/ini_batch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rows.hpp"
#include "testsupport.hpp"
#include "tq/ini.hpp"

namespace tq::ini {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// One call of a run: a write (std::nullopt deletes) or a read of a string or an integer.
struct Call {
  enum class Kind { kWrite, kReadString, kReadInt } kind;
  std::string section;
  std::string key;
  std::optional<std::string> value;
};
Call W(std::string s, std::string k, std::optional<std::string> v) {
  return {Call::Kind::kWrite, std::move(s), std::move(k), std::move(v)};
}
Call R(std::string s, std::string k) {
  return {Call::Kind::kReadString, std::move(s), std::move(k), {}};
}
Call N(std::string s, std::string k) {
  return {Call::Kind::kReadInt, std::move(s), std::move(k), {}};
}

// Writes that meet each rule: a changed and an unchanged entry, a new key and a new section,
// letter case, blanks and quotes, a deletion, refusals, a character Windows-1252 cannot hold,
// the section "" and reads in between that must see the writes before them.
const std::vector<Call> kRun = {
    R("S", "k"),
    W("S", "k", "new"),
    R("s", "K"),
    W("S", "k", "new"),
    W("S", "added", "  padded  "),
    R("S", "added"),
    W("T", "first", "1"),
    N("T", "first"),
    W("t", "SECOND", "0x10"),
    N("T", "second"),
    W("S", "quoted", "\"q\""),
    R("S", "quoted"),
    W("S", "k", std::nullopt),
    R("S", "k"),
    W("S", "missing", std::nullopt),
    W("S", "broken", "a\r\nb"),
    W("S", "k=v", "x"),
    W("Se]c", "k", "x"),
    W("S", "umlaut", "\xC3\xA4rger"),
    W("S", "euro", "\xE2\x82\xAC 5"),
    W("S", "han", "\xE4\xB8\xAD"),
    R("S", "umlaut"),
    W("", "top", "t"),
    R("", "top"),
    W("Dup", "k", "W"),
    R("Dup", "k"),
    W("S", "added", "again"),
};

struct BatchRow {
  const char* name;
  std::optional<std::string> before;  // std::nullopt: no file
};

// A UTF-16LE file with its byte-order mark, from ASCII text.
std::string Utf16(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

class BatchAgainstSingleCalls : public ::testing::TestWithParam<BatchRow> {};

TEST_P(BatchAgainstSingleCalls, GiveTheSameResultsAndBytes) {
  const BatchRow& row = GetParam();
  TempDir dir;
  const std::string single = dir / "single.ini";
  const std::string batched = dir / "batched.ini";
  if (row.before) {
    WriteFile(single, *row.before);
    WriteFile(batched, *row.before);
  }
  std::vector<std::string> singleResults, batchResults;
  Batch batch(batched);
  for (const Call& c : kRun) {
    switch (c.kind) {
      case Call::Kind::kWrite:
        singleResults.push_back(WriteString(single, c.section, c.key, c.value) ? "1" : "0");
        batchResults.push_back(batch.WriteString(c.section, c.key, c.value) ? "1" : "0");
        break;
      case Call::Kind::kReadString:
        singleResults.push_back(ReadString(single, c.section, c.key, "none  ", 255));
        batchResults.push_back(batch.ReadString(c.section, c.key, "none  ", 255));
        break;
      case Call::Kind::kReadInt:
        singleResults.push_back(std::to_string(ReadInt(single, c.section, c.key, -1)));
        batchResults.push_back(std::to_string(batch.ReadInt(c.section, c.key, -1)));
        break;
    }
  }
  EXPECT_EQ(batchResults, singleResults);
  // Nothing reaches the file before the commit.
  EXPECT_EQ(fs::exists(batched), row.before.has_value());
  if (row.before) {
    EXPECT_EQ(ReadFile(batched), *row.before);
  }
  EXPECT_TRUE(batch.Commit());
  ASSERT_TRUE(fs::exists(single));
  EXPECT_EQ(ReadFile(batched), ReadFile(single));
  EXPECT_EQ(fs::status(batched).permissions(), fs::status(single).permissions());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, BatchAgainstSingleCalls,
    ::testing::Values(
        BatchRow{"NoFile", std::nullopt},
        BatchRow{"EmptyFile", ""},
        BatchRow{"CrLfWithCommentsAndBlankLines", "; head\r\n[S]\r\nk = old ; tail\r\n; note\r\n\r\n[T]\r\nx=1\r\n\r\n"},
        BatchRow{"LineFeedsOnly", "[S]\nk=old\n[T]\nx=1\n"},
        BatchRow{"CarriageReturnsOnly", "[S]\rk=old\r"},
        BatchRow{"NoLineEndAtTheEnd", "[S]\r\nk=old"},
        BatchRow{"EntriesBeforeTheFirstHeader", "top=0\r\nlone\r\n[S]\r\nk=v\r\n"},
        BatchRow{"DuplicateSectionsAndKeys", "[Dup]\r\nk=1\r\nk=2\r\n[S]\r\n[dup]\r\nk=3\r\n"},
        BatchRow{"Utf8WithByteOrderMark", "\xEF\xBB\xBF[S]\r\nk=\xC3\xBC\r\n"},
        BatchRow{"Utf8WithoutByteOrderMark", "[S]\r\nk=\xC3\xBC\r\n"},
        BatchRow{"Windows1252", "[S]\r\nk=\xFC\r\n"},
        BatchRow{"Utf16LittleEndian", Utf16("[S]\r\nk=old\r\n")},
        BatchRow{"Utf16CutInAUnit", Utf16("[S]\r\nk=old") + "x"},
        BatchRow{"BinaryGarbage", std::string("[S]\r\n\0\xFF=\x01\r\nk=old\r\n", 18)}),
    test::kRowName);
// clang-format on

// Failures are the single calls' failures: a read-only file refuses every write and keeps its
// bytes, a missing folder is not created, and a folder where the file should be reads as
// missing.
TEST(Batch, RefusesWhatSingleWritesRefuse) {
  TempDir dir;
  const std::string readOnly = dir / "ro.ini";
  WriteFile(readOnly, "[S]\r\nk=v\r\n");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  Batch ro(readOnly);
  EXPECT_EQ(ro.ReadString("S", "k", "", 255), "v");
  EXPECT_FALSE(ro.WriteString("S", "k", "w"));
  EXPECT_EQ(ro.ReadString("S", "k", "", 255), "v");
  EXPECT_TRUE(ro.Commit());
  EXPECT_EQ(ReadFile(readOnly), "[S]\r\nk=v\r\n");

  Batch noFolder(dir / "missing/x.ini");
  EXPECT_FALSE(noFolder.WriteString("S", "k", "v"));
  EXPECT_TRUE(noFolder.Commit());
  EXPECT_FALSE(fs::exists(dir / "missing"));

  fs::create_directories(dir / "folder.ini");
  Batch folder(dir / "folder.ini");
  EXPECT_EQ(folder.ReadString("S", "k", "fallback", 255), "fallback");
  EXPECT_FALSE(folder.WriteString("S", "k", "v"));
}

// Five hundred writes wait in memory and reach the file in one replacement; a later commit
// without changes leaves the file alone.
TEST(Batch, ReplacesTheFileOnce) {
  TempDir dir;
  const std::string file = dir / "texts.ini";
  WriteFile(file, "[1031]\r\n");
  Batch batch(file);
  for (int i = 0; i < 500; ++i) {
    // Built by appending: GCC 12's Release build warns on "K" + std::to_string(i).
    std::string key = "K";
    key += std::to_string(i);
    EXPECT_TRUE(batch.WriteString("1031", key, "0"));
    if (i == 250) {
      EXPECT_EQ(ReadFile(file), "[1031]\r\n");
    }
  }
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(ReadString(file, "1031", "K499", "", 255), "0");
  const auto written = fs::last_write_time(file);
  fs::last_write_time(file, written - std::chrono::hours(1));
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(fs::last_write_time(file), written - std::chrono::hours(1));
}

}  // namespace
}  // namespace tq::ini
