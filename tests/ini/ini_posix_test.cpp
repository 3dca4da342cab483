// The INI writer on POSIX file systems: the atomic replacement's inode and modes, symbolic
// links, protected files and folders under an ordinary user, a full tmpfs, the umask and the
// file-size limit.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "folder_facts.hpp"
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

// --- How the file is replaced ------------------------------------------------------------------

TEST(IniReplace, KeepsPermissionsAndReplacesAtomically) {
  TempDir dir;
  const std::string file = dir / "conf.ini";
  WriteFile(file, "[S]\r\nk=v\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const ino_t inode = Inode(file);
  ASSERT_TRUE(WriteString(file, "S", "k", "w"));
  EXPECT_NE(Inode(file), inode) << "a new file is renamed over the old one";
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"conf.ini"});
}

TEST(IniReplace, WritesThroughASymbolicLink) {
  TempDir dir;
  const std::string real = dir / "real.ini";
  const std::string link = dir / "link.ini";
  WriteFile(real, "[S]\r\nk=v\r\n");
  fs::create_symlink(real, link);
  ASSERT_TRUE(WriteString(link, "S", "k", "w"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[S]\r\nk=w\r\n");
}

// --- Protected files and folders, and the modes of new files -------------------------------

// The user an ordinary (unprivileged) process runs as in these tests.
constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;

// Runs `body` in a child process, as `user` when given, under `mask`; the child's answer, or
// std::nullopt when it could not run there or ended abnormally. The tests run as root, who may
// write any file: an ordinary user's child is the real way to meet the permission checks.
template <class Body>
std::optional<bool> InChild(std::optional<uid_t> user, mode_t mask, Body body) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::umask(mask);
    if (user &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kUserGroup, kUserGroup, kUserGroup) != 0 ||
         ::setresuid(*user, *user, *user) != 0)) {
      ::_exit(3);
    }
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
    return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

struct StatInfo {
  mode_t mode = 0;
  uid_t uid = 0;
  ino_t inode = 0;
};

StatInfo Stat(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_mode & 07777, st.st_uid, st.st_ino};
}

// Who owns what, and what a write must do there.
struct ProtectionRow {
  const char* name;
  bool ordinaryUser;  // the write runs as kUser instead of root
  mode_t fileMode;
  bool userOwnsFile;  // else root owns it
  mode_t folderMode;
  bool userOwnsFolder;  // else root owns it
  bool written;         // WriteString's answer; a refused write leaves every byte
  bool inPlace;         // written where the file stands (same inode) instead of renamed over it
};

class IniProtection : public ::testing::TestWithParam<ProtectionRow> {};

TEST_P(IniProtection, WritesOnlyWhatTheFileAllows) {
  const ProtectionRow& row = GetParam();
  TempDir dir;
  const std::string folder = dir / "plant";
  const std::string file = folder + "/conf.ini";
  const std::string before = "; kept\r\n[S]\r\nk=old value that is longer than the new one\r\n";
  WriteFile(file, before);
  ASSERT_EQ(::chown(file.c_str(), row.userOwnsFile ? kUser : 0, row.userOwnsFile ? kUserGroup : 0),
            0);
  ASSERT_EQ(
      ::chown(folder.c_str(), row.userOwnsFolder ? kUser : 0, row.userOwnsFolder ? kUserGroup : 0),
      0);
  ASSERT_EQ(::chmod(file.c_str(), row.fileMode), 0);
  ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
  const StatInfo old = Stat(file);

  const std::optional<bool> written =
      InChild(row.ordinaryUser ? std::optional<uid_t>(kUser) : std::nullopt, 022,
              [&] { return WriteString(file, "S", "k", "new"); });
  ASSERT_TRUE(written.has_value()) << "the writing child did not run to its end";
  EXPECT_EQ(*written, row.written);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFile(file), row.written ? "; kept\r\n[S]\r\nk=new\r\n" : before);
  const StatInfo now = Stat(file);
  EXPECT_EQ(now.mode, old.mode);
  EXPECT_EQ(now.uid, old.uid);
  if (row.written) {
    EXPECT_EQ(now.inode == old.inode, row.inPlace);
  }
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"conf.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IniProtection,
    ::testing::Values(
        // Without any write bit a file is read-only for the program, as root too.
        ProtectionRow{"RootFileWithoutWriteBits", false, 0444, false, 0755, false, false, false},
        ProtectionRow{"RootFileWithoutAnyBits", false, 0000, false, 0755, false, false, false},
        ProtectionRow{"RootAnotherUsersReadOnlyFile", false, 0400, true, 0755, false, false, false},
        // One write bit is enough for root, and the file is still replaced atomically.
        ProtectionRow{"RootFileWritableByTheGroup", false, 0464, false, 0755, false, true, false},
        // An ordinary user may not replace a file they may not write, even in their own folder.
        ProtectionRow{"UserReadOnlyOwnFile", true, 0444, true, 0755, true, false, false},
        ProtectionRow{"UserAnotherUsersFile", true, 0644, false, 0777, false, false, false},
        ProtectionRow{"UserOwnFileInOwnFolder", true, 0644, true, 0755, true, true, false},
        // A writable file in a folder that takes no new file is written where it stands.
        ProtectionRow{"UserOwnFileInAnotherUsersFolder", true, 0640, true, 0755, false, true, true},
        ProtectionRow{"UserOwnFileInReadOnlyOwnFolder", true, 0600, true, 0555, true, true, true}),
    test::kRowName);

// The same fallback as root: a file system whose inodes are all taken cannot make the
// temporary file, but the existing file can still be written where it stands. When its blocks
// are all taken too, a longer file fails before a byte changes and a shorter one still fits.
// Needs a private mount of a small tmpfs; where the system allows none, the test is skipped.
enum FullDiskStep {
  kWritten = 0,
  kNoMount = 2,
  kSetupFailed,
  kLongerNotInPlace,
  kNoRoomNotRefused,
  kNoRoomChangedFile,
  kShorterNotInPlace
};

TEST(IniProtection, RootWritesInPlaceWhenNoFileCanBeCreated) {
  TempDir dir;
  const std::string folder = dir / "full";
  fs::create_directory(folder);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tq-test", folder.c_str(), "tmpfs", 0, "size=64k,nr_inodes=4") != 0) {
      ::_exit(kNoMount);
    }
    const std::string file = folder + "/conf.ini";
    WriteFile(file, "[S]\r\nk=old\r\n");
    const ino_t inode = Inode(file);
    // Take every inode that is left, so no temporary file can be made.
    for (int i = 0; i < 16; ++i) {
      const int fd = ::open((folder + "/filler" + std::to_string(i)).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) break;
      ::close(fd);
    }
    if (::open((folder + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644) >= 0)
      ::_exit(kSetupFailed);
    const std::string longer = "[S]\r\nk=a value that is longer than the old one\r\n";
    if (!WriteString(file, "S", "k", "a value that is longer than the old one") ||
        Inode(file) != inode || ReadFile(file) != longer) {
      ::_exit(kLongerNotInPlace);
    }
    // Take every block that is left: the first filler grows until the file system is full.
    const int filler = ::open((folder + "/filler0").c_str(), O_WRONLY | O_APPEND);
    const std::string page(4096, 'f');
    while (filler >= 0 && ::write(filler, page.data(), page.size()) > 0) {
    }
    if (WriteString(file, "S", "k", std::string(9000, 'x'))) ::_exit(kNoRoomNotRefused);
    if (ReadFile(file) != longer) ::_exit(kNoRoomChangedFile);
    if (!WriteString(file, "S", "k", "short") || Inode(file) != inode ||
        ReadFile(file) != "[S]\r\nk=short\r\n") {
      ::_exit(kShorterNotInPlace);
    }
    ::_exit(kWritten);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no private tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), kWritten) << "the step that failed (see FullDiskStep)";
}

struct ModeRow {
  const char* name;
  std::optional<mode_t> before;  // the existing file's mode; std::nullopt: a new file
  mode_t umask;
  mode_t expected;
};

class IniFileMode : public ::testing::TestWithParam<ModeRow> {};

TEST_P(IniFileMode, NewFilesAsCreatedReplacedFilesAsBefore) {
  const ModeRow& row = GetParam();
  TempDir dir;
  const std::string file = dir / "conf.ini";
  if (row.before) {
    WriteFile(file, "[S]\r\nk=old\r\n");
    ASSERT_EQ(::chmod(file.c_str(), *row.before), 0);
  }
  ASSERT_EQ(InChild(std::nullopt, row.umask, [&] { return WriteString(file, "S", "k", "new"); }),
            true);
  EXPECT_EQ(ReadFile(file), "[S]\r\nk=new\r\n");
  EXPECT_EQ(Stat(file).mode, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, IniFileMode,
                         ::testing::Values(ModeRow{"NewUnderUmask022", std::nullopt, 022, 0644},
                                           ModeRow{"NewUnderUmask027", std::nullopt, 027, 0640},
                                           ModeRow{"NewUnderUmask002", std::nullopt, 002, 0664},
                                           ModeRow{"NewUnderUmask000", std::nullopt, 000, 0666},
                                           ModeRow{"ReplacedPrivateFile", 0600, 022, 0600},
                                           ModeRow{"ReplacedGroupWritableUnderStrictUmask", 0664,
                                                   077, 0664},
                                           ModeRow{"ReplacedExecutableFile", 0750, 022, 0750}),
                         test::kRowName);

// A write that hits the process's file-size limit fails cleanly, whether or not the caller
// ignores SIGXFSZ: the old file stays and no temporary file is left.
struct LimitRow {
  const char* name;
  bool ignoreSignal;
};

class IniFileSizeLimit : public ::testing::TestWithParam<LimitRow> {};

TEST_P(IniFileSizeLimit, WriteFailsAndOldFileStays) {
  TempDir dir;
  const std::string file = dir / "conf.ini";
  const std::string before = "[S]\r\nk=" + std::string(8000, 'a') + "\r\n";
  WriteFile(file, before);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (GetParam().ignoreSignal) ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = WriteString(file, "S", "k2", "v");
    ::_exit(ok ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report failure";
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"conf.ini"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, IniFileSizeLimit,
                         ::testing::Values(LimitRow{"SignalIgnored", true}, LimitRow{"SignalDefault", false}),
                         test::kRowName);
// clang-format on

}  // namespace
}  // namespace tq::ini
