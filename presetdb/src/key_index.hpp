// A map from text keys to numbers for the build's record lookups, laid out flat: the keys sit
// one after another in one text and the slots in one array, so a lookup reads one slot and one
// key instead of following a bucket, a node and a separately allocated key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tq::presetdb {

class KeyIndex {
 public:
  // The number stored for `key`, or nullptr.
  std::int64_t* Find(std::string_view key) {
    return Lookup(key, std::hash<std::string_view>{}(key), false);
  }
  // The number stored for `key`; a new key is stored with `value` first.
  std::int64_t& Insert(std::string_view key, std::int64_t value) {
    std::int64_t* slot = Lookup(key, std::hash<std::string_view>{}(key), true);
    if (inserted_) *slot = value;
    return *slot;
  }
  std::size_t Size() const { return used_; }
  // Room for `keys` keys without growing on the way.
  void Reserve(std::size_t keys) {
    std::size_t size = slots_.empty() ? 1024 : slots_.size();
    while (size < 2 * keys + 2) size *= 2;
    if (size > slots_.size()) Grow(size);
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = kEmpty;
    std::int64_t value = 0;
  };

  std::int64_t* Lookup(std::string_view key, std::uint64_t hash, bool insert) {
    inserted_ = false;
    if (insert && (used_ + 1) * 2 > slots_.size()) Grow(slots_.empty() ? 1024 : slots_.size() * 2);
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash & mask);; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.length == kEmpty) {
        if (!insert) return nullptr;
        s.hash = hash;
        s.offset = static_cast<std::uint32_t>(keys_.size());
        s.length = static_cast<std::uint32_t>(key.size());
        keys_.append(key);
        ++used_;
        inserted_ = true;
        return &s.value;
      }
      if (s.hash == hash && std::string_view(keys_).substr(s.offset, s.length) == key)
        return &s.value;
    }
  }

  void Grow(std::size_t size) {  // a power of two
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.length == kEmpty) continue;
      std::size_t i = static_cast<std::size_t>(s.hash & mask);
      while (slots_[i].length != kEmpty) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::string keys_;
  std::size_t used_ = 0;
  bool inserted_ = false;
};

}  // namespace tq::presetdb
