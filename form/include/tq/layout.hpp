// The layout of the program's one window: every control with its name, array index, type,
// position, caption, font, help id and tag, in the order the window stores and creates them
// (each frame followed by its contents). Editor, texts and backends reach controls by the
// names below.
#pragma once

#include <memory>

#include "tq/form.hpp"

namespace tq::layout {

inline constexpr const char* kFormName = "frm_Tarvelquindors_Config_Exe";
inline constexpr const char* kDesignCaption = "Base R5AROD-Erweiterung";
inline constexpr int kClientWidth = 11880;
inline constexpr int kClientHeight = 8595;

inline constexpr const char* kCheckSeite34 = "CheckSeite34";
inline constexpr const char* kFrameSeite = "FrameSeite";
inline constexpr const char* kLabelMaZeiten = "LabelMaZeiten";
inline constexpr const char* kLabelMaNummer = "LabelMaNummer";
inline constexpr const char* kCheckMa = "CheckMa";
inline constexpr const char* kCommandQuest = "CommandQuest";
inline constexpr const char* kCommandCancel = "CommandCancel";
inline constexpr const char* kCommandOK = "CommandOK";
inline constexpr const char* kTabStripMachine = "TabStripMachine";
inline constexpr const char* kHeader = "Header";
inline constexpr int kLineCount = 7;  // Line1 .. Line7, each an array over the four frames

// Help ids of the controls that carry one.
inline constexpr int kHelpOK = 1;
inline constexpr int kHelpCancel = 2;
inline constexpr int kHelpSwitchColumn = 11;
inline constexpr int kHelpInputColumn = 12;
inline constexpr int kHelpOutputColumn = 13;
inline constexpr int kHelpPages34 = 15;

// Top of row r (0..15) inside a frame, in twips.
constexpr int RowTop(int row) { return 720 + 630 * (row / 2) + 300 * (row % 2); }

// A new form holding every control of the window, before its load event.
std::unique_ptr<ui::Form> CreateMainWindow();

}  // namespace tq::layout
