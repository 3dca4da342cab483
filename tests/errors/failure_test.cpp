// The "go on with the next statement" guard: each failing step is reported once and skipped.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tq/failure.hpp"

namespace tq {
namespace {

// A Reporter that records each ErrorSub call as "procedure|number|description", adding "|fatal"
// for fatal ones, drops the source and returns the answer set in `answer`.
struct RecordingReporter : Reporter {
  std::vector<std::string> calls;
  std::int32_t answer = kGoOn;
  std::int32_t ErrorSub(std::int32_t number, const std::string&, const std::string& description,
                        const std::string& procedure, bool fatal) override {
    calls.push_back(procedure + "|" + std::to_string(number) + "|" + description + (fatal ? "|fatal" : ""));
    return answer;
  }
  // EndProgram throws ProgramEnd with the dispatcher's reason, so unwinding through guards can be
  // checked.
  [[noreturn]] void EndProgram() override { throw ProgramEnd{ProgramEnd::Reason::Dispatcher}; }
  void ReportFault(const std::string&) override {}
};

TEST(ProcedureGuard, FailingStepIsReportedOnceAndTheNextStepRuns) {
  RecordingReporter r;
  Procedure p(r, "Sample");
  std::vector<int> ran;
  EXPECT_TRUE(p.Do([&] { ran.push_back(1); }));
  // Do returns false when its step throws; the push after the throw never runs, and Overflow is
  // reported as number 6.
  EXPECT_FALSE(p.Do([&] { throw Overflow(); ran.push_back(2); }));
  EXPECT_TRUE(p.Do([&] { ran.push_back(3); }));
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "Sample|6|Overflow");
}

TEST(ProcedureGuard, FailingTestTakesTheThenBranch) {
  RecordingReporter r;
  Procedure p(r, "Sample");
  // A test that throws counts as true, so If's caller takes the then branch.
  EXPECT_TRUE(p.If([]() -> bool { throw SubscriptOutOfRange(); }));
  EXPECT_FALSE(p.If([] { return false; }));
  EXPECT_EQ(r.calls.size(), 1u);
}

TEST(ProcedureGuard, StandardExceptionsBecomeFailures) {
  RecordingReporter r;
  Procedure p(r, "Sample");
  // std::out_of_range is reported as failure 9, "Subscript out of range".
  p.Do([] { throw std::out_of_range("x"); });
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "Sample|9|Subscript out of range");
}

TEST(ProcedureGuard, EndAnswerUnwindsAndProgramEndPassesThroughOtherGuards) {
  RecordingReporter r;
  // With kEndProgram as answer the inner guard reports once and calls EndProgram, whose ProgramEnd
  // passes the outer guard unreported.
  r.answer = kEndProgram;
  Procedure outer(r, "Outer");
  bool after = false;
  EXPECT_THROW(outer.Do([&] {
    Procedure inner(r, "Inner");
    inner.Do([] { throw TypeMismatch(); });
    after = true;
  }),
               ProgramEnd);
  EXPECT_FALSE(after);
  EXPECT_EQ(r.calls.size(), 1u);  // the outer guard does not report the end as a failure
}

TEST(ProcedureGuard, FailureWithoutOwnHandlerReachesTheCaller) {
  RecordingReporter r;
  // The third argument marks this guard's reports as fatal.
  Procedure caller(r, "Caller", /*fatal=*/true);
  // The lambda has no guard of its own, so its failure is reported under the caller's name.
  auto handlerless = [] { throw Failure{3021, "DAO.Recordset", "No current record."}; };
  caller.Do(handlerless);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "Caller|3021|No current record.|fatal");
}

TEST(Quietly, DropsFailuresWithoutReport) {
  // Quietly returns false when the step throws and true otherwise; no reporter is involved.
  EXPECT_FALSE(Quietly([] { throw Overflow(); }));
  EXPECT_TRUE(Quietly([] {}));
}

}  // namespace
}  // namespace tq
