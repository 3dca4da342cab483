// The error dispatcher, the two logs and the cancel question, seen as a user and the log
// files see them: byte for byte.
#include <gtest/gtest.h>

#include "rows.hpp"
#include "testsupport.hpp"
#include "tq/errors.hpp"

namespace tq {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

using test::Plant;
using test::ReadFile;

// Command lines given to Plant to choose the start mode; an empty command line, as in several rows
// below, gives a window start in which boxes are shown and answered from the script.
constexpr const char* kIntegrated = "/EXTERNAL R5AROD";
constexpr const char* kSilent = "/EXTERNAL SILENT";

// One outcome row: the fatal flag passed to ErrorSub, the single scripted box answer (not read in
// a silent start), the value ErrorSub must return, and the box title expected.
struct ModeCase {
  const char* name;
  const char* commandLine;
  bool fatal;
  Answer answer;
  std::int32_t result;
  const char* boxTitle;  // nullptr: no box
};

class ErrorSubModes : public testing::TestWithParam<ModeCase> {};

TEST_P(ErrorSubModes, LogsFirstThenAsksOrLogsByMode) {
  const ModeCase& c = GetParam();
  Plant plant(c.commandLine);
  // The mode flags are set from the command line here, before the dispatcher is first called.
  plant.env->GetStartModeIntegrated();
  plant.dialogs.answers = {c.answer};

  // Arguments are number, source, description, procedure and fatal flag; the result is kGoOn or
  // kEndProgram, the choice the caller acts on.
  EXPECT_EQ(plant.dispatcher->ErrorSub(53, "Src", "File not found", "LoadIniString", c.fatal),
            c.result);

  // In every mode the failure is first written to the error log as one CRLF-ended record: source,
  // then procedure, then the number in brackets, then the description after the colon.
  EXPECT_EQ(ReadFile(plant.errorLog),
            "Fehler in Tarvelquindors / Src / LoadIniString (Nr. 53) :File not found\r\n");
  // The report joins its lines with "\n\r" (LF before CR) and shows the log's path upper-cased, so
  // a path ending in "a/b.txt" is shown ending in "A/B.TXT".
  std::string report = "Unexpected error!\n\rFile not found\n\rError logged to \n\r" + [&] {
    std::string u;
    for (char ch : plant.errorLog) u += static_cast<char>(std::toupper(ch));
    return u;
  }();
  // Silent rows, the fatal one included, show no box and return kGoOn; the same report then
  // becomes one "! Fault" record of the service-pack log, ended by CRLF.
  if (c.boxTitle == nullptr) {
    EXPECT_TRUE(plant.dialogs.shown.empty());
    EXPECT_EQ(ReadFile(plant.servicePackLog), "! Fault Tarvelquindors_Config: " + report + "\r\n");
    return;
  }
  ASSERT_EQ(plant.dialogs.shown.size(), 1u);
  const MessageBox& box = plant.dialogs.shown[0];
  EXPECT_EQ(box.title, c.boxTitle);
  EXPECT_EQ(box.icon, Icon::Stop);
  // A fatal failure only offers OK and asks nothing, so the answer cannot keep the program going;
  // otherwise "Resume?" is appended and the first button, Yes, is the default.
  if (c.fatal) {
    EXPECT_EQ(box.text, report);
    EXPECT_EQ(box.buttons, Buttons::Ok);
  } else {
    EXPECT_EQ(box.text, report + "\n\rResume?");
    EXPECT_EQ(box.buttons, Buttons::YesNo);
    EXPECT_EQ(box.defaultButton, 1);
  }
  // When a box is shown, the service-pack log is not even created.
  EXPECT_FALSE(std::filesystem::exists(plant.servicePackLog));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ErrorSubModes,
    testing::Values(ModeCase{"SilentGoesOn", kSilent, false, Answer::No, kGoOn, nullptr},
                    ModeCase{"SilentFatalStillGoesOn", kSilent, true, Answer::No, kGoOn, nullptr},
                    ModeCase{"ResumeYes", "", false, Answer::Yes, kGoOn, "Unexpected error"},
                    ModeCase{"ResumeNoEnds", "", false, Answer::No, kEndProgram, "Unexpected error"},
                    ModeCase{"FatalEnds", "", true, Answer::Ok, kEndProgram, "Fatal error"}),
    test::kRowName);
// clang-format on

TEST(ErrorSub, RecordsAppendInOrderWithNegativeNumbersAndEmptyDescriptions) {
  // A silent start, so neither call waits for an answer.
  Plant plant(kSilent);
  plant.env->GetStartModeIntegrated();
  // A negative number keeps its sign in the record, and the second, empty description leaves
  // nothing after the colon.
  plant.dispatcher->ErrorSub(-2147217900, "DAO", "Syntax error", "A", false);
  plant.dispatcher->ErrorSub(5, "X", "", "B", false);
  EXPECT_EQ(ReadFile(plant.errorLog),
            "Fehler in Tarvelquindors / DAO / A (Nr. -2147217900) :Syntax error\r\n"
            "Fehler in Tarvelquindors / X / B (Nr. 5) :\r\n");
  // With the empty description the report has two "\n\r" in a row before "Error logged to".
  EXPECT_NE(ReadFile(plant.servicePackLog).find("Unexpected error!\n\r\n\rError logged to"),
            std::string::npos);
  // Each ErrorSub call counts, whatever was written.
  EXPECT_EQ(plant.dispatcher->failuresReported(), 2);
}

// In a silent start nobody answers, and one failure per record of a large template would
// fill both logs without end: a failure met again (same procedure, number, description and
// detail) is counted but not written again. A window start still asks each time.
TEST(ErrorSub, SilentStartWritesARepeatedFailureOnce) {
  Plant plant(kSilent);
  plant.env->GetStartModeIntegrated();
  for (int i = 0; i < 3; ++i)
    plant.dispatcher->ErrorSub(9, "X", "Subscript out of range", "A", false);
  // The same number and description from another procedure is a different failure and is written
  // again.
  plant.dispatcher->ErrorSub(9, "X", "Subscript out of range", "B", false);
  EXPECT_EQ(ReadFile(plant.errorLog),
            "Fehler in Tarvelquindors / X / A (Nr. 9) :Subscript out of range\r\n"
            "Fehler in Tarvelquindors / X / B (Nr. 9) :Subscript out of range\r\n");
  const std::string reports = ReadFile(plant.servicePackLog);
  std::size_t n = 0;
  // Searching again from at + 1 steps past the match just found, so each "! Fault" record counts
  // once.
  for (std::size_t at = reports.find("! Fault"); at != std::string::npos;
       at = reports.find("! Fault", at + 1))
    ++n;
  EXPECT_EQ(n, 2u) << reports;
  // All four calls are counted although only two were written: three from A and one from B.
  EXPECT_EQ(plant.dispatcher->failuresReported(), 4);
}

// A window start: each repeated failure opens its own box, and both Yes answers let each call go
// on.
TEST(ErrorSub, WindowStartAsksAgainForARepeatedFailure) {
  Plant plant;
  plant.env->GetStartModeIntegrated();
  plant.dialogs.answers = {Answer::Yes, Answer::Yes};
  plant.dispatcher->ErrorSub(9, "X", "Subscript out of range", "A", false);
  plant.dispatcher->ErrorSub(9, "X", "Subscript out of range", "A", false);
  EXPECT_EQ(plant.dialogs.shown.size(), 2u);
  EXPECT_EQ(plant.dispatcher->failuresReported(), 2);
}

// A failure's detail (the statement behind a database failure) is for the error log only: on
// its own line of the failure's record, never in the box or the service-pack report.
TEST(ErrorSub, DetailGoesToTheErrorLogOnly) {
  // A window start; the Procedure guard turns each thrown Failure into an ErrorSub call under the
  // name "WorkOnMDB".
  Plant shown;
  shown.env->GetStartModeIntegrated();
  Failure f{-8, "DAO.Database",
            "The database file '/p/a.mdb' is read-only: the table T cannot be created."};
  f.detail = "SQLite: attempt to write a readonly database; statement: CREATE TABLE \"T\" (x)";
  Procedure proc(*shown.dispatcher, "WorkOnMDB");
  proc.Do([&] { throw f; });
  proc.Do([&] { throw Failure{5, "X", "plain"}; });
  // The detail follows the description after "\n\r" inside the same CRLF-ended record; the second
  // failure has no detail, so its record ends with the description.
  EXPECT_EQ(ReadFile(shown.errorLog),
            "Fehler in Tarvelquindors / DAO.Database / WorkOnMDB (Nr. -8) :" + f.description +
                "\n\r" + f.detail +
                "\r\n"
                "Fehler in Tarvelquindors / X / WorkOnMDB (Nr. 5) :plain\r\n");
  ASSERT_EQ(shown.dialogs.shown.size(), 2u);
  EXPECT_EQ(shown.dialogs.shown[0].text.find("CREATE TABLE"), std::string::npos)
      << shown.dialogs.shown[0].text;
  // rfind with start 0 only matches at the start, so this checks that the box text begins with the
  // report built from the description alone.
  EXPECT_EQ(shown.dialogs.shown[0].text.rfind(
                "Unexpected error!\n\r" + f.description + "\n\rError logged to", 0),
            0u)
      << shown.dialogs.shown[0].text;

  // In a silent start the detail still reaches the error log, while the service-pack report
  // carries the description but not the statement.
  Plant silent(kSilent);
  silent.env->GetStartModeIntegrated();
  Procedure quiet(*silent.dispatcher, "WorkOnMDB");
  quiet.Do([&] { throw f; });
  EXPECT_NE(ReadFile(silent.errorLog).find(f.detail), std::string::npos);
  EXPECT_EQ(ReadFile(silent.servicePackLog).find("CREATE TABLE"), std::string::npos);
  EXPECT_NE(ReadFile(silent.servicePackLog).find(f.description), std::string::npos);
}

// The first Plant only supplies a folder; the second is the integrated start that is told to log
// to a named file there.
TEST(ErrorSub, IntegratedStartLogsToTheNamedFileKeepingItsCase) {
  Plant plant;
  std::string named = plant.root + "/Logs/Err.txt";
  std::filesystem::create_directories(plant.root + "/Logs");
  Plant integrated(std::string(kIntegrated) + " /LOGFILE " + named);
  integrated.env->GetStartModeIntegrated();
  integrated.dialogs.answers = {Answer::Yes};
  integrated.dispatcher->ErrorSub(1, "s", "d", "p", false);
  // The record goes to the named file as spelt, mixed case included, while the box shows the same
  // path upper-cased.
  EXPECT_EQ(ReadFile(named), "Fehler in Tarvelquindors / s / p (Nr. 1) :d\r\n");
  ASSERT_EQ(integrated.dialogs.shown.size(), 1u);
  std::string upper;
  for (char ch : named) upper += static_cast<char>(std::toupper(ch));
  EXPECT_NE(integrated.dialogs.shown[0].text.find("Error logged to \n\r" + upper + "\n\rResume?"),
            std::string::npos);
}

TEST(ErrorSub, UnwritableLogStillReportsWithAnEmptyNote) {
  Plant plant;
  std::filesystem::create_directories(plant.errorLog);  // a folder where the log should be
  plant.env->GetStartModeIntegrated();
  // Writing the record fails, yet ErrorSub still shows its box.
  plant.dispatcher->ErrorSub(7, "s", "d", "p", false);
  ASSERT_EQ(plant.dialogs.shown.size(), 1u);
  // With no log written, "Error logged to" and the path are left out, leaving one empty line
  // between the description and "Resume?".
  EXPECT_EQ(plant.dialogs.shown[0].text, "Unexpected error!\n\rd\n\r\n\rResume?");
}

TEST(ErrorSub, TextsAreWrittenInWindows1252) {
  Plant plant(kSilent);
  plant.env->GetStartModeIntegrated();
  // The description is UTF-8 source text; in the file each of its two non-ASCII letters becomes a
  // single byte.
  plant.dispatcher->ErrorSub(1, "s", "Datei für Öl", "p", false);
  EXPECT_EQ(ReadFile(plant.errorLog),
            "Fehler in Tarvelquindors / s / p (Nr. 1) :Datei f\xFCr \xD6l\r\n");
}

TEST(ReportFault, BoxWithProgramNameOrServicePackRecord) {
  Plant shown;
  shown.env->GetStartModeIntegrated();
  // In a window start the fault is a box with the text as given, the program name as title, OK
  // only, default button 1 and the stop icon.
  shown.dispatcher->ReportFault("File not found: x");
  ASSERT_EQ(shown.dialogs.shown.size(), 1u);
  EXPECT_EQ(shown.dialogs.shown[0],
            (MessageBox{"File not found: x", "Tarvelquindors_Config", Buttons::Ok, 1, Icon::Stop}));

  Plant silent(kSilent);
  silent.env->GetStartModeIntegrated();
  // In a silent start the text, its "\n\r" kept, becomes one service-pack record and no box opens.
  silent.dispatcher->ReportFault("a\n\rb");
  EXPECT_TRUE(silent.dialogs.shown.empty());
  EXPECT_EQ(ReadFile(silent.servicePackLog), "! Fault Tarvelquindors_Config: a\n\rb\r\n");
}

// A cancel row: command line, the scripted answer and the value ConfirmCancel must return.
struct CancelCase {
  const char* name;
  const char* commandLine;
  Answer answer;
  bool result;
};

class ConfirmCancelModes : public testing::TestWithParam<CancelCase> {};

TEST_P(ConfirmCancelModes, AsksLogsAndAnswers) {
  const CancelCase& c = GetParam();
  Plant plant(c.commandLine);
  plant.env->GetStartModeIntegrated();
  plant.dialogs.answers = {c.answer};
  EXPECT_EQ(plant.dispatcher->ConfirmCancel(), c.result);

  // The expected question text; an integrated start adds how to configure again, naming the
  // program's folder.
  std::string text = "Cancel edits?\n\rRemark:\n\rUntil now no changes have been taken over ";
  // Branching on the flags GetStartModeIntegrated set, rather than on the row, lets one body serve
  // every row.
  if (plant.env->IntegratedMode) {
    text += "\n\r\"Tarvelquindors\" has to be configured again in \"standalone-mode\" via \n\r\"" +
            plant.programDir + "/Tarvelquindors_Config\"";
  }
  // A silent start does not ask: the question goes to the service-pack log, ConfirmCancel returns
  // true and no cancel record is written.
  if (plant.env->SilentMode) {
    EXPECT_TRUE(plant.dialogs.shown.empty());
    EXPECT_EQ(ReadFile(plant.servicePackLog), "! Fault Tarvelquindors_Config: " + text + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(plant.errorLog));
    return;
  }
  ASSERT_EQ(plant.dialogs.shown.size(), 1u);
  // The default button is 2, the No button.
  EXPECT_EQ(plant.dialogs.shown[0],
            (MessageBox{text, "Cancel?", Buttons::YesNo, 2, Icon::Exclamation}));
  // Only a confirmed cancel writes its line to the error log.
  if (c.result) {
    EXPECT_EQ(ReadFile(plant.errorLog),
              "Konfigurations-EXE wurde abgebrochen:     Tarvelquindors\r\n");
  } else {
    EXPECT_FALSE(std::filesystem::exists(plant.errorLog));
  }
}

// SilentNeverAsks scripts No yet expects true, since in a silent start no box reads the answer.
INSTANTIATE_TEST_SUITE_P(Modes, ConfirmCancelModes,
                         testing::Values(CancelCase{"StandaloneYes", "", Answer::Yes, true},
                                         CancelCase{"StandaloneNo", "", Answer::No, false},
                                         CancelCase{"IntegratedYes", kIntegrated, Answer::Yes,
                                                    true},
                                         CancelCase{"IntegratedNo", kIntegrated, Answer::No, false},
                                         CancelCase{"SilentNeverAsks", kSilent, Answer::No, true}),
                         test::kRowName);

// With no scripted answer the box's default decides, and button 2 is No.
TEST(ConfirmCancel, EnterAnswersNo) {
  Plant plant;
  plant.env->GetStartModeIntegrated();
  EXPECT_FALSE(plant.dispatcher->ConfirmCancel());  // an empty script answers the default
}

// Exit status: 0 for a normal end without reported failures, 1 for a normal end after at least
// one, and 2 for the other reasons shown, failures or not.
TEST(ExitStatus, NormalEndDependsOnReportedFailures) {
  Plant plant("/EXTERNAL SILENT");
  plant.env->GetStartModeIntegrated();
  EXPECT_EQ(ExitStatus(ProgramEnd::Reason::Normal, *plant.dispatcher), 0);
  plant.dispatcher->ErrorSub(1, "s", "d", "p", false);
  EXPECT_EQ(ExitStatus(ProgramEnd::Reason::Normal, *plant.dispatcher), 1);
  EXPECT_EQ(ExitStatus(ProgramEnd::Reason::Dispatcher, *plant.dispatcher), 2);
  EXPECT_EQ(ExitStatus(ProgramEnd::Reason::MissingConfiguration, *plant.dispatcher), 2);
}

// EndProgram unwinds by throwing ProgramEnd instead of ending the process, so the test can catch
// it; FAIL only runs if it returned.
TEST(EndProgram, UnwindsWithTheDispatcherReason) {
  Plant plant;
  try {
    plant.dispatcher->EndProgram();
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.reason, ProgramEnd::Reason::Dispatcher);
  }
}

}  // namespace
}  // namespace tq
