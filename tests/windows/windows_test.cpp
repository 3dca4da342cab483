// What only the Windows program meets: backslash paths, drive letters and UNC paths, the
// command line as Windows passes it, a plant under a folder with non-ASCII letters, the
// creation time, the read-only attribute, files held open by another process, the lock of a
// temporary file and paths longer than MAX_PATH.
//
// A second process is this test program started again with TQ_TEST_CHILD set (see main()):
// it prints its own process facts, or holds a file open without sharing it for a while.
#include <windows.h>
//
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rows.hpp"
#include "testsupport.hpp"
#include "tq/encoding.hpp"
#include "tq/environment.hpp"
#include "tq/errors.hpp"
#include "tq/files.hpp"
#include "tq/ini.hpp"
#include "tq/pathnames.hpp"
#include "tq/tempfile.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

namespace fs = std::filesystem;

// Converts UTF-8 text to the UTF-16 form that every wide Win32 call in this file takes, by way of
// PathFromUtf8.
std::wstring Wide(const std::string& utf8) { return PathFromUtf8(utf8).wstring(); }

// The path of this test program.
std::string ThisProgram() {
  wchar_t name[4096];
  // The returned count is the number of characters copied, so the string is built from exactly
  // those and does not rely on a terminator.
  const DWORD n = GetModuleFileNameW(nullptr, name, 4096);
  return Utf8FromPath(fs::path(std::wstring(name, n)));
}

// A run environment whose program file is `programFile`, its failures kept by a scripted
// dialog; nothing of it needs to exist.
struct RunEnv {
  // The environment text is fixed to "USER=plant". The command line and the service pack log
  // default to empty, so a path test sees no command line at all.
  explicit RunEnv(const std::string& programFile, const std::string& commandLine = "",
                  const std::string& servicePackLog = "")
      : env(ProcessFacts{programFile, commandLine, "USER=plant", servicePackLog}),
        dispatcher(env, dialogs) {
    // Attach runs only once the dispatcher exists, so any failure the environment raises reaches
    // the scripted dialogs and can be counted in `shown`.
    env.Attach(dispatcher);
  }
  // Members are built in declaration order. The dispatcher comes last because it takes both `env`
  // and `dialogs` and needs them already constructed.
  Environment env;
  ScriptedDialogs dialogs;
  Dispatcher dispatcher;
};

// --- Paths ----------------------------------------------------------------------------------

struct PathRow {
  // The row's label, which names the test case.
  const char* name;
  const char* programFile;
  const char* programDir;
  const char* baseDir;
  const char* targetDb;
  const char* ownIni;
};

class WindowsPaths : public ::testing::TestWithParam<PathRow> {};

// As the rows show, the base directory is the program directory's parent. The database sits under
// base\Pack12 and the INI beside the program. For example, D:\Plant\Cfg\Pack12_Config.exe gives
// D:\Plant and D:\Plant\Pack12\Pack12.mdb. At a drive root the base becomes the bare "D:". Forward
// slashes that are already in the path stay, and new parts are joined with backslashes.
TEST_P(WindowsPaths, AreBuiltWithBackslashes) {
  const PathRow& row = GetParam();
  RunEnv run(row.programFile);
  EXPECT_EQ(run.env.ProgramDirectory(), row.programDir);
  EXPECT_EQ(run.env.BaseDirectory(), row.baseDir);
  EXPECT_EQ(run.env.GetPathOCXMDB(), row.targetDb);
  EXPECT_EQ(run.env.OwnIniFile(), row.ownIni);
  // None of the getters may report a failure for these well-formed paths.
  EXPECT_TRUE(run.dialogs.shown.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, WindowsPaths, ::testing::Values(
    PathRow{"DriveLetter", R"(D:\Plant\Cfg\Pack12_Config.exe)", R"(D:\Plant\Cfg)", R"(D:\Plant)",
            R"(D:\Plant\Pack12\Pack12.mdb)", R"(D:\Plant\Cfg\Pack12_Config.ini)"},
    PathRow{"DriveRoot", R"(D:\Pack12_Config.exe)", R"(D:\)", "D:",
            R"(D:\Pack12\Pack12.mdb)", R"(D:\Pack12_Config.ini)"},
    PathRow{"Unc", R"(\\server\share\Cfg\Pack12_Config.exe)", R"(\\server\share\Cfg)",
            R"(\\server\share)", R"(\\server\share\Pack12\Pack12.mdb)",
            R"(\\server\share\Cfg\Pack12_Config.ini)"},
    PathRow{"ForwardSlashesReadAsSeparators", "D:/Plant/Cfg/Pack12_Config.exe", "D:/Plant/Cfg",
            "D:/Plant", R"(D:/Plant\Pack12\Pack12.mdb)", R"(D:/Plant/Cfg\Pack12_Config.ini)"}),
    kRowName);
// clang-format on

TEST(WindowsPaths, FileNameOnlyIsTheTextAfterTheLastBackslash) {
  RunEnv run(R"(D:\Plant\Cfg\Pack12_Config.exe)");
  EXPECT_EQ(run.env.GetFileNameOnly(R"(C:\a\b\c.txt)"), "c.txt");
  // A path ending in a backslash has no text after it, so the name is empty.
  EXPECT_EQ(run.env.GetFileNameOnly(R"(C:\a\b\)"), "");
}

TEST(WindowsPaths, MissingConfigurationIsReportedWithTheBackslashPathInUpperCase) {
  TempDir dir;
  // The folder is fresh, so no Pack12\Pack12.cfg exists under the base directory.
  const std::string programFile = dir / R"(Cfg\Pack12_Config.exe)";
  RunEnv run(programFile);
  // The missing configuration ends the program by throwing ProgramEnd, after exactly one dialog
  // has been shown.
  EXPECT_THROW(run.env.GetCFGPath(), ProgramEnd);
  ASSERT_EQ(run.dialogs.shown.size(), 1u);
  EXPECT_NE(run.dialogs.shown[0].text.find(Upper(dir / R"(Pack12\Pack12.cfg)")), std::string::npos)
      << run.dialogs.shown[0].text;
}

// --- The command line -----------------------------------------------------------------------

struct CommandRow {
  const char* name;
  const char* commandLine;
  // Expected after "/EXTERNAL R5AROD", in either case and with a blank or "=".
  bool integrated;
  bool silent;
  // Expected log path, in upper case. The value stops at the next slash, so "C:/Logs/Err.txt"
  // leaves only "C:".
  const char* logfile;
};

class WindowsCommandLine : public ::testing::TestWithParam<CommandRow> {};

TEST_P(WindowsCommandLine, FollowsTheOriginalRules) {
  const CommandRow& row = GetParam();
  RunEnv run(R"(D:\Plant\Cfg\Tarvelquindors_Config.exe)", row.commandLine);
  // The flags are read only after this call has parsed the command line. Before it they keep their
  // initial values.
  run.env.GetStartModeIntegrated();
  EXPECT_EQ(run.env.IntegratedMode, row.integrated);
  EXPECT_EQ(run.env.SilentMode, row.silent);
  EXPECT_EQ(run.env.GetPathLogfile(), row.logfile);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, WindowsCommandLine, ::testing::Values(
    CommandRow{"Integrated", R"(/EXTERNAL R5AROD /LOGFILE C:\Logs\Err.txt)", true, false,
               R"(C:\LOGS\ERR.TXT)"},
    CommandRow{"LowerCaseWithEquals", R"(/external=r5arod /logfile=d:\x.txt)", true, false,
               R"(D:\X.TXT)"},
    CommandRow{"SlashEndsTheValue", R"(/LOGFILE C:/Logs/Err.txt /EXTERNAL R5AROD)", true, false,
               "C:"},
    CommandRow{"Silent", "/EXTERNAL SILENT", false, true, ""},
    CommandRow{"NoBlankBeforeTheNextKeyword", "/EXTERNAL SILENT/LOGFILE x", false, true, "X"}),
    kRowName);
// clang-format on

// Starts this program again with `commandLine` (which begins with the program's own name, as
// Windows passes it) and the child mode `mode`; returns the child's exit status.
DWORD StartChild(const std::string& commandLine, const std::string& mode,
                 const std::string& argument, bool wait = true, HANDLE* process = nullptr) {
  // The child inherits these because the environment argument below is null. That is how it learns
  // its mode and file.
  SetEnvironmentVariableW(L"TQ_TEST_CHILD", Wide(mode).c_str());
  SetEnvironmentVariableW(L"TQ_TEST_CHILD_FILE", Wide(argument).c_str());
  // CreateProcessW may write into the command line buffer, so the line is passed as a writable
  // wstring rather than a literal.
  std::wstring line = Wide(commandLine);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The program is named explicitly, so the first token of `line` can be any text, such as "x.exe"
  // or "holder", and the child is still this test program.
  const BOOL started = CreateProcessW(Wide(ThisProgram()).c_str(), line.data(), nullptr, nullptr,
                                      FALSE, 0, nullptr, nullptr, &si, &pi);
  // The variables are cleared at once so that later children started by other tests do not inherit
  // a stale mode.
  SetEnvironmentVariableW(L"TQ_TEST_CHILD", nullptr);
  SetEnvironmentVariableW(L"TQ_TEST_CHILD_FILE", nullptr);
  // 1000 cannot be confused with the child's own statuses 0, 2 and 3, and it means the process
  // never started.
  if (!started) return 1000;
  CloseHandle(pi.hThread);
  // Without waiting, the process handle goes to the caller, who must then close it. `process` must
  // be non-null in this case.
  if (!wait) {
    *process = pi.hProcess;
    return 0;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  // 1000 stays if the exit code cannot be read.
  DWORD status = 1000;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hProcess);
  return status;
}

struct StartRow {
  const char* name;
  const char* programName;  // how the command line names the program
  const char* arguments;    // what follows, exactly as the program must see it
};

class WindowsStart : public ::testing::TestWithParam<StartRow> {};

// The child always reports ThisProgram() as its file, whatever name the line gives. Its command
// line must be the arguments exactly, so the double blank in "/EXTERNAL  SILENT" and the quotes
// around "C:\a b\c.txt" survive.
TEST_P(WindowsStart, TheCommandLineIsTheTextAfterTheProgramName) {
  const StartRow& row = GetParam();
  TempDir dir;
  const std::string facts = dir / "facts.txt";
  // One blank separates the program name from the arguments. It is not part of what the child must
  // report.
  const std::string line = std::string(row.programName) + " " + row.arguments;
  ASSERT_EQ(StartChild(line, "facts", facts), 0u);
  EXPECT_EQ(ReadFile(facts), ThisProgram() + "\n" + row.arguments + "\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, WindowsStart, ::testing::Values(
    StartRow{"Quoted", R"("C:\Program Files\Line\Tarvelquindors_Config.exe")",
             R"(/EXTERNAL R5AROD /LOGFILE C:\Plant Logs\Err.txt)"},
    StartRow{"Unquoted", "Tarvelquindors_Config", "/EXTERNAL  SILENT"},
    StartRow{"QuotesInTheArgumentsStay", "x.exe", R"(/LOGFILE "C:\a b\c.txt")"},
    StartRow{"NonAsciiArguments", "x.exe", "/LOGFILE C:\\Prüfstand\\Äußeres.txt"}),
    kRowName);
// clang-format on

TEST(WindowsStart, ServicePackLogIsAtTheRootOfDriveCUnlessTheVariableNamesOne) {
  TempDir dir;
  const std::string answer = dir / "answer.txt";
  // The variable is set for every test; the child here starts without it.
  wchar_t saved[4096];
  // n is the length without the terminator. 0 means the variable was unset, and 4096 or more means
  // the value did not fit.
  const DWORD n = GetEnvironmentVariableW(L"TOVAN_SERVICEPACK_LOG", saved, 4096);
  SetEnvironmentVariableW(L"TOVAN_SERVICEPACK_LOG", nullptr);
  // With the variable removed, the child falls back to the fixed path at the root of drive C.
  ASSERT_EQ(StartChild("x.exe", "servicepack", answer), 0u);
  EXPECT_EQ(ReadFile(answer), R"(C:\TovanServicePack.log)");
  SetEnvironmentVariableW(L"TOVAN_SERVICEPACK_LOG", L"D:\\Logs\\Service.log");
  ASSERT_EQ(StartChild("x.exe", "servicepack", answer), 0u);
  EXPECT_EQ(ReadFile(answer), R"(D:\Logs\Service.log)");
  // The earlier value is put back only if it was read whole. Otherwise the variable is left
  // removed.
  SetEnvironmentVariableW(L"TOVAN_SERVICEPACK_LOG", n > 0 && n < 4096 ? saved : nullptr);
}

// --- A plant under a folder with non-ASCII letters ------------------------------------------

TEST(WindowsPlant, FolderWithNonAsciiLettersHoldsEveryFileTheProgramWrites) {
  TempDir dir;
  // The folder name mixes German letters with a Greek one, so the paths cannot pass through any
  // single ANSI code page.
  const std::string root = dir / "Prüfstand Ölmühle Ωmega";
  const std::string cfg = root + R"(\Pack12\Pack12.cfg)";
  const std::string ini = root + R"(\parameter\Program.ini)";
  WriteFile(cfg, "[Project]\r\nValidMachines=ALL\r\n");
  // Windows-1252, as a German Windows writes it.
  WriteFile(ini, "[Machines]\r\nNumberOfMachines=1\r\nNameMachine1=S\xE4ge\r\n");
  // The service log is placed inside the plant folder so the test can check the line the
  // dispatcher writes there.
  RunEnv run(root + R"(\Cfg\Pack12_Config.exe)", "/EXTERNAL SILENT", root + R"(\Service.log)");
  run.env.GetStartModeIntegrated();
  EXPECT_EQ(run.env.GetCFGPath(), cfg);
  // Settings number 2 resolves to parameter\Program.ini under the base directory.
  EXPECT_EQ(run.env.GetProgramIniPath(2), ini);
  // The file holds the Windows-1252 byte E4, and the program returns it as UTF-8 "Säge".
  EXPECT_EQ(run.env.LoadIniString("Machines", "NameMachine1", ini, false, false), "Säge");
  EXPECT_TRUE(run.env.SaveIni(Value::String("Fräse"), "Machines", "NameMachine2", ini));
  // Saving goes the other way: UTF-8 "Fräse" lands in the file as the single byte E4.
  EXPECT_NE(ReadFile(ini).find("NameMachine2=Fr\xE4se\r\n"), std::string::npos)
      << "Windows-1252 in the file";
  const std::string newIni = root + R"(\parameter\New.ini)";
  EXPECT_TRUE(run.env.SaveIni(Value::String("1"), "S", "k", newIni)) << "a new file is created";
  // A file that does not exist is created with just the one section and key, ending in CRLF.
  EXPECT_EQ(ReadFile(newIni), "[S]\r\nk=1\r\n");
  // The editor stamp is written into the configuration file, not into the program's own INI.
  run.env.WriteEditInfo();
  EXPECT_NE(ReadFile(cfg).find("S_Editor="), std::string::npos);
  run.dispatcher.Report(Failure{5, "Test", "a failure"}, "Test", false);
  // A reported failure goes both to R5Arodlog.txt in the base directory and, as a fault line, to
  // the service log.
  EXPECT_NE(ReadFile(root + R"(\R5Arodlog.txt)").find("a failure"), std::string::npos);
  EXPECT_NE(ReadFile(root + R"(\Service.log)").find("! Fault Pack12_Config: "), std::string::npos);
}

// --- File times and attributes --------------------------------------------------------------

FILETIME FileTimeOf(int year) {
  // The date is fixed at 4 March, 05:00 of the given year. SystemTimeToFileTime reads it as UTC
  // and ignores the zero day of the week.
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = 3;
  st.wDay = 4;
  st.wHour = 5;
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

ULONGLONG Ticks(const FILETIME& ft) {
  // The shift binds tighter than the OR, so the high half fills the upper 32 bits of the
  // 100-nanosecond count.
  return static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

struct Times {
  ULONGLONG creation = 0;
  ULONGLONG lastWrite = 0;
};

Times TimesOf(const std::string& path) {
  // Read and write sharing let this open succeed even while the program under test has the file
  // open.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME c{}, a{}, w{};
  GetFileTime(h, &c, &a, &w);
  CloseHandle(h);
  return {Ticks(c), Ticks(w)};
}

void SetTimes(const std::string& path, int creationYear, int writeYear) {
  // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs. The null pointer passed below for the
  // last access time leaves that time unchanged.
  HANDLE h = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  const FILETIME c = FileTimeOf(creationYear);
  const FILETIME w = FileTimeOf(writeYear);
  SetFileTime(h, &c, nullptr, &w);
  CloseHandle(h);
}

TEST(WindowsFileTimes, CreationAndLastWriteTimesAreKept) {
  TempDir dir;
  const std::string file = dir / "Pack12_Source.mdb";
  WriteFile(file, "before");
  SetTimes(file, 2001, 2002);
  // Wine keeps no creation time of its own on a Linux file system (it reports one derived
  // from the others); Windows keeps 2001 here.
  const Times before = TimesOf(file);

  const FileTimes kept = ReadFileTimes(file);
  ASSERT_TRUE(kept.creation && kept.lastWrite);
  WriteFile(file, "changed by the build");
  // If the write left the time unchanged, the restore below would prove nothing.
  ASSERT_NE(TimesOf(file).lastWrite, before.lastWrite);
  WriteFileTimes(file, kept);

  const Times after = TimesOf(file);
  EXPECT_EQ(after.creation, before.creation);
  EXPECT_EQ(after.lastWrite, before.lastWrite);
}

TEST(WindowsAttributes, ReadOnlySettingsFileIsNotWrittenAndTheFailureIsReported) {
  TempDir dir;
  const std::string ini = dir / R"(parameter\Program.ini)";
  WriteFile(ini, "[S]\r\nk=v\r\n");
  ASSERT_TRUE(SetFileAttributesW(Wide(ini).c_str(), FILE_ATTRIBUTE_READONLY));
  RunEnv run(dir / R"(Cfg\Pack12_Config.exe)");
  // SaveIni reports the failure by returning false, and the file's bytes stay as they were.
  EXPECT_FALSE(run.env.SaveIni(Value::String("w"), "S", "k", ini));
  EXPECT_EQ(ReadFile(ini), "[S]\r\nk=v\r\n");
  // The file is made writable again so that the temporary folder can be removed with it.
  SetFileAttributesW(Wide(ini).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsAttributes, ReadOnlyDatabaseIsNotReplaced) {
  TempDir dir;
  const std::string source = dir / "source.mdb";
  const std::string target = dir / "target.mdb";
  WriteFile(source, "new");
  WriteFile(target, "old");
  ASSERT_TRUE(SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_READONLY));
  try {
    ReplaceFileAtomically(source, target, Durability::kFlushed);
    // Reached only if no exception was thrown.
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const fs::filesystem_error& e) {
    // The error text must name the read-only cause.
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(target), "old");
  // The attribute itself must not be cleared by the failed attempt.
  EXPECT_EQ(GetFileAttributesW(Wide(target).c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsAttributes, ReplacedFileKeepsItsHiddenAttributeAndNoTemporaryFileStays) {
  TempDir dir;
  const std::string ini = dir / "conf.ini";
  WriteFile(ini, "[S]\r\nk=v\r\n");
  ASSERT_TRUE(SetFileAttributesW(Wide(ini).c_str(), FILE_ATTRIBUTE_HIDDEN));
  // WriteString replaces the file, yet the hidden attribute must carry over to the new one.
  ASSERT_TRUE(ini::WriteString(ini, "S", "k", "w"));
  EXPECT_EQ(ReadFile(ini), "[S]\r\nk=w\r\n");
  EXPECT_NE(GetFileAttributesW(Wide(ini).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(Utf8FromPath(e.path()));
  // Full paths are compared. Any temporary file left beside the INI would show up as a second
  // name.
  EXPECT_EQ(names, std::vector<std::string>{ini});
}

TEST(WindowsAttributes, HiddenOrSystemFileDoesNotExistForThePrograms) {
  TempDir dir;
  const std::string file = dir / "Pack12.cfg";
  WriteFile(file, "[Project]\r\n");
  EXPECT_TRUE(FileExists(file));
  // SetFileAttributesW replaces the whole set of attributes, so the next call leaves only SYSTEM
  // set, not both.
  SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(FileExists(file));
  SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_SYSTEM);
  EXPECT_FALSE(FileExists(file));
  SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
  // A folder, written with a trailing separator, does not count as a file either.
  EXPECT_FALSE(FileExists(dir / ""));
}

// --- Files held by another process -----------------------------------------------------------

// Another process that holds `path` open without sharing it, for `milliseconds`. The
// constructor returns once it holds the file.
class Holder {
 public:
  Holder(const std::string& path, int milliseconds) {
    const std::string ready = path + ".held";
    // The child's command line after its program name "holder" is just the milliseconds. The child
    // creates `<path>.held` once it has the file open.
    StartChild("holder " + std::to_string(milliseconds), "hold", path, false, &process_);
    // Polls for up to 1000 × 10 ms, 10 seconds, before giving up. held_ then tells the test
    // whether the child got there.
    for (int i = 0; i < 1000 && !fs::exists(PathFromUtf8(ready)); ++i) Sleep(10);
    held_ = fs::exists(PathFromUtf8(ready));
  }
  ~Holder() {
    // Waits until the child has let go and exited, so once the Holder's scope ends the file is
    // free again.
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  bool held() const { return held_; }

 private:
  HANDLE process_ = nullptr;
  bool held_ = false;
};

// A settings file another process holds open without sharing: written once it is let go within
// the wait, else a clear failure that leaves its bytes.
struct HeldSettingsRow {
  const char* name;
  int heldMs;
  bool written;
  const char* bytesAfter;
};
class WindowsSharingSettings : public ::testing::TestWithParam<HeldSettingsRow> {};

TEST_P(WindowsSharingSettings, FileHeldByAnotherProcess) {
  const HeldSettingsRow& row = GetParam();
  TempDir dir;
  const std::string ini = dir / R"(parameter\Program.ini)";
  WriteFile(ini, "[S]\r\nk=v\r\n");
  RunEnv run(dir / R"(Cfg\Pack12_Config.exe)");
  {
    // The scope makes the destructor wait for the child, so the bytes below are read only after
    // the file is released.
    const Holder holder(ini, row.heldMs);
    ASSERT_TRUE(holder.held());
    // SaveIni's own wait must outlast 1000 ms but not 8000 ms for the two rows to hold.
    EXPECT_EQ(run.env.SaveIni(Value::String("w"), "S", "k", ini), row.written);
  }
  EXPECT_EQ(ReadFile(ini), row.bytesAfter);
  // Only a successful write must be silent. A failure may show a dialog.
  if (row.written) {
    EXPECT_TRUE(run.dialogs.shown.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WindowsSharingSettings,
    ::testing::Values(HeldSettingsRow{"HeldLongerThanTheWaitFailsClearlyAndKeepsItsBytes", 8000,
                                      false, "[S]\r\nk=v\r\n"},
                      HeldSettingsRow{"LetGoWithinTheWaitIsWritten", 1000, true, "[S]\r\nk=w\r\n"}),
    kRowName);

TEST(WindowsSharing, DatabaseHeldLongerThanTheWaitIsNotReplaced) {
  TempDir dir;
  const std::string source = dir / "source.mdb";
  const std::string target = dir / "target.mdb";
  WriteFile(source, "new");
  WriteFile(target, "old");
  {
    const Holder holder(target, 8000);
    ASSERT_TRUE(holder.held());
    EXPECT_THROW(ReplaceFileAtomically(source, target, Durability::kFlushed), fs::filesystem_error);
  }
  EXPECT_EQ(ReadFile(target), "old");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    names.push_back(Utf8FromPath(e.path().filename()));
  }
  std::sort(names.begin(), names.end());
  // Besides the child's .held marker, only the two original files remain, so no temporary file
  // from the failed replace is left behind.
  EXPECT_EQ(names, (std::vector<std::string>{"source.mdb", "target.mdb", "target.mdb.held"}));
}

TEST(WindowsSharing, TemporaryFileOfALiveWriterIsNotSweptButALeftoverIs) {
  TempDir dir;
  const std::string target = dir / "conf.ini";
  TemporaryFile live = TemporaryFile::CreateBeside(target);
  // The live writer keeps its temporary file for the rest of the test, so the sweep below finds it
  // in use.
  ASSERT_TRUE(live);
  const std::string leftover = dir / ".conf.ini.tq-ABC123";
  WriteFile(leftover, "left by a killed writer");
  // The count is the number of files removed: only the leftover, whose name follows the pattern
  // ".<target>.tq-<suffix>".
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(Utf8FromPath(dir.path())), 1);
  EXPECT_TRUE(fs::exists(PathFromUtf8(live.path())));
  EXPECT_FALSE(fs::exists(PathFromUtf8(leftover)));
}

// --- Long paths --------------------------------------------------------------------------------

TEST(WindowsLongPaths, SettingsBeyondMaxPathAreWrittenAndReadWhole) {
  TempDir dir;
  std::string folder = Utf8FromPath(dir.path());
  // Each step adds 29 characters, and the loop stops at the first length of at least MAX_PATH + 40
  // (300).
  while (folder.size() < MAX_PATH + 40) {
    folder += R"(\a-folder-name-of-some-length)";
    CreateDirectoryW((L"\\\\?\\" + Wide(folder)).c_str(), nullptr);
  }
  const std::string ini = folder + R"(\Program.ini)";
  ASSERT_GT(ini.size(), static_cast<std::size_t>(MAX_PATH));
  ASSERT_TRUE(ini::WriteString(ini, "Machines", "NumberOfMachines", "2"));
  EXPECT_EQ(ini::ReadString(ini, "Machines", "NumberOfMachines", "", 255), "2");
  EXPECT_TRUE(FileExists(ini));
  // The second write replaces an existing file at the long path, not only creates one.
  EXPECT_TRUE(ini::WriteString(ini, "Machines", "NumberOfMachines", "3"));
  EXPECT_EQ(ini::ReadString(ini, "Machines", "NumberOfMachines", "", 255), "3");
}

}  // namespace

// The child modes of this program (see the file's head).
int RunChild(const std::string& mode, const std::string& file) {
  if (mode == "facts") {
    // With no arguments the facts come from the process itself, which is what the parent wants to
    // see.
    const ProcessFacts facts = CurrentProcessFacts(0, nullptr);
    WriteFile(file, facts.programFile + "\n" + facts.commandLine + "\n");
    return 0;
  }
  if (mode == "servicepack") {
    WriteFile(file, CurrentProcessFacts(0, nullptr).servicePackLog);
    return 0;
  }
  if (mode == "hold") {
    // The command line is "holder <milliseconds>".
    const std::string line = CurrentProcessFacts(0, nullptr).commandLine;
    // A share mode of 0 refuses every other open, read or write, while `h` stays open.
    HANDLE h = CreateFileW(Wide(file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // Status 2 tells the parent that the file could not be taken. No marker appears, and held()
    // stays false.
    if (h == INVALID_HANDLE_VALUE) return 2;
    // The marker is written only after the file is held, so the parent's wait for it means the
    // lock is in place.
    WriteFile(file + ".held", "");
    Sleep(static_cast<DWORD>(std::stoi(line)));
    CloseHandle(h);
    return 0;
  }
  // An unknown mode ends with 3.
  return 3;
}

}  // namespace tq::test

int main(int argc, char** argv) {
  // Read wide: the file's path may hold any letter.
  if (const wchar_t* mode = _wgetenv(L"TQ_TEST_CHILD")) {
    const wchar_t* file = _wgetenv(L"TQ_TEST_CHILD_FILE");
    return tq::test::RunChild(tq::Utf8FromPath(std::filesystem::path(mode)),
                              tq::Utf8FromPath(std::filesystem::path(file ? file : L"")));
  }
  ::testing::InitGoogleTest(&argc, argv);
  // Reached only when TQ_TEST_CHILD is unset. A child never runs the tests itself.
  return RUN_ALL_TESTS();
}
