// The temporary-file name pattern and what a temporary file does the same on every platform.
#include <random>
#include <utility>

#include "tempname.hpp"
#include "tq/tempfile.hpp"

namespace tq {
namespace {

constexpr std::string_view kMark = ".tq-";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsAlphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool IsTemporaryFileName(std::string_view name) {
  // "." + at least one character of the target's name + ".tq-" + the random part.
  if (name.size() < 2 + kMark.size() + kRandomLength || name.front() != '.') return false;
  const std::string_view tail = name.substr(name.size() - kRandomLength);
  for (const char c : tail) {
    if (!IsAlphanumeric(c)) return false;
  }
  return name.substr(name.size() - kRandomLength - kMark.size(), kMark.size()) == kMark;
}

std::string NewTemporaryFileName(const std::string& targetFileName) {
  static thread_local std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  // Built by appending: GCC 12 at -O3 warns of a false overlap (-Wrestrict) for "." + string.
  std::string name = ".";
  name.append(targetFileName).append(kMark);
  for (std::size_t i = 0; i < kRandomLength; ++i) name += kAlphabet[pick(random)];
  return name;
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      lock_(other.lock_),
      error_(other.error_),
      renamed_(other.renamed_) {
  other.fd_ = other.lock_ = -1;
  other.renamed_ = true;
}

}  // namespace tq
