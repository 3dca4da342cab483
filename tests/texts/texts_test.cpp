// The text walk over the real window layout: which keys each kind of control reads and
// creates, in the design language and in another one, and what a filled file changes.
#include <gtest/gtest.h>

#include <set>

#include "rows.hpp"
#include "session.hpp"
#include "tq/batched_ini_writes.hpp"
#include "tq/texts.hpp"

namespace tq::test {
namespace {

using ::tq::test::PrintTo;  // table rows print as their names

// Keys the layout implies: captions of 77 labels, 3 buttons and 161 check boxes; tooltips of
// every control but the tab strip (those 241, 4 frames and 28 lines); help ids 1, 2, 11, 12,
// 13 and 15.
constexpr std::size_t kCaptionKeys = 77 + 3 + 161;
// Tooltip keys are the 241 caption controls plus 4 frames and 28 lines, 273 in all; the tab strip
// adds none.
constexpr std::size_t kToolTipKeys = kCaptionKeys + 4 + 28;
constexpr std::size_t kHelpKeys = 6;

// Runs the text walk once, on construction; every member is constructed before the body runs, so
// the plant, form and infoTexts are ready for it.
struct Walk {
  explicit Walk(const std::string& ownIni = "") {
    // An empty string writes no file at all, so the walk then meets a missing INI.
    if (!ownIni.empty()) WriteFile(OwnIni(), ownIni);
    LoadToolTipTexts(*form, *plant.env, infoTexts);
  }
  std::string OwnIni() const { return plant.programDir + "/Tarvelquindors_Config.ini"; }
  std::string Text() const { return ReadFile(OwnIni()); }
  Plant plant;
  std::unique_ptr<ui::Form> form = layout::CreateMainWindow();
  InfoTexts infoTexts;
};

struct LanguageRow {
  const char* name;
  const char* language;
  // True only for the language whose captions the window carries, 1031 in the rows below.
  bool designLanguage;
};

class EmptySection : public ::testing::TestWithParam<LanguageRow> {};

TEST_P(EmptySection, CreatesEveryKeyTheLayoutImpliesAndChangesNoCaption) {
  const LanguageRow& row = GetParam();
  Walk walk(std::string("[Language]\r\nLanguage=") + row.language + "\r\n");
  const std::string text = walk.Text();
  const std::vector<std::string> keys = IniKeys(text, row.language);
  const std::set<std::string> distinct(keys.begin(), keys.end());
  EXPECT_EQ(keys.size(), distinct.size()) << "each key is written once";
  std::size_t captions = 0, tips = 0, helps = 0;
  for (const auto& k : keys) {
    captions += k.rfind("Caption_", 0) == 0;
    tips += k.rfind("TTT_", 0) == 0;
    helps += k.rfind("Help", 0) == 0;
  }
  EXPECT_EQ(captions, kCaptionKeys);
  EXPECT_EQ(tips, kToolTipKeys);
  EXPECT_EQ(helps, kHelpKeys);
  // Nothing but these three kinds of key: 241 + 273 + 6 = 520.
  EXPECT_EQ(keys.size(), kCaptionKeys + kToolTipKeys + kHelpKeys);

  const auto value = [&](const char* key) { return IniValue(text, row.language, key); };
  // A missing caption gets the window's current caption in the design language and the placeholder
  // "0" in any other; a check box without a caption gets an empty value in the design language.
  EXPECT_EQ(value("Caption_Header_"),
            row.designLanguage ? "Tarvelquindors - Konfiguration Tarvelquindors" : "0");
  EXPECT_EQ(value("Caption_LabelMaNummer63_"), row.designLanguage ? "17" : "0");
  EXPECT_EQ(value("Caption_CheckMa12_"), row.designLanguage ? "" : "0");
  // Missing tooltips and help texts get "0" whatever the language.
  EXPECT_EQ(value("TTT_Header_"), "0");
  EXPECT_EQ(value("TTT_Line10_"), "0");
  EXPECT_EQ(value("TTT_FrameSeite2_"), "0");
  EXPECT_EQ(value("Help15"), "0");
  // Frames get no caption key, and the tab strip gets no tooltip key.
  EXPECT_EQ(value("Caption_FrameSeite2_"), std::nullopt);
  EXPECT_EQ(value("TTT_TabStripMachine_NoTTT"), std::nullopt);
  // The placeholders the walk writes do not reach the window: the designed captions stay, and info
  // text 15 stays empty.
  EXPECT_EQ(walk.form->Item("Header").Caption(), "Tarvelquindors - Konfiguration Tarvelquindors");
  EXPECT_EQ(walk.form->Item("LabelMaZeiten", 9).Caption(), "A");
  EXPECT_EQ(walk.infoTexts.At(15), "");
}

INSTANTIATE_TEST_SUITE_P(Texts, EmptySection,
                         ::testing::Values(LanguageRow{"German1031", "1031", true},
                                           LanguageRow{"English1033", "1033", false}),
                         kRowName);

// The walk reads its file once and replaces it once; what it leaves must be, byte for byte,
// what the walk leaves writing each entry on its own. A batch open on another file makes the
// walk's calls go to its file one at a time.
struct OneReplacementRow {
  const char* name;
  std::optional<std::string> ownIni;  // std::nullopt: no file
};

class OneReplacement : public ::testing::TestWithParam<OneReplacementRow> {};

TEST_P(OneReplacement, LeavesTheBytesOfOneWriteAtATime) {
  const OneReplacementRow& row = GetParam();
  auto walk = [&](bool oneAtATime) {
    // A fresh plant for each run, so both runs start from the same file.
    Plant plant;
    const std::string file = plant.programDir + "/Tarvelquindors_Config.ini";
    if (row.ownIni) WriteFile(file, *row.ownIni);
    auto form = layout::CreateMainWindow();
    InfoTexts infoTexts;
    {
      // The braces end the batch on other.ini before the file is read, and only after
      // LoadToolTipTexts has finished.
      std::optional<BatchedIniWrites> elsewhere;
      if (oneAtATime) elsewhere.emplace(*plant.env, plant.programDir + "/other.ini");
      LoadToolTipTexts(*form, *plant.env, infoTexts);
    }
    EXPECT_EQ(plant.dispatcher->failuresReported(), 0);
    // Joins what the window shows, so that both runs must also agree on the texts they applied.
    std::string shown = form->Item("Header").Caption() + "|" + form->Item("Header").ToolTipText() +
                        "|" + infoTexts.At(1);
    return std::make_pair(ReadFile(file), shown);
  };
  const auto single = walk(true);
  const auto batched = walk(false);
  EXPECT_EQ(batched.first, single.first);
  EXPECT_EQ(batched.second, single.second);
  // Guards against the two results matching only because both files are empty.
  EXPECT_GT(single.first.size(), 5000U) << "the walk must have written its entries";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, OneReplacement,
    ::testing::Values(
        OneReplacementRow{"NoFile", std::nullopt},
        OneReplacementRow{"EmptyDesignLanguage", "[Language]\r\nLanguage=1031\r\n"},
        OneReplacementRow{"EmptyOtherLanguage", "[Language]\nLanguage=1033\n"},
        OneReplacementRow{"PartlyTranslatedUtf8",
                          "\xEF\xBB\xBF[Language]\r\nLanguage=1033\r\n\r\n[1033]\r\n"
                          "Caption_Header_=Gr\xC3\xBC\xC3\x9F\r\nTTT_Header_=0\r\n; note\r\n\r\n"
                          "[1031]\r\nHelp1=x\r\n"},
        OneReplacementRow{"Windows1252WithoutLineEnd", "[1031]\r\nHelp1=\xFC" "ber\r\n[Language]\r\nLanguage=1031"}),
    kRowName);
// clang-format on

TEST(Texts, NoOwnIniStartsInTheDesignLanguage) {
  Walk walk;
  // With no INI at all, the walk creates one that selects 1031 and fills it with the designed
  // captions.
  EXPECT_EQ(IniValue(walk.Text(), "Language", "Language"), "1031");
  EXPECT_EQ(IniValue(walk.Text(), "1031", "Caption_CheckSeite34_"), "Seite 3 und 4 freischalten");
}

struct KeyRow {
  const char* name;
  const char* control;
  int index;
  // An index of -1 selects a single control; any other value selects that member of a control
  // array.
  const char* captionKey;  // nullptr: none
  const char* toolTipKey;  // nullptr: none
  const char* helpKey;     // nullptr: none
};

class KeysOfAControl : public ::testing::TestWithParam<KeyRow> {};

// A filled section: each control's own keys set its texts, and nothing is written back.
TEST_P(KeysOfAControl, ReadsItsOwnKeys) {
  const KeyRow& row = GetParam();
  // 1033 is not the design language, so nothing from the window can replace these values.
  std::string ini = "[Language]\r\nLanguage=1033\r\n[1033]\r\n";
  if (row.captionKey) ini += std::string(row.captionKey) + "=Cap\r\n";
  if (row.toolTipKey) ini += std::string(row.toolTipKey) + "=Tip\r\n";
  if (row.helpKey) ini += std::string(row.helpKey) + "=Info\r\n";
  Walk walk(ini);
  const ui::Control& c = row.index < 0
                             ? walk.form->Item(row.control)
                             : walk.form->Item(row.control, static_cast<std::int16_t>(row.index));
  if (row.captionKey) {
    EXPECT_EQ(c.Caption(), "Cap");
  }
  if (row.toolTipKey) {
    EXPECT_EQ(c.ToolTipText(), "Tip");
  }
  if (row.helpKey) {
    // The help text is looked up by the control's own help id; the rows pair ids 11, 12 and 13
    // with the switch, input and output boxes of CheckMa.
    EXPECT_EQ(walk.infoTexts.At(c.WhatsThisHelpID()), "Info");
  }
  const std::string text = walk.Text();
  // The values from the file come back from the write-back unchanged.
  if (row.captionKey) {
    EXPECT_EQ(IniValue(text, "1033", row.captionKey), "Cap");
  }
  if (row.toolTipKey) {
    EXPECT_EQ(IniValue(text, "1033", row.toolTipKey), "Tip");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, KeysOfAControl,
    ::testing::Values(
        KeyRow{"Label", "Header", -1, "Caption_Header_", "TTT_Header_", nullptr},
        KeyRow{"LabelArray", "LabelMaNummer", 3, "Caption_LabelMaNummer3_", "TTT_LabelMaNummer3_", nullptr},
        KeyRow{"CheckBox", "CheckSeite34", -1, "Caption_CheckSeite34_", "TTT_CheckSeite34_", "Help15"},
        KeyRow{"CheckBoxArraySwitch", "CheckMa", 12, "Caption_CheckMa12_", "TTT_CheckMa12_", "Help11"},
        KeyRow{"CheckBoxArrayInput", "CheckMa", 160, "Caption_CheckMa160_", "TTT_CheckMa160_", "Help12"},
        KeyRow{"CheckBoxArrayOutput", "CheckMa", 191, "Caption_CheckMa191_", "TTT_CheckMa191_", "Help13"},
        KeyRow{"ButtonOK", "CommandOK", -1, "Caption_CommandOK_", "TTT_CommandOK_", "Help1"},
        KeyRow{"ButtonCancel", "CommandCancel", -1, "Caption_CommandCancel_", "TTT_CommandCancel_", "Help2"},
        KeyRow{"ButtonHelp", "CommandQuest", -1, "Caption_CommandQuest_", "TTT_CommandQuest_", nullptr},
        KeyRow{"Frame", "FrameSeite", 1, nullptr, "TTT_FrameSeite1_", nullptr}),
    kRowName);
// clang-format on

TEST(Texts, FramesKeepTheirCaptionLinesCannotTakeATooltipAndTheTabStripIsSkipped) {
  Walk walk(
      "[Language]\r\nLanguage=1033\r\n[1033]\r\nCaption_FrameSeite0_=X\r\nTTT_Line10_=Tip\r\n"
      "TTT_TabStripMachine_NoTTT=Tip\r\n");
  // The frame keeps its designed caption although the file holds Caption_FrameSeite0_=X; neither
  // the line's tooltip nor the tab strip key causes a failure or a box.
  EXPECT_EQ(walk.form->Item("FrameSeite", 0).Caption(), "Seite 1 links");
  EXPECT_EQ(walk.plant.dispatcher->failuresReported(), 0);
  EXPECT_TRUE(walk.plant.dialogs.shown.empty());
  const std::string text = walk.Text();
  // A line's tooltip key stays in the file, and a line without one still gets the placeholder "0".
  EXPECT_EQ(IniValue(text, "1033", "TTT_Line10_"), "Tip");
  EXPECT_EQ(IniValue(text, "1033", "TTT_Line20_"), "0");
}

TEST(Texts, PlaceholderCaptionInTheDesignLanguageIsReplacedByTheCurrentCaption) {
  Walk walk(
      "[Language]\r\nLanguage=1031\r\n[1031]\r\nCaption_Header_=0\r\nCaption_LabelMaZeiten0_="
      "Sw\r\n");
  const std::string text = walk.Text();
  // In the design language, a caption of "0" in the file is replaced by the window's caption,
  // while a real text such as "Sw" is applied to the window.
  EXPECT_EQ(IniValue(text, "1031", "Caption_Header_"),
            "Tarvelquindors - Konfiguration Tarvelquindors");
  EXPECT_EQ(walk.form->Item("LabelMaZeiten", 0).Caption(), "Sw");
}

TEST(Texts, InfoTextsHoldOneHundredIds) {
  InfoTexts texts;
  texts.Set(100, "last");
  EXPECT_EQ(texts.At(100), "last");
  // Ids run from 1 to 100: both 0 and 101 throw Failure.
  EXPECT_THROW(texts.At(0), Failure);
  EXPECT_THROW(texts.Set(101, "x"), Failure);
}

}  // namespace
}  // namespace tq::test
