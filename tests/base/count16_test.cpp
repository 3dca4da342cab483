// The 16-bit loop counter: from first to last, bounds taken once, no wrap at the limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tq/count16.hpp"

namespace tq {
namespace {

TEST(Count16, RunsFromFirstToLastAndEndsAtTheLimit) {
  std::vector<std::int32_t> seen;
  for (std::int16_t i : Count16(32765, 32767)) seen.push_back(i);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{32765, 32766, 32767}));

  std::int64_t passes = 0, sum = 0;
  for (std::int16_t i : Count16(1, 32767)) {
    ++passes;
    sum += i;
  }
  EXPECT_EQ(passes, 32767);
  EXPECT_EQ(sum, std::int64_t{32767} * 32768 / 2);

  EXPECT_EQ(Count16(-32768, 32767).size(), 65536);
  EXPECT_EQ(Count16(1, 0).size(), 0);
  EXPECT_EQ(Count16(1, -5).size(), 0);
  EXPECT_EQ(Count16(7, 7).size(), 1);
}

TEST(Count16, TakesItsBoundsOnceAsTheLoopStarts) {
  std::int16_t last = 3;
  int passes = 0;
  for (std::int16_t i : Count16(1, last)) {
    ++passes;
    last = i;  // as the take-over's walk shortens its count inside the loop
  }
  EXPECT_EQ(passes, 3);
}

}  // namespace
}  // namespace tq
