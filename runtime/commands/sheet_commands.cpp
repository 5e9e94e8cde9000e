/*
 * Carries out the editing commands on the current sheet: clipboard, find and replace, table rows,
 * emptying, default values, properties and task switches. Handlers start from CurrentSheet, which
 * is null while no task is open, or check for the task themselves. Row commands go through the
 * grid that Grid finds for planar reports, while cell commands use the sheet model. Many commands
 * post pending edits before they read or change the task, and Repaint shows the outcome.
 */
#include "runtime/commands/sheet_commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPointer>

#include <vector>

#include "calc/forms/formula_viewer_window.h"
#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "common/widgets/message_boxes.h"
#include "controls/codeedit/code_group_editor_form.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/command_registry.h"
#include "runtime/dialogs/code_structure_dialog.h"
#include "runtime/dialogs/shared_dialogs.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/window/action_catalogue.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_sheet_wiring.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/properties/prop_cell_dialogs.h"
#include "sheet/properties/rp_property_form.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "taskmodel/reports/report_cell_search.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/undo/undo_framework.h"

namespace runtime {

using taskmodel::TMainCell;
using taskmodel::TReport;

namespace {

// The label test comes first, so CanEditCell is asked only about data cells. FindReportCell uses
// this to limit a replace, and SetDefaultValue to refuse a cell.
bool IsEditableData(TReport &report, TMainCell &cell) {
  return !cell.IsLabel() && taskmodel::CanEditCell(report, cell);
}

// Shows a yes/no box and returns the button's code. Callers compare it with IDYES or IDNO; it is
// not a truth value.
int Ask(const std::string &text, const char *caption, unsigned icon) {
  return common::widgets::ShowMessageBox(text, caption, lib::MB_YESNO | icon);
}

bool ShowsPlanar(ICommandHost &form) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  return sheet && sheet->Report && sheet->Report->IsPlanar();
}

// The in-place editor of the current sheet, or of its row grid, is open:
// the keys belong to it.
bool EditorActive(ICommandHost &form) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet)
    return false;
  if (sheet->Model && sheet->Model->IsEditing())
    return true;
  sheet::TVarGridPane *pane = CurrentGridPane(form.Session().Book());
  return pane && pane->Grid().Editing();
}

void Copy(ICommandHost &form) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Model || EditorActive(form))
    return;
  QApplication::clipboard()->setText(gbk::ToQString(sheet->Model->CopyText()));
}

void Cut(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  // Refused before anything is copied, so a protected task leaves the clipboard as it was.
  if (form.Session().Task().Options().InProtect)
    throw rtl::Exception(ProtectedEditText);
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Model || EditorActive(form))
    return;
  // Copies before the unit check, so with no current unit the text still reaches the clipboard and
  // nothing is removed.
  Copy(form);
  if (form.Session().Book().NoCurrentUnit())
    return;
  sheet::TVarGridPane *pane = CurrentGridPane(form.Session().Book());
  const taskmodel::TCellRange selection = sheet->Report->Selection;
  // Whole rows are deleted only when the grid has marked records and the sheet has no cell
  // selection; otherwise just the cells are cleared.
  if (pane && selection.RowSpan <= 0 && !pane->Grid().SelectedRecords().empty())
    pane->Grid().DeleteSelectedRows();
  else
    sheet->Model->ClearCells();
}

void Paste(ICommandHost &form) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Model)
    return;
  sheet->Model->CheckEditable(nullptr);
  // While an editor is open the paste belongs to it, so the sheet leaves the clipboard text alone.
  if (form.Session().Book().NoCurrentUnit() || EditorActive(form))
    return;
  sheet->Model->PasteText(gbk::FromQString(QApplication::clipboard()->text()));
}

// --- Find and replace ---------------------------------------------------------------------------

class TFindReplace {
public:
  explicit TFindReplace(ICommandHost &form) : form_(form) {}

  void Show() {
    // The dialog belongs to the window. Should it be deleted, the QPointer reads as null and the
    // next Show makes a new one.
    if (!dialog_) {
      dialog_ = new TfmMyFindDialog(form_.Owner());
      dialog_->OnFind = [this] { Find(); };
      dialog_->OnReplace = [this] { Replace(); };
    }
    dialog_->Execute();
  }

  TfmMyFindDialog *Dialog() const { return dialog_; }

private:
  // Looked up on each button press, because the user may have changed sheets since the last one.
  // Null when there is no sheet with both a model and a report.
  sheet::model::TSheetModel *Sheet() {
    sheet::model::TBookSheet *sheet = CurrentSheet(form_);
    return sheet && sheet->Model && sheet->Report ? sheet->Model.get() : nullptr;
  }

  void GoTo(sheet::model::TSheetModel &sheet, TMainCell *cell) {
    sheet.SetCurrentCell(cell);
    Repaint(form_);
  }

  void NotFound() {
    common::widgets::ShowMessageBox(NoMatchingCellText, "提示",
                                    lib::MB_OK | lib::MB_ICONINFORMATION);
  }

  void Find() {
    sheet::model::TSheetModel *sheet = Sheet();
    if (!sheet)
      return;
    TReport &report = *sheet->Report();
    const std::string text = dialog_->SearchText();
    const bool whole = (dialog_->Options & frWholeWord) != 0;
    // Searches from the cell after the current one to the end of the sheet.
    TMainCell *found = FindReportCell(report, sheet->CurrentCell(), text, whole, false);
    if (!found) {
      // The second search covers the whole sheet from its start, the current cell included. The
      // user is asked only when it finds something; with no match at all the not-found message
      // appears at once.
      found = FindReportCell(report, nullptr, text, whole, false);
      if (found && Ask(SearchFromStartQuestion, "提示", lib::MB_ICONQUESTION) != lib::IDYES)
        return;
    }
    if (found)
      GoTo(*sheet, found);
    else
      NotFound();
  }

  void Replace() {
    sheet::model::TSheetModel *sheet = Sheet();
    if (!sheet)
      return;
    TReport &report = *sheet->Report();
    const std::string text = dialog_->SearchText();
    const std::string replacement = dialog_->ReplaceText();
    const bool whole = (dialog_->Options & frWholeWord) != 0;
    const bool all = (dialog_->Options & frReplaceAll) != 0;
    // Starts with the current cell itself, so a match the user has just found is replaced before
    // the search moves on.
    TMainCell *cell = sheet->CurrentCell();
    TMainCell *last = nullptr;
    bool metData = false;
    while (cell) {
      if (!cell->IsLabel()) {
        metData = true;
        taskmodel::TDataCell &data = *cell->DataCell();
        const std::string value = ReplaceIgnoringCase(data.Value(), text, replacement);
        // Written only when the text really changes, the new value is valid for the cell and the
        // cell may be edited. A cell that fails is passed over and a replace-all goes on.
        if (value != data.Value() && data.IsValidValue(value) &&
            taskmodel::CanEditCell(report, *cell)) {
          data.SetInput(value);
          form_.Session().Book().RepaintCell(report, *cell);
        }
      }
      // The search moves strictly forward and does not wrap, so the loop ends, and a replacement
      // that contains the search text is not replaced again.
      cell = FindReportCell(report, cell, text, whole, true);
      if (cell)
        last = cell;
      if (!all)
        break;
    }
    // The cursor goes to the last match reached, which after a single replace is the next one
    // waiting. Not-found is reported only when no data cell was met, so replacing the final match
    // ends silently.
    if (last)
      GoTo(*sheet, last);
    else if (!metData)
      NotFound();
  }

  ICommandHost &form_;
  // Does not own the dialog; it turns null when the window deletes it.
  QPointer<TfmMyFindDialog> dialog_;
};

// --- Rows of variable-length tables
// ---------------------------------------------------------------

sheet::model::TRpDBGrid *Grid(ICommandHost &form) {
  // Yields a grid only for a planar report, so the row commands do nothing on other sheets.
  sheet::TVarGridPane *pane = ShowsPlanar(form) ? CurrentGridPane(form.Session().Book()) : nullptr;
  return pane ? &pane->Grid() : nullptr;
}

void DeleteSelectedRows(ICommandHost &form) {
  sheet::model::TRpDBGrid *grid = Grid(form);
  if (!grid)
    return;
  const std::size_t count = grid->SelectedRecords().size();
  // One record, or none, goes through without a question; from two on the user must confirm the
  // count.
  if (count >= 2 && Ask("你确实要删除选择的" + std::to_string(count) + "条记录吗?", "确认",
                        lib::MB_ICONQUESTION) != lib::IDYES)
    return;
  grid->DeleteMarkedRows();
}

// The data cells of the report's grid (only the selected ones when asked).
std::vector<TMainCell *> DataCellsOf(TReport &report, bool selectedOnly) {
  std::vector<TMainCell *> cells;
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      if (report.IsMainCellAt(r, c)) {
        TMainCell *main = report.CellAt(r, c)->MainCell();
        if (!main->IsLabel() && (!selectedOnly || main->Selected))
          cells.push_back(main);
      }
  return cells;
}

// --- Emptying and default values
// --------------------------------------------------------------------

void EmptySheet(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  sheet::model::TBookModel &book = form.Session().Book();
  // Refused before the question is asked, so the user does not confirm something that cannot be
  // done.
  if (form.Session().Task().Context().IsSameUnitDataSet())
    throw rtl::Exception(ReadonlyDataSetEmptyText);
  sheet::model::TBookSheet *sheet = book.CurrentSheet();
  if (!sheet || !sheet->Report)
    return;
  if (Ask(EmptySheetQuestion, "确认", lib::MB_ICONQUESTION) != lib::IDYES)
    return;
  TReport &report = *sheet->Report;
  if (report.IsPlanar()) {
    if (sheet::model::TRpDBGrid *grid = Grid(form))
      grid->DeleteAllRows();
  } else if (sheet->Model) {
    // An open editor is closed first, so it does not hold on to old text while the values are
    // cleared beneath it.
    if (sheet->Model->IsEditing())
      sheet->Model->EndEdit(false);
    taskmodel::BeginUndoOperation(EmptySheetUndoText);
    try {
      for (TMainCell *main : DataCellsOf(report, false)) {
        // The state must be recorded before the value is cleared, or undo would bring back an
        // empty cell.
        taskmodel::RecordUndoState(*main);
        main->DataCell()->ClearValue();
      }
    } catch (...) {
      // Closes the undo group on failure too; otherwise later edits would fall into the same
      // group.
      taskmodel::EndUndoOperation(true);
      throw;
    }
    report.RecordChanged = true;
    taskmodel::EndUndoOperation(true);
    taskmodel::Messenger().SetModified(nullptr, true);
  }
  Repaint(form);
}

void SetDefaultValue(ICommandHost &form) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Report || !sheet->Model)
    return;
  TReport &report = *sheet->Report;
  if (taskmodel::IsTotalsRecord(report))
    return;
  TMainCell *cell = sheet->Model->CurrentCell();
  // In a planar report the column supplies the data cell and the text goes into the current row
  // through the grid. Otherwise the sheet's current cell takes it as input.
  if (report.IsPlanar()) {
    sheet::model::TRpDBGrid *grid = Grid(form);
    if (!grid || !grid->HasCurrentCell() ||
        !grid->CanEdit(grid->CurrentRow(), grid->CurrentColumn()))
      return;
    taskmodel::TDataCell *data = grid->ColumnDataCell(grid->CurrentColumn());
    if (!data)
      return;
    const std::string text = form.Session().Calc().EvalCellDisplayText(report, *data);
    if (!text.empty())
      grid->SetCellText(grid->CurrentRow(), grid->CurrentColumn(), text);
    return;
  }
  if (!cell || !IsEditableData(report, *cell))
    return;
  taskmodel::TDataCell &data = *cell->DataCell();
  const std::string text = form.Session().Calc().EvalCellDisplayText(report, data);
  // An empty result leaves the present value alone instead of clearing it.
  if (text.empty())
    return;
  data.SetInput(text);
  form.Session().Book().RepaintCell(report, *cell);
}

// --- Task switches and properties
// -------------------------------------------------------------------

void ToggleProtect(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  // Pending edits are posted while the old protection setting still holds.
  form.Session().Book().PostChanges(false, false);
  QAction *action = form.Action("aProtect");
  taskmodel::TTask &task = form.Session().Task();
  task.Options().InProtect = action->isChecked();
  MarkTaskChanged(form.Session().Book());
  common::widgets::ShowMessageBox(task.Options().InProtect ? ProtectOnText : ProtectOffText, "提示",
                                  lib::MB_OK | lib::MB_ICONINFORMATION);
  form.UpdateCaption();
}

void ToggleForbidCalc(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  form.Session().Book().PostChanges(false, false);
  form.Session().Task().Options().ForbidCalc = form.Action("aForbidencalc")->isChecked();
  MarkTaskChanged(form.Session().Book());
  Repaint(form);
}

void CellProperties(ICommandHost &form) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Report || !sheet->Model)
    return;
  sheet::model::TBookModel &book = form.Session().Book();
  book.PostChanges(false, false);
  TReport &report = *sheet->Report;
  taskmodel::TTask *task = &form.Session().Task();
  const std::vector<TMainCell *> cells = DataCellsOf(report, true);
  // Two or more selected data cells are edited together. With one or none the command takes the
  // current cell instead, which may also be a label.
  if (cells.size() > 1) {
    if (sheet::EditMultiCellProperty(cells, task, form.Owner()))
      book.ReloadSheetData(*sheet, false);
  } else {
    TMainCell *cell = sheet->Model->CurrentCell();
    // In a planar report the current cell comes from the grid's column; without a grid position
    // there is nothing to edit.
    if (sheet::model::TRpDBGrid *grid = report.IsPlanar() ? Grid(form) : nullptr)
      cell = grid->HasCurrentCell() ? grid->ColumnCell(grid->CurrentColumn()) : nullptr;
    if (!cell)
      return;
    if (sheet::EditCellProperty(*cell, task, form.Owner())) {
      // Marked only when the dialog reports a change, so cancelling leaves the definition
      // unmarked.
      report.DefinitionChanged = true;
      if (!cell->IsLabel())
        book.RepaintCell(report, *cell);
    }
  }
  Repaint(form);
}

void ReportProperties(ICommandHost &form) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Report)
    return;
  sheet::model::TBookModel &book = form.Session().Book();
  book.PostChanges(false, false);
  if (!sheet::EditReportProperty(*sheet->Report, &form.Session().Task(), form.Owner()))
    return;
  sheet->Report->DefinitionChanged = true;
  // Sheets of group 0 reload their data under the new definition; the others are analysis sheets
  // and are refreshed as such.
  if (sheet::model::SheetGroupOf(*sheet->Report) == 0)
    book.ReloadSheetData(*sheet, false);
  else
    book.RefreshAnalysis(*sheet);
  Repaint(form);
}

void SaveTaskDefinition(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  form.Session().Book().PostChanges(false, false);
  taskmodel::TTask &task = form.Session().Task();
  // Throws before SaveChanges, so a read-only login writes nothing through this command.
  if (task.IsReadonlyLogin())
    throw rtl::Exception(ReadonlySaveTaskText);
  task.SaveChanges();
}

} // namespace

TMainCell *FindReportCell(TReport &report, TMainCell *after, std::string_view text, bool wholeWord,
                          bool editableData) {
  int row = 0, col = 0;
  if (after) {
    const taskmodel::TCell *at = after->HeadCell();
    if (!at)
      return nullptr;
    // Starts one column past the given cell: after row 2, column 3, the search begins at row 2,
    // column 4. Past the last column the inner loop has nothing to do, and the next row starts at
    // column 0.
    row = at->Row;
    col = at->Col + 1;
  }
  for (int r = row; r < report.RowCount; ++r, col = 0)
    for (int c = col; c < report.ColCount; ++c) {
      if (!report.IsMainCellAt(r, c))
        continue;
      TMainCell *cell = report.CellAt(r, c)->MainCell();
      if (cell == after)
        continue;
      // Skips labels and locked cells when the caller wants to write, as a replace does; a plain
      // find looks at all main cells.
      if (editableData && !IsEditableData(report, *cell))
        continue;
      if (taskmodel::CellTextMatches(*cell, text, wholeWord))
        return cell;
    }
  return nullptr;
}

std::string ReplaceIgnoringCase(std::string_view text, std::string_view find,
                                std::string_view replacement) {
  // An empty search text would match at every position without moving on, so the text is returned
  // unchanged.
  if (find.empty())
    return std::string(text);
  std::string result;
  // Positions found in the upper-case copy are used to cut the original, so UpperCase must keep
  // every character's byte length.
  const std::string upperText = gbk::UpperCase(text);
  const std::string upperFind = gbk::UpperCase(find);
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = gbk::Find(upperText, upperFind, from);
    if (at == std::string::npos)
      break;
    // The parts between matches come from the original and keep their case. Replacing "ab" with
    // "x" in "abcAB" matches at 0 and 3: "x", then "c" and "x", giving "xcx".
    result.append(text.substr(from, at - from));
    result.append(replacement);
    from = at + find.size();
  }
  result.append(text.substr(from));
  return result;
}

sheet::model::TBookSheet *CurrentSheet(ICommandHost &form) {
  return form.IsTaskOpen() ? form.Session().Book().CurrentSheet() : nullptr;
}

void Repaint(ICommandHost &form) {
  if (form.IsTaskOpen())
    form.Session().Book().InvalidateCurrentSheet();
}

sheet::TVarGridPane *CurrentGridPane(sheet::model::TBookModel &book) {
  sheet::model::TBookSheet *sheet = book.CurrentSheet();
  if (!sheet || !sheet->Grid)
    return nullptr;
  // The book keeps the grid under a general type; the cast gives null for a different kind of
  // grid, and callers then act as if there were none.
  auto *grid = dynamic_cast<sheet::TBookVarGrid *>(sheet->Grid.get());
  return grid ? grid->Pane() : nullptr;
}

// The action must be a name from the catalogue, because its index is used to fetch the caption for
// the message.
void SayPartMissing(std::string_view action, std::string_view part) {
  ShowOstrelMessage(MissingPartText(
      ActionCatalogue()[static_cast<std::size_t>(ActionIndexOf(action))].Caption, part));
}

// Sets the header flag, which the task switches and the code structure command share as their mark
// of a changed task.
void MarkTaskChanged(sheet::model::TBookModel &book) {
  book.Task().HeaderChanged = true;
}

void InstallSheetCommands(TCommandRegistry &registry) {
  ICommandHost &form = registry.Host();
  auto on = [&registry](const char *name, std::function<void()> handler) {
    registry.Install(name, std::move(handler));
  };
  ICommandHost *f = &form;
  on("aCopy", [f] { Copy(*f); });
  on("aCut", [f] { Cut(*f); });
  on("aPaste", [f] { Paste(*f); });
  on("aClear", [f] {
    if (sheet::model::TBookSheet *sheet = CurrentSheet(*f); sheet && sheet->Model)
      sheet->Model->ClearCells();
  });
  on("aSelectall", [f] {
    if (!f->IsTaskOpen())
      return;
    if (sheet::TRpSheet *view = f->Session().Window().CurrentView())
      view->SelectAll();
  });
  // Undo and redo go through the sheet's model when there is one, and otherwise straight to the
  // undo factory.
  on("undo", [f] {
    if (sheet::model::TBookSheet *sheet = CurrentSheet(*f); sheet && sheet->Model)
      sheet->Model->Undo();
    else
      taskmodel::GetUndoFactory().Undo();
  });
  on("Redo", [f] {
    if (sheet::model::TBookSheet *sheet = CurrentSheet(*f); sheet && sheet->Model)
      sheet->Model->Redo();
    else
      taskmodel::GetUndoFactory().Redo();
  });
  // Shared by all copies of the handler, since std::function copies what it holds; they all use
  // the same dialog.
  auto finder = std::make_shared<TFindReplace>(form);
  on("aReplace", [f, finder] {
    if (!f->IsTaskOpen() || f->Session().Book().NoCurrentUnit())
      return;
    f->Session().Book().PostChanges(false, false);
    finder->Show();
  });
  on("aAddRow", [f] {
    sheet::model::TRpDBGrid *grid = Grid(*f);
    if (!grid)
      return;
    // Posts the pending edits before the new row is appended, so they are not caught up in the
    // move to it.
    f->Session().Book().PostChanges(false, false);
    grid->AppendAtEnd();
  });
  on("aDeleteRow", [f] {
    sheet::model::TRpDBGrid *grid = Grid(*f);
    // Needs a current grid cell, and is refused while the current unit is a summary unit.
    if (!grid || !grid->HasCurrentCell() ||
        f->Session().Task().Context().CurrentBtype == sheet::model::SummaryUnitType)
      return;
    grid->DeleteSelectedRows();
  });
  on("aDeleteSelectRow", [f] { DeleteSelectedRows(*f); });
  on("aDeleteAllRows", [f] {
    sheet::model::TRpDBGrid *grid = Grid(*f);
    if (grid && Ask(DeleteAllRowsQuestion, "确认", lib::MB_ICONINFORMATION) != lib::IDNO)
      grid->DeleteAllRows();
  });
  on("aSelectCurrentRow", [f] {
    if (sheet::model::TRpDBGrid *grid = Grid(*f))
      grid->SelectCurrentRow();
  });
  on("aEmpty", [f] { EmptySheet(*f); });
  on("aSetDefaultValue", [f] { SetDefaultValue(*f); });
  on("aSaveReports", [f] { SaveTaskDefinition(*f); });
  on("aProtect", [f] { ToggleProtect(*f); });
  on("aForbidencalc", [f] { ToggleForbidCalc(*f); });
  on("aCellprop", [f] { CellProperties(*f); });
  on("aRpfprop", [f] { ReportProperties(*f); });
  on("AViewCellNote", [f] {
    if (f->IsTaskOpen())
      f->Session().Book().Wiring().CellNotes = f->Action("AViewCellNote")->isChecked();
  });
  on("aCalcitem", [] {});
  on("ainitRows", [f] {
    sheet::model::TBookSheet *sheet = CurrentSheet(*f);
    if (!sheet || !sheet->Report || !sheet->Report->IsPlanar())
      return;
    sheet::model::TBookModel &book = f->Session().Book();
    book.PostChanges(false, false);
    const taskmodel::TTaskContext &c = f->Session().Task().Context();
    book.RunInitPlans(*sheet, c.CurrentBbq, c.CurrentUnitId, 2, book.CurrentUnitName(),
                      c.CurrentBtype);
  });
  on("aFormula", [f] {
    if (f->IsTaskOpen())
      calc::forms::ShowFormulaViewer(&f->Session().Task(), f->Owner());
  });
  on("aEvaluateFormula", [f] {
    sheet::model::TBookSheet *sheet = CurrentSheet(*f);
    if (!sheet || !sheet->Report)
      return;
    f->Session().Book().PostChanges(false, false);
    calc::forms::ShowEvaluate(f->Session().Calc(), *sheet->Report, f->Owner());
  });
  on("setCodeGroup", [f] {
    if (!f->IsTaskOpen())
      return;
    // Its destructor refreshes the action states on every way out: accepted, cancelled or thrown.
    struct TUpdateAfter {
      ICommandHost *f;
      ~TUpdateAfter() { f->UpdateActionStates(); }
    } update{f};
    // The task is marked as changed only when the dialog reports a change.
    if (EditCodeStructure(f->Session().Task(), f->Owner()))
      MarkTaskChanged(f->Session().Book());
  });
  on("aEditCodeGroup", [f] {
    if (!f->IsTaskOpen())
      return;
    taskmodel::TTask &task = f->Session().Task();
    taskmodel::TCodeDictionary &codes = task.CodeDictionary();
    const std::string folder = codes.Folder();
    controls::codeedit::EditCodeGroups(folder, task.Paths().TaskFolder(), f->Owner());
    // The groups are read again from what the editor wrote.
    codes.Open(folder);
  });
  // The mail and proxy settings belong with the exchange's mail service,
  // whose start-up gives them their work (AddMainFormWiring).
  for (const char *name : {"aTaskMailParam", "aSystemMailParam", "aProxySetting"})
    on(name, [name] { SayPartMissing(name, ExchangePart); });
  // The undo service tells the window when its stacks change.
  taskmodel::GetUndoFactory().OnStacksChanged = [window = QPointer<QWidget>(f->Owner()), f](bool,
                                                                                            bool) {
    // The undo factory can call this after the window is gone. The guarded pointer is null by
    // then, and f must not be touched.
    if (window)
      f->UpdateActionStates();
  };
  // Undone task properties may change what the caption shows.
  taskmodel::GetUndoFactory().OnPropertiesRestored = [window = QPointer<QWidget>(f->Owner()), f] {
    if (window)
      f->UpdateCaption();
  };
}

} // namespace runtime
