// The usage and version texts.
#include "usage.hpp"

namespace tq {

namespace {

// The start modes and exit statuses as the README gives them.
std::string UsageText(const std::string& programName) {
  // The text is the name joined to one literal, since the adjacent string literals join at compile
  // time. Status 3 is main's kNoWindowStatus, returned when LoadWindowToolkit gives no toolkit.
  return "Usage: " + programName +
         " [/EXTERNAL R5AROD [/LOGFILE <path>] | /EXTERNAL SILENT]\n"
         "Edits the preset switch settings of a component of a machine line and rebuilds its\n"
         "preset database. The plant is the parent of the folder this program file stands in.\n"
         "\n"
         "Starts:\n"
         "  (no arguments)                      standalone: the window, machines from\n"
         "                                      parameter/Program.ini\n"
         "  /EXTERNAL R5AROD [/LOGFILE <path>]  integrated: the window, as the configuration\n"
         "                                      tool starts it; machines from\n"
         "                                      parameter/q5mconfiguration.ini, errors\n"
         "                                      logged to <path>\n"
         "  /EXTERNAL SILENT                    silent: no window; OK runs at once and every\n"
         "                                      message goes to a log\n"
         "  -h, --help                          this text\n"
         "  --version                           the program's version\n"
         "\n"
         "Exit status:\n"
         "  0  normal end, no failure reported\n"
         "  1  normal end, at least one failure reported\n"
         "  2  stopped: a failure the user chose to end on, or no component configuration file\n"
         "  3  the start needs the window and cannot have it (no display, or no window module);\n"
         "     nothing was changed\n";
}

}  // namespace

// The whole command line is compared as one string, so "--help --version", or "--help" with a
// trailing space, matches nothing and stays a start.
std::optional<std::string> UsageAnswer(const std::string& commandLine,
                                       const std::string& programName) {
  if (commandLine == "--help" || commandLine == "-h") return UsageText(programName);
  // The two macros are joined by adjacency with the literals, so each must expand to a string
  // literal.
  if (commandLine == "--version") return std::string(TQ_PROGRAM_NAME " " TQ_PROGRAM_VERSION "\n");
  // nullopt sends main on to choose a silent or window start.
  return std::nullopt;
}

}  // namespace tq
