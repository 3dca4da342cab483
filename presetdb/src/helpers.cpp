// Counters, query texts and take-over keys.
#include <cstdlib>
#include <cstring>

#include "internal.hpp"

namespace tq::presetdb {

std::int16_t ToInt16(std::int64_t n) {
  if (n < -32768 || n > 32767) throw Overflow();
  return static_cast<std::int16_t>(n);
}

std::int16_t Next16(std::int16_t n) { return ToInt16(static_cast<std::int64_t>(n) + 1); }

std::string JetQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == kQuote) out += kQuote;
  }
  return out;
}

std::optional<double> NumericLiteral(std::string_view t) {
  std::size_t i = 0, n = t.size();
  while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
  while (n > i && (t[n - 1] == ' ' || t[n - 1] == '\t')) --n;
  std::string s(t.substr(i, n - i));
  std::size_t p = 0;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  std::size_t digits = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    ++p;
    ++digits;
  }
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      ++p;
      ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  if (p < s.size() && (s[p] == 'E' || s[p] == 'e')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    std::size_t e = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      ++p;
      ++e;
    }
    if (e == 0) return std::nullopt;
  }
  if (p != s.size()) return std::nullopt;
  return std::strtod(s.c_str(), nullptr);
}

namespace {

void AppendNumber(std::string& key, double d) {
  if (d == 0) d = 0;  // one key for -0 and +0
  char bytes[sizeof d];
  std::memcpy(bytes, &d, sizeof d);
  key.append(bytes, sizeof d);
}

// The text form of a value without copying a text (Text() gives a text unchanged).
std::string_view TextOf(const Value& v, std::string& scratch) {
  if (v.IsString()) return v.AsString();
  scratch = v.Text();
  return scratch;
}

// The letter-case-free texts of a key, each closed by a NUL, built in one string.
std::string TextKey(const Value& machineType, const Value& varName) {
  std::string scratch;
  std::string key;
  const std::string_view type = TextOf(machineType, scratch);
  key.reserve(type.size() + 2 + (varName.IsString() ? varName.AsString().size() : 16) +
              sizeof(double));
  engine::AppendFolded(key, type);
  key += '\0';
  engine::AppendFolded(key, TextOf(varName, scratch));
  key += '\0';
  return key;
}

bool IsIntegerKind(Kind k) {
  switch (k) {
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::LongLong: return true;
    default: return false;
  }
}

}  // namespace

std::optional<std::string> StoredKey(const Value& machineType, const Value& varName,
                                     const Value& offset) {
  // An empty (NULL) field equals nothing in a query condition.
  if (machineType.IsEmpty() || varName.IsEmpty() || offset.IsEmpty()) return std::nullopt;
  std::optional<double> number;
  if (offset.IsNumber()) {
    number = offset.AsDouble();
  } else if (offset.IsString()) {
    number = NumericLiteral(offset.AsString());
  }
  if (!number) return std::nullopt;
  std::string key = TextKey(machineType, varName);
  AppendNumber(key, *number);
  return key;
}

std::optional<std::string> WantedKey(const Value& machineType, const Value& varName,
                                     const Value& offset) {
  // An integer's text is its digits, which read back as the integer itself.
  std::optional<double> number =
      IsIntegerKind(offset.kind()) ? std::optional<double>(static_cast<double>(offset.AsInteger()))
                                   : NumericLiteral(offset.Text());
  std::string text = TextKey(machineType, varName);  // Text() fails as building the query would
  if (!number) return std::nullopt;
  AppendNumber(text, *number);
  return text;
}

namespace {

// Both keys of texts and an integer or a text as offset, the identities a table of the usual
// types holds: built without a Value or a string of their own. False when the values are of
// other kinds (`done` false), or when the offset is no number.
bool PlainKeyInto(std::string& key, StoredValue machineType, StoredValue varName,
                  StoredValue offset, bool& done) {
  done = false;
  if (machineType.cell.kind != Kind::String || varName.cell.kind != Kind::String) return false;
  std::optional<double> number;
  if (IsIntegerKind(offset.cell.kind)) {
    number = static_cast<double>(static_cast<std::int64_t>(offset.cell.bits));
  } else if (offset.cell.kind == Kind::String) {
    number = NumericLiteral(offset.store.Text(offset.cell));
  } else {
    return false;
  }
  done = true;
  if (!number) return false;
  key.clear();
  engine::AppendFolded(key, machineType.store.Text(machineType.cell));
  key += '\0';
  engine::AppendFolded(key, varName.store.Text(varName.cell));
  key += '\0';
  AppendNumber(key, *number);
  return true;
}

// The plain key where the values allow it, else the key `fromValues` builds of the values.
bool KeyInto(std::string& key, StoredValue machineType, StoredValue varName, StoredValue offset,
             std::optional<std::string> (*fromValues)(const Value&, const Value&, const Value&)) {
  bool done = false;
  const bool found = PlainKeyInto(key, machineType, varName, offset, done);
  if (done) return found;
  std::optional<std::string> made =
      fromValues(machineType.store.Load(machineType.cell), varName.store.Load(varName.cell),
                 offset.store.Load(offset.cell));
  if (!made) return false;
  key = std::move(*made);
  return true;
}

}  // namespace

bool StoredKeyInto(std::string& key, StoredValue machineType, StoredValue varName,
                   StoredValue offset) {
  return KeyInto(key, machineType, varName, offset, StoredKey);
}

bool WantedKeyInto(std::string& key, StoredValue machineType, StoredValue varName,
                   StoredValue offset) {
  return KeyInto(key, machineType, varName, offset, WantedKey);
}

std::string MatchQuery(const std::string& addFieldsSql, const Value& machineType,
                       const Value& varName, const Value& offset) {
  const std::string q(1, kQuote);
  return "SELECT PRESET_DEFS.ID, PRESET_DEFS.machine_type, PRESET_DEFS.type,"
         " PRESET_DEFS.var_name, PRESET_DEFS.category_id, PRESET_DEFS.isBitArray,"
         " PRESET_DEFS.offset_or_bitno, PRESET_DEFS.text, PRESET_DEFS.page_name,"
         " PRESET_DEFS.abs_min, PRESET_DEFS.abs_max, PRESET_DEFS.min, PRESET_DEFS.max,"
         " PRESET_DEFS.pass" +
         addFieldsSql + " From PRESET_DEFS " + " WHERE (((PRESET_DEFS.machine_type)=" + q +
         JetQuote(machineType.Text()) + q + ")" + " AND ((PRESET_DEFS.var_name)=" + q +
         JetQuote(varName.Text()) + q + ") " +
         " AND ((PRESET_DEFS.offset_or_bitno)=" + offset.Text() + "));";
}

}  // namespace tq::presetdb
