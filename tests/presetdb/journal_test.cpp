// The old target's journal when the build replaces it: an old database in write-ahead-log mode,
// alone or held open by another program (the HMI) with changes still in its log, must leave no
// journal beside the new file, and the new file must read back its own records.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;
const std::string kNames = PlatformNameRows();

// Puts the database at `path` into write-ahead-log mode (a mode the file keeps).
void UseWriteAheadLog(const std::string& path) {
  engine::Engine e;
  engine::Database db = e.OpenDatabase(path);
  engine::Statement mode = db.Prepare("PRAGMA journal_mode = WAL");
  ASSERT_TRUE(mode.Step());
  ASSERT_EQ(mode.Column(0).Text(), "wal");
}

// Another program with the database open, as the HMI has it: it wrote changes that are still
// only in the log (it never checkpoints), and keeps its connection, reading or idle, until
// Close. Then it closes the connection as a program does when it ends.
class OtherProgram {
 public:
  OtherProgram(const std::string& path, const std::string& writes, bool reading) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      int status = 0;
      try {
        engine::Engine e;
        engine::Database db = e.OpenDatabase(path);
        db.Execute("PRAGMA wal_autocheckpoint = 0");
        db.Execute("BEGIN;" + writes + ";COMMIT");
        std::optional<engine::Statement> read;
        if (reading) {
          db.Execute("BEGIN");
          read.emplace(db.Prepare("SELECT * FROM PRESET_DEFS"));
          read->Step();
        }
        char c = 'r';
        if (::write(up[1], &c, 1) != 1) status = 2;
        if (::read(down[0], &c, 1) < 0) status = 3;
        read.reset();
        if (reading) db.Execute("COMMIT");
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    ::close(down[0]);
    ::close(up[1]);
    toChild_ = down[1];
    char c = 0;
    ready_ = pid_ > 0 && ::read(up[0], &c, 1) == 1 && c == 'r';
    ::close(up[0]);
  }
  ~OtherProgram() { Close(); }
  bool ready() const { return ready_; }
  // Lets the program close its connection and end; its exit status (0: all went well).
  int Close() {
    if (pid_ <= 0) return -1;
    ::close(toChild_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  bool ready_ = false;
};

// Many changed pages in the log: applied to another file they would overwrite its pages.
std::string ManyChanges() {
  std::string rows;
  for (int id = 100; id < 400; ++id) {
    rows += "INSERT INTO PRESET_DEFS VALUES (" + std::to_string(id) + ", 'M1', 1, 1, 'Old_" +
            std::to_string(id) + "', 3, 0, " + std::to_string(id) + ", '" + std::string(300, 'o') +
            "', 'old page', 1, 2, 3, 4, 'x');";
  }
  return rows + "UPDATE PRESET_DEFS SET abs_min = 55 WHERE ID = 1;";
}

std::vector<std::string> JournalsBeside(const std::string& path) {
  std::vector<std::string> found;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    if (fs::exists(path + suffix)) found.push_back(path + suffix);
  }
  return found;
}

struct JournalRow {
  const char* name;
  Start start;
  bool held;     // another program has the old target open with changes in its log
  bool reading;  // ... and is reading it while the build runs
};

class OldTargetJournal : public ::testing::TestWithParam<JournalRow> {};

TEST_P(OldTargetJournal, LeavesNothingBesideTheNewTarget) {
  const JournalRow& row = GetParam();
  DbPlant p(row.start, {"M1"});
  p.Template(kNames + TemplateRow(1, 1, "###Var_Name", "1") + TemplateRow(2, 1, "Speed", "2"));
  // The HMI's presets, one under the other platform's name: the build renames it, so it holds
  // the old target open for its renames.
  p.OldTarget(TargetRow(1, "M1", "Studio_A", "1", "11", "p"));
  UseWriteAheadLog(p.target);
  if (row.start == Start::Integrated) {
    p.MachineCopy(TargetRow(1, "M1", "V32_A", "1", "77", "m"));
  }
  std::optional<OtherProgram> hmi;
  if (row.held) {
    hmi.emplace(p.target, ManyChanges(), row.reading);
    ASSERT_TRUE(hmi->ready());
    ASSERT_TRUE(fs::exists(p.target + "-wal"));
    ASSERT_GT(fs::file_size(p.target + "-wal"), 100000u) << "the changes are in the log only";
  }

  ASSERT_TRUE(p.Build());
  EXPECT_EQ(JournalsBeside(p.target), std::vector<std::string>{})
      << "while the other program still runs";
  if (hmi) {
    EXPECT_EQ(hmi->Close(), 0);
  }
  EXPECT_EQ(JournalsBeside(p.target), std::vector<std::string>{})
      << "after the other program ended";

  EXPECT_EQ(Rows(p.target, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  const std::string taken = row.start == Start::Integrated ? "77" : row.held ? "55" : "11";
  EXPECT_EQ(p.Result("ID, var_name, abs_min"),
            (std::vector<std::string>{"1|V32_A|" + taken, "2|Speed|0"}));
  EXPECT_TRUE(ReadFile(p.target) == ReadFile(p.source))
      << "the new target is the source's copy, nothing else";
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, OldTargetJournal,
    ::testing::Values(JournalRow{"Alone", Start::Standalone, false, false},
                      JournalRow{"HeldIdleByTheHmi", Start::Standalone, true, false},
                      JournalRow{"HeldAndReadByTheHmi", Start::Standalone, true, true},
                      JournalRow{"IntegratedMachineCopyOverAHeldTarget", Start::Integrated, true, true}),
    kRowName);
// clang-format on

}  // namespace
}  // namespace tq::test
