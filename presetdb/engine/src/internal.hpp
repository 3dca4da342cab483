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

// A failure of the statement `sql` carrying SQLite's extended code (negated). The description
// says in words what is wrong with the file and what the statement could not do; the statement
// and SQLite's message are the failure's detail.
[[noreturn]] void ThrowSqlite(const Connection& c, int rc, const char* source,
                              std::string_view sql);
// The same for a step that runs no statement of ours; `action` says in words what failed
// ("it cannot be opened").
[[noreturn]] void ThrowSqliteWhile(const Connection& c, int rc, const char* source,
                                   std::string_view action);
// A failure the layer raises itself (Jet numbers), naming the file; `detail` as Failure's.
[[noreturn]] void ThrowEngine(const Connection* c, std::int32_t number, const char* source,
                              const std::string& what, std::string detail = {});
// The same for a failure of a record set opened on `query`: a table name is named in the
// description, a query text is only the detail, with its table named in words.
[[noreturn]] void ThrowQuery(const Connection* c, std::int32_t number, const char* source,
                             const std::string& what, const std::string& query);

// What a statement was doing, in words: "the table X cannot be created", "records cannot be
// added to the table X"... Judged from its first words only; anything it cannot tell gives a
// general phrase rather than a wrong one.
std::string StatementAction(std::string_view sql);
// What SQLite's extended result code (for its general error, its message; for an input/output
// error, the system's error number) says of the file: "is read-only", "is locked by another
// program", "has no table X"...
std::string SqliteCondition(int rc, std::string_view message, int systemError);
// "The database file '<path>' <condition>: <action>."
std::string DescribeFailure(const std::string& path, int rc, std::string_view message,
                            int systemError, std::string_view action);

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
