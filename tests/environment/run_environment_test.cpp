// The run environment: command line, file locations, INI access with the program's defaults,
// machine set, additional fields, language and edit stamp, on real files in a scratch plant.
#include <gtest/gtest.h>

#include "rows.hpp"
#include "testsupport.hpp"
#include "tq/environment.hpp"

namespace tq {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

using test::Plant;
using test::ReadFile;
using test::WriteFile;

// Upper-cases byte by byte through std::toupper, casting to unsigned char first so bytes above 127
// are valid arguments; builds the expected not-found text, whose path appears upper-cased.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// --- Command line -------------------------------------------------------------------------

struct CommandCase {
  const char* name;
  const char* commandLine;
  // The value GetStartModeIntegrated must return.
  bool result;
  bool integrated;
  bool silent;
  // Expected GetPathLogfile value; rows show it ends before a following ' /' keyword with trailing
  // blanks dropped, and that the one character after the keyword is skipped as separator even when
  // it is not a blank, so /LOGFILEC:/x.txt yields :/x.txt.
  const char* logfile;
};

class StartMode : public testing::TestWithParam<CommandCase> {};

// No row may raise a dialog. Only the exact value R5AROD turns integrated on, SILENT sets silent
// mode alone, keywords match in any case, and a blank, '=' or any single character, even a
// two-byte one, separates keyword from value.
TEST_P(StartMode, FlagsAndLogfile) {
  const CommandCase& c = GetParam();
  Plant plant(c.commandLine);
  EXPECT_EQ(plant.env->GetStartModeIntegrated(), c.result);
  EXPECT_EQ(plant.env->IntegratedMode, c.integrated);
  EXPECT_EQ(plant.env->SilentMode, c.silent);
  EXPECT_EQ(plant.env->GetPathLogfile(), c.logfile);
  EXPECT_TRUE(plant.dialogs.shown.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, StartMode,
    testing::Values(
        CommandCase{"NoArguments", "", false, false, false, ""},
        CommandCase{"IntegratedWithLog", "/EXTERNAL R5AROD /LOGFILE /var/log/plant/Err.txt", true, true, false, "/var/log/plant/Err.txt"},
        CommandCase{"LowerCaseWithEquals", "/external=r5arod", true, true, false, ""},
        CommandCase{"Silent", "/EXTERNAL SILENT", false, false, true, ""},
        CommandCase{"OtherValue", "/EXTERNAL R5AROD2", false, false, false, ""},
        CommandCase{"UnknownValue", "/EXTERNAL OTHER", false, false, false, ""},
        CommandCase{"OrderDoesNotMatter", "/LOGFILE /tmp/a /EXTERNAL R5AROD", true, true, false, "/tmp/a"},
        CommandCase{"NoSeparatorLosesOneCharacter", "/LOGFILEC:/x.txt", false, false, false, ":/x.txt"},
        CommandCase{"KeywordWithOneCharacterGivesEmpty", "/EXTERNAL=", false, false, false, ""},
        CommandCase{"PathWithBlanksAndSlashes", "/LOGFILE /a b/c d.txt  /EXTERNAL SILENT", false, false, true, "/a b/c d.txt"},
        CommandCase{"EmptyLogfileBeforeNextKeyword", "/LOGFILE /EXTERNAL R5AROD", true, true, false, ""},
        CommandCase{"MultibyteSeparator", "/EXTERNAL\xC3\xA4R5AROD", true, true, false, ""}),
    test::kRowName);
// clang-format on

TEST(ReadCommand, KeywordAtTheVeryEndIsReportedAndStartsStandalone) {
  // A keyword with nothing after it is reported through one dialog and the error log under
  // ReadCommand (Nr. 5), and the start stays standalone.
  Plant plant("/EXTERNAL");
  plant.dialogs.answers = {Answer::Yes};
  EXPECT_FALSE(plant.env->GetStartModeIntegrated());
  EXPECT_FALSE(plant.env->IntegratedMode);
  ASSERT_EQ(plant.dialogs.shown.size(), 1u);
  EXPECT_NE(ReadFile(plant.errorLog).find(" / ReadCommand (Nr. 5) :"), std::string::npos);
}

TEST(ReadCommand, AbsentKeywordGivesTheEmptyValue) {
  Plant plant;
  EXPECT_TRUE(plant.env->ReadCommand("/EXTERNAL R5AROD", "LOGFILE").IsEmpty());
  // The EXTERNAL value comes back upper-cased with its surrounding blanks dropped.
  EXPECT_EQ(plant.env->ReadCommand("/external  r5arod  ", "EXTERNAL"), Value::String("R5AROD"));
}

TEST(ReadCommand, VeryLongValuesAndOddSeparatorsNeverFail) {
  Plant plant;
  std::string longPath(100000, 'x');
  // A 100000-character path is returned whole, and a tab works as separator.
  EXPECT_EQ(plant.env->ReadCommand("/LOGFILE /" + longPath, "LOGFILE").AsString(), "/" + longPath);
  EXPECT_EQ(plant.env->ReadCommand("/EXTERNAL\tSILENT", "EXTERNAL").AsString(), "SILENT");
  EXPECT_TRUE(plant.dialogs.shown.empty());
}

struct ReplaceCase {
  const char* name;
  const char* text;
  const char* search;
  const char* replacement;
  const char* result;
};

class ReplaceSearchItem : public testing::TestWithParam<ReplaceCase> {};

// Only the first match is replaced and case is ignored in the search; an empty replacement removes
// the marker, and letters outside ASCII in the text are left as they are.
TEST_P(ReplaceSearchItem, ReplacesTheFirstOccurrenceIgnoringCase) {
  Plant plant;
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(plant.env->ReplaceSearchItem(c.text, c.search, c.replacement), c.result);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceSearchItem,
    testing::Values(ReplaceCase{"Once", "Valve ###MACHINE left", "###machine", "M1", "Valve M1 left"},
                    ReplaceCase{"OnlyTheFirst", "###machine/###machine", "###machine", "M1", "M1/###machine"},
                    ReplaceCase{"None", "Valve left", "###machine", "M1", "Valve left"},
                    ReplaceCase{"EmptyReplacement", "a###Var_Nameb", "###var_name", "", "ab"},
                    ReplaceCase{"UmlautCase", "Ölventil ###Machine", "###MACHINE", "Mä", "Ölventil Mä"}),
    test::kRowName);
// clang-format on

// --- File locations -------------------------------------------------------------------------

TEST(FileLocations, PathsFollowTheProgramFile) {
  // A program named Pack12_Config gives the name Pack12 and the own INI Pack12_Config.ini beside
  // the program; the source MDB, Q5M and program INI paths stay empty until their files exist.
  Plant plant("", "Pack12_Config");
  auto& env = *plant.env;
  EXPECT_EQ(env.ProgramDirectory(), plant.programDir);
  EXPECT_EQ(env.BaseDirectory(), plant.root);
  EXPECT_EQ(env.GetOCXName(), Value::String("Pack12"));
  EXPECT_EQ(env.GetPathOCXMDB(), plant.root + "/Pack12/Pack12.mdb");  // even without the file
  EXPECT_EQ(env.GetPathSourceOCXMDB(), "");
  EXPECT_EQ(env.GetQ5MConfigurationIniPath(), "");
  EXPECT_EQ(env.GetProgramIniPath(1), "");
  EXPECT_EQ(env.OwnIniFile(), plant.programDir + "/Pack12_Config.ini");

  WriteFile(plant.root + "/Pack12/Pack12_Source.mdb", "x");
  WriteFile(plant.root + "/Pack12/Pack12.cfg", "");
  WriteFile(plant.q5mIni, "");
  WriteFile(plant.programIni, "");
  EXPECT_EQ(env.GetPathSourceOCXMDB(), plant.root + "/Pack12/Pack12_Source.mdb");
  EXPECT_EQ(env.GetCFGPath(), plant.root + "/Pack12/Pack12.cfg");
  EXPECT_EQ(env.GetQ5MConfigurationIniPath(), plant.q5mIni);
  // In standalone mode 1 and 2 resolve to the same program INI.
  EXPECT_EQ(env.GetProgramIniPath(1), plant.programIni);
  EXPECT_EQ(env.GetProgramIniPath(2), plant.programIni);
  EXPECT_TRUE(plant.dialogs.shown.empty());
}

TEST(FileLocations, FixedNamesAreFoundWhateverTheirCase) {
  Plant plant;
  WriteFile(plant.root + "/PARAMETER/PROGRAM.INI", "");
  WriteFile(plant.root + "/tarvelquindors/TARVELQUINDORS.CFG", "");
  // Folder and file names are matched without regard to case and returned as found on disk; the
  // MDB path keeps the folder as found but builds its own file name.
  EXPECT_EQ(plant.env->GetProgramIniPath(2), plant.root + "/PARAMETER/PROGRAM.INI");
  EXPECT_EQ(plant.env->GetCFGPath(), plant.root + "/tarvelquindors/TARVELQUINDORS.CFG");
  EXPECT_EQ(plant.env->GetPathOCXMDB(), plant.root + "/tarvelquindors/Tarvelquindors.mdb");
}

TEST(FileLocations, ExistenceMeansAVisibleRegularFile) {
  test::TempDir dir;
  WriteFile(dir / "a.ini", "");
  WriteFile(dir / ".hidden", "");
  std::filesystem::create_directories(dir / "folder.ini");
  std::filesystem::create_symlink(dir / "a.ini", dir / "link.ini");
  // Only a visible regular file counts: a symlink to one is followed, while a dot-file, a
  // directory named like an INI and the empty path all fail.
  EXPECT_TRUE(FileExists(dir / "a.ini"));
  EXPECT_TRUE(FileExists(dir / "link.ini"));
  EXPECT_FALSE(FileExists(dir / ".hidden"));
  EXPECT_FALSE(FileExists(dir / "folder.ini"));
  EXPECT_FALSE(FileExists(""));
}

TEST(FileLocations, CopyDirectoryWithOrWithoutTrailingSeparator) {
  // Each pass builds a fresh plant, once with and once without a trailing separator on
  // SaveAndRestore, and both must give the same paths.
  for (std::string suffix : {"", "/"}) {
    Plant plant("/EXTERNAL R5AROD");
    plant.env->GetStartModeIntegrated();
    std::string copy = plant.root + "/Copy";
    WriteFile(plant.q5mIni, "[Common]\r\nSaveAndRestore=" + copy + suffix + "\r\n");
    WriteFile(copy + "/Tarvelquindors/Tarvelquindors.mdb", "db");
    WriteFile(copy + "/parameter/program.ini", "");
    EXPECT_EQ(plant.env->GetPathMachineCopyMDB(plant.q5mIni),
              copy + "/Tarvelquindors/Tarvelquindors.mdb")
        << suffix;
    // In integrated mode 1 looks in the machine copy and 2 in the base directory.
    EXPECT_EQ(plant.env->GetProgramIniPath(1), copy + "/parameter/program.ini") << suffix;
    EXPECT_EQ(plant.env->GetProgramIniPath(2), "") << suffix;  // the base directory has none
  }
}

TEST(FileLocations, MissingMachineCopyGivesEmpty) {
  Plant plant;
  // An empty Q5M path and a Q5M INI that does not exist both give the empty path.
  EXPECT_EQ(plant.env->GetPathMachineCopyMDB(""), "");
  EXPECT_EQ(plant.env->GetPathMachineCopyMDB(plant.q5mIni), "");
}

TEST(FileLocations, FileNameOnly) {
  Plant plant;
  EXPECT_EQ(plant.env->GetFileNameOnly("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(plant.env->GetFileNameOnly("c.txt"), "c.txt");
  // A path ending in a separator has no file name.
  EXPECT_EQ(plant.env->GetFileNameOnly("/a/b/"), "");
}

TEST(FileLocations, ShortProgramNameIsReportedOnce) {
  // A program name as short as Tool gives no name, one dialog and one error log entry.
  Plant plant("", "Tool");
  plant.dialogs.answers = {Answer::Yes};
  EXPECT_TRUE(plant.env->GetOCXName().IsEmpty());
  EXPECT_EQ(plant.dialogs.shown.size(), 1u);
  EXPECT_NE(ReadFile(plant.errorLog).find("Fehler in  / "), std::string::npos);
}

struct MissingCfgCase {
  const char* name;
  const char* commandLine;
};

class MissingConfiguration : public testing::TestWithParam<MissingCfgCase> {};

TEST_P(MissingConfiguration, ReportsOnceAndEndsTheProgram) {
  Plant plant(GetParam().commandLine);
  plant.env->GetStartModeIntegrated();
  // The configuration file exists in neither mode; the expected text puts the upper-cased path
  // after a newline and carriage return.
  std::string text = "File not found: \n\r" + Upper(plant.cfg);
  try {
    // GetCFGPath must not return: it ends the program by throwing ProgramEnd with reason
    // MissingConfiguration.
    plant.env->GetCFGPath();
    FAIL() << "GetCFGPath returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.reason, ProgramEnd::Reason::MissingConfiguration);
  }
  // Silent mode writes one line to the service-pack log instead of a dialog; otherwise exactly one
  // dialog carries the text under the program's title.
  if (plant.env->SilentMode) {
    EXPECT_TRUE(plant.dialogs.shown.empty());
    EXPECT_EQ(ReadFile(plant.servicePackLog), "! Fault Tarvelquindors_Config: " + text + "\r\n");
  } else {
    ASSERT_EQ(plant.dialogs.shown.size(), 1u);
    EXPECT_EQ(plant.dialogs.shown[0].text, text);
    EXPECT_EQ(plant.dialogs.shown[0].title, "Tarvelquindors_Config");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, MissingConfiguration,
                         testing::Values(MissingCfgCase{"Standalone", ""}, MissingCfgCase{"Silent", "/EXTERNAL SILENT"}),
                         test::kRowName);
// clang-format on

// --- INI access with the program's defaults -------------------------------------------------

TEST(IniAccess, StringsAreCutAndMissingEntriesAreEmpty) {
  Plant plant;
  std::string file = plant.root + "/a.ini";
  WriteFile(file, "[S]\r\nlong=" + std::string(300, 'x') + "\r\nempty=\r\n");
  auto& env = *plant.env;
  // Strings longer than 254 characters are cut to 254; an empty value, a missing entry and a
  // missing file all read as empty, with no dialog while the last argument is false.
  EXPECT_EQ(env.LoadIniString("S", "long", file, false, false), std::string(254, 'x'));
  EXPECT_EQ(env.LoadIniString("S", "empty", file, true, false), "");
  EXPECT_EQ(env.LoadIniString("S", "missing", file, false, false), "");
  EXPECT_EQ(env.LoadIniString("S", "k", plant.root + "/none.ini", false, false), "");
  EXPECT_TRUE(plant.dialogs.shown.empty());
}

struct BooleanCase {
  const char* name;
  const char* value;  // nullptr: no entry
  bool result;
};

class IniBoolean : public testing::TestWithParam<BooleanCase> {};

// Only true in any letter case counts, with quotes around it stripped; 1, -1 and yes are false
// like a missing entry.
TEST_P(IniBoolean, TrueOnlyForTrueInAnyCase) {
  Plant plant;
  std::string file = plant.root + "/b.ini";
  WriteFile(file, GetParam().value ? std::string("[S]\nk=") + GetParam().value + "\n" : "[S]\n");
  EXPECT_EQ(plant.env->LoadIniBoolean("S", "k", file, false, false), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniBoolean,
    testing::Values(BooleanCase{"Upper", "TRUE", true}, BooleanCase{"Lower", "true", true},
                    BooleanCase{"Mixed", "tRuE", true}, BooleanCase{"Quoted", "\"True\"", true},
                    BooleanCase{"One", "1", false}, BooleanCase{"MinusOne", "-1", false},
                    BooleanCase{"Yes", "yes", false}, BooleanCase{"False", "FALSE", false},
                    BooleanCase{"Empty", "", false}, BooleanCase{"Missing", nullptr, false}),
    test::kRowName);

TEST(IniAccess, IntegersMissingMinusOneAndOverflow) {
  Plant plant;
  std::string file = plant.root + "/i.ini";
  WriteFile(file, "[S]\r\nm=-1\r\nv=12abc\r\nbig=40000\r\nhex=0x10\r\n");
  auto& env = *plant.env;
  // A missing entry reads as -1, the same as a written -1; trailing text is ignored and a 0x
  // prefix is read as hex.
  EXPECT_EQ(env.LoadIniInteger("S", "missing", file, false, false), -1);
  EXPECT_EQ(env.LoadIniInteger("S", "m", file, false, false), -1);
  EXPECT_EQ(env.LoadIniInteger("S", "v", file, false, false), 12);
  EXPECT_EQ(env.LoadIniInteger("S", "hex", file, false, false), 16);
  EXPECT_TRUE(plant.dialogs.shown.empty());
  plant.dialogs.answers = {Answer::Yes};
  // 40000 is rejected as an Overflow through one dialog and the error log, and the read gives 0.
  EXPECT_EQ(env.LoadIniInteger("S", "big", file, false, false), 0);
  EXPECT_EQ(plant.dialogs.shown.size(), 1u);
  EXPECT_NE(ReadFile(plant.errorLog).find("/ LoadIniInteger (Nr. 6) :Overflow"), std::string::npos);
}

TEST(IniAccess, ReportMissingGivesExactlyOneReportAndStillTheMissingValue) {
  Plant plant;
  std::string file = plant.root + "/r.ini";
  WriteFile(file, "[S]\r\nb=yes\r\n");
  // With the last argument true, a missing entry raises one dialog per call and still returns the
  // missing value, empty for strings and -1 for integers; a boolean present but not true is
  // reported the same way, as b=yes shows.
  EXPECT_EQ(plant.env->LoadIniString("S", "k", file, true, true), "");
  EXPECT_EQ(plant.env->LoadIniInteger("S", "k", file, false, true), -1);
  EXPECT_FALSE(plant.env->LoadIniBoolean("S", "b", file, false, true));
  ASSERT_EQ(plant.dialogs.shown.size(), 3u);
  std::string expected = "File '" + file + "' or Section [S] or Entry 'k' not found";
  EXPECT_EQ(plant.dialogs.shown[0].text, expected);
  EXPECT_EQ(plant.dialogs.shown[1].text, expected);
  EXPECT_EQ(plant.dialogs.shown[2].text,
            "File '" + file + "' or Section [S] or Entry 'b' not found");
}

struct SaveCase {
  const char* name;
  Value value;
  const char* written;
};

class SaveIniForms : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveIniForms, WritesTheTextFormOfEachKind) {
  Plant plant;
  std::string file = plant.root + "/s.ini";
  // SaveIni returns 1 on success and creates the file with CRLF line ends; booleans are written
  // lowercase and text exactly as given, blanks and quotes included.
  EXPECT_EQ(plant.env->SaveIni(GetParam().value, "S", "k", file), 1);
  EXPECT_EQ(ReadFile(file), std::string("[S]\r\nk=") + GetParam().written + "\r\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, SaveIniForms,
    testing::Values(SaveCase{"Integer", Value::Integer(3), "3"}, SaveCase{"MinusOne", Value::Long(-1), "-1"},
                    SaveCase{"Byte", Value::Byte(7), "7"}, SaveCase{"Double", Value::Double(2.5), "2.5"},
                    SaveCase{"Single", Value::Single(0.5f), "0.5"},
                    SaveCase{"TrueLowerCase", Value::Boolean(true), "true"},
                    SaveCase{"FalseLowerCase", Value::Boolean(false), "false"},
                    SaveCase{"TextUnchanged", Value::String("a ; \"b\"  "), "a ; \"b\"  "}),
    test::kRowName);
// clang-format on

TEST(IniAccess, BooleanRoundTripAndRefusedKind) {
  Plant plant;
  std::string file = plant.root + "/s.ini";
  // A true written by SaveIni reads back as true; a Date value is refused with return 0, one
  // dialog and the file left byte for byte as it was.
  plant.env->SaveIni(Value::Boolean(true), "S", "flag", file);
  EXPECT_TRUE(plant.env->LoadIniBoolean("S", "flag", file, false, false));
  std::string before = ReadFile(file);
  EXPECT_EQ(plant.env->SaveIni(Value::OfKind(Kind::Date), "S", "flag", file), 0);
  EXPECT_EQ(ReadFile(file), before);
  ASSERT_EQ(plant.dialogs.shown.size(), 1u);
  EXPECT_EQ(plant.dialogs.shown[0].text, "Ini Save:  wrong data type");
}

TEST(IniAccess, WriteIntoMissingFolderReturnsZeroSilently) {
  Plant plant;
  // A missing folder is not created: the save returns 0 and shows nothing.
  EXPECT_EQ(plant.env->SaveIni(Value::Long(1), "S", "k", plant.root + "/no/such/x.ini"), 0);
  EXPECT_FALSE(std::filesystem::exists(plant.root + "/no"));
  EXPECT_TRUE(plant.dialogs.shown.empty());
}

// --- Machine set ----------------------------------------------------------------------------

TEST(MachineSet, IntegratedNamesStopAtTheFirstUnusedPosition) {
  Plant plant("/EXTERNAL R5AROD");
  plant.env->GetStartModeIntegrated();
  WriteFile(plant.q5mIni, "[Common]\r\nNameM1=M1\r\nNameM2=M2\r\nNameM3=-\r\nNameM4=M4\r\n");
  plant.env->GetExistingMachines(plant.q5mIni);
  ASSERT_TRUE(plant.env->MachineNames);
  // Names are read from NameM1 on and stop at the first '-', so M4 after it is dropped; index 0
  // holds an empty entry so machine n sits at index n.
  EXPECT_EQ(*plant.env->MachineNames, (std::vector<std::string>{"", "M1", "M2"}));
}

TEST(MachineSet, IntegratedReadsAtMostFive) {
  Plant plant("/EXTERNAL R5AROD");
  plant.env->GetStartModeIntegrated();
  std::string ini = "[Common]\r\n";
  for (int k = 1; k <= 6; ++k)
    ini += "NameM" + std::to_string(k) + "=M" + std::to_string(k) + "\r\n";
  WriteFile(plant.q5mIni, ini);
  plant.env->GetExistingMachines(plant.q5mIni);
  // Six names are given but at most five are read.
  EXPECT_EQ(plant.env->MachineUpperBound(), 5);
}

TEST(MachineSet, StandaloneReadsTheCountedSectionsInOrder) {
  Plant plant;
  plant.env->GetStartModeIntegrated();
  // Sections are looked up by number up to NumberOfMachines, not in file order, and an empty
  // MachineName is kept as an empty entry.
  WriteFile(plant.programIni,
            "[Project]\r\nNumberOfMachines=3\r\n[Machine2]\r\nMachineName=Press\r\n"
            "[Machine1]\r\nMachineName=Saw\r\n[Machine3]\r\nMachineName=\r\n");
  plant.env->GetExistingMachines("");
  // Reading the machines also records which program INI was used.
  EXPECT_EQ(plant.env->ProgramIniPath, plant.programIni);
  ASSERT_TRUE(plant.env->MachineNames);
  EXPECT_EQ(*plant.env->MachineNames, (std::vector<std::string>{"", "Saw", "Press", ""}));
}

TEST(MachineSet, NoMachinesLeavesTheListUnallocated) {
  Plant standalone;
  standalone.env->GetExistingMachines("");
  // With no program INI the name list stays unset and MachineUpperBound throws Failure; a missing
  // Q5M INI in integrated mode likewise leaves no list and raises no dialog.
  EXPECT_FALSE(standalone.env->MachineNames);
  EXPECT_THROW(standalone.env->MachineUpperBound(), Failure);

  Plant integrated("/EXTERNAL R5AROD");
  integrated.env->GetStartModeIntegrated();
  integrated.env->GetExistingMachines(integrated.q5mIni);  // the file does not exist
  EXPECT_FALSE(integrated.env->MachineNames);
  EXPECT_TRUE(integrated.dialogs.shown.empty());
}

struct ValidityCase {
  const char* name;
  const char* validText;
  const char* machine;
  bool valid;
};

class IntegratedValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(IntegratedValidity, SubstringOrAll) {
  const ValidityCase& c = GetParam();
  Plant plant("/EXTERNAL R5AROD");
  plant.env->GetStartModeIntegrated();
  // The name list is set directly so only GetValidMachines and IsMachineValid are under test.
  plant.env->MachineNames = std::vector<std::string>{"", c.machine};
  plant.WriteCfg(std::string("[Project]\r\nValidMachines=") + c.validText + "\r\n");
  std::string valid = plant.env->GetValidMachines();
  EXPECT_EQ(valid, c.validText);
  // The text comes back as written; a machine is valid when the text is all in any case or
  // contains its name anywhere, ignoring case, so M1 matches inside M10 and Fill inside FILLER2,
  // while an empty text validates nothing.
  EXPECT_EQ(plant.env->IsMachineValid(1, valid), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Table, IntegratedValidity,
                         testing::Values(ValidityCase{"AllLowerCase", "all", "Any", true},
                                         ValidityCase{"SubstringOfAnotherName", "M10,M11", "M1",
                                                      true},
                                         ValidityCase{"CaseIgnored", "m2", "M2", true},
                                         ValidityCase{"NotListed", "M10,M2", "M3", false},
                                         ValidityCase{"EmptyText", "", "M1", false},
                                         ValidityCase{"NameInsideAWord", "FILLER2", "Fill", true}),
                         test::kRowName);

TEST(MachineSet, StandaloneValidityReadsForMachineKeys) {
  Plant plant;
  plant.env->GetStartModeIntegrated();
  plant.env->MachineNames = std::vector<std::string>{"", "A", "B"};
  plant.WriteCfg("[Project]\r\nForMachine2=TRUE\r\n");
  // In standalone mode validity comes from ForMachine<n> in the configuration file: machine 2 has
  // TRUE, machine 1 has no entry and is invalid, with an empty text passed.
  EXPECT_FALSE(plant.env->IsMachineValid(1, ""));
  EXPECT_TRUE(plant.env->IsMachineValid(2, ""));
}

// --- Additional database fields ---------------------------------------------------------------

struct AddFieldsCase {
  const char* name;
  const char* entry;  // nullptr: no entry
  std::vector<std::string> list;
  const char* sql;
};

class AdditionalFields : public testing::TestWithParam<AddFieldsCase> {};

TEST_P(AdditionalFields, ListFragmentAndCount) {
  const AddFieldsCase& c = GetParam();
  Plant plant;
  plant.WriteCfg(c.entry ? std::string("[Project]\r\nDataBaseAdditionalFields=") + c.entry + "\r\n"
                         : "[Project]\r\n");
  // AddFieldCount is 0 before GetAddFields runs.
  EXPECT_EQ(plant.env->AddFieldCount, 0);
  plant.env->GetAddFields();
  ASSERT_TRUE(plant.env->AddFieldList);
  // In every row the list starts with an empty entry and part, then the entry split at commas with
  // nothing trimmed or dropped; each item after index 0 adds ', PRESET_DEFS.' and the item to the
  // SQL fragment, and the count leaves out index 0.
  EXPECT_EQ(*plant.env->AddFieldList, c.list);
  EXPECT_EQ(plant.env->AddFieldsSql, c.sql);
  EXPECT_EQ(plant.env->AddFieldCount, static_cast<std::int16_t>(c.list.size() - 1));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, AdditionalFields,
    testing::Values(
        AddFieldsCase{"Missing", nullptr, {"", "part"}, ", PRESET_DEFS.part"},
        AddFieldsCase{"Empty", "", {"", "part"}, ", PRESET_DEFS.part"},
        AddFieldsCase{"Two", "A,B", {"", "part", "A", "B"}, ", PRESET_DEFS.part, PRESET_DEFS.A, PRESET_DEFS.B"},
        AddFieldsCase{"BlankKept", "A, B", {"", "part", "A", " B"}, ", PRESET_DEFS.part, PRESET_DEFS.A, PRESET_DEFS. B"},
        AddFieldsCase{"TrailingComma", "A,", {"", "part", "A", ""}, ", PRESET_DEFS.part, PRESET_DEFS.A, PRESET_DEFS."},
        AddFieldsCase{"DoubleComma", "A,,B", {"", "part", "A", "", "B"}, ", PRESET_DEFS.part, PRESET_DEFS.A, PRESET_DEFS., PRESET_DEFS.B"},
        AddFieldsCase{"PartTwice", "part,A", {"", "part", "part", "A"}, ", PRESET_DEFS.part, PRESET_DEFS.part, PRESET_DEFS.A"}),
    test::kRowName);
// clang-format on

// --- Language and edit stamp ------------------------------------------------------------------

TEST(Language, DefaultIsWrittenOnceAndAnExistingCodeIsKept) {
  Plant plant;
  std::string ini = plant.env->OwnIniFile();
  // Without an own INI the default 1031 is returned and written with CRLF; an existing code is
  // returned and the file, LF line ends included, is left untouched.
  EXPECT_EQ(plant.env->GetLanguage(), Value::String("1031"));
  EXPECT_EQ(ReadFile(ini), "[Language]\r\nLanguage=1031\r\n");

  WriteFile(ini, "[Language]\nLanguage=1033\n");
  EXPECT_EQ(plant.env->GetLanguage(), Value::String("1033"));
  EXPECT_EQ(ReadFile(ini), "[Language]\nLanguage=1033\n");
}

std::string Hex(std::initializer_list<int> codes) {
  std::string s;
  char buf[8];
  for (int c : codes) {
    // Adds kEditStampOffset to each character code and appends the sum in upper-case hex with no
    // separator, the form S_Editor is expected in.
    std::snprintf(buf, sizeof buf, "%X", c + kEditStampOffset);
    s += buf;
  }
  return s;
}

struct StampCase {
  const char* name;
  const char* commandLine;
  const char* environmentEntry;
  const char* prog;
  std::string editor;
};

class EditInfo : public testing::TestWithParam<StampCase> {};

TEST_P(EditInfo, WritesVersionModeAndEncodedEnvironment) {
  const StampCase& c = GetParam();
  test::Plant plant(c.commandLine);
  plant.WriteCfg("[Project]\r\nValidMachines=all\r\n");
  ProcessFacts facts = plant.env->facts();
  facts.firstEnvironmentEntry = c.environmentEntry;
  // A second Environment is built from the plant's process facts with only the first environment
  // entry replaced, and attached to the plant's dispatcher before use.
  Environment env(facts);
  env.Attach(*plant.dispatcher);
  env.GetStartModeIntegrated();
  env.WriteEditInfo();
  env.WriteEditInfo();  // a second save writes the same values again
  // The Info section follows the existing Project section only once even after two writes. S_Prog
  // names the mode, silent counting as standalone; S_Editor encodes the text after the '=' of the
  // entry, or the whole entry without one, dropping - and _, and the two-byte value becomes the
  // single code 0xE4.
  EXPECT_EQ(ReadFile(plant.cfg), "[Project]\r\nValidMachines=all\r\n[Info]\r\nS_Prog=" +
                                     std::string(c.prog) + "\r\nS_Editor=" + c.editor + "\r\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, EditInfo,
    testing::Values(StampCase{"Integrated", "/EXTERNAL R5AROD", "USER=abc", "1.0.3 - Integrated", Hex({'a', 'b', 'c'})},
                    StampCase{"Standalone", "", "X=A-B_C", "1.0.3 - Standalone", Hex({'A', 'B', 'C'})},
                    StampCase{"SilentIsStandalone", "/EXTERNAL SILENT", "K=", "1.0.3 - Standalone", ""},
                    StampCase{"NoEqualsSign", "", "ab", "1.0.3 - Standalone", Hex({'a', 'b'})},
                    StampCase{"AnsiCode", "", "K=\xC3\xA4", "1.0.3 - Standalone", Hex({0xE4})}),
    test::kRowName);
// clang-format on

}  // namespace
}  // namespace tq
