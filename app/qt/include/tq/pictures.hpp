// The three button pictures (help, cancel, confirm) and the window icon, drawn here as
// vectors so they stay sharp at any screen scale. Qt's SVG module is not part of the base
// Qt packages the program depends on, so the pictures are painted with QPainter instead.
#pragma once

#include <QIcon>
#include <QSize>

namespace tq::qt {

enum class Picture { Help, Cancel, Confirm };

// The picture in `size` device-independent pixels, at 1x and 2x device pixel ratio.
QIcon ButtonPicture(Picture picture, QSize size);
// The window's icon: a small panel of ticked boxes.
QIcon WindowIcon();

}  // namespace tq::qt
