// The text walk over the window's controls and the info-text table.
#include "tq/texts.hpp"

#include "tq/batched_ini_writes.hpp"
#include "tq/encoding.hpp"

namespace tq {

namespace {

constexpr const char* kDesignLanguage = "1031";

bool IsPlaceholder(const std::string& v) { return v.empty() || v == "0"; }

bool IsCaptioned(ui::ControlType t) {
  return t == ui::ControlType::Label || t == ui::ControlType::CommandButton ||
         t == ui::ControlType::CheckBox;
}

}  // namespace

const std::string& InfoTexts::At(std::int32_t helpId) const {
  if (helpId < 1 || helpId > kCount) throw SubscriptOutOfRange();
  return texts_[static_cast<std::size_t>(helpId)];
}

void InfoTexts::Set(std::int32_t helpId, std::string text) {
  if (helpId < 1 || helpId > kCount) throw SubscriptOutOfRange();
  texts_[static_cast<std::size_t>(helpId)] = std::move(text);
}

void LoadToolTipTexts(ui::Form& form, Environment& env, InfoTexts& infoTexts) {
  const std::string file = env.OwnIniFile();
  // A first start in a language writes some five hundred entries: the file is read once and
  // replaced once, with the bytes the writes one at a time would leave.
  BatchedIniWrites batch(env, file);
  const std::string language = env.GetLanguage().Text();
  const Value placeholder = Value::String("0");

  for (std::size_t pos = 0; pos < form.Count(); ++pos) {
    ui::Control& control = form.At(pos);
    // An array member is a control whose exact name another control carries too.
    const bool arrayMember = form.CountNamed(control.Name()) > 1;
    Procedure::Quiet().Do([&] {
      const std::string id = control.Name() + (arrayMember ? std::to_string(control.Index()) : "") +
                             "_" + control.Tag();
      if (IsCaptioned(control.Type())) {
        const std::string key = "Caption_" + id;
        std::string caption = env.LoadIniString(language, key, file, true, false);
        if (!IsPlaceholder(caption)) {
          control.SetCaption(std::move(caption));
        } else if (language != kDesignLanguage) {
          env.SaveIni(placeholder, language, key, file);
        } else {
          env.SaveIni(Value::String(control.Caption()), language, key, file);
        }
        const std::int32_t helpId = control.WhatsThisHelpID();
        if (helpId != 0) {
          const std::string helpKey = "Help" + std::to_string(helpId);
          std::string text = env.LoadIniString(language, helpKey, file, true, false);
          const bool missing = IsPlaceholder(text);
          infoTexts.Set(helpId, missing ? std::string() : std::move(text));
          if (missing) env.SaveIni(placeholder, language, helpKey, file);
        }
      }
      if (Upper(control.Tag()).find("NOTTT") == std::string::npos) {
        const std::string key = "TTT_" + id;
        std::string tip = env.LoadIniString(language, key, file, true, false);
        if (!IsPlaceholder(tip)) {
          control.SetToolTipText(std::move(tip));
        } else {
          env.SaveIni(placeholder, language, key, file);
        }
      }
    });
  }
  // A text file that cannot be written is not reported: the walk goes on without it.
  batch.Commit();
}

}  // namespace tq
