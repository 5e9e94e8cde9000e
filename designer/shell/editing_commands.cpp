/*
 * Carries out the editing commands on the current sheet: filling, find and replace, selecting,
 * clearing, the total row, fonts and alignment, and the drop-down menus of undo and redo. The
 * handlers look up the current sheet each time and do nothing without one. A change runs as one
 * undo step: the in-place editor is closed, the step opened, the old state recorded and the change
 * made, then the step is closed, the sheet marked modified and its view repainted. ApplyFormat and
 * ChooseFont share ApplyToSelection for the cells.
 */
#include "designer/shell/editing_commands.h"

#include <QAction>
#include <QComboBox>
#include <QFontDialog>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <cstring>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/common/drawing.h"
#include "designer/editor/fill_dialogs.h"
#include "designer/editor/find_replace_dialog.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell_services.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/undo_commands.h"
#include "designer/surface/head_object_commands.h"
#include "designer/surface/head_object_list.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/undo_kinds.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::shell {

namespace {

// A tool-bar control: the caption of its step (two for the toggles, down
// and up), the font part it applies (down, up), or the layout item it sets.
struct TFormatControl {
  const char *name;
  const char *caption;
  // Null where releasing the control has no caption of its own; the first caption then serves both
  // ways.
  const char *captionUp;
  // The part handed to model::ApplyFontPart. A negative value marks a control that sets alignment
  // or text direction instead of the font.
  int part;
  int partUp;
};

// Each name serves twice, as the command on the frame and as the tool widget that ApplyFormat asks
// for, so the two must stay the same.
constexpr TFormatControl kFormats[] = {
    {"BoldButton", "字体改为粗体", "字体去掉粗体", 2, 5},
    {"ItalicButton", "字体改为斜体", "字体去掉斜体", 3, 6},
    {"UnderlineButton", "字体加下划线", "字体去掉下划线", 4, 7},
    {"LargerButton", "字体增大字号", nullptr, 1, 1},
    {"SmallerButton", "字体减小字号", nullptr, 1, 1},
    {"FontNameBox", "字体改为", nullptr, 0, 0},
    {"FontSizeBox", "字体大小改为", nullptr, 1, 1},
    {"LeftButton", "居左对齐", nullptr, -1, -1},
    {"CenterButton", "居中对齐", nullptr, -1, -1},
    {"RightButton", "居右对齐", nullptr, -1, -1},
    {"BottomButton", "垂直下对齐", nullptr, -1, -1},
    {"MiddleButton", "垂直居中对齐", nullptr, -1, -1},
    {"TopButton", "垂直上对齐", nullptr, -1, -1},
    {"HorizontalTextButton", "横排", nullptr, -1, -1},
    {"VerticalTextButton", "竖排", nullptr, -1, -1},
};

} // namespace

TEditingCommands::TEditingCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  auto fill = [this] {
    editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
    // The dialog makes its own change; the view is repainted only when it reports one.
    if (sheet && editor::ShowSequenceFillDialog(sheet->Sheet(), &frame_))
      sheet->viewport()->update();
  };
  frame_.InstallCommand("RpFill", fill);
  frame_.InstallCommand("FillCell", fill);
  frame_.InstallCommand("delfilltxt", [this] { editor::ShowCustomSeriesDialog(&frame_); });
  frame_.InstallCommand("findandreplace", [this] {
    if (editor::TRPForm *sheet = CurrentSheetOfTask(tasks_))
      editor::StartFindReplace(*sheet, &frame_);
  });
  frame_.InstallCommand("SltAll", [this] { SelectAll(); });
  frame_.InstallCommand("SelectAll", [this] { SelectAll(); });
  // "清除(&B)" and "设置为固定表元": one step over the grid's own edit.
  const auto gridStep = [this](const char *caption,
                               bool (model::TRPdatagrid::*edit)(taskmodel::TRect &)) {
    editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
    if (!sheet)
      return;
    // Closed before the step is opened, so that whatever the editor stores on closing comes ahead
    // of this step and not into it.
    sheet->CloseCellEditor();
    taskmodel::BeginUndoOperation(caption);
    taskmodel::TRect repaint;
    // The caller picks the grid method, and its result decides whether the step counts as a change
    // and the sheet as modified.
    const bool changed = (sheet->Sheet().Grid().*edit)(repaint);
    taskmodel::EndUndoOperation(changed);
    if (changed)
      sheet->Surface().SetModified(true);
    sheet->viewport()->update();
  };
  frame_.InstallCommand("ClearCells",
                        [gridStep] { gridStep("清除表元", &model::TRPdatagrid::ClearSelection); });
  frame_.InstallCommand("SetFixcell", [gridStep] {
    gridStep("设为固定表元", &model::TRPdatagrid::MakeSelectionFixed);
  });
  frame_.InstallCommand("SumRow", [this] { TotalRow(); });
  frame_.InstallCommand("SetRPFont", [this] { ChooseFont(); });
  // The reference captured here is to an element of kFormats, which has static storage, so it
  // stays valid after the loop.
  for (const TFormatControl &control : kFormats)
    frame_.InstallCommand(control.name, [this, &control] { ApplyFormat(control.name); });

  // The drop-downs of the undo and redo buttons.
  auto *bar = frame_.findChild<QToolBar *>(QStringLiteral("MainToolBar"));
  // Runs once for each button. A button is passed over when the tool bar, the action or its widget
  // cannot be found, and its menu pointer is then not set here.
  for (bool redo : {false, true}) {
    QAction *action = frame_.Action(redo ? "Redo" : "undo");
    auto *button =
        bar && action ? qobject_cast<QToolButton *>(bar->widgetForAction(action)) : nullptr;
    if (!button)
      continue;
    // The button is the parent and frees the menu, so the pointer kept below does not own it.
    auto *menu = new QMenu(button);
    menu->setObjectName(redo ? QStringLiteral("RedoMenu") : QStringLiteral("UndoMenu"));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // The entries are made each time the menu opens, since the undo lists change with every edit.
    // The editor is closed first so that an edit still open can be part of the list.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, redo] {
      editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
      if (sheet)
        sheet->CloseCellEditor();
      BuildUndoMenu(*menu, redo);
    });
    (redo ? redoMenu_ : undoMenu_) = menu;
  }
}

std::unique_ptr<TEditingCommands> InstallEditingCommands(TMainForm &frame, TTaskCommands &tasks) {
  return std::make_unique<TEditingCommands>(frame, tasks);
}

// Works as a toggle: a second call, with the whole grid already selected, takes the selection
// back.
void TEditingCommands::SelectAll() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  sheet->CloseCellEditor();
  sheet->Mouse().Objects().ClearObjectSelection();
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  // In a grid of 5 rows and 3 columns this is rows 1 to 5 and columns 1 to 3, the block that a
  // first call selects and a second one recognizes.
  const model::TSel whole{1, grid.Rows(), 1, grid.Cols()};
  if (grid.HasBlockSelection() && grid.Sel() == whole) {
    grid.CollapseSelection();
  } else {
    grid.CollapseSelection();
    grid.SetSelection(1, grid.Rows(), 1, grid.Cols());
  }
  sheet->viewport()->update();
}

void TEditingCommands::TotalRow() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet || sheet->Sheet().SheetKind() != model::skVarLength)
    return;
  sheet->CloseCellEditor();
  // With the first data row at 3, a grid of 3 rows gets a total row; a grid of 4 rows has one, and
  // its row 4 is deleted.
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  // The data row is the last one while the sheet has no total row.
  const bool add = grid.FirstDataRow() == grid.Rows();
  if (common::AskTopmost(add ? "要增加合计行吗？" : "要删除合计行吗？", "合计行",
                         lib::MB_YESNO | lib::MB_ICONQUESTION) != lib::IDYES)
    return;
  taskmodel::BeginUndoOperation(add ? "增加合计行" : "删除合计行");
  // Recorded inside the step but before the rows change, so that undo has the old sheet to return
  // to.
  model::RecordSheetUndo(sheet->Sheet());
  const bool changed =
      add ? grid.InsertRows(grid.Rows(), 1, false) : grid.DeleteRows(grid.Rows(), 1);
  taskmodel::EndUndoOperation(changed);
  if (changed) {
    sheet->Surface().SetModified(true);
    if (TChildForm *window = tasks_.Window())
      window->SetCurrentSheet(sheet); // the row header takes the new rows
  }
  sheet->viewport()->update();
}

// Works in stages: it finds the control's entry, derives the font and caption from the tool bar,
// and then picks one target. A font change goes to a single selected label or data item, a
// horizontal alignment to selected objects, and whatever is left to the selected cells. The first
// two return early, so one call never changes both objects and cells.
void TEditingCommands::ApplyFormat(const char *name) {
  const TFormatControl *control = nullptr;
  for (const TFormatControl &c : kFormats)
    if (std::strcmp(c.name, name) == 0)
      control = &c;
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!control || !sheet)
    return;
  sheet->CloseCellEditor();
  QWidget *widget = frame_.ToolWidget(name);
  auto *button = qobject_cast<QToolButton *>(widget);
  // Only a checkable button that is not checked counts as up. Combo boxes and plain buttons are
  // down each time.
  const bool down = !button || !button->isCheckable() || button->isChecked();
  // The layout the step applies: the tool bar's, changed by the control.
  TToolbarLayout layout = frame_.ToolbarLayout();
  taskmodel::TCellFont font;
  std::string caption = down || !control->captionUp ? control->caption : control->captionUp;
  const std::string item = name;
  if (item == "FontNameBox") {
    layout.FontName = gbk::FromQString(static_cast<QComboBox *>(widget)->currentText());
    caption += layout.FontName;
  } else if (item == "FontSizeBox") {
    const std::string entry = gbk::FromQString(static_cast<QComboBox *>(widget)->currentText());
    const int points = FontSizeOfEntry(entry);
    // An entry that gives no positive size ends here, before an undo step is opened.
    if (points <= 0)
      return;
    layout.FontSize = points;
    caption += entry;
  } else if (item == "LargerButton") {
    // Changes the local copy of the layout: from size 10 the step applies 11.
    ++layout.FontSize;
  } else if (item == "SmallerButton") {
    // Stops at 1, so a font of size 1 keeps its size.
    layout.FontSize = std::max(1, layout.FontSize - 1);
  }
  font.Name = layout.FontName;
  font.Size = layout.FontSize;
  if (!down && control->part < 0)
    return; // an alignment button released sets nothing
  // Pressing the bold button applies part 2 and releasing it part 5, so the two directions are
  // separate font parts and not one switch.
  const int part = down ? control->part : control->partUp;

  // A selected label or data item takes a font change itself, refitted to
  // its text in the new font.
  surface::TSurfaceMouse &mouse = sheet->Mouse();
  // Null while several objects are selected, which limits the font branch below to one selected
  // object.
  surface::THeadObject *object = mouse.MultiSelected() ? nullptr : mouse.SelectedObject();
  if (part >= 0 && object && (object->IsTextObject() || object->IsDataItem())) {
    taskmodel::BeginUndoOperation(caption);
    // Has to come before the font and the rectangle change, or undo would restore the new state.
    surface::RecordSheetObjects(sheet->Sheet());
    model::TRPDataHead &data = *object->Data();
    model::ApplyFontPart(data, font, part);
    // The rectangle is measured from the head data after the font is applied; measured earlier it
    // would fit the old font.
    data.SetRect(designer::common::HeadObjectRect(data.Head(), mouse.TextMeasure()));
    taskmodel::EndUndoOperation(true);
    sheet->Surface().SetModified(true);
    sheet->viewport()->update();
    return;
  }

  // With objects selected the horizontal alignment places them against the
  // grid: the selected object, or each grouped text, data item or line.
  const bool horizontal = item == "LeftButton" || item == "CenterButton" || item == "RightButton";
  // Vertical alignment and text direction do not enter here; they go to the cells even when an
  // object is selected.
  if (horizontal && (object || mouse.MultiSelected())) {
    std::vector<surface::THeadObject *> targets;
    if (object && !mouse.MultiSelected()) {
      targets.push_back(object);
    } else {
      for (int i = 0; i < mouse.Objects().Count(); ++i) {
        surface::THeadObject &o = mouse.Objects().At(i);
        if (o.Grouped() && (o.IsTextObject() || o.IsDataItem() || o.Line()))
          targets.push_back(&o);
      }
    }
    // Nothing that can be placed was found: no undo step is opened, and the cells are left alone
    // too.
    if (targets.empty())
      return;
    const taskmodel::TRect grid = sheet->Sheet().Grid().GridRect();
    const int placement = item == "LeftButton" ? 0 : item == "CenterButton" ? 1 : 2;
    taskmodel::BeginUndoOperation(caption);
    surface::RecordSheetObjects(sheet->Sheet());
    for (surface::THeadObject *target : targets)
      surface::PlaceHeadItem(*target, placement, grid.Left, grid.Right);
    taskmodel::EndUndoOperation(true);
    sheet->Surface().SetModified(true);
    sheet->viewport()->update();
    return;
  }

  // The last branch takes every control not named before it, today the two for text direction. A
  // new control with a negative part needs a branch of its own, or it would set the text
  // direction.
  ApplyToSelection(*sheet, caption, [&](model::TRPCell &cell) {
    if (part >= 0)
      model::ApplyFontPart(cell, font, part);
    else if (item == "LeftButton" || item == "CenterButton" || item == "RightButton")
      cell.Layout().SetHorizontal(item == "LeftButton" ? 0 : item == "CenterButton" ? 1 : 2);
    else if (item == "BottomButton" || item == "MiddleButton" || item == "TopButton")
      cell.Layout().SetVertical(item == "BottomButton" ? 6 : item == "MiddleButton" ? 5 : 4);
    else
      cell.Layout().SetTextAlign(item == "VerticalTextButton" ? 1 : 0);
  });
}

void TEditingCommands::ApplyToSelection(editor::TRPForm &sheet, const std::string &caption,
                                        const std::function<void(model::TRPCell &)> &change) {
  model::TRPdatagrid &grid = sheet.Sheet().Grid();
  // One range serves both cases, so the loop below needs no separate path for a sheet without a
  // block selection.
  const model::TSel sel = grid.SelectionOrBlock();
  taskmodel::BeginUndoOperation(caption);
  bool changed = false;
  for (int r = sel.Top; r <= sel.Bottom; ++r)
    for (int c = sel.Left; c <= sel.Right; ++c) {
      if (!grid.IsMainCell(r, c))
        continue;
      model::TRPCell &cell = *grid.Cell(r, c);
      // Each cell is recorded before change sees it, so callbacks need not record anything
      // themselves.
      cell.RecordUndo();
      change(cell);
      // Set for each main cell visited, even if the new format equals the old one, so the step is
      // dropped as unchanged only when the range holds no main cell.
      changed = true;
    }
  taskmodel::EndUndoOperation(changed);
  if (changed)
    sheet.Surface().SetModified(true);
  sheet.viewport()->update();
}

void TEditingCommands::ChooseFont() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  sheet->CloseCellEditor();
  const TToolbarLayout &layout = frame_.ToolbarLayout();
  // The dialog opens with the font the tool bar shows, which need not be that of every selected
  // cell.
  QFont preset(gbk::ToQString(layout.FontName), layout.FontSize);
  preset.setBold(layout.Bold);
  preset.setItalic(layout.Italic);
  preset.setUnderline(layout.Underline);
  QFontDialog dialog(preset, &frame_);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return;
  const QFont chosen = dialog.selectedFont();
  taskmodel::TCellFont font;
  font.Name = gbk::FromQString(chosen.family());
  // Qt reports a point size of -1 for a font set in pixels; such a font becomes size 1 here.
  font.Size = std::max(1, chosen.pointSize());
  font.Style = static_cast<std::uint8_t>((chosen.bold() ? taskmodel::fsBold : 0) |
                                         (chosen.italic() ? taskmodel::fsItalic : 0) |
                                         (chosen.underline() ? taskmodel::fsUnderline : 0));
  // The callback writes the colour of the cell at hand into the shared font, so each cell keeps
  // its own colour while name, size and style come from the dialog.
  ApplyToSelection(*sheet, "设置字体", [&](model::TRPCell &cell) {
    font.Color = cell.Layout().Font().Color; // the dialog leaves the colour
    model::ApplyFontPart(cell, font, 8);
  });
}

void TEditingCommands::BuildUndoMenu(QMenu &menu, bool redo) {
  menu.clear();
  const taskmodel::TundoFactory &factory = taskmodel::GetUndoFactory();
  const std::vector<std::string> texts =
      redo ? factory.RedoDescriptions() : factory.UndoDescriptions();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    QAction *entry = menu.addAction(gbk::ToQString(texts[i]));
    // An entry stands for all steps up to and including itself, so choosing the third one runs
    // three steps.
    const int steps = static_cast<int>(i) + 1;
    QObject::connect(entry, &QAction::triggered, &menu,
                     [this, steps, redo] { Steps(steps, redo); });
  }
}

// The current sheet is looked up after the steps have run, not before, and gets the focus back
// from the menu. The frame's command states are then invalidated, since the undo lists have
// changed.
void TEditingCommands::Steps(int count, bool redo) {
  RunUndoSteps(tasks_, count, redo);
  if (editor::TRPForm *sheet = CurrentSheetOfTask(tasks_))
    sheet->setFocus();
  frame_.InvalidateStates();
}

} // namespace designer::shell
