// Generation makes room for its records at once; a declared machine count far beyond the
// line's machines (a typo of 32,767 with one machine valid) must not make it ask for memory for
// records it never makes. The largest single request of this test binary is watched through
// the replaceable global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "fixtures.hpp"

namespace {
std::atomic<std::size_t> largestRequest{0};
}  // namespace

void* operator new(std::size_t size) {
  std::size_t seen = largestRequest.load(std::memory_order_relaxed);
  while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// GCC takes the free of a replaced operator delete for a mismatch with the library's new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace tq::test {
namespace {

TEST(Reservation, ManyDeclaredMachinesWithOneValidAskForNoRoomForTheOthers) {
  DbPlant p(Start::Silent, {"M1"});
  std::string rows = PlatformNameRows();
  for (int id = 1; id <= 100; ++id) {
    rows += TemplateRow(id, 1, "###Var_Name" + std::to_string(id), std::to_string(id));
  }
  p.Template(rows);
  // Slots 2 to 32,767 declared without a name; the .cfg makes only machine 1 valid.
  p.plant.env->MachineNames->resize(32768);
  largestRequest = 0;
  ASSERT_TRUE(p.Build());
  EXPECT_EQ(p.Result("count(*)"), std::vector<std::string>{"100"});
  EXPECT_LT(largestRequest.load(), std::size_t{64} << 20)
      << "bytes asked for at once by a build of 100 records";
}

}  // namespace
}  // namespace tq::test
