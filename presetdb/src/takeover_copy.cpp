// Reading the old PRESET_DEFS into the take-over's copy buffer in one pass, without a record set.
#include "takeover_copy.hpp"

#include "tq/failure.hpp"

#include <limits>

namespace tq::presetdb {

std::optional<TakeoverCopy> TakeoverCopy::ReadPlain(
    engine::Database& old, const std::function<const Value*(std::int64_t)>& renamed,
    std::int32_t& fieldCount, std::size_t expectedRows) {
  // The field names from the whole table, prepared but not read; the records are read with
  // only the columns kept, so the engine decodes nothing else.
  const engine::RecordReader fields = old.ReadRecords("PRESET_DEFS");
  const std::vector<std::string>& names = fields.FieldNames();
  fieldCount = static_cast<std::int32_t>(names.size());
  // Every column the snapshot reads must lie within the buffer's columns 0..Fc.
  if (fieldCount < kCopyHighestColumn) return std::nullopt;
  bool hasCategorie = false;
  for (const std::string& n : names) {
    if (engine::UpperCase(n) == "CATEGORIE") hasCategorie = true;
  }
  // Per column of kCopyColumns: its place among the columns read, -1 for one not kept.
  std::array<std::int32_t, std::size(kCopyColumns)> position{};
  std::vector<std::string> columns;
  for (std::size_t k = 0; k < std::size(kCopyColumns); ++k) {
    const char* field = kCopyColumns[k].field;
    const std::int32_t at =
        fields.FieldIndex(field ? field : (hasCategorie ? "categorie" : "category_id"));
    if (at < 0) return std::nullopt;
    position[k] = -1;
    if (Slot(kCopyColumns[k].column) == kNotKept) continue;
    position[k] = static_cast<std::int32_t>(columns.size());
    columns.push_back(names[static_cast<std::size_t>(at)]);
  }
  engine::RecordReader table = old.ReadColumns("PRESET_DEFS", columns);
  // Each page of the old table is read once: the connection need not keep them, and a large
  // build's memory peaks here, with the buffer full.
  Procedure::Quiet().Do([&] { old.KeepFewPages(); });
  TakeoverCopy copy;
  copy.Reserve(expectedRows + 1);
  copy.Resize(1);
  std::size_t row = 0;
  while (table.Next()) {
    if (++row > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
      return std::nullopt;
    copy.Resize(row + 1);
    for (std::size_t k = 0; k < std::size(kCopyColumns); ++k) {
      const int slot = Slot(kCopyColumns[k].column);
      if (slot == kNotKept) continue;
      if (kCopyColumns[k].column == kCopyVarNameColumn) {
        if (const Value* name = renamed(table.Key())) {
          copy.Set(row, slot, *name);
          continue;
        }
      }
      copy.cells_[row * kWidth + static_cast<std::size_t>(slot)] =
          table.GetCell(position[k], copy.values_);
    }
  }
  if (row == 0) return std::nullopt;
  copy.ShrinkToFit();
  return copy;
}

}  // namespace tq::presetdb
