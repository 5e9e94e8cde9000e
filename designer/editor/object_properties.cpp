// The sheet window's object property dialogs: what a double click on an
// object, the picture tool and the frame's "表元、对象属性(&P)..." open. Each
// confirmed dialog is one undo step of the object kind, which keeps every
// object of the sheet with its pictures.
#include "designer/common/design_boxes.h"
#include "designer/editor/cell_property_form.h"
#include "designer/editor/object_dialogs.h"
#include "designer/editor/sheet_view.h"
#include "designer/editor/table_line_forms.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/undo_kinds.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::editor {

namespace {

// The dialog works on a copy of the style, and the line is written only after confirmation.
// DoubleLine lies outside Line.Line, so it is converted to and from the number in TBorderLine.
bool EditLineStyle(model::TRPLine &line, QWidget *parent) {
  surface::TBorderLine style;
  style.Color = line.Line.Color;
  style.Width = line.Line.Width;
  style.Style = line.Line.Style;
  style.Double = line.DoubleLine ? 1 : 0;
  if (!ShowLineStyleDialog(style, parent))
    return false;
  line.Line = {style.Color, style.Width, style.Style};
  line.DoubleLine = style.Double != 0;
  return true;
}

} // namespace

// Opens the dialog that fits the object's kind and returns whether something was changed. An index
// outside the list is refused before an undo operation is begun.
bool TRPForm::EditObjectProperties(int index) {
  surface::THeadObjects &objects = mouse_->Objects();
  if (index < 0 || index >= objects.Count())
    return false;
  surface::THeadObject &object = objects.At(index);
  model::TRPForm &sheet = Sheet();
  // A data item is a data cell: the cell property dialog with its own
  // undo step.
  if (object.IsDataItem()) {
    const bool written = EditCellProperties(sheet, object.Data(), this);
    viewport()->update();
    return written;
  }
  taskmodel::BeginUndoOperation(surface::UndoObjectProperties);
  // The objects are recorded before the dialog opens, because the forms write into them on "确定";
  // recorded later, the step would hold the new state.
  surface::RecordSheetObjects(sheet);
  bool changed = false;
  if (model::TRPLine *line = object.Line()) {
    changed = EditLineStyle(*line, this);
  } else if (model::TRPRectFrame *frame = object.Frame()) {
    changed = ShowFrameDialog(*frame, this);
  } else if (model::TRPDataHead *data = object.Data()) {
    if (data->HeadKind() == model::hkPicture) {
      // The dialog's result tells whether the object shows a picture, not whether it changed.
      // Comparing the pointers before and after gives that: picking the same sheet picture again
      // leaves changed false.
      const model::TRPpicture *before = data->Picture();
      ShowPictureDialog(objects, *data, this);
      changed = data->Picture() != before;
    } else if (data->HeadKind() == model::hkText) {
      changed = ShowTextBoxDialog(*data, sheet.Report().Color, this);
    }
  }
  // Every path after BeginUndoOperation has to come through here, so do not add a return in
  // between. A cancelled dialog, or a head kind with no dialog, passes false.
  taskmodel::EndUndoOperation(changed);
  if (changed)
    Surface().SetModified(true);
  viewport()->update();
  return changed;
}

// True means that there was something selected to edit, not that anything changed. A single
// selected object gets its own property dialog; a multiple selection or a group gets the shared
// colour and font dialog.
bool TRPForm::EditSelectedObjects() {
  surface::TSurfaceMouse &mouse = *mouse_;
  if (surface::THeadObject *selected = mouse.SelectedObject()) {
    EditObjectProperties(mouse.Objects().IndexOf(selected));
    return true;
  }
  surface::THeadObjects &objects = mouse.Objects();
  if (!mouse.MultiSelected() && objects.GroupMembers().empty())
    return false;
  taskmodel::BeginUndoOperation(surface::UndoObjectProperties);
  surface::RecordSheetObjects(Sheet());
  const bool changed = ShowObjectColoursDialog(objects, Sheet().Report().Color, this);
  taskmodel::EndUndoOperation(changed);
  if (changed)
    Surface().SetModified(true);
  viewport()->update();
  return true;
}

// The rectangle reported by the mouse is not used; the whole viewport is repainted after a
// successful restack.
bool TRPForm::RestackContextObject(bool front) {
  taskmodel::TRect repaint = surface::NoRect;
  if (!mouse_->RestackContextObject(front, repaint))
    return false;
  viewport()->update();
  return true;
}

// Expects the new picture object at index 0 and does nothing if that object has no head data. The
// mouse is told whether a picture was kept, so that it can finish or give up the placement.
void TRPForm::PlaceNewPicture() {
  surface::THeadObjects &objects = mouse_->Objects();
  if (objects.Count() == 0 || !objects.At(0).Data())
    return;
  const bool kept = ShowPictureDialog(objects, *objects.At(0).Data(), this);
  mouse_->PicturePlaced(kept);
  viewport()->update();
}

} // namespace designer::editor
