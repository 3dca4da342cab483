// The words of a database failure: what is wrong with which file, and what could not be done.
// The user reads these; the statement and SQLite's own message go to the failure's detail,
// which only the error log records.
#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "internal.hpp"
#include "sqlite_connection.hpp"

namespace tq::engine {
namespace {

// One token of a statement: a word or name (unquoted), or a single punctuation character.
struct Token {
  std::string text;
  bool name = false;  // a word or an identifier, quoted or not
};

// The statement's first tokens, enough to tell what it does to which table. String literals
// are skipped whole, so their contents can never be taken for a keyword or a name.
std::vector<Token> Tokens(std::string_view sql) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < sql.size() && out.size() < 4096) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::string name;
      for (++i; i < sql.size(); ++i) {
        if (sql[i] == close) {
          if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
            name += close;
            ++i;
            continue;
          }
          ++i;
          break;
        }
        name += sql[i];
      }
      out.push_back({name, true});
    } else if (c == '\'') {
      for (++i; i < sql.size(); ++i) {
        if (sql[i] == '\'') {
          if (i + 1 < sql.size() && sql[i + 1] == '\'') {
            ++i;
            continue;
          }
          ++i;
          break;
        }
      }
      out.push_back({"'", false});
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80) {
      std::string word;
      while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' ||
                                static_cast<unsigned char>(sql[i]) >= 0x80)) {
        word += sql[i++];
      }
      out.push_back({word, true});
    } else {
      out.push_back({std::string(1, c), false});
      ++i;
    }
  }
  return out;
}

bool Is(const std::vector<Token>& t, std::size_t i, std::string_view keyword) {
  return i < t.size() && t[i].name && EqualsIgnoringCase(t[i].text, keyword);
}

// The table named at token i ("main"."T" counts as T); empty when no name stands there.
std::string TableAt(const std::vector<Token>& t, std::size_t& i) {
  if (i >= t.size() || !t[i].name) return "";
  std::string name = t[i].text;
  ++i;
  if (i + 1 < t.size() && t[i].text == "." && t[i + 1].name) {
    name = t[i + 1].text;
    i += 2;
  }
  return name;
}

// Skips IF NOT EXISTS / IF EXISTS.
void SkipIfExists(const std::vector<Token>& t, std::size_t& i) {
  if (!Is(t, i, "IF")) return;
  ++i;
  if (Is(t, i, "NOT")) ++i;
  if (Is(t, i, "EXISTS")) ++i;
}

// A table of the engine's own (its schema, its pragmas) is the database's structure.
bool OwnTable(const std::string& name) {
  const std::string lower = FoldCase(name);
  return lower.rfind("sqlite_", 0) == 0 || lower.rfind("pragma_", 0) == 0;
}

std::string ReadAction(const std::vector<Token>& t) {
  int depth = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].text == "(" && !t[i].name) ++depth;
    if (t[i].text == ")" && !t[i].name) --depth;
    if (depth == 0 && Is(t, i, "FROM")) {
      std::size_t at = i + 1;
      const std::string table = TableAt(t, at);
      if (table.empty()) break;
      if (OwnTable(table)) return "the list of its tables and fields cannot be read";
      return "the table " + table + " cannot be read";
    }
  }
  return "the database cannot be read";
}

}  // namespace

std::string StatementAction(std::string_view sql) {
  const std::vector<Token> t = Tokens(sql);
  std::size_t i = 0;
  if (Is(t, 0, "CREATE")) {
    i = 1;
    if (Is(t, i, "TEMP") || Is(t, i, "TEMPORARY")) ++i;
    if (Is(t, i, "TABLE")) {
      ++i;
      SkipIfExists(t, i);
      const std::string table = TableAt(t, i);
      if (!table.empty()) return "the table " + table + " cannot be created";
    }
    return "the database cannot be changed";
  }
  if (Is(t, 0, "DROP") && Is(t, 1, "TABLE")) {
    i = 2;
    SkipIfExists(t, i);
    const std::string table = TableAt(t, i);
    if (!table.empty()) return "the table " + table + " cannot be deleted";
    return "the database cannot be changed";
  }
  if (Is(t, 0, "ALTER") && Is(t, 1, "TABLE")) {
    i = 2;
    const std::string table = TableAt(t, i);
    if (table.empty()) return "the database cannot be changed";
    if (Is(t, i, "ADD")) {
      ++i;
      if (Is(t, i, "COLUMN")) ++i;
      if (i < t.size() && t[i].name)
        return "the field " + t[i].text + " cannot be added to the table " + table;
    } else if (Is(t, i, "RENAME")) {
      ++i;
      if (Is(t, i, "TO")) return "the table " + table + " cannot be renamed";
      if (Is(t, i, "COLUMN")) ++i;
      if (i < t.size() && t[i].name)
        return "the field " + t[i].text + " of the table " + table + " cannot be renamed";
    }
    return "the table " + table + " cannot be changed";
  }
  if (Is(t, 0, "INSERT") || Is(t, 0, "REPLACE")) {
    for (i = 1; i < t.size() && !Is(t, i, "INTO"); ++i) {
    }
    ++i;
    const std::string table = TableAt(t, i);
    if (!table.empty()) return "records cannot be added to the table " + table;
    return "the database cannot be changed";
  }
  if (Is(t, 0, "UPDATE")) {
    i = 1;
    if (Is(t, i, "OR") && i + 1 < t.size()) i += 2;
    const std::string table = TableAt(t, i);
    if (!table.empty()) return "records of the table " + table + " cannot be changed";
    return "the database cannot be changed";
  }
  if (Is(t, 0, "DELETE") && Is(t, 1, "FROM")) {
    i = 2;
    const std::string table = TableAt(t, i);
    if (!table.empty()) return "records cannot be deleted from the table " + table;
    return "the database cannot be changed";
  }
  // A statement after common table expressions is not told apart: the general phrase.
  if (Is(t, 0, "SELECT")) return ReadAction(t);
  if (Is(t, 0, "BEGIN")) return "its changes cannot be begun";
  if (Is(t, 0, "COMMIT") || Is(t, 0, "END")) return "the changes cannot be saved";
  if (Is(t, 0, "ROLLBACK")) return "the changes cannot be undone";
  return "the database cannot be worked on";
}

namespace {

// A name as SQLite's messages write it, sometimes between double quotes: the name itself.
std::string Unquoted(std::string_view name) {
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return std::string(name);
  std::string out;
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    out += name[i];
    if (name[i] == '"' && name[i + 1] == '"') ++i;
  }
  return out;
}

// SQLite's message names the missing or doubled object: "no such table: X" and its kin.
std::string AfterPrefix(std::string_view message, std::string_view prefix) {
  if (message.substr(0, prefix.size()) != prefix) return "";
  return Unquoted(message.substr(prefix.size()));
}

std::string ErrorCondition(std::string_view message) {
  std::string name;
  if (!(name = AfterPrefix(message, "no such table: ")).empty()) return "has no table " + name;
  if (!(name = AfterPrefix(message, "no such column: ")).empty()) return "has no field " + name;
  if (!(name = AfterPrefix(message, "duplicate column name: ")).empty())
    return "already has a field " + name;
  if (message.substr(0, 6) == "table ") {
    const std::string_view rest = message.substr(6);
    const auto hasNo = rest.find(" has no column named ");
    if (hasNo != std::string_view::npos) {
      return "has no field " + Unquoted(rest.substr(hasNo + 21)) + " in the table " +
             Unquoted(rest.substr(0, hasNo));
    }
    const auto exists = rest.find(" already exists");
    if (exists != std::string_view::npos)
      return "already has a table " + Unquoted(rest.substr(0, exists));
  }
  return "does not accept the statement";
}

}  // namespace

namespace {

// An input/output error by what the system said, else by the step that failed.
std::string IoCondition(int rc, int systemError) {
  switch (systemError) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "cannot grow because the disk is full";
    case EFBIG: return "cannot grow beyond the largest file size allowed";
    case EROFS: return "is on a read-only disk";
    case EACCES:
    case EPERM: return "may not be written";
    default: break;
  }
  switch (rc) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ: return "cannot be read (input/output error)";
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_TRUNCATE: return "cannot be written (input/output error)";
    default: return "cannot be read or written (input/output error)";
  }
}

}  // namespace

std::string SqliteCondition(int rc, std::string_view message, int systemError) {
  switch (rc & 0xFF) {
    case SQLITE_ERROR: return ErrorCondition(message);
    case SQLITE_PERM:
    case SQLITE_AUTH: return "may not be accessed";
    case SQLITE_ABORT: return "had the work on it aborted";
    case SQLITE_BUSY: return "is locked by another program";
    case SQLITE_LOCKED: return "is locked";
    case SQLITE_NOMEM: return "cannot be worked on for lack of memory";
    case SQLITE_READONLY: return "is read-only";
    case SQLITE_INTERRUPT: return "had the work on it interrupted";
    case SQLITE_IOERR: return IoCondition(rc, systemError);
    case SQLITE_CORRUPT: return "is damaged";
    case SQLITE_FULL: return "cannot grow because the disk is full";
    case SQLITE_CANTOPEN: return "cannot be opened";
    case SQLITE_PROTOCOL: return "cannot be locked";
    case SQLITE_SCHEMA: return "had its tables changed meanwhile";
    case SQLITE_TOOBIG: return "cannot hold a value that large";
    case SQLITE_CONSTRAINT: return "refuses the values: they break one of its constraints";
    case SQLITE_MISMATCH: return "holds a field of another data type";
    case SQLITE_NOLFS: return "is too large for this system";
    case SQLITE_NOTADB: return "is not a database";
    default: return std::string("reports a fault (") + sqlite3_errstr(rc) + ")";
  }
}

std::string DescribeFailure(const std::string& path, int rc, std::string_view message,
                            int systemError, std::string_view action) {
  return "The database file '" + path + "' " + SqliteCondition(rc, message, systemError) + ": " +
         std::string(action) + ".";
}

}  // namespace tq::engine
