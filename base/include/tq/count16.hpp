// The counted loops of the procedures: "for i = first to last" with a 16-bit counter.
#pragma once

#include <cstdint>

namespace tq {

// The values first, first + 1, ..., last of a 16-bit loop counter, for a range-based for.
//
// The bounds are taken once, when the loop starts, so a body that changes the variable its
// last value came from does not move the end. The counter runs in 32 bits underneath: a loop
// whose last value is 32767 ends after that pass, where a 16-bit counter stepped past it would
// wrap to -32768 and run again without end. A count beyond 16 bits never reaches a loop: it
// fails where it is converted to its 16-bit variable, with that one overflow report.
class Count16 {
 public:
  class Iterator {
   public:
    using value_type = std::int16_t;
    using difference_type = std::int32_t;
    Iterator() = default;
    explicit Iterator(std::int32_t value) : value_(value) {}
    std::int16_t operator*() const { return static_cast<std::int16_t>(value_); }
    Iterator& operator++() {
      ++value_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++value_;
      return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    std::int32_t value_ = 0;
  };

  // No pass at all when last < first.
  Count16(std::int16_t first, std::int16_t last)
      : first_(first), end_(last < first ? first : std::int32_t{last} + 1) {}

  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(end_); }
  // How many passes the loop makes.
  std::int32_t size() const { return end_ - first_; }

 private:
  std::int32_t first_;
  std::int32_t end_;
};

}  // namespace tq
