// The renaming passes on the target database, called on their own (outside a build).
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

struct RenameRow {
  const char* name;
  std::int16_t platform;
  std::string name32, nameStudio;
  std::vector<std::string> expected;
};

class VarNameRename : public ::testing::TestWithParam<RenameRow> {};

// The old target holds both spellings of the Studio name, differing only in case, and a name with
// double quotes, so each row shows which records the rename reaches and that the quotes survive
// the statement.
TEST_P(VarNameRename, RenamesTheOtherPlatformsForm) {
  const RenameRow& row = GetParam();
  DbPlant p(Start::Standalone, {"M1"});
  p.OldTarget(TargetRow(1, "M1", "M1_V32", "1", "0", "a") +
              TargetRow(2, "M1", "m1_studio", "2", "0", "b") +
              TargetRow(3, "M1", "M1_Studio", "3", "0", "c") +
              TargetRow(4, "M1", "say \"hi\"", "4", "0", "d"));
  // The rows show the direction: with PlatformIndex 0 every record named nameStudio, matched
  // without regard to case, takes name32; otherwise records named exactly name32 take nameStudio,
  // and m1_studio stays.
  p.db->PlatformIndex = row.platform;
  p.db->VarNameInQuelleErsetzen(row.name32, row.nameStudio);
  // Renames happen in place, so rowid order keeps each record in its original position for
  // comparison with expected.
  EXPECT_EQ(Rows(p.target, "SELECT var_name FROM PRESET_DEFS ORDER BY rowid"), row.expected);
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, VarNameRename,
    ::testing::Values(
        RenameRow{"IntegratedStudioTo32", 0, "M1_V32", "M1_Studio", {"M1_V32", "M1_V32", "M1_V32", "say \"hi\""}},
        RenameRow{"Studio32ToStudio", 1, "M1_V32", "M1_Studio", {"M1_Studio", "m1_studio", "M1_Studio", "say \"hi\""}},
        RenameRow{"QuoteInOldName", 1, "say \"hi\"", "greeting", {"M1_V32", "m1_studio", "M1_Studio", "greeting"}},
        RenameRow{"EqualNamesChangeNothing", 0, "M1_V32", "M1_V32", {"M1_V32", "m1_studio", "M1_Studio", "say \"hi\""}}),
    kRowName);
// clang-format on

struct CategorieRow {
  // field is the category column's name in the freshly made table; expected is the comma-joined
  // field list after the pass.
  const char* name;
  const char* field;
  const char* expected;
};

class Categorie : public ::testing::TestWithParam<CategorieRow> {};

TEST_P(Categorie, IsRenamedToCategoryId) {
  DbPlant p(Start::Standalone, {"M1"});
  // The tested field sits between ID and var_name, so a rename that moved or lost the column would
  // change both the field list and the row.
  MakeDb(p.target, std::string("CREATE TABLE PRESET_DEFS (ID INTEGER, ") + GetParam().field +
                       " INTEGER, var_name TEXT(50));"
                       "INSERT INTO PRESET_DEFS VALUES (1, 7, 'x');");
  p.db->CategorieNachCategoryID();
  EXPECT_EQ(Rows(p.target, "SELECT group_concat(name, ',') FROM pragma_table_info('PRESET_DEFS')"),
            std::vector<std::string>{GetParam().expected});
  // The record's 7 must survive under the new name: the pass renames, it does not rebuild the
  // data.
  EXPECT_EQ(Rows(p.target, "SELECT * FROM PRESET_DEFS"), std::vector<std::string>{"1|7|x"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, Categorie,
                         ::testing::Values(CategorieRow{"Capitalised", "Categorie", "ID,category_id,var_name"},
                                           CategorieRow{"UpperCase", "CATEGORIE", "ID,category_id,var_name"},
                                           CategorieRow{"AlreadyCurrent", "category_id", "ID,category_id,var_name"},
                                           CategorieRow{"Unrelated", "category", "ID,category,var_name"}),
                         kRowName);
// clang-format on

TEST(Lookups, NoTargetFileDoesNothing) {
  // No OldTarget was written, so the target file does not exist; both passes must leave it missing
  // and report nothing.
  DbPlant p(Start::Standalone, {"M1"});
  p.db->CategorieNachCategoryID();
  p.db->VarNameInQuelleErsetzen("a", "b");
  EXPECT_FALSE(std::filesystem::exists(p.target));
  EXPECT_EQ(p.plant.dispatcher->failuresReported(), 0);
}

TEST(Lookups, TargetWithoutPresetDefsIsReportedUnderTheProcedureName) {
  // Silent start sends failures to the error log only, which is read back below.
  DbPlant p(Start::Silent, {"M1"});
  MakeDb(p.target, "CREATE TABLE other (a INTEGER)");
  p.db->CategorieNachCategoryID();
  p.db->VarNameInQuelleErsetzen("a", "b");
  const std::string log = ReadFile(p.plant.errorLog);
  // The same missing table is logged differently per pass: CategorieNachCategoryID with number
  // 3265, VarNameInQuelleErsetzen with -1 and readable words naming the file.
  EXPECT_NE(log.find("/ CategorieNachCategoryID (Nr. 3265)"), std::string::npos) << log;
  EXPECT_NE(log.find("/ VarNameInQuelleErsetzen (Nr. -1) :The database file '" + p.target +
                     "' has no table PRESET_DEFS"),
            std::string::npos)
      << log;
  // SQLite's own message is also kept in the log.
  EXPECT_NE(log.find("SQLite: no such table: PRESET_DEFS"), std::string::npos) << log;
}

}  // namespace
}  // namespace tq::test
