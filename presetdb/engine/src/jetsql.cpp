// Jet's text rules on SQLite: letter case as Jet ignores it, and the translation of the Jet SQL
// texts the preset procedures build into SQLite SQL.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "internal.hpp"
#include "tq/encoding.hpp"

namespace tq::engine {
namespace {

// One character as Jet's comparison sees it: its lower-case code point, or an invalid byte
// negated, which equals no character and sorts before all of them. Moves i past it.
std::int64_t JetKey(std::string_view s, std::size_t& i) {
  const Utf8Char d = DecodeUtf8(s, i);
  const std::int64_t key = d.cp == kInvalidCodePoint
                               ? -static_cast<std::int64_t>(static_cast<unsigned char>(s[i]))
                               : LowerCp(d.cp);
  i += d.len;
  return key;
}

bool IsWordChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$';
}

struct Scan {
  std::string sql;                      // the translated text
  std::vector<std::string> parameters;  // the literals, where they became parameters
  std::string table;                    // the first table after FROM
  std::string alias;                    // its alias, when one follows
  bool select = false;                  // the text begins with SELECT
  std::size_t afterSelect = 0;          // offset in sql just after the SELECT keyword
};

bool IsClauseWord(const std::string& upper) {
  return upper == "WHERE" || upper == "ORDER" || upper == "GROUP" || upper == "HAVING" ||
         upper == "INNER" || upper == "LEFT" || upper == "RIGHT" || upper == "JOIN" ||
         upper == "UNION" || upper == "LIMIT" || upper == "ON";
}

[[noreturn]] void SyntaxError(std::string_view jet) {
  throw Failure{engine_error::kSyntax, kDatabaseSource,
                "Syntax error in string in query expression: unterminated literal in '" +
                    std::string(jet) + "'"};
}

// The literal that opens at `i`, in either quote (Jet writes the quote doubled inside it): its
// text into `text`; returns the position of its closing quote.
std::size_t ReadLiteral(std::string_view jet, std::size_t i, std::string& text) {
  const char quote = jet[i];
  std::size_t j = i + 1;
  for (;;) {
    if (j >= jet.size()) SyntaxError(jet);
    if (jet[j] == quote) {
      if (j + 1 < jet.size() && jet[j + 1] == quote) {
        text += quote;
        j += 2;
        continue;
      }
      return j;
    }
    text += jet[j++];
  }
}

// With `parameters`, each literal becomes a parameter compared as the literal would be.
Scan ScanJet(std::string_view jet, bool parameters = false) {
  Scan r;
  std::string prevWord;  // upper-case previous word token, "" after anything else
  bool expectTable = false, expectAlias = false;
  auto noteName = [&](const std::string& name, const std::string& upper) {
    if (expectTable) {
      r.table = name;
      expectTable = false;
      expectAlias = true;
    } else if (expectAlias) {
      expectAlias = false;
      if (upper == "AS") {
        expectAlias = true;
      } else if (!IsClauseWord(upper)) {
        r.alias = name;
      }
    }
  };
  std::size_t i = 0;
  const std::size_t n = jet.size();
  while (i < n) {
    char c = jet[i];
    if (c == '"' || c == '\'') {
      std::string text;
      const std::size_t j = ReadLiteral(jet, i, text);
      if (parameters) {
        r.sql += "? COLLATE ";
        r.parameters.push_back(std::move(text));
      } else {
        r.sql += '\'';
        for (char t : text) {
          r.sql += t;
          if (t == '\'') r.sql += '\'';
        }
        r.sql += "' COLLATE ";
      }
      r.sql += kCollationName;
      i = j + 1;
      prevWord.clear();
      expectTable = expectAlias = false;
      continue;
    }
    if (c == '[') {
      std::size_t j = jet.find(']', i + 1);
      if (j == std::string_view::npos) SyntaxError(jet);
      std::string name(jet.substr(i + 1, j - i - 1));
      r.sql += QuoteIdentifier(name);
      noteName(name, UpperCase(name));
      i = j + 1;
      prevWord.clear();
      continue;
    }
    if (c == ';' && jet.find_first_not_of(" \t\r\n;", i) == std::string_view::npos) break;
    if (IsWordChar(c)) {
      std::size_t j = i;
      while (j < n && IsWordChar(jet[j])) ++j;
      std::string word(jet.substr(i, j - i));
      std::string upper = UpperCase(word);
      r.sql += word;
      if (r.sql.size() == word.size() ||
          r.sql.find_first_not_of(" \t\r\n(") == r.sql.size() - word.size()) {
        if (upper == "SELECT") {
          r.select = true;
          r.afterSelect = r.sql.size();
        }
      }
      if (r.table.empty() && upper == "FROM") {
        expectTable = true;
      } else {
        noteName(word, upper);
      }
      prevWord = upper;
      i = j;
      continue;
    }
    if (c == '.') {
      // A qualified name after FROM (schema.table) is not needed by the procedures.
      expectAlias = false;
    }
    r.sql += c;
    ++i;
  }
  return r;
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  AppendFolded(out, text);
  return out;
}

void AppendFolded(std::string& out, std::string_view text) {
  // ASCII text, the common case, maps byte for byte into the same number of bytes: copied, then
  // folded where it lies, eight bytes at a time while no byte has its high bit set (each
  // upper-case letter gets the 0x20 bit), then one at a time. What follows the first other
  // byte is dropped and folded character by character.
  const std::size_t start = out.size();
  out.append(text);
  char* to = out.data() + start;
  std::size_t i = 0;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, to + i, sizeof w);
    if (w & kHigh) break;
    // High bit of each byte: set from 'A' up, set above 'Z'; no byte carries into the next.
    const std::uint64_t fromA = w + kOnes * (0x80 - 'A');
    const std::uint64_t aboveZ = w + kOnes * (0x7F - 'Z');
    w |= ((fromA & ~aboveZ) & kHigh) >> 2;
    std::memcpy(to + i, &w, sizeof w);
  }
  for (; i < text.size(); ++i) {
    const char c = to[i];
    if (static_cast<unsigned char>(c) >= 0x80) break;
    if (c >= 'A' && c <= 'Z') to[i] = static_cast<char>(c + 32);
  }
  if (i == text.size()) return;
  out.resize(start + i);
  while (i < text.size()) {
    const Utf8Char d = DecodeUtf8(text, i);
    if (d.cp == kInvalidCodePoint) {
      out += text[i];
    } else {
      AppendUtf8(out, LowerCp(d.cp));
    }
    i += d.len;
  }
}

std::string UpperCase(std::string_view text) { return Upper(text); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return SameText(a, b); }

int JetCollation(void*, int n1, const void* a, int n2, const void* b) {
  std::string_view x(static_cast<const char*>(a), static_cast<std::size_t>(n1));
  std::string_view y(static_cast<const char*>(b), static_cast<std::size_t>(n2));
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    const std::int64_t p = JetKey(x, i);
    const std::int64_t q = JetKey(y, j);
    if (p != q) return p < q ? -1 : 1;
  }
  if (i < x.size()) return 1;
  if (j < y.size()) return -1;
  return 0;
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string TranslateJetSql(std::string_view jet) { return ScanJet(jet).sql; }

std::string LiteralsAsParameters(std::string_view jet, std::vector<std::string>& values) {
  std::string sql;
  sql.reserve(jet.size());
  const std::size_t n = jet.size();
  for (std::size_t i = 0; i < n;) {
    const char c = jet[i];
    if (c == '[') {
      const std::size_t close = jet.find(']', i + 1);
      if (close == std::string_view::npos) SyntaxError(jet);
      sql += jet.substr(i, close + 1 - i);
      i = close + 1;
      continue;
    }
    if (c != '"' && c != '\'') {
      sql += c;
      ++i;
      continue;
    }
    std::string text;
    const std::size_t j = ReadLiteral(jet, i, text);
    values.push_back(std::move(text));
    sql += '?';
    i = j + 1;
  }
  return sql;
}

OpenPlan PlanRecordset(std::string_view tableOrQuery, bool rowKeys) {
  std::size_t first = tableOrQuery.find_first_not_of(" \t\r\n(");
  std::string head =
      first == std::string_view::npos ? std::string() : UpperCase(tableOrQuery.substr(first, 6));
  bool query = head == "SELECT" &&
               (tableOrQuery.size() == first + 6 || !IsWordChar(tableOrQuery[first + 6]));
  if (!query) {
    // A table name; Jet also accepts it in brackets.
    std::string name(tableOrQuery);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
      name = name.substr(1, name.size() - 2);
    return {(rowKeys ? "SELECT rowid, * FROM " : "SELECT * FROM ") + QuoteIdentifier(name),
            name,
            true,
            rowKeys,
            {}};
  }
  // Without row keys the file stands in for a Jet file, whose literals reach the driver as
  // parameters.
  Scan s = ScanJet(tableOrQuery, !rowKeys);
  if (!s.select || s.table.empty()) return {s.sql, {}, false, false, std::move(s.parameters)};
  if (!rowKeys) return {s.sql, s.table, false, false, std::move(s.parameters)};
  std::string qualifier = QuoteIdentifier(s.alias.empty() ? s.table : s.alias);
  std::string sql =
      s.sql.substr(0, s.afterSelect) + " " + qualifier + ".rowid," + s.sql.substr(s.afterSelect);
  return {sql, s.table, false, true, {}};
}

}  // namespace tq::engine
