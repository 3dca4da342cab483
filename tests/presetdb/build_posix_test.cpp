// The build where the file system refuses it, with POSIX means: a file-size limit standing in for
// a full disk, the modes of the replaced target, and a copy made by another process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;
const std::string kNames = PlatformNameRows();

// The generated records reach the source only with the build's commit; a source that cannot
// grow fails it. A file-size limit stands in for the full disk.
TEST(Build, FailedCommitOfTheNewPresetsStopsBeforeTheTargetIsReplaced) {
  DbPlant p(Start::Silent, {"M1", "M2"});
  std::string rows = kNames + TemplateRow(1, 1, "###Var_Name", "1");
  for (int id = 2; id <= 300; ++id)
    rows += TemplateRow(id, 2, "Page" + std::to_string(id), "1", std::string(200, 't'));
  p.Template(rows);
  p.plant.env->WithMorePages = false;
  ASSERT_TRUE(p.Build());
  ASSERT_EQ(p.Result("var_name"), (std::vector<std::string>{"V32_A", "V32_A"}));
  // The HMI's presets, one of them under the other platform's name: the build renames it.
  fs::remove(p.target);
  p.OldTarget(TargetRow(1, "M1", "Studio_A", "1", "11", "p") +
              TargetRow(2, "M2", "Other", "1", "12", "q"));

  p.plant.env->WithMorePages = true;  // 600 records: the source has to grow
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = fs::file_size(p.source);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ran = p.Build();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  ASSERT_TRUE(ran);
  const std::string log = ReadFile(p.plant.errorLog);
  EXPECT_NE(log.find("COMMIT"), std::string::npos) << log;
  EXPECT_EQ(p.Result("ID, var_name, abs_min, pass"),
            (std::vector<std::string>{"1|V32_A|11|p", "2|Other|12|q"}))
      << "the HMI keeps its presets, renamed as in any build that stops before the copy";
  EXPECT_EQ(Rows(p.source, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// A file-size limit makes the copy fail half-way (tests run as root: permissions cannot).
TEST(AtomicReplace, FailedCopyLeavesTheOldTargetWholeAndNoTemporaryFile) {
  TempDir dir;
  const std::string source = dir / "source.mdb", target = dir / "target.mdb";
  WriteFile(source, std::string(200000, 's'));
  WriteFile(target, "old target");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(ReplaceFileAtomically(source, target, Durability::kFlushed), fs::filesystem_error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(ReadFile(target), "old target");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2);
  ReplaceFileAtomically(source, target, Durability::kFlushed);
  EXPECT_EQ(ReadFile(target), ReadFile(source));
}

// The mode of the target: a new one gets the mode of a plain file creation, a replaced one
// keeps its own mode and owner; the source's mode (a template may well be private) never
// reaches the HMI's database.
struct ModeRow {
  const char* name;
  mode_t sourceMode;
  std::optional<mode_t> targetMode;  // std::nullopt: no target yet
  bool targetOfAnotherUser;
  mode_t umask;
  mode_t expected;
};

class AtomicReplaceMode : public ::testing::TestWithParam<ModeRow> {};

TEST_P(AtomicReplaceMode, TargetModeIsTheTargetsOwn) {
  const ModeRow& row = GetParam();
  constexpr uid_t kUser = 65534;
  TempDir dir;
  const std::string source = dir / "source.mdb", target = dir / "target.mdb";
  WriteFile(source, "new contents");
  ASSERT_EQ(::chmod(source.c_str(), row.sourceMode), 0);
  if (row.targetMode) {
    WriteFile(target, "old target");
    ASSERT_EQ(::chmod(target.c_str(), *row.targetMode), 0);
    if (row.targetOfAnotherUser) {
      ASSERT_EQ(::chown(target.c_str(), kUser, kUser), 0);
    }
  }
  // In a child: the umask belongs to the whole process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::umask(row.umask);
    try {
      ReplaceFileAtomically(source, target, Durability::kFlushed);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy failed";
  EXPECT_EQ(ReadFile(target), "new contents");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, row.expected) << std::oct << (st.st_mode & 07777);
  EXPECT_EQ(st.st_uid, row.targetOfAnotherUser ? kUser : ::geteuid());
  EXPECT_EQ(st.st_gid, row.targetOfAnotherUser ? kUser : ::getegid());
  struct stat src {};
  ASSERT_EQ(::stat(source.c_str(), &src), 0);
  EXPECT_EQ(src.st_mode & 07777, row.sourceMode) << "the source keeps its own mode";
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"source.mdb", "target.mdb"}))
      << "no temporary file stays";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, AtomicReplaceMode,
    ::testing::Values(ModeRow{"NewTargetFromAPrivateTemplate", 0600, std::nullopt, false, 022, 0644},
                      ModeRow{"NewTargetUnderUmask027", 0644, std::nullopt, false, 027, 0640},
                      ModeRow{"NewTargetUnderUmask002", 0644, std::nullopt, false, 002, 0664},
                      ModeRow{"NewTargetFromAnExecutableSource", 0755, std::nullopt, false, 022, 0644},
                      ModeRow{"ReplacedTargetStaysGroupReadable", 0600, 0640, false, 022, 0640},
                      ModeRow{"ReplacedTargetStaysGroupWritable", 0644, 0664, false, 077, 0664},
                      ModeRow{"ReplacedTargetStaysPrivate", 0644, 0600, false, 022, 0600},
                      ModeRow{"ReplacedTargetKeepsItsOwner", 0600, 0644, true, 022, 0644}),
    kRowName);
// clang-format on

}  // namespace
}  // namespace tq::test
