// Times a window start-up, from the form's load event to the first page on screen, on a demo
// plant with two machines: once with an empty language file (every caption, tooltip and help
// key is written back for translators) and once with the file that run left behind.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_plant.hpp"
#include "tq/headless.hpp"
#include "tq/layout.hpp"
#include "tq/mainwindow.hpp"

namespace {

namespace fs = std::filesystem;

using tq::bench::Write;

// One start-up in a fresh environment; returns milliseconds from load to the first page.
double StartUp(const fs::path& root) {
  tq::bench::Program program(root);
  auto form = tq::layout::CreateMainWindow();
  tq::ui::HeadlessWindow backend(*form, program.dialogs);
  tq::MainWindow window(*form, program.env, program.dispatcher);
  auto t0 = std::chrono::steady_clock::now();
  form->Load();
  auto t1 = std::chrono::steady_clock::now();
  if (program.dispatcher.failuresReported() != 0 || !program.dialogs.shown.empty()) {
    std::fprintf(stderr, "start-up reported failures\n");
  }
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const fs::path root =
      fs::temp_directory_path() / ("tq-startup-" + std::to_string(std::random_device()()));
  Write(root / "parameter" / "Program.ini",
        "[Project]\r\nNumberOfMachines=2\r\nWithMoreTarvelquindors=true\r\n"
        "[Machine1]\r\nMachineName=Filler\r\n[Machine2]\r\nMachineName=Capper\r\n"
        "[Tarvelquindors1]\r\nSwitch1=253\r\nInput1=4\r\nOutput1=8\r\n");
  Write(root / "Tarvelquindors" / "Tarvelquindors.cfg",
        "[Project]\r\nForMachine1=true\r\nForMachine2=true\r\n");
  fs::create_directories(root / "Cfg");
  const fs::path texts = root / "Cfg" / "Tarvelquindors_Config.ini";

  double emptyBest = 1e9, fullBest = 1e9;
  for (int i = 0; i < runs; ++i) {
    fs::remove(texts);
    emptyBest = std::min(emptyBest, StartUp(root));
    if (i == 0) {
      std::printf("language file written by the first start: %ju bytes\n",
                  static_cast<std::uintmax_t>(fs::file_size(texts)));
    }
    fullBest = std::min(fullBest, StartUp(root));
  }
  std::printf("start-up, empty language file (every key written): %8.1f ms\n", emptyBest);
  std::printf("start-up, full language file:                      %8.1f ms\n", fullBest);
  std::printf("(best of %d runs each)\n", runs);
  fs::remove_all(root);
  return 0;
}
