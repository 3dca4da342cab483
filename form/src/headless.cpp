// The headless backend: user input straight into the form model, boxes from a script.
#include "tq/headless.hpp"

namespace tq::ui {

HeadlessWindow::HeadlessWindow(Form& form, ScriptedDialogs& dialogs)
    : form_(form), dialogs_(dialogs) {
  form_.AddObserver(*this);
}

HeadlessWindow::~HeadlessWindow() { form_.RemoveObserver(*this); }

void HeadlessWindow::Click(const std::string& name, MouseButton button) {
  form_.UserClick(form_.Item(name), button);
}

void HeadlessWindow::Click(const std::string& name, std::int16_t index, MouseButton button) {
  form_.UserClick(form_.Item(name, index), button);
}

void HeadlessWindow::SelectTab(const std::string& tabStrip, std::int16_t position) {
  form_.UserSelectTab(form_.Item(tabStrip), position);
}

bool HeadlessWindow::Close() { return form_.UserClose(); }

}  // namespace tq::ui
