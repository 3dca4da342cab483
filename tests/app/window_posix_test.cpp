// The sweep of killed writers' leftovers at start-up, where the running writer's lock is a POSIX
// file lock (flock) held here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rows.hpp"
#include "session.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

struct StartRow {
  const char* name;
  const char* commandLine;
};

// Each start first removes what killed writes of earlier runs left in the folders the program
// writes: files of its temporary pattern that no running writer holds locked. Nothing else.
class LeftoversAtStart : public ::testing::TestWithParam<StartRow> {};

TEST_P(LeftoversAtStart, AreRemovedWhereTheProgramWrites) {
  Session s(GetParam().commandLine);
  s.Machines({"M1"}, {1});
  const std::vector<std::string> leftovers{
      s.plant.programDir + "/.Tarvelquindors_Config.ini.tq-Ab12Cd",
      s.plant.root + "/.R5Arodlog.txt.tq-000000",
      s.plant.root + "/parameter/.Program.ini.tq-zzzzzz",
      s.plant.componentDir + "/.Tarvelquindors.mdb.tq-Q1w2E3",
      s.plant.componentDir + "/.Tarvelquindors.cfg.tq-Q1w2E3"};
  for (const std::string& f : leftovers) WriteFile(f, "left by a killed write");
  const std::vector<std::string> kept{s.plant.root + "/parameter/.Program.ini.tq-HELD00",
                                      s.plant.componentDir + "/.user-notes",
                                      s.plant.root + "/parameter/Program.ini.tq-AAAAAA",
                                      s.plant.root + "/Other/.Program.ini.tq-AAAAAA"};
  for (const std::string& f : kept) WriteFile(f, "kept");
  const int held = ::open(kept[0].c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  s.Start();
  ::close(held);
  for (const std::string& f : leftovers) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  for (const std::string& f : kept) EXPECT_EQ(ReadFile(f), "kept") << f;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Window, LeftoversAtStart,
    ::testing::Values(StartRow{"WindowStart", ""}, StartRow{"SilentStart", "/EXTERNAL SILENT"}),
    kRowName);
// clang-format on

}  // namespace
}  // namespace tq::test
