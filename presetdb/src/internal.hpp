// Helpers shared by the preset database procedures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tq/engine.hpp"
#include "tq/failure.hpp"
#include "tq/presetdb.hpp"
#include "tq/value.hpp"
#include "tq/value_cells.hpp"

namespace tq::presetdb {

inline constexpr char kQuote = '"';
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The 16-bit counters of the procedures: an overflow failure outside -32768..32767.
std::int16_t ToInt16(std::int64_t n);
std::int16_t Next16(std::int16_t n);

// "Object variable not set" when a step that would have produced `o` failed.
template <class T>
T& Need(std::optional<T>& o) {
  if (!o)
    throw Failure{failure_number::kObjectNotSet, kRuntimeSource,
                  "Object variable or With block variable not set"};
  return *o;
}

// A transaction when one can be begun (the writes still go through without one), committed at
// most once. A caller that ends the program part-way commits what it wrote: each write is meant
// to last as soon as it is made. Inside a caller's open transaction it does nothing: the
// writes join that transaction and the caller commits them.
class PendingTransaction {
 public:
  // With `lockNow` the file's write lock is taken at once when it can be; otherwise, or when
  // another program holds it, the transaction takes it with its first write.
  explicit PendingTransaction(engine::Database& db, bool lockNow = false) {
    bool inside = false;
    Procedure::Quiet().Do([&] { inside = db.InTransaction(); });
    if (inside) return;
    if (lockNow) locked_ = Procedure::Quiet().Do([&] { tx_.emplace(db, true); });
    if (!tx_) Procedure::Quiet().Do([&] { tx_.emplace(db); });
  }
  bool Locked() const { return locked_; }
  // Runs `writes`, then commits them, a failed commit reported under `proc`. Writes that end
  // the program are committed quietly before the end goes on.
  template <class Writes>
  void CommitAfter(Procedure& proc, Writes&& writes) {
    try {
      std::forward<Writes>(writes)();
    } catch (const ProgramEnd&) {
      Procedure::Quiet().Do([&] { Commit(); });
      throw;
    }
    proc.Do([&] { Commit(); });
  }
  void Commit() {
    if (!tx_) return;
    engine::Transaction t = std::move(*tx_);
    tx_.reset();
    t.Commit();
  }

 private:
  std::optional<engine::Transaction> tx_;
  bool locked_ = false;
};

// A text placed between double quotes in a Jet query: each quote doubled (Jet's escape).
std::string JetQuote(std::string_view text);

// The numeric value of a Jet numeric literal (blanks around, optional sign, digits with an
// optional fraction and exponent); nullopt for anything else, so no text that is not a plain
// number ever reaches a query unquoted.
std::optional<double> NumericLiteral(std::string_view text);

// Record identity of the take-over: machine_type, var_name (letter case ignored as Jet does)
// and offset_or_bitno (numerically). nullopt when a stored record can never match.
std::optional<std::string> StoredKey(const Value& machineType, const Value& varName,
                                     const Value& offset);
// The key a take-over record's match query looks for; nullopt when that query cannot run.
std::optional<std::string> WantedKey(const Value& machineType, const Value& varName,
                                     const Value& offset);

// A value as it waits in a cell store: the cell and the store that holds its text.
struct StoredValue {
  const engine::ValueCells::Cell& cell;
  const engine::ValueCells& store;
};
// StoredKey and WantedKey of values waiting in cells, built into `key`, which keeps its room:
// false where those give nullopt, the same failures. Texts are folded where they lie.
bool StoredKeyInto(std::string& key, StoredValue machineType, StoredValue varName,
                   StoredValue offset);
bool WantedKeyInto(std::string& key, StoredValue machineType, StoredValue varName,
                   StoredValue offset);

// The match query of one take-over record, exactly as Jet receives it.
std::string MatchQuery(const std::string& addFieldsSql, const Value& machineType,
                       const Value& varName, const Value& offset);

}  // namespace tq::presetdb
