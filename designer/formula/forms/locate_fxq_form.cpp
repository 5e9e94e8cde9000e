/*
 * Lets the user give an analysis area a new top left corner, by typing it or by clicking a cell.
 * Both ways end in the two spin boxes, which hold the row and column counted from 1, and accept
 * passes their values to RelocateArea. While the window exists it owns the hub's cell-pick
 * handler. The sheet and the area are held by reference and must outlive it.
 */
#include "designer/formula/forms/locate_fxq_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/formula/area_templates.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/model/model_grid.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::formula::forms {

TLocateFxqform::TLocateFxqform(taskmodel::TReport &sheet, taskmodel::TFXQ &area, QWidget *parent)
    : QDialog(parent), sheet_(sheet), area_(area) {
  setWindowTitle(gbk::ToQString("重定位分析区"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  startrowedit = new QSpinBox(this);
  // The spin box limits what it takes to 1 to 255, so a larger row from the area or a click is cut
  // to 255.
  startrowedit->setRange(1, 255);
  startrowedit->setValue(area.FxqRect.Top);
  startcoledit = new QLineEdit(this);
  startcoledit->setReadOnly(true);
  UpDown1 = new QSpinBox(this);
  UpDown1->setRange(1, 255);
  connect(UpDown1, &QSpinBox::valueChanged, this,
          [this](int col) { startcoledit->setText(gbk::ToQString(model::ColumnLetters(col))); });
  UpDown1->setValue(area.FxqRect.Left);
  // Needed for an area in column 1: the spin box already stands at 1, so setting 1 sends no
  // valueChanged and the letters would stay empty.
  startcoledit->setText(gbk::ToQString(model::ColumnLetters(area.FxqRect.Left)));
  auto *column = new QHBoxLayout;
  column->addWidget(startcoledit);
  column->addWidget(UpDown1);
  auto *fields = new QFormLayout;
  fields->addRow(gbk::ToQString("起始行:"), startrowedit);
  fields->addRow(gbk::ToQString("起始列:"), column);
  OkButton = new QPushButton(gbk::ToQString("确定"), this);
  CancelButton = new QPushButton(gbk::ToQString("取消"), this);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &TLocateFxqform::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  // A click on the area's sheet gives the new corner while the window is
  // open; the handler found before goes back when it closes.
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // Taken last and given back in the destructor, so windows that hold the handler at the same time
  // must close in reverse order of opening.
  previousPick_ = hub.OnCellsPicked;
  hub.SetCellPickHandler([this](taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) {
    if (ReportOfHubSheet(sheet) == &sheet_)
      CellPicked(model::CellNameOf(block.Row + 1, block.Col + 1));
  });
}

TLocateFxqform::~TLocateFxqform() {
  taskmodel::Messenger().SetCellPickHandler(std::move(previousPick_));
}

void TLocateFxqform::CellPicked(const std::string &name) {
  // Of a block only the part before the colon counts; without a colon, find gives npos and substr
  // keeps the whole name.
  const std::string first = name.substr(0, name.find(':'));
  if (first.find("->") != std::string::npos)
    return;
  // A name that finds no cell, or finds a head cell, leaves both values alone.
  if (const taskmodel::TCell *cell = sheet_.CellByRef(first); cell && !cell->IsHeadCell()) {
    // Cells count from 0 and the boxes from 1: Row 4 and Col 2 give 5 and 3. Setting the column
    // box also renews the letters.
    startrowedit->setValue(cell->Row + 1);
    UpDown1->setValue(cell->Col + 1);
  }
}

void TLocateFxqform::accept() {
  // A refused place keeps the window open with its values, so another corner can be tried.
  if (!RelocateArea(sheet_, area_, startrowedit->value(), UpDown1->value())) {
    designer::common::ShowErrorTopmost(AreaPlaceIllegalText);
    return;
  }
  QDialog::accept();
}

bool RelocateFxq(taskmodel::TReport &sheet, taskmodel::TFXQ &area, QWidget *parent) {
  TLocateFxqform form(sheet, area, parent);
  // Run modeless because the sheet has to stay clickable for picking the corner.
  return ::common::widgets::RunModelessDialog(form) == QDialog::Accepted;
}

} // namespace designer::formula::forms
