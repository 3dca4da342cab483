// The run environment of one program run: where the program file stands, what the command
// line says, the configuration files and the module-level values that the subsystems share.
//
// Every procedure here follows the failure convention: failures go to the attached error
// dispatcher under the procedure's name and the procedure goes on with its next statement.
// Paths are worked out anew on every call; nothing read from a file is cached.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/failure.hpp"
#include "tq/ini_batch.hpp"
#include "tq/value.hpp"

namespace tq {

// What the process itself tells: fixed for the whole run.
struct ProcessFacts {
  std::string programFile;            // absolute path of the running program file
  std::string commandLine;            // the arguments joined with single blanks
  std::string firstEnvironmentEntry;  // the process environment's first "name=value" entry
  std::string servicePackLog;         // where service-pack records go
};

// Reads the facts of the running process: the program file (/proc/self/exe, or the module file
// name on Windows), the command line, the environment and TOVAN_SERVICEPACK_LOG (else
// /var/log/TovanServicePack.log, on Windows C:\TovanServicePack.log).
ProcessFacts CurrentProcessFacts(int argc, char** argv);

// Added to each character code of the S_Editor stamp; readers of the stamp use the same value.
inline constexpr int kEditStampOffset = 7;

class Environment {
 public:
  explicit Environment(ProcessFacts facts) : facts_(std::move(facts)) {}
  // Failures of the procedures below go to this dispatcher; it must outlive the environment.
  void Attach(Reporter& reporter) { reporter_ = &reporter; }
  Reporter& reporter() const { return *reporter_; }
  const ProcessFacts& facts() const { return facts_; }

  // --- INI access ---------------------------------------------------------------------
  std::string LoadIniString(const std::string& section, const std::string& key,
                            const std::string& file, bool reserved, bool reportMissing);
  std::int16_t LoadIniInteger(const std::string& section, const std::string& key,
                              const std::string& file, bool reserved, bool reportMissing);
  bool LoadIniBoolean(const std::string& section, const std::string& key, const std::string& file,
                      bool reserved, bool reportMissing);
  // Non-zero when the entry was written.
  std::int16_t SaveIni(const Value& value, const std::string& section, const std::string& key,
                       const std::string& file);

  // --- Command line and start mode ----------------------------------------------------
  // The keyword's value (upper case, trimmed), or the empty value when the keyword is absent.
  Value ReadCommand(const std::string& commandLine, const std::string& keyword);
  bool GetStartModeIntegrated();
  std::string GetPathLogfile();
  // The LOGFILE value read without the dispatcher (the error log itself needs it): "" when absent
  // or unreadable.
  std::string LogfileArgument() const;
  // Replaces the first occurrence of `search` (any letter case) in `text`.
  std::string ReplaceSearchItem(const std::string& text, const std::string& search,
                                const std::string& replacement);
  // The same replacement written to `out`, which keeps its room: for the database build, which
  // replaces in every text of every record. `out` must not share storage with `text`.
  static void ReplaceSearchItemInto(std::string& out, std::string_view text,
                                    std::string_view search, std::string_view replacement);
  // The same in two steps, for a text whose replacements vary while the text does not: where
  // the search text stands in it (npos: nowhere), then the replacement there.
  static std::size_t SearchItemAt(std::string_view text, std::string_view search);
  static void ReplaceSearchItemAt(std::string& out, std::string_view text, std::size_t at,
                                  std::size_t searchLength, std::string_view replacement);

  // --- File locations -------------------------------------------------------------------
  std::string ProgramDirectory() const;  // the folder of the program file
  std::string ProgramBaseName() const;   // the program file's name without extension
  std::string BaseDirectory() const;     // the parent of the program directory
  std::string OwnIniFile() const;        // the program's own INI beside the program file (not
                                         // Program.ini, which is ProgramIniPath)
  std::string GetPathOCXMDB();
  std::string GetPathSourceOCXMDB();
  std::string GetQ5MConfigurationIniPath();
  // Does not return when the component configuration file is missing: reports
  // "File not found: " and ends the program.
  std::string GetCFGPath();
  std::string GetPathMachineCopyMDB(const std::string& iniFile);
  std::string GetProgramIniPath(std::int32_t mode);
  // The base directory's Program.ini whether or not it exists yet (where settings are saved).
  std::string ProgramIniPathForWriting() const;
  std::string GetFileNameOnly(const std::string& path);
  Value GetOCXName();
  // The component name as text; empty when it cannot be derived (never enters the dispatcher).
  std::string ComponentName() const;
  // Removes the temporary files that killed writes of earlier runs left beside the files the
  // program writes: in the program folder, the base folder, its parameter folder and the
  // component folder. A file a running writer holds stays. Never reports and never fails.
  void RemoveLeftoverTemporaryFiles() const;

  // --- Machine set ------------------------------------------------------------------------
  Value GetExistingMachines(const std::string& iniFile);
  std::string GetValidMachines();
  // The validity rule for machine k, given the valid-machine text fetched by the caller.
  // Throws (no handler of its own) when the rule cannot be evaluated.
  bool IsMachineValid(std::int16_t k, const std::string& validText);
  // Whether any machine is known; without one the program keeps an empty state and leaves the
  // preset database alone.
  bool AnyMachineKnown() const { return MachineNames.has_value(); }
  // The file the machine names come from in this start mode (the configuration tool's INI,
  // else Program.ini), named where it would stand when it does not exist.
  std::string MachineSourceFile(const std::string& q5mIniPath) const;
  // The one sentence that says no machine is known and why, naming MachineSourceFile.
  std::string NoMachineNotice(const std::string& q5mIniPath) const;
  // Highest machine slot; a subscript failure while no machine list exists.
  std::int16_t MachineUpperBound() const;
  const std::string& MachineName(std::int16_t k) const;  // subscript failure outside 0..bound

  // --- Additional database fields ---------------------------------------------------------
  std::optional<std::vector<std::string>> GetAdditionalFieldsMDB();
  void GetAddFields();

  // --- Language and edit stamp ------------------------------------------------------------
  Value GetLanguage();
  void WriteEditInfo();

  // --- Module-level values ----------------------------------------------------------------
  bool IntegratedMode = false;
  bool SilentMode = false;
  // Slot 0 stays empty, machine k is slot k; nullopt until the first machine is stored.
  std::optional<std::vector<std::string>> MachineNames;
  std::string ProgramIniPath;
  // nullopt is the empty value (before GetAddFields, or after it failed).
  std::optional<std::vector<std::string>> AddFieldList;
  std::string AddFieldsSql;
  std::int16_t AddFieldCount = 0;
  bool InfoMode = false;
  bool WithMorePages = false;

 private:
  friend class BatchedIniWrites;
  // The file's reads and writes while a BatchedIniWrites gathers them; else nullptr.
  ini::Batch* BatchFor(const std::string& file) {
    return iniBatch_ && iniBatch_->File() == file ? &*iniBatch_ : nullptr;
  }
  std::optional<ini::Batch> iniBatch_;
  // Finds a fixed-name file or folder below `dir` whatever its letter case (exact spelling
  // first); returns the path with the spelling given when nothing matches.
  std::string Locate(const std::string& dir, const std::vector<std::string>& names) const;
  ProcessFacts facts_;
  Reporter* reporter_ = nullptr;
};

// A regular file (links followed) whose name does not begin with "."; never a folder.
bool FileExists(const std::string& path);

}  // namespace tq
