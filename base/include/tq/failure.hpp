// Run-time failures and the "go on with the next statement" rule every procedure follows.
//
// A failure is a value (number, source, description). It travels as a C++ exception from
// where it arises up to the nearest procedure that runs a Procedure guard; a procedure without
// a guard of its own lets it pass to its caller, for which the failing statement is the call.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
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
// Guards and clean-up code catch std::exception to turn library errors into failures; the end
// of the program must pass through every one of them.
static_assert(!std::is_base_of_v<std::exception, ProgramEnd>,
              "a catch of std::exception would swallow the end of the program");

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
  // A fault text for the user: a box, or in a silent start a service-pack record. It does not
  // fail (a record that cannot be written goes to standard error), so callers need no guard.
  virtual void ReportFault(const std::string& text) = 0;
};

// What a guard does with the failure of one of its statements.
enum class OnFailure {
  kReport,  // to the dispatcher, which ends the program or lets the procedure go on
  kFatal,   // the same with the fatal flag: outside a silent start the program ends
  kQuiet,   // dropped without a report; the procedure goes on
};

// The failure handler of one procedure. Each statement that may fail runs through Do (or one
// of the forms below); a failure is handled by the guard's policy, once, and unless that ends
// the program the procedure goes on with its next statement. Statements that cannot fail run
// outside the guard, so the guarded ones are those that can.
class Procedure {
 public:
  Procedure(Reporter& reporter, std::string name, OnFailure policy = OnFailure::kReport)
      : reporter_(&reporter), name_(std::move(name)), policy_(policy) {}

  // A guard that drops failures without a report. `afterFailure`, when given, runs after each
  // dropped failure: a procedure whose own handler does one fixed thing and goes on.
  static Procedure Quiet(std::function<void()> afterFailure = {}) {
    return Procedure(std::move(afterFailure));
  }

  // Runs one statement. Returns true when it completed, false when it failed.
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

  // The value of `expression`, or `fallback` when it fails: the value a failed assignment
  // leaves in its target, written where the target is.
  template <class Expression, class T = std::decay_t<std::invoke_result_t<Expression&>>>
  T ValueOr(Expression&& expression, std::type_identity_t<T> fallback) {
    T result = std::move(fallback);
    Do([&] { result = expression(); });
    return result;
  }

  // The test of an if-statement: true when the condition holds or when evaluating it failed,
  // for a failing test resumes with the first statement of the then-branch.
  template <class Condition>
  bool TrueOrFailed(Condition&& condition) {
    bool result = true;
    Do([&] { result = static_cast<bool>(condition()); });
    return result;
  }

  // The name stored so far; procedures that store their name late change it here.
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }

  // Handles a failure as this guard's policy says; a report ends the program on kEndProgram.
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
  explicit Procedure(std::function<void()> afterFailure)
      : policy_(OnFailure::kQuiet), afterFailure_(std::move(afterFailure)) {}
  static Failure FromException(const std::exception& e);
  Reporter* reporter_ = nullptr;  // none for a quiet guard
  std::string name_;
  OnFailure policy_;
  std::function<void()> afterFailure_;
  std::map<std::string, std::int32_t> reported_;  // how often each failure was reported
};

}  // namespace tq
