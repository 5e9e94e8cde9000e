/*
 * Asks for one adjustment text, typed or taken from a short list of presets, and closes with OK
 * only when AdjustTextRefusal has nothing to say against it. The text is GBK for callers and a
 * QString inside the widgets, so it is converted on the way in and out.
 */
#include "totals/forms/indicators/cell_adjust_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPlainTextEdit>

#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "totals/indicators/cell_adjust.h"
#include "units/forms/dialog_layout.h"

namespace totals {

TfrmAdjustCellValue::TfrmAdjustCellValue(const std::string &text, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(gbk::ToQString(AdjustCellsCaption));
  fadjustExp = new QComboBox(this);
  fadjustExp->setEditable(true);
  for (const char *item : {"10000", "1000", "C$-@-1D$"})
    fadjustExp->addItem(gbk::ToQString(item));
  // With no earlier text the first preset, "10000", is selected. Otherwise setEditText changes
  // just the edit line: "500" shows as 500 and the three presets stay in the list.
  if (text.empty())
    fadjustExp->setCurrentIndex(0);
  else
    fadjustExp->setEditText(gbk::ToQString(text));
  Note = new QPlainTextEdit(this);
  Note->setReadOnly(true);
  Note->setPlainText(gbk::ToQString("此处公式为表元调整公式，用于选定表元的数据调整。\n"
                                    "举例1:self()/10000,表示对选择的表元除以10000,可以简写\n"
                                    "为10000。\n"
                                    "举例2:C$-@-1D$,若选择的表元为C3,则等价于C3-@-1D3;\n"
                                    "若选择的表元为C8,则等价于C8-@-1D8.\n"
                                    "也可以写为self()-@-1D$"));
  auto *form = new QFormLayout;
  form->addRow(gbk::ToQString("调整公式:"), fadjustExp);
  form->addRow(Note);
  units::forms::LayOutFormDialog(*this, form);
  resize(420, 240);
}

std::string TfrmAdjustCellValue::Text() const {
  return gbk::FromQString(fadjustExp->currentText());
}

void TfrmAdjustCellValue::accept() {
  // An empty refusal means the text is acceptable. Returning before QDialog::accept keeps the
  // window open with the text as typed.
  const std::string refusal = AdjustTextRefusal(Text());
  if (!refusal.empty()) {
    common::widgets::ShowMessageBox(refusal, "错误", lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  QDialog::accept();
}

} // namespace totals
