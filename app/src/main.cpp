// Entry point: gathers the facts of the process and runs the program.
#include <cstdio>

#include "tq/dialogs.hpp"
#include "tq/environment.hpp"
#include "tq/errors.hpp"

int main(int argc, char** argv) {
  tq::Environment env(tq::CurrentProcessFacts(argc, argv));
  tq::ScriptedDialogs dialogs;
  tq::Dispatcher dispatcher(env, dialogs);
  env.Attach(dispatcher);
  std::fprintf(stderr, "Tarvelquindors_Config: the window is not available yet.\n");
  return 0;
}
