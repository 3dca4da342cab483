// Names found whatever their letter case, and the replacement of a file's bytes.
#include "tq/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rows.hpp"
#include "testsupport.hpp"

namespace tq {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct LookupRow {
  const char* name;
  std::vector<std::string> entries;  // files made in the folder
  const char* wanted;                // the name looked up
  const char* found;                 // the name the path ends in
};

// Names each generated test after its row.
void PrintTo(const LookupRow& row, std::ostream* os) { *os << row.name; }

class PathIgnoringCaseTest : public ::testing::TestWithParam<LookupRow> {};

TEST_P(PathIgnoringCaseTest, FindsTheEntryAsWindowsWould) {
  TempDir dir;
  for (const std::string& entry : GetParam().entries) WriteFile(dir / entry, "x");
  const std::string folder = dir.path().string();
  // The result is the folder joined by "/" to the entry matched; an exact spelling wins, among
  // several case matches the first in byte order wins ("PROGRAM.ini" over "pROGRAM.ini", as 'P' is
  // 0x50 and 'p' 0x70), bytes that are not ASCII letters must match as they are, and with no match
  // the wanted spelling is returned.
  EXPECT_EQ(PathIgnoringCase(folder, GetParam().wanted), folder + "/" + GetParam().found);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, PathIgnoringCaseTest,
    ::testing::Values(LookupRow{"ExactSpellingFirst", {"program.ini", "Program.ini"}, "Program.ini", "Program.ini"},
                      LookupRow{"OtherCase", {"PROGRAM.INI"}, "Program.ini", "PROGRAM.INI"},
                      LookupRow{"FirstInByteOrderOfSeveral", {"pROGRAM.ini", "PROGRAM.ini"}, "program.INI", "PROGRAM.ini"},
                      LookupRow{"OnlyAsciiLettersFold", {"\xC3\x84pfel.ini"}, "\xC3\xA4pfel.ini", "\xC3\xA4pfel.ini"},
                      LookupRow{"MissingKeepsTheSpelling", {"Other.ini"}, "Program.ini", "Program.ini"}),
    test::kRowName);
// clang-format on

struct DurabilityRow {
  const char* name;
  // The durability mode handed to ReplaceFileContents.
  Durability durability;
};

void PrintTo(const DurabilityRow& row, std::ostream* os) { *os << row.name; }

class ReplaceFileContentsTest : public ::testing::TestWithParam<DurabilityRow> {};

TEST_P(ReplaceFileContentsTest, ReplacesTheBytesAndKeepsTheMode) {
  TempDir dir;
  const std::string file = dir / "Program.ini";
  WriteFile(file, "old bytes, longer than the new ones");
  // A mode other than the usual default, so a lost mode would show.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  struct stat old {};
  ASSERT_EQ(::stat(file.c_str(), &old), 0);
  // Passing the old stat lets the new file take over the old one's mode.
  ASSERT_TRUE(ReplaceFileContents(file, "new", &old, GetParam().durability));
  EXPECT_EQ(ReadFile(file), "new");
  struct stat now {};
  ASSERT_EQ(::stat(file.c_str(), &now), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_NE(now.st_ino, old.st_ino) << "replaced through a new file, not rewritten in place";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary file stays";
}

TEST_P(ReplaceFileContentsTest, FailsInAMissingFolder) {
  TempDir dir;
  // No stat is given, and a missing parent folder makes ReplaceFileContents return false.
  EXPECT_FALSE(ReplaceFileContents((dir.path() / "missing" / "Program.ini").string(), "new",
                                   nullptr, GetParam().durability));
}

// Each test runs once per durability mode.
INSTANTIATE_TEST_SUITE_P(Files, ReplaceFileContentsTest,
                         ::testing::Values(DurabilityRow{"RenameOnly", Durability::kRenameOnly},
                                           DurabilityRow{"Flushed", Durability::kFlushed}),
                         test::kRowName);

}  // namespace
}  // namespace tq
