/*
 * Shows the extension values of a sheet or of the task in a property grid and writes edits back
 * only after the save question is answered Yes. The constructor builds the rows, the grid's change
 * callback marks the edited ones, and CloseQuery hands them to the store. EditExtensionValues runs
 * the dialog and turns its outcome into the sheet's modified mark.
 */
#include "designer/editor/report_add_props.h"

#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/grids/property_view.h"
#include "designer/common/design_boxes.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace designer::editor {

TReportAddProps::TReportAddProps(model::TRPForm &sheet, std::string level, QWidget *parent)
    : QDialog(parent), sheet_(sheet), level_(std::move(level)) {
  const bool task = level_ == surface::TaskLevel;
  setWindowTitle(gbk::ToQString(task ? "任务扩展属性" : "报表扩展属性"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
  if (sheet.Project())
    surface::ReadTaskDeclarations(*sheet.Project(), declarations_);
  // The rows are built from the declarations, so these are read first; without a project they stay
  // empty.
  rows_ = surface::ExtensionRows(sheet, level_, declarations_);

  auto *layout = new QVBoxLayout(this);
  view_ = new controls::TPropertyView(this);
  view_->setColumnWidth(0, 120);
  view_->setColumnWidth(1, 157);
  for (const surface::TExtensionRow &row : rows_)
    view_->AddProperty(row.Caption, row.Name, row.ReadOnly ? "ReadOnly" : row.Type, row.Value,
                       row.List);
  view_->SetOnValueChanged(
      [this](controls::TPropertyView &, const std::string &name, std::string &value, bool &) {
        modified_ = true;
        // The loop does not stop at the first match, so rows that share a name all take the value.
        for (surface::TExtensionRow &row : rows_)
          if (row.Name == name) {
            row.Value = value;
            row.Changed = true;
          }
      });
  layout->addWidget(view_);
  resize(300, 360);
}

TReportAddProps::~TReportAddProps() = default;

bool TReportAddProps::CloseQuery() {
  // Comes before the test of modified_, because a commit can still set it through the change
  // callback.
  view_->CommitValue();
  // Without an edit no question is asked and unchanged_ stays true, so EditExtensionValues returns
  // false.
  if (!modified_)
    return true;
  const std::string question = level_ == surface::TaskLevel ? "任务某些扩展属性已修改,要保存吗?"
                                                            : "报表某些扩展属性已修改,要保存吗?";
  const int answer = common::AskTopmost(question, "确定?", lib::MB_YESNOCANCEL, this);
  if (answer == lib::IDCANCEL)
    return false;
  if (answer == lib::IDYES)
    surface::StoreExtensionRows(sheet_, level_, declarations_, rows_);
  unchanged_ = false;
  return true;
}

// Escape and the close button come here too.
void TReportAddProps::reject() {
  if (CloseQuery())
    QDialog::reject();
}

bool EditExtensionValues(model::TRPForm &sheet, const std::string &level, QWidget *parent) {
  std::unique_ptr<TReportAddProps> form;
  // Only the construction is guarded: it reads the declarations and builds the rows.
  try {
    form = std::make_unique<TReportAddProps>(sheet, level, parent);
  } catch (const rtl::Exception &e) {
    common::ShowErrorTopmost(e.Message);
    return false;
  }
  ::common::widgets::RunModelessDialog(*form);
  if (form->Unchanged())
    return false;
  sheet.SetModified(true);
  return true;
}

} // namespace designer::editor
