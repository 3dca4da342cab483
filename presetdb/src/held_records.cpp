// The generated records a build keeps until the take-over has completed them.
#include "held_records.hpp"

#include <utility>

namespace tq::presetdb {

// Sizes the scratch record for `fields` fields and resets each one to hold an empty value. A
// rebuild then fills each field as a text, as a cell of some store, or as a value.
void HeldRecords::RebuiltRecord::Resize(std::size_t fields) {
  holds.assign(fields, Holds::kValue);
  values.assign(fields, Value());
  texts.assign(fields, std::string());
  cells.assign(fields, nullptr);
  stores.assign(fields, nullptr);
}

// A field held as a cell is read through the store that the cell points into, so that store must
// outlive this use of the record.
Value HeldRecords::RebuiltRecord::ValueOf(std::size_t field) const {
  switch (holds[field]) {
    case Holds::kText: return Value::String(texts[field]);
    case Holds::kCell: return stores[field]->Load(*cells[field]);
    case Holds::kValue: break;
  }
  return values[field];
}

Kind HeldRecords::RebuiltRecord::KindOf(std::size_t field) const {
  switch (holds[field]) {
    case Holds::kText: return Kind::String;
    case Holds::kCell: return cells[field]->kind;
    case Holds::kValue: break;
  }
  return values[field].kind();
}

// width_ is read from the table once. Held records use that field count throughout, and CheckField
// relies on it.
HeldRecords::HeldRecords(engine::Database& db, engine::Recordset table)
    : db_(&db), table_(std::move(table)), width_(static_cast<std::size_t>(table_.FieldCount())) {}

void HeldRecords::AddNew() {
  // The record set checks that records can be added and starts its own buffer, which stays
  // unused: the record is built here.
  table_.AddNew();
  // From here on, Set, Get and Update work on buffer_ instead of the table, until Update or
  // UpdateAs ends the record.
  adding_ = true;
  buffer_.assign(width_, Value());
  dirty_.assign(width_, false);
  // The deferred marks are cleared only after a record has used them, so records that never defer
  // pay nothing for them.
  if (anyDeferred_) {
    deferred_.assign(width_, false);
    anyDeferred_ = false;
  }
}

// Only these kinds can be kept in the cell stores. Any other kind makes Set fail with a type
// mismatch. Generation marks a template row plain only when every deferrable value in it passes
// this test.
bool HeldRecords::Storable(const Value& value) {
  const Kind k = value.kind();
  return k == Kind::Empty || k == Kind::Null || value.IsNumber() || k == Kind::String ||
         k == Kind::Boolean;
}

void HeldRecords::Set(std::int32_t field, Value value) {
  if (!adding_) {
    table_.Set(field, std::move(value));  // fails as a record set fails without AddNew
    return;
  }
  // A field outside the table fails the same way the table itself fails.
  CheckField(field);
  if (!Storable(value)) {
    throw Failure{failure_number::kTypeMismatch, engine::kRecordsetSource,
                  "Data type conversion error: a " + std::string(value.TypeName()) +
                      " value cannot be stored in '" + db_->Path() + "'"};
  }
  buffer_[static_cast<std::size_t>(field)] = std::move(value);
  dirty_[static_cast<std::size_t>(field)] = true;
  // A value set after Defer wins, so the field is no longer taken from the recipe.
  if (anyDeferred_) deferred_[static_cast<std::size_t>(field)] = false;
}

void HeldRecords::Defer(std::int32_t field) {
  const auto f = static_cast<std::size_t>(field);
  if (!anyDeferred_) {
    deferred_.assign(width_, false);
    anyDeferred_ = true;
  }
  // A deferred field counts as dirty, so UpdateAs can still treat the record as whole; its value
  // comes from the recipe later.
  dirty_[f] = true;
  deferred_[f] = true;
}

void HeldRecords::Complete(std::uint64_t recipe) {
  if (!anyDeferred_) return;
  // The rebuild fills the shared scratch record and overwrites whatever Rebuilt last left there.
  rebuild_(recipe, scratch_);
  scratchRecord_ = -1;  // not a kept record's
  for (std::size_t f = 0; f < width_; ++f) {
    // Only deferred fields are copied, so values that were Set directly stay as they were.
    if (deferred_[f]) buffer_[f] = scratch_.ValueOf(f);
  }
  deferred_.assign(width_, false);
  anyDeferred_ = false;
}

void HeldRecords::Set(std::string_view field, Value value) {
  Set(IndexOf(field), std::move(value));
}

Value HeldRecords::Get(std::string_view field) const {
  if (!adding_) return table_.Get(field);  // no current record: fails as the record set fails
  return buffer_[static_cast<std::size_t>(IndexOf(field))];
}

std::int32_t HeldRecords::IndexOf(std::string_view field) const {
  // Asked for by the same few names for every record: their places are kept.
  for (const auto& [name, index] : indexes_) {
    if (name == field) return index;
  }
  const std::int32_t found = table_.FieldIndex(field);
  // Only the first eight names are remembered; any later name is looked up in the table each time.
  if (indexes_.size() < 8) indexes_.emplace_back(std::string(field), found);
  return found;
}

void HeldRecords::Update() {
  if (!adding_) {
    table_.Update();  // fails: nothing was started
    return;
  }
  // A whole record has recipe 0 and is not rebuilt. It gets one cell per field, starting at the
  // current end of cells_, so field f sits at first + f.
  records_.push_back(Record{0, static_cast<std::uint32_t>(cells_.size()), false});
  for (std::size_t i = 0; i < width_; ++i) {
    // A field that was never set gets an empty cell and an unassigned mark, so Write leaves it out
    // of the insert.
    cells_.push_back(dirty_[i] ? values_.Store(buffer_[i]) : Cell{});
    assigned_.push_back(dirty_[i]);
  }
  adding_ = false;
  // The record set's started record is dropped: nothing reaches the table until Write.
  table_.CancelUpdate();
}

void HeldRecords::RebuildWith(Rebuild rebuild, std::vector<std::int32_t> kept) {
  rebuild_ = std::move(rebuild);
  scratch_.Resize(width_);
  keptSlot_.assign(width_, -1);
  keptCount_ = 0;
  // Each kept field gets the next slot in the order of `kept`, and a duplicate gets only one. With
  // kept {4, 7, 9}, keptSlot_ becomes 0, 1 and 2 for those fields and -1 everywhere else.
  for (std::int32_t f : kept) {
    table_.FieldName(f);  // a field of the table
    if (keptSlot_[static_cast<std::size_t>(f)] < 0)
      keptSlot_[static_cast<std::size_t>(f)] = static_cast<std::int32_t>(keptCount_++);
  }
  // Values assigned later to non-kept fields of rebuilt records start out empty for each new
  // rebuild function.
  later_.assign(width_, {});
  laterSet_.assign(width_, {});
}

void HeldRecords::UpdateAs(std::uint64_t recipe) {
  // A record is kept as a recipe only if there is a rebuild function and every field is dirty,
  // whether Set or deferred. With width 20 and three kept fields, such a record stores 3 cells
  // instead of 20.
  bool whole = adding_ && rebuild_;
  for (std::size_t i = 0; whole && i < width_; ++i) whole = dirty_[i] != 0;
  if (!whole) {
    // Otherwise the deferred fields are first filled from the recipe, so the whole record that is
    // stored matches what the recipe would build.
    if (adding_) Complete(recipe);
    Update();
    return;
  }
  records_.push_back(Record{recipe, static_cast<std::uint32_t>(cells_.size()), true});
  for (std::size_t i = 0; i < width_; ++i) {
    // Only kept fields are stored, in slot order; every other field comes back from the recipe
    // when it is read or written.
    if (keptSlot_[i] < 0) continue;
    cells_.push_back(values_.Store(buffer_[i]));
    assigned_.push_back(true);
  }
  adding_ = false;
  table_.CancelUpdate();
}

void HeldRecords::ShrinkToFit() {
  records_.shrink_to_fit();
  cells_.shrink_to_fit();
  assigned_.shrink_to_fit();
  values_.ShrinkToFit();
}

std::int32_t HeldRecords::Count() const { return static_cast<std::int32_t>(records_.size()); }

void HeldRecords::CheckField(std::int32_t field) const {
  // The table's own check, with its failure, only for a field outside it: a held record's
  // fields are asked for many times each.
  if (field < 0 || static_cast<std::size_t>(field) >= width_) table_.FieldName(field);
}

void HeldRecords::Check(std::int32_t record, std::int32_t field) const {
  CheckField(field);
  // Records are numbered from 0 to Count() - 1; any other number fails as "Item not found".
  if (record < 0 || record >= Count()) {
    throw Failure{engine::engine_error::kItemNotFound, engine::kRecordsetSource,
                  "Item not found in this collection: held record " + std::to_string(record) +
                      " in '" + db_->Path() + "'"};
  }
}

HeldRecords::Held HeldRecords::HeldCell(std::int32_t record, std::int32_t field) const {
  const Record& r = records_[static_cast<std::size_t>(record)];
  const auto f = static_cast<std::size_t>(field);
  // Fields that were never set in a whole record still have a cell here, an empty one.
  if (!r.rebuilt) return {&cells_[r.first + f], &values_};
  // For a rebuilt record, a value assigned after keeping comes first, then its kept slot. A null
  // result means the field must be rebuilt from the recipe.
  if (!laterSet_[f].empty() && laterSet_[f][static_cast<std::size_t>(record)])
    return {&later_[f][static_cast<std::size_t>(record)], &laterValues_};
  if (keptSlot_[f] >= 0)
    return {&cells_[r.first + static_cast<std::size_t>(keptSlot_[f])], &values_};
  return {nullptr, nullptr};
}

const HeldRecords::RebuiltRecord& HeldRecords::Rebuilt(std::int32_t record) const {
  // Only the last rebuilt record is cached in scratch_, so reading two records by turns rebuilds
  // each of them every time.
  if (scratchRecord_ != record) {
    rebuild_(records_[static_cast<std::size_t>(record)].recipe, scratch_);
    scratchRecord_ = record;
  }
  return scratch_;
}

HeldRecords::Held HeldRecords::CellAt(std::int32_t record, std::int32_t field) const {
  Check(record, field);
  return HeldCell(record, field);
}

Value HeldRecords::ValueAt(std::int32_t record, std::int32_t field) const {
  Check(record, field);
  if (const Held h = HeldCell(record, field); h.cell) return h.store->Load(*h.cell);
  return Rebuilt(record).ValueOf(static_cast<std::size_t>(field));
}

Kind HeldRecords::KindAt(std::int32_t record, std::int32_t field) const {
  Check(record, field);
  if (const Held h = HeldCell(record, field); h.cell) return h.cell->kind;
  return Rebuilt(record).KindOf(static_cast<std::size_t>(field));
}

void HeldRecords::Assign(std::int32_t record, std::int32_t field, const Value& value) {
  engine::ValueCells* store = nullptr;
  Cell& cell = AssignedCell(record, field, store);
  cell = store->Store(value);
}

void HeldRecords::AssignCell(std::int32_t record, std::int32_t field, const Cell& value,
                             const engine::ValueCells& from) {
  engine::ValueCells* store = nullptr;
  Cell& cell = AssignedCell(record, field, store);
  // A cell's payload stands on its own but for a text, which moves into this store.
  cell = value.kind == Kind::String ? store->StoreText(from.Text(value)) : value;
}

HeldRecords::Cell& HeldRecords::AssignedCell(std::int32_t record, std::int32_t field,
                                             engine::ValueCells*& store) {
  Check(record, field);
  const Record& r = records_[static_cast<std::size_t>(record)];
  const auto f = static_cast<std::size_t>(field);
  // A rebuilt record's non-kept field goes into per-field arrays in laterValues_. These arrays are
  // sized to the record count when that field is first assigned.
  if (r.rebuilt && keptSlot_[f] < 0) {
    if (laterSet_[f].empty()) {
      later_[f].resize(records_.size());
      laterSet_[f].resize(records_.size());
    }
    laterSet_[f][static_cast<std::size_t>(record)] = true;
    store = &laterValues_;
    return later_[f][static_cast<std::size_t>(record)];
  }
  // Any other field overwrites its own cell in values_ and becomes assigned, so Write includes it.
  const std::size_t at = r.first + (r.rebuilt ? static_cast<std::size_t>(keptSlot_[f]) : f);
  assigned_[at] = true;
  store = &values_;
  return cells_[at];
}

void HeldRecords::Reserve(std::int32_t records) {
  if (records <= 0) return;
  // With 100 records, width 20 and three kept fields, recipe keeping reserves 300 cells and whole
  // keeping reserves 2,000.
  const std::size_t perRecord = rebuild_ ? keptCount_ : width_;
  records_.reserve(static_cast<std::size_t>(records));
  cells_.reserve(static_cast<std::size_t>(records) * perRecord);
  assigned_.reserve(static_cast<std::size_t>(records) * perRecord);
}

engine::Statement& HeldRecords::InsertFor(const std::vector<std::int32_t>& columns) {
  // Statements are kept per distinct column list and found by a linear search, so records with the
  // same assigned fields share one prepared insert.
  for (Insert& i : inserts_) {
    if (i.columns == columns) return i.statement;
  }
  // The statement the record set's Update writes a new record with.
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (std::int32_t c : columns) names.push_back(table_.FieldName(c));
  inserts_.push_back(Insert{columns, db_->PrepareInsert(table_.Table(), names)});
  return inserts_.back().statement;
}

void HeldRecords::Write(std::int32_t record) {
  // Field 0 only stands in here: the check that matters is the one on the record number.
  Check(record, 0);
  const Record& r = records_[static_cast<std::size_t>(record)];
  columns_.clear();
  for (std::size_t i = 0; i < width_; ++i) {
    // A rebuilt record writes every field; a whole record writes only the fields assigned, whether
    // by Set or later by Assign.
    if (r.rebuilt || assigned_[r.first + i]) columns_.push_back(static_cast<std::int32_t>(i));
  }
  engine::Statement& s = InsertFor(columns_);
  // Parameters are numbered from 1, one per column, in field order.
  int p = 1;
  for (auto c : columns_) {
    // Texts straight from the store or the rebuilt record, which nothing changes until the
    // statement has run.
    const Held h = HeldCell(record, c);
    // When there is no held cell, the value comes from the recipe's rebuild and is bound in the
    // form the rebuilt record holds it.
    if (!h.cell) {
      const RebuiltRecord& rebuilt = Rebuilt(record);
      const auto f = static_cast<std::size_t>(c);
      switch (rebuilt.holds[f]) {
        case RebuiltRecord::Holds::kText: s.BindText(p++, rebuilt.texts[f]); break;
        case RebuiltRecord::Holds::kCell:
          s.BindCell(p++, *rebuilt.cells[f], *rebuilt.stores[f]);
          break;
        case RebuiltRecord::Holds::kValue: s.BindView(p++, rebuilt.values[f]); break;
      }
    } else if (h.cell->kind == Kind::String) {
      s.BindText(p++, h.store->Text(*h.cell));
    } else {
      s.BindCell(p++, *h.cell, *h.store);
    }
  }
  s.Run();
}

}  // namespace tq::presetdb
