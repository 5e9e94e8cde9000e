/*
 * Writes a sheet to disk, into its task's "_Reports" folder or to a file the user picks. After the
 * optional validity check, SaveSheet takes one of three ways: it rewrites the known file, creates
 * one named after the sheet code, or hands over to SaveSheetAs when there is neither a task nor a
 * file saved before. Sheet files are written through one helper that turns an rtl::Exception into
 * a message and false, so SheetFile is changed and Renamed called only after a successful write.
 */
#include "designer/surface/sheet_save.h"

#include "common/archive/entry_name.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_folders.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/report_files/report_file.h"

namespace designer::surface {

namespace {

// A copy written elsewhere leaves the sheet's own file, and so its
// modified flag, as they were.
bool Write(TSheetSurface &surface, const std::string &path, bool ownFile = true) {
  try {
    taskmodel::SaveReportToFile(surface.Report(), path);
  } catch (const rtl::Exception &error) {
    designer::common::ShowErrorTopmost(error.Message);
    return false;
  }
  if (ownFile) {
    surface.SavedToFile = true;
    surface.Sheet().SetModified(false);
  }
  return true;
}

// The path with its extension made the sheet extension.
std::string WithSheetExt(const std::string &path) {
  // A dot counts as the start of an extension only behind the last backslash: "C:\a.b\sheet" keeps
  // its whole path and gets the extension appended, while "C:\a\sheet.txt" loses ".txt" first.
  const std::size_t slash = path.find_last_of('\\');
  const std::size_t dot = path.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? path.substr(0, dot)
                               : path;
  return stem + SheetFileExt;
}

} // namespace

bool IsPlainSheetCode(const std::string &code) {
  return ::common::IsPlainName(code) && code.find('/') == std::string::npos &&
         code.find('\\') == std::string::npos;
}

bool SaveSheet(TSheetSurface &surface, bool withCheck, const TSaveContext &context) {
  model::TRpProject *task = surface.Project();
  if (withCheck && !CheckValidity(surface, context.Steps)) {
    if (designer::common::ShowDesignerBox(ForceSaveSheetText, "保存", designer::common::BoxYesNo) !=
        0)
      return false;
    // The invalid mark reaches the task file before the sheet is written; if that fails, the sheet
    // is not saved either.
    if (task) {
      task->Header.IsValid = false;
      try {
        task->WriteTaskFile();
      } catch (const rtl::Exception &error) {
        designer::common::ShowErrorTopmost(error.Message);
        return false;
      }
    }
  }
  if (task) {
    // A file that is already known and still exists is rewritten without the code check or the
    // overwrite question, as both concern new paths.
    if (!surface.SheetFile.empty() && fs::FileExists(surface.SheetFile))
      return Write(surface, surface.SheetFile);
    const std::string code = rtl::Trim(surface.SheetCode());
    if (code.empty())
      return false;
    if (!IsPlainSheetCode(code)) {
      designer::common::ShowErrorTopmost(BadSheetCodeText + code);
      return false;
    }
    const std::string path = task->TaskFolder + "_Reports\\" + code + SheetFileExt;
    if (fs::FileExists(path) &&
        designer::common::ShowDesignerBox(OverwriteSheetText, OverwriteSheetCaption,
                                          designer::common::BoxYesNo) != 0)
      return false;
    fs::ForceDirectories(task->TaskFolder + "_Reports");
    if (!Write(surface, path))
      return false;
    // Set after the write, so a failed save does not leave the surface pointing at a file that was
    // not written.
    surface.SheetFile = path;
    if (context.Renamed)
      context.Renamed(surface);
    return true;
  }
  if (surface.SavedToFile && !surface.SheetFile.empty() && fs::FileExists(surface.SheetFile))
    return Write(surface, surface.SheetFile);
  // SaveSheetAs runs its own validity check, even when withCheck is false.
  return SaveSheetAs(surface, context);
}

bool SaveSheetAs(TSheetSurface &surface, const TSaveContext &context) {
  if (!CheckValidity(surface, context.Steps))
    return false;
  // Without a ChooseFile callback the choice is empty, which ends the save like a cancelled
  // dialog.
  const std::string chosen = context.ChooseFile ? context.ChooseFile(surface.SheetCode()) : "";
  if (rtl::Trim(chosen).empty())
    return false;
  const std::string path = WithSheetExt(chosen);
  // The name goes into the report before the write, so that the file itself carries the new code.
  if (!surface.Project())
    surface.Report().Name = designer::common::SheetCodeOfFile(path);
  if (!Write(surface, path, !surface.Project()))
    return false;
  if (!surface.Project()) {
    surface.SheetFile = path;
    if (context.Renamed)
      context.Renamed(surface);
  }
  return true;
}

} // namespace designer::surface
