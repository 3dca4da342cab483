// Counters, query texts, take-over keys, file times and the atomic file replacement.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') { ++p; ++digits; }
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') { ++p; ++digits; }
  }
  if (digits == 0) return std::nullopt;
  if (p < s.size() && (s[p] == 'E' || s[p] == 'e')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    std::size_t e = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') { ++p; ++e; }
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
  key.reserve(type.size() + 2 + (varName.IsString() ? varName.AsString().size() : 16) + sizeof(double));
  engine::AppendFolded(key, type);
  key += '\0';
  engine::AppendFolded(key, TextOf(varName, scratch));
  key += '\0';
  return key;
}

bool IsIntegerKind(const Value& v) {
  switch (v.kind()) {
    case Kind::Byte: case Kind::Integer: case Kind::Long: case Kind::LongLong:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> StoredKey(const Value& machineType, const Value& varName, const Value& offset) {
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

std::optional<std::string> WantedKey(const Value& machineType, const Value& varName, const Value& offset) {
  // An integer's text is its digits, which read back as the integer itself.
  std::optional<double> number = IsIntegerKind(offset) ? std::optional<double>(static_cast<double>(offset.AsInteger()))
                                                       : NumericLiteral(offset.Text());
  std::string text = TextKey(machineType, varName);  // Text() fails as building the query would
  if (!number) return std::nullopt;
  AppendNumber(text, *number);
  return text;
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
         JetQuote(varName.Text()) + q + ") " + " AND ((PRESET_DEFS.offset_or_bitno)=" +
         offset.Text() + "));";
}

namespace {

// The platform's "open for writing without truncating": the times are only read and set when
// the file can be opened so.
bool CanOpenForWriting(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

FileTimes ReadFileTimes(const std::string& path) {
  FileTimes t;
  if (!CanOpenForWriting(path)) return t;
  t.lastWrite = std::filesystem::last_write_time(path);
  return t;
}

void WriteFileTimes(const std::string& path, const FileTimes& times) {
  if (!CanOpenForWriting(path)) return;
  // The last-access time is not restored; POSIX has no settable creation time.
  if (times.lastWrite) std::filesystem::last_write_time(path, *times.lastWrite);
}

}  // namespace tq::presetdb

namespace tq {

#ifdef _WIN32
void ReplaceFileAtomically(const std::string& source, const std::string& target) {
  namespace fs = std::filesystem;
  fs::path t(target);
  fs::path tmp = t.parent_path() / ("~" + t.filename().string() + ".tmp");
  try {
    fs::copy_file(source, tmp, fs::copy_options::overwrite_existing);
    fs::rename(tmp, t);
  } catch (...) {
    std::error_code ec;
    fs::remove(tmp, ec);
    throw;
  }
}
#else
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

// Closes a descriptor when the copy leaves early.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void ReplaceFileAtomically(const std::string& source, const std::string& target) {
  namespace fs = std::filesystem;
  fs::path t(target);
  fs::path dir = t.parent_path().empty() ? fs::path(".") : t.parent_path();
  // A hidden name: the existence check never takes the temporary file for a database.
  // Appended, not "." + ...: GCC 12 at -O3 warns of a false overlap (-Wrestrict) for the sum.
  std::string name = ".";
  name.append(t.filename().string()).append(".tq-XXXXXX");
  std::string tmp = (dir / name).string();
  Fd in, out;
  in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) Fail("cannot open the file to copy", source, errno);
  out.fd = ::mkstemp(tmp.data());
  if (out.fd < 0) Fail("cannot create a temporary file beside", target, errno);
  auto abandon = [&](const std::string& what, int err) {
    ::unlink(tmp.c_str());
    Fail(what, target, err);
  };
  char buf[1 << 16];
  for (;;) {
    ssize_t got = ::read(in.fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      abandon("cannot read " + source + " while copying to", errno);
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t w = ::write(out.fd, buf + done, static_cast<std::size_t>(got - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        abandon("cannot write the copy of " + source + " for", errno);
      }
      done += w;
    }
  }
  struct stat st {};
  if (::fstat(in.fd, &st) == 0) ::fchmod(out.fd, st.st_mode & 07777);
  if (::fsync(out.fd) != 0) abandon("cannot flush the copy for", errno);
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) abandon("cannot close the copy for", errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) abandon("cannot rename the copy over", errno);
  // Make the rename itself durable.
  Fd d;
  d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd >= 0) ::fsync(d.fd);
}
#endif

}  // namespace tq
