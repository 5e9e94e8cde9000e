/*
 * Turns the sheet on a surface into a reusable template: a free name is picked, the sheet's bytes
 * are written under it, and the sheet is then painted into an SVG with the same stem. The picture
 * takes its size from SheetExtent and its content from PaintSurface, so it shows what the design
 * window would paint. The sheet file is written first, and both steps work from the one name
 * chosen at the start.
 */
#include "designer/surface/sheet_templates.h"

#include <QPainter>
#include <QSvgGenerator>

#include "common/system/user_folders.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/surface_paint.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace designer::surface {

namespace {

constexpr const char *SheetExt = ".RPF";

// A dot counts only after the last backslash: "t\data1.RPF" gives "t\data1", while "a.b\data"
// stays whole.
std::string WithoutExt(const std::string &path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('\\');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash)
             ? path
             : path.substr(0, dot);
}

} // namespace

std::string UserTemplateDir() {
  const std::string folder = ::common::system::UserDataDir() + "template\\";
  // Making the inner folder makes its parent "template\" on the way, so one call serves both.
  fs::ForceDirectories(folder + "xxb");
  return folder;
}

std::string TemplateFileName(const std::string &userFolder, const std::string &installFolder,
                             bool infoTable) {
  const std::string sub = infoTable ? "xxb\\" : "";
  const std::string stem = infoTable ? "xxb" : "data";
  // With "data.RPF" in one folder and "data1.RPF" in the other, n stops at 2 and the result is
  // "data2.RPF" in the user's folder.
  for (int n = 0;; ++n) {
    const std::string name = stem + (n ? std::to_string(n) : std::string()) + SheetExt;
    if (!fs::FileExists(userFolder + sub + name) && !fs::FileExists(installFolder + sub + name))
      return userFolder + sub + name;
  }
}

bool WriteTemplatePreview(TSheetSurface &surface, const std::string &sheetFile) {
  const taskmodel::TRect extent = SheetExtent(surface);
  // At least one pixel each way, so the picture never gets an empty size.
  const int width = std::max(extent.Right - extent.Left, 1);
  const int height = std::max(extent.Bottom - extent.Top, 1);
  QSvgGenerator picture;
  picture.setFileName(
      QString::fromStdString(fs::ToNative(WithoutExt(sheetFile) + TemplatePreviewExt)));
  picture.setSize(QSize(width, height));
  picture.setViewBox(QRect(0, 0, width, height));
  picture.setResolution(96);
  picture.setTitle(gbk::ToQString(surface.Sheet().SheetCode()));
  QPainter painter;
  if (!painter.begin(&picture))
    return false;
  // Moves the extent's top left corner to (0, 0), where the view box starts.
  painter.translate(-extent.Left, -extent.Top);
  PaintSurface(painter, surface, extent, false);
  return painter.end();
}

std::string SaveAsTemplate(TSheetSurface &surface, const std::string &userFolder,
                           const std::string &installFolder) {
  model::TRPForm &sheet = surface.Sheet();
  const std::string file =
      TemplateFileName(userFolder, installFolder, sheet.SheetKind() == model::skInfoTable);
  // Written from its bytes: the task's own sheet stays unsaved.
  fs::ReplaceFile(file, sheet.FileBytes());
  if (!WriteTemplatePreview(surface, file))
    throw rtl::Exception("模板预览图无法写入: " + WithoutExt(file) + TemplatePreviewExt);
  return file;
}

} // namespace designer::surface
