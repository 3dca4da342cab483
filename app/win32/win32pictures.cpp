// The drawn pictures: each is painted into a square of 1000 world units (the Qt drawing's 100
// units, ten times finer because GDI's world coordinates are integers) and scaled to its size.
#include "tq/win32pictures.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tq::win32 {

namespace {

using Drawing = std::function<void(HDC)>;

// Each output pixel averages a 4 x 4 block, so coverage and colour come in steps of 1/16.
constexpr int kSupersampling = 4;

struct Rgb {
  int r, g, b;
};

COLORREF Ref(Rgb c) { return RGB(c.r, c.g, c.b); }
Rgb Mix(Rgb a, Rgb b, double t) {
  return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)),
          static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
          static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}
// Integer division truncates: a channel of 185 becomes 142.
Rgb Darker(Rgb c) {  // as QColor::darker(130)
  return {c.r * 100 / 130, c.g * 100 / 130, c.b * 100 / 130};
}

// A round-capped, round-joined pen `width` world units wide.
HPEN WidePen(Rgb color, int width) {
  // A geometric pen's width is in world units, so it scales with the world transform set in Draw.
  LOGBRUSH brush{BS_SOLID, Ref(color), 0};
  return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                      static_cast<DWORD>(width), &brush, 0, nullptr);
}

// Selects a pen and a brush for one shape and puts the old ones back (and deletes the new
// ones) when it goes.
class Ink {
 public:
  // A null pen or brush selects the stock NULL_PEN or NULL_BRUSH, so the shape has no outline or
  // no fill. Stock objects are never deleted, because only the non-null pen_ and brush_ are.
  Ink(HDC dc, HPEN pen, HBRUSH brush)
      : dc_(dc),
        pen_(pen),
        brush_(brush),
        oldPen_(SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN))),
        oldBrush_(
            SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH))) {}
  // The old objects go back before the deletes, because a GDI object still selected into a DC
  // cannot be deleted.
  ~Ink() {
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    if (pen_) DeleteObject(pen_);
    if (brush_) DeleteObject(brush_);
  }
  // Copying would delete the same pen and brush twice.
  Ink(const Ink&) = delete;
  Ink& operator=(const Ink&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HBRUSH brush_;
  HGDIOBJ oldPen_;
  HGDIOBJ oldBrush_;
};

// Rounds the bounding box: centre (500, 500) with r 460 gives 40 to 960.
void Circle(HDC dc, double x, double y, double r) {
  Ellipse(dc, static_cast<int>(std::lround(x - r)), static_cast<int>(std::lround(y - r)),
          static_cast<int>(std::lround(x + r)), static_cast<int>(std::lround(y + r)));
}

// A disc lit from the upper left: the light colour at (380, 320) fading to the dark one at the
// rim, as a stack of ever smaller circles that all stay inside the disc.
void Disc(HDC dc, Rgb light, Rgb dark) {
  {
    // The rim circle spans 40 to 960, and its 30-unit pen reaches 15 units beyond that, to 25 and
    // 975.
    Ink ink(dc, WidePen(Darker(dark), 30), CreateSolidBrush(Ref(dark)));
    Circle(dc, 500, 500, 460);
  }
  // Circles for i = 1 to 39. The centre moves toward (380, 320) about 216t units while the radius
  // is 445(1 - t), so the far edge stays within 445 - 229t of the centre, inside the 460 rim. At i
  // = 20 (t = 0.5) the circle has centre (440, 410) and radius 222.5.
  constexpr int kSteps = 40;
  for (int i = 1; i < kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    Ink ink(dc, nullptr, CreateSolidBrush(Ref(Mix(dark, light, t))));
    Circle(dc, 500 - 120 * t, 500 - 180 * t, 445 * (1 - t));
  }
}

void Polyline(HDC dc, Rgb color, int width, std::initializer_list<POINT> points) {
  Ink ink(dc, WidePen(color, width), nullptr);
  ::Polyline(dc, points.begin(), static_cast<int>(points.size()));
}

const Rgb kWhite{255, 255, 255};

void DrawHelp(HDC dc) {
  // The hook is two cubic Bézier segments (7 points: a start plus two sets of three), with the dot
  // of the question mark below at (500, 810).
  Disc(dc, {110, 170, 255}, {20, 80, 190});
  {
    Ink ink(dc, WidePen(kWhite, 120), nullptr);
    const POINT hook[] = {{330, 380}, {330, 180}, {670, 160}, {670, 370},
                          {670, 500}, {500, 520}, {500, 640}};
    PolyBezier(dc, hook, 7);
  }
  Ink ink(dc, nullptr, CreateSolidBrush(Ref(kWhite)));
  Circle(dc, 500, 810, 75);
}

void DrawCancel(HDC dc) {
  Disc(dc, {255, 120, 110}, {185, 25, 25});
  // Two crossing strokes with round caps form the cross.
  Polyline(dc, kWhite, 130, {{320, 320}, {680, 680}});
  Polyline(dc, kWhite, 130, {{680, 320}, {320, 680}});
}

void DrawConfirm(HDC dc) {
  // The wider dark stroke goes first, under the narrower light one, leaving a 45-unit edge on each
  // side ((220 - 130) / 2).
  Polyline(dc, {10, 90, 20}, 220, {{120, 520}, {380, 800}, {900, 200}});
  Polyline(dc, {60, 190, 60}, 130, {{120, 520}, {380, 800}, {900, 200}});
}

// A rounded panel, a blue band across its top and a 3 x 3 grid of boxes, drawn in that order so
// each lies over the one before.
void DrawWindowIcon(HDC dc) {
  {
    Ink ink(dc, WidePen({40, 60, 90}, 40), CreateSolidBrush(RGB(235, 240, 248)));
    RoundRect(dc, 60, 60, 940, 940, 200, 200);
  }
  {
    Ink ink(dc, nullptr, CreateSolidBrush(RGB(40, 90, 170)));
    Rectangle(dc, 80, 80, 920, 240);
  }
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const int x = 180 + col * 240, y = 320 + row * 200;
      {
        Ink ink(dc, WidePen({60, 60, 60}, 30), CreateSolidBrush(RGB(255, 255, 255)));
        Rectangle(dc, x, y, x + 150, y + 150);
      }
      // Ticks go where row + col is even, which is 5 of the 9 boxes in a chequer.
      if ((row + col) % 2 == 0) {
        Polyline(dc, {30, 140, 40}, 40, {{x + 30, y + 80}, {x + 70, y + 120}, {x + 130, y + 30}});
      }
    }
  }
}

// The return after the switch covers a value outside the enum.
Drawing DrawingOf(Picture picture) {
  switch (picture) {
    case Picture::Help: return DrawHelp;
    case Picture::Cancel: return DrawCancel;
    case Picture::Confirm: return DrawConfirm;
  }
  return DrawHelp;
}

// Draws into a 32-bit top-down bitmap of w x h pixels cleared to black or white; returns its
// pixels (0x00RRGGBB).
std::vector<std::uint32_t> Draw(const Drawing& draw, int w, int h, bool white) {
  // The vector is sized before anything can fail, so on failure the caller still gets w x h pixels
  // and its indexing stays in range.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height makes the rows run top-down, the order of Image.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dc == nullptr || bitmap == nullptr || bits == nullptr) {
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    return pixels;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Clears to the background that Render compares against.
  PatBlt(dc, 0, 0, w, h, white ? WHITENESS : BLACKNESS);
  // SetWorldTransform works only in GM_ADVANCED.
  SetGraphicsMode(dc, GM_ADVANCED);
  const double side = std::min(w, h);
  // Scales the 1000-unit square to the shorter side and centres it: for w = 64 and h = 48, side is
  // 48, the scale is 0.048 and the offsets are (8, 0).
  const XFORM scale{static_cast<FLOAT>(side / 1000.0),
                    0,
                    0,
                    static_cast<FLOAT>(side / 1000.0),
                    static_cast<FLOAT>((w - side) / 2.0),
                    static_cast<FLOAT>((h - side) / 2.0)};
  SetWorldTransform(dc, &scale);
  draw(dc);
  // Pending GDI drawing must reach the bitmap bits before they are copied.
  GdiFlush();
  std::copy_n(static_cast<const std::uint32_t*>(bits), pixels.size(), pixels.begin());
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

Image Render(const Drawing& draw, int width, int height) {
  const int k = kSupersampling;
  const int w = width * k, h = height * k;
  const std::vector<std::uint32_t> onBlack = Draw(draw, w, h, false);
  const std::vector<std::uint32_t> onWhite = Draw(draw, w, h, true);
  Image image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // On black a pixel is its colour times its coverage (premultiplied); white shows through
      // exactly where the coverage is missing.
      unsigned sum[3] = {0, 0, 0}, cover = 0;
      for (int dy = 0; dy < k; ++dy) {
        for (int dx = 0; dx < k; ++dx) {
          const std::size_t i = static_cast<std::size_t>(y * k + dy) * w + (x * k + dx);
          const std::uint32_t b = onBlack[i], wh = onWhite[i];
          // With BI_RGB the low byte is blue, so c = 0, 1 and 2 sum blue, green and red.
          for (int c = 0; c < 3; ++c) sum[c] += (b >> (8 * c)) & 0xFF;
          // Coverage comes from the green channel only. On white, the green value exceeds the one
          // on black by 255 times the uncovered share: a half-covered sample differs by about 127,
          // so it adds about 128.
          cover += 255 - (((wh >> 8) & 0xFF) - ((b >> 8) & 0xFF));
        }
      }
      const unsigned n = k * k;
      // Rounded mean: a cover sum of 2040 over 16 samples gives (2040 + 8) / 16 = 128.
      const unsigned alpha = (cover + n / 2) / n;
      std::uint32_t pixel = std::min(alpha, 255u) << 24;
      // Each channel is clamped to alpha, which keeps the premultiplied rule that no channel
      // exceeds alpha.
      for (int c = 0; c < 3; ++c) pixel |= std::min((sum[c] + n / 2) / n, alpha) << (8 * c);
      image.pixels[static_cast<std::size_t>(y) * width + x] = pixel;
    }
  }
  return image;
}

}  // namespace

Image RenderPicture(Picture picture, int width, int height) {
  return Render(DrawingOf(picture), width, height);
}

void DrawImage(HDC dc, int x, int y, const Image& image, COLORREF face, double opacity) {
  // An empty image draws nothing.
  if (image.width <= 0 || image.height <= 0) return;
  // Blue, green, red order, matching the channel index c used below.
  const unsigned back[3] = {GetBValue(face), GetGValue(face), GetRValue(face)};
  // Opacity is mapped to 0..256, so 1.0 gives 256 and the >> 8 leaves values unchanged, while 0.5
  // gives 128 and halves them.
  const unsigned o = static_cast<unsigned>(std::lround(std::clamp(opacity, 0.0, 1.0) * 256));
  std::vector<std::uint32_t> out(image.pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t p = image.pixels[i];
    const unsigned alpha = ((p >> 24) * o) >> 8;
    std::uint32_t mixed = 0;
    for (int c = 0; c < 3; ++c) {
      // The faded premultiplied colour, plus the face weighted by (255 - alpha) / 255. A pixel
      // with alpha 0 shows the face unchanged, and min guards against rounding pushing the sum
      // past 255.
      const unsigned colour = ((((p >> (8 * c)) & 0xFF) * o) >> 8) + back[c] * (255 - alpha) / 255;
      mixed |= std::min(colour, 255u) << (8 * c);
    }
    out[i] = mixed;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The blend is already done above, so GDI only copies the pixels.
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(image.width), static_cast<DWORD>(image.height), 0,
                    0, 0, static_cast<UINT>(image.height), out.data(), &info, DIB_RGB_COLORS);
}

HICON CreateWindowIcon(int side) {
  const Image image = Render(DrawWindowIcon, side, side);
  // An icon's colour bitmap carries straight (not premultiplied) alpha.
  std::vector<std::uint32_t> straight(image.pixels.size());
  for (std::size_t i = 0; i < straight.size(); ++i) {
    const std::uint32_t p = image.pixels[i];
    // Removes the premultiplication: a channel of 64 at alpha 128 becomes 64 * 255 / 128 = 127. A
    // pixel with alpha 0 stays 0.
    const unsigned alpha = p >> 24;
    std::uint32_t q = p & 0xFF000000u;
    for (int c = 0; c < 3 && alpha > 0; ++c) {
      q |= std::min(((p >> (8 * c)) & 0xFF) * 255 / alpha, 255u) << (8 * c);
    }
    straight[i] = q;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = side;
  header.bV5Height = -side;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  // A V5 header with BI_BITFIELDS and an alpha mask gives the colour bitmap its alpha byte.
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr || bits == nullptr) return nullptr;
  std::copy(straight.begin(), straight.end(), static_cast<std::uint32_t*>(bits));
  HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
  // TRUE marks an icon, not a cursor, so the two hotspot values are unused.
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect makes its own copies of the bitmaps, so both are deleted here whether or
  // not the icon was made.
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

}  // namespace tq::win32
