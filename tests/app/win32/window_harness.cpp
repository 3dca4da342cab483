// The native window on its own, over a fixed model: two machine tabs, a few ticked boxes, OK
// ends, Cancel asks, "?" turns green. It shows the window layer without the program behind
// it, for a look at the window and its boxes under Wine.
#include <cstdio>

#include "tq/layout.hpp"
#include "tq/win32toolkit.hpp"

namespace {

using namespace tq;

class FixedModel : public ui::FormEvents {
 public:
  FixedModel(ui::Form& form, Dialogs& dialogs) : form_(form), dialogs_(dialogs) {
    form_.SetEvents(this);
  }
  ~FixedModel() override { form_.SetEvents(nullptr); }

  void Load() override {
    form_.SetCaption("Erweiterte Konfiguration Cfg - standalone");
    ui::Control& tabs = form_.Item(layout::kTabStripMachine);
    tabs.TabsAdd("Filler");
    tabs.TabsAdd("Capper");
    for (int index : {0, 2, 4, 6, 8, 10, 12, 14, 48, 50, 52, 54, 56, 58, 60, 62}) {
      form_.Item(layout::kCheckMa, static_cast<std::int16_t>(index)).SetValue(1);
    }
    form_.Item(layout::kCommandOK).SetEnabled(true);
    form_.Item(layout::kCommandCancel).SetEnabled(true);
  }
  void Click(ui::Control& control) override {
    if (control.Name() == layout::kCommandOK) throw ProgramEnd{};
    if (control.Name() == layout::kCommandCancel) {
      if (dialogs_.Show({"Cancel edits?\n\rRemark:\n\rUntil now no changes have been taken over ",
                         "Cancel?", Buttons::YesNo, 2, Icon::Exclamation}) == Answer::Yes) {
        throw ProgramEnd{};
      }
    }
    if (control.Name() == layout::kCommandQuest) {
      info_ = !info_;
      control.SetBackColor(info_ ? 0x00FF00 : ui::kButtonFaceColor);
      form_.Item(layout::kTabStripMachine).SetEnabled(!info_);
    }
  }

 private:
  ui::Form& form_;
  Dialogs& dialogs_;
  bool info_ = false;
};

}  // namespace

int main() {
  auto form = layout::CreateMainWindow();
  win32::Win32Toolkit toolkit("Tarvelquindors_Config");
  FixedModel model(*form, toolkit);
  auto end = toolkit.Run(*form);
  std::printf("%s\n", end ? "ended" : "closed");
  return 0;
}
