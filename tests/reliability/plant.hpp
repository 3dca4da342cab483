// A whole plant in a temporary folder with the real program file, a template database of any
// size, and the means to run the program as a child process (with a time limit, resource
// limits, a kill at a chosen moment) and to judge the files it leaves behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testsupport.hpp"

namespace tq::test {

// How a child run ended.
struct RunResult {
  bool exited = false;
  int status = -1;                // exit status when exited
  int signal = 0;                 // the signal that ended it otherwise
  bool timedOut = false;          // killed because it ran past its time limit
  bool logsOverflowed = false;    // killed because a log grew past RunOptions::logLimit
  bool sawTemporaryFile = false;  // a temporary file appeared in RunOptions::killOnTemporaryFileIn
  std::chrono::milliseconds took{0};
  std::string stderrText;
};

struct RunOptions {
  std::vector<std::string> args{"/EXTERNAL", "SILENT"};
  // Killed with SIGKILL after this long (the moment of a crash test); nullopt: runs to its end.
  std::optional<std::chrono::microseconds> killAfter;
  // Killed with SIGKILL the moment a temporary file of the program's pattern appears in this
  // folder: a kill in the middle of an atomic write (most likely; the write may just finish).
  std::optional<std::string> killOnTemporaryFileIn;
  std::chrono::seconds timeLimit{120};        // a run past this is killed and reported as hung
  std::optional<long> fileSizeLimit;          // RLIMIT_FSIZE in bytes for the child
  std::optional<std::string> servicePackLog;  // instead of the plant's own
  // Killed as soon as the error log or the service-pack log is larger than this many bytes.
  std::optional<std::uintmax_t> logLimit;
};

class RealPlant {
 public:
  // Lays out the plant: `machines` machines (all valid), a template with `rows` records per
  // part-1 selection, and an old target database with a few records whose values differ.
  RealPlant(int machines, int rows);

  RunResult Run(const RunOptions& options = {}) const;
  // Points every path at a copy of the plant under `newRoot` (the files must be copied there).
  void Relocate(const std::string& newRoot);

  // Snapshots of the four files the program writes (std::nullopt: no file).
  struct Files {
    std::optional<std::string> programIni, cfg, ownIni;
  };
  Files ReadFiles() const;
  void WriteFiles(const Files& files) const;

  // A digest of PRESET_DEFS of a database (count and sums), or a text starting with "error:"
  // when the file cannot be opened, fails the integrity check or lacks the table.
  std::string DatabaseDigest(const std::string& path) const;

  TempDir dir;
  std::string root, programDir, program, programIni, cfg, ownIni, source, target, errorLog,
      servicePackLog;
};

// The entries of an INI file's bytes: section/key (lower case) -> raw line.
std::map<std::string, std::string> IniLines(const std::string& bytes);

// True when `now` is a state the file may show on the way from `before` to `after` through
// atomic one-entry writes: every line is a line of one of them, and every entry of `after`
// is there with its old or its new value. An empty or torn file is never such a state.
bool IsWholeState(const std::optional<std::string>& before, const std::optional<std::string>& after,
                  const std::optional<std::string>& now, std::string* why);

}  // namespace tq::test
