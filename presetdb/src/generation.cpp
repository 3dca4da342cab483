// Record generation: one copy of the selected template records per valid machine, with IDs,
// machine names and the current platform's variable names filled in.
#include <algorithm>
#include <array>

#include "build_session.hpp"
#include "tq/count16.hpp"

namespace tq {

using presetdb::Need;
using presetdb::Next16;
using presetdb::ToInt16;

namespace {

// A line has at most five machines: room is made for their records at once. A larger declared
// count (a typo such as 32,767 with one machine valid) must not ask for memory for records that
// are never made; should there be more, the records find room as they come.
constexpr std::int32_t kMostMachines = 5;

// The test "part = n" on a template value: the empty value is 0, text must be a number.
bool PartIs(const Value& part, int n) {
  if (part.IsEmpty()) return false;
  return part.AsDouble() == n;
}

const std::string& VarNameFor(const PresetDatabase& db, int platform, const Value& part) {
  std::int64_t p = part.AsInteger();  // the empty value is 0: outside the table
  if (p < 1 || p > PresetDatabase::kParts) throw SubscriptOutOfRange();
  return db.TemplateVarNames[static_cast<std::size_t>(platform)][static_cast<std::size_t>(p)];
}

// Where generated records go: into the table as each is made, or to the records the build
// holds. Either fails as the record set it stands for fails, "Object variable not set" when
// that record set could not be opened.
class NewRecords {
 public:
  NewRecords(std::optional<engine::Recordset>& written, std::optional<presetdb::HeldRecords>& held,
             bool holding)
      : written_(written), held_(held), holding_(holding) {}
  void AddNew() { holding_ ? Need(held_).AddNew() : Need(written_).AddNew(); }
  void Set(std::int32_t field, Value value) {
    holding_ ? Need(held_).Set(field, std::move(value))
             : Need(written_).Set(field, std::move(value));
  }
  void Set(std::string_view field, Value value) {
    holding_ ? Need(held_).Set(field, std::move(value))
             : Need(written_).Set(field, std::move(value));
  }
  Value Get(std::string_view field) const {
    return holding_ ? Need(held_).Get(field) : Need(written_).Get(field);
  }
  void Update() { holding_ ? Need(held_).Update() : Need(written_).Update(); }
  // Update for a record met by no failure: held records keep it as its recipe.
  void UpdateAs(std::uint64_t recipe) {
    holding_ ? Need(held_).UpdateAs(recipe) : Need(written_).Update();
  }
  std::int32_t FieldCount() const {
    return holding_ ? Need(held_).FieldCount() : Need(written_).FieldCount();
  }
  const std::string& FieldName(std::int32_t field) const {
    return holding_ ? Need(held_).FieldName(field) : Need(written_).FieldName(field);
  }
  void Reserve(std::int32_t records) {
    if (holding_) Need(held_).Reserve(records);
  }
  presetdb::HeldRecords* Held() { return holding_ && held_ ? &*held_ : nullptr; }

 private:
  std::optional<engine::Recordset>& written_;
  std::optional<presetdb::HeldRecords>& held_;
  bool holding_;
};

// A recipe: the machine's slot, the template row and the ID of a generated record.
std::uint64_t Recipe(std::int16_t machine, std::int16_t row, std::int16_t id) {
  return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(machine)) << 32) |
         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(row)) << 16) |
         static_cast<std::uint16_t>(id);
}

// The selected template rows, compactly, for building generated records again.
struct TemplateRows {
  std::size_t width = 0;
  std::vector<engine::ValueCells::Cell> cells;
  engine::ValueCells values;
  // Per cell: where "###machine" stands in its text (kNowhere: not at all), found once for all
  // machines; kUnknown for a text too long to say in 16 bits, searched each time.
  static constexpr std::uint16_t kNowhere = 0xFFFF, kUnknown = 0xFFFE;
  std::vector<std::uint16_t> machineAt;
};

constexpr std::string_view kMachineItem = "###machine";

}  // namespace

void PresetDatabase::CreateRecordSets(BuildSession& session, engine::Database& db) {
  Procedure proc(dispatcher_, "CreateRecordSets");
  Dialogs& dialogs = dispatcher_.dialogs();
  // The INI reading reports its own failures; the text is then empty.
  const std::string validText = env_.GetValidMachines();

  std::optional<engine::Recordset> appended, source;
  // Only written to: the generated records are not kept, unless the build holds them for the
  // take-over to complete (see BuildSession::GenerateAndTakeOver).
  const bool holding = session.holding;
  NewRecords target(appended, session.generated, holding);
  proc.Do([&] {
    engine::Recordset table = db.OpenRecordset("PRESET_DEFS", engine::RecordsetMode::AppendOnly);
    if (holding) {
      session.generated.emplace(db, std::move(table));
    } else {
      appended.emplace(std::move(table));
    }
  });
  proc.Do([&] {
    source.emplace(db.OpenRecordset(
        "SELECT Source_PRESET_DEFS.* From Source_PRESET_DEFS ORDER BY Source_PRESET_DEFS.ID"));
  });

  // Template buffer: rows 1..S (row 0 unused), positions 0..F (position F unused).
  std::vector<std::vector<Value>> buffer(1);
  std::int16_t selected = 0, count = 0;
  std::int32_t fieldCount = 0;
  proc.Do([&] { count = ToInt16(Need(source).RecordCount()); });
  proc.Do([&] { fieldCount = Need(source).FieldCount(); });
  if (count > 0) {
    proc.Do([&] { source->MoveFirst(); });
    for ([[maybe_unused]] std::int16_t i : Count16(1, count)) {
      if (proc.TrueOrFailed([&] {
            // Both tests read the record: the condition does not short-circuit.
            bool one = PartIs(source->Get("part"), 1);
            bool two = PartIs(source->Get("part"), 2);
            return one || (two && env_.WithMorePages);
          })) {
        proc.Do([&] { selected = Next16(selected); });
        if (buffer.size() < static_cast<std::size_t>(selected) + 1)
          buffer.resize(static_cast<std::size_t>(selected) + 1);
        std::vector<Value>& row = buffer[static_cast<std::size_t>(selected)];
        row.assign(static_cast<std::size_t>(fieldCount) + 1, Value());
        dialogs.DoEvents();
        for (std::int32_t j = 0; j < fieldCount; ++j) {
          proc.Do([&] { row[static_cast<std::size_t>(j)] = source->Get(j); });
        }
      }
      proc.Do([&] { source->MoveNext(); });
    }
    proc.Do([&] { source->MoveFirst(); });
  }
  source.reset();

  if (selected <= 0) return;

  // Which target positions hold var_name; the target's field list does not change meanwhile.
  std::int32_t targetFields = 0;
  std::vector<bool> isVarName;
  proc.Do([&] { targetFields = target.FieldCount(); });
  for (std::int32_t j = 0; j < targetFields; ++j) {
    isVarName.push_back(engine::UpperCase(target.FieldName(j)) == "VAR_NAME");
  }
  // With records kept as recipes, a field whose value the rebuild gives is only marked as
  // assigned while a record is made, when making its value cannot fail and nothing reads it
  // back: not an identity field (held as a value), not var_name (its rule renames), not part
  // (var_name's rule reads it), each template value one a record can hold. A record that meets
  // a failure after all gets those values made before it is kept whole.
  std::vector<char> deferrable, plainRow;
  presetdb::HeldRecords* held = target.Held();
  if (held) {
    // Without the fields a recipe needs (or room for it) the records are kept whole.
    Procedure::Quiet().Do([&] { KeepRecipes(*held, buffer); });
    if (held->KeepsRecipes() && targetFields <= fieldCount + 1) {
      Procedure::Quiet().Do([&] {
        std::int32_t part = -1;
        Procedure::Quiet().Do([&] { part = held->FieldIndex("part"); });
        deferrable.assign(static_cast<std::size_t>(targetFields), false);
        for (std::int32_t j = 1; j < targetFields; ++j) {
          deferrable[static_cast<std::size_t>(j)] =
              !held->IsKept(j) && !isVarName[static_cast<std::size_t>(j)] && j != part;
        }
        plainRow.assign(buffer.size(), true);
        for (std::size_t r = 1; r < buffer.size(); ++r) {
          for (std::int32_t j = 1; j < targetFields; ++j) {
            if (deferrable[static_cast<std::size_t>(j)] &&
                !presetdb::HeldRecords::Storable(buffer[r][static_cast<std::size_t>(j)]))
              plainRow[r] = false;
          }
        }
      });
    }
  }

  // One transaction for all generated records: the same result as writing each record at
  // once, and a ProgramEnd still keeps what was written.
  presetdb::PendingTransaction tx(db);
  tx.CommitAfter(proc, [&] {
    // The number of the record being generated, counted before it is used: the 32,767th
    // record takes the last ID there is without a step past it. Each record beyond fails that
    // step with its own overflow report and keeps the last ID, as a counter stepped after use
    // would have left it.
    std::int16_t id = 0;
    std::int16_t machines = 0;
    bool haveMachines = proc.Do([&] { machines = env_.MachineUpperBound(); });
    if (holding && haveMachines) {
      Procedure::Quiet().Do(
          [&] { target.Reserve(selected * std::min<std::int32_t>(machines, kMostMachines)); });
    }
    std::string t[2];  // the working pair: var_name with the VisiWin 32 / VisiWin Studio name
    std::string step;  // a replacement's result between two steps
    std::string value;
    // Per template row and platform: var_name with the platform's name put in, and where the
    // machine placeholder then stands, with the name it was made with. Neither depends on the
    // machine: each row's are made once, not once per machine. The texts lie in one store, so
    // the memory goes back whole when generation ends.
    struct Named {
      bool made = false;
      engine::ValueCells::Cell name, text;
      std::size_t machineAt = std::string::npos;
    };
    std::vector<std::array<Named, 2>> named(static_cast<std::size_t>(selected) + 1);
    engine::ValueCells namedTexts;
    for (std::int16_t m : Count16(1, haveMachines ? machines : std::int16_t{0})) {
      if (!proc.TrueOrFailed([&] { return env_.IsMachineValid(m, validText); })) continue;
      const std::string& machine = env_.MachineName(m);  // m lies within the list
      for (std::int16_t r : Count16(1, selected)) {
        dialogs.DoEvents();
        // A record met by no failure is the one its recipe builds again.
        const int failures = dispatcher_.failuresReported();
        const std::vector<Value>& row = buffer[static_cast<std::size_t>(r)];
        proc.Do([&] { target.AddNew(); });
        proc.Do([&] { id = Next16(id); });
        proc.Do([&] { target.Set("ID", Value::Integer(id)); });
        const bool defer = !plainRow.empty() && plainRow[static_cast<std::size_t>(r)] &&
                           held->Adding() && failures == dispatcher_.failuresReported();
        for (std::int32_t j = 1; j < targetFields; ++j) {
          if (defer && deferrable[static_cast<std::size_t>(j)]) {
            held->Defer(j);
            continue;
          }
          const Value* cell = nullptr;
          if (!proc.Do([&] {
                if (static_cast<std::size_t>(j) >= row.size()) throw SubscriptOutOfRange();
                cell = &row[static_cast<std::size_t>(j)];
              })) {
            continue;
          }
          const Value& v = *cell;
          if (v.IsString()) {
            if (isVarName[static_cast<std::size_t>(j)]) {
              for (int k = 0; k <= 1; ++k) {
                Named& n = named[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
                // A failed first step leaves t[k] as the record before left it.
                const bool first = proc.Do([&] {
                  const std::string& name = VarNameFor(*this, k, target.Get("part"));
                  if (!n.made || namedTexts.Text(n.name) != name) {
                    n.made = false;
                    Environment::ReplaceSearchItemInto(step, v.AsString(), "###Var_Name", name);
                    n.machineAt = Environment::SearchItemAt(step, kMachineItem);
                    n.text = namedTexts.StoreText(step);
                    n.name = namedTexts.StoreText(name);
                    n.made = true;
                  }
                });
                if (first) {
                  Environment::ReplaceSearchItemAt(step, namedTexts.Text(n.text), n.machineAt,
                                                   kMachineItem.size(), machine);
                } else {
                  Environment::ReplaceSearchItemInto(step, t[k], kMachineItem, machine);
                }
                Environment::ReplaceSearchItemInto(t[k], step, kMachineItem, machine);
              }
              proc.Do([&] { VarNameInQuelleErsetzen(session, t[0], t[1]); });
              value = t[PlatformIndex == 1 ? 1 : 0];
            } else {
              value = env_.ReplaceSearchItem(v.AsString(), "###machine", machine);
            }
            // `value` is assigned again before its next use: the steps that assign it report
            // their own failures and never leave it unassigned.
            proc.Do([&] { target.Set(j, Value::String(std::move(value))); });
          } else {
            proc.Do([&] { target.Set(j, v); });
          }
        }
        if (proc.Do([&] {
              if (failures == dispatcher_.failuresReported()) {
                target.UpdateAs(Recipe(m, r, id));
              } else {
                if (defer) held->Complete(Recipe(m, r, id));
                target.Update();
              }
            }))
          ++session.made;
      }
    }
  });
  // The records wait for the take-over: they keep no room to grow.
  if (held) held->ShrinkToFit();
}

}  // namespace tq

namespace tq {

// Held records of this generation are kept as recipes: the template rows stay (compactly) with
// them, and a record is built again by the rules of the loop above, as it is built when no
// step fails. The identity fields, var_name among them, stay held as values: the take-over asks
// for them, and only var_name's rule reaches beyond the template row and the machine.
void PresetDatabase::KeepRecipes(presetdb::HeldRecords& held,
                                 const std::vector<std::vector<Value>>& buffer) {
  auto rows = std::make_shared<TemplateRows>();
  rows->width = static_cast<std::size_t>(held.FieldCount());
  for (const std::vector<Value>& row : buffer) {
    for (std::size_t j = 0; j < rows->width; ++j) {
      rows->cells.push_back(j < row.size() ? rows->values.Store(row[j])
                                           : engine::ValueCells::Cell{});
      const engine::ValueCells::Cell& cell = rows->cells.back();
      std::uint16_t at = TemplateRows::kNowhere;
      if (cell.kind == Kind::String) {
        const std::size_t found = Environment::SearchItemAt(rows->values.Text(cell), kMachineItem);
        if (found != std::string::npos)
          at = found < TemplateRows::kUnknown ? static_cast<std::uint16_t>(found)
                                              : TemplateRows::kUnknown;
      }
      rows->machineAt.push_back(at);
    }
  }
  const std::int32_t idField = held.FieldIndex("ID");
  std::vector<std::int32_t> kept;
  std::vector<bool> isKept(rows->width, false);
  for (const char* name : {"machine_type", "var_name", "offset_or_bitno"}) {
    const std::int32_t f = held.FieldIndex(name);
    kept.push_back(f);
    isKept[static_cast<std::size_t>(f)] = true;
  }
  held.RebuildWith(
      [this, rows, idField, isKept](std::uint64_t recipe,
                                    presetdb::HeldRecords::RebuiltRecord& out) {
        const auto m = static_cast<std::int16_t>(static_cast<std::uint16_t>(recipe >> 32));
        const auto r = static_cast<std::size_t>(static_cast<std::uint16_t>(recipe >> 16));
        const auto id = static_cast<std::int16_t>(static_cast<std::uint16_t>(recipe));
        const std::string& machine = env_.MachineName(m);
        for (std::size_t j = 0; j < rows->width; ++j) {
          if (isKept[j] || j == 0) {
            out.SetValue(j, Value());
            continue;
          }
          const engine::ValueCells::Cell& cell = rows->cells[r * rows->width + j];
          if (cell.kind == Kind::String) {
            const std::string_view text = rows->values.Text(cell);
            const std::uint16_t at = rows->machineAt[r * rows->width + j];
            if (at == TemplateRows::kUnknown) {
              Environment::ReplaceSearchItemInto(out.Text(j), text, kMachineItem, machine);
            } else {
              Environment::ReplaceSearchItemAt(
                  out.Text(j), text, at == TemplateRows::kNowhere ? std::string::npos : at,
                  kMachineItem.size(), machine);
            }
          } else {
            out.SetCell(j, cell, rows->values);
          }
        }
        // The ID as generation assigns it: before the other fields, one of which may be ID.
        if (idField == 0 || isKept[static_cast<std::size_t>(idField)])
          out.SetValue(static_cast<std::size_t>(idField), Value::Integer(id));
      },
      std::move(kept));
}

}  // namespace tq
