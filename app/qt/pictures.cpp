// The drawn pictures: each is painted into a square of 100 units and scaled to its size.
#include "tq/pictures.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace tq::qt {

namespace {

using Drawing = std::function<void(QPainter&)>;

// Paints `draw` (in a 100 x 100 unit square, centred and kept square) into `size` pixels at
// the given device pixel ratio.
QPixmap Render(const Drawing& draw, QSize size, qreal ratio) {
  // The pixmap holds size × ratio device pixels, and setting the ratio lets painting use
  // device-independent units: a 20 x 20 picture at ratio 2 is 40 x 40 pixels, drawn in 20 x 20
  // units.
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The drawing fits the shorter side and is centred on the longer one: for 30 x 20, side is 20, x
  // shifts by 5, and the scale 0.2 maps 100 units onto 20 pixels.
  const qreal side = qMin(size.width(), size.height());
  p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
  p.scale(side / 100.0, side / 100.0);
  draw(p);
  return pixmap;
}

QIcon Icon(const Drawing& draw, QSize size) {
  QIcon icon;
  for (qreal ratio : {1.0, 2.0}) {
    const QPixmap pixmap = Render(draw, size, ratio);
    icon.addPixmap(pixmap, QIcon::Normal);
    // Disabled buttons show the same picture faded rather than Qt's grey-scale guess.
    QPixmap faded(pixmap.size());
    // The faded copy has the same device size and ratio as the original, so the original's drawing
    // at (0, 0) covers it exactly.
    faded.setDevicePixelRatio(ratio);
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(0.35);
    p.drawPixmap(0, 0, pixmap);
    // Painting must finish before the pixmap is handed to the icon.
    p.end();
    icon.addPixmap(faded, QIcon::Disabled);
  }
  return icon;
}

void Disc(QPainter& p, QColor light, QColor dark) {
  // The gradient's centre sits up and left of the disc's centre (50, 50), which lights the upper
  // left; its radius of 70 reaches past the disc's edge at 46.
  QRadialGradient fill(QPointF(38, 32), 70);
  fill.setColorAt(0, light);
  fill.setColorAt(1, dark);
  p.setPen(QPen(dark.darker(130), 3));
  p.setBrush(fill);
  p.drawEllipse(QPointF(50, 50), 46, 46);
}

void DrawHelp(QPainter& p) {
  Disc(p, QColor(110, 170, 255), QColor(20, 80, 190));
  QPainterPath hook;
  hook.moveTo(33, 38);
  hook.cubicTo(33, 18, 67, 16, 67, 37);
  hook.cubicTo(67, 50, 50, 52, 50, 64);
  p.setPen(QPen(Qt::white, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(hook);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(50, 81), 7.5, 7.5);
}

void DrawCancel(QPainter& p) {
  Disc(p, QColor(255, 120, 110), QColor(185, 25, 25));
  p.setPen(QPen(Qt::white, 13, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(32, 32), QPointF(68, 68));
  p.drawLine(QPointF(68, 32), QPointF(32, 68));
}

void DrawConfirm(QPainter& p) {
  QPainterPath tick;
  tick.moveTo(12, 52);
  tick.lineTo(38, 80);
  tick.lineTo(90, 20);
  p.setBrush(Qt::NoBrush);
  // The tick is stroked twice, wide and dark, then narrower and bright, leaving a dark rim of (22
  // − 13) / 2 = 4.5 units on each side.
  p.setPen(QPen(QColor(10, 90, 20), 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  p.setPen(QPen(QColor(60, 190, 60), 13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
}

void DrawWindowIcon(QPainter& p) {
  p.setPen(QPen(QColor(40, 60, 90), 4));
  p.setBrush(QColor(235, 240, 248));
  p.drawRoundedRect(QRectF(6, 6, 88, 88), 10, 10);
  p.setBrush(QColor(40, 90, 170));
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(8, 8, 84, 16));
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Boxes start at x 18, 42, 66 and y 32, 52, 72; at 15 units wide, the last column ends at 81
      // and the last row at 87, inside the border.
      const QRectF box(18 + col * 24, 32 + row * 20, 15, 15);
      p.setPen(QPen(QColor(60, 60, 60), 3));
      p.setBrush(Qt::white);
      p.drawRect(box);
      // Ticks follow a checkerboard, so five of the nine boxes are ticked.
      if ((row + col) % 2 == 0) {
        p.setPen(QPen(QColor(30, 140, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({box.topLeft() + QPointF(3, 8), box.topLeft() + QPointF(7, 12),
                                  box.topLeft() + QPointF(13, 3)}));
      }
    }
  }
}

}  // namespace

QIcon ButtonPicture(Picture picture, QSize size) {
  switch (picture) {
    case Picture::Help: return Icon(DrawHelp, size);
    case Picture::Cancel: return Icon(DrawCancel, size);
    case Picture::Confirm: return Icon(DrawConfirm, size);
  }
  // Reached only for a value outside the three named pictures.
  return {};
}

QIcon WindowIcon() {
  QIcon icon;
  // Unlike the button pictures, the window icon comes at three fixed sizes, all at ratio 1.
  for (int side : {16, 32, 64}) icon.addPixmap(Render(DrawWindowIcon, QSize(side, side), 1.0));
  return icon;
}

}  // namespace tq::qt
