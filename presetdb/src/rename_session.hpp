// The renaming of var_name values during one build: one connection to the target database,
// one transaction, and a lookup from the case-folded name to the records that carry it, so
// each rename costs what it changes instead of a scan of the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/engine.hpp"
#include "tq/failure.hpp"
#include "tq/presetdb.hpp"
#include "key_index.hpp"

namespace tq {

class PresetDatabase::RenameSession {
 public:
  // Renames every record whose var_name equals `from` (letter case ignored) to `to`, with the
  // results of the one-query-per-call form: renames apply in call order, failures of opening
  // the file or its table are reported on every call.
  void Rename(PresetDatabase& owner, Procedure& proc, const std::string& from, const std::string& to);
  // Commits the renames and closes the connection (throws when the commit fails).
  void Finish();

 private:
  void Start(PresetDatabase& owner, Procedure& proc);
  bool started_ = false;
  bool present_ = false;
  std::optional<Failure> failure_;
  std::optional<engine::Database> db_;
  std::optional<engine::Transaction> tx_;
  std::optional<engine::Statement> update_;
  // The records per case-folded name: each name leads to a group, a chain of records in the
  // order they answer to it. A name whose records moved on keeps an empty group.
  struct Group {
    std::int32_t head = -1;
    std::int32_t tail = -1;
  };
  struct Row {
    std::int64_t rowid;
    std::int32_t next;
  };
  std::size_t GroupOf(std::string_view key);
  std::string key_;  // the case-folded names of the current call, kept for its storage
  presetdb::KeyIndex byName_;
  std::vector<Group> groups_;
  std::vector<Row> rows_;
};

}  // namespace tq
