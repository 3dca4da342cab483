// The facts of the running process on Windows, read once in main(): the module file name, the
// command line as Windows passes it, the environment and the service-pack log's place.
#include <windows.h>

#include <string>

#include "tq/environment.hpp"
#include "tq/pathnames.hpp"

namespace tq {
namespace {

std::string Utf8(const wchar_t* wide, std::size_t length) {
  return Utf8FromPath(std::filesystem::path(std::wstring(wide, length)));
}

// The module file name, whatever its length.
std::string ProgramFile() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n < name.size()) return Utf8(name.data(), n);
    name.resize(name.size() * 2);
  }
}

// The text that follows the program name, as Windows passes it: the program name (quoted or
// not) and the blanks after it are dropped, the rest is kept as it stands.
std::string CommandText() {
  const std::wstring_view line = GetCommandLineW();
  std::size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    i = close == std::wstring_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return Utf8(line.data() + i, line.size() - i);
}

// The first "name=value" entry of the environment; entries that begin with "=" are the
// shell's per-drive folders, which no program sees as variables.
std::string FirstEnvironmentEntry() {
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return "";
  std::string first;
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
    if (*entry != L'=') {
      first = Utf8(entry, wcslen(entry));
      break;
    }
  }
  FreeEnvironmentStringsW(block);
  return first;
}

std::string Variable(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
  return Utf8(value.data(), got);
}

}  // namespace

ProcessFacts CurrentProcessFacts(int, char**) {
  ProcessFacts facts;
  facts.programFile = ProgramFile();
  facts.commandLine = CommandText();
  facts.firstEnvironmentEntry = FirstEnvironmentEntry();
  const std::string log = Variable(L"TOVAN_SERVICEPACK_LOG");
  facts.servicePackLog = log.empty() ? "C:\\TovanServicePack.log" : log;
  return facts;
}

}  // namespace tq
