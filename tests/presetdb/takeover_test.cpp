// The take-over of old values through a whole build, the undeclared-fields warning and the
// declared-fields stop.
#include <gtest/gtest.h>

#include <optional>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

// Built once and put before each template's own rows, so every template in this file starts with
// the same platform name rows.
const std::string kNames = PlatformNameRows();

// One take-over case: templateRows make the new records, oldRows fill the old target table read by
// the take-over, and expected lists the built rows, fields joined by '|'.
struct TakeoverRow {
  const char* name;
  std::string templateRows;
  std::string oldRows;
  std::vector<std::string> expected;  // ID|var_name|abs_min|pass
  // Only LegacyCategorieField gives its own old schema, one with a Categorie column; every other
  // case reads an old table of kTargetSchema.
  std::string oldSchema = kTargetSchema;
};

class Takeover : public ::testing::TestWithParam<TakeoverRow> {};

TEST_P(Takeover, CarriesTheValuesOfTheMatchingRecord) {
  const TakeoverRow& row = GetParam();
  DbPlant p(Start::Standalone, {"M1"});
  p.Template(kNames + row.templateRows);
  // The old rows must be in the target before Build, since the build reads them from there to
  // carry their values.
  p.OldTarget(row.oldRows, row.oldSchema);
  ASSERT_TRUE(p.Build());
  // A record with no matching old record keeps its template values 0 and 5: in OffsetMustMatch the
  // old offset 2 differs from the template's 1, so the result is 1|Speed|0|5, while offset 1.0
  // still matches 1 as a number.
  EXPECT_EQ(p.Result("ID, var_name, abs_min, pass"), row.expected);
  // The error log is printed only when the count is not zero, to show what was reported.
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 0) << ReadFile(p.plant.errorLog);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, Takeover,
    ::testing::Values(
        TakeoverRow{"MatchIgnoresLetterCase", TemplateRow(1, 1, "Speed", "1"),
                    TargetRow(1, "m1", "SPEED", "1", "11", "p"), {"1|Speed|11|p"}},
        TakeoverRow{"OffsetMustMatch", TemplateRow(1, 1, "Speed", "1"),
                    TargetRow(1, "M1", "Speed", "2", "11", "p"), {"1|Speed|0|5"}},
        TakeoverRow{"OffsetComparedAsNumber", TemplateRow(1, 1, "Speed", "1"),
                    TargetRow(1, "M1", "Speed", "1.0", "11", "p"), {"1|Speed|11|p"}},
        TakeoverRow{"MachineMustMatch", TemplateRow(1, 1, "Speed", "1"),
                    TargetRow(1, "M2", "Speed", "1", "11", "p"), {"1|Speed|0|5"}},
        TakeoverRow{"OnlyTheFirstDuplicateReceives", TemplateRow(1, 1, "Speed", "1") + TemplateRow(2, 1, "Speed", "1"),
                    TargetRow(1, "M1", "Speed", "1", "11", "p"), {"1|Speed|11|p", "2|Speed|0|5"}},
        TakeoverRow{"LaterTakeoverRecordWins", TemplateRow(1, 1, "Speed", "1"),
                    TargetRow(1, "M1", "Speed", "1", "11", "p") + TargetRow(2, "M1", "speed", "1", "12", "q"),
                    {"1|Speed|12|q"}},
        TakeoverRow{"QuoteInVarNameIsCarried", TemplateRow(1, 1, "say \"hi\"", "1"),
                    TargetRow(1, "M1", "say \"hi\"", "1", "11", "p"), {"1|say \"hi\"|11|p"}},
        TakeoverRow{"EmptyValuesAreCarriedAsEmpty", TemplateRow(1, 1, "Speed", "1"),
                    TargetRow(1, "M1", "Speed", "1", "NULL", "NULL"), {"1|Speed|NULL|NULL"}},
        TakeoverRow{"UnmatchedOldRecordChangesNothing", TemplateRow(1, 1, "Speed", "1"),
                    TargetRow(1, "M1", "Gone", "1", "11", "p"), {"1|Speed|0|5"}},
        TakeoverRow{"NonNumericOffsetIsNotCarried", TemplateRow(1, 1, "Speed", "1"),
                    TargetRow(1, "M1", "Speed", "'1 OR 1=1'", "11", "p"), {"1|Speed|0|5"}},
        TakeoverRow{"OtherPlatformNameRenamedFirst", TemplateRow(1, 1, "###machine_###Var_Name", "1"),
                    TargetRow(1, "M1", "M1_Studio_A", "1", "11", "p"), {"1|M1_V32_A|11|p"}},
        TakeoverRow{"LegacyCategorieField", TemplateRow(1, 1, "Speed", "1"),
                    TargetRow(1, "M1", "Speed", "1", "11", "p"), {"1|Speed|11|p"},
                    "CREATE TABLE PRESET_DEFS (ID INTEGER, machine_type TEXT(50), type INTEGER, part INTEGER,"
                    " var_name TEXT(100), Categorie INTEGER, isBitArray INTEGER, offset_or_bitno INTEGER,"
                    " text TEXT(255), page_name TEXT(50), abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max DOUBLE,"
                    " pass TEXT(20));"}),
    kRowName);
// clang-format on

TEST(DeclaredFields, MissingFieldEndsTheRunEvenSilentAndLeavesTheTarget) {
  // The .cfg declares unit as an additional field, while the old target made below has
  // kTargetSchema, which has no unit field.
  DbPlant p(Start::Silent, {"M1"}, "ForMachine1=true\r\nDataBaseAdditionalFields=unit\r\n");
  p.Template(kNames + TemplateRow(1, 1, "Speed", "1"));
  p.OldTarget(TargetRow(1, "M1", "Speed", "1", "11", "p"));
  // Kept to prove at the end that the stopped run left the target byte for byte as it was.
  const std::string before = ReadFile(p.target);
  // A silent start does not turn this stop into a warning: the build still fails.
  EXPECT_FALSE(p.Build());
  const std::string log = ReadFile(p.plant.errorLog);
  EXPECT_NE(
      log.find(
          "Conflict while attempting to extend database!Configurationsfile \"TARVELQUINDORS.CFG\", "
          "demanded field \"UNIT\"missing in machinecopy-database\n\rConfiguration of "
          "\"TARVELQUINDORS\" aborted."),
      std::string::npos)
      << log;
  // The take-over reports its own database error as well as the conflict text.
  EXPECT_NE(
      log.find("TakeoverMachineCopyMDBData (Nr. 9999) :Database-Error - Contact Administrator!"),
      std::string::npos);
  EXPECT_EQ(ReadFile(p.target), before);
}

// Replacing the last ')' adds a field: a schema ending "pass TEXT(20))" ends "pass TEXT(20), unit
// TEXT(10))" afterwards.
TEST(DeclaredFields, PresentFieldIsPartOfTheMatchQuery) {
  const std::string schema =
      std::string(kTemplateSchema)
          .replace(std::string(kTemplateSchema).rfind(')'), 1, ", unit TEXT(10))");
  DbPlant p(Start::Standalone, {"M1"}, "ForMachine1=true\r\nDataBaseAdditionalFields=unit\r\n");
  // The template row carries 'mm' in the added unit field after pass '5'.
  p.Template(kNames +
                 "INSERT INTO Source_PRESET_DEFS VALUES (1, '###machine', 1, 1, 'Speed', 3, 0, 1, "
                 "'t', 'p', 0, 100, 10, 90, '5', 'mm');",
             schema);
  p.OldTarget(TargetRow(1, "M1", "Speed", "1", "11", "p"));
  ASSERT_TRUE(p.Build());
  // abs_min 11 and pass p come from the old record; unit keeps the template's mm.
  EXPECT_EQ(p.Result("abs_min, pass, unit"), std::vector<std::string>{"11|p|mm"});
}

// An old table without some of the read fields, and with fewer fields than the copy buffer's
// columns: each missing field fails on every read, each column past the old table's field
// count fails on every read and write, and only the columns within it are carried.
TEST(NarrowOldTable, FailsPerMissingFieldAndColumnAndCarriesTheColumnsWithin) {
  // The take-over is called directly here, on a source already in built form, so no template or
  // Build is needed.
  DbPlant p(Start::Standalone, {"M1"});
  MakeDb(p.source, std::string(kTargetSchema) + TargetRow(1, "M1", "Speed", "1", "0", "5") +
                       TargetRow(2, "M1", "Flow", "2", "0", "5"));
  // Twelve fields: the copy buffer spans columns 0..12, so max (13) and pass (14) fall outside.
  MakeDb(p.target,
         "CREATE TABLE PRESET_DEFS (machine_type TEXT(50), var_name TEXT(100), offset_or_bitno "
         "INTEGER,"
         " abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max DOUBLE, pass TEXT(20), a INTEGER, b "
         "INTEGER,"
         " c INTEGER, d INTEGER);"
         "INSERT INTO PRESET_DEFS VALUES ('m1', 'SPEED', 1, 11, 12, 13, 14, 'p', 0, 0, 0, 0),"
         " ('M1', 'Gone', 1, 21, 22, 23, 24, 'q', 0, 0, 0, 0);");
  // Reads the declared fields first, so the take-over meets no undeclared-fields warning.
  p.plant.env->GetAddFields();
  {
    engine::Engine e;
    engine::Database src = e.OpenDatabase(p.source);
    // Held in an optional so the take-over can release it.
    std::optional<engine::Recordset> rs(e.OpenDatabase(p.target).OpenRecordset("PRESET_DEFS"));
    p.db->TakeoverMachineCopyMDBData(src, rs);
  }
  // Speed matches m1/SPEED at offset 1 and takes 11, 12 and 13, but max and pass stay 180 and 5;
  // Flow has no old record and Gone no new one.
  EXPECT_EQ(
      Rows(p.source,
           "SELECT var_name, abs_min, abs_max, min, max, pass FROM PRESET_DEFS ORDER BY rowid"),
      (std::vector<std::string>{"Speed|11|12|13|180|5", "Flow|0|200|20|180|5"}));
  // Per old record: ID, type, category_id, isBitArray, text and page_name missing (6), max
  // and pass outside the buffer (2); per matched record: max and pass again (2).
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 2 * 8 + 2) << ReadFile(p.plant.errorLog);
}

// The undeclared-fields warning, met by calling the take-over before GetAddFields has run.
struct WarningRow {
  const char* name;
  Start start;
  // 15 gives the plain old table, 16 adds one field; no other count is used.
  int oldFields;
  // The answer queued for the first message box.
  Answer answer;
  // Whether the warning box must appear; ends is whether the program must end.
  bool boxShown;
  bool ends;
};

class UndeclaredFields : public ::testing::TestWithParam<WarningRow> {};

// Each case calls the take-over before GetAddFields has run, so no fields are declared.
TEST_P(UndeclaredFields, WarnOnlyAboveFifteenFields) {
  const WarningRow& row = GetParam();
  DbPlant p(row.start, {"M1"});
  MakeDb(p.source, std::string(kTargetSchema) + TargetRow(1, "M1", "Speed", "1", "0", "5"));
  std::string oldSchema = kTargetSchema;
  if (row.oldFields == 16) oldSchema.replace(oldSchema.rfind(')'), 1, ", extra TEXT(10))");
  // With 16 fields the row is inserted by named fields, so the added field stays empty.
  MakeDb(p.target,
         oldSchema + (row.oldFields == 16
                          ? "INSERT INTO PRESET_DEFS (machine_type, var_name, offset_or_bitno, "
                            "abs_min, pass) VALUES ('M1', 'Speed', 1, 11, 'p');"
                          : TargetRow(1, "M1", "Speed", "1", "11", "p")));
  p.plant.dialogs.answers = {row.answer};
  engine::Engine e;
  engine::Database src = e.OpenDatabase(p.source);
  engine::Database old = e.OpenDatabase(p.target);
  std::optional<engine::Recordset> rs(old.OpenRecordset("PRESET_DEFS"));
  bool ended = false;
  // A No answer ends the program by throwing ProgramEnd, caught here to check it.
  try {
    p.db->TakeoverMachineCopyMDBData(src, rs);
  } catch (const ProgramEnd&) {
    ended = true;
  }
  EXPECT_EQ(ended, row.ends);
  if (!ended) {
    // On the continuing path the take-over resets the optional it was given.
    EXPECT_FALSE(rs.has_value()) << "the take-over record set is released";
  }
  const std::string text =
      "WARNING!\n\rMachinecopy contains data in fields that won't be taken "
      "over!\n\rConfigurationfile "
      "\"TARVELQUINDORS.CFG\", missing entry \"DataBaseAdditionalFields \"\n\rIf you continue now "
      "this data will be "
      "lost.\n\rContinue?";
  if (row.boxShown) {
    ASSERT_GE(p.plant.dialogs.shown.size(), 1u);
    const MessageBox& box = p.plant.dialogs.shown[0];
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.title, "Tarvelquindors_Config");
    EXPECT_EQ(box.buttons, Buttons::YesNo);
    // The second button, not the first, is the default.
    EXPECT_EQ(box.defaultButton, 2);
    EXPECT_EQ(box.icon, Icon::Exclamation);
  } else {
    EXPECT_TRUE(p.plant.dialogs.shown.empty());
  }
  if (row.ends) {
    // Ending shows a second box, the fatal error, after the warning.
    ASSERT_EQ(p.plant.dialogs.shown.size(), 2u);
    EXPECT_EQ(p.plant.dialogs.shown[1].title, "Fatal error");
    EXPECT_NE(ReadFile(p.plant.errorLog)
                  .find("Tarvelquindors_Config :Database-Error - Contact Administrator! "
                        "Configurationprogram \"TARVELQUINDORS\" terminated. Please check "
                        "Configuration in \"TARVELQUINDORS.CFG\" Restart "),
              std::string::npos);
  } else {
    // Closed first so Rows reads the source from its file.
    src.Close();
    EXPECT_EQ(Rows(p.source, "SELECT abs_min, pass FROM PRESET_DEFS"),
              std::vector<std::string>{"11|p"});
  }
  // A silent start shows no box and goes on whatever the queued answer is, but writes the warning,
  // line breaks removed, to the service pack log.
  if (row.start == Start::Silent && row.oldFields == 16) {
    EXPECT_NE(ReadFile(p.plant.servicePackLog)
                  .find("WARNING!Machinecopy contains data in fields that won't be taken "
                        "over!Configurationfile "
                        "\"TARVELQUINDORS.CFG\", missing entry \"DataBaseAdditionalFields \"If you "
                        "continue now this "
                        "data will be lost.Continue?"),
              std::string::npos);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, UndeclaredFields,
    ::testing::Values(WarningRow{"FifteenFieldsNoWarning", Start::Standalone, 15, Answer::No, false, false},
                      WarningRow{"SixteenFieldsYesContinues", Start::Standalone, 16, Answer::Yes, true, false},
                      WarningRow{"SixteenFieldsNoEnds", Start::Standalone, 16, Answer::No, true, true},
                      WarningRow{"SilentLogsAndContinues", Start::Silent, 16, Answer::No, false, false}),
    kRowName);
// clang-format on

}  // namespace
}  // namespace tq::test
