// The two questions a Linux user asks any program before running it: how it is started and
// which version it is. They are answered without looking at the plant.
#pragma once

#include <optional>
#include <string>

namespace tq {

// The text that answers a command line of exactly "--help", "-h" or "--version" (a short usage
// text naming `programName`, or the program's name and version), or nullopt for any other
// command line, which keeps its meaning as a start.
std::optional<std::string> UsageAnswer(const std::string& commandLine,
                                       const std::string& programName);

}  // namespace tq
