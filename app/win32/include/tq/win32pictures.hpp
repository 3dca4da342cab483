// The three button pictures (help, cancel, confirm) and the window icon, drawn with GDI as the
// Qt window draws them with QPainter: the same shapes in the same 100-unit square. GDI draws
// without anti-aliasing, so each picture is drawn four times larger and averaged down, once on
// black and once on white: the difference of the two gives every pixel's coverage (alpha).
#pragma once

#include "tq/win32api.hpp"

#include <cstdint>
#include <vector>

namespace tq::win32 {

enum class Picture { Help, Cancel, Confirm };

// A picture in pixels: premultiplied 0xAARRGGBB, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The picture drawn into width x height pixels (centred, kept square).
Image RenderPicture(Picture picture, int width, int height);

// Draws `image` at (x, y) of `dc` over a background of `face`, at `opacity` (0 to 1): a disabled
// button shows its picture faded.
void DrawImage(HDC dc, int x, int y, const Image& image, COLORREF face, double opacity);

// The window's icon (a small panel of ticked boxes) at `side` pixels; the caller destroys it.
HICON CreateWindowIcon(int side);

}  // namespace tq::win32
