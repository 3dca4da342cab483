// The texts the demo plant ships in the program's own INI: exactly the keys the text walk
// reads, in German and in English, a text wherever the control can show one, and a start on
// the demo plant that leaves the file byte for byte as shipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>

#include "rows.hpp"
#include "session.hpp"
#include "tq/texts.hpp"

#ifndef TQ_DEMO_PLANT
#error "TQ_DEMO_PLANT names the demo plant folder of the source tree"
#endif

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

const std::string kShippedIni = std::string(TQ_DEMO_PLANT) + "/Cfg/Tarvelquindors_Config.ini";

struct LanguageRow {
  const char* name;
  const char* code;
};

const auto kLanguages =
    ::testing::Values(LanguageRow{"German1031", "1031"}, LanguageRow{"English1033", "1033"});

// The shipped file with its language entry switched, as an engineer would edit it.
std::string InLanguage(std::string text, const std::string& code) {
  const std::string entry = "[Language]\r\nLanguage=1031\r\n";
  const std::size_t at = text.find(entry);
  if (at != std::string::npos)
    text.replace(at, entry.size(), "[Language]\r\nLanguage=" + code + "\r\n");
  return text;
}

std::size_t Characters(const std::string& utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// One key a control of the layout reads, with what the shipped file must hold under it.
struct Expected {
  std::string key;
  bool text;         // a real text: neither "0" nor empty
  std::string none;  // otherwise exactly this placeholder
};

// The keys of every control, stated from the layout alone: captions of labels, buttons and
// check boxes (a text where the window shows a caption), info texts of help ids, tooltips of
// all but the tab strip (lines cannot show one).
std::vector<Expected> KeysOfTheLayout(const std::string& language) {
  const auto form = layout::CreateMainWindow();
  const std::string noCaption = language == "1031" ? "" : "0";
  std::vector<Expected> keys;
  std::set<std::string> seen;
  const auto add = [&](Expected e) {
    if (seen.insert(e.key).second) keys.push_back(std::move(e));
  };
  for (std::size_t pos = 0; pos < form->Count(); ++pos) {
    const ui::Control& c = form->At(pos);
    const std::string id =
        c.Name() + (c.IsArrayMember() ? std::to_string(c.Index()) : "") + "_" + c.Tag();
    const ui::ControlType t = c.Type();
    if (t == ui::ControlType::Label || t == ui::ControlType::CommandButton ||
        t == ui::ControlType::CheckBox) {
      add({"Caption_" + id, !c.Caption().empty(), noCaption});
      if (c.WhatsThisHelpID() != 0) add({"Help" + std::to_string(c.WhatsThisHelpID()), true, ""});
    }
    if (t != ui::ControlType::TabStrip) add({"TTT_" + id, t != ui::ControlType::Line, "0"});
  }
  return keys;
}

class ShippedTexts : public ::testing::TestWithParam<LanguageRow> {};

// The walk writes every key it reads and finds missing, so a walk over an empty section
// lists what the shipped section must hold: no key more, none less.
TEST_P(ShippedTexts, HoldExactlyTheKeysTheWalkReads) {
  const std::string language = GetParam().code;
  const std::string shipped = ReadFile(kShippedIni);
  ASSERT_FALSE(shipped.empty()) << kShippedIni;
  EXPECT_EQ(IniValue(shipped, "Language", "Language"), "1031");
  EXPECT_EQ(IniKeys(shipped, "Language").size(), 1u);
  // Line ends as a Windows-made INI has them, and no byte-order mark.
  std::size_t lineFeeds = 0, lineEnds = 0;
  for (std::size_t i = 0; i < shipped.size(); ++i) {
    lineFeeds += shipped[i] == '\n';
    lineEnds += shipped.compare(i, 2, "\r\n") == 0;
  }
  EXPECT_EQ(lineFeeds, lineEnds);
  EXPECT_TRUE(shipped.starts_with("; ")) << "a byte-order mark or no opening comment";

  Plant plant;
  WriteFile(plant.programDir + "/Tarvelquindors_Config.ini",
            "[Language]\r\nLanguage=" + language + "\r\n");
  const auto form = layout::CreateMainWindow();
  InfoTexts infoTexts;
  LoadToolTipTexts(*form, *plant.env, infoTexts);
  const std::vector<std::string> read =
      IniKeys(ReadFile(plant.programDir + "/Tarvelquindors_Config.ini"), language);
  const std::vector<std::string> keys = IniKeys(shipped, language);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "a key twice";
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
            std::set<std::string>(read.begin(), read.end()));
}

TEST_P(ShippedTexts, GiveATextWhereverTheControlShowsOne) {
  const std::string language = GetParam().code;
  const std::string shipped = ReadFile(kShippedIni);
  const std::vector<Expected> expected = KeysOfTheLayout(language);
  ASSERT_EQ(expected.size(), 520u);
  std::size_t texts = 0;
  for (const Expected& e : expected) {
    const std::optional<std::string> value = IniValue(shipped, language, e.key);
    ASSERT_TRUE(value.has_value()) << e.key;
    if (!e.text) {
      EXPECT_EQ(*value, e.none) << e.key;
      continue;
    }
    ++texts;
    EXPECT_NE(*value, "0") << e.key;
    EXPECT_FALSE(value->empty()) << e.key;
    // The reader returns at most 254 characters and strips blanks and one pair of quotes
    // around a value: a text must survive the read whole.
    EXPECT_LE(Characters(*value), 254u) << e.key;
    EXPECT_EQ(std::string(" \t").find(value->front()), std::string::npos) << e.key;
    EXPECT_EQ(std::string(" \t").find(value->back()), std::string::npos) << e.key;
    EXPECT_FALSE(value->size() > 1 && value->front() == value->back() &&
                 (value->front() == '"' || value->front() == '\''))
        << e.key;
  }
  // 77 labels, CheckSeite34, six info texts and the tooltips of all but the 28 lines.
  EXPECT_EQ(texts, 77u + 1u + 6u + (520u - 241u - 6u - 28u));
}

INSTANTIATE_TEST_SUITE_P(Texts, ShippedTexts, kLanguages, kRowName);

TEST(ShippedTexts, EnglishTranslatesEveryTooltipAndInfoTextAndTheWordedCaptions) {
  const std::string shipped = ReadFile(kShippedIni);
  const auto form = layout::CreateMainWindow();
  std::size_t compared = 0;
  for (const Expected& e : KeysOfTheLayout("1033")) {
    if (!e.text) continue;
    const auto german = IniValue(shipped, "1031", e.key);
    const auto english = IniValue(shipped, "1033", e.key);
    ASSERT_TRUE(german && english) << e.key;
    // Row numbers and the switch column's "S" read the same in both languages.
    const bool sameInBoth = e.key.rfind("Caption_LabelMaNummer", 0) == 0 || *german == "S";
    if (!sameInBoth) {
      EXPECT_NE(*german, *english) << e.key;
      ++compared;
    }
  }
  EXPECT_GT(compared, 200u);
  // The German captions are the window's own, so the file reads like one the program made.
  for (const char* name : {layout::kHeader, layout::kCheckSeite34}) {
    EXPECT_EQ(IniValue(shipped, "1031", std::string("Caption_") + name + "_"),
              form->Item(name).Caption());
  }
}

// The demo plant laid out as run.sh does, its window loaded on the headless backend.
struct DemoPlantStart {
  explicit DemoPlantStart(const std::string& language) {
    std::filesystem::copy(TQ_DEMO_PLANT, s.plant.root,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    shipped = InLanguage(ReadFile(OwnIni()), language);
    WriteFile(OwnIni(), shipped);
  }
  std::string OwnIni() const { return s.plant.programDir + "/Tarvelquindors_Config.ini"; }
  Session s;
  std::string shipped;
};

class DemoPlant : public ::testing::TestWithParam<LanguageRow> {};

TEST_P(DemoPlant, StartLeavesTheShippedTextsByteForByte) {
  DemoPlantStart d(GetParam().code);
  ASSERT_EQ(IniValue(d.shipped, "Language", "Language"), GetParam().code);
  EXPECT_EQ(d.s.Start(), std::nullopt);
  EXPECT_EQ(d.s.plant.dispatcher->failuresReported(), 0);
  EXPECT_TRUE(d.s.user->Boxes().empty());
  EXPECT_EQ(FirstDifference(d.shipped, ReadFile(d.OwnIni())), "");
  // The file is UTF-8: its umlauts reach the window as they stand in the file.
  if (std::string(GetParam().code) == "1031") {
    EXPECT_EQ(d.s.Box(0).ToolTipText(), IniValue(d.shipped, "1031", "TTT_CheckMa0_"));
    EXPECT_EQ(d.s.Box(0).ToolTipText().rfind("S: Kan\xC3\xA4le 1 und 2 im Schaltbetrieb", 0), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, DemoPlant, kLanguages, kRowName);

TEST(DemoPlant, English1033ShowsTheEnglishTextsWhereverTheFileReaches) {
  DemoPlantStart d("1033");
  d.s.Start();
  const ui::Form& form = *d.s.form;
  for (std::size_t pos = 0; pos < form.Count(); ++pos) {
    const ui::Control& c = form.At(pos);
    if (c.Type() == ui::ControlType::Line || c.Type() == ui::ControlType::TabStrip) continue;
    const std::string id =
        c.Name() + (c.IsArrayMember() ? std::to_string(c.Index()) : "") + "_" + c.Tag();
    EXPECT_EQ(c.ToolTipText(), IniValue(d.shipped, "1033", "TTT_" + id)) << id;
    if (c.Type() != ui::ControlType::Frame && !c.Caption().empty()) {
      EXPECT_EQ(c.Caption(), IniValue(d.shipped, "1033", "Caption_" + id)) << id;
    }
  }
  EXPECT_EQ(d.s.Item(layout::kHeader).Caption(), "Tarvelquindors - Tarvelquindors configuration");
  EXPECT_EQ(d.s.Item(layout::kCheckSeite34).Caption(), "Enable pages 3 and 4");
  EXPECT_EQ(form.Item(layout::kLabelMaZeiten, 10).Caption(), "I");  // frame 3's input head
  EXPECT_EQ(form.Item(layout::kLabelMaZeiten, 9).Caption(), "O");
  EXPECT_EQ(d.s.Box(16).ToolTipText().rfind("I: channel 1 is an input (input word 1, bit 0", 0),
            0u);
  for (int id : {1, 2, 11, 12, 13, 15}) {
    EXPECT_EQ(d.s.window->infoTexts().At(id),
              IniValue(d.shipped, "1033", "Help" + std::to_string(id)));
  }

  // Help mode shows the English info text of the input column, its marker as a line break.
  d.s.user->Click(layout::kCommandQuest);
  d.s.user->Click(layout::kCheckMa, 16);
  ASSERT_EQ(d.s.user->Boxes().size(), 1u);
  const std::string& shown = d.s.user->Boxes()[0].text;
  EXPECT_EQ(
      shown.rfind("Column I = input (German E; input word, 1 bit per channel):\r\nA click", 0), 0u)
      << shown;
}

}  // namespace
}  // namespace tq::test
