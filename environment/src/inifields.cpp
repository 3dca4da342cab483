// INI access with the program's defaults and text forms, and the entries read or written
// through it: additional database fields, the language code and the edit-info stamp.
#include <cstdio>

#include "tq/batched_ini_writes.hpp"
#include "tq/encoding.hpp"
#include "tq/environment.hpp"
#include "tq/ini.hpp"

namespace tq {
namespace {

// The text readers' default: the platform strips its trailing blanks, so a missing entry
// reads as the empty text.
const std::string kMissingDefault(255, ' ');
// The buffer size for every text read here, batched or not, so a read from a batch gives the same
// text as a read from the file.
constexpr std::size_t kReadBuffer = 255;

// The one missing-entry message of all three loaders; for example file "a.ini", section "S" and
// key "K" give "File 'a.ini' or Section [S] or Entry 'K' not found".
std::string MissingText(const std::string& file, const std::string& section,
                        const std::string& key) {
  return "File '" + file + "' or Section [" + section + "] or Entry '" + key + "' not found";
}

}  // namespace

std::string Environment::LoadIniString(const std::string& section, const std::string& key,
                                       const std::string& file, bool /*reserved*/,
                                       bool reportMissing) {
  Procedure p(*reporter_, "LoadIniString");
  std::string text = p.ValueOr(
      [&] {
        // While a BatchedIniWrites is open on this same file, the read answers from its memory;
        // any other file is read from disk.
        if (const ini::Batch* batch = BatchFor(file))
          return batch->ReadString(section, key, kMissingDefault, kReadBuffer);
        return ini::ReadString(file, section, key, kMissingDefault, kReadBuffer);
      },
      "");
  // A failed read also yields "" here, so with reportMissing it brings the missing-entry message
  // after the procedure's own report.
  if (text.empty() && reportMissing) reporter_->ReportFault(MissingText(file, section, key));
  return text;
}

std::int16_t Environment::LoadIniInteger(const std::string& section, const std::string& key,
                                         const std::string& file, bool /*reserved*/,
                                         bool reportMissing) {
  Procedure p(*reporter_, "LoadIniInteger");
  // Stays 0 when the read fails. Only -1 counts as missing, so a failed read is never reported as
  // missing.
  std::int16_t value = 0;
  p.Do([&] {
    const ini::Batch* batch = BatchFor(file);
    // -1 is the default that marks a missing entry; an entry that really holds -1 reads the same
    // way.
    auto v = static_cast<std::int32_t>(batch ? batch->ReadInt(section, key, -1)
                                             : ini::ReadInt(file, section, key, -1));
    // Outside the 16-bit range, 40000 for example, the read throws and `value` keeps 0.
    if (v < -32768 || v > 32767) throw Overflow();
    value = static_cast<std::int16_t>(v);
  });
  if (value == -1 && reportMissing) reporter_->ReportFault(MissingText(file, section, key));
  return value;
}

bool Environment::LoadIniBoolean(const std::string& section, const std::string& key,
                                 const std::string& file, bool /*reserved*/, bool reportMissing) {
  Procedure p(*reporter_, "LoadIniBoolean");
  const std::string upper = p.ValueOr(
      [&] {
        const ini::Batch* batch = BatchFor(file);
        return Upper(batch ? batch->ReadString(section, key, kMissingDefault, kReadBuffer)
                           : ini::ReadString(file, section, key, kMissingDefault, kReadBuffer));
      },
      "");
  // Any text but TRUE or FALSE, in any letter case, is reported, and so is the empty text of a
  // missing entry. Only TRUE gives true.
  if ((upper != "FALSE" && upper != "TRUE") && reportMissing) {
    reporter_->ReportFault(MissingText(file, section, key));
  }
  return upper == "TRUE";
}

std::int16_t Environment::SaveIni(const Value& value, const std::string& section,
                                  const std::string& key, const std::string& file) {
  std::optional<std::string> text;
  switch (value.kind()) {
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::LongLong:
    case Kind::Single:
    // Numbers are saved as their value text without surrounding blanks.
    case Kind::Double: text = std::string(Trim(value.Text())); break;
    case Kind::String: text = value.AsString(); break;
    // Saved in lower case; LoadIniBoolean upper-cases what it reads, so it reads these back.
    case Kind::Boolean: text = value.AsBoolean() ? "true" : "false"; break;
    default:
      // Refused kinds are reported and nothing is written: removing the entry instead
      // would lose a value the caller never meant to touch.
      reporter_->ReportFault("Ini Save:  wrong data type");
      // Returns before the procedure is entered, so the wrong type is reported only by the message
      // above.
      return 0;
  }
  Procedure p(*reporter_, "SaveIni");
  return p.ValueOr(
      [&] {
        ini::Batch* batch = BatchFor(file);
        const bool written = batch ? batch->WriteString(section, key, text)
                                   : ini::WriteString(file, section, key, text);
        return static_cast<std::int16_t>(written ? 1 : 0);
      },
      0);
}

std::optional<std::vector<std::string>> Environment::GetAdditionalFieldsMDB() {
  // Slot 0 stays empty and "part" always comes first. "a,b" gives {"", "part", "a", "b"}, and an
  // empty entry gives {"", "part"}.
  std::vector<std::string> list{""};
  std::string s = LoadIniString("Project", "DataBaseAdditionalFields", GetCFGPath(), false, false);
  s = s.empty() ? "part" : "part," + s;
  for (;;) {
    std::size_t comma = s.find(',');
    list.push_back(s.substr(0, comma));
    if (comma == std::string::npos) break;
    s.erase(0, comma + 1);
  }
  return list;
}

void Environment::GetAddFields() {
  Procedure p(*reporter_, "GetAddFields");
  AddFieldList = GetAdditionalFieldsMDB();
  if (AddFieldList.has_value()) {
    p.Do([&] {
      const auto& list = AddFieldList.value();
      std::string fragment;
      // {"", "part", "a"} gives ", PRESET_DEFS.part, PRESET_DEFS.a" and a count of 2.
      for (std::size_t k = 1; k < list.size(); ++k) fragment += ", PRESET_DEFS." + list[k];
      AddFieldsSql = fragment;
      if (list.size() - 1 > 32767) throw Overflow();
      AddFieldCount = static_cast<std::int16_t>(list.size() - 1);
    });
  }
}

Value Environment::GetLanguage() {
  const std::string file = OwnIniFile();
  const std::string code = LoadIniString("Language", "Language", file, true, false);
  if (code.empty()) {
    // A missing language entry is written into the program's own INI, so later runs read it from
    // there.
    SaveIni(Value::String("1031"), "Language", "Language", file);
    return Value::String("1031");
  }
  return Value::String(code);
}

void Environment::WriteEditInfo() {
  std::string prog = std::to_string(TQ_VERSION_MAJOR) + "." + std::to_string(TQ_VERSION_MINOR) +
                     "." + std::to_string(TQ_VERSION_PATCH) +
                     (IntegratedMode ? " - Integrated" : " - Standalone");
  // Both entries in one replacement of the file. A missing file ends the program here, before
  // either is written.
  BatchedIniWrites batch(*this, GetCFGPath());
  // GetCFGPath is worked out anew on each call. It gives the same text as the batch's file, so
  // BatchFor finds the batch.
  SaveIni(Value::String(prog), "Info", "S_Prog", GetCFGPath());

  std::string stamp;
  const std::string& entry = facts_.firstEnvironmentEntry;
  std::size_t eq = entry.find('=');
  // Takes the value after the first "="; with no "=" the whole entry is used. Converted so that
  // each character is one byte.
  std::string ansi = Utf8ToCp1252(eq == std::string::npos ? entry : entry.substr(eq + 1));
  for (char c : ansi) {
    if (c == '-' || c == '_') continue;
    char hex[16];
    // Each byte plus the offset is written in upper-case hex with no padding: 'A' (65) + 7 = 72
    // gives "48", and 0xF9 + 7 gives the three digits "100".
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned char>(c) + kEditStampOffset);
    stamp += hex;
  }
  SaveIni(Value::String(stamp), "Info", "S_Editor", GetCFGPath());
  // The result is not checked; without this call the destructor would commit anyway.
  batch.Commit();
}

}  // namespace tq
