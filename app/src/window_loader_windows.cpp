// On Windows the native window is part of the program file: there is no module to load, and a
// Windows session always has a desktop to show it on.
#include "tq/win32toolkit.hpp"
#include "tq/window_module.hpp"

namespace tq {

std::unique_ptr<WindowToolkit> LoadWindowToolkit(const std::string&, const std::string& programName,
                                                 std::string&) {
  return std::make_unique<win32::Win32Toolkit>(programName);
}

}  // namespace tq
