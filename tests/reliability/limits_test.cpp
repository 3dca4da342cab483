// Silent starts of the real program file at the limit of its 16-bit counters: a template, an
// old target database and a machine list of exactly 32,767 entries, with their neighbours
// 32,766 and 40,000. At the limit and below, every entry is processed and the run ends
// normally without a report; above it, the count overflows with its one report. The logs stay
// small in every case: a run whose log outgrows a few kilobytes is stopped and fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plant.hpp"
#include "rows.hpp"
#include "tq/engine.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;

// What reaches the count: the template's records, the old target's records, the declared
// machines, or the records generated in total (two machines, half the count each).
enum class Counted { TemplateRecords, OldTargetRecords, Machines, GeneratedRecords };

struct Limit {
  const char* name;
  Counted what;
  int count;
};

// The template records of the old-target and machine rows: few, so that the count under test
// is the only large one.
constexpr int kFewRows = 10;

std::string Query(const std::string& path, const std::string& sql) {
  engine::Engine e;
  engine::Database db = e.OpenDatabase(path);
  engine::Statement s = db.Prepare(sql);
  if (!s.Step()) return "";
  std::string row;
  for (int i = 0; i < s.ColumnCount(); ++i) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) for "|" + text.
    if (i) row += '|';
    row += s.Column(i).Text();
  }
  return row;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string ReadIfThere(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) ? ReadFile(path) : std::string();
}

// An old PRESET_DEFS of `count` records for machine M1. Record i matches generated record
// k = (i - 1) mod 10 + 1 and carries abs_min = i: each of the ten new records keeps the value
// of the last old record that matches it, so the largest abs_min of the new table is the
// number of the last old record carried over.
void WriteOldTarget(const RealPlant& p, int count) {
  engine::Engine e;
  engine::Database db = e.OpenDatabase(p.target);
  db.Execute(
      "BEGIN; DELETE FROM PRESET_DEFS;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(count) +
      ")"
      " INSERT INTO PRESET_DEFS SELECT i, 'M1', 1, 1, 'M1_V32_' || ((i - 1) % 10 + 1), 3, 0, (i - "
      "1) % 10 + 1,"
      " 'old', 'old', i, 77, 17, 70, 'old' FROM n;"
      "COMMIT;");
}

class CounterLimit : public ::testing::TestWithParam<Limit> {};

TEST_P(CounterLimit, SilentStartEndsHavingProcessedEveryEntry) {
  const Limit& limit = GetParam();
  const bool overflows = limit.count > 32767;
  const bool twoMachines = limit.what == Counted::GeneratedRecords;
  RealPlant p(twoMachines ? 2 : 1, limit.what == Counted::TemplateRecords ? limit.count
                                   : twoMachines                          ? limit.count / 2
                                                                          : kFewRows);
  if (limit.what == Counted::OldTargetRecords) WriteOldTarget(p, limit.count);
  if (limit.what == Counted::Machines) {
    // Machine 1 is named and selected; the others are declared only, as a user's typo would.
    std::string ini = ReadFile(p.programIni);
    const std::string declared = "NumberOfMachines=1\r\n";
    ASSERT_NE(ini.find(declared), std::string::npos);
    ini.replace(ini.find(declared), declared.size(),
                "NumberOfMachines=" + std::to_string(limit.count) + "\r\n");
    WriteFile(p.programIni, ini);
  }

  RunOptions o;
  o.timeLimit = std::chrono::seconds(60);
  o.logLimit = 16 * 1024;
  const RunResult run = p.Run(o);
  const std::string errorLog = ReadIfThere(p.errorLog);
  const std::string servicePack = ReadIfThere(p.servicePackLog);

  ASSERT_FALSE(run.logsOverflowed) << "a log outgrew 16 KiB; they begin:\n"
                                   << errorLog.substr(0, 400) << "\n"
                                   << servicePack.substr(0, 400);
  ASSERT_FALSE(run.timedOut) << "the run did not end";
  ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.stderrText;

  if (overflows) {
    EXPECT_EQ(run.status, 1) << errorLog;
    EXPECT_EQ(Occurrences(errorLog, "(Nr. 6) :Overflow"), 1u) << errorLog;
    EXPECT_EQ(Occurrences(errorLog, "Fehler in "), 1u) << errorLog;
    EXPECT_EQ(Occurrences(servicePack, "Unexpected error!"), 1u) << servicePack;
  } else {
    EXPECT_EQ(run.status, 0) << errorLog << servicePack << run.stderrText;
    EXPECT_EQ(errorLog, "");
    EXPECT_EQ(servicePack, "");
  }

  // count | distinct IDs | highest ID | highest abs_min | records of M1
  const std::string generated =
      Query(p.target,
            "SELECT count(*), count(DISTINCT ID), coalesce(max(ID), 0), coalesce(max(abs_min), 0),"
            " coalesce(sum(machine_type = 'M1'), 0) FROM PRESET_DEFS");
  const std::string n = std::to_string(limit.count);
  const std::string few = std::to_string(kFewRows);
  switch (limit.what) {
    case Counted::TemplateRecords:
      // Every template record once, numbered 1 to the count; when the count overflows nothing
      // is generated, and the old target's 200 presets stay.
      EXPECT_EQ(generated, overflows ? "200|200|200|7|200" : n + "|" + n + "|" + n + "|7|" + n);
      break;
    case Counted::OldTargetRecords:
      // The last old record's value reached the new table; nothing is carried over when the
      // old table's count overflows (the template's abs_min is 0).
      EXPECT_EQ(generated, few + "|" + few + "|" + few + "|" + (overflows ? "0" : n) + "|" + few);
      break;
    case Counted::Machines: EXPECT_EQ(generated, few + "|" + few + "|" + few + "|7|" + few); break;
    case Counted::GeneratedRecords: {
      // Every record is generated; those beyond the last ID there is keep that ID.
      const std::string ids = std::to_string(overflows ? 32767 : limit.count);
      EXPECT_EQ(generated, n + "|" + ids + "|" + ids + "|7|" + std::to_string(limit.count / 2));
      break;
    }
  }
}

const Limit kLimits[] = {
    {"TemplateOfExactly32767Records", Counted::TemplateRecords, 32767},
    {"TemplateOf32766Records", Counted::TemplateRecords, 32766},
    {"TemplateOf40000RecordsOverflowsOnce", Counted::TemplateRecords, 40000},
    {"OldTargetOfExactly32767Records", Counted::OldTargetRecords, 32767},
    {"OldTargetOf32766Records", Counted::OldTargetRecords, 32766},
    {"OldTargetOf40000RecordsOverflowsOnce", Counted::OldTargetRecords, 40000},
    {"Exactly32767Machines", Counted::Machines, 32767},
    {"Of32766Machines", Counted::Machines, 32766},
    {"TwoMachinesGenerating32766Records", Counted::GeneratedRecords, 32766},
    {"TwoMachinesGenerating32768RecordsOverflowOnce", Counted::GeneratedRecords, 32768},
};

INSTANTIATE_TEST_SUITE_P(Reliability, CounterLimit, ::testing::ValuesIn(kLimits), kRowName);

}  // namespace
}  // namespace tq::test
