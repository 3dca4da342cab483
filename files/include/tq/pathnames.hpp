// Path names as the platform writes them: the folder separator, the existence check of a file
// looked up by name, and the conversion between the program's UTF-8 text and the platform's
// own path type (UTF-16 on Windows, bytes elsewhere).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tq {

// The separator the platform writes between folder names: "\" on Windows, "/" elsewhere.
char PathSeparator();

// Every character the platform reads as a separator; Windows takes "/" as well as "\".
std::string_view PathSeparators();

// Whether `path` names a regular file (links followed) that a directory listing shows as an
// ordinary file: on Windows neither hidden nor a system file, elsewhere a name that does not
// begin with ".". A directory never counts; an empty path never exists.
bool IsVisibleRegularFile(const std::string& path);

// The path of the UTF-8 text `utf8`, and the UTF-8 text of a path. std::filesystem would read a
// narrow string in the ANSI code page on Windows: every path made from program text goes
// through here instead.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace tq
