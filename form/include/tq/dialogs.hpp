// Modal message boxes and "let pending window events run": the two things every layer of the
// program may ask of the window system. The Qt window and the headless (scripted) form each
// provide them; nothing below the window layer knows which one runs.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace tq {

enum class Buttons { Ok, YesNo };
enum class Icon { None, Stop, Exclamation, Information };
enum class Answer { Ok, Yes, No };

struct MessageBox {
  std::string text;
  std::string title;
  Buttons buttons = Buttons::Ok;
  int defaultButton = 1;  // 1-based: with Yes/No, 2 makes No the default
  Icon icon = Icon::None;
  friend bool operator==(const MessageBox&, const MessageBox&) = default;
};

// The answer a user gives by pressing Enter.
Answer DefaultAnswer(const MessageBox& box);

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the box modally and returns the answer.
  virtual Answer Show(const MessageBox& box) = 0;
  // Lets pending window events run once.
  virtual void DoEvents() = 0;
};

// Answers from a script, in order; once the script is used up every box gets its default
// answer. Records every box shown, so tests see exactly what a user would have seen.
class ScriptedDialogs : public Dialogs {
 public:
  Answer Show(const MessageBox& box) override;
  void DoEvents() override { ++eventRuns; }

  std::deque<Answer> answers;
  std::vector<MessageBox> shown;
  int eventRuns = 0;
};

}  // namespace tq
