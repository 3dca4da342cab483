// The command line: keyword values, the start mode and the log-file argument. Where a value
// ends is the platform's rule (commandline_rules.hpp).
#include <optional>

#include "commandline_rules.hpp"
#include "tq/encoding.hpp"
#include "tq/environment.hpp"

namespace tq {
namespace {

// Byte length of the UTF-8 character that starts at s[i].
std::size_t CharLength(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xE  ? 3
                  : (c >> 3) == 0x1E ? 4
                                     : 1;
  return std::min(n, s.size() - i);
}

// The keyword's value, or nullopt when the keyword does not occur. Throws an invalid-argument
// failure when the keyword ends the line with no separator after it.
std::optional<std::string> KeywordValue(std::string_view line, std::string_view keyword,
                                        bool keepCase) {
  std::size_t p = FindText(line, keyword);
  if (p == std::string_view::npos) return std::nullopt;
  std::size_t separator = p + keyword.size();
  if (separator >= line.size()) throw InvalidArgument();
  // The separator may itself be the blank before the next "/KEYWORD": then the value is empty.
  std::size_t end = CommandValueEnd(line, separator);
  std::size_t start = separator + CharLength(line, separator);
  std::string value(Trim(line.substr(std::min(start, end), end - std::min(start, end))));
  return keepCase ? value : Upper(value);
}

}  // namespace

Value Environment::ReadCommand(const std::string& commandLine, const std::string& keyword) {
  Procedure p(*reporter_, "ReadCommand");
  return p.ValueOr(
      [&] {
        auto v =
            KeywordValue(commandLine, keyword, LogfileKeepsCase() && SameText(keyword, "LOGFILE"));
        return v ? Value::String(*v) : Value();
      },
      Value());
}

bool Environment::GetStartModeIntegrated() {
  // Nothing here fails: ReadCommand reports its own failures and gives the empty value then.
  const Value v = ReadCommand(facts_.commandLine, "EXTERNAL");
  const std::string s = v.IsEmpty() ? "" : v.AsString();
  bool result = false;
  if (Upper(s) == "R5AROD") {
    result = true;
    IntegratedMode = true;
  } else {
    result = false;
    IntegratedMode = false;
  }
  if (Upper(s) == "SILENT") {
    SilentMode = true;
    result = false;
    IntegratedMode = false;
  } else {
    SilentMode = false;
  }
  return result;
}

std::string Environment::GetPathLogfile() {
  const Value v = ReadCommand(facts_.commandLine, "LOGFILE");
  return v.IsEmpty() ? "" : v.AsString();
}

std::string Environment::LogfileArgument() const {
  return Procedure::Quiet().ValueOr(
      [&] { return KeywordValue(facts_.commandLine, "LOGFILE", LogfileKeepsCase()).value_or(""); },
      "");
}

std::string Environment::ReplaceSearchItem(const std::string& text, const std::string& search,
                                           const std::string& replacement) {
  std::string result;
  ReplaceSearchItemInto(result, text, search, replacement);
  return result;
}

void Environment::ReplaceSearchItemInto(std::string& out, std::string_view text,
                                        std::string_view search, std::string_view replacement) {
  // Nothing here fails but the allocation of the result, so there is no guard (this runs for
  // nearly every value of a database build).
  ReplaceSearchItemAt(out, text, SearchItemAt(text, search), search.size(), replacement);
}

std::size_t Environment::SearchItemAt(std::string_view text, std::string_view search) {
  // An empty text holds nothing, not even the empty search text.
  return text.empty() ? std::string::npos : FindText(text, search);
}

void Environment::ReplaceSearchItemAt(std::string& out, std::string_view text, std::size_t at,
                                      std::size_t searchLength, std::string_view replacement) {
  if (at == std::string::npos) {
    out.assign(text);
    return;
  }
  out.clear();
  out.reserve(text.size() - searchLength + replacement.size());
  out.append(text.substr(0, at)).append(replacement).append(text.substr(at + searchLength));
}

}  // namespace tq
