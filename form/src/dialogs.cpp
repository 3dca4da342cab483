/*
 * Gives each message box the answer Enter would give and plays back scripted answers, falling back
 * to that default once the script runs out.
 */
#include "tq/dialogs.hpp"

namespace tq {

Answer DefaultAnswer(const MessageBox& box) {
  if (box.buttons == Buttons::Ok) return Answer::Ok;
  return box.defaultButton == 2 ? Answer::No : Answer::Yes;
}

Answer ScriptedDialogs::Show(const MessageBox& box) {
  shown.push_back(box);
  if (answers.empty()) return DefaultAnswer(box);
  Answer a = answers.front();
  answers.pop_front();
  return a;
}

}  // namespace tq
