// Running the real program file as a user would: copied into a plant's program folder, started
// from "/" with a chosen environment, both output streams kept, the plant's files compared.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testsupport.hpp"

namespace tq::test {

// Copies the built program file (and, when given, its window module) into the plant's program
// folder, where a deployed program stands.
inline void DeployProgram(const Plant& plant, const std::string& programFile,
                          const std::string& moduleFile = "") {
  const auto over = std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy_file(programFile, plant.programDir + "/Tarvelquindors_Config", over);
  if (!moduleFile.empty()) {
    std::filesystem::copy_file(
        moduleFile, plant.programDir + "/" + std::filesystem::path(moduleFile).filename().string(),
        over);
  }
}

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  std::string out;
  std::string err;
};

// Runs the deployed program with `args` and no environment but USER, the service-pack log's
// variable and `environment` ("NAME=value" entries). The output lands outside the plant.
inline ProgramRun RunDeployed(const Plant& plant, const std::vector<std::string>& args,
                              const std::vector<std::string>& environment = {}) {
  const std::string program = plant.programDir + "/Tarvelquindors_Config";
  TempDir streams;
  const std::string outFile = streams / "out";
  const std::string errFile = streams / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string spLog = "TOVAN_SERVICEPACK_LOG=" + plant.servicePackLog;
    std::vector<char*> envp{const_cast<char*>("USER=plant"), const_cast<char*>(spLog.c_str())};
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
        ::chdir("/") != 0) {
      _exit(127);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramRun run;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.status = 128 + WTERMSIG(status);
  run.out = ReadFile(outFile);
  run.err = ReadFile(errFile);
  return run;
}

// Every entry below `root` with its mode bits, last write time and bytes: equal snapshots mean
// nothing was created, removed or written (not even with the same bytes).
inline std::map<std::string, std::string> SnapshotFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto mode = static_cast<unsigned>(entry.symlink_status().permissions());
    const auto written = entry.last_write_time().time_since_epoch().count();
    files[entry.path().string()] =
        std::to_string(mode) + " " + std::to_string(written) + " " +
        (entry.is_regular_file() ? ReadFile(entry.path().string()) : std::string("(folder)"));
  }
  return files;
}

}  // namespace tq::test
