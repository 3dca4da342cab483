// The same build on both engine layers: SQLite directly, and the same SQLite files through ODBC
// and the SQLite ODBC driver, once with row keys and once addressed as Jet files are, without
// them. The target databases, the messages shown and the error log must be identical, so the
// ODBC layer the Windows program uses for Jet files does the same work, the same way.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.hpp"
#include "rows.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

const std::string kNames = PlatformNameRows();

// An old table whose category field still has its legacy name.
std::string LegacySchema() {
  std::string s = kTargetSchema;
  s.replace(s.find("category_id"), 11, "Categorie");
  return s;
}

struct LayerRow {
  const char* name;
  Start start;
  std::string cfg;                        // the component configuration, "" for the default
  std::function<void(DbPlant&)> prepare;  // the plant's databases
};

// What a build leaves that a user or the HMI can see, with the plant's own folder written as
// <root> so two plants compare.
struct Outcome {
  bool ranToItsEnd = false;
  std::vector<std::string> target;  // every field of every record, in table order
  std::vector<std::string> fields;  // the target table's fields and declared types
  std::vector<std::string> boxes;   // the texts of the message boxes shown
  std::string errorLog;
  int failures = 0;
};

// The message boxes name the error log in upper case.
std::string Rooted(std::string text, const std::string& root) {
  for (const std::string& r : {root, engine::UpperCase(root)}) {
    for (std::size_t at = text.find(r); at != std::string::npos; at = text.find(r, at))
      text.replace(at, r.size(), "<root>");
  }
  return text;
}

enum class Layer { Direct, Odbc, OdbcWithoutRowKeys };

void Use(Layer layer) {
  engine::Engine::SetSqliteThroughOdbc(layer != Layer::Direct);
  engine::Engine::SetSqliteRowKeys(layer != Layer::OdbcWithoutRowKeys);
}

Outcome BuildOn(const LayerRow& row, Layer layer) {
  Use(Layer::Direct);
  DbPlant p(row.start, {"M1", "M2"}, row.cfg);
  row.prepare(p);
  Use(layer);
  Outcome o;
  o.ranToItsEnd = p.Build();
  // Every outcome is read the same way, directly.
  Use(Layer::Direct);
  if (std::filesystem::exists(p.target)) {
    o.target = Rows(p.target, "SELECT * FROM PRESET_DEFS ORDER BY rowid");
    o.fields = Rows(p.target, "SELECT name, type FROM pragma_table_info('PRESET_DEFS')");
  }
  for (const MessageBox& box : p.plant.dialogs.shown)
    o.boxes.push_back(Rooted(box.text, p.plant.root));
  o.errorLog = Rooted(ReadFile(p.plant.errorLog), p.plant.root);
  o.failures = p.plant.dispatcher->failuresReported();
  return o;
}

class BothLayers : public ::testing::TestWithParam<LayerRow> {
 protected:
  void TearDown() override {
    engine::Engine::SetSqliteThroughOdbc(throughOdbc_);
    engine::Engine::SetSqliteRowKeys(rowKeys_);
  }
  const bool throughOdbc_ = engine::Engine::SqliteThroughOdbc();
  const bool rowKeys_ = engine::Engine::SqliteRowKeys();
};

TEST_P(BothLayers, GiveTheSameDatabaseMessagesAndLog) {
#ifdef _WIN32
  GTEST_SKIP() << "The Windows tests run under Wine, whose ODBC functions are stubs";
#endif
  const Outcome direct = BuildOn(GetParam(), Layer::Direct);
  for (const Layer layer : {Layer::Odbc, Layer::OdbcWithoutRowKeys}) {
    SCOPED_TRACE(layer == Layer::Odbc ? "through ODBC" : "through ODBC without row keys");
    const Outcome odbc = BuildOn(GetParam(), layer);
    EXPECT_EQ(odbc.ranToItsEnd, direct.ranToItsEnd);
    EXPECT_EQ(odbc.target, direct.target);
    EXPECT_EQ(odbc.fields, direct.fields);
    EXPECT_EQ(odbc.boxes, direct.boxes);
    EXPECT_EQ(odbc.errorLog, direct.errorLog);
    EXPECT_EQ(odbc.failures, direct.failures);
  }
  EXPECT_FALSE(direct.target.empty() && direct.errorLog.empty()) << "the row shows nothing";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, BothLayers,
    ::testing::Values(
        LayerRow{"StandaloneTakeoverRenamesAndLegacyCategory", Start::Standalone, "",
                 [](DbPlant& p) {
                   p.Template(kNames + TemplateRow(1, 1, "###Var_Name", "1") +
                              TemplateRow(2, 1, "Ärger \"x\"", "2") + TemplateRow(3, 2, "Frac", "3") +
                              TemplateRow(4, 1, "O'Brien", "4", "NULL"));
                   p.OldTarget(TargetRow(1, "M1", "V32_A", "1", "11", "p") +
                                   TargetRow(2, "m1", "ärger \"X\"", "2", "-2.5", "q") +
                                   TargetRow(3, "M2", "Frac", "3.0", "NULL", "NULL") +
                                   TargetRow(4, "M2", "O'Brien", "4", "1e300", "ü"),
                               LegacySchema());
                 }},
        LayerRow{"IntegratedFromTheMachineCopy", Start::Integrated, "",
                 [](DbPlant& p) {
                   p.Template(kNames + TemplateRow(1, 1, "###Var_Name", "1") + TemplateRow(2, 1, "Speed", "2"));
                   p.OldTarget(TargetRow(1, "M1", "Speed", "2", "11", "old"));
                   p.MachineCopy(TargetRow(1, "M1", "Speed", "2", "77", "copy") +
                                 TargetRow(2, "M2", "Studio_A", "1", "5", "s"));
                 }},
        LayerRow{"OldTargetThatIsNoDatabase", Start::Standalone, "",
                 [](DbPlant& p) {
                   p.Template(kNames + TemplateRow(1, 1, "Speed", "1"));
                   WriteFile(p.target, std::string(4096, 'x'));
                 }},
        LayerRow{"DeclaredFieldMissingEndsTheRun", Start::Silent,
                 "ForMachine1=true\r\nForMachine2=true\r\nDataBaseAdditionalFields=unit\r\n",
                 [](DbPlant& p) {
                   p.Template(kNames + TemplateRow(1, 1, "Speed", "1"));
                   p.OldTarget(TargetRow(1, "M1", "Speed", "1", "11", "p"));
                 }}),
    kRowName);
// clang-format on

}  // namespace
}  // namespace tq::test
