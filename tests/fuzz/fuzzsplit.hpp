// Splits a fuzz input into fields: the first byte chooses an operation, then NUL-separated
// fields; the last field takes the rest of the input (NUL bytes included). Easy to write seed
// files by hand: printf 'W[S]\0k\0v\0file...'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tq::fuzz {

struct Fields {
  std::uint8_t op = 0;
  std::vector<std::string> parts;  // `count` fields; missing ones are empty
};

inline Fields Split(const std::uint8_t* data, std::size_t size, std::size_t count) {
  Fields f;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (!in.empty()) {
    f.op = static_cast<std::uint8_t>(in.front());
    in.remove_prefix(1);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 == count) {
      f.parts.emplace_back(in);
      in = {};
      break;
    }
    std::size_t nul = in.find('\0');
    f.parts.emplace_back(in.substr(0, nul));
    in = nul == std::string_view::npos ? std::string_view{} : in.substr(nul + 1);
  }
  return f;
}

// Stops the run with a message libFuzzer keeps beside the crashing input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

}  // namespace tq::fuzz
