// Picture cells: the named pictures of a report (stored in its file,
// share/api/reports/report_pictures.h) looked up, decoded, drawn stretched into a
// cell, digested and saved as bitmaps for the text form of a report.
//
// Pictures stay the bytes the file held; they are decoded each time they
// are drawn. A picture Qt cannot decode (a metafile, damaged bytes) shows a
// placeholder instead, so a sheet or a page never fails on one.
#pragma once

#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "taskmodel/reports/report.h"

namespace sheet::model {

// The report's picture of that name; nullptr when none.
const taskmodel::TRPpicture *FindPicture(const taskmodel::TReport &report,
                                          const std::string &name);
// The names of the report's pictures in list order.
std::vector<std::string> PictureNames(const taskmodel::TReport &report);
// A null image when the bytes cannot be decoded.
QImage DecodePicture(const taskmodel::TRPpicture &picture);
// Stretched into the rectangle and clipped to it; the placeholder (a
// silver cross) for a missing or undecodable picture.
void DrawPicture(QPainter &painter, const taskmodel::TRPpicture *picture,
                 const taskmodel::TRect &rect);
// The MD5 digest of the picture's file form (the bytes it was stored
// with), 32 lower-case hex digits: the name the text form exports it by.
std::string PictureDigest(const taskmodel::TRPpicture &picture);
// The picture at its own size as a bitmap file at a system path; false
// when it cannot be decoded or written (nothing is left at the path then).
bool SavePictureAsBitmap(const taskmodel::TRPpicture &picture, const std::string &path);

} // namespace sheet::model
