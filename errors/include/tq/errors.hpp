// The error dispatcher, the two log files and the question asked before edits are thrown away.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "tq/dialogs.hpp"
#include "tq/environment.hpp"
#include "tq/failure.hpp"

namespace tq {

class Dispatcher : public Reporter {
 public:
  Dispatcher(Environment& env, Dialogs& dialogs) : env_(env), dialogs_(dialogs) {}

  std::int32_t ErrorSub(std::int32_t number, const std::string& source,
                        const std::string& description, const std::string& procedure,
                        bool fatal) override;
  // ErrorSub for a failure value: its detail goes on a line of its own in the error log
  // record, below the failure's line, and nowhere else (the report shows the description).
  std::int32_t Report(const Failure& f, const std::string& procedure, bool fatal) override;
  [[noreturn]] void EndProgram() override;
  void ReportFault(const std::string& text) override;

  // Appends one record to the error log; returns "Error logged to " LF CR + upper-case path,
  // or "" when the log could not be written (the record then goes to standard error).
  std::string WriteErrorLog(const std::string& text);
  // Appends "! Fault <program>: <text>" to the service-pack log.
  void WriteServicePackLog(const std::string& text);
  // Asks whether to throw the edits away; true lets the cancel go ahead.
  bool ConfirmCancel();

  // How many failures reached ErrorSub in this run (the exit status tells whether any did).
  int failuresReported() const { return failuresReported_; }
  Dialogs& dialogs() const { return dialogs_; }
  Environment& environment() const { return env_; }

 private:
  std::int32_t Dispatch(const Failure& f, const std::string& procedure, bool fatal);
  Environment& env_;
  Dialogs& dialogs_;
  int failuresReported_ = 0;
  std::unordered_set<std::string> silentlyLogged_;  // the records a silent start has written
};

// Exit status of the program: 0 normal end without reported failures, 1 normal end after a
// reported failure, 2 ended by the dispatcher or by a missing configuration file.
int ExitStatus(ProgramEnd::Reason reason, const Dispatcher& dispatcher);

}  // namespace tq
