// The window layout. The check boxes, their labels and lines are placed by the page model's
// arithmetic, frame by frame, so every index scheme follows from one formula per array.
#include "tq/layout.hpp"

#include <string>

#include "tq/pagemodel.hpp"

namespace tq::layout {

namespace {

using pages::Column;
using ui::Alignment;
using ui::ControlSpec;
using ui::ControlType;
using ui::Font;
using ui::Rect;

// Every caption font in the layout comes from here: the same face at weight 700, with only the
// size varying.
Font Bold(double size) { return Font{"MS Sans Serif", size, 700, 0}; }

// The four per-frame tables are indexed by frame number 0..3, which is also the frame control's
// array index.
constexpr int kFrameLeft[pages::kBlockCount] = {105, 2310, 4815, 7020};
constexpr const char* kFrameCaption[pages::kBlockCount] = {"Seite 1 links", "Seite 1 rechts",
                                                           "Seite 2 links", "Seite 2 rechts"};
constexpr int kFrameTabIndex[pages::kBlockCount] = {5, 65, 125, 185};

// Any column other than Switch and Input falls to the Output values, so the three columns sit 435
// apart.
int ColumnLeft(Column c) { return c == Column::Switch ? 615 : c == Column::Input ? 1050 : 1485; }
const char* ColumnCaption(Column c) {
  return c == Column::Switch ? "S" : c == Column::Input ? "E" : "A";
}
int ColumnHelpId(Column c) {
  return c == Column::Switch  ? kHelpSwitchColumn
         : c == Column::Input ? kHelpInputColumn
                              : kHelpOutputColumn;
}

// Frames 0..2 number their heads S, E, A as 3f, 3f+1, 3f+2; frame 3 runs backwards (9 is A).
std::int16_t HeadIndex(int frame, Column c) {
  // k is the column's enum value, which the formula uses as its offset: frame 2 gives S, E, A as
  // 6, 7, 8, and frame 3 gives S = 11, E = 10, A = 9, so the twelve heads fill 0..11.
  const int k = static_cast<int>(c);
  return static_cast<std::int16_t>(frame < 3 ? 3 * frame + k : 11 - k);
}

// Frames 0..2 number their row labels 16f + r; frame 3 runs backwards (63 is the top row).
std::int16_t RowLabelIndex(int frame, int row) {
  // Frame 2, row 15 gives 47 and frame 3, row 15 gives 48, so the backwards frame meets the others
  // without overlap when rows run 0..15.
  return static_cast<std::int16_t>(frame < 3 ? 16 * frame + row : 63 - row);
}

void AddFrame(ui::Form& form, int f) {
  // One counter serves the frame, its heads, its row labels and its boxes in that order, so tab
  // order inside a frame follows creation order.
  int tab = kFrameTabIndex[f];
  ControlSpec frame;
  frame.name = kFrameSeite;
  frame.index = static_cast<std::int16_t>(f);
  frame.type = ControlType::Frame;
  frame.rect = {kFrameLeft[f], 900, 2100, 5910};
  frame.caption = kFrameCaption[f];
  frame.font = Bold(12);
  frame.tabIndex = tab++;
  // The returned control is the parent of everything added below, which places heads, labels,
  // boxes and lines in frame coordinates.
  const ui::Control& container = form.Add(frame);

  for (Column c : {Column::Switch, Column::Input, Column::Output}) {
    ControlSpec head;
    head.name = kLabelMaZeiten;
    head.index = HeadIndex(f, c);
    head.rect = {ColumnLeft(c), 450, 195, 300};
    head.caption = std::string(ColumnCaption(c));  // assigning the char* warns falsely in GCC 12
    head.font = Bold(9.75);
    head.alignment = Alignment::Center;
    head.tabIndex = tab++;
    form.Add(head, &container);
  }
  for (int r = 0; r < pages::kRows; ++r) {
    ControlSpec number;
    number.name = kLabelMaNummer;
    number.index = RowLabelIndex(f, r);
    // The label sits 30 below the top of its row's boxes.
    number.rect = {90, RowTop(r) + 30, 390, 300};
    // Odd frames are the right-hand halves and go on counting: frame 1, row 0 is captioned "17".
    number.caption = std::to_string(r + 1 + (f % 2 == 1 ? 16 : 0));
    number.font = Bold(9.75);
    number.alignment = Alignment::Right;
    number.tabIndex = tab++;
    form.Add(number, &container);
    for (Column c : {Column::Switch, Column::Input, Column::Output}) {
      // A row may lack a box in some columns; its label is still added, and the tab counter moves
      // only for boxes that exist.
      if (!pages::HasBox(c, r)) continue;
      ControlSpec box;
      box.name = kCheckMa;
      box.index = static_cast<std::int16_t>(pages::BoxIndex(f, c, r));
      box.type = ControlType::CheckBox;
      box.rect = {ColumnLeft(c), RowTop(r), 195, 300};
      box.helpId = ColumnHelpId(c);
      box.tabIndex = tab++;
      form.Add(box, &container);
    }
  }
  // Each name Line1, Line2, … forms an array indexed by frame; line k sits at 690 + 630k, e.g.
  // 1320 for k = 1.
  for (int k = 1; k <= kLineCount; ++k) {
    ControlSpec line;
    line.name = "Line" + std::to_string(k);
    line.index = static_cast<std::int16_t>(f);
    line.type = ControlType::Line;
    line.rect = {0, 690 + 630 * k, 2070, 0};
    line.lineColor = 0x808080;
    form.Add(line, &container);
  }
}

// Fields not set here keep the ControlSpec defaults.
ControlSpec Button(const char* name, Rect rect, int helpId, ui::PictureSize picture, int tabIndex) {
  ControlSpec b;
  b.name = name;
  b.type = ControlType::CommandButton;
  b.rect = rect;
  b.helpId = helpId;
  b.picture = picture;
  b.tabIndex = tabIndex;
  return b;
}

}  // namespace

std::unique_ptr<ui::Form> CreateMainWindow() {
  auto form = std::make_unique<ui::Form>(kFormName, kDesignCaption, kClientWidth, kClientHeight);

  ControlSpec pages34;
  pages34.name = kCheckSeite34;
  pages34.type = ControlType::CheckBox;
  pages34.rect = {105, 7140, 9030, 300};
  pages34.caption = "Seite 3 und 4 freischalten";
  pages34.font = Bold(9.75);
  pages34.helpId = kHelpPages34;
  pages34.tabIndex = 245;
  form->Add(pages34);

  // Frames are added from 3 down to 0, after the check box and before the buttons.
  for (int f = pages::kBlockCount - 1; f >= 0; --f) AddFrame(*form, f);

  form->Add(Button(kCommandQuest, {7350, 7710, 975, 855}, 0, {41, 45}, 2));
  form->Add(Button(kCommandCancel, {10170, 7710, 1695, 855}, kHelpCancel, {37, 39}, 1));
  ControlSpec ok = Button(kCommandOK, {8400, 7710, 1695, 855}, kHelpOK, {44, 36}, 0);
  ok.enabled = false;
  form->Add(ok);

  ControlSpec strip;
  strip.name = kTabStripMachine;
  strip.type = ControlType::TabStrip;
  strip.rect = {0, 390, 11880, 7260};
  strip.font = Bold(12);
  strip.tag = "NoTTT";
  strip.tabIndex = 4;
  form->Add(strip);

  ControlSpec header;
  header.name = kHeader;
  header.rect = {30, 30, 11775, 360};
  header.caption = "Tarvelquindors - Konfiguration Tarvelquindors";
  header.font = Bold(13.5);
  header.tabIndex = 3;
  form->Add(header);
  return form;
}

}  // namespace tq::layout
