// Engine, database, statement, table definition and transaction, written once over whichever
// connection the file's kind calls for.
#include <filesystem>
#include <fstream>
#include <utility>

#include "internal.hpp"
#include "open_odbc.hpp"
#include "sqlite_connection.hpp"
#include "tq/pathnames.hpp"

namespace tq::engine {

// Raises a Failure with the given number and source. With a connection, the description gains its
// path: "X failed" on "a.db" becomes "X failed in 'a.db'". The detail is moved into the failure's
// detail field unchanged.
[[noreturn]] void ThrowEngine(const Connection* c, std::int32_t number, const char* source,
                              const std::string& what, std::string detail) {
  Failure f{number, source, c ? what + " in '" + c->path + "'" : what};
  f.detail = std::move(detail);
  throw f;
}

[[noreturn]] void ThrowQuery(const Connection* c, std::int32_t number, const char* source,
                             const std::string& what, const std::string& query) {
  // The text is planned again only to word the message. A text the planner rejects must not
  // replace the failure being raised, so it falls back to an empty plan, which later reads as "a
  // query".
  const OpenPlan plan = [&] {
    try {
      return PlanRecordset(query);
    } catch (const Failure&) {
      return OpenPlan{};
    }
  }();
  // A whole-table plan means the text was only a table name, short enough to write into the
  // description itself.
  if (plan.wholeTable) ThrowEngine(c, number, source, what + " (" + query + ")");
  // For example, "SELECT * FROM T WHERE x = 1" gives "(a query on the table T)" and the detail
  // "Query: SELECT * FROM T WHERE x = 1".
  const std::string table =
      plan.table.empty() ? std::string("a query") : "a query on the table " + plan.table;
  ThrowEngine(c, number, source, what + " (" + table + ")", "Query: " + query);
}

// No connection is at hand here, so the path is written into the description directly, together
// with the value's type name.
[[noreturn]] void ThrowUnstorable(const std::string& path, const Value& v) {
  throw Failure{failure_number::kTypeMismatch, kRecordsetSource,
                "Data type conversion error: a " + std::string(v.TypeName()) +
                    " value cannot be stored in '" + path + "'"};
}

// Reads only the digits right after the first "(": "TEXT(50)" gives 50, while "TEXT( 50)" and
// "TEXT" give 0.
std::int32_t DeclaredSize(std::string_view type) {
  auto open = type.find('(');
  if (open == std::string::npos) return 0;
  std::int32_t n = 0;
  for (std::size_t i = open + 1; i < type.size() && type[i] >= '0' && type[i] <= '9'; ++i) {
    // Once n passes 100000000 no further digit is taken, so n stays at most 1000000009, below the
    // int32 limit.
    if (n > 100000000) break;
    n = n * 10 + (type[i] - '0');
  }
  return n;
}

// For example, table T with column a of type "TEXT(50)" and column b of empty type gives CREATE
// TABLE "T" ("a" TEXT(50), "b"); an empty type leaves the column untyped.
std::string SqliteCreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    sql += QuoteIdentifier(columns[i].name);
    if (!columns[i].type.empty()) sql += " " + columns[i].type;
  }
  return sql + ")";
}

// --- Statement -------------------------------------------------------------------------------

Statement::Statement(std::shared_ptr<Connection> c, std::unique_ptr<StatementImpl> s)
    : conn_(std::move(c)), impl_(std::move(s)) {}
Statement::Statement(Statement&&) noexcept = default;
// The statement goes before the connection it was prepared on.
Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    impl_ = std::move(o.impl_);
    conn_ = std::move(o.conn_);
  }
  return *this;
}
// The implementation is released inside the body, while conn_ still holds the connection, whatever
// order the members are destroyed in.
Statement::~Statement() { impl_.reset(); }

void Statement::Bind(int index, const Value& v) { impl_->Bind(index, v, true); }
void Statement::BindView(int index, const Value& v) { impl_->Bind(index, v, false); }
void Statement::BindText(int index, std::string_view text) { impl_->BindText(index, text); }
void Statement::BindCell(int index, const ValueCells::Cell& cell, const ValueCells& cells) {
  impl_->BindCell(index, cell, cells);
}
bool Statement::Step() { return impl_->Step(); }
int Statement::ColumnCount() const { return impl_->ColumnCount(); }
std::string Statement::ColumnName(int i) const { return impl_->ColumnName(i); }
Value Statement::Column(int i) const { return impl_->Column(i); }
ValueCells::Cell Statement::ColumnCell(int i, ValueCells& cells) const {
  return impl_->ColumnCell(i, cells);
}
void Statement::Reset() { impl_->Reset(); }

// Executes one step for a statement whose rows are not wanted, ignoring the step's result. Reset
// runs on success and on failure alike, so the statement can be bound and run again.
void Statement::Run() {
  try {
    Step();
  } catch (...) {
    Reset();
    throw;
  }
  Reset();
}

// --- Database --------------------------------------------------------------------------------

namespace {

// Statement parameters count from 1, so texts[0] binds to parameter 1; each text is bound as a
// string value.
void BindAll(Statement& s, const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i)
    s.Bind(static_cast<int>(i + 1), Value::String(texts[i]));
}

}  // namespace

Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

// Every member below goes through here. After Close, or after being moved from, each call throws
// kClosed instead of touching a null connection.
Connection& Database::Require() const {
  if (!conn_)
    throw Failure{engine_error::kClosed, kDatabaseSource,
                  "Object invalid or no longer set: the database is closed"};
  return *conn_;
}

const std::string& Database::Path() const { return Require().path; }

// Statements and other objects that share the connection keep it alive; only this database's
// reference is dropped.
void Database::Close() { conn_.reset(); }

Statement Database::Prepare(const std::string& sql) {
  return Statement(conn_, Require().Prepare(sql));
}

void Database::Execute(const std::string& sql) { Require().Execute(sql); }

std::string Database::Quote(std::string_view name) const { return Require().Quote(name); }

bool Database::RowKeys() const { return Require().RowKeys(); }

Statement Database::PrepareInsert(const std::string& table,
                                  const std::vector<std::string>& columns) {
  return Prepare(InsertText(Require(), table, columns));
}

Statement Database::PrepareUpdateByKey(const std::string& table,
                                       const std::vector<std::string>& set) {
  Connection& c = Require();
  // The update's last parameter is the rowid, so a connection without row keys cannot serve it.
  // The check runs before any SQL is prepared.
  if (!c.RowKeys()) {
    ThrowEngine(&c, engine_error::kOdbc, kDatabaseSource,
                "The records of the table " + table + " have no key to be written by");
  }
  return Prepare(UpdateByKeyText(c, table, set));
}

Statement Database::PrepareUpdateWhereEqual(const std::string& table, const std::string& set,
                                            const std::string& where) {
  return Prepare(UpdateWhereEqualText(Require(), table, set, where));
}

void Database::ReleaseMemory() { Require().ReleaseMemory(); }

void Database::KeepFewPages() { Require().KeepFewPages(); }

Storage Database::StorageOf(const std::string& declaredType) {
  return Require().StorageOf(declaredType);
}

bool Database::InTransaction() const { return Require().InTransaction(); }

std::vector<std::string> Database::TableDefNames() { return Require().TableNames(); }

// The definition shares the connection and uses the name as the connection resolves it, so its
// fields and later changes refer to the stored table.
TableDef Database::TableDefs(const std::string& name) {
  TableDef t;
  t.conn_ = conn_;
  t.name_ = Require().RealTableName(name);
  t.fields_ = TableDef::ReadFields(conn_, t.name_);
  return t;
}

void Database::DeleteTableDef(const std::string& name) {
  Connection& c = Require();
  c.DropTable(c.RealTableName(name));
}

// Require is called only to refuse a closed database. The definition returned has no connection,
// so fields appended to it stay in memory until AppendTableDef.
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
  std::vector<ColumnInfo> columns;
  columns.reserve(d.fields_.size());
  for (const Field& f : d.fields_) columns.push_back({f.name_, f.type_, f.size_});
  // The table is created before the definition and its fields are attached; if creation throws,
  // they stay detached and unchanged.
  c.CreateTable(d.name_, columns);
  d.conn_ = conn_;
  // Attached fields send later renames to the database through Field::SetName.
  for (Field& f : d.fields_) {
    f.conn_ = conn_;
    f.table_ = d.name_;
  }
}

// Column 0 of a keyed plan is the rowid, so names and cells start at index 1. A keyed table of
// three fields gives four columns and three names, and each record stores one rowid plus three
// cells.
Recordset Database::OpenRecordset(const std::string& tableOrQuery, RecordsetMode mode) {
  Connection& c = Require();
  OpenPlan plan = c.Plan(tableOrQuery);
  Statement s = Prepare(plan.sql);
  BindAll(s, plan.parameters);
  Recordset r;
  r.conn_ = conn_;
  r.query_ = tableOrQuery;
  r.table_ = plan.table;
  r.storage_ = mode;
  int first = plan.keyed ? 1 : 0;
  r.keyed_ = plan.keyed;
  int n = s.ColumnCount();
  r.names_.reserve(static_cast<std::size_t>(n - first));
  for (int i = first; i < n; ++i) r.names_.push_back(s.ColumnName(i));
  // Only Full mode on a whole table can ask the connection for the table's size in advance.
  if (mode == RecordsetMode::Full && plan.wholeTable) {
    // Room for every record at once: growing the cells step by step would copy them all over
    // again and again.
    const Connection::Extent e = c.ExtentOf(plan.table);
    r.rowids_.reserve(e.records);
    r.cells_.reserve(e.records * r.names_.size());
    r.values_.ReserveTexts(e.textBytes);
  }
  // Statement exposes no ColumnInteger, so the rows are read through its implementation.
  StatementImpl& rows = *s.impl_;
  while (rows.Step()) {
    // In the other modes every row is still stepped through to the end, but nothing is kept.
    if (mode != RecordsetMode::Full) continue;
    // An unkeyed record set stores 0 as each record's rowid.
    r.rowids_.push_back(first ? rows.ColumnInteger(0) : 0);
    for (int i = first; i < n; ++i) r.cells_.push_back(rows.ColumnCell(i, r.values_));
  }
  return r;
}

void Database::PrepareRecordset(const std::string& tableOrQuery) {
  // The prepared statement is dropped at once; nothing is bound or read.
  Prepare(Require().Plan(tableOrQuery).sql);
}

RecordReader Database::ReadRecords(const std::string& tableOrQuery) {
  OpenPlan plan = Require().Plan(tableOrQuery);
  Statement s = Prepare(plan.sql);
  BindAll(s, plan.parameters);
  // For a keyed plan, first is 1, so the reader hides the rowid column from its field indexes.
  return RecordReader(std::move(s), plan.keyed ? 1 : 0);
}

RecordReader Database::ReadColumns(const std::string& table,
                                   const std::vector<std::string>& columns) {
  Connection& c = Require();
  // With row keys, columns A and B on T give SELECT rowid, A, B FROM T ORDER BY rowid, with names
  // as c.Quote writes them. Without row keys it is SELECT A, B FROM T, with no order asked for.
  std::string sql = c.RowKeys() ? "SELECT rowid" : "SELECT ";
  for (std::size_t i = 0; i < columns.size(); ++i)
    sql += (i || c.RowKeys() ? ", " : "") + c.Quote(columns[i]);
  sql += " FROM " + c.Quote(table);
  // An index that covers the columns could give another order.
  if (c.RowKeys()) sql += " ORDER BY rowid";
  return RecordReader(Prepare(sql), c.RowKeys() ? 1 : 0);
}

// --- RecordReader ----------------------------------------------------------------------------

RecordReader::RecordReader(Statement s, int first) : stmt_(std::move(s)), first_(first) {
  // The names skip the rowid column when first is 1, so field index 0 is always the first real
  // field.
  int n = stmt_.ColumnCount();
  names_.reserve(static_cast<std::size_t>(n - first));
  for (int i = first; i < n; ++i) names_.push_back(stmt_.ColumnName(i));
}

// All names are searched for an exact match before any case-blind match. With names {"id", "ID"},
// a lookup of "ID" gives 1, not 0.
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

// read_ counts the records stepped onto; it serves as the key when there is no rowid column.
bool RecordReader::Next() {
  if (!stmt_.Step()) return false;
  ++read_;
  return true;
}

Value RecordReader::Get(std::int32_t i) const { return stmt_.Column(i + first_); }

ValueCells::Cell RecordReader::GetCell(std::int32_t i, ValueCells& cells) const {
  return stmt_.ColumnCell(i + first_, cells);
}

// A keyed reader gives the record's rowid; any other gives the count of records read so far, the
// current one included.
std::int64_t RecordReader::Key() const { return first_ ? stmt_.impl_->ColumnInteger(0) : read_; }

// --- TableDef and Field ----------------------------------------------------------------------

std::vector<Field> TableDef::ReadFields(const std::shared_ptr<Connection>& c,
                                        const std::string& table) {
  std::vector<Field> fields;
  for (ColumnInfo& column : c->Columns(table)) {
    Field f;
    f.conn_ = c;
    f.table_ = table;
    f.name_ = std::move(column.name);
    f.type_ = std::move(column.type);
    f.size_ = column.size;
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

// An attached definition adds the column in the database and rereads all fields, so fields_ shows
// what the table now holds. A detached one only collects fields, refusing with failure 3191 a name
// already present in any letter case.
void TableDef::AppendField(const Field& field) {
  if (conn_) {
    conn_->AddColumn(name_, {field.name_, field.type_, field.size_});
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
  // A detached definition keeps its in-memory fields as they are.
  if (!conn_) return;
  fields_ = ReadFields(conn_, name_);
}

void Field::SetName(const std::string& name) {
  // The database rename runs first, so if it throws, the field keeps its old name.
  if (conn_) conn_->RenameColumn(table_, name_, name);
  name_ = name;
}

// --- Transaction -----------------------------------------------------------------------------

Transaction::Transaction(Database& db, bool lockNow) : conn_(db.conn_) {
  // If Begin throws, the constructor does not complete and no destructor runs, so nothing is
  // rolled back.
  db.Require().Begin(lockNow);
}

// The source is left without a connection, so only one of the two objects will roll back or
// commit.
Transaction::Transaction(Transaction&& o) noexcept : conn_(std::move(o.conn_)) {}

Transaction::~Transaction() {
  // Unless Commit succeeded first, leaving scope undoes the transaction.
  if (conn_) conn_->Rollback();
}

void Transaction::Commit() {
  if (!conn_) return;
  // conn_ is cleared only after Commit returns, so a commit that throws still leads to a rollback
  // in the destructor.
  conn_->Commit();
  conn_.reset();
}

// --- Engine ----------------------------------------------------------------------------------

namespace {

// The kind of database a file holds, told by its first bytes.
enum class FileKind { Empty, Jet, Other };

// Reads up to 32 bytes. A missing or unreadable file yields nothing and counts as Empty.
FileKind KindOf(const std::string& path) {
  char head[32] = {};
  std::ifstream in(tq::PathFromUtf8(path), std::ios::binary);
  in.read(head, sizeof head);
  if (in.gcount() == 0) return FileKind::Empty;
  // The buffer is zero-filled, so a file shorter than 19 bytes compares zeros here and is Other,
  // never Jet.
  const std::string_view signature(head + 4, 15);
  if (signature == "Standard Jet DB" || signature == "Standard ACE DB") return FileKind::Jet;
  return FileKind::Other;
}

// Everything else is left to SQLite, which knows its own header and refuses a foreign file.
std::shared_ptr<Connection> OpenSqliteFile(const std::string& path,
                                           std::chrono::milliseconds busyTimeout) {
  // With the ODBC route switched on, none of the header checks below run.
  if (Engine::SqliteThroughOdbc()) return OpenSqliteThroughOdbc(path, busyTimeout);
  auto c = SqliteConnection::Open(path, false, busyTimeout);
  // Reading the schema makes SQLite read the file's header, so a foreign or damaged file is found
  // here rather than at a later statement.
  int rc = sqlite3_exec(c->db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  // Masking with 0xFF takes the primary result code, so extended codes of the same class match as
  // well.
  if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) {
    throw Failure{
        engine_error::kNotADatabase, kEngineSource,
        "The file '" + path + "' is not an SQLite database (" + sqlite3_errmsg(c->db) + ")."};
  }
  if (rc != SQLITE_OK)
    ThrowSqliteWhile(*c, rc, kEngineSource, "the list of its tables cannot be read");
  return c;
}

// A function-local static is set up on first use and holds one setting for the whole process.
bool& ThroughOdbc() {
  static bool through = false;
  return through;
}

bool& RowKeys() {
  // Row keys stay on until SetSqliteRowKeys turns them off.
  static bool rowKeys = true;
  return rowKeys;
}

}  // namespace

void Engine::SetSqliteThroughOdbc(bool through) { ThroughOdbc() = through; }
bool Engine::SqliteThroughOdbc() { return ThroughOdbc(); }
void Engine::SetSqliteRowKeys(bool rowKeys) { RowKeys() = rowKeys; }
bool Engine::SqliteRowKeys() { return RowKeys(); }

bool Engine::IsJetFile(const std::string& path) { return KindOf(path) == FileKind::Jet; }

void Engine::CreateJetDatabase(const std::string& path) {
  std::error_code ec;
  // If the check itself fails (ec set), the path counts as absent and creation goes ahead.
  if (std::filesystem::exists(path, ec)) {
    throw Failure{engine_error::kAlreadyExists, kEngineSource,
                  "Database already exists: '" + path + "'."};
  }
  CreateJet(path);
}

Database Engine::CreateDatabase(const std::string& path) {
  std::error_code ec;
  // Refusing an existing path keeps any existing file, database or not, from being opened as a new
  // one.
  if (std::filesystem::exists(tq::PathFromUtf8(path), ec)) {
    throw Failure{engine_error::kAlreadyExists, kEngineSource,
                  "Database already exists: '" + path + "'."};
  }
  Database db(SqliteConnection::Open(path, true, busyTimeout_));
  // Writes the header, so the new file is a database and not an empty file.
  db.Execute("PRAGMA user_version = 0; VACUUM");
  return db;
}

Database Engine::OpenDatabase(const std::string& path) {
  std::error_code ec;
  // Directories, and paths whose status cannot be read, also fail this test and are reported as
  // not found.
  if (path.empty() || !std::filesystem::is_regular_file(tq::PathFromUtf8(path), ec)) {
    throw Failure{engine_error::kFileNotFound, kEngineSource,
                  "Could not find file '" + path + "'."};
  }
  switch (KindOf(path)) {
    case FileKind::Empty:
      // A file that SQLite would take for an empty database is a torn or foreign file here.
      throw Failure{engine_error::kNotADatabase, kEngineSource,
                    "The file '" + path + "' is not an SQLite database (the file is empty)."};
    case FileKind::Jet: return Database(OpenJet(path, busyTimeout_));
    case FileKind::Other: return Database(OpenSqliteFile(path, busyTimeout_));
  }
  // Reached only if KindOf returns a value outside the three kinds; it keeps every path through
  // the function returning.
  return Database(OpenSqliteFile(path, busyTimeout_));
}

}  // namespace tq::engine
