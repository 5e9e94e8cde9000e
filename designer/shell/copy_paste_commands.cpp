/*
 * Carries out copy, cut and paste on the current sheet over two stores: the system clipboard for
 * text and the shared exchange buffer for cells and header objects. Copy and Cut empty the
 * clipboard first, because Paste tries clipboard text before it turns to the buffer. Operations
 * that change the sheet collect the area to repaint, mark the sheet modified and redraw it. The
 * constructor also installs a program-wide hook that adapts pasted formulas, and the destructor
 * takes it out again.
 */
#include "designer/shell/copy_paste_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include "designer/editor/cell_view_edit.h"
#include "designer/editor/copy_template_form.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/current_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/surface/exchange_buffer.h"
#include "designer/surface/mouse_editing.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::shell {

namespace {

// The text box being typed in: the in-place editor's (not a list) or the
// header text editor; nullptr when neither is open.
QLineEdit *TypingBox(editor::TRPForm &sheet) {
  if (sheet.IsCellEditorActive() && sheet.CellEditor())
    if (QLineEdit *box = sheet.CellEditor()->TextBox(); box && box->isVisible())
      return box;
  QLineEdit *label = sheet.LabelEdit();
  return label && label->isVisible() ? label : nullptr;
}

bool ObjectsSelected(editor::TRPForm &sheet) {
  return sheet.Mouse().SelectedObject() != nullptr || sheet.Mouse().MultiSelected();
}

// The lock is worked out afresh at each call, so the answer does not rest on an earlier value;
// only a StructureLock of 2 counts as locked.
bool StructureLocked(editor::TRPForm &sheet) {
  sheet.Surface().ComputeStructureLock();
  return sheet.Surface().StructureLock == 2;
}

} // namespace

// The commands capture this object, so it has to live as long as the frame can run them.
TCopyPasteCommands::TCopyPasteCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  frame_.InstallCommand("RPCopy", [this] { Copy(); });
  frame_.InstallCommand("RPCut", [this] { Cut(); });
  frame_.InstallCommand("RPPaste", [this] { Paste(); });
  frame_.InstallCommand("PasteMode", [this] { EditCopyMask(); });
  frame_.InstallCommand("PastText", [this] { PasteText(); });
  // A formula pasted from another sheet names the cells of the sheet it now
  // stands on: its tags are taken afresh there.
  surface::SetPasteRetag([](const std::string &, model::TRPCell &pasted) {
    model::TRpProject *task = pasted.Sheet().Project();
    const std::unique_ptr<model::IFormulaService> service =
        task ? model::MakeFormulaService(*task) : nullptr;
    // A sheet without a task has no formula service, and the pasted formula then stays as it came.
    if (!service)
      return;
    model::TRPData data = pasted.Data();
    model::TExp formula = data.Formula();
    if (formula.zzexp.empty())
      return;
    // Held until the hook returns, so it spans both the stripping and the tagging below.
    const model::TQuietFormulas quiet(*service);
    // The inner call runs first: the tags from the source sheet are stripped, then new ones are
    // made against the target sheet's report and the pasted cell's name. Tagging without stripping
    // would leave the old sheet's tags in the text.
    formula.zzexp = service->TagCellIds(pasted.Sheet().Report(), pasted.CellName(),
                                        service->StripCellIdTags(formula.zzexp));
    data.SetFormula(formula);
  });
}

TCopyPasteCommands::~TCopyPasteCommands() {
  // The hook is set through a free function and not owned by this object, so it would stay in
  // force if it were not reset here.
  surface::SetPasteRetag(nullptr);
}

std::unique_ptr<TCopyPasteCommands> InstallCopyPasteCommands(TMainForm &frame,
                                                             TTaskCommands &tasks) {
  return std::make_unique<TCopyPasteCommands>(frame, tasks);
}

void TCopyPasteCommands::Copy() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  // Whatever the clipboard held is gone, so that a paste takes the buffer.
  QGuiApplication::clipboard()->clear();
  surface::TDataExChangeBuf &buffer = surface::ExchangeBuffer();
  // Cleared before the two cases part, so that copying text leaves no earlier cells in the buffer.
  buffer.Clear();
  if (QLineEdit *box = TypingBox(*sheet)) {
    box->copy();
    buffer.ExchangeState = surface::xsText;
    return;
  }
  surface::CopySheetSelection(buffer, sheet->Sheet(), sheet->Mouse().Objects(),
                              ObjectsSelected(*sheet));
  frame_.InvalidateStates();
}

void TCopyPasteCommands::Cut() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  QGuiApplication::clipboard()->clear();
  surface::TDataExChangeBuf &buffer = surface::ExchangeBuffer();
  if (QLineEdit *box = TypingBox(*sheet)) {
    buffer.Clear();
    box->cut();
    buffer.ExchangeState = surface::xsText;
    return;
  }
  // Asked before the cut, since cutting can change what is selected; the same answer then decides
  // whether the object selection is dropped.
  const bool objects = ObjectsSelected(*sheet);
  taskmodel::TRect repaint = surface::NoRect;
  if (surface::CutSheetSelection(buffer, sheet->Sheet(), sheet->Mouse().Objects(), objects,
                                 StructureLocked(*sheet), repaint)) {
    // An index of -1 stands for no selected object, so the mouse keeps no index to an object that
    // has just been cut.
    if (objects)
      sheet->Mouse().SetObjectSelection(-1, false);
    sheet->Surface().SetModified(true);
    sheet->RepaintArea(repaint);
  }
  frame_.InvalidateStates();
}

void TCopyPasteCommands::Paste() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  const bool locked = StructureLocked(*sheet);
  sheet->setCursor(Qt::ArrowCursor);
  // An open in-place text box takes the paste itself, and the sheet's cells, modified mark and
  // repaint area are left alone.
  if (sheet->IsCellEditorActive() && sheet->CellEditor())
    if (QLineEdit *box = sheet->CellEditor()->TextBox(); box && box->isVisible()) {
      box->paste();
      return;
    }
  taskmodel::TRect repaint = surface::NoRect;
  const std::string text = gbk::FromQString(QGuiApplication::clipboard()->text());
  bool changed = false;
  // Clipboard text wins when it can be pasted; an empty clipboard or a refused text falls through
  // to the buffer. After cells are copied the clipboard is empty, so the buffer is used; if text
  // is then copied in another program, that text is tried first although the buffer still holds
  // the cells.
  if (!text.empty() && surface::PasteClipboardText(sheet->Sheet(), text, repaint)) {
    changed = true;
  } else {
    surface::TDataExChangeBuf &buffer = surface::ExchangeBuffer();
    changed = surface::PasteSheetSelection(buffer, sheet->Sheet(), sheet->Mouse().Objects(), locked,
                                           sheet->IsCellEditorActive(), repaint);
    // Only pasted header objects change the object selection; pasted cells leave it as it was.
    if (changed && buffer.ExchangeState == surface::xsObjects)
      sheet->Mouse().SetObjectSelection(-1, true);
  }
  if (changed) {
    sheet->Surface().SetModified(true);
    sheet->RepaintArea(repaint);
    sheet->viewport()->update();
  }
  frame_.InvalidateStates();
}

void TCopyPasteCommands::EditCopyMask() {
  // The mask lives in the shared exchange buffer, so it can be edited with no sheet open.
  editor::ShowCopyTemplateDialog(surface::ExchangeBuffer().CopyMask, &frame_);
}

// Differs from Paste in that it never turns to the exchange buffer or an open text box: if the
// clipboard text is not taken, the sheet stays unchanged.
void TCopyPasteCommands::PasteText() {
  editor::TRPForm *sheet = CurrentSheetOfTask(tasks_);
  if (!sheet)
    return;
  taskmodel::TRect repaint = surface::NoRect;
  const std::string text = gbk::FromQString(QGuiApplication::clipboard()->text());
  if (surface::PasteClipboardText(sheet->Sheet(), text, repaint)) {
    sheet->Surface().SetModified(true);
    sheet->RepaintArea(repaint);
    sheet->viewport()->update();
  }
  frame_.InvalidateStates();
}

} // namespace designer::shell
