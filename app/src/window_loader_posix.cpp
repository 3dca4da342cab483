// Loading the Qt window module beside the program file (Linux and other POSIX systems).
#include <dlfcn.h>

#include <array>
#include <filesystem>

#include "tq/window_module.hpp"

namespace tq {

std::unique_ptr<WindowToolkit> LoadWindowToolkit(const std::string& programDir,
                                                 const std::string& programName,
                                                 std::string& whyNot) {
  const std::filesystem::path file = std::filesystem::path(programDir) / kWindowModuleFile;
  if (!std::filesystem::is_regular_file(file)) {
    whyNot = "the window module " + file.string() + " is missing.";
    return nullptr;
  }
  // RTLD_NOW: a module that does not fit this program fails here, not in the middle of a run.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    whyNot = "the window module cannot be loaded: " + std::string(reason ? reason : "") + ".";
    return nullptr;
  }
  auto create = reinterpret_cast<CreateWindowToolkitFn>(dlsym(module, kWindowModuleEntry));
  if (create == nullptr) {
    whyNot = "the window module " + file.string() + " has no entry point.";
    return nullptr;
  }
  std::array<char, 512> error{};
  std::unique_ptr<WindowToolkit> toolkit(create(programName.c_str(), error.data(), error.size()));
  if (!toolkit) whyNot = error.data();
  return toolkit;
}

}  // namespace tq
