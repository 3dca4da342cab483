// Run-time failures and the "go on with the next statement" rule every procedure follows.
//
// A failure is a value (number, source, description). It travels as a C++ exception from
// where it arises up to the nearest procedure that runs a Procedure guard; procedures without
// a guard simply let it pass, which is how the original's handler-less procedures behave.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "tq/house.hpp"

namespace tq {

// The run-time source of failures the program itself raises (file, subscript, overflow...).
inline constexpr const char* kRuntimeSource = "Tarvelquindors_Config";

struct Failure {
  std::int32_t number = 0;
  std::string source;
  std::string description;
  // What whoever mends the fault needs but the user does not (a database statement, the
  // engine's own message). The error log records it with the failure; a box never shows it.
  std::string detail = {};
};

Failure InvalidArgument(std::string what = "Invalid procedure call or argument");
Failure Overflow();
Failure SubscriptOutOfRange();
Failure TypeMismatch();

// Thrown to end the program at once: unwinds to main(), no further window events run.
struct ProgramEnd {
  enum class Reason { Normal, Dispatcher, MissingConfiguration };
  Reason reason = Reason::Normal;
};

// What the error dispatcher tells a failing procedure.
inline constexpr std::int32_t kEndProgram = 1;
inline constexpr std::int32_t kGoOn = 2;

// The error dispatcher as the rest of the program sees it.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // Logs the failure and decides: kEndProgram, or any other value to go on.
  virtual std::int32_t ErrorSub(std::int32_t number, const std::string& source,
                                const std::string& description, const std::string& procedure,
                                bool fatal) = 0;
  // The same for a failure value. A reporter that keeps a log records the failure's detail
  // there as well; this one ignores it.
  virtual std::int32_t Report(const Failure& f, const std::string& procedure, bool fatal) {
    return ErrorSub(f.number, f.source, f.description, procedure, fatal);
  }
  // Ends the program at once (throws ProgramEnd with the dispatcher's reason).
  [[noreturn]] virtual void EndProgram() = 0;
  // A fault text for the user: a box, or in a silent start a service-pack record.
  virtual void ReportFault(const std::string& text) = 0;
};

// The failure handler of one procedure. Each statement that may fail runs through Do (or If
// for the test of an if-statement); a failure is reported once through the dispatcher and,
// unless the dispatcher ends the program, the procedure goes on with its next statement.
class Procedure {
 public:
  Procedure(Reporter& reporter, std::string name, bool fatal = false)
      : reporter_(reporter), name_(std::move(name)), fatal_(fatal) {}

  // Runs one statement. Returns true when it completed, false when it failed and was reported.
  template <class Statement>
  bool Do(Statement&& statement) {
    try {
      std::forward<Statement>(statement)();
      return true;
    } catch (const Failure& f) {
      Handle(f);
    } catch (const std::exception& e) {
      Handle(FromException(e));
    }
    return false;
  }

  // Evaluates the test of an if-statement. A failing test counts as true: the handler
  // resumes with the first statement of the then-branch.
  template <class Condition>
  bool If(Condition&& condition) {
    bool result = true;
    Do([&] { result = static_cast<bool>(std::forward<Condition>(condition)()); });
    return result;
  }

  // The name stored so far; procedures that store their name late change it here.
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  Reporter& reporter() const { return reporter_; }

  // Reports a failure as this procedure's handler does; ends the program on kEndProgram.
  // The report that makes one failure kRepeatLimit times over ends the program as well (after
  // one fault text saying so): a procedure must not fill the logs with it without end.
  void Handle(const Failure& f);

  // The procedures' loops count in 16 bits at most, so a step inside one loop runs at most
  // 32,767 times per pass. The same failure (number, source and description) reported twice
  // that often by one procedure comes from a loop that does not advance, or from nested loops
  // that fail the same way on every pass and whose further reports say nothing new. Ending
  // there keeps the logs bounded (some 16 MB each) and leaves the target database untouched.
  static constexpr std::int32_t kRepeatLimit = 2 * 32768;

 private:
  static Failure FromException(const std::exception& e);
  Reporter& reporter_;
  std::string name_;
  bool fatal_;
  std::map<std::string, std::int32_t> reported_;  // how often each failure was reported
};

// Runs a statement and drops any failure without a report ("failures are ignored").
template <class Statement>
bool Quietly(Statement&& statement) {
  try {
    std::forward<Statement>(statement)();
    return true;
  } catch (const Failure&) {
  } catch (const std::exception&) {
  }
  return false;
}

}  // namespace tq
