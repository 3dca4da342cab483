// What the engine's sources share: the connection object and the failure helpers.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "tq/engine.hpp"

namespace tq::engine {

struct Connection {
  ::sqlite3* db = nullptr;
  std::string path;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // sqlite3_close_v2 defers the close until the last statement is finalized.
  ~Connection() { sqlite3_close_v2(db); }
};

// A failure carrying SQLite's extended code (negated), its message and our context.
[[noreturn]] void ThrowSqlite(const Connection& c, int rc, const char* source,
                              std::string_view context);
// A failure the layer raises itself (Jet numbers), naming the file.
[[noreturn]] void ThrowEngine(const Connection* c, std::int32_t number, const char* source,
                              const std::string& what);

// The SQLite SELECT that opens a record set, with the base table's rowid as column 0, and the
// base table (empty when the query's records cannot be written back).
struct OpenPlan {
  std::string sql;
  std::string table;
  bool wholeTable = false;  // a table opened by its name: every record, in table order
};
OpenPlan PlanRecordset(std::string_view tableOrQuery);

// Position of a field by name as DAO finds it: the exact name first, then ignoring letter case;
// -1 when there is none.
std::int32_t FindField(const std::vector<std::string>& names, std::string_view name);

int JetCollation(void*, int n1, const void* a, int n2, const void* b);
inline constexpr const char* kCollationName = "JETNOCASE";

}  // namespace tq::engine
