// What the engine's sources share: the failure helpers and the SQLite dialect's texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "connection.hpp"
#include "tq/engine.hpp"

namespace tq::engine {

// A failure the layer raises itself (Jet numbers), naming the file; `detail` as Failure's.
[[noreturn]] void ThrowEngine(const Connection* c, std::int32_t number, const char* source,
                              const std::string& what, std::string detail = {});
// The same for a failure of a record set opened on `query`: a table name is named in the
// description, a query text is only the detail, with its table named in words.
[[noreturn]] void ThrowQuery(const Connection* c, std::int32_t number, const char* source,
                             const std::string& what, const std::string& query);
// A value of a kind no database field holds (an array, an object...).
[[noreturn]] void ThrowUnstorable(const std::string& path, const Value& value);

// What a statement was doing, in words: "the table X cannot be created", "records cannot be
// added to the table X"... Judged from its first words only; anything it cannot tell gives a
// general phrase rather than a wrong one.
std::string StatementAction(std::string_view sql);

// The SQLite SELECT that opens a record set, with the base table's rowid as column 0; without
// `rowKeys` the same records without their rowid.
OpenPlan PlanRecordset(std::string_view tableOrQuery, bool rowKeys = true);

// The Jet SQL text with each string literal (in double or single quotes) replaced by a "?"
// parameter, its text added to `values`; [names] stay as they are. The Access driver takes
// string constants only in single quotes and no "|" inside one, where DAO takes both quotes
// and any text. Throws a failure (kSyntax) for an unterminated literal.
std::string LiteralsAsParameters(std::string_view jet, std::vector<std::string>& values);

// The native statements that write records, in the connection's dialect, parameters in order.
// An insert of `columns`; with none, a record of default values.
std::string InsertText(const Connection& c, const std::string& table,
                       const std::vector<std::string>& columns);
// The fields `set` of the record whose key is the last parameter (RowKeys only).
std::string UpdateByKeyText(const Connection& c, const std::string& table,
                            const std::vector<std::string>& set);
// The fields `set` of every record whose fields `where` hold the values that follow, and whose
// fields `null` are NULL: a record found by its values, where the file gives it no key.
std::string UpdateByValuesText(const Connection& c, const std::string& table,
                               const std::vector<std::string>& set,
                               const std::vector<std::string>& where,
                               const std::vector<std::string>& null);
// The field `set` of every record whose field `where` equals the second parameter, texts
// compared as Jet compares them.
std::string UpdateWhereEqualText(const Connection& c, const std::string& table,
                                 const std::string& set, const std::string& where);
// SQLite's CREATE TABLE for `columns` in order, each type used verbatim.
std::string SqliteCreateTable(const std::string& table, const std::vector<ColumnInfo>& columns);
// The size written in a declared type's parentheses ("TEXT(50)" → 50), 0 when there is none.
std::int32_t DeclaredSize(std::string_view type);

// Position of a field by name as DAO finds it: the exact name first, then ignoring letter case;
// -1 when there is none.
std::int32_t FindField(const std::vector<std::string>& names, std::string_view name);

// What SQLite keeps in a field of `declaredType`, asked of SQLite itself through `c`. A type
// that is not a plain type name (with sizes) is Unknown: it is never put into a statement.
Storage SqliteStorageOf(Connection& c, const std::string& declaredType);
// The same for a Jet field, by its type's name.
Storage JetStorageOf(std::string_view declaredType);

int JetCollation(void*, int n1, const void* a, int n2, const void* b);
inline constexpr const char* kCollationName = "JETNOCASE";

}  // namespace tq::engine
