// Temporary files beside replaced files: the one name pattern, the lock a living writer holds,
// and the sweep that removes only what dead writers left, on real files and real processes.
#include "tq/tempfile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Sorted so comparisons do not depend on the order in which the folder lists its entries.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct NameRow {
  const char* name;
  const char* fileName;
  bool ours;
};

class TemporaryFileName : public ::testing::TestWithParam<NameRow> {};

TEST_P(TemporaryFileName, IsRecognised) {
  EXPECT_EQ(IsTemporaryFileName(GetParam().fileName), GetParam().ours);
}

// A temporary name is "." then the target's name of at least one character, then ".tq-", then
// exactly six ASCII letters or digits; other marks and the journal name do not match.
INSTANTIATE_TEST_SUITE_P(
    Rows, TemporaryFileName,
    ::testing::Values(NameRow{"SettingsFile", ".Program.ini.tq-a9Z0bQ", true},
                      NameRow{"Database", ".Tarvelquindors.mdb.tq-XXXXXX", true},
                      NameRow{"OneLetterTarget", ".x.tq-000000", true},
                      NameRow{"NoTargetName", "..tq-000000", false},
                      NameRow{"NotHidden", "Program.ini.tq-a9Z0bQ", false},
                      NameRow{"RandomPartTooShort", ".Program.ini.tq-a9Z0b", false},
                      NameRow{"RandomPartTooLong", ".Program.ini.tq-a9Z0bQQ", false},
                      NameRow{"RandomPartNotAlphanumeric", ".Program.ini.tq-a9Z0b-", false},
                      NameRow{"AnotherProgramsMark", ".Program.ini.tmp-a9Z0bQ", false},
                      NameRow{"TheFileItself", "Program.ini", false},
                      NameRow{"SqliteJournal", ".Tarvelquindors.mdb-journal", false}),
    test::kRowName);

// A child process that creates a temporary file beside `target`, says so through a pipe and
// then either dies at once (a killed writer) or waits until it is killed (a living one).
pid_t ChildWriter(const std::string& target, bool dieAtOnce) {
  // The pipe lets the parent wait until the child has created its file, so no sweep runs before
  // the file exists.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    // Created in the child, so the child holds the file's lock.
    TemporaryFile temp = TemporaryFile::CreateBeside(target);
    const char answer = temp ? 'y' : 'n';
    // _exit skips the atexit handlers and static destructors the child shares with the test
    // process.
    if (::write(ready[1], &answer, 1) != 1 || !temp) ::_exit(1);
    // SIGKILL runs no destructors, so the file stays behind as a crashed writer would leave it.
    if (dieAtOnce) ::raise(SIGKILL);
    // A living writer keeps the file and its lock until it is killed.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  // The read blocks until the child writes, or sees end of file once the child exits without
  // writing.
  const bool ok = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
  ::close(ready[0]);
  // A failed fork also lands here with child -1, the read having seen end of file because the
  // parent closed the only write end; then there is nothing to kill.
  if (!ok && child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

// Temporary files start with ".", so the hidden names are the writers' files.
std::vector<std::string> Hidden(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& n : FolderEntries(folder)) {
    if (n.starts_with(".")) names.push_back(n);
  }
  return names;
}

TEST(TemporaryFileSweep, RemovesWhatAKilledWriterLeftAndKeepsALivingWritersFile) {
  TempDir dir;
  const std::string target = dir / "Program.ini";
  WriteFile(target, "[S]\r\nk=v\r\n");

  const pid_t dead = ChildWriter(target, true);
  ASSERT_GT(dead, 0);
  // Waiting until the killed child is reaped makes sure its lock is gone before the sweep.
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::vector<std::string> leftover = Hidden(dir.path());
  ASSERT_EQ(leftover.size(), 1u) << "a killed writer leaves its temporary file";
  EXPECT_TRUE(IsTemporaryFileName(leftover[0]));

  const pid_t living = ChildWriter(target, false);
  ASSERT_GT(living, 0);
  ASSERT_EQ(Hidden(dir.path()).size(), 2u);
  // The sweep returns the number of files removed: the dead writer's file only, since the living
  // writer's lock keeps its own.
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir.path().string()), 1);
  const std::vector<std::string> kept = Hidden(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0], leftover[0]) << "the living writer's file must stay";

  ::kill(living, SIGKILL);
  ASSERT_EQ(::waitpid(living, nullptr, 0), living);
  // Once the living writer is killed its lock is gone and the second sweep removes its file too.
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir.path().string()), 1);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"Program.ini"});
  EXPECT_EQ(ReadFile(target), "[S]\r\nk=v\r\n");
}

// Each entry made is one the sweep must keep: a name without ".tq-" and six characters, a name
// that is not hidden, a user's hidden file, a folder, a symbolic link, a FIFO and a file held
// locked.
TEST(TemporaryFileSweep, LeavesEverythingThatIsNotALeftoverFile) {
  TempDir dir;
  const fs::path& d = dir.path();
  WriteFile(dir / "Program.ini", "kept");
  WriteFile(dir / ".Program.ini.tq1234567890", "an older naming: not ours to judge");
  WriteFile(dir / "Program.ini.tq-ABC123", "not hidden");
  WriteFile(dir / ".hidden-by-the-user", "kept");
  fs::create_directory(d / ".folder.tq-ABC123");
  WriteFile(dir / "elsewhere.ini", "the link's target");
  fs::create_symlink(d / "elsewhere.ini", d / ".link.tq-ABC123");
  ASSERT_EQ(::mkfifo((dir / ".fifo.tq-ABC123").c_str(), 0644), 0);
  // A file of the pattern that another open file holds locked, as a living writer does.
  WriteFile(dir / ".locked.tq-ABC123", "being written");
  // flock on a separate descriptor locks the file the way a living writer's lock does.
  const int held = ::open((dir / ".locked.tq-ABC123").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::vector<std::string> before = FolderEntries(d);

  EXPECT_EQ(RemoveLeftoverTemporaryFiles(d.string()), 0);
  EXPECT_EQ(FolderEntries(d), before);
  // The link is not followed, so its target keeps its bytes.
  EXPECT_EQ(ReadFile(dir / "elsewhere.ini"), "the link's target");
  ::close(held);
  // With the lock released, the formerly locked file is the one plain file of the pattern left, so
  // it alone is removed.
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(d.string()), 1);
  EXPECT_FALSE(fs::exists(d / ".locked.tq-ABC123"));
}

TEST(TemporaryFileSweep, AMissingFolderIsNoFailure) {
  TempDir dir;
  // A missing folder makes the sweep remove nothing and return 0.
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir / "missing"), 0);
}

TEST(TemporaryFile, IsNamedByThePatternAndLockedUntilTheRename) {
  TempDir dir;
  const std::string target = dir / "Program.ini";
  TemporaryFile temp = TemporaryFile::CreateBeside(target);
  // error() gives the errno of a failed creation.
  ASSERT_TRUE(temp) << "errno " << temp.error();
  const std::string name = fs::path(temp.path()).filename().string();
  EXPECT_TRUE(name.starts_with(".Program.ini.tq-")) << name;
  EXPECT_TRUE(IsTemporaryFileName(name)) << name;
  ASSERT_EQ(::write(temp.fd(), "x", 1), 1);
  // CloseForWriting closes the written descriptor, yet the sweep still finds the file locked.
  EXPECT_TRUE(temp.CloseForWriting());
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir.path().string()), 0)
      << "the lock outlives the written descriptor";
  EXPECT_TRUE(fs::exists(temp.path()));
  // RenameOver replaces the target, so the folder then holds only the target with the written
  // byte.
  ASSERT_TRUE(temp.RenameOver(target));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"Program.ini"});
  EXPECT_EQ(ReadFile(target), "x");
}

TEST(TemporaryFile, IsRemovedWhenNotRenamed) {
  TempDir dir;
  {
    TemporaryFile temp = TemporaryFile::CreateBeside(dir / "Program.ini");
    ASSERT_TRUE(temp);
  }
  // Leaving the scope without RenameOver removed the temporary file, so the folder ends empty.
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

}  // namespace
}  // namespace tq
