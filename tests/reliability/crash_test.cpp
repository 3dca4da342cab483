// Kills the real program (SIGKILL) at random moments of a silent start on a plant with a large
// template and checks after each kill that every file it writes is whole: Program.ini, the
// .cfg and its own INI hold the old contents, the new ones, or a state between them reached by
// whole one-entry writes; the target database opens, passes SQLite's integrity check and holds
// the old table or the new one; the template is intact. Then a run to the end must succeed.
//
// Short by default; TQ_CRASH_RUNS, TQ_CRASH_ROWS and TQ_CRASH_SEED make it long
// (scripts/crash-test).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "plant.hpp"
#include "rows.hpp"
#include "tq/engine.hpp"
#include "tq/tempfile.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// Hidden temporary files left beside the written files (a kill can leave one behind).
int Leftovers(const RealPlant& p) {
  int n = 0;
  for (const std::string& folder :
       {p.programDir, p.root + "/parameter", p.root + "/Tarvelquindors"}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().filename().string().starts_with(".")) ++n;
    }
  }
  return n;
}

void RemoveLeftovers(const RealPlant& p) {
  for (const std::string& folder :
       {p.programDir, p.root + "/parameter", p.root + "/Tarvelquindors"}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().filename().string().starts_with(".")) fs::remove(e.path());
    }
  }
}

std::int64_t TemplateCount(const std::string& source) {
  engine::Engine e;
  engine::Database db = e.OpenDatabase(source);
  engine::Statement s = db.Prepare("SELECT count(*) FROM Source_PRESET_DEFS");
  s.Step();
  return static_cast<std::int64_t>(s.Column(0).AsDouble());
}

TEST(CrashTest, KilledSilentStartsLeaveEveryFileWhole) {
  const long runs = EnvNumber("TQ_CRASH_RUNS", 8);
  const long rows = EnvNumber("TQ_CRASH_ROWS", 1000);
  const auto seed = static_cast<std::uint32_t>(EnvNumber("TQ_CRASH_SEED", 20240611));
  RealPlant p(5, static_cast<int>(rows));
  const RealPlant::Files before = p.ReadFiles();
  const std::string sourceBytes = ReadFile(p.source), targetBytes = ReadFile(p.target);
  const std::string oldDigest = p.DatabaseDigest(p.target);
  ASSERT_FALSE(oldDigest.starts_with("error")) << oldDigest;

  // One run to its end gives the new contents and the length of a run.
  const RunResult full = p.Run();
  ASSERT_TRUE(full.exited && full.status == 0)
      << "status " << full.status << " signal " << full.signal << "\n"
      << full.stderrText;
  const RealPlant::Files after = p.ReadFiles();
  const std::string newDigest = p.DatabaseDigest(p.target);
  ASSERT_FALSE(newDigest.starts_with("error")) << newDigest;
  ASSERT_NE(oldDigest, newDigest);
  ASSERT_NE(before.programIni, after.programIni);
  ASSERT_NE(before.cfg, after.cfg);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(full.took) * 11 / 10;

  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> moment(0, span.count());
  int killed = 0, finished = 0, leftovers = 0, oldDb = 0, newDb = 0;
  for (long run = 0; run < runs; ++run) {
    p.WriteFiles(before);
    WriteFile(p.source, sourceBytes);
    WriteFile(p.target, targetBytes);
    RemoveLeftovers(p);
    RunOptions o;
    o.killAfter = std::chrono::microseconds(moment(random));
    const RunResult r = p.Run(o);
    ASSERT_FALSE(r.timedOut);
    if (r.exited) {
      ++finished;
      EXPECT_EQ(r.status, 0) << r.stderrText;
    } else {
      ++killed;
    }
    const std::string at = "run " + std::to_string(run) + " killed after " +
                           std::to_string(o.killAfter->count()) + " us";
    const RealPlant::Files now = p.ReadFiles();
    std::string why;
    EXPECT_TRUE(IsWholeState(before.programIni, after.programIni, now.programIni, &why))
        << at << ": Program.ini: " << why;
    EXPECT_TRUE(IsWholeState(before.cfg, after.cfg, now.cfg, &why)) << at << ": .cfg: " << why;
    EXPECT_TRUE(IsWholeState(before.ownIni, after.ownIni, now.ownIni, &why))
        << at << ": own INI: " << why;
    const std::string digest = p.DatabaseDigest(p.target);
    EXPECT_TRUE(digest == oldDigest || digest == newDigest)
        << at << ": target database: " << digest;
    oldDb += digest == oldDigest;
    newDb += digest == newDigest;
    EXPECT_EQ(TemplateCount(p.source), rows) << at << ": the template lost records";
    EXPECT_FALSE(p.DatabaseDigest(p.source).starts_with("error: integrity")) << at;
    leftovers += Leftovers(p);
    if (::testing::Test::HasFailure()) break;
  }

  // After the last kill, a run to the end brings every file to the new contents.
  const RunResult again = p.Run();
  EXPECT_TRUE(again.exited && again.status == 0) << again.stderrText;
  EXPECT_EQ(p.DatabaseDigest(p.target), newDigest);
  EXPECT_EQ(p.ReadFiles().programIni, after.programIni);
  EXPECT_EQ(p.ReadFiles().cfg, after.cfg);

  std::cout << "crash runs: " << runs << " (killed " << killed << ", finished before the kill "
            << finished << "); target afterwards old " << oldDb << ", new " << newDb
            << "; temporary files left by kills: " << leftovers << "; full run "
            << full.took.count() << " ms with " << rows << " template rows x 5 machines\n";
  RecordProperty("crash_runs", static_cast<int>(runs));
  RecordProperty("killed", killed);
}

// A kill in the middle of an atomic write leaves its temporary file beside the file written.
// The next start removes it before it writes anything, and leaves alone a temporary file that
// a running writer holds (here: this test, with the writer's lock taken).
struct LeftoverRow {
  const char* name;
  const char* folder;  // below the plant's root
  const char* heldName;
};

class KilledWrite : public ::testing::TestWithParam<LeftoverRow> {};

std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (IsTemporaryFileName(e.path().filename().string()))
      names.push_back(e.path().filename().string());
  }
  return names;
}

// The file a held temporary name stands beside: ".<name>.tq-XXXXXX" gives <name>.
std::string WrittenFileOf(const std::string& temporaryName) {
  return temporaryName.substr(1, temporaryName.rfind(".tq-") - 1);
}

// Starts the program's own writer on `target` in a child, lets it write part of the new file,
// and kills it there: the temporary file stays, its lock goes with the child.
void KillWriterMidway(const std::string& target) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TemporaryFile t = TemporaryFile::CreateBeside(target);
    const char partial[] = "[Proj";
    const bool wrote = t && ::write(t.fd(), partial, sizeof partial - 1) > 0;
    const char answer = wrote ? 'w' : 'x';
    if (::write(ready[1], &answer, 1) != 1) _exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(answer, 'w') << "the writer could not begin its write beside " << target;
}

TEST_P(KilledWrite, NextStartRemovesItsTemporaryFile) {
  const LeftoverRow& row = GetParam();
  RealPlant p(5, 3000);
  const std::string folder = p.root + "/" + row.folder;
  const RealPlant::Files before = p.ReadFiles();
  const std::string targetBytes = ReadFile(p.target), sourceBytes = ReadFile(p.source);
  // The kill comes a moment after the file appears; on a busy machine the write may finish
  // first, so the program is killed a few times at most.
  std::vector<std::string> left;
  int attempts = 0;
  for (; attempts < 8 && left.empty(); ++attempts) {
    p.WriteFiles(before);
    WriteFile(p.target, targetBytes);
    WriteFile(p.source, sourceBytes);
    RunOptions o;
    o.killOnTemporaryFileIn = folder;
    const RunResult r = p.Run(o);
    ASSERT_FALSE(r.timedOut);
    ASSERT_TRUE(r.sawTemporaryFile)
        << "the run ended without writing in " << folder << ": " << r.stderrText;
    left = TemporaryFilesIn(folder);
  }
  if (left.empty()) {
    // Every write outran its kill: the same writer is killed in the middle of its write instead,
    // in a child that waits there for the kill.
    p.WriteFiles(before);
    WriteFile(p.target, targetBytes);
    KillWriterMidway(folder + "/" + WrittenFileOf(row.heldName));
    left = TemporaryFilesIn(folder);
  }
  ASSERT_FALSE(left.empty()) << "no kill came while a temporary file existed";
  RecordProperty("runs_until_a_leftover", attempts);

  const std::string held = folder + "/" + row.heldName;
  WriteFile(held, "a running writer's file");
  const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  const RunResult again = p.Run();
  ::close(lock);
  EXPECT_TRUE(again.exited && again.status == 0) << again.stderrText;
  EXPECT_EQ(TemporaryFilesIn(folder), std::vector<std::string>{row.heldName})
      << "the killed write's " << left[0] << " must be gone, the held file kept";
  EXPECT_EQ(ReadFile(held), "a running writer's file");
  EXPECT_FALSE(p.DatabaseDigest(p.target).starts_with("error")) << p.DatabaseDigest(p.target);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, KilledWrite,
    ::testing::Values(LeftoverRow{"OwnIniInTheProgramFolder", "Cfg", ".Tarvelquindors_Config.ini.tq-HELD00"},
                      LeftoverRow{"SettingsInTheParameterFolder", "parameter", ".Program.ini.tq-HELD00"},
                      LeftoverRow{"DatabaseInTheComponentFolder", "Tarvelquindors", ".Tarvelquindors.mdb.tq-HELD00"}),
    kRowName);
// clang-format on

}  // namespace
}  // namespace tq::test
