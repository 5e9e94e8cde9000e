// Sheets saved as templates for new sheets: "data.RPF", "data1.RPF", … for
// data sheets and "xxb\xxb.RPF", … for information tables, each with a
// picture of the sheet beside it (same name, ".svg"). The installation's
// template folder is read-only, so templates are written to the user's
// template folder; a name taken in either folder is not used again.
#pragma once

#include <string>

namespace designer::surface {

class TSheetSurface;

inline constexpr const char *TemplatePreviewExt = ".svg";

// The user's data folder + "template\" (with its "xxb\"), made when missing.
std::string UserTemplateDir();
// The next free template name: in userFolder (plus "xxb\" for an
// information table), "data" or "xxb" followed by nothing or the first
// number 1, 2, … for which no ".RPF" exists in userFolder or installFolder.
std::string TemplateFileName(const std::string &userFolder, const std::string &installFolder,
                             bool infoTable);
// The sheet as it is painted, written as an SVG picture beside the sheet
// file; false when it cannot be written.
bool WriteTemplatePreview(TSheetSurface &surface, const std::string &sheetFile);
// Writes the sheet to TemplateFileName and its picture; the file written.
// Raises rtl::Exception when the sheet cannot be written.
std::string SaveAsTemplate(TSheetSurface &surface, const std::string &userFolder,
                           const std::string &installFolder);

} // namespace designer::surface
