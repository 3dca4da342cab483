// Record sets: the records of a table or query held in memory, written back by rowid.
#include "internal.hpp"

namespace tq::engine {

Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

void Recordset::Require() const {
  if (!conn_) throw Failure{engine_error::kClosed, kRecordsetSource, "Object invalid or no longer set: the record set is closed"};
}

bool Recordset::Eof() const {
  Require();
  return pos_ >= static_cast<std::int32_t>(rows_.size());
}

std::int32_t Recordset::RecordCount() const {
  Require();
  return static_cast<std::int32_t>(rows_.size());
}

void Recordset::MoveFirst() {
  Require();
  mode_ = Mode::None;
  if (rows_.empty()) ThrowEngine(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record (" + query_ + ")");
  pos_ = 0;
}

void Recordset::MoveNext() {
  Require();
  mode_ = Mode::None;
  if (Eof()) ThrowEngine(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record (" + query_ + ")");
  ++pos_;
}

void Recordset::Move(std::int32_t position) {
  Require();
  mode_ = Mode::None;
  if (position < 0 || position >= static_cast<std::int32_t>(rows_.size())) {
    ThrowEngine(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record (" + query_ + ")");
  }
  pos_ = position;
}

void Recordset::AddNew() {
  Require();
  if (table_.empty()) ThrowEngine(conn_.get(), engine_error::kReadOnly, kRecordsetSource, "Cannot update; the record set is read-only (" + query_ + ")");
  mode_ = Mode::AddNew;
  buffer_.assign(names_.size(), Value());
  dirty_.assign(names_.size(), false);
}

void Recordset::Edit() {
  Require();
  if (table_.empty()) ThrowEngine(conn_.get(), engine_error::kReadOnly, kRecordsetSource, "Cannot update; the record set is read-only (" + query_ + ")");
  if (Eof()) ThrowEngine(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record (" + query_ + ")");
  mode_ = Mode::Edit;
  buffer_ = rows_[static_cast<std::size_t>(pos_)].values;
  dirty_.assign(names_.size(), false);
}

Statement& Recordset::WriteStatement(bool insert, const std::vector<std::int32_t>& columns) {
  for (Writer& w : writers_) {
    if (w.insert == insert && w.columns == columns) return w.statement;
  }
  std::string sql;
  if (insert) {
    sql = "INSERT INTO " + QuoteIdentifier(table_);
    if (columns.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names, params;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", " : "") + QuoteIdentifier(names_[static_cast<std::size_t>(columns[i])]);
        params += (i ? ", ?" : "?") + std::to_string(i + 1);
      }
      sql += " (" + names + ") VALUES (" + params + ")";
    }
  } else {
    sql = "UPDATE " + QuoteIdentifier(table_) + " SET ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? ", " : "") + QuoteIdentifier(names_[static_cast<std::size_t>(columns[i])]) + " = ?" + std::to_string(i + 1);
    }
    sql += " WHERE rowid = ?" + std::to_string(columns.size() + 1);
  }
  Database db(conn_);
  writers_.push_back(Writer{insert, columns, db.Prepare(sql)});
  return writers_.back().statement;
}

void Recordset::Update() {
  Require();
  if (mode_ == Mode::None) {
    ThrowEngine(conn_.get(), engine_error::kUpdateWithoutEdit, kRecordsetSource, "Update or CancelUpdate without AddNew or Edit (" + query_ + ")");
  }
  columns_.clear();
  for (std::size_t i = 0; i < dirty_.size(); ++i) {
    if (dirty_[i]) columns_.push_back(static_cast<std::int32_t>(i));
  }
  bool insert = mode_ == Mode::AddNew;
  if (!insert && columns_.empty()) {
    mode_ = Mode::None;
    return;
  }
  Statement& s = WriteStatement(insert, columns_);
  int p = 1;
  for (auto c : columns_) s.Bind(p++, buffer_[static_cast<std::size_t>(c)]);
  if (!insert) s.Bind(p, Value::LongLong(rows_[static_cast<std::size_t>(pos_)].rowid));
  try {
    s.Step();
  } catch (...) {
    s.Reset();
    throw;
  }
  s.Reset();
  mode_ = Mode::None;
  if (!keep_) {
    // The buffer keeps its storage for the next AddNew.
    return;
  }
  if (insert) {
    rows_.push_back(Row{sqlite3_last_insert_rowid(conn_->db), std::move(buffer_)});
    // The position stays where it was before AddNew, as DAO leaves it.
    if (pos_ == static_cast<std::int32_t>(rows_.size()) - 1) ++pos_;
  } else {
    rows_[static_cast<std::size_t>(pos_)].values = std::move(buffer_);
  }
  buffer_.clear();
}

const std::string& Recordset::FieldName(std::int32_t i) const {
  Require();
  if (i < 0 || i >= FieldCount()) {
    ThrowEngine(conn_.get(), engine_error::kItemNotFound, kRecordsetSource, "Item not found in this collection: field " + std::to_string(i));
  }
  return names_[static_cast<std::size_t>(i)];
}

std::int32_t Recordset::FieldIndex(std::string_view name) const {
  Require();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return static_cast<std::int32_t>(i);
  }
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (EqualsIgnoringCase(names_[i], name)) return static_cast<std::int32_t>(i);
  }
  ThrowEngine(conn_.get(), engine_error::kItemNotFound, kRecordsetSource,
              "Item not found in this collection: field '" + std::string(name) + "' (" + query_ + ")");
}

Value Recordset::Get(std::int32_t i) const {
  FieldName(i);
  if (mode_ != Mode::None) return buffer_[static_cast<std::size_t>(i)];
  if (Eof()) ThrowEngine(conn_.get(), engine_error::kNoCurrentRecord, kRecordsetSource, "No current record (" + query_ + ")");
  return rows_[static_cast<std::size_t>(pos_)].values[static_cast<std::size_t>(i)];
}

Value Recordset::Get(std::string_view name) const { return Get(FieldIndex(name)); }

void Recordset::Set(std::int32_t i, Value value) {
  FieldName(i);
  if (mode_ == Mode::None) {
    ThrowEngine(conn_.get(), engine_error::kUpdateWithoutEdit, kRecordsetSource, "Update or CancelUpdate without AddNew or Edit (" + query_ + ")");
  }
  if (value.kind() != Kind::Empty && value.kind() != Kind::Null && !value.IsNumber() &&
      value.kind() != Kind::String && value.kind() != Kind::Boolean) {
    throw Failure{failure_number::kTypeMismatch, kRecordsetSource,
                  "Data type conversion error: a " + std::string(value.TypeName()) + " value cannot be stored in '" + conn_->path + "'"};
  }
  buffer_[static_cast<std::size_t>(i)] = std::move(value);
  dirty_[static_cast<std::size_t>(i)] = true;
}

void Recordset::Set(std::string_view name, Value value) { Set(FieldIndex(name), std::move(value)); }

void Recordset::Close() {
  writers_.clear();
  rows_.clear();
  conn_.reset();
}

}  // namespace tq::engine
