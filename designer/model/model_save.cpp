#include "designer/model/model_save.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/fill_condition.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet_limits.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/task_side_files.h"
#include "designer/model/unit_name_cell.h"
#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"

namespace designer::model {

namespace {

TFormulaServiceFactory &ServiceFactory() {
  static TFormulaServiceFactory factory;
  return factory;
}

void Say(lib::IProgress *progress, const char *text, int steps) {
  if (!progress)
    return;
  progress->SetMessage(text);
  progress->SetRange(0, steps, 1, 0);
}

// The six fields an audit-detail table's data row must hold.
const char *const kAuditDetailFields[] = {"RPNAME",   "PLANARKEY", "AUDITTAG",
                                          "AUDITEXP", "AUDITNOTE", "AUDITINFO"};

} // namespace

void SetFormulaServiceFactory(TFormulaServiceFactory factory) {
  ServiceFactory() = std::move(factory);
}

std::unique_ptr<IFormulaService> MakeFormulaService(TRpProject &task) {
  return ServiceFactory() ? ServiceFactory()(task) : nullptr;
}

// --- All-or-nothing writing -------------------------------------------------------

TTaskFileSet::TTaskFileSet() = default;
TTaskFileSet::~TTaskFileSet() = default;

void TTaskFileSet::Add(const std::string &path, const std::string &bytes) {
  auto file = std::make_unique<fs::AtomicFile>(path);
  file->Write(bytes);
  entries_.push_back({path, std::move(file)});
}

void TTaskFileSet::Commit() {
  // The old bytes are read before anything is replaced.
  std::vector<std::optional<std::string>> old;
  old.reserve(entries_.size());
  for (const TEntry &entry : entries_)
    old.push_back(fs::ReadFile(entry.Path));
  std::size_t done = 0;
  try {
    for (; done < entries_.size(); ++done)
      entries_[done].File->Commit();
  } catch (...) {
    // Putting back is best effort: the first failure is the one to tell.
    for (std::size_t i = 0; i < done; ++i) {
      try {
        if (old[i])
          fs::ReplaceFile(entries_[i].Path, *old[i]);
        else
          fs::DeleteFile(entries_[i].Path);
      } catch (...) {
      }
    }
    entries_.clear();
    throw;
  }
  entries_.clear();
}

// --- The sheet's own check --------------------------------------------------------

bool TRPForm::CheckValidity(IFormulaService &formulas) {
  std::string where;
  if (!grid_->EdgesValid(where)) {
    ShowErrorTopmost(SheetCode() + "表" + where + SheetStructureInvalidText);
    return false;
  }
  // The information table keeps each unit's name in its unit-name cell:
  // without one the runtime has nowhere to put it.
  if (SheetKind() == skInfoTable) {
    if (const std::string error = CheckUnitNameCell(*this); !error.empty()) {
      ShowErrorTopmost(error);
      return false;
    }
  }
  if (!CheckFillCondition(*this, formulas))
    return false;
  // The same table rules as the design surface's check of one sheet.
  const int unitCode = project_ ? project_->UserIdLen() : 0;
  if (std::string error = CheckSheetTable(*this, SheetCode(), SheetKind(), unitCode);
      !error.empty()) {
    ShowErrorTopmost(error);
    return false;
  }
  // The compiler reported what failed.
  const std::string order = formulas.SheetFormulaOrder(*report_);
  if (order.empty() || order.back() == '\x03')
    return false;
  if (!formulas.CompileSheetConditions(*report_))
    return false;
  report_->CalcOrder = order;
  report_->DesignFlag = true;
  return true;
}

// --- The task's checks ------------------------------------------------------------

bool TRpProject::CheckCalcItems(IFormulaService &formulas) {
  TRPForm *info = InfoSheet();
  if (Header.CalcItems.empty())
    return true;
  if (!info)
    return false;
  const TQuietFormulas quiet(formulas);
  for (const taskmodel::TCalcItem &item : Header.CalcItems) {
    std::string code;
    try {
      code = formulas.CompileFormula(info->Report(), CalcItemTitle,
                                     calc::StripFormulaCellIds(item.Formula));
    } catch (const rtl::ECancelException &) {
      throw;
    } catch (const rtl::Exception &) {
      return false;
    }
    if (code < " ")
      return false;
  }
  return true;
}

bool TRpProject::IsAuditDetailCandidate(TRPForm &sheet) const {
  if (!sheet.IsRecordTable())
    return false;
  TRPdatagrid &grid = sheet.Grid();
  for (int r = 1; r <= grid.Rows(); ++r) {
    const TRPCell *first = grid.Cell(r, 1);
    if (!first || !first->IsMainCell() || first->Kind() != ckDataCell)
      continue;
    std::set<std::string> names;
    for (int c = 1; c <= grid.Cols(); ++c) {
      const TRPCell *cell = grid.Cell(r, c);
      if (!cell || !cell->IsMainCell() || cell->Kind() != ckDataCell)
        continue;
      const taskmodel::TDataCell *def = cell->Data().Def();
      std::string name = def ? def->Extras().DBFieldName : std::string();
      if (name.empty())
        name = cell->CellName();
      names.insert(gbk::UpperCase(name));
    }
    return std::all_of(std::begin(kAuditDetailFields), std::end(kAuditDetailFields),
                       [&](const char *field) { return names.count(field) > 0; });
  }
  return false;
}

bool TRpProject::CheckBeforeSave(IFormulaService &formulas, lib::IProgress *progress) {
  // Every sheet is checked when the task was saved invalid or has no
  // database yet; then the lists of dependent sheets are made afresh.
  // Otherwise only modified sheets are, and the lists keep what the other
  // sheets' formulas gave them.
  const bool all = !IsValid() || CanChangeDbStructure(false);
  if (all)
    for (TSheetEntry &entry : sheets_)
      if (entry.Sheet)
        entry.Sheet->Report().RelationshipRps = " ";
  formulas.ClearCrossSheetRefs();
  int infoSheets = 0;
  bool needSum = false;
  for (TSheetEntry &entry : sheets_) {
    TRPForm *sheet = entry.Sheet.get();
    if (!sheet)
      continue;
    lib::StepProgress(progress);
    if (all || sheet->Modified()) {
      try {
        if (!sheet->CheckValidity(formulas))
          return false;
      } catch (const rtl::ECancelException &) {
        throw;
      } catch (const rtl::Exception &error) {
        // A check that fails with an error fails the save with it.
        ShowErrorTopmost(entry.Code + ": " + error.Message);
        return false;
      }
    }
    if (sheet->SheetKind() == skInfoTable)
      ++infoSheets;
    needSum = needSum || sheet->Report().IsAutoSum;
  }
  Say(progress, SaveCycleText, 0);
  if (formulas.FindCrossSheetCycles(progress))
    return false;
  if (!needSum) {
    ShowErrorBox(NoAutoSumSheetText, SaveTaskCaption);
    return false;
  }
  if (infoSheets != 1) {
    ShowErrorBox(InfoSheetCountText, SaveTaskCaption);
    return false;
  }
  if (!CheckCalcItems(formulas)) {
    ShowErrorBox(CalcItemsInvalidText, SaveTaskCaption);
    return false;
  }
  std::string &detail = Options().AuditDetailRpt;
  if (!detail.empty()) {
    TRPForm *sheet = SheetByName(detail);
    if (!sheet && !HasSheet(detail)) {
      detail.clear();
      Modified = true;
    } else if (sheet && !IsAuditDetailCandidate(*sheet)) {
      ShowErrorBox(AuditDetailInvalidText, SaveTaskCaption);
      return false;
    }
  }
  return true;
}

// --- The save ----------------------------------------------------------------------

bool TRpProject::SaveTask(lib::IProgress *progress) {
  if (InCellPickingMode()) {
    ShowErrorBox(PickingModeNoWriteText, SaveTaskCaption);
    return false;
  }
  struct TIndexingBack {
    TRpProject &Task;
    ~TIndexingBack() { Task.SetCellIndexing(true); }
  } indexingBack{*this};
  Say(progress, SaveInitText, 0);
  SetCellIndexing(true);
  RebuildCellIndexes();
  SetCellIndexing(false);

  Say(progress, SaveCheckText, SheetCount());
  std::unique_ptr<IFormulaService> formulas = MakeFormulaService(*this);
  if (!formulas) {
    ShowErrorBox(FormulasMissingText, SaveTaskCaption);
    return false;
  }
  const bool valid = CheckBeforeSave(*formulas, progress);
  // Declined, the task stays unsaved and open: the caller must not close it.
  if (!valid && !AskYesNoTopmost(ForceSaveText))
    return false;
  return WriteWholeTask(valid, progress);
}

bool TRpProject::WriteWholeTask(bool valid, lib::IProgress *progress) {
  if (InCellPickingMode()) {
    ShowErrorBox(PickingModeNoWriteText, SaveTaskCaption);
    return false;
  }
  // The files are built with the check's outcome; a failed write keeps
  // the outcome as it was.
  const bool wasValid = Header.IsValid;
  Header.IsValid = valid;
  const bool all = !valid || CanChangeDbStructure(false);
  Say(progress, SaveSheetsText, SheetCount());
  std::vector<TRPForm *> written;
  try {
    TTaskFileSet files;
    AuditLevelsOfTask(*this);
    files.Add(TaskFilePath(), TaskFileBytes());
    for (TSheetEntry &entry : sheets_) {
      TRPForm *sheet = entry.Sheet.get();
      if (sheet && (all || sheet->Modified())) {
        files.Add(SheetFileName(entry.Code), sheet->FileBytes());
        written.push_back(sheet);
      }
      lib::StepProgress(progress);
    }
    for (const TSideFileWrite &side : TaskSideFilesOfSave(*this))
      files.Add(side.Path, side.Bytes);
    files.Commit();
  } catch (const rtl::ECancelException &) {
    Header.IsValid = wasValid;
    throw;
  } catch (const rtl::Exception &error) {
    Header.IsValid = wasValid;
    ShowErrorBox(error.Message, SaveTaskCaption);
    return false;
  }
  for (TRPForm *sheet : written)
    sheet->SetModified(false);
  Modified = false;
  // A renamed sheet's old file goes once its new one is written; a file a
  // listed sheet still names (the same name in other letter case) stays.
  for (const std::string &file : retiredSheetFiles_) {
    bool listed = false;
    for (const TSheetEntry &entry : sheets_)
      listed = listed || gbk::SameText(SheetFileName(entry.Code), file);
    if (!listed)
      fs::DeleteFile(file);
  }
  retiredSheetFiles_.clear();
  // The registration's identity and version, once the task is written.
  try {
    RegInfo.SaveRegistration(TaskIniPath());
  } catch (const rtl::Exception &error) {
    ShowErrorBox(error.Message, SaveTaskCaption);
    return false;
  }
  NoteUnreadSheets();
  return true;
}

} // namespace designer::model
