// Engine, database, statement and transaction over SQLite's C API.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>

#include "internal.hpp"
#include "tq/pathnames.hpp"

namespace tq::engine {

namespace {

std::string SqliteMessage(const Connection& c, int rc) {
  return c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc);
}
int SystemError(const Connection& c) { return c.db ? sqlite3_system_errno(c.db) : 0; }

}  // namespace

[[noreturn]] void ThrowSqlite(const Connection& c, int rc, const char* source,
                              std::string_view sql) {
  const std::string message = SqliteMessage(c, rc);
  Failure f{-rc, source,
            DescribeFailure(c.path, rc, message, SystemError(c), StatementAction(sql))};
  f.detail = "SQLite: " + message + "; statement: " + std::string(sql);
  throw f;
}

[[noreturn]] void ThrowSqliteWhile(const Connection& c, int rc, const char* source,
                                   std::string_view action) {
  const std::string message = SqliteMessage(c, rc);
  Failure f{-rc, source, DescribeFailure(c.path, rc, message, SystemError(c), action)};
  f.detail = "SQLite: " + message;
  throw f;
}

[[noreturn]] void ThrowEngine(const Connection* c, std::int32_t number, const char* source,
                              const std::string& what, std::string detail) {
  Failure f{number, source, c ? what + " in '" + c->path + "'" : what};
  f.detail = std::move(detail);
  throw f;
}

[[noreturn]] void ThrowQuery(const Connection* c, std::int32_t number, const char* source,
                             const std::string& what, const std::string& query) {
  const OpenPlan plan = [&] {
    try {
      return PlanRecordset(query);
    } catch (const Failure&) {
      return OpenPlan{};
    }
  }();
  if (plan.wholeTable) ThrowEngine(c, number, source, what + " (" + query + ")");
  const std::string table =
      plan.table.empty() ? std::string("a query") : "a query on the table " + plan.table;
  ThrowEngine(c, number, source, what + " (" + table + ")", "Query: " + query);
}

// --- Statement -------------------------------------------------------------------------------

Statement::Statement(std::shared_ptr<Connection> c, ::sqlite3_stmt* s, std::string sql)
    : conn_(std::move(c)), stmt_(s), sql_(std::move(sql)) {}

Statement::Statement(Statement&& o) noexcept
    : conn_(std::move(o.conn_)), stmt_(std::exchange(o.stmt_, nullptr)), sql_(std::move(o.sql_)) {}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    sqlite3_finalize(stmt_);
    conn_ = std::move(o.conn_);
    stmt_ = std::exchange(o.stmt_, nullptr);
    sql_ = std::move(o.sql_);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::Bind(int index, const Value& v) { Bind(index, v, true); }

void Statement::BindView(int index, const Value& v) { Bind(index, v, false); }

void Statement::BindText(int index, std::string_view text) {
  const int rc =
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) ThrowSqlite(*conn_, rc, kDatabaseSource, sql_);
}

void Statement::Bind(int index, const Value& v, bool copy) {
  int rc = SQLITE_OK;
  switch (v.kind()) {
    case Kind::Empty:
    case Kind::Null: rc = sqlite3_bind_null(stmt_, index); break;
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::LongLong: rc = sqlite3_bind_int64(stmt_, index, v.AsInteger()); break;
    case Kind::Boolean:  // the platform's true is -1
      rc = sqlite3_bind_int64(stmt_, index, v.AsBoolean() ? -1 : 0);
      break;
    case Kind::Single:
    case Kind::Double: rc = sqlite3_bind_double(stmt_, index, v.AsDouble()); break;
    case Kind::String: {
      const std::string& s = v.AsString();
      rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(),
                               copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
      break;
    }
    default:
      throw Failure{failure_number::kTypeMismatch, kRecordsetSource,
                    "Data type conversion error: a " + std::string(v.TypeName()) +
                        " value cannot be stored in '" + conn_->path + "'"};
  }
  if (rc != SQLITE_OK) ThrowSqlite(*conn_, rc, kDatabaseSource, sql_);
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  ThrowSqlite(*conn_, rc, kDatabaseSource, sql_);
}

void Statement::Run() {
  try {
    Step();
  } catch (...) {
    Reset();
    throw;
  }
  Reset();
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  return n ? n : "";
}

Value Statement::Column(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: {
      sqlite3_int64 n = sqlite3_column_int64(stmt_, i);
      if (n >= std::numeric_limits<std::int32_t>::min() &&
          n <= std::numeric_limits<std::int32_t>::max()) {
        return Value::Long(static_cast<std::int32_t>(n));
      }
      return Value::LongLong(n);
    }
    case SQLITE_FLOAT: return Value::Double(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(stmt_, i);
      int n = sqlite3_column_bytes(stmt_, i);
      return Value::String(p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
                             : std::string());
    }
    default: return Value();
  }
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  // Also drops the texts bound without a copy, which may be gone before the next run.
  sqlite3_clear_bindings(stmt_);
}

// --- Database --------------------------------------------------------------------------------

Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

Connection& Database::Require() const {
  if (!conn_)
    throw Failure{engine_error::kClosed, kDatabaseSource,
                  "Object invalid or no longer set: the database is closed"};
  return *conn_;
}

const std::string& Database::Path() const { return Require().path; }

void Database::Close() { conn_.reset(); }

Statement Database::Prepare(const std::string& sql) {
  Connection& c = Require();
  ::sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(c.db, sql.c_str(), static_cast<int>(sql.size()), &s, &tail);
  if (rc != SQLITE_OK) ThrowSqlite(c, rc, kDatabaseSource, sql);
  Statement st(conn_, s, sql);
  if (!s) ThrowEngine(&c, engine_error::kSyntax, kDatabaseSource, "Empty query", "Query: " + sql);
  if (tail && std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    ThrowEngine(&c, engine_error::kSyntax, kDatabaseSource,
                "Characters found after end of SQL statement", "Query: " + sql);
  }
  return st;
}

void Database::Execute(const std::string& sql) {
  Connection& c = Require();
  char* err = nullptr;
  int rc = sqlite3_exec(c.db, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) ThrowSqlite(c, rc, kDatabaseSource, sql);
}

bool Database::InTransaction() const { return sqlite3_get_autocommit(Require().db) == 0; }

std::vector<std::string> Database::TableDefNames() {
  Statement s = Prepare(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
      "'\\' "
      "ORDER BY rowid");
  std::vector<std::string> names;
  while (s.Step()) names.push_back(s.Column(0).AsString());
  return names;
}

namespace {

std::int32_t SizeOf(const std::string& type) {
  auto open = type.find('(');
  if (open == std::string::npos) return 0;
  std::int32_t n = 0;
  for (std::size_t i = open + 1; i < type.size() && type[i] >= '0' && type[i] <= '9'; ++i) {
    if (n > 100000000) break;
    n = n * 10 + (type[i] - '0');
  }
  return n;
}

// The table's real name (SQLite matches table names without regard to ASCII case); kItemNotFound
// when there is none.
std::string RealTableName(Database& db, const Connection& c, const std::string& name) {
  Statement s = db.Prepare(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  s.Bind(1, Value::String(name));
  if (!s.Step()) {
    ThrowEngine(&c, engine_error::kItemNotFound, kDatabaseSource,
                "Item not found in this collection: no table '" + name + "'");
  }
  return s.Column(0).AsString();
}

}  // namespace

TableDef Database::TableDefs(const std::string& name) {
  std::string real = RealTableName(*this, Require(), name);
  TableDef t;
  t.conn_ = conn_;
  t.name_ = real;
  t.fields_ = TableDef::ReadFields(*this, conn_, real);
  return t;
}

void Database::DeleteTableDef(const std::string& name) {
  Execute("DROP TABLE " + QuoteIdentifier(RealTableName(*this, Require(), name)));
}

TableDef Database::CreateTableDef(const std::string& name) const {
  Require();
  TableDef t;
  t.name_ = name;
  return t;
}

void Database::AppendTableDef(TableDef& d) {
  Connection& c = Require();
  if (d.fields_.empty()) {
    ThrowEngine(&c, engine_error::kNoFields, kTableDefSource,
                "No field defined - cannot append TableDef '" + d.name_ + "'");
  }
  std::string sql = "CREATE TABLE " + QuoteIdentifier(d.name_) + " (";
  for (std::size_t i = 0; i < d.fields_.size(); ++i) {
    if (i) sql += ", ";
    sql += QuoteIdentifier(d.fields_[i].name_);
    if (!d.fields_[i].type_.empty()) sql += " " + d.fields_[i].type_;
  }
  sql += ")";
  Execute(sql);
  d.conn_ = conn_;
  for (Field& f : d.fields_) {
    f.conn_ = conn_;
    f.table_ = d.name_;
  }
}

Recordset Database::OpenRecordset(const std::string& tableOrQuery, RecordsetMode mode) {
  Require();
  OpenPlan plan = PlanRecordset(tableOrQuery);
  Statement s = Prepare(plan.sql);
  Recordset r;
  r.conn_ = conn_;
  r.query_ = tableOrQuery;
  r.table_ = plan.table;
  r.storage_ = mode;
  int first = plan.table.empty() ? 0 : 1;
  int n = s.ColumnCount();
  r.names_.reserve(static_cast<std::size_t>(n - first));
  for (int i = first; i < n; ++i) r.names_.push_back(s.ColumnName(i));
  if (mode == RecordsetMode::Full && plan.wholeTable) {
    // Room for every record at once: growing the cells step by step would copy them all over
    // again and again. SQLite counts a table's records from its pages without reading them.
    Statement count = Prepare("SELECT count(*) FROM " + QuoteIdentifier(plan.table));
    if (count.Step()) {
      const auto records = static_cast<std::size_t>(sqlite3_column_int64(count.stmt_, 0));
      r.rowids_.reserve(records);
      r.cells_.reserve(records * r.names_.size());
      // The file's size bounds the texts of any one table.
      Statement pages =
          Prepare("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
      if (pages.Step())
        r.values_.ReserveTexts(static_cast<std::size_t>(sqlite3_column_int64(pages.stmt_, 0)));
    }
  }
  while (s.Step()) {
    if (mode != RecordsetMode::Full) continue;
    r.rowids_.push_back(first ? sqlite3_column_int64(s.stmt_, 0) : 0);
    // The values Statement::Column gives, stored without making them.
    for (int i = first; i < n; ++i) {
      Recordset::Cell cell;
      // The value object once per field: the column accessors each look the column up again.
      ::sqlite3_value* value = sqlite3_column_value(s.stmt_, i);
      switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER: {
          sqlite3_int64 v = sqlite3_value_int64(value);
          cell.kind = v >= std::numeric_limits<std::int32_t>::min() &&
                              v <= std::numeric_limits<std::int32_t>::max()
                          ? Kind::Long
                          : Kind::LongLong;
          cell.bits = static_cast<std::uint64_t>(v);
          break;
        }
        case SQLITE_FLOAT: {
          double d = sqlite3_value_double(value);
          cell.kind = Kind::Double;
          std::memcpy(&cell.bits, &d, sizeof d);
          break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          const void* p = sqlite3_value_blob(value);
          int bytes = sqlite3_value_bytes(value);
          cell = r.values_.StoreText(
              p ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(bytes))
                : std::string_view());
          break;
        }
        default: break;
      }
      r.cells_.push_back(cell);
    }
  }
  return r;
}

void Database::PrepareRecordset(const std::string& tableOrQuery) {
  Require();
  Prepare(PlanRecordset(tableOrQuery).sql);
}

RecordReader Database::ReadRecords(const std::string& tableOrQuery) {
  Require();
  OpenPlan plan = PlanRecordset(tableOrQuery);
  return RecordReader(Prepare(plan.sql), plan.table.empty() ? 0 : 1);
}

// --- RecordReader ----------------------------------------------------------------------------

RecordReader::RecordReader(Statement s, int first) : stmt_(std::move(s)), first_(first) {
  int n = stmt_.ColumnCount();
  names_.reserve(static_cast<std::size_t>(n - first));
  for (int i = first; i < n; ++i) names_.push_back(stmt_.ColumnName(i));
}

std::int32_t FindField(const std::vector<std::string>& names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<std::int32_t>(i);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (EqualsIgnoringCase(names[i], name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t RecordReader::FieldIndex(std::string_view name) const {
  return FindField(names_, name);
}

bool RecordReader::Next() { return stmt_.Step(); }

Value RecordReader::Get(std::int32_t i) const { return stmt_.Column(i + first_); }

std::int64_t RecordReader::Rowid() const {
  return first_ ? sqlite3_column_int64(stmt_.stmt_, 0) : 0;
}

// --- TableDef and Field ----------------------------------------------------------------------

std::vector<Field> TableDef::ReadFields(Database& db, const std::shared_ptr<Connection>& c,
                                        const std::string& table) {
  Statement s = db.Prepare("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
  s.Bind(1, Value::String(table));
  std::vector<Field> fields;
  while (s.Step()) {
    Field f;
    f.conn_ = c;
    f.table_ = table;
    f.name_ = s.Column(0).Text();
    f.type_ = s.Column(1).Text();
    f.size_ = SizeOf(f.type_);
    fields.push_back(std::move(f));
  }
  return fields;
}

Field TableDef::CreateField(const std::string& name, const std::string& type,
                            std::int32_t size) const {
  Field f;
  f.name_ = name;
  f.type_ = type;
  f.size_ = size;
  return f;
}

void TableDef::AppendField(const Field& field) {
  if (conn_) {
    Database db(conn_);
    db.Execute("ALTER TABLE " + QuoteIdentifier(name_) + " ADD COLUMN " +
               QuoteIdentifier(field.name_) + (field.type_.empty() ? "" : " " + field.type_));
    RefreshFields();
    return;
  }
  for (const Field& f : fields_) {
    if (EqualsIgnoringCase(f.name_, field.name_)) {
      ThrowEngine(nullptr, 3191, kTableDefSource,
                  "Cannot define field more than once: '" + field.name_ + "'");
    }
  }
  fields_.push_back(field);
}

void TableDef::RefreshFields() {
  if (!conn_) return;
  Database db(conn_);
  fields_ = ReadFields(db, conn_, name_);
}

void Field::SetName(const std::string& name) {
  if (conn_) {
    Database db(conn_);
    db.Execute("ALTER TABLE " + QuoteIdentifier(table_) + " RENAME COLUMN " +
               QuoteIdentifier(name_) + " TO " + QuoteIdentifier(name));
  }
  name_ = name;
}

// --- Transaction -----------------------------------------------------------------------------

Transaction::Transaction(Database& db, bool lockNow) : conn_(db.conn_) {
  db.Execute(lockNow ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::Transaction(Transaction&& o) noexcept : conn_(std::move(o.conn_)) {}

Transaction::~Transaction() {
  if (conn_ && !sqlite3_get_autocommit(conn_->db)) {
    sqlite3_exec(conn_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::Commit() {
  if (!conn_) return;
  Database db(conn_);
  db.Execute("COMMIT");
  conn_.reset();
}

// --- Engine ----------------------------------------------------------------------------------

namespace {

// SQLite's allocation statistics take a process-wide lock on every allocation; nothing here
// reads them. The setting only takes before SQLite first initializes itself, so it is made
// once, ahead of the first connection, and later attempts are refused harmlessly.
void ConfigureLibrary() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

void Configure(Connection& c, std::chrono::milliseconds busyTimeout) {
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, static_cast<int>(busyTimeout.count()));
  sqlite3_create_collation(c.db, kCollationName, SQLITE_UTF8, nullptr, JetCollation);
  // A build rewrites whole tables in one transaction: a cache that holds them avoids spilling
  // pages to the file before the commit.
  sqlite3_exec(c.db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
}

}  // namespace

Database Engine::CreateDatabase(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(tq::PathFromUtf8(path), ec)) {
    throw Failure{engine_error::kAlreadyExists, kEngineSource,
                  "Database already exists: '" + path + "'."};
  }
  ConfigureLibrary();
  auto c = std::make_shared<Connection>();
  c->path = path;
  int rc =
      sqlite3_open_v2(path.c_str(), &c->db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) ThrowSqliteWhile(*c, rc, kEngineSource, "it cannot be created");
  Configure(*c, busyTimeout_);
  Database db(std::move(c));
  // Writes the header, so the new file is a database and not an empty file.
  db.Execute("PRAGMA user_version = 0; VACUUM");
  return db;
}

Database Engine::OpenDatabase(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(tq::PathFromUtf8(path), ec)) {
    throw Failure{engine_error::kFileNotFound, kEngineSource,
                  "Could not find file '" + path + "'."};
  }
  ConfigureLibrary();
  auto c = std::make_shared<Connection>();
  c->path = path;
  // A file that SQLite would take for an empty database is a torn or foreign file here.
  char head[32] = {};
  {
    std::ifstream in(tq::PathFromUtf8(path), std::ios::binary);
    in.read(head, sizeof head);
    auto got = in.gcount();
    if (got == 0) {
      throw Failure{engine_error::kNotADatabase, kEngineSource,
                    "The file '" + path + "' is not an SQLite database (the file is empty)."};
    }
    if (std::string_view(head + 4, 15) == "Standard Jet DB" ||
        std::string_view(head + 4, 15) == "Standard ACE DB") {
      throw Failure{engine_error::kNotADatabase, kEngineSource,
                    "The file '" + path +
                        "' is a Microsoft Jet/Access database, not an SQLite database; "
                        "convert it to SQLite."};
    }
  }
  int rc =
      sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) ThrowSqliteWhile(*c, rc, kEngineSource, "it cannot be opened");
  Configure(*c, busyTimeout_);
  rc = sqlite3_exec(c->db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) {
    throw Failure{
        engine_error::kNotADatabase, kEngineSource,
        "The file '" + path + "' is not an SQLite database (" + sqlite3_errmsg(c->db) + ")."};
  }
  if (rc != SQLITE_OK)
    ThrowSqliteWhile(*c, rc, kEngineSource, "the list of its tables cannot be read");
  return Database(std::move(c));
}

namespace {

// The files SQLite keeps beside a database: the write-ahead log, its shared-memory index and
// the rollback journal.
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

}  // namespace

void Engine::SettleJournal(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(tq::PathFromUtf8(path + "-wal"), ec) &&
      !std::filesystem::exists(tq::PathFromUtf8(path + "-journal"), ec))
    return;
  ConfigureLibrary();
  ::sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
          SQLITE_OK &&
      sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
          SQLITE_OK) {
    // Reading recovered the log, or rolled a torn transaction back. No busy handler: with
    // another program reading, the checkpoint copies what it can without waiting for it.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  // The last connection to close removes the log and its index; with another program still
  // connected both stay, empty when the checkpoint got through.
  sqlite3_close_v2(db);
}

void Engine::RemoveJournals(const std::string& path) {
  for (const char* suffix : kJournalSuffixes) {
    // A program still connected to the replaced file keeps using what it has open; only the
    // names go, so no connection to the new file can ever find them.
    std::filesystem::remove(tq::PathFromUtf8(path + suffix));
  }
}

}  // namespace tq::engine
