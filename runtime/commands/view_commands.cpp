/*
 * Wires the view, print, alignment and selection-statistic commands to the open task and prepares
 * the sheet menu before it is shown. The settings live in the book, the report, the task options,
 * the print task or the host, not in the actions; a handler changes the setting, and
 * SyncViewCommands copies settings back into check marks, captions and the zoom combo. Changes
 * that belong to the task also mark it as changed. PrepareSheetMenu depends on its order of steps:
 * action states first, then visibility, separators and the submenus' contents, and empty submenus
 * last.
 */
#include "runtime/commands/view_commands.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>

#include <functional>

#include "platform/gbk/qstring_codec.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/window/action_catalogue.h"
#include "runtime/window/action_states.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_sheet_wiring.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/model/print/book_print_task.h"
#include "sheet/print/print_select.h"
#include "sheet/print/print_setup.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"

namespace runtime {

namespace {

// The position in this array is the statistic mode: 0 is none, and 1 to 5 are passed to
// SelectionStatistic and index BlockSumLabels, so the three orders must agree.
constexpr const char *kBlockSumActions[] = {"ASumNone", "aSumAverage", "aSumMax",
                                            "aSumMin",  "aSumCount",   "aSumSum"};

void ShowRulers(ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  // Both rulers are set together from the check marks. Qt flips a checkable action before its
  // handler runs, so the values read here are already the new ones.
  form.Session().Window().SetRulersShown(form.Action("aViewrowheader")->isChecked(),
                                         form.Action("aViewColHeader")->isChecked());
  Repaint(form);
}

void ChooseZoom(ICommandHost &form, int index) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Model || !sheet->Report)
    return;
  try {
    form.Session().Book().PostChanges(false, false);
  } catch (...) {
    // The combo already displays the new choice when posting fails; syncing puts it back to the
    // report's stored rate before the error goes on.
    SyncViewCommands(form);
    throw;
  }
  QWidget *view = form.Session().Window().CurrentView();
  // The zoom is computed for the visible area; without a current view the whole window's size
  // stands in.
  const QSize size = view ? view->size() : form.Session().Window().size();
  sheet->Model->Geometry().SetSheetZoom(index, size.width(), size.height());
  form.Session().Window().Relayout();
  // The view is asked for again after Relayout instead of reusing the pointer from above. Giving
  // it the focus takes the keyboard away from the combo, so the next key reaches the sheet.
  if (auto *rpSheet = form.Session().Window().CurrentView()) {
    rpSheet->Sync();
    rpSheet->setFocus();
  }
  Repaint(form);
}

void SetTabLabelMode(ICommandHost &form, int mode) {
  if (!form.IsTaskOpen())
    return;
  sheet::model::TBookModel &book = form.Session().Book();
  // Modes 0, 1 and 2 are short name, alias and full name, the order SyncViewCommands checks them
  // in. The tabs are rebuilt after the mode is stored because their captions depend on it.
  book.TitleMode = mode;
  book.RebuildTabs();
  MarkTaskChanged(book);
  SyncViewCommands(form);
}

void SetCellDirection(ICommandHost &form, int value) {
  if (!form.IsTaskOpen())
    return;
  // Only 1 means moving down, which is the column-first command; any other value selects
  // row-first.
  form.Session().Book().Wiring().MoveDown = value == 1;
  MarkTaskChanged(form.Session().Book());
  SyncViewCommands(form);
}

void ToggleFrozenPanes(ICommandHost &form) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Report)
    return;
  sheet::model::TBookModel &book = form.Session().Book();
  // Posts the edit in progress before the panes change; planar reports are turned away just below.
  book.PostChanges(false, false);
  taskmodel::TReport &report = *sheet->Report;
  if (report.IsPlanar())
    return;
  // The zeros are what makes this a toggle: with panes already frozen they go straight to
  // SetFrozenPanes and no rows or columns stay fixed. Otherwise they become the dialog's proposal,
  // and a cancelled dialog changes nothing.
  int rows = 0, cols = 0;
  if (!report.Geometry().HasFrozenRowsCols()) {
    // Proposes everything above and to the left of the data: a first data row of 3 and column of
    // 2, counted from 0, offer 3 rows and 2 columns.
    FirstDataCellPosition(report, rows, cols);
    if (!sheet::AskFixedRowsCols(rows, cols))
      return;
  }
  book.SetFrozenPanes(rows, cols);
}

void AlignHeadCells(ICommandHost &form, int mode) {
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Report || !sheet->Model || !sheet->Model->CurrentCell())
    return;
  taskmodel::TReport &report = *sheet->Report;
  // Stored as 1 left, 2 right, 3 centre.
  const std::uint8_t stored = static_cast<std::uint8_t>(mode + 1);
  for (int i = 0; i < report.Labels().HeadCellCount(); ++i) {
    taskmodel::THeadMainCell *cell = report.Labels().HeadCellAt(i)->HeadMainCell();
    if (!cell || !cell->Selected)
      continue;
    // Set only once a selected head cell is found, so the command leaves the definition unmarked
    // when no head cell is selected.
    report.DefinitionChanged = true;
    cell->HoriAlignOption = stored;
    cell->AlignToGrid();
  }
  Repaint(form);
}

void SetBlockSumMode(ICommandHost &form, int mode) {
  form.BlockSumMode = mode;
  // All six are set, not just the new one, because clicking the action that is already checked
  // would otherwise leave it unchecked. setChecked does not emit triggered, so no handler runs
  // again.
  for (int i = 0; i < 6; ++i)
    form.Action(kBlockSumActions[i])->setChecked(i == mode);
  ShowBlockSum(form);
}

} // namespace

void FirstDataCellPosition(const taskmodel::TReport &report, int &row, int &col) {
  // Row and column come from separate scans and may belong to different cells. With data cells at
  // (2, 5) and (4, 1), the row scan stops at row 2 and the column scan at column 1, giving (2, 1).
  // A report without data cells gives (0, 0).
  row = col = 0;
  bool rowFound = false;
  for (int r = 0; r < report.RowCount && !rowFound; ++r)
    for (int c = 0; c < report.ColCount && !rowFound; ++c)
      if (report.IsMainCellAt(r, c) && !report.CellAt(r, c)->MainCell()->IsLabel()) {
        row = r;
        rowFound = true;
      }
  bool colFound = false;
  // Column by column this time, so the first hit lies in the leftmost column holding data,
  // whatever its row.
  for (int c = 0; c < report.ColCount && !colFound; ++c)
    for (int r = 0; r < report.RowCount && !colFound; ++r)
      if (report.IsMainCellAt(r, c) && !report.CellAt(r, c)->MainCell()->IsLabel()) {
        col = c;
        colFound = true;
      }
}

void ShowBlockSum(ICommandHost &form) {
  // Stays empty without a task, for mode 0, for a mode outside the labels or when the selection
  // yields no value; the panel is then cleared instead of keeping an old result.
  std::string text;
  const int mode = form.BlockSumMode;
  if (form.IsTaskOpen() && mode > 0 && mode <= 5) {
    const std::string value = form.Session().Book().SelectionStatistic(mode);
    if (!value.empty())
      text = std::string(BlockSumLabels[mode]) + "=" + value;
  }
  form.StatusPanel(4)->setText(gbk::ToQString(text));
}

namespace {

void ShowAuditMarkCaption(ICommandHost &form) {
  // The caption names what the next click will do, not the present state: while the marks are on
  // it offers to turn them off.
  form.Action("aHighLightShTag")
      ->setText(gbk::ToQString(form.Session().Book().Wiring().AuditMarks ? "关闭审核醒目标记"
                                                                         : "打开审核醒目标记"));
}

} // namespace

void SyncViewCommands(ICommandHost &form) {
  if (form.IsTaskOpen()) {
    sheet::model::TBookModel &book = form.Session().Book();
    const char *labels[] = {"aShortName", "aAlias", "aFullName"};
    // setChecked does not emit triggered, so bringing the marks in line does not run the commands
    // themselves.
    for (int i = 0; i < 3; ++i)
      form.Action(labels[i])->setChecked(i == book.TitleMode);
    form.Action("aColFirst")->setChecked(book.Wiring().MoveDown);
    form.Action("aRowfirst")->setChecked(!book.Wiring().MoveDown);
    ShowAuditMarkCaption(form);
  }
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (sheet && sheet->Report && form.ZoomCombo()) {
    // Keeps the index change from being taken for a choice by anything connected to the combo's
    // signals.
    const QSignalBlocker blocker(form.ZoomCombo());
    form.ZoomCombo()->setCurrentIndex(sheet->Report->viewRate);
  }
  ShowBlockSum(form);
}

namespace {

constexpr int kTempIndicatorReportKind = 3;
// Tells the "新建..." item from the listed tables, which carry 0; the handler passes an empty name
// for it and the caption as name for the others.
constexpr int kNewTempIndicatorTag = -1;

// The submenu "临时指标表": the temporary indicator tables of an SDMS
// task's indicator report, offered to the top unit's writers only.
void BuildTempZbMenu(ICommandHost &form) {
  QMenu *menu = form.RunTimeMenu("tempzbItems");
  if (!menu)
    return;
  menu->clear();
  // Hidden before the conditions are tested, so each early return leaves the submenu empty and out
  // of sight; only the last line shows it again.
  menu->menuAction()->setVisible(false);
  const TActionStateInput &in = form.LastStateInput();
  sheet::model::TBookSheet *sheet = CurrentSheet(form);
  if (!sheet || !sheet->Report || !in.SdmsTask || in.ReportKind != kTempIndicatorReportKind ||
      !sheet::model::UnitCodeCellOf(*sheet->Report))
    return;
  if (in.ReadonlyLogin || form.Session().Task().Context().IsSameUnitDataSet() || !in.SdmsTopUnit)
    return;
  // The item handlers outlive this call, so they hold the host's pointer and their own copies of
  // caption and tag instead of references to locals.
  ICommandHost *f = &form;
  auto add = [menu, f](const std::string &caption, int tag) {
    QAction *item = menu->addAction(gbk::ToQString(caption));
    item->setData(tag);
    QObject::connect(item, &QAction::triggered, f->Owner(), [f, caption, tag] {
      f->Guarded([&] {
        // Tested at the click, not while the menu is built, so a callback given in between is
        // used.
        if (!f->OpenTempIndicatorTable)
          ShowOstrelMessage(MissingPartText("临时指标表", TotalsPart));
        else
          f->OpenTempIndicatorTable(tag, tag == kNewTempIndicatorTag ? std::string() : caption);
      });
    });
  };
  add("新建...", kNewTempIndicatorTag);
  const std::vector<std::string> tables = form.TempIndicatorTables
                                              ? form.TempIndicatorTables(*sheet->Report)
                                              : std::vector<std::string>();
  if (!tables.empty())
    menu->addSeparator();
  for (const std::string &name : tables)
    add(name, 0);
  menu->menuAction()->setVisible(!menu->actions().isEmpty());
}

QMenu *SubmenuCaptioned(QMenu &menu, const char *caption) {
  // Found by its displayed text, so the captions listed in PrepareSheetMenu must match the menu's
  // wording exactly; the first match wins.
  const QString text = gbk::ToQString(caption);
  for (QAction *item : menu.actions())
    if (item->menu() && item->text() == text)
      return item->menu();
  return nullptr;
}

} // namespace

void TidyMenuSeparators(QMenu &menu) {
  // Starting as true hides a separator at the top. Of several in a row only the first stays:
  // separator, A, separator, separator, B becomes A, separator, B.
  bool afterSeparator = true;
  for (QAction *item : menu.actions()) {
    if (item->isSeparator())
      item->setVisible(!afterSeparator);
    afterSeparator = item->isSeparator();
  }
}

void HideEmptySubmenu(QMenu &submenu) {
  const QList<QAction *> items = submenu.actions();
  // A submenu without a single action keeps its present visibility; the temporary indicator
  // submenu has already hidden itself in that case.
  if (items.isEmpty())
    return;
  for (QAction *item : items)
    if (!item->isSeparator() && item->isVisible() && item->isEnabled())
      return;
  // Reached when no item can be chosen. This function only hides, so showing the submenu again is
  // up to whoever fills it.
  submenu.menuAction()->setVisible(false);
}

void PrepareSheetMenu(ICommandHost &form) {
  // Must come first: the loop below turns each popup action's enabled state into its visibility,
  // and stale states would show the wrong items.
  form.UpdateActionStates();
  const std::vector<TActionDef> &actions = ActionCatalogue();
  for (const TActionDef &def : actions)
    if (def.Popup)
      if (QAction *action = form.Action(def.Name))
        action->setVisible(action->isEnabled());
  QMenu &menu = *form.SheetMenu();
  TidyMenuSeparators(menu);
  BuildTempZbMenu(form);
  form.FillOtherTasksMenu();
  if (form.IsTaskOpen())
    ShowAuditMarkCaption(form);
  // Done last, once the submenus have been filled and their actions' states are known.
  for (const char *caption : {"常用多维分析", "临时指标表", "查看其他任务数据"})
    if (QMenu *submenu = SubmenuCaptioned(menu, caption))
      HideEmptySubmenu(*submenu);
}

void InstallViewCommands(TCommandRegistry &registry) {
  ICommandHost &form = registry.Host();
  // Handlers copy this pointer and run long after installation, so the host has to outlive them;
  // the registry reference in the helper below is needed only while installing.
  ICommandHost *f = &form;
  auto on = [f, &registry](const char *name, std::function<void()> handler) {
    registry.Install(name, std::move(handler));
  };
  on("aViewrowheader", [f] { ShowRulers(*f); });
  on("aViewColHeader", [f] { ShowRulers(*f); });
  on("aViewStatusbar", [f] {
    if (!f->IsTaskOpen())
      return;
    f->StatusBar()->setVisible(f->Action("aViewStatusbar")->isChecked());
    Repaint(*f);
  });
  // Qt emits activated only for the user's own choice, so setting the index from code does not
  // zoom the sheet.
  QObject::connect(form.ZoomCombo(), &QComboBox::activated, form.Owner(),
                   [f](int index) { f->Guarded([f, index] { ChooseZoom(*f, index); }); });
  // The label modes, the directions and the statistic modes each check
  // one action of their group.
  for (const char *name : {"aShortName", "aAlias", "aFullName", "aRowfirst", "aColFirst"})
    form.Action(name)->setCheckable(true);
  for (const char *name : kBlockSumActions)
    form.Action(name)->setCheckable(true);
  on("aShortName", [f] { SetTabLabelMode(*f, 0); });
  on("aAlias", [f] { SetTabLabelMode(*f, 1); });
  on("aFullName", [f] { SetTabLabelMode(*f, 2); });
  on("aRowfirst", [f] { SetCellDirection(*f, 0); });
  on("aColFirst", [f] { SetCellDirection(*f, 1); });
  on("aSetFix", [f] { ToggleFrozenPanes(*f); });
  on("aHideSheet", [f] {
    if (f->IsTaskOpen())
      f->Session().Book().HideCurrentSheet();
  });
  on("apreview", [f] {
    if (sheet::model::TBookSheet *sheet = CurrentSheet(*f); sheet && sheet->Report)
      sheet::ShowPreview(*sheet->Report, f->Session().Window().PrintTask());
  });
  on("aprintcfg", [f] {
    if (sheet::model::TBookSheet *sheet = CurrentSheet(*f); sheet && sheet->Report)
      sheet::ShowPrintSetup(*sheet->Report, f->Session().Window().PrintTask(), nullptr);
  });
  on("aPrintEmptryReport", [f] {
    // Kept on the window's print task, so unlike the print colour below it does not mark the task
    // as changed.
    if (f->IsTaskOpen())
      f->Session().Window().PrintTask().PrintEmpty = f->Action("aPrintEmptryReport")->isChecked();
  });
  on("aPrintColor", [f] {
    if (!f->IsTaskOpen())
      return;
    f->Session().Book().PostChanges(false, false);
    f->Session().Task().Options().PrintColorState = f->Action("aPrintColor")->isChecked();
    MarkTaskChanged(f->Session().Book());
    Repaint(*f);
  });
  // Does nothing itself; the three commands below do the aligning.
  on("aAlign", [] {});
  on("aLeft", [f] { AlignHeadCells(*f, 0); });
  on("aRight", [f] { AlignHeadCells(*f, 1); });
  on("aCenter", [f] { AlignHeadCells(*f, 2); });
  on("aHighLightShTag", [f] {
    sheet::model::TBookSheet *sheet = CurrentSheet(*f);
    if (!sheet || !sheet->Report || !sheet->Report->IsPlanar())
      return;
    // A reference, so the flip changes the book's own setting. The marks can be switched on planar
    // reports only, the very kind that frozen panes refuse.
    bool &marks = f->Session().Book().Wiring().AuditMarks;
    marks = !marks;
    if (sheet::TVarGridPane *pane = CurrentGridPane(f->Session().Book()))
      pane->View().update();
    SyncViewCommands(*f);
  });
  // The mode is captured by value, since the loop variable is gone when the command runs.
  for (int mode = 0; mode < 6; ++mode)
    on(kBlockSumActions[mode], [f, mode] { SetBlockSumMode(*f, mode); });
}

} // namespace runtime
