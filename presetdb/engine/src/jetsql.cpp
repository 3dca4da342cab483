// Jet's text rules on SQLite: letter case as Jet ignores it, and the translation of the Jet SQL
// texts the preset procedures build into SQLite SQL.
#include <cstdint>
#include <string>
#include <string_view>

#include "internal.hpp"

namespace tq::engine {
namespace {

// Decodes one UTF-8 character at s[i]; an invalid byte is returned as itself (negated, so it
// never equals a real character) and consumes one byte.
std::int32_t Decode(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) { ++i; return b; }
  int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) { ++i; return -static_cast<std::int32_t>(b); }
  std::int32_t cp = b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((c & 0xC0) != 0x80) { ++i; return -static_cast<std::int32_t>(b); }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

void Encode(std::int32_t cp, std::string& out) {
  if (cp < 0) { out += static_cast<char>(-cp); return; }
  if (cp < 0x80) { out += static_cast<char>(cp); return; }
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The letter pairs of Windows-1252: ASCII, Latin-1 À..Þ (not ×), Š, Œ, Ž, Ÿ.
std::int32_t Lower(std::int32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  switch (c) {
    case 0x160: return 0x161;
    case 0x152: return 0x153;
    case 0x17D: return 0x17E;
    case 0x178: return 0xFF;
    default: return c;
  }
}

std::int32_t Upper(std::int32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  switch (c) {
    case 0x161: return 0x160;
    case 0x153: return 0x152;
    case 0x17E: return 0x17D;
    case 0xFF: return 0x178;
    default: return c;
  }
}

// Appends `s` mapped through `map` to `out`; ASCII letters go from `from` to `from` + 25 to
// the other case by `shift`.
template <class Map>
void AppendMapped(std::string& out, std::string_view s, Map map, char from, int shift) {
  // ASCII text, the common case, maps byte for byte into the same number of bytes.
  const std::size_t start = out.size();
  out.resize(start + s.size());
  char* to = out.data() + start;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (static_cast<unsigned char>(c) >= 0x80) break;
    to[i] = static_cast<unsigned char>(c - from) < 26 ? static_cast<char>(c + shift) : c;
  }
  if (i == s.size()) return;
  out.resize(start + i);
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(map(b));
      ++i;
    } else {
      Encode(map(Decode(s, i)), out);
    }
  }
}

std::int32_t FoldOne(std::int32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c < 0x80 ? c : Lower(c); }
std::int32_t UpperOne(std::int32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c < 0x80 ? c : Upper(c); }

bool IsWordChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$';
}

struct Scan {
  std::string sql;       // the translated text
  std::string table;     // the first table after FROM
  std::string alias;     // its alias, when one follows
  bool select = false;   // the text begins with SELECT
  std::size_t afterSelect = 0;  // offset in sql just after the SELECT keyword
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

Scan ScanJet(std::string_view jet) {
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
      // A literal in either quote; Jet writes the quote doubled inside it.
      std::string text;
      std::size_t j = i + 1;
      for (;;) {
        if (j >= n) SyntaxError(jet);
        if (jet[j] == c) {
          if (j + 1 < n && jet[j + 1] == c) { text += c; j += 2; continue; }
          break;
        }
        text += jet[j++];
      }
      r.sql += '\'';
      for (char t : text) {
        r.sql += t;
        if (t == '\'') r.sql += '\'';
      }
      r.sql += "' COLLATE ";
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
      if (r.sql.size() == word.size() || r.sql.find_first_not_of(" \t\r\n(") == r.sql.size() - word.size()) {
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

void AppendFolded(std::string& out, std::string_view text) { AppendMapped(out, text, FoldOne, 'A', 32); }

std::string UpperCase(std::string_view text) {
  std::string out;
  AppendMapped(out, text, UpperOne, 'a', -32);
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return JetCollation(nullptr, static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()),
                      b.data()) == 0;
}

int JetCollation(void*, int n1, const void* a, int n2, const void* b) {
  std::string_view x(static_cast<const char*>(a), static_cast<std::size_t>(n1));
  std::string_view y(static_cast<const char*>(b), static_cast<std::size_t>(n2));
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    auto a1 = static_cast<unsigned char>(x[i]), b1 = static_cast<unsigned char>(y[j]);
    if ((a1 | b1) < 0x80) {  // two ASCII characters, compared without decoding
      std::int32_t p = Lower(a1), q = Lower(b1);
      if (p != q) return p < q ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    std::int32_t p = Lower(Decode(x, i));
    std::int32_t q = Lower(Decode(y, j));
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

OpenPlan PlanRecordset(std::string_view tableOrQuery) {
  std::size_t first = tableOrQuery.find_first_not_of(" \t\r\n(");
  std::string head = first == std::string_view::npos
                         ? std::string()
                         : UpperCase(tableOrQuery.substr(first, 6));
  bool query = head == "SELECT" && (tableOrQuery.size() == first + 6 || !IsWordChar(tableOrQuery[first + 6]));
  if (!query) {
    // A table name; Jet also accepts it in brackets.
    std::string name(tableOrQuery);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    return {"SELECT rowid, * FROM " + QuoteIdentifier(name), name, true};
  }
  Scan s = ScanJet(tableOrQuery);
  if (!s.select || s.table.empty()) return {s.sql, {}};
  std::string qualifier = QuoteIdentifier(s.alias.empty() ? s.table : s.alias);
  std::string sql = s.sql.substr(0, s.afterSelect) + " " + qualifier + ".rowid," +
                    s.sql.substr(s.afterSelect);
  return {sql, s.table};
}

}  // namespace tq::engine
