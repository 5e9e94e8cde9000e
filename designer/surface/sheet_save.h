// Saving one sheet: with its validity check first (a failed check may be
// overridden, which marks the task invalid), into its file, or for a sheet
// never saved into "<task folder>_Reports\<code>.RPF" after asking before
// an existing file is overwritten. The code must be a plain file name, so
// a sheet is never written outside its task's folder. The file is written
// through a temporary file renamed over the old one (the report file's
// own writer), so a failed write leaves the old sheet.
#pragma once

#include <functional>
#include <string>

#include "designer/surface/sheet_surface.h"
#include "designer/surface/validity_check.h"

namespace designer::surface {

inline constexpr const char *ForceSaveSheetText = "报表合法性检查未通过，要强行保存吗？";
inline constexpr const char *OverwriteSheetText = "文件已存在！要覆盖吗？";
inline constexpr const char *OverwriteSheetCaption = "请换文件名";
inline constexpr const char *BadSheetCodeText =
    "报表编号不合法，只能是一个文件名，不能含有路径或特殊字符:";

// What a save needs of its window.
struct TSaveContext {
  TValiditySteps Steps;
  // The own file dialog in save mode for a sheet without a task: the
  // chosen path, empty when cancelled.
  std::function<std::string(const std::string &proposedName)> ChooseFile;
  // The sheet got a new file or code: the window renews its captions.
  std::function<void(TSheetSurface &)> Renamed;
};

// Whether a sheet code may name a file of the "_Reports" folder.
bool IsPlainSheetCode(const std::string &code);

// True when the sheet was written.
bool SaveSheet(TSheetSurface &surface, bool withCheck, const TSaveContext &context = {});
// Asks for a file (the check must pass first, without a question) and
// writes the sheet there; a sheet without a task takes the file's name as
// its code.
bool SaveSheetAs(TSheetSurface &surface, const TSaveContext &context);

} // namespace designer::surface
