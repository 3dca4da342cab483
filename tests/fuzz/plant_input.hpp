// Reads a fuzz input as a stream of choices for the plant target: single bytes that pick from
// tables, and texts that end at a NUL byte. An input that runs out gives 0 and empty texts, so
// every input, however short, describes a whole plant. Seeds can be written with printf:
// printf '\x03\x02Filler\0...'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tq::fuzz {

class PlantInput {
 public:
  PlantInput(const std::uint8_t* data, std::size_t size)
      : in_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t Byte() {
    if (in_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(in_.front());
    in_.remove_prefix(1);
    return b;
  }

  // One of `n` choices (n > 0).
  std::size_t Pick(std::size_t n) { return Byte() % n; }

  template <typename T, std::size_t N>
  const T& From(const T (&table)[N]) {
    return table[Pick(N)];
  }

  // The bytes up to the next NUL (which is consumed), at most `limit` of them.
  std::string Text(std::size_t limit = 300) {
    std::size_t nul = in_.find('\0');
    std::size_t n = nul == std::string_view::npos ? in_.size() : nul;
    std::string out(in_.substr(0, n < limit ? n : limit));
    in_.remove_prefix(nul == std::string_view::npos ? in_.size() : nul + 1);
    return out;
  }

 private:
  std::string_view in_;
};

}  // namespace tq::fuzz
