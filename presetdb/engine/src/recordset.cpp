// Record sets: the records of a table or query held in memory, written back by their key.
#include "internal.hpp"

namespace tq::engine {

// Holds the records of a table or query in memory as one flat array of cells, with a row key per
// record when the connection keeps keys. The current position runs from 0 to RecordCount, where
// RecordCount means end of file. AddNew or Edit fills a buffer that Set changes and marks dirty.
// Update writes only the dirty fields through a prepared statement cached per shape, then copies
// the buffer into memory when storage_ is Full.
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

// conn_ is empty only after Close or a move, so every checked method fails the same way on a
// closed set.
void Recordset::Require() const {
  if (!conn_)
    throw Failure{engine_error::kClosed, kRecordsetSource,
                  "Object invalid or no longer set: the record set is closed"};
}

bool Recordset::Eof() const {
  Require();
  // The position equal to the count is end of file; with no records that is position 0.
  return pos_ >= static_cast<std::int32_t>(Count());
}

std::int32_t Recordset::RecordCount() const {
  Require();
  return static_cast<std::int32_t>(Count());
}

void Recordset::MoveFirst() {
  Require();
  // mode_ is cleared first, so a move drops a pending AddNew or Edit even when the move then
  // fails.
  mode_ = Mode::None;
  if (Count() == 0)
    ThrowQuery(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record",
               query_);
  pos_ = 0;
}

void Recordset::MoveNext() {
  Require();
  mode_ = Mode::None;
  // Moving from the last record onto end of file is allowed; only a move from end of file fails.
  if (Eof())
    ThrowQuery(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record",
               query_);
  ++pos_;
}

void Recordset::Move(std::int32_t position) {
  Require();
  mode_ = Mode::None;
  if (position < 0 || position >= static_cast<std::int32_t>(Count())) {
    ThrowQuery(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record",
               query_);
  }
  pos_ = position;
}

void Recordset::AddNew() {
  Require();
  if (table_.empty())
    ThrowQuery(conn_.get(), engine_error::kReadOnly, kRecordsetSource,
               "Cannot update; the record set is read-only", query_);
  mode_ = Mode::AddNew;
  // A new record starts with every field Empty and none dirty, so the insert names only the fields
  // Set touched.
  buffer_.assign(names_.size(), Value());
  dirty_.assign(names_.size(), false);
}

void Recordset::Edit() {
  Require();
  if (table_.empty())
    ThrowQuery(conn_.get(), engine_error::kReadOnly, kRecordsetSource,
               "Cannot update; the record set is read-only", query_);
  if (Eof())
    ThrowQuery(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record",
               query_);
  mode_ = Mode::Edit;
  buffer_.resize(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i)
    buffer_[i] = Load(static_cast<std::size_t>(pos_), i);
  dirty_.assign(names_.size(), false);
}

Statement& Recordset::WriteStatement(bool insert, const std::vector<std::int32_t>& columns,
                                     const std::vector<char>& nulls) {
  // The cache key is the kind of write, the written columns and the pattern of null originals, so
  // repeated updates of the same fields prepare one statement.
  for (Writer& w : writers_) {
    if (w.insert == insert && w.columns == columns && w.nulls == nulls) return w.statement;
  }
  std::vector<std::string> set;
  set.reserve(columns.size());
  for (std::int32_t c : columns) set.push_back(names_[static_cast<std::size_t>(c)]);
  std::string sql;
  if (insert) {
    sql = InsertText(*conn_, table_, set);
  } else if (keyed_) {
    sql = UpdateByKeyText(*conn_, table_, set);
  } else {
    std::vector<std::string> where, null;
    // Fields whose original value was null go to the null list and get no bound parameter; the
    // rest are matched by their value.
    for (std::size_t i = 0; i < names_.size(); ++i) (nulls[i] ? null : where).push_back(names_[i]);
    sql = UpdateByValuesText(*conn_, table_, set, where, null);
  }
  Database db(conn_);
  writers_.push_back(Writer{insert, columns, nulls, db.Prepare(sql)});
  return writers_.back().statement;
}

void Recordset::Update() {
  Require();
  if (mode_ == Mode::None) {
    ThrowQuery(conn_.get(), engine_error::kUpdateWithoutEdit, kRecordsetSource,
               "Update or CancelUpdate without AddNew or Edit", query_);
  }
  columns_.clear();
  for (std::size_t i = 0; i < dirty_.size(); ++i) {
    if (dirty_[i]) columns_.push_back(static_cast<std::int32_t>(i));
  }
  bool insert = mode_ == Mode::AddNew;
  // An Edit that changed nothing writes nothing.
  if (!insert && columns_.empty()) {
    mode_ = Mode::None;
    return;
  }
  Write(insert, insert ? 0 : rowids_[static_cast<std::size_t>(pos_)]);
  mode_ = Mode::None;
  // When the set is not held in full, only the database changes and memory stays as it was.
  if (storage_ != RecordsetMode::Full) {
    // The buffer keeps its storage for the next AddNew.
    return;
  }
  if (insert) {
    // Without row keys the slot holds 0, and KeyAt gives the position instead.
    rowids_.push_back(keyed_ ? conn_->LastInsertKey() : 0);
    Store(Count() - 1, buffer_);
    // The position stays where it was before AddNew, as DAO leaves it.
    if (pos_ == static_cast<std::int32_t>(Count()) - 1) ++pos_;
  } else {
    Store(static_cast<std::size_t>(pos_), buffer_);
  }
  buffer_.clear();
}

void Recordset::CancelUpdate() {
  Require();
  mode_ = Mode::None;
}

Value Recordset::Load(std::size_t record, std::size_t field) const {
  // Cells go record by record: with 3 fields, record 2 uses cells 6, 7 and 8, each read back
  // through values_.
  return values_.Load(cells_[record * names_.size() + field]);
}

void Recordset::Store(std::size_t record, const std::vector<Value>& values) {
  // Only a record just appended at the end grows the cells; any other record already has its
  // slots.
  if (record == Count() - 1 && cells_.size() < Count() * names_.size())
    cells_.resize(Count() * names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i)
    cells_[record * names_.size() + i] = values_.Store(values[i]);
}

void Recordset::Write(bool insert, std::int64_t rowid) {
  // Parameters are the written columns in field order, then the row key when editing, at position
  // columns_.size() + 1.
  if (insert || keyed_) {
    Statement& s = WriteStatement(insert, columns_, {});
    int p = 1;
    for (auto c : columns_) s.BindView(p++, buffer_[static_cast<std::size_t>(c)]);
    if (!insert) s.Bind(p, Value::LongLong(rowid));
    s.Run();
    return;
  }
  // Without a key the record is the one holding the values it was read with. Records equal in
  // every field cannot be told apart: each of them takes the edit.
  std::vector<Value> original(names_.size());
  std::vector<char> nulls(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) {
    original[i] = Load(static_cast<std::size_t>(pos_), i);
    // Empty and Null originals count as null and bind nothing, matching the null list
    // WriteStatement builds from the same flags.
    nulls[i] = original[i].IsEmpty() || original[i].kind() == Kind::Null;
  }
  Statement& s = WriteStatement(false, columns_, nulls);
  int p = 1;
  for (auto c : columns_) s.BindView(p++, buffer_[static_cast<std::size_t>(c)]);
  // The non-null originals follow the new values, in field order.
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (!nulls[i]) s.BindView(p++, original[i]);
  }
  s.Run();
}

const std::string& Recordset::FieldName(std::int32_t i) const {
  Require();
  if (i < 0 || i >= FieldCount()) {
    ThrowEngine(conn_.get(), engine_error::kItemNotFound, kRecordsetSource,
                "Item not found in this collection: field " + std::to_string(i));
  }
  return names_[static_cast<std::size_t>(i)];
}

std::int32_t Recordset::FieldIndex(std::string_view name) const {
  Require();
  const std::int32_t i = FindField(names_, name);
  if (i >= 0) return i;
  ThrowQuery(conn_.get(), engine_error::kItemNotFound, kRecordsetSource,
             "Item not found in this collection: field '" + std::string(name) + "'", query_);
}

Value Recordset::Get(std::int32_t i) const {
  // Called for its range check: an index outside 0 to FieldCount - 1 throws item not found.
  FieldName(i);
  // During AddNew or Edit the buffer answers, even at end of file after AddNew.
  if (mode_ != Mode::None) return buffer_[static_cast<std::size_t>(i)];
  if (Eof())
    ThrowQuery(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record",
               query_);
  return Load(static_cast<std::size_t>(pos_), static_cast<std::size_t>(i));
}

Value Recordset::Get(std::string_view name) const { return Get(FieldIndex(name)); }

void Recordset::Set(std::int32_t i, Value value) {
  FieldName(i);
  if (mode_ == Mode::None) {
    ThrowQuery(conn_.get(), engine_error::kUpdateWithoutEdit, kRecordsetSource,
               "Update or CancelUpdate without AddNew or Edit", query_);
  }
  // Other kinds of value are a type mismatch, and the buffer and dirty flags stay unchanged.
  if (value.kind() != Kind::Empty && value.kind() != Kind::Null && !value.IsNumber() &&
      value.kind() != Kind::String && value.kind() != Kind::Boolean) {
    throw Failure{failure_number::kTypeMismatch, kRecordsetSource,
                  "Data type conversion error: a " + std::string(value.TypeName()) +
                      " value cannot be stored in '" + conn_->path + "'"};
  }
  buffer_[static_cast<std::size_t>(i)] = std::move(value);
  dirty_[static_cast<std::size_t>(i)] = true;
}

void Recordset::Set(std::string_view name, Value value) { Set(FieldIndex(name), std::move(value)); }

std::int64_t Recordset::KeyAt(std::int32_t position) const {
  Require();
  if (position < 0 || position >= static_cast<std::int32_t>(Count())) {
    ThrowQuery(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record",
               query_);
  }
  // Without keys a record's key is its 1-based position: position 0 gives 1.
  return keyed_ ? rowids_[static_cast<std::size_t>(position)] : position + 1;
}

std::int32_t Recordset::AbsolutePosition() const {
  Require();
  return pos_;
}

void Recordset::Close() {
  // Close does not call Require, so a second Close does nothing more; the cached statements go
  // before the connection reference.
  writers_.clear();
  rowids_.clear();
  cells_.clear();
  values_.Clear();
  conn_.reset();
}

}  // namespace tq::engine
