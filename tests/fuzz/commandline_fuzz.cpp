// Fuzz target of the command-line reader: a random command line through ReadCommand,
// GetStartModeIntegrated, GetPathLogfile and LogfileArgument of a real Environment whose
// dispatcher only counts. Besides "no crash" it checks the readers' contracts: values come back
// trimmed (and in upper case except LOGFILE), a missing keyword gives the empty value, the
// only failure is the one for a keyword that ends the line, and the start-mode flags agree.
#include <cstdint>
#include <string>

#include "fuzzsplit.hpp"
#include "tq/encoding.hpp"
#include "tq/environment.hpp"

namespace {

using tq::fuzz::Fail;

// A dispatcher that records what reaches it and always lets the procedure go on.
class CountingReporter : public tq::Reporter {
 public:
  std::int32_t ErrorSub(std::int32_t number, const std::string&, const std::string&,
                        const std::string&, bool) override {
    ++failures;
    lastNumber = number;
    return tq::kGoOn;
  }
  [[noreturn]] void EndProgram() override { throw tq::ProgramEnd{}; }
  void ReportFault(const std::string&) override { ++faults; }
  int failures = 0;
  int faults = 0;
  std::int32_t lastNumber = 0;
};

bool Trimmed(const std::string& s) { return s.empty() || (s.front() != ' ' && s.back() != ' '); }

// The keyword occurs, and its first occurrence ends the line: the one failing case.
bool EndsWithKeyword(const std::string& line, const std::string& keyword) {
  std::size_t p = tq::FindText(line, keyword);
  return p != std::string::npos && p + keyword.size() >= line.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tq::fuzz::Fields f = tq::fuzz::Split(data, size, 2);
  const std::string& line = f.parts[1];
  static const char* const kKeywords[] = {"EXTERNAL", "LOGFILE", "external", "LogFile"};
  const std::string keyword = (f.op & 4) ? f.parts[0] : kKeywords[f.op & 3];

  tq::ProcessFacts facts{"/nonexistent/plant/Cfg/Tarvelquindors_Config", line, "PATH=/bin",
                         "/dev/null"};
  tq::Environment env(facts);
  CountingReporter reporter;
  env.Attach(reporter);

  tq::Value v = env.ReadCommand(line, keyword);
  const bool failed = reporter.failures > 0;
  if (failed && reporter.lastNumber != tq::failure_number::kInvalidArgument)
    Fail("ReadCommand reported an unexpected failure");
  if (!keyword.empty() && failed != EndsWithKeyword(line, keyword))
    Fail("ReadCommand failed where it should not (or not where it should)");
  if (!keyword.empty() && tq::FindText(line, keyword) == std::string::npos && !v.IsEmpty())
    Fail("a missing keyword gave a value");
  if (!v.IsEmpty()) {
    if (!v.IsString()) Fail("ReadCommand returned something other than text");
    const std::string s = v.AsString();
    if (!Trimmed(s)) Fail("a value kept surrounding blanks");
    if (!tq::SameText(keyword, "LOGFILE") && s != tq::Upper(s))
      Fail("a value is not in upper case");
  }

  reporter.failures = 0;
  const bool integrated = env.GetStartModeIntegrated();
  if (integrated != env.IntegratedMode)
    Fail("GetStartModeIntegrated's result and IntegratedMode differ");
  if (env.IntegratedMode && env.SilentMode) Fail("integrated and silent at once");
  tq::Value external = env.ReadCommand(line, "EXTERNAL");
  const std::string mode = external.IsEmpty() ? "" : external.AsString();
  if (env.IntegratedMode != (mode == "R5AROD"))
    Fail("IntegratedMode does not follow the EXTERNAL value");
  if (env.SilentMode != (mode == "SILENT")) Fail("SilentMode does not follow the EXTERNAL value");
  // Asking again gives the same answer: the command line does not change.
  if (env.GetStartModeIntegrated() != integrated) Fail("the start mode changed between calls");

  const std::string logfile = env.GetPathLogfile();
  const std::string argument = env.LogfileArgument();
  if (logfile != argument) Fail("GetPathLogfile and LogfileArgument disagree");
  if (!Trimmed(logfile)) Fail("the log-file path kept surrounding blanks");
  return 0;
}
