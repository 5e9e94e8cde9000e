// A report sheet as a vector picture. Qt writes no Windows metafiles, so
// the "另存为Emf" command writes SVG: the picture is painted into memory
// and the file replaced whole, so a failed save leaves the old file.
#pragma once

#include <string>

namespace taskmodel {
class TReport;
}

namespace reports {

// "<name>.svg": whatever extension was typed gives way to ".svg".
std::string SheetSvgPath(const std::string &chosen);
// Paints the whole report (head, grid and cells) into an SVG file.
// Raises "报表没有可输出的内容!" for a report of no width or height.
void SaveReportAsSvg(taskmodel::TReport &report, const std::string &path);
// The notice after saving: no metafile, a vector picture instead.
std::string SvgInsteadOfEmfText(const std::string &path);

} // namespace reports
