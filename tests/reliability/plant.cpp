// The plant, the child runs and the judges of the reliability tests.
#include "plant.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "tq/engine.hpp"
#include "tq/tempfile.hpp"

#ifndef TQ_PROGRAM_FILE
#error "TQ_PROGRAM_FILE names the built program"
#endif

namespace tq::test {

namespace fs = std::filesystem;

// Builds the plant under the temporary folder `dir`: the program copy, Program.ini, the cfg file
// and the two databases.
RealPlant::RealPlant(int machines, int rows) {
  root = dir.path().string();
  programDir = root + "/Cfg";
  program = programDir + "/Tarvelquindors_Config";
  programIni = root + "/parameter/Program.ini";
  cfg = root + "/Tarvelquindors/Tarvelquindors.cfg";
  ownIni = programDir + "/Tarvelquindors_Config.ini";
  source = root + "/Tarvelquindors/Tarvelquindors_Source.mdb";
  target = root + "/Tarvelquindors/Tarvelquindors.mdb";
  errorLog = root + "/R5Arodlog.txt";
  servicePackLog = root + "/TovanServicePack.log";
  fs::create_directories(programDir);
  // The program is copied, so runs never touch the built file itself.
  fs::copy_file(TQ_PROGRAM_FILE, program, fs::copy_options::overwrite_existing);

  // Program.ini declares `machines` machines, named M1 to Mn. The cfg file enables all of them.
  std::string ini =
      "[Project]\r\nNumberOfMachines=" + std::to_string(machines) + "\r\nVWStudio=false\r\n";
  std::string valid = "[Project]\r\nValidMachines=ALL\r\n";
  for (int m = 1; m <= machines; ++m) {
    ini += "[Machine" + std::to_string(m) + "]\r\nMachineName=M" + std::to_string(m) + "\r\n";
    valid += "ForMachine" + std::to_string(m) + "=true\r\n";
  }
  // Slot 0 in channel mode: the shown page is written back normalised, so the run changes it.
  ini += "[Tarvelquindors1]\r\nSwitch1=255\r\nInput1=3\r\n";
  WriteFile(programIni, ini);
  WriteFile(cfg, valid);

  engine::Engine e;
  {
    engine::Database db = e.CreateDatabase(source);
    // The template: Source_DEFS holds two systems, and Source_PRESET_DEFS holds `rows` records
    // with ID = offset_or_bitno = i, abs_min 0 and the "###machine" placeholders.
    db.Execute(
        "BEGIN;"
        "CREATE TABLE Source_DEFS (System TEXT(20), Var_Name TEXT(50), Part INTEGER);"
        "INSERT INTO Source_DEFS VALUES ('VisiWin32', 'V32', 1), ('VisiWinStudio', 'VS', 1);"
        "CREATE TABLE Source_PRESET_DEFS (ID INTEGER, machine_type TEXT(50), type INTEGER, part "
        "INTEGER,"
        " var_name TEXT(100), category_id INTEGER, isBitArray INTEGER, offset_or_bitno INTEGER,"
        " text TEXT(255), page_name TEXT(50), abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max "
        "DOUBLE,"
        " pass TEXT(20));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(rows) +
        ")"
        " INSERT INTO Source_PRESET_DEFS SELECT i, '###machine', 1, 1, '###machine_###Var_Name_' "
        "|| i, 3, 0, i,"
        " 'Text of ###machine number ' || i, 'Page ###machine', 0, 100, 10, 90, '5' FROM n;"
        "COMMIT;");
  }
  {
    // The previous database: machine 1's first records with their own values, some of them
    // still under the other platform's names (renamed during the build).
    engine::Database db = e.CreateDatabase(target);
    // The old target: 200 M1 records with abs_min 7, which is why the tests expect 7 as the
    // highest abs_min. Even records carry VS names, and odd records V32 names.
    db.Execute(
        "BEGIN;"
        "CREATE TABLE PRESET_DEFS (ID INTEGER, machine_type TEXT(50), type INTEGER, part INTEGER,"
        " var_name TEXT(100), category_id INTEGER, isBitArray INTEGER, offset_or_bitno INTEGER,"
        " text TEXT(255), page_name TEXT(50), abs_min DOUBLE, abs_max DOUBLE, min DOUBLE, max "
        "DOUBLE,"
        " pass TEXT(20));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
        " INSERT INTO PRESET_DEFS SELECT i, 'M1', 1, 1, 'M1_' || (CASE WHEN i % 2 = 0 THEN 'VS' "
        "ELSE 'V32' END) || '_' || i,"
        " 3, 0, i, 'old', 'old', 7, 77, 17, 70, 'old' FROM n;"
        "COMMIT;");
  }
}

void RealPlant::Relocate(const std::string& newRoot) {
  // Every path begins with `root`, as the constructor builds them, so only the prefix is swapped.
  // For example, root + "/Cfg" becomes newRoot + "/Cfg".
  for (std::string* path : {&programDir, &program, &programIni, &cfg, &ownIni, &source, &target,
                            &errorLog, &servicePackLog}) {
    *path = newRoot + path->substr(root.size());
  }
  // `root` changes last, because the loop uses the old root's length.
  root = newRoot;
}

namespace {

// Watches a folder for new temporary files of the program's pattern.
class TemporaryFileWatch {
 public:
  // Without a folder, or when inotify fails, `fd_` stays -1 and SawTemporaryFile only sleeps.
  explicit TemporaryFileWatch(const std::optional<std::string>& folder) {
    if (!folder) return;
    // Non-blocking, so the read after a poll never waits.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder->c_str(), IN_CREATE) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TemporaryFileWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  TemporaryFileWatch(const TemporaryFileWatch&) = delete;
  TemporaryFileWatch& operator=(const TemporaryFileWatch&) = delete;

  // Waits up to `wait` for events; true when one of them created a temporary file.
  bool SawTemporaryFile(std::chrono::microseconds wait) {
    // Sleeping keeps the caller's loop paced as if it had polled.
    if (fd_ < 0) {
      std::this_thread::sleep_for(wait);
      return false;
    }
    pollfd p{fd_, POLLIN, 0};
    // The wait is turned into milliseconds with a floor of one, so both 200 µs and zero wait 1 ms.
    if (::poll(&p, 1, static_cast<int>(std::max<long>(1, wait.count() / 1000))) <= 0) return false;
    alignas(inotify_event) char buffer[8192];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    // Events vary in length: the header, then `len` bytes of name. A match is a name that
    // IsTemporaryFileName accepts.
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (e->len > 0 && IsTemporaryFileName(e->name)) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    return false;
  }

 private:
  int fd_ = -1;
};

}  // namespace

// Forks the program with a reduced environment, and polls for its end while watching log sizes,
// time limits and temporary files. Any of these kills it with SIGKILL.
RunResult RealPlant::Run(const RunOptions& options) const {
  const std::string errFile = root + "/child-stderr.txt";
  // The watch starts before the fork, so no creation by the child can be missed.
  TemporaryFileWatch watch(options.killOnTemporaryFileIn);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (options.fileSizeLimit) {
      // The soft and hard limits are both set in the child only, and `execve` keeps them. Writes
      // past the limit fail there, while the parent is unaffected.
      rlimit lim{static_cast<rlim_t>(*options.fileSizeLimit),
                 static_cast<rlim_t>(*options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // Standard output and standard error go to one file, emptied for each run, which the parent
    // reads after the end.
    int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 2);
      ::dup2(fd, 1);
      ::close(fd);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string sp =
        "TOVAN_SERVICEPACK_LOG=" + options.servicePackLog.value_or(servicePackLog);
    // The environment is replaced entirely: only USER and the service-pack log location reach the
    // program.
    char* envp[] = {const_cast<char*>("USER=plant"), const_cast<char*>(sp.c_str()), nullptr};
    // `/` as working folder keeps relative paths from resolving in the test's folder. Status 126
    // and 127 tell a failed `chdir` apart from a failed `execve`.
    if (::chdir("/") != 0) _exit(126);
    ::execve(program.c_str(), argv.data(), envp);
    _exit(127);
  }
  RunResult r;
  int status = 0;
  // The same log path the child was given, so the size check watches the file it really writes.
  const std::string spLog = options.servicePackLog.value_or(servicePackLog);
  auto logsTooLarge = [&] {
    std::error_code ec;
    for (const std::string* log : {&errorLog, &spLog}) {
      // The error_code makes a log that does not exist yet simply not count.
      const std::uintmax_t size = fs::file_size(*log, ec);
      if (!ec && size > *options.logLimit) return true;
    }
    return false;
  };
  // Each pass checks, in this order: the child's end, the log sizes, the time limits, and a
  // temporary file. The temporary-file check also paces the loop.
  for (unsigned polls = 0;; ++polls) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A write that outran the kill still left its event behind.
      for (int reads = 0; reads < 64 && !r.sawTemporaryFile; ++reads)
        r.sawTemporaryFile = watch.SawTemporaryFile(std::chrono::microseconds(0));
      break;
    }
    // The sizes are looked at every 20 ms or so, not at every poll.
    if (options.logLimit && polls % 100 == 0 && logsTooLarge()) {
      r.logsOverflowed = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if ((options.killAfter && elapsed >= *options.killAfter) || elapsed >= options.timeLimit) {
      // A requested kill is not a hang. With killAfter at 2 s and the limit at 240 s, the kill at
      // 2 s leaves `timedOut` false.
      r.timedOut = !(options.killAfter && elapsed >= *options.killAfter);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    // The child is killed as soon as a temporary file appears in the watched folder.
    if (watch.SawTemporaryFile(std::chrono::microseconds(200))) {
      r.sawTemporaryFile = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
  }
  r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  // After a SIGKILL, `exited` is false, `status` is -1 and `signal` is 9.
  r.exited = WIFEXITED(status);
  r.status = r.exited ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  std::error_code ec;
  if (fs::exists(errFile, ec)) r.stderrText = ReadFile(errFile);
  return r;
}

namespace {
// Returns nullopt for a missing file, so a missing file and an empty one stay distinct.
std::optional<std::string> ReadIfThere(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  return ReadFile(path);
}
// Removes first, so an absent snapshot leaves no file behind.
void Restore(const std::string& path, const std::optional<std::string>& bytes) {
  std::error_code ec;
  fs::remove(path, ec);
  if (bytes) WriteFile(path, *bytes);
}
}  // namespace

RealPlant::Files RealPlant::ReadFiles() const {
  // The order follows the Files fields: Program.ini, cfg, own INI.
  return {ReadIfThere(programIni), ReadIfThere(cfg), ReadIfThere(ownIni)};
}

void RealPlant::WriteFiles(const Files& files) const {
  Restore(programIni, files.programIni);
  Restore(cfg, files.cfg);
  Restore(ownIni, files.ownIni);
}

// Returns the columns joined with '|', or text starting with "error:", which no digest of numbers
// can equal.
std::string RealPlant::DatabaseDigest(const std::string& path) const {
  try {
    engine::Engine e;
    engine::Database db = e.OpenDatabase(path);
    engine::Statement check = db.Prepare("PRAGMA integrity_check");
    if (!check.Step() || check.Column(0).Text() != "ok") return "error: integrity check failed";
    // Renaming changes only var_name, so a renamed old table has the old digest.
    engine::Statement s = db.Prepare(
        "SELECT count(*), total(abs_min), total(offset_or_bitno), count(DISTINCT machine_type), "
        "total(length(text))"
        " FROM PRESET_DEFS");
    if (!s.Step()) return "error: no digest";
    std::string d;
    for (int i = 0; i < s.ColumnCount(); ++i) d += s.Column(i).Text() + "|";
    return d;
  } catch (const Failure& f) {
    return "error: " + f.description;
  }
}

// Maps "section/key", both lowercased, to the whole line. Lines before any section go under the
// empty section. Comment lines and lines without '=' are skipped. `emplace` keeps the first of
// duplicate keys.
std::map<std::string, std::string> IniLines(const std::string& bytes) {
  std::map<std::string, std::string> out;
  std::string section;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.find(']') != std::string::npos) {
      section = line.substr(1, line.find(']') - 1);
      for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.emplace(section + "/" + key, line);
  }
  return out;
}

// Accepts `now` when it equals `before` or `after`, or when it is made only of their lines, ends
// with a newline, and keeps every entry that both versions have.
bool IsWholeState(const std::optional<std::string>& before, const std::optional<std::string>& after,
                  const std::optional<std::string>& now, std::string* why) {
  auto fail = [&](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  // A missing file is whole only if it was missing before as well.
  if (!now) return before ? fail("the file is gone") : true;
  if (now->empty()) return fail("the file is empty");
  if (now == before || now == after) return true;
  std::set<std::string> known;
  auto addLines = [&](const std::optional<std::string>& s) {
    if (!s) return;
    std::istringstream in(*s);
    for (std::string l; std::getline(in, l);) known.insert(l);
  };
  addLines(before);
  addLines(after);
  std::istringstream in(*now);
  for (std::string l; std::getline(in, l);) {
    // Each line must come from one of the two versions; a torn write usually leaves a line that is
    // in neither.
    if (!known.count(l)) return fail("a line that is in neither version: '" + l + "'");
  }
  if (!now->empty() && now->back() != '\n') return fail("the last line is cut");
  const auto nowLines = IniLines(*now);
  if (before) {
    const auto afterLines = after ? IniLines(*after) : std::map<std::string, std::string>{};
    for (const auto& [k, line] : IniLines(*before)) {
      // An entry is lost when both versions have its key but `now` does not. For example, "k=1"
      // before and "k=2" after, with no k at all now, fails even though every remaining line is
      // known.
      if (!nowLines.count(k) && afterLines.count(k)) return fail("the entry " + k + " is lost");
    }
  }
  return true;
}

}  // namespace tq::test
