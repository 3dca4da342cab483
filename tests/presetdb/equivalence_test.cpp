// The linear-cost build against the step-by-step form (one Jet query per take-over record, one
// query per rename call) on data made to tell them apart: duplicate identities, quotes, letter
// case, empty values, chains of renames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;

const char* const kNewRows =
    "INSERT INTO PRESET_DEFS (machine_type, var_name, offset_or_bitno, abs_min, pass) VALUES"
    " ('M1', 'Speed', 1, 0, 't1'), ('M1', 'SPEED', 1, 0, 't2'), ('m1', 'speed', 1, 0, 't3'),"
    " ('M1', 'say \"hi\"', 2, 0, 't4'), ('M1', 'O''Brien', 3, 0, 't5'), ('M1', '', 4, 0, 't6'),"
    " (NULL, 'Speed', 1, 0, 't7'), ('M1', NULL, 5, 0, 't8'), ('M1', 'Ärger', 6, 0, 't9'),"
    " ('M1', 'Frac', 7.5, 0, 't10'), ('M2', 'Speed', 1, 0, 't11'), ('M1', 'Zero', 0, 0, 't12');";

const char* const kOldRows =
    "INSERT INTO PRESET_DEFS (machine_type, var_name, offset_or_bitno, abs_min, pass) VALUES"
    " ('M1', 'speed', 1, 1, 'o1'), ('M1', 'Speed', 1, 2, 'o2'), ('M1', 'SAY \"HI\"', 2, 3, 'o3'),"
    " ('m1', 'o''brien', 3, 4, NULL), ('M1', '', 4, 5, 'o5'), ('M1', NULL, 5, 6, 'o6'),"
    " ('M1', 'äRGER', 6, 7, 'o7'), ('M1', 'Frac', 7.5, 8, 'o8'), ('M1', 'Frac', 7, 9, 'o9'),"
    " ('M1', 'Speed', NULL, 10, 'o10'), ('M1', 'Speed', 'abc', 11, 'o11'), ('', 'Speed', 1, 12, "
    "'o12'),"
    " ('M2', 'speed', 1.0, 13, 'o13'), ('M1', 'zero', -0.0, 14, 'o14'), ('M3', 'None', 1, 15, "
    "'o15');";

std::string Q(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return "\"" + out + "\"";
}

// The take-over in its plain form: one match query per take-over record.
void StepByStepTakeover(const std::string& source, const std::string& old,
                        const std::string& addFieldsSql) {
  engine::Engine e;
  engine::Database db = e.OpenDatabase(source);
  engine::Recordset rs = e.OpenDatabase(old).OpenRecordset("PRESET_DEFS");
  for (; !rs.Eof(); rs.MoveNext()) {
    std::string query =
        "SELECT PRESET_DEFS.ID, PRESET_DEFS.machine_type, PRESET_DEFS.type, PRESET_DEFS.var_name,"
        " PRESET_DEFS.category_id, PRESET_DEFS.isBitArray, PRESET_DEFS.offset_or_bitno, "
        "PRESET_DEFS.text,"
        " PRESET_DEFS.page_name, PRESET_DEFS.abs_min, PRESET_DEFS.abs_max, PRESET_DEFS.min, "
        "PRESET_DEFS.max,"
        " PRESET_DEFS.pass" +
        addFieldsSql + " From PRESET_DEFS  WHERE (((PRESET_DEFS.machine_type)=" +
        Q(rs.Get("machine_type").Text()) +
        ") AND ((PRESET_DEFS.var_name)=" + Q(rs.Get("var_name").Text()) +
        ")  AND ((PRESET_DEFS.offset_or_bitno)=" + rs.Get("offset_or_bitno").Text() + "));";
    Procedure::Quiet().Do([&] {
      engine::Recordset m = db.OpenRecordset(query);
      if (m.RecordCount() > 0) {
        m.Edit();
        for (const char* f : {"abs_min", "abs_max", "min", "max", "pass"}) m.Set(f, rs.Get(f));
        m.Update();
      }
    });
  }
}

TEST(Equivalence, TakeoverMatchesTheStepByStepForm) {
  DbPlant fast(Start::Standalone, {"M1"});
  TempDir slow;
  MakeDb(fast.source, std::string(kTargetSchema) + kNewRows);
  MakeDb(fast.target, std::string(kTargetSchema) + kOldRows);
  fs::copy_file(fast.source, slow / "source.mdb");
  fs::copy_file(fast.target, slow / "old.mdb");

  const std::string dump =
      "SELECT machine_type, var_name, offset_or_bitno, abs_min, pass FROM PRESET_DEFS ORDER BY "
      "rowid";
  const auto before = Rows(fast.source, dump);
  Environment& env = *fast.plant.env;
  env.GetAddFields();
  {
    engine::Engine e;
    engine::Database src = e.OpenDatabase(fast.source);
    std::optional<engine::Recordset> rs(e.OpenDatabase(fast.target).OpenRecordset("PRESET_DEFS"));
    fast.db->TakeoverMachineCopyMDBData(src, rs);
  }
  StepByStepTakeover(slow / "source.mdb", slow / "old.mdb", env.AddFieldsSql);

  const auto expected = Rows(slow / "source.mdb", dump);
  EXPECT_EQ(Rows(fast.source, dump), expected);
  // The data must change some records and leave others (a later duplicate), or the
  // comparison proves nothing.
  EXPECT_NE(expected, before);
  EXPECT_NE(std::find(expected.begin(), expected.end(), before[2]), expected.end());
  EXPECT_EQ(fast.plant.dispatcher->failuresReported(), 0);
}

TEST(Equivalence, RenamesInABuildMatchOneQueryPerCall) {
  // Part 2's Studio name is part 1's VisiWin 32 name: renames chain, and call order matters.
  const std::string defs = DefsRow("VisiWin32", "A", "1") + DefsRow("VisiWinStudio", "B", "1") +
                           DefsRow("VisiWin32", "B", "2") + DefsRow("VisiWinStudio", "C", "2");
  const std::string templ = TemplateRow(1, 2, "###machine_###Var_Name", "1") +
                            TemplateRow(2, 1, "###machine_###Var_Name", "2") +
                            TemplateRow(3, 1, "x_###Var_Name_\"q\"", "3");
  const std::string old =
      TargetRow(1, "M1", "M1_B", "1", "1", "a") + TargetRow(2, "M1", "m1_c", "2", "2", "b") +
      TargetRow(3, "M1", "M1_C", "3", "3", "c") + TargetRow(4, "M1", "M1_A", "4", "4", "d") +
      TargetRow(5, "M1", "X_b_\"Q\"", "5", "5", "e") + TargetRow(6, "M2", "M2_C", "6", "6", "f");
  // A declared field the template lacks stops the build after the renames, before the copy:
  // the target then shows exactly what the renaming did.
  DbPlant build(Start::Silent, {"M1"}, "ForMachine1=true\r\nDataBaseAdditionalFields=missing\r\n");
  build.plant.env->WithMorePages = true;
  build.Template(defs + templ);
  build.OldTarget(old);
  EXPECT_FALSE(build.Build());

  DbPlant calls(Start::Standalone, {"M1"});
  calls.OldTarget(old);
  // The generated var_names in generation order, each as (VisiWin 32 form, Studio form).
  calls.db->VarNameInQuelleErsetzen("M1_B", "M1_C");
  calls.db->VarNameInQuelleErsetzen("M1_A", "M1_B");
  calls.db->VarNameInQuelleErsetzen("x_A_\"q\"", "x_B_\"q\"");

  const std::string dump = "SELECT var_name FROM PRESET_DEFS ORDER BY rowid";
  EXPECT_EQ(Rows(build.target, dump), Rows(calls.target, dump));
  EXPECT_EQ(Rows(calls.target, dump),
            (std::vector<std::string>{"M1_A", "M1_A", "M1_A", "M1_A", "x_A_\"q\"", "M2_C"}));
}

}  // namespace
}  // namespace tq::test

namespace tq::test {
namespace {

// A build that holds the generated records for the take-over against one that writes each as
// generated: the same databases, the same reports, also where a field's type converts a value
// (then the held records are written before the take-over reads them) and where the build is
// stopped part-way.
struct HoldRow {
  const char* name;
  std::string schema;  // the template's tables
  std::vector<std::string> machines;
  std::string templ;
  std::string old;
  std::string cfgProject;
  std::string oldSchema = kTargetSchema;  // the old target's PRESET_DEFS
};

class HeldRecords : public ::testing::TestWithParam<HoldRow> {};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST_P(HeldRecords, GiveTheDatabaseThatWritingEachRecordGives) {
  const HoldRow& row = GetParam();
  struct Outcome {
    bool ran;
    std::vector<std::string> target, source;
    int failures;
    std::string log;
  };
  auto build = [&](bool hold) {
    DbPlant p(Start::Silent, row.machines, row.cfgProject);
    p.plant.env->WithMorePages = true;
    p.Template(DefsRow("VisiWin32", "A32", "1") + DefsRow("VisiWinStudio", "AStudio", "1") +
                   DefsRow("VisiWin32", "B32", "2") + DefsRow("VisiWinStudio", "BStudio", "2") +
                   row.templ,
               row.schema);
    p.OldTarget(row.old, row.oldSchema);
    Outcome o;
    o.ran = p.Build(hold ? PresetDatabase::Writes::Deferred : PresetDatabase::Writes::Immediate);
    const std::string all = "SELECT * FROM PRESET_DEFS ORDER BY rowid";
    o.target = Rows(p.target, all);
    o.source = Rows(p.source, all);
    o.failures = p.plant.dispatcher->failuresReported();
    o.log = Replace(std::filesystem::exists(p.plant.errorLog) ? ReadFile(p.plant.errorLog) : "",
                    p.plant.root, "<root>");
    return o;
  };
  const Outcome held = build(true), each = build(false);
  EXPECT_EQ(held.ran, each.ran);
  EXPECT_EQ(held.target, each.target);
  EXPECT_EQ(held.source, each.source);
  EXPECT_EQ(held.failures, each.failures);
  EXPECT_EQ(held.log, each.log);
  EXPECT_FALSE(held.source.empty());
}

std::string Schema(const std::string& machineType, const std::string& varName,
                   const std::string& offset) {
  return "CREATE TABLE Source_DEFS (System TEXT(20), Var_Name TEXT(50), Part INTEGER);"
         "CREATE TABLE Source_PRESET_DEFS (ID INTEGER, machine_type " +
         machineType +
         ", type INTEGER, part INTEGER,"
         " var_name " +
         varName + ", category_id INTEGER, isBitArray INTEGER, offset_or_bitno " + offset +
         ","
         " text TEXT(255), page_name TEXT(50), abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max "
         "DOUBLE,"
         " pass TEXT(20));";
}

// Duplicate identities (letter case, machines named alike), quotes, an empty var_name, offsets
// as fractions and texts, renamed Studio names, numbers as machine names.
const std::string kPlainTemplate =
    TemplateRow(1, 1, "###Var_Name", "1") + TemplateRow(2, 1, "Speed", "2") +
    TemplateRow(3, 1, "SPEED", "2") + TemplateRow(4, 2, "say \"hi\"", "3") +
    TemplateRow(5, 2, "O'Brien", "4") + TemplateRow(6, 1, "NULL", "5") +
    TemplateRow(7, 1, "Frac", "7.5") + TemplateRow(10, 2, "###machine_###Var_Name", "10");
// Texts as offsets: a numeric field may convert them, so these records are written before the
// take-over reads them.
const std::string kHoldTemplate =
    kPlainTemplate + TemplateRow(8, 1, "Txt", "'abc'") + TemplateRow(9, 1, "Offs", "'###machine'");

const std::string kHoldOld =
    TargetRow(1, "M1", "speed", "2", "1", "o1") + TargetRow(2, "M1", "Speed", "2", "2", "o2") +
    TargetRow(3, "M1", "SAY \"HI\"", "3", "3", "o3") +
    TargetRow(4, "m1", "o'brien", "4", "4", "o4") + TargetRow(5, "007", "A32", "1", "5", "o5") +
    TargetRow(6, "7", "AStudio", "1", "6", "o6") + TargetRow(7, "M1", "Frac", "7.5", "7", "o7") +
    TargetRow(8, "M1", "Txt", "'abc'", "8", "o8") + TargetRow(9, "12", "Offs", "12", "9", "o9") +
    TargetRow(10, "M1", "M1_BStudio", "10", "10", "o10") +
    TargetRow(11, "12", "12_B32", "10", "11", "o11") +
    TargetRow(12, "M1", "AStudio", "1", "12", "o12");

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, HeldRecords,
    ::testing::Values(
        HoldRow{"TextFieldsKeepEveryIdentity", kTemplateSchema, {"M1", "007", "m1", "12"}, kPlainTemplate, kHoldOld, ""},
        HoldRow{"TextOffsetsInANumericField", kTemplateSchema, {"M1", "007", "m1", "12"}, kHoldTemplate, kHoldOld, ""},
        HoldRow{"NumericMachineTypeConvertsNames", Schema("INTEGER", "TEXT(100)", "INTEGER"), {"M1", "007", "12"},
                kHoldTemplate, kHoldOld, ""},
        HoldRow{"NumericVarNameConvertsNames", Schema("TEXT(50)", "NUMERIC", "INTEGER"), {"M1", "012"},
                kHoldTemplate + TemplateRow(11, 1, "###machine", "11"), kHoldOld + TargetRow(13, "012", "12", "11", "13", "o13"), ""},
        HoldRow{"TextOffsetsKeptAsText", Schema("TEXT(50)", "TEXT(100)", "TEXT(10)"), {"M1", "12"}, kHoldTemplate,
                kHoldOld, ""},
        HoldRow{"UntypedFieldsKeepEverything", Schema("", "", ""), {"M1", "007"}, kHoldTemplate, kHoldOld, ""},
        HoldRow{"StoppedByAMissingDeclaredField", kTemplateSchema, {"M1", "m1"}, kPlainTemplate, kHoldOld,
                "ForMachine1=true\r\nForMachine2=true\r\nDataBaseAdditionalFields=missing\r\n"},
        // Old tables whose snapshot reports failures: read as a record set, record by record.
        HoldRow{"OldTableWithoutPageName", kTemplateSchema, {"M1", "m1"}, kPlainTemplate, kHoldOld, "",
                Replace(kTargetSchema, "page_name", "page")},
        HoldRow{"OldTableWithFourteenFields", kTemplateSchema, {"M1"}, kPlainTemplate,
                Replace(kHoldOld, "'old page', ", ""), "", Replace(kTargetSchema, " page_name TEXT(50),", "")},
        HoldRow{"EmptyOldTable", kTemplateSchema, {"M1", "m1"}, kPlainTemplate, "", ""},
        HoldRow{"OldTableWithLegacyCategoryName", kTemplateSchema, {"M1", "m1"}, kPlainTemplate, kHoldOld, "",
                Replace(kTargetSchema, "category_id", "Categorie")},
        // Every rename fails (no var_name to rename): each record meets a failure and is held
        // whole, its texts made after all.
        HoldRow{"OldTableWithoutVarName", kTemplateSchema, {"M1", "m1"}, kPlainTemplate, kHoldOld, "",
                Replace(kTargetSchema, "var_name", "name")}),
    kRowName);
// clang-format on

}  // namespace
}  // namespace tq::test
