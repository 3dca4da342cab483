// The program's own thin database layer: engine, database, record set, table definition, field,
// prepared statement and transaction. It is the only code that knows SQLite or ODBC; the preset
// database procedures use nothing else to reach a database file, and do not know which kind of
// file they got: the engine opens an SQLite file with SQLite, a Jet (Access) file through ODBC
// and the Access driver where the system has one.
//
// Query texts are Jet SQL as the preset procedures build them; on SQLite files the layer runs
// that dialect with Jet's results (double-quoted literals are strings, text comparisons against
// literals ignore letter case, a closing ";" is accepted). Native statements (Prepare, Execute)
// are in the file's own dialect. Every failure is thrown as a tq::Failure naming the file and,
// where there is one, the query.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tq/failure.hpp"
#include "tq/value.hpp"
#include "tq/value_cells.hpp"

namespace tq::engine {

// Failure sources, one per kind of object, as DAO names its components.
inline constexpr const char* kEngineSource = "DAO.DBEngine";
inline constexpr const char* kDatabaseSource = "DAO.Database";
inline constexpr const char* kRecordsetSource = "DAO.Recordset";
inline constexpr const char* kTableDefSource = "DAO.TableDef";

// Failure numbers the layer raises itself (Jet's numbers; their home is tq/house.hpp). Failures
// reported by SQLite carry the negated SQLite extended result code instead (for example -26 for
// "not a database").
namespace engine_error = failure_number::db;

// Letter case as Jet compares text: ASCII letters and the letters of Windows-1252 (in UTF-8).
// Bytes that are not valid UTF-8 are kept as they are.
std::string FoldCase(std::string_view text);                 // to lower case
std::string UpperCase(std::string_view text);                // to upper case
void AppendFolded(std::string& out, std::string_view text);  // FoldCase(text) added to `out`
// True when both texts are equal ignoring letter case as above.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Translates a Jet SQL text into SQLite SQL: double-quoted and single-quoted literals become
// SQLite string literals compared without letter case, [names] become quoted identifiers, a
// closing ";" is dropped. Throws a failure (kSyntax) for an unterminated literal.
std::string TranslateJetSql(std::string_view jet);

// A name written as an SQLite identifier: between double quotes, each double quote doubled.
std::string QuoteIdentifier(std::string_view name);

struct Connection;    // an open file, shared by a database and the objects it made
class StatementImpl;  // a prepared statement of the file's implementation

// A prepared native statement of the file's dialect (not Jet SQL). Move-only; finalized on
// destruction.
class Statement {
 public:
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();
  // Binds parameter `index` (1-based): empty/null → NULL, numbers, booleans as -1/0, text.
  void Bind(int index, const Value& value);
  // The same without copying a text: `value` must stay alive and unchanged until Reset.
  void BindView(int index, const Value& value);
  void BindText(int index, std::string_view text);  // likewise: a text, not copied
  // BindView of the value a cell of `cells` holds, without making the Value.
  void BindCell(int index, const ValueCells::Cell& cell, const ValueCells& cells);
  // Runs to the next row; true when a row is available, false when done. Throws on failure.
  bool Step();
  int ColumnCount() const;
  std::string ColumnName(int i) const;
  Value Column(int i) const;  // NULL → empty; integer → Long/LongLong; real → Double; text
  // Column(i) as a cell of `cells`, without a Value made on the way: for reading many rows.
  ValueCells::Cell ColumnCell(int i, ValueCells& cells) const;
  // Makes the statement ready to run again and clears its bindings.
  void Reset();
  // Runs a statement that gives no rows (an INSERT or UPDATE) and resets it, also when it fails.
  void Run();

 private:
  friend class Database;
  friend class Recordset;
  friend class RecordReader;
  Statement(std::shared_ptr<Connection> c, std::unique_ptr<StatementImpl> s);
  std::shared_ptr<Connection> conn_;
  std::unique_ptr<StatementImpl> impl_;
};

// A field of a table definition. Attached fields (from an existing table) rename the column
// when their name is written; fields made by CreateField are detached until appended.
class Field {
 public:
  const std::string& Name() const { return name_; }
  // Renames the column of an existing table (throws on failure, the old name stays); on a
  // detached field only the name changes.
  void SetName(const std::string& name);
  // The declared column type, copied verbatim ("TEXT(50)", "INTEGER", "DOUBLE", "" ...).
  const std::string& Type() const { return type_; }
  // The size written in the declared type's parentheses, 0 when there is none.
  std::int32_t Size() const { return size_; }

 private:
  friend class TableDef;
  friend class Database;
  std::shared_ptr<Connection> conn_;  // null while detached
  std::string table_;
  std::string name_;
  std::string type_;
  std::int32_t size_ = 0;
};

// A table definition: an existing table (from Database::TableDefs) or a new one (from
// Database::CreateTableDef) that exists only in memory until Database::AppendTableDef.
class TableDef {
 public:
  const std::string& Name() const { return name_; }
  // A detached field; `type` is a declared column type used verbatim, `size` is informational.
  Field CreateField(const std::string& name, const std::string& type, std::int32_t size) const;
  std::vector<Field>& Fields() { return fields_; }
  std::int32_t FieldCount() const { return static_cast<std::int32_t>(fields_.size()); }
  // New definition: adds the field to the list. Existing table: adds the column to the table.
  void AppendField(const Field& field);
  // Re-reads the field list of an existing table; nothing for a new definition.
  void RefreshFields();

 private:
  friend class Database;
  static std::vector<Field> ReadFields(const std::shared_ptr<Connection>& c,
                                       const std::string& table);
  std::shared_ptr<Connection> conn_;  // null for a definition not yet appended
  std::string name_;
  std::vector<Field> fields_;
};

// How a record set holds records. AppendOnly serves filling a table: the existing records are
// still read once (so opening fails where a full open fails) but not kept, and added records
// are written without being kept: the set stays empty, at its end, whatever is added.
enum class RecordsetMode { Full, AppendOnly };

// What a field keeps of the values stored in it, by its declared type.
enum class Storage {
  Unknown,  // a type the file cannot say
  Any,      // every value as it is (an SQLite field declared without a type)
  Text,     // texts as they are; numbers become texts
  Numeric,  // numbers as they are (SQLite's INTEGER and NUMERIC); number-like texts become numbers
  Real,     // numbers as floating point (SQLite's REAL; Jet's SINGLE, DOUBLE and CURRENCY)
  Whole,    // whole numbers, a fraction rounded away (Jet's BYTE, SHORT, LONG and COUNTER)
};

// The records of a table or of a single-table SELECT, read completely when opened (so
// RecordCount is the full count at once), in table order unless the query orders them.
// Edits reach the table by the record's key (SQLite's rowid); where the file gives records none
// (Jet), by the values the record was read with. Move-only; keeps its connection alive until
// closed.
class Recordset {
 public:
  Recordset(Recordset&&) noexcept;
  Recordset& operator=(Recordset&&) noexcept;
  ~Recordset();

  bool Eof() const;
  std::int32_t RecordCount() const;
  void MoveFirst();                  // kNoCurrentRecord on an empty record set
  void MoveNext();                   // kNoCurrentRecord when already at the end
  void Move(std::int32_t position);  // to a 0-based position; kNoCurrentRecord outside

  void AddNew();  // starts a new record; fields read and written go to its buffer
  void Edit();    // starts editing the current record (kNoCurrentRecord at the end)
  // Stores the new or edited record (kUpdateWithoutEdit when neither was started).
  void Update();
  // Drops the new or edited record without storing it; nothing when neither was started.
  void CancelUpdate();

  std::int32_t FieldCount() const { return static_cast<std::int32_t>(names_.size()); }
  const std::string& FieldName(std::int32_t i) const;  // kItemNotFound outside
  // Position of a field by name, letter case ignored; kItemNotFound when there is none.
  std::int32_t FieldIndex(std::string_view name) const;
  Value Get(std::int32_t i) const;  // the current record (or the edit buffer)
  Value Get(std::string_view name) const;
  void Set(std::int32_t i, Value value);  // only while adding or editing
  void Set(std::string_view name, Value value);
  void Close();
  // The table the records are written to; empty for a read-only query.
  const std::string& Table() const { return table_; }
  // The key of the record at a 0-based position: the base table's rowid where the file has one
  // and the record set can be written, else the 1-based position, which in a whole table opened
  // by its name is the record's place in table order.
  std::int64_t KeyAt(std::int32_t position) const;
  // The 0-based position of the current record (RecordCount() at the end).
  std::int32_t AbsolutePosition() const;

 private:
  friend class Database;
  Recordset() = default;
  using Cell = ValueCells::Cell;
  enum class Mode { None, Edit, AddNew };
  std::size_t Count() const { return rowids_.size(); }
  Value Load(std::size_t record, std::size_t field) const;
  // Stores `values` as record `record`; record Count() adds one (its rowid pushed before).
  void Store(std::size_t record, const std::vector<Value>& values);
  struct Writer {
    bool insert;
    std::vector<std::int32_t> columns;
    std::vector<char> nulls;  // keyless updates: per field, whether the record held NULL
    Statement statement;
  };
  Statement& WriteStatement(bool insert, const std::vector<std::int32_t>& columns,
                            const std::vector<char>& nulls);
  // Writes the fields of buffer_ listed in columns_: as a new record, or to the current record
  // (by `rowid`, or without keys by its values).
  void Write(bool insert, std::int64_t rowid);
  void Require() const;
  std::shared_ptr<Connection> conn_;
  std::string query_;
  std::string table_;  // empty: read-only
  std::vector<std::string> names_;
  bool keyed_ = false;                // the records carry their rowid
  std::vector<std::int64_t> rowids_;  // per record: the base table's rowid (0: none)
  std::vector<Cell> cells_;           // FieldCount() cells per record
  ValueCells values_;                 // the cells' texts
  std::int32_t pos_ = 0;
  Mode mode_ = Mode::None;
  std::vector<Value> buffer_;
  std::vector<char> dirty_;            // per field: assigned since AddNew or Edit
  std::vector<std::int32_t> columns_;  // the dirty columns of the record being stored
  std::vector<Writer> writers_;        // cached by kind and column set
  RecordsetMode storage_ = RecordsetMode::Full;
};

// The records of a table or query read one at a time, in the order a record set would hold
// them, without keeping them: for a single pass over many records. Reads fail exactly where
// opening the same text as a record set fails. Move-only.
class RecordReader {
 public:
  const std::vector<std::string>& FieldNames() const { return names_; }
  // Position of a field by name as Recordset::FieldIndex finds it; -1 when there is none.
  std::int32_t FieldIndex(std::string_view name) const;
  // Moves to the next record; false at the end. Throws on failure.
  bool Next();
  Value Get(std::int32_t i) const;  // field i of the current record
  // The same as a cell of `cells` (see Statement::ColumnCell).
  ValueCells::Cell GetCell(std::int32_t i, ValueCells& cells) const;
  // The current record's key: the base table's rowid where the file has one and the records
  // can be written, else the record's 1-based place in the order read (for a whole table,
  // table order).
  std::int64_t Key() const;

 private:
  friend class Database;
  RecordReader(Statement s, int first);
  Statement stmt_;
  int first_ = 0;          // 1 when column 0 is the rowid
  std::int64_t read_ = 0;  // records read so far
  std::vector<std::string> names_;
};

class Transaction;

// An open database file. Move-only; closes the file when destroyed (objects made from it keep
// the connection alive until they are closed too).
class Database {
 public:
  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  const std::string& Path() const;
  // Opens a table by name, or a Jet SQL SELECT text (see TranslateJetSql).
  Recordset OpenRecordset(const std::string& tableOrQuery,
                          RecordsetMode mode = RecordsetMode::Full);
  // Prepares what OpenRecordset runs without reading a record: throws where opening fails for
  // the text itself (an unknown table or field, a syntax error), but not where reading does.
  void PrepareRecordset(const std::string& tableOrQuery);
  // The same records without holding them (see RecordReader).
  RecordReader ReadRecords(const std::string& tableOrQuery);
  // The fields `columns` of every record of `table`, in table order, with their keys.
  RecordReader ReadColumns(const std::string& table, const std::vector<std::string>& columns);
  // The table definitions' names in creation order (SQLite's own tables left out).
  std::vector<std::string> TableDefNames();
  TableDef TableDefs(const std::string& name);   // kItemNotFound when there is none
  void DeleteTableDef(const std::string& name);  // kItemNotFound when there is none
  void RefreshTableDefs() {}                     // SQLite's schema is always current
  TableDef CreateTableDef(const std::string& name) const;
  // Creates the table with the definition's fields in order (kNoFields when it has none).
  void AppendTableDef(TableDef& definition);
  // A native statement of the file's dialect (not Jet SQL).
  Statement Prepare(const std::string& sql);
  // A table or field name as the file's native statements write it.
  std::string Quote(std::string_view name) const;
  // True when records have a key statements can name them by (SQLite files); false for Jet
  // tables, whose records are found by their values.
  bool RowKeys() const;
  // Native statements that write records, parameters bound in order. An insert of `columns`:
  Statement PrepareInsert(const std::string& table, const std::vector<std::string>& columns);
  // The fields `set` of the record whose key (RecordReader::Key) is the last parameter; only
  // where RowKeys().
  Statement PrepareUpdateByKey(const std::string& table, const std::vector<std::string>& set);
  // The field `set` of every record whose field `where` equals the second parameter, texts
  // compared as Jet compares them (letter case ignored).
  Statement PrepareUpdateWhereEqual(const std::string& table, const std::string& set,
                                    const std::string& where);
  // Gives back the memory the connection keeps for the pages it has read, where the file's
  // engine can; nothing else changes.
  void ReleaseMemory();
  // Keeps only a few of the pages read from now on, where the file's engine can: for a
  // connection that reads each page of a large table once.
  void KeepFewPages();
  // How the file stores a value in a field of `declaredType` (see Storage).
  Storage StorageOf(const std::string& declaredType);
  void Execute(const std::string& sql);
  // True while a transaction begun on this database is open.
  bool InTransaction() const;
  void Close();

 private:
  friend class Engine;
  friend class Transaction;
  friend class TableDef;
  friend class Field;
  friend class Recordset;
  explicit Database(std::shared_ptr<Connection> c) : conn_(std::move(c)) {}
  Connection& Require() const;
  std::shared_ptr<Connection> conn_;
};

// A write transaction: rolled back on destruction unless committed. With `lockNow` it takes
// the file's write lock when it begins (waiting as any write does), so none of its writes can
// find the file locked by another connection later.
class Transaction {
 public:
  explicit Transaction(Database& db, bool lockNow = false);
  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  void Commit();

 private:
  std::shared_ptr<Connection> conn_;
};

// The engine object: opens existing database files for reading and writing.
class Engine {
 public:
  // How long a statement on a connection opened here waits for another connection's lock
  // before it fails as busy. The program always waits this long; tests that only probe a lock
  // pass a shorter wait.
  static constexpr std::chrono::milliseconds kBusyTimeout{5000};
  explicit Engine(std::chrono::milliseconds busyTimeout = kBusyTimeout)
      : busyTimeout_(busyTimeout) {}

  // Opens an SQLite file with SQLite and a Jet file (its first bytes say "Standard Jet DB" or
  // "Standard ACE DB") through ODBC and the Access driver; where the system has no Access
  // driver a Jet file fails with kNotADatabase, saying so. Fails with kFileNotFound when no file
  // exists at `path`, with kNotADatabase when the file is no database (an empty file, anything
  // else), and with the implementation's code when it cannot be opened. Never creates a file.
  Database OpenDatabase(const std::string& path);
  // Creates a new, empty SQLite database file (for templates, tests and benchmarks); fails when
  // something already exists at `path`.
  Database CreateDatabase(const std::string& path);

  // Creates a new, empty Jet (Access 2000 format) database file through the Access driver's
  // setup function, trying the drivers in the order OpenDatabase does; fails naming the drivers
  // tried where none is installed, and on systems without the Access driver. For the check of
  // the Jet path on a user's machine.
  static void CreateJetDatabase(const std::string& path);

  // Before the database file at `path` is replaced by another file: brings every committed
  // change in its journal into the file and, when no other program has the file open, removes
  // its write-ahead log and the log's index, as closing the last connection does. Does nothing
  // when the file has no journal beside it; a file that cannot be opened or is busy is left as
  // it is. Never fails: whatever it leaves, RemoveJournals deals with after the replacement.
  void SettleJournal(const std::string& path);
  // After the database file at `path` has been replaced: removes the journal files of the
  // replaced database that are still beside it (another program had it open). The next reader
  // of the new file would take them for the new file's own and apply the old database's pages
  // to it. Throws std::filesystem::filesystem_error when one cannot be removed.
  static void RemoveJournals(const std::string& path);

  // True when the file at `path` begins as a Jet (Access) database does, whether or not this
  // system can open it; false for a missing or unreadable file.
  static bool IsJetFile(const std::string& path);

  // For tests and benchmarks only: while set, SQLite files are opened through ODBC and the
  // SQLite ODBC driver instead of directly, so that the ODBC layer runs the same work as the
  // SQLite layer. The program never sets it.
  static void SetSqliteThroughOdbc(bool through);
  static bool SqliteThroughOdbc();
  // For tests only: while false, SQLite files opened through ODBC are addressed as Jet files
  // are, without row keys, so the build takes the ways it takes on a Jet file.
  static void SetSqliteRowKeys(bool rowKeys);
  static bool SqliteRowKeys();

 private:
  std::chrono::milliseconds busyTimeout_;
};

}  // namespace tq::engine
