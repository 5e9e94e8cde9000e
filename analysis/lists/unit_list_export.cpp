/*
 * Turns records of the unit table into text and saves it where the user chooses. UnitsOfRecords
 * reads the code and name pairs, SelectedUnitsText or QueryResultText formats such pairs, and
 * ExportUnitList runs the dialogs around a text maker supplied by the caller. That maker runs only
 * once the file name and any overwriting are settled, so a refusal there costs no text building.
 */
#include "analysis/lists/unit_list_export.h"

#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/context/task_context_qbe.h"
#include "taskmodel/tables/rp_dataset.h"

namespace analysis {

namespace {

constexpr const char *ListFileExtension = ".txt";
const std::string StarLine(47, '*');

} // namespace

std::vector<TListedUnit> UnitsOfRecords(taskmodel::TRpDataset &units,
                                        const std::vector<long> &records, lib::IProgress *progress,
                                        const char *progressText) {
  if (progress) {
    progress->SetMessage(progressText);
    progress->SetRange(0, static_cast<int>(records.size()), 1, 0);
  }
  std::vector<TListedUnit> result;
  // Restores the table's position from its destructor, so this also happens when an exception
  // leaves the loop.
  taskmodel::TRpPositionScope keep(units);
  for (long record : records) {
    // An unreachable record is skipped, so the result may be shorter than `records` and its
    // indexes need not match; the progress step is still taken.
    if (units.GotoRecNo(record))
      result.push_back({rtl::Trim(units.GetFieldText(taskmodel::UnitIdField)),
                        rtl::Trim(units.GetFieldText(taskmodel::UnitNameField))});
    lib::StepProgress(progress);
  }
  return result;
}

std::string SelectedUnitsText(const std::vector<TListedUnit> &units) {
  std::string out = std::string(UnitListHeader) + "\r\n";
  for (const TListedUnit &unit : units)
    out += unit.Code + "\t" + unit.Name + "\r\n";
  return out;
}

std::string QueryResultText(const taskmodel::TQBECollections &items,
                            const std::vector<TListedUnit> &units) {
  std::string out = StarLine + "\r\n";
  for (int i = 0; i < items.Count(); ++i) {
    const taskmodel::TQBEItem &item = items.ItemAt(i);
    out += "序号:" + std::to_string(i) + "\t\t条件:";
    // A formula condition has no cell to name, so only its source text follows the label.
    if (item.CellName != FormulaQueryIndicator)
      out += item.CellName;
    // The joining word is written after each condition, the last one included.
    out += " " + item.SourceText + (item.IsOr() ? "\t\t或" : "\t\t与") + "\r\n";
  }
  out += StarLine + "\r\n" + UnitListHeader + "\r\n" + StarLine + "\r\n";
  for (const TListedUnit &unit : units)
    out += unit.Code + "\t\t" + unit.Name + "\r\n";
  return out;
}

std::string UnitListFilePath(std::string_view chosen) {
  const std::string_view ext = ListFileExtension;
  std::string path(chosen);
  // The length is tested first, as the subtraction would wrap for a name shorter than the
  // extension. "list.TXT" is kept, "list" becomes "list.txt" and "a.doc" becomes "a.doc.txt".
  const bool has =
      path.size() >= ext.size() && rtl::SameText(path.substr(path.size() - ext.size()), ext);
  return has ? path : path + std::string(ext);
}

void ExportUnitList(IUnitListPrompts &prompts, const std::string &folder,
                    const std::function<std::string()> &makeText) {
  const std::string chosen = prompts.ChooseSaveFile(folder + "\\" + UnitListFileName);
  if (chosen.empty())
    return;
  const std::string path = UnitListFilePath(chosen);
  // Checked on the completed path, which can differ from the name the dialog returned.
  if (fs::FileExists(path) && !prompts.AskYesNo(UnitListExistText))
    return;
  try {
    // Made before the file object exists, so a stop or an error while building the text touches
    // nothing on disk.
    const std::string text = makeText();
    fs::AtomicFile file(path);
    file.Write(text);
    file.Commit();
  } catch (const rtl::ECancelException &) {
    return;
  } catch (const rtl::Exception &e) {
    prompts.ShowError(std::string(UnitListFailedText) + path + ":" + e.Message);
    return;
  }
  if (fs::FileExists(path) &&
      prompts.AskYesNo(std::string(UnitListSavedText) + fs::ShownPath(path) + UnitListViewText))
    prompts.OpenFile(path);
}

} // namespace analysis
