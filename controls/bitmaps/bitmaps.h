// Drawing routines on bitmaps and icons, used by the document container, the
// hint windows, the header strip and the sheet's picture and document cells.
//
// A bitmap is a QImage (a null image is "no bitmap"), an icon a QIcon, a
// device context the QPainter drawing on it. Every routine returns a value
// the caller owns; none changes the bitmap it is given. Colours are stored
// values 0x00BBGGRR. File names are system paths (GBK, '\').
#pragma once

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <string_view>

#include "platform/gui/color_values.h"

namespace controls {

// What GetBitmapPixel answers for a point outside the bitmap.
constexpr gui::TColor CLR_INVALID = 0xFFFFFFFFu;

// Icon sizes of the shell: large and small.
constexpr int kLargeIconSize = 32;
constexpr int kSmallIconSize = 16;

// The whole bitmap stretched into the rectangle (logical units of the
// painter), pixel for pixel without smoothing. A picture that cannot be drawn
// (no bitmap) leaves a grey frame with a cross in the rectangle, so a lost
// picture shows as lost instead of as nothing.
void StretchDrawBitmap(QPainter &painter, const QImage &bitmap, const QRect &rect);
// The placeholder of a picture that cannot be drawn.
void DrawMissingPicture(QPainter &painter, const QRect &rect);

// The bitmap at (x, y), at its own pixel size whatever the painter's scale,
// leaving the painter's pixels where the bitmap has the transparent colour.
// Nothing when there is no bitmap.
void DrawTransparentBitmap(QPainter &painter, const QImage &bitmap, int x, int y,
                           gui::TColor transparentColor);

// The colour of a pixel; 0 when there is no bitmap, CLR_INVALID outside it.
gui::TColor GetBitmapPixel(const QImage &bitmap, int x, int y);
QSize GetBitmapSize(const QImage &bitmap);

// A bitmap of the icon's own size (its first size; the large icon size for
// an icon that has none), filled with the colour and the icon drawn on it.
// No bitmap for an icon without pictures.
QImage IconToBitmap(const QIcon &icon, gui::TColor backColor);

// The desktop's icon for a file or folder (what need not exist: by its name),
// large or small, the open state of a folder when asked. Only the picture of
// that size is in the result; no icon when the desktop has none.
QIcon GetFileIcon(std::string_view fileName, bool large, bool open);

// The icon of the given index held in an icon file (.ico holds one, index 0,
// in several sizes): the picture nearest the large or the small size. No
// icon for a file that is not an icon file, holds no such icon or cannot be
// read.
QIcon ExtractFileIcon(std::string_view fileName, bool large, int index);

// The picture of a file (BMP, JPEG, GIF, PNG, ICO ...) as a bitmap. No bitmap
// for whatever cannot be read: a missing, empty or too large file, a format
// not known, damaged data or a picture too large to hold.
QImage LoadPictureBitmap(std::string_view fileName);

} // namespace controls
