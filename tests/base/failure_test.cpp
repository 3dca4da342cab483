// The "go on with the next statement" guard: each failing step is reported once and skipped.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tq/count16.hpp"
#include "tq/failure.hpp"

namespace tq {
namespace {

// Records each report as "procedure|number|description", with "|fatal" appended for fatal ones,
// and returns answer, kGoOn unless a test changes it. EndProgram ends by throwing ProgramEnd with
// reason Dispatcher.
struct RecordingReporter : Reporter {
  std::vector<std::string> calls;
  std::int32_t answer = kGoOn;
  std::int32_t ErrorSub(std::int32_t number, const std::string&, const std::string& description,
                        const std::string& procedure, bool fatal) override {
    calls.push_back(procedure + "|" + std::to_string(number) + "|" + description +
                    (fatal ? "|fatal" : ""));
    return answer;
  }
  [[noreturn]] void EndProgram() override { throw ProgramEnd{ProgramEnd::Reason::Dispatcher}; }
  void ReportFault(const std::string&) override {}
};

// Do returns true when the step runs through and false when it throws. The throwing step stops at
// the throw, so 2 is never pushed, and the next step still runs. The Overflow is reported as
// number 6, "Overflow".
TEST(ProcedureGuard, FailingStepIsReportedOnceAndTheNextStepRuns) {
  RecordingReporter r;
  Procedure p(r, "Sample");
  std::vector<int> ran;
  EXPECT_TRUE(p.Do([&] { ran.push_back(1); }));
  EXPECT_FALSE(p.Do([&] {
    throw Overflow();
    ran.push_back(2);
  }));
  EXPECT_TRUE(p.Do([&] { ran.push_back(3); }));
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "Sample|6|Overflow");
}

// A condition that throws counts as true, so the then branch runs, and it is reported once. A
// plain false stays false without any report.
TEST(ProcedureGuard, FailingTestTakesTheThenBranch) {
  RecordingReporter r;
  Procedure p(r, "Sample");
  EXPECT_TRUE(p.TrueOrFailed([]() -> bool { throw SubscriptOutOfRange(); }));
  EXPECT_FALSE(p.TrueOrFailed([] { return false; }));
  EXPECT_EQ(r.calls.size(), 1u);
}

// ValueOr hands back the statement's value, or the fallback "kept" when it throws. Only the
// throwing call is reported, as 13, "Type mismatch".
TEST(ProcedureGuard, ValueOrGivesTheFallbackOfAFailedStatementAndReportsIt) {
  RecordingReporter r;
  Procedure p(r, "Sample");
  EXPECT_EQ(p.ValueOr([] { return std::string("read"); }, "kept"), "read");
  EXPECT_EQ(p.ValueOr([]() -> std::string { throw TypeMismatch(); }, "kept"), "kept");
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "Sample|13|Type mismatch");
}

// std::out_of_range is reported as number 9 with the standard text "Subscript out of range", not
// with the exception's own message "x".
TEST(ProcedureGuard, StandardExceptionsBecomeFailures) {
  RecordingReporter r;
  Procedure p(r, "Sample");
  p.Do([] { throw std::out_of_range("x"); });
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "Sample|9|Subscript out of range");
}

// The answer kEndProgram makes the inner guard call EndProgram. The ProgramEnd it throws leaves
// both Do calls, skips after = true, and is counted only once.
TEST(ProcedureGuard, EndAnswerUnwindsAndProgramEndPassesThroughOtherGuards) {
  RecordingReporter r;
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
  // With OnFailure::kFatal, a Failure thrown from a step keeps its own number 3021 and description
  // and is reported with the fatal flag.
  Procedure caller(r, "Caller", OnFailure::kFatal);
  auto handlerless = [] { throw Failure{3021, "DAO.Recordset", "No current record."}; };
  caller.Do(handlerless);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "Caller|3021|No current record.|fatal");
}

// Stands in for a loop that cannot advance: it throws this once the guard has let far more
// reports through than it may, so that a missing limit fails the test instead of hanging it.
struct Runaway {};

struct CountingReporter : Reporter {
  std::int64_t reports = 0;
  std::vector<std::string> faults;
  std::int32_t ErrorSub(std::int32_t, const std::string&, const std::string&, const std::string&,
                        bool) override {
    // Any count above four times kRepeatLimit means no limit stopped the loop. Stopping at exactly
    // kRepeatLimit never reaches that margin.
    if (++reports > 4 * static_cast<std::int64_t>(Procedure::kRepeatLimit)) throw Runaway{};
    return kGoOn;
  }
  [[noreturn]] void EndProgram() override { throw ProgramEnd{ProgramEnd::Reason::Dispatcher}; }
  void ReportFault(const std::string& text) override { faults.push_back(text); }
};

// The same failure is reported kRepeatLimit times, 65536 by the fault text. The guard then reports
// one fault naming the procedure, the text, the number and the count, and ends the program. The
// succeeding steps in between do not reset the count.
TEST(ProcedureGuard, SameFailureWithoutEndEndsTheProgramWithOneFaultText) {
  CountingReporter r;
  Procedure p(r, "Stuck");
  std::int64_t steps = 0;
  auto stuckLoop = [&] {
    for (;;) {
      p.Do([] { throw Failure{3021, "DAO.Recordset", "No current record."}; });
      p.Do([&] { ++steps; });  // steps that succeed in between do not make the loop advance
    }
  };
  try {
    stuckLoop();
    FAIL() << "the loop cannot end by itself";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.reason, ProgramEnd::Reason::Dispatcher);
  } catch (const Runaway&) {
    FAIL() << "the same failure was reported " << r.reports << " times and the procedure went on";
  }
  EXPECT_EQ(r.reports, Procedure::kRepeatLimit);
  ASSERT_EQ(r.faults.size(), 1u);
  EXPECT_EQ(r.faults[0],
            "Stuck: the failure \"No current record.\" (Nr. 3021) repeats without end (65536 "
            "times); the program ends.");
}

// Failure 3265 is reported 2 × 32767 = 65534 times, two short of the 65536 that ends a procedure.
// The type mismatches differ in text between passes. Every report answers kGoOn, and the guard
// still runs steps afterwards.
TEST(ProcedureGuard, FailuresThatRepeatAsOftenAsALoopCanRunAreEachReportedAndGoOn) {
  CountingReporter r;
  Procedure p(r, "Rows");
  // One failure for every record of a full 16-bit loop, twice over, and other failures in
  // between: all reported, none ends anything.
  for (std::int16_t pass : Count16(1, 2)) {
    for (std::int16_t row : Count16(1, 32767)) {
      p.Do([] { throw Failure{3265, "DAO.Fields", "Item not found in this collection."}; });
      // Rows 1000 to 32000 are multiples of 1000, which gives 32 extra failures per pass and 64 in
      // total.
      if (row % 1000 == 0)
        p.Do([&] { throw Failure{13, "x", "Type mismatch " + std::to_string(pass)}; });
    }
  }
  EXPECT_EQ(r.reports, 2 * 32767 + 2 * 32);
  EXPECT_TRUE(r.faults.empty());
  EXPECT_TRUE(p.Do([] {}));
}

// After each failure the quiet guard runs its rule instead of reporting: Do gives false and
// TrueOrFailed gives true. A step that succeeds does not run the rule, and ProgramEnd passes out
// without it.
TEST(QuietGuard, RunsItsOwnRuleAfterEachFailureAndLetsTheEndPass) {
  int rule = 0;
  auto guard = Procedure::Quiet([&] { ++rule; });
  EXPECT_FALSE(guard.Do([] { throw SubscriptOutOfRange(); }));
  EXPECT_TRUE(guard.TrueOrFailed([]() -> bool { throw std::out_of_range("x"); }));
  EXPECT_TRUE(guard.Do([] {}));
  EXPECT_EQ(rule, 2);
  EXPECT_THROW(guard.Do([] { throw ProgramEnd{}; }), ProgramEnd);
  EXPECT_EQ(rule, 2);
}

// Without a rule, a quiet guard only turns a failure into false.
TEST(QuietGuard, DropsFailuresWithoutReport) {
  EXPECT_FALSE(Procedure::Quiet().Do([] { throw Overflow(); }));
  EXPECT_TRUE(Procedure::Quiet().Do([] {}));
}

}  // namespace
}  // namespace tq
