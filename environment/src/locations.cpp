// File locations: every path the program uses, worked out anew from the program file's place.
//
// Names the program looks up by a fixed spelling are found whatever their letter case, as on
// Windows: the exact spelling first, else the entry of that folder whose name matches
// ignoring ASCII case.
#include "tq/encoding.hpp"
#include "tq/environment.hpp"
#include "tq/files.hpp"
#include "tq/pathnames.hpp"
#include "tq/tempfile.hpp"

namespace tq {
namespace {

bool EndsWithSlash(const std::string& s) {
  return !s.empty() && PathSeparators().find(s.back()) != std::string_view::npos;
}

std::size_t LastSeparator(const std::string& s) { return s.find_last_of(PathSeparators()); }

}  // namespace

bool FileExists(const std::string& path) { return IsVisibleRegularFile(path); }

std::string Environment::Locate(const std::string& dir,
                                const std::vector<std::string>& names) const {
  std::string current = dir;
  for (const std::string& name : names) current = PathIgnoringCase(current, name);
  return current;
}

std::string Environment::ProgramDirectory() const {
  const std::string& file = facts_.programFile;
  std::size_t slash = LastSeparator(file);
  if (slash == std::string::npos) return ".";
  // A root keeps its separator: "/" on POSIX, "D:\" on Windows.
  const bool root = slash == 0 || (slash == 2 && file[1] == ':');
  return file.substr(0, root ? slash + 1 : slash);
}

std::string Environment::ProgramBaseName() const {
  std::string name = facts_.programFile.substr(LastSeparator(facts_.programFile) + 1);
  std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Environment::BaseDirectory() const {
  std::string dir = ProgramDirectory();
  std::size_t slash = LastSeparator(dir);
  // A folder name without any separator has no parent to derive: the folder itself serves.
  if (slash == std::string::npos) return dir;
  return dir.substr(0, slash);
}

std::string Environment::OwnIniFile() const {
  std::string dir = ProgramDirectory();
  return (EndsWithSlash(dir) ? dir : dir + PathSeparator()) + ProgramBaseName() + ".ini";
}

std::string Environment::ComponentName() const {
  std::string base = ProgramBaseName();
  return base.size() >= 7 ? base.substr(0, base.size() - 7) : "";
}

Value Environment::GetOCXName() {
  Procedure p(*reporter_, "GetOCXName");
  Value result;
  p.Do([&] {
    std::string base = ProgramBaseName();
    if (base.size() < 7) throw InvalidArgument();
    result = Value::String(base.substr(0, base.size() - 7));
  });
  return result;
}

std::string Environment::GetPathOCXMDB() {
  Procedure p(*reporter_, "GetPathOCXMDB");
  std::string result;
  p.Do([&] {
    std::string comp = ComponentName();
    result = Locate(BaseDirectory(), {comp, comp + ".mdb"});
  });
  return result;
}

std::string Environment::GetPathSourceOCXMDB() {
  Procedure p(*reporter_, "GetPathSourceOCXMDB");
  std::string result;
  p.Do([&] {
    std::string comp = ComponentName();
    std::string path = Locate(BaseDirectory(), {comp, comp + "_Source.mdb"});
    if (FileExists(path)) result = path;
  });
  return result;
}

std::string Environment::GetQ5MConfigurationIniPath() {
  Procedure p(*reporter_, "GetQ5MConfigurationIniPath");
  std::string result;
  p.Do([&] {
    std::string path = Locate(BaseDirectory(), {"parameter", "q5mconfiguration.ini"});
    if (FileExists(path)) result = path;
  });
  return result;
}

std::string Environment::GetCFGPath() {
  Procedure p(*reporter_, "GetCFGPath");
  std::string path;
  p.Do([&] {
    std::string comp = ComponentName();
    path = Locate(BaseDirectory(), {comp, comp + ".cfg"});
  });
  if (FileExists(path)) return path;
  reporter_->ReportFault("File not found: " + std::string(kMessageBreak) + Upper(path));
  throw ProgramEnd{ProgramEnd::Reason::MissingConfiguration};
}

std::string Environment::GetPathMachineCopyMDB(const std::string& iniFile) {
  Procedure p(*reporter_, "GetPathMachineCopyMDB");
  const std::string dir = LoadIniString("Common", "SaveAndRestore", iniFile, true, false);
  std::string path;
  p.Do([&] {
    std::string comp = ComponentName();
    // An empty copy folder gives a path that begins with the separator, as it always did.
    path = Locate(EndsWithSlash(dir) ? dir.substr(0, dir.size() - 1) : dir, {comp, comp + ".mdb"});
  });
  // The existence check does not fail: a folder that cannot be read holds no file for it.
  return FileExists(path) ? path : "";
}

std::string Environment::GetProgramIniPath(std::int32_t mode) {
  Procedure p(*reporter_, "GetProgramIniPath");
  std::string result;
  if (mode == 1 && IntegratedMode) {
    const std::string dir =
        LoadIniString("Common", "SaveAndRestore", GetQ5MConfigurationIniPath(), true, false);
    p.Do([&] {
      std::string path = Locate(EndsWithSlash(dir) ? dir.substr(0, dir.size() - 1) : dir,
                                {"parameter", "program.ini"});
      if (FileExists(path)) result = path;
    });
  } else {
    p.Do([&] {
      std::string path = ProgramIniPathForWriting();
      if (FileExists(path)) result = path;
    });
  }
  return result;
}

std::string Environment::ProgramIniPathForWriting() const {
  return Locate(BaseDirectory(), {"parameter", "Program.ini"});
}

void Environment::RemoveLeftoverTemporaryFiles() const {
  const std::string base = BaseDirectory();
  std::vector<std::string> folders{ProgramDirectory(), base, Locate(base, {"parameter"})};
  const std::string comp = ComponentName();
  if (!comp.empty()) folders.push_back(Locate(base, {comp}));
  for (const std::string& folder : folders) tq::RemoveLeftoverTemporaryFiles(folder);
}

std::string Environment::GetFileNameOnly(const std::string& path) {
  // Without a separator the whole path is the name (npos + 1 is 0).
  return path.substr(LastSeparator(path) + 1);
}

}  // namespace tq
