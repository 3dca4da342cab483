// Loading the window module beside the program file, and a normal start on its window.
#include "tq/window_module.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <array>
#include <filesystem>

#include "tq/errors.hpp"
#include "tq/layout.hpp"
#include "tq/mainwindow.hpp"

namespace tq {

std::unique_ptr<WindowToolkit> LoadWindowToolkit(const std::string& programDir,
                                                 const std::string& programName,
                                                 std::string& whyNot) {
  const std::filesystem::path file = std::filesystem::path(programDir) / kWindowModuleFile;
  if (!std::filesystem::is_regular_file(file)) {
    whyNot = "the window module " + file.string() + " is missing.";
    return nullptr;
  }
#ifdef _WIN32
  HMODULE module = LoadLibraryW(file.wstring().c_str());
  if (module == nullptr) {
    whyNot = "the window module " + file.string() + " cannot be loaded.";
    return nullptr;
  }
  auto create = reinterpret_cast<CreateWindowToolkitFn>(
      reinterpret_cast<void*>(GetProcAddress(module, kWindowModuleEntry)));
#else
  // RTLD_NOW: a module that does not fit this program fails here, not in the middle of a run.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    whyNot = "the window module cannot be loaded: " + std::string(reason ? reason : "") + ".";
    return nullptr;
  }
  auto create = reinterpret_cast<CreateWindowToolkitFn>(dlsym(module, kWindowModuleEntry));
#endif
  if (create == nullptr) {
    whyNot = "the window module " + file.string() + " has no entry point.";
    return nullptr;
  }
  std::array<char, 512> error{};
  std::unique_ptr<WindowToolkit> toolkit(create(programName.c_str(), error.data(), error.size()));
  if (!toolkit) whyNot = error.data();
  return toolkit;
}

int RunWindowStart(Environment& env, Dispatcher& dispatcher, WindowToolkit& toolkit) {
  auto form = layout::CreateMainWindow();
  MainWindow window(*form, env, dispatcher);
  std::optional<ProgramEnd> end = toolkit.Run(*form);
  // A window closed through its close box ends the program normally.
  return ExitStatus(end ? end->reason : ProgramEnd::Reason::Normal, dispatcher);
}

}  // namespace tq
