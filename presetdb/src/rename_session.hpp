// The renaming of var_name values during one build: one connection to the target database,
// one transaction, and a lookup from the case-folded name to the records that carry it, so
// each rename costs what it changes instead of a scan of the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "key_index.hpp"
#include "tq/engine.hpp"
#include "tq/failure.hpp"
#include "tq/presetdb.hpp"

namespace tq {

class PresetDatabase::RenameSession {
 public:
  // `keep`: the renames may wait in memory (see Keeps).
  explicit RenameSession(bool keep) : keep_(keep) {}
  // Renames every record whose var_name equals `from` (letter case ignored) to `to`, with the
  // results of the one-query-per-call form: renames apply in call order, failures of opening
  // the file or its table are reported on every call.
  void Rename(PresetDatabase& owner, Procedure& proc, const std::string& from,
              const std::string& to);
  // After the last rename of the build: frees the lookup by name, which only Rename uses. What
  // waits, and Shown, RenamedByKey and Finish, stay. Rename must not be called again.
  void EndRenaming();
  // True when the renames wait in memory instead of being written as they are made: the session
  // holds the file's write lock, so nothing else can change the table meanwhile.
  bool Keeps() const { return started_ && keeping_; }
  // Shows the waiting renames in `table`, the target's PRESET_DEFS opened whole since: Shown
  // then gives each renamed record's new name, as if the renames had been written. Fails when
  // the table has no var_name field.
  void ShowIn(const engine::Recordset& table);
  // The new name of the record at `position` of the table shown when a rename waits for it,
  // else nullptr: the record keeps the name it was read with.
  const Value* Shown(std::int32_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= shown_.size()) return nullptr;
    const std::int32_t name = shown_[static_cast<std::size_t>(position)];
    return name < 0 ? nullptr : &newNames_[static_cast<std::size_t>(name)];
  }
  // The same for the record of the target's PRESET_DEFS with `key` (as a record reader of the
  // whole table gives it), without a table shown.
  const Value* RenamedByKey(std::int64_t key) const;
  // Writes the renames that wait, commits them and closes the connection (throws when the
  // commit fails). A failed write is reported under `proc`; without one, not at all.
  void Finish(Procedure* proc);
  // Closes the connection without writing what waits: for a target the new database replaces.
  void Discard();
  // Closes the connection before the target is replaced, keeping what waits: a connection that
  // outlived the replacement would leave the old file's journal beside the new one. Finish still
  // writes what waits, through a new connection, should the replacement fail; the target is
  // then unlocked between the two, for as long as the copy took.
  void Release();

 private:
  void Start(PresetDatabase& owner);
  // A rename written to the record with `key`.
  void Write(Procedure* proc, std::int64_t key, const Value& name);
  // A rename written to every record whose name is `from`: where records have no key.
  void WriteAll(Procedure* proc, const Value& from, const Value& to);
  bool keep_ = false;
  bool keeping_ = false;
  bool started_ = false;
  bool present_ = false;
  PresetDatabase* owner_ = nullptr;
  std::string path_;  // the target, for a connection after Release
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
    std::int64_t key;  // the record's key (see RecordReader::Key)
    std::int32_t next;
    std::int32_t renamedTo = -1;  // while renames wait: the record's new name in newNames_
  };
  std::vector<Value> newNames_;
  // Without record keys the renames are written as the calls made them: while they wait, each
  // call that renamed records, with its old name and its new one in newNames_.
  struct Call {
    Value from;
    std::int32_t to;
  };
  std::vector<Call> calls_;
  std::vector<std::int32_t> shown_;  // per record of the table shown: its new name, or -1
  std::size_t GroupOf(std::string_view key);
  std::string key_;  // the case-folded names of the current call, kept for its storage
  presetdb::KeyIndex byName_;
  std::vector<Group> groups_;
  std::vector<Row> rows_;
};

}  // namespace tq
