// The headless backend of the form model: no window system at all. The silent start runs on
// it, and tests drive it as a user would: click a control, select a tab, close the window,
// answer the next message box; what a user would have seen stays readable in the model and
// in the recorded boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tq/dialogs.hpp"
#include "tq/form.hpp"

namespace tq::ui {

class HeadlessWindow : public FormObserver {
 public:
  // Observes `form` and answers boxes through `dialogs`; both must outlive this object.
  HeadlessWindow(Form& form, ScriptedDialogs& dialogs);
  ~HeadlessWindow() override;
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  // A left click (or another button) on a single control or on an array member. A missing
  // control is a subscript failure.
  void Click(const std::string& name, MouseButton button = MouseButton::Left);
  void Click(const std::string& name, std::int16_t index, MouseButton button = MouseButton::Left);
  // Selects the tab at a 1-based position of the named tab strip.
  void SelectTab(const std::string& tabStrip, std::int16_t position);
  // The close box; true when the window closed.
  bool Close();
  // Queues the answer the user gives to the next message box.
  void WillAnswer(Answer answer) { dialogs_.answers.push_back(answer); }
  // Every message box shown so far, oldest first.
  const std::vector<MessageBox>& Boxes() const { return dialogs_.shown; }

  // How many change notices the model sent: proof that a painter would have been told.
  int controlRepaints = 0;
  int tabRepaints = 0;
  int formRepaints = 0;
  bool closedNotice = false;

  void ControlChanged(const Control&) override { ++controlRepaints; }
  void TabsChanged(const Control&) override { ++tabRepaints; }
  void FormChanged(const Form&) override { ++formRepaints; }
  void Closed(const Form&) override { closedNotice = true; }

 private:
  Form& form_;
  ScriptedDialogs& dialogs_;
};

}  // namespace tq::ui
