// Localised control texts: captions, tooltips and info texts of the window's controls, read
// from the program's own INI file in the current language, with every missing key written
// back so that a translator finds the full list after one run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tq/environment.hpp"
#include "tq/form.hpp"

namespace tq {

// The 100 info texts by help id (1..100). Empty until loaded; the placeholder "0" reads as
// no text.
class InfoTexts {
 public:
  static constexpr std::int32_t kCount = 100;
  // The text of a help id; subscript failure outside 1..100.
  const std::string& At(std::int32_t helpId) const;
  void Set(std::int32_t helpId, std::string text);

 private:
  std::array<std::string, kCount + 1> texts_{};
};

// The text walk. For every control of `form`, in the collection's order: a label's, button's
// or check box's caption from "Caption_<name>[index]_<tag>" (or the key created: "0", or in
// the design language 1031 the current caption), its info text from "Help<id>" (created as
// "0"), and, unless its tag contains NOTTT, its tooltip from "TTT_<name>[index]_<tag>"
// (created as "0"). A failure within one control abandons that control silently; getting the
// language fails to the caller.
void LoadToolTipTexts(ui::Form& form, Environment& env, InfoTexts& infoTexts);

}  // namespace tq
