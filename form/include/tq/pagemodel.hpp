// The page model: which check box stands for which bit of which switch word. The window
// layout places the boxes by it, the editor reads, shows and writes the words by it, so the
// 160 boxes, their slots and the 24 keys of a machine all follow from this arithmetic.
#pragma once

#include <array>
#include <string>

namespace tq::pages {

// Four blocks of 48 positions, one per frame; CheckState keeps positions 0 to 200.
inline constexpr int kBlockCount = 4;
inline constexpr int kBlockSize = 48;
inline constexpr int kRows = 16;            // rows of a frame
inline constexpr int kSlotsPerBlock = 8;    // switch slots of a block
inline constexpr int kPositionCount = 201;  // positions 0..200
inline constexpr int kPagePairs = 2;

enum class Column { Switch, Input, Output };  // the "S", "E" and "A" columns

constexpr int BlockStart(int block) { return kBlockSize * block; }

// Offset of a column's first box inside its block.
constexpr int ColumnOffset(Column column) {
  return column == Column::Switch ? 0 : column == Column::Input ? 16 : 32;
}

// The switch column has boxes in even rows only.
constexpr bool HasBox(Column column, int row) { return column != Column::Switch || row % 2 == 0; }

// Index of the box of `block` (frame), `column` and `row` (0 = top).
constexpr int BoxIndex(int block, Column column, int row) {
  return BlockStart(block) + ColumnOffset(column) + row;
}

// The column a box index belongs to (index 0..191).
constexpr Column ColumnOf(int index) {
  const int rowBase = 16 * (index / 16);
  const int part = (rowBase % kBlockSize) / 16;
  return part == 0 ? Column::Switch : part == 1 ? Column::Input : Column::Output;
}

// The positions of one switch slot: the switch box and its two channels' input and output.
struct Slot {
  int sw;
  int in0;
  int in1;
  int out0;
  int out1;
};

// The slot whose switch box stands at c (c = block start + 2j).
constexpr Slot SlotAt(int c) { return {c, c + 16, c + 17, c + 32, c + 33}; }

// The switch position of the slot that a box of any column belongs to.
constexpr int SlotPositionOf(int index) {
  const int rowBase = 16 * (index / 16);
  const int odd = (index - rowBase) % 2;
  switch (ColumnOf(index)) {
    case Column::Switch: return index;
    case Column::Input: return index - 16 - odd;
    case Column::Output: return index - 32 - odd;
  }
  return index;
}

// The switch position of slot j (0..7) of a block.
constexpr int SlotPosition(int block, int j) { return BlockStart(block) + 2 * j; }

// One of a machine's 24 stored words: "Switch"/"Input"/"Output" + number (1..8).
struct SwitchKey {
  Column column;
  int number;    // 1..8
  int pagePair;  // 0 for numbers 1..4, 1 for 5..8
  int first;     // first position of the word's bits
};

// The 24 keys in the order they are read and written: Switch1, Input1, Output1, Switch2, ...
// Output4 (page pair 0), then Switch5 ... Output8 (page pair 1) on the same first positions.
constexpr std::array<SwitchKey, 24> SwitchKeys() {
  std::array<SwitchKey, 24> keys{};
  int i = 0;
  for (int g = 0; g < kPagePairs; ++g) {
    for (int b = 0; b < kBlockCount; ++b) {
      for (Column c : {Column::Switch, Column::Input, Column::Output}) {
        keys[static_cast<std::size_t>(i++)] =
            SwitchKey{c, 4 * g + b + 1, g, BlockStart(b) + ColumnOffset(c)};
      }
    }
  }
  return keys;
}

inline std::string KeyName(const SwitchKey& key) {
  const char* stem = key.column == Column::Switch  ? "Switch"
                     : key.column == Column::Input ? "Input"
                                                   : "Output";
  return stem + std::to_string(key.number);
}

// A word's bit count and the position that holds bit j: a switch word has 8 bits on every
// second position, an input or output word 16 bits on consecutive positions.
constexpr int BitCount(bool switchWord) { return switchWord ? 8 : 16; }
constexpr int BitPosition(bool switchWord, int first, int j) {
  return switchWord ? first + 2 * j : first + j;
}

// Tab code of machine m and page pair g, and back (the selected-tab rule).
constexpr int TabCode(int machine, int pagePair, bool withMorePages) {
  return withMorePages ? 2 * (machine - 1) + pagePair + 1 : machine;
}
struct MachinePage {
  int machine;
  int pagePair;
  friend bool operator==(const MachinePage&, const MachinePage&) = default;
};
constexpr MachinePage FromTabCode(int p, bool withMorePages) {
  if (!withMorePages) return {p, 0};
  const int m = (p + 1) / 2;
  return {m, p - 2 * m + 1};
}

}  // namespace tq::pages
