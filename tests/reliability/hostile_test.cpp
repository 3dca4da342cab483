// Hostile situations for the real program file in a silent start: a full disk (file-size
// limit), folders where files should be, a missing log location, databases held locked by
// another process, two instances at once, and hostile INI files and databases. Each run must
// end by itself (no crash, no hang), report what failed (exit status 1 comes with a service-
// pack log record), and leave no file damaged.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>

#include "plant.hpp"
#include "rows.hpp"
#include "tq/engine.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;

// Opens the database at `path` with its own engine and runs `script` as one call, so that setups
// and checks can change or inspect a database outside the program under test.
void Sql(const std::string& path, const std::string& script) {
  engine::Engine e;
  engine::Database db = e.OpenDatabase(path);
  db.Execute(script);
}

// Reads `count(*)` through the engine's double view of the column and casts it back. The counts
// here go up to 40,000, which a double holds exactly. The table name is pasted into the SQL, so
// callers pass fixed names only.
std::int64_t Count(const std::string& path, const std::string& table) {
  engine::Engine e;
  engine::Database db = e.OpenDatabase(path);
  engine::Statement s = db.Prepare("SELECT count(*) FROM " + table);
  s.Step();
  return static_cast<std::int64_t>(s.Column(0).AsDouble());
}

// Another process (the sqlite3 shell) holding a write transaction on a database until closed.
class LockHolder {
 public:
  // Starts the `sqlite3` shell with its output discarded and feeds it commands through its
  // standard input. The `exec` replaces the intermediate shell, so the `pclose` in the destructor
  // waits for `sqlite3` itself.
  explicit LockHolder(const std::string& path) {
    pipe_ = ::popen(("exec sqlite3 '" + path + "' >/dev/null 2>&1").c_str(), "w");
    // The no-op UPDATE needs a PRESET_DEFS table in the database. This is why the source scenario
    // creates one in its setup.
    std::fputs("BEGIN EXCLUSIVE;\nUPDATE PRESET_DEFS SET pass = pass;\n", pipe_);
    // Without the flush the lines could stay in the stdio buffer, and the shell would never take
    // the lock. The wait loop after it probes at most 1000 times, 10 ms apart, so about ten
    // seconds plus probe time. If no lock shows by then, the constructor returns anyway, and the
    // scenario's `EXPECT_TRUE(Locked(...))` reports it.
    std::fflush(pipe_);
    // The shell takes the lock as soon as it reads the lines; give it time to start, which
    // on a loaded machine can take seconds.
    for (int i = 0; i < 1000 && !Locked(path); ++i) ::usleep(10000);
  }
  // Rolls back the no-op change and quits the shell. `pclose` then waits for the shell to end, so
  // the lock is gone before the scenario's checks open the database.
  ~LockHolder() {
    std::fputs("ROLLBACK;\n.quit\n", pipe_);
    ::pclose(pipe_);
  }
  // Asks without waiting: with the engine's usual wait, every probe of a held lock would
  // take seconds.
  static bool Locked(const std::string& path) {
    try {
      // A wait of zero makes BEGIN IMMEDIATE fail at once while another connection holds the write
      // lock. The ROLLBACK gives up the probe's own reservation straight away.
      engine::Engine e(std::chrono::milliseconds(0));
      engine::Database db = e.OpenDatabase(path);
      db.Execute("BEGIN IMMEDIATE; ROLLBACK;");
      return false;
    } catch (const Failure&) {
      return true;
    }
  }

 private:
  // The write end of the shell's standard input, open for the holder's whole life.
  std::FILE* pipe_ = nullptr;
};

// What one scenario run yields: the child's result, plus the service-pack log's text, which stays
// empty when no log file exists.
struct Outcome {
  RunResult run;
  std::string servicePack;
};

// One table row. `setup` edits the plant and the options before the run, `run` replaces RunOnce,
// and `check` judges the result afterwards. Each of the three may be null. `rows` is the template
// size handed to RealPlant.
struct Scenario {
  const char* name;
  int rows = 50;
  std::function<void(RealPlant&, RunOptions&)> setup;
  // Runs the program (once by default); may hold resources around the run.
  std::function<Outcome(RealPlant&, const RunOptions&)> run;
  std::function<void(const RealPlant&, const Outcome&)> check;
};

Outcome RunOnce(RealPlant& p, const RunOptions& o) {
  Outcome out;
  out.run = p.Run(o);
  std::error_code ec;
  // The error_code overload makes a failing existence check count as "no log" instead of throwing.
  if (fs::exists(p.servicePackLog, ec)) out.servicePack = ReadFile(p.servicePackLog);
  return out;
}

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kOldDigestMarker = "old";

class Hostile : public ::testing::TestWithParam<Scenario> {};

TEST_P(Hostile, EndsCleanlyReportsAndDamagesNothing) {
  const Scenario& sc = GetParam();
  // Two machines with `sc.rows` template records each, and an old target of 200 M1 records as
  // RealPlant builds it.
  RealPlant p(2, sc.rows);
  RunOptions o;
  // `timedOut` comes only from this limit, so a run still going after 240 s counts as a hang.
  o.timeLimit = std::chrono::seconds(240);
  if (sc.setup) sc.setup(p, o);
  // The snapshot is taken after `setup`, so the settings file as the setup left it is the baseline
  // for the checks below.
  const RealPlant::Files before = p.ReadFiles();
  const Outcome out = sc.run ? sc.run(p, o) : RunOnce(p, o);

  // A hang means the child was killed, and the rest would judge a killed run, so the test stops
  // here.
  ASSERT_FALSE(out.run.timedOut) << "the program hung";
  EXPECT_TRUE(out.run.exited) << "ended by signal " << out.run.signal << "\n" << out.run.stderrText;
  // Status 2 is the stop by the declared-field check (see TemplateWithoutSourcePresetDefs); 0 and
  // 1 are a normal end and a reported failure.
  EXPECT_TRUE(out.run.status == 0 || out.run.status == 1 || out.run.status == 2) << out.run.status;
  // Sanitizer and undefined-behaviour reports appear only on standard error, which RealPlant::Run
  // captures together with standard output.
  EXPECT_EQ(out.run.stderrText.find("Sanitizer"), std::string::npos) << out.run.stderrText;
  EXPECT_EQ(out.run.stderrText.find("runtime error"), std::string::npos) << out.run.stderrText;
  // A reported failure leaves a record where a silent start reports (or on standard error
  // when that log cannot be written).
  if (out.run.exited && out.run.status != 0) {
    // Either channel suffices, because the program writes to standard error when the service-pack
    // log cannot be written.
    EXPECT_FALSE(out.servicePack.empty() && out.run.stderrText.empty())
        << "a failure without any report";
  }
  // Program.ini is never emptied and never loses the machines.
  const RealPlant::Files now = p.ReadFiles();
  // Judged only when Program.ini existed before the run. "MachineName=M1" is the line RealPlant
  // writes for machine 1.
  if (before.programIni) {
    ASSERT_TRUE(now.programIni.has_value());
    EXPECT_NE(now.programIni->find("MachineName=M1"), std::string::npos);
  }
  if (sc.check) sc.check(p, out);
  // Output for reading only: the report is cut to 600 characters and standard error to 400.
  std::cout << sc.name << ": exit " << out.run.status << " in " << out.run.took.count()
            << " ms; report: " << out.servicePack.substr(0, 600)
            << (out.run.stderrText.empty() ? ""
                                           : "\n  stderr: " + out.run.stderrText.substr(0, 400))
            << "\n";
}

// The database at `path` opens and passes the integrity check.
void ExpectWholeDatabase(const RealPlant&, const std::string& path) {
  // A Failure from opening or preparing becomes the compared text, so the EXPECT shows the
  // engine's description. A folder where the file should be, for example, fails with that message
  // instead of "ok".
  std::string result;
  try {
    engine::Engine e;
    engine::Database db = e.OpenDatabase(path);
    engine::Statement check = db.Prepare("PRAGMA integrity_check");
    result = check.Step() ? check.Column(0).Text() : "no result";
  } catch (const Failure& f) {
    result = f.description;
  }
  EXPECT_EQ(result, "ok") << path;
}

// The first page of an Access file as far as its signature: enough for the engine to take it
// for one, which this system cannot open.
std::string JetFileBytes() {
  // The explicit length of 20 keeps the embedded zero bytes, which the C-string constructor would
  // stop at. Adding 4076 zero bytes gives a first page of 4096 bytes.
  return std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(4076, '\0');
}

// clang-format off
const Scenario kScenarios[] = {
    {"FileSizeLimitBelowTheDatabase", 3000,
     [](RealPlant&, RunOptions& o) { o.fileSizeLimit = 256 * 1024; },
     nullptr,
     [](const RealPlant& p, const Outcome& out) {
       // 3000 template records at a 256 KiB limit: the build cannot fit, yet both databases stay
       // whole, the source keeps 3000 records and the target its 200 old ones.
       EXPECT_EQ(out.run.status, 1);
       ExpectWholeDatabase(p, p.target);
       ExpectWholeDatabase(p, p.source);
       EXPECT_EQ(Count(p.source, "Source_PRESET_DEFS"), 3000);
       EXPECT_EQ(Count(p.target, "PRESET_DEFS"), 200) << "the old target must stay";
     }},
    // Program.ini is the one file above the limit: the database and the logs fit below it.
    {"FileSizeLimitBelowTheSettings", 50,
     [](RealPlant& p, RunOptions& o) {
       std::string padding = "[Foreign]\r\n";
       // Each entry is about 72 bytes, so the loop stops after roughly 8,500 entries, once the
       // padding passes 600 KiB.
       for (int i = 0; padding.size() < 600 * 1024; ++i) padding += "Entry" + std::to_string(i) + "=" + std::string(60, 'x') + "\r\n";
       WriteFile(p.programIni, ReadFile(p.programIni) + padding);
       // 512 KiB lies between the padded settings file, which is above it, and everything else,
       // which is below it.
       o.fileSizeLimit = 512 * 1024;
     },
     nullptr,
     [](const RealPlant& p, const Outcome& out) {
       EXPECT_EQ(out.run.status, 1);
       EXPECT_NE(out.servicePack.find("Program.ini"), std::string::npos) << "the failed settings write names the file";
       ExpectWholeDatabase(p, p.target);
       // 100 is two machines times 50 template records.
       EXPECT_EQ(Count(p.target, "PRESET_DEFS"), 100) << "the build fits below the limit and is done";
       const std::string ini = ReadFile(p.programIni);
       EXPECT_GT(ini.size(), 600u * 1024) << "the old settings file stays whole";
       EXPECT_EQ(ini.find("Switch2=255"), std::string::npos) << "no settings were saved";
     }},
    {"OwnIniIsAFolder", 50,
     [](RealPlant& p, RunOptions&) { fs::create_directories(p.ownIni); },
     nullptr,
     [](const RealPlant& p, const Outcome&) {
       // The folder stays; the program neither removes nor replaces it.
       EXPECT_TRUE(fs::is_directory(p.ownIni));
       EXPECT_NE(ReadFile(p.programIni).find("Switch2=255"), std::string::npos) << "the settings are still saved";
     }},
    {"TargetDatabaseIsAFolder", 50,
     [](RealPlant& p, RunOptions&) {
       // The target path becomes a folder, so opening the target database fails and the run must
       // report status 1.
       fs::remove(p.target);
       fs::create_directories(p.target);
     },
     nullptr,
     [](const RealPlant& p, const Outcome& out) {
       EXPECT_EQ(out.run.status, 1);
       EXPECT_TRUE(fs::is_directory(p.target));
       ExpectWholeDatabase(p, p.source);
     }},
    {"ServicePackLogFolderMissing", 50,
     [](RealPlant& p, RunOptions& o) {
       // The log's folder does not exist, and the target-as-folder trick below forces a failure
       // that has to be reported somewhere.
       o.servicePackLog = p.root + "/no/such/folder/TovanServicePack.log";
       fs::remove(p.target);
       fs::create_directories(p.target);  // a failure to report
     },
     nullptr,
     [](const RealPlant& p, const Outcome& out) {
       EXPECT_EQ(out.run.status, 1);
       EXPECT_FALSE(out.run.stderrText.empty()) << "the record goes to standard error";
       // Writing the log must not create the missing folders.
       EXPECT_FALSE(fs::exists(p.root + "/no"));
     }},
    {"TargetHeldLockedByAnotherProcess", 50, nullptr,
     [](RealPlant& p, const RunOptions& o) {
       // The holder lives through the whole run and is released when the lambda returns, before
       // `check` opens the target.
       LockHolder lock(p.target);
       // Confirms the lock really was taken, so the scenario cannot pass without any contention.
       EXPECT_TRUE(LockHolder::Locked(p.target));
       return RunOnce(p, o);
     },
     [](const RealPlant& p, const Outcome&) { ExpectWholeDatabase(p, p.target); }},
    {"SourceHeldLockedByAnotherProcess", 50,
     [](RealPlant& p, RunOptions&) { Sql(p.source, "CREATE TABLE PRESET_DEFS (pass TEXT);"); },
     [](RealPlant& p, const RunOptions& o) {
       // The setup added an empty PRESET_DEFS to the source only so that the holder's UPDATE finds
       // a table.
       LockHolder lock(p.source);
       EXPECT_TRUE(LockHolder::Locked(p.source));
       return RunOnce(p, o);
     },
     [](const RealPlant& p, const Outcome& out) {
       EXPECT_EQ(out.run.status, 1);
       ExpectWholeDatabase(p, p.source);
       // The source keeps its 50 records and the target its 200 old ones.
       EXPECT_EQ(Count(p.source, "Source_PRESET_DEFS"), 50);
       EXPECT_EQ(Count(p.target, "PRESET_DEFS"), 200) << "the old target must stay";
     }},
    {"TwoInstancesAtOnce", 2000, nullptr,
     [](RealPlant& p, const RunOptions& o) {
       // The second instance runs on another thread with the same plant and options. The `[&]`
       // capture holds, because `other.get()` is called before the lambda returns.
       auto other = std::async(std::launch::async, [&] { return p.Run(o); });
       Outcome mine = RunOnce(p, o);
       const RunResult second = other.get();
       EXPECT_FALSE(second.timedOut);
       EXPECT_TRUE(second.exited) << "the second instance ended by signal " << second.signal;
       return mine;
     },
     [](const RealPlant& p, const Outcome&) {
       ExpectWholeDatabase(p, p.target);
       ExpectWholeDatabase(p, p.source);
       EXPECT_EQ(Count(p.source, "Source_PRESET_DEFS"), 2000);
       // RealPlant writes Switch1=255, and the run writes the page back normalised (see the
       // plant's slot-0 comment). Finding 254 therefore shows that at least one instance's
       // settings write landed.
       EXPECT_NE(ReadFile(p.programIni).find("Switch1=254"), std::string::npos);
     }},
    {"ProgramIniOf10MBWithNulAndInvalidBytes", 50,
     [](RealPlant& p, RunOptions&) {
       static const char kLines[] = "[Junk]\r\nk=\x00\xFF\xFE\x81 v\r\n\x00\x00\r\n";
       // `sizeof kLines - 1` keeps every byte, including the embedded zero bytes, except the
       // terminating one. That is 22 bytes per copy, so 480,000 copies give 10,560,000 bytes.
       std::string junk = Repeat(std::string(kLines, sizeof kLines - 1), 480000);
       WriteFile(p.programIni, ReadFile(p.programIni) + junk);
     },
     nullptr,
     [](const RealPlant& p, const Outcome&) {
       const std::string now = ReadFile(p.programIni);
       EXPECT_GE(now.size(), 9'500'000u) << "the foreign lines are kept";
       EXPECT_NE(now.find("Switch1=254"), std::string::npos);
     }},
    {"ProgramIniWith100000Sections", 50,
     [](RealPlant& p, RunOptions&) {
       std::string s = ReadFile(p.programIni);
       // 100,000 sections. The check looks for the last one, intact with its CR-LF endings.
       for (int i = 0; i < 100000; ++i) s += "[Section" + std::to_string(i) + "]\r\nKey=" + std::to_string(i) + "\r\n";
       WriteFile(p.programIni, s);
     },
     nullptr,
     [](const RealPlant& p, const Outcome& out) {
       EXPECT_EQ(out.run.status, 0);
       const std::string now = ReadFile(p.programIni);
       EXPECT_NE(now.find("[Section99999]\r\nKey=99999\r\n"), std::string::npos);
       EXPECT_NE(now.find("Switch1=254"), std::string::npos);
     }},
    {"TemplateWithWrongColumnTypes", 50,
     [](RealPlant& p, RunOptions&) {
       // Text, a number and a blob go into columns declared otherwise, so the program meets values
       // of unexpected types. `ID % 3 = 0` hits 16 of the 50 records, and `ID % 5 = 0` hits 10.
       Sql(p.source,
           "UPDATE Source_PRESET_DEFS SET offset_or_bitno = 'not a number' WHERE ID % 3 = 0;"
           "UPDATE Source_PRESET_DEFS SET var_name = 12345 WHERE ID % 5 = 0;"
           "UPDATE Source_PRESET_DEFS SET part = 'x' WHERE ID = 7;"
           "UPDATE Source_PRESET_DEFS SET abs_min = X'00FF' WHERE ID = 8;");
     },
     nullptr,
     [](const RealPlant& p, const Outcome&) {
       ExpectWholeDatabase(p, p.target);
       EXPECT_EQ(Count(p.source, "Source_PRESET_DEFS"), 50);
     }},
    {"TemplateWithoutSourceDefs", 50,
     [](RealPlant& p, RunOptions&) { Sql(p.source, "DROP TABLE Source_DEFS;"); },
     nullptr,
     [](const RealPlant& p, const Outcome&) { ExpectWholeDatabase(p, p.target); }},
    {"TemplateWithoutSourcePresetDefs", 50,
     [](RealPlant& p, RunOptions&) { Sql(p.source, "DROP TABLE Source_PRESET_DEFS;"); },
     nullptr,
     [](const RealPlant& p, const Outcome& out) {
       // The take-over's declared-field check stops the run (status 2): the target stays.
       EXPECT_NE(out.run.status, 0);
       // The target still holds the 200 old records.
       ExpectWholeDatabase(p, p.target);
       EXPECT_EQ(Count(p.target, "PRESET_DEFS"), 200);
     }},
    {"TemplateOf40000Rows", 40000, nullptr, nullptr,
     [](const RealPlant& p, const Outcome& out) {
       // 40,000 is above 32,767, the largest 16-bit signed count.
       EXPECT_EQ(out.run.status, 1) << "the 16-bit counter overflow is reported";
       ExpectWholeDatabase(p, p.target);
       EXPECT_EQ(Count(p.source, "Source_PRESET_DEFS"), 40000);
     }},
    {"TemplateWithTextOf1MB", 20,
     [](RealPlant& p, RunOptions&) {
       // `printf('%.1000000c', 'x')` yields one million x's after the 10-character "###machine".
       // In the target, "###machine" becomes "M2", so the text is 1,000,002 characters long, as
       // the check expects.
       Sql(p.source, "UPDATE Source_PRESET_DEFS SET text = '###machine' || printf('%.1000000c', 'x') WHERE ID = 3;");
     },
     nullptr,
     [](const RealPlant& p, const Outcome& out) {
       EXPECT_EQ(out.run.status, 0);
       engine::Engine e;
       engine::Database db = e.OpenDatabase(p.target);
       // RealPlant sets offset_or_bitno to the record number, so this selects machine 2's record
       // 3.
       engine::Statement s = db.Prepare("SELECT length(text) FROM PRESET_DEFS WHERE machine_type = 'M2' AND offset_or_bitno = 3");
       ASSERT_TRUE(s.Step());
       EXPECT_EQ(s.Column(0).AsDouble(), 1000002.0);
     }},
    {"ValuesWithQuotesAndSqlKeywords", 20,
     [](RealPlant& p, RunOptions&) {
       // A doubled quote is SQL's escaped quote, so record 2's value holds a single quote. Records
       // 1 and 2 carry these names into the target.
       Sql(p.source,
           "UPDATE Source_PRESET_DEFS SET var_name = '###machine\") OR 1=1 --' WHERE ID = 1;"
           "UPDATE Source_PRESET_DEFS SET var_name = '###machine''; DROP TABLE PRESET_DEFS; --' WHERE ID = 2;");
       // Two extra old M1 records whose names equal the generated names of records 1 and 2, once
       // "###machine" is replaced by "M1". Their abs_min markers 4242 and 4343 show where the
       // values go.
       Sql(p.target,
           "INSERT INTO PRESET_DEFS (ID, machine_type, var_name, offset_or_bitno, abs_min, pass) VALUES"
           " (900, 'M1', 'M1\") OR 1=1 --', 1, 4242, 'q'), (901, 'M1', 'M1''; DROP TABLE PRESET_DEFS; --', 2, 4343, 'r');");
     },
     nullptr,
     [](const RealPlant& p, const Outcome&) {
       engine::Engine e;
       engine::Database db = e.OpenDatabase(p.target);
       engine::Statement s = db.Prepare("SELECT ID, abs_min FROM PRESET_DEFS WHERE abs_min IN (4242, 4343) ORDER BY ID");
       ASSERT_TRUE(s.Step());
       EXPECT_EQ(s.Column(0).AsDouble(), 1.0) << "only the record holding the quoted value takes it over";
       ASSERT_TRUE(s.Step());
       EXPECT_EQ(s.Column(0).AsDouble(), 2.0);
       EXPECT_FALSE(s.Step());
       // 40 is two machines times 20 records, so no injected DROP ran and no row was added.
       EXPECT_EQ(Count(p.target, "PRESET_DEFS"), 40);
     }},
    {"TakeoverDatabaseTruncated", 50,
     [](RealPlant& p, RunOptions&) {
       const std::string bytes = ReadFile(p.target);
       // The target is damaged before the run, so only the source is judged afterwards.
       WriteFile(p.target, bytes.substr(0, bytes.size() / 2));
     },
     nullptr,
     [](const RealPlant& p, const Outcome&) { ExpectWholeDatabase(p, p.source); }},
    {"TakeoverFileIsNotADatabase", 50,
     [](RealPlant& p, RunOptions&) { WriteFile(p.target, "Standard Jet DB\nthis is no SQLite file\n"); },
     nullptr,
     [](const RealPlant& p, const Outcome& out) {
       EXPECT_EQ(out.run.status, 1);
       // The report names the target's file.
       EXPECT_NE(out.servicePack.find("Tarvelquindors.mdb"), std::string::npos) << "the report names the file";
       ExpectWholeDatabase(p, p.source);
     }},
    {"TakeoverFileIsAJetDatabaseThatCannotBeOpened", 50,
     [](RealPlant& p, RunOptions&) { WriteFile(p.target, JetFileBytes()); },
     nullptr,
     [](const RealPlant& p, const Outcome& out) {
       EXPECT_EQ(out.run.status, 1);
       EXPECT_NE(out.servicePack.find("Tarvelquindors.mdb"), std::string::npos) << "the report names the file";
       // The program must not rewrite a file it cannot open.
       EXPECT_EQ(ReadFile(p.target), JetFileBytes()) << "the HMI's Jet database keeps its bytes";
       ExpectWholeDatabase(p, p.source);
     }},
};
// clang-format on

// A real full disk: the plant on a tmpfs with only a little room left.
TEST(DiskFull, BuildFailsCleanlyAndTheOldFilesStay) {
  // 3000 records, so the build needs more room than the tmpfs will have.
  RealPlant p(2, 3000);
  const std::string disk = p.root + "-disk";
  fs::create_directories(disk);
  // Mounting needs root. Otherwise the test removes its empty folder and is skipped.
  if (::geteuid() != 0 ||
      std::system(("mount -t tmpfs -o size=64m tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0) {
    fs::remove(disk);
    GTEST_SKIP() << "no tmpfs mount here (needs root)";
  }
  // Unmounts at every exit from the test, including failed ASSERTs, and removes the folder only
  // after a successful unmount.
  struct Unmount {
    std::string d;
    ~Unmount() {
      if (std::system(("umount '" + d + "'").c_str()) == 0) fs::remove(d);
    }
  } unmount{disk};
  // Copies the plant onto the tmpfs, then Relocate points every path there.
  fs::copy(p.root, disk, fs::copy_options::recursive);
  p.Relocate(disk);
  // Room for a few pages more than the plant holds: the build's writes cannot all fit.
  const auto used =
      fs::file_size(p.program) + fs::file_size(p.source) + fs::file_size(p.target) + 64 * 1024;
  // The new size is the plant's three large files plus 64 KiB plus 256 KiB, too little for the
  // writes of a 3000-record build.
  ASSERT_EQ(
      std::system(("mount -o remount,size=" + std::to_string(used + 256 * 1024) + " '" + disk + "'")
                      .c_str()),
      0);
  const RealPlant::Files before = p.ReadFiles();
  const RunResult r = p.Run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.status, 1) << r.stderrText;
  // The report comes from the log when it exists, and from standard error otherwise.
  const std::string report =
      fs::exists(p.servicePackLog) ? ReadFile(p.servicePackLog) : r.stderrText;
  EXPECT_FALSE(report.empty());
  ExpectWholeDatabase(p, p.target);
  ExpectWholeDatabase(p, p.source);
  EXPECT_EQ(Count(p.source, "Source_PRESET_DEFS"), 3000);
  EXPECT_EQ(Count(p.target, "PRESET_DEFS"), 200) << "the old target must stay";
  std::string why;
  const RealPlant::Files now = p.ReadFiles();
  // Program.ini must either be a whole mix of its old lines, or show the run's settings write with
  // Switch1=254.
  EXPECT_TRUE(IsWholeState(before.programIni, std::nullopt, now.programIni, &why) ||
              now.programIni->find("Switch1=254") != std::string::npos)
      << why;
  std::cout << "disk full: exit " << r.status << "; report: " << report.substr(0, 500) << "\n";
}

// `kRowName` names each instance after the scenario's `name`.
INSTANTIATE_TEST_SUITE_P(Reliability, Hostile, ::testing::ValuesIn(kScenarios), kRowName);

}  // namespace
}  // namespace tq::test
