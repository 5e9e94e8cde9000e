/*
 * Asks for a start and a count of rows or columns and has the grid insert or delete them. Both
 * boxes are parsed again at every change, and OK is enabled only while both give a number above 0.
 * The same parsing supplies the values once the dialog is accepted, so what enabled OK is what the
 * grid receives. The outcome goes back to the caller through the count.
 */
#include "designer/editor/add_del_form.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/common/cell_names.h"
#include "designer/model/model_grid.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace designer::editor {

namespace {

// A whole number above 0; 0 otherwise.
int NumberOf(const std::string &text) {
  // Text that does not convert becomes 0 and a negative number is raised to 0, so one test, above
  // 0, covers both.
  return std::max(0, rtl::StrToIntDef(text, 0));
}

} // namespace

int ParseLineStart(const std::string &typed, bool columns) {
  const std::string text = rtl::Trim(typed);
  // Digits are tried first for both kinds. Rows end here even with 0; columns go on to the
  // letters.
  if (const int number = NumberOf(text); number > 0 || !columns)
    return number;
  // Three letters or more are refused before any conversion.
  if (text.empty() || text.size() > 2)
    return 0;
  for (const char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return 0;
  // "ab" becomes "AB", column 28; "a1" and "-3" were already turned away by the letter test.
  return common::ColumnNumber(rtl::UpperCase(text));
}

TAddDelForm::TAddDelForm(int kind, int start, int count, QWidget *parent)
    : QDialog(parent), columns_(kind == adAddCols || kind == adDeleteCols) {
  const bool add = kind == adAddRows || kind == adAddCols;
  const char *what = columns_ ? "列" : "行";
  setWindowTitle(gbk::ToQString(std::string(add ? "增加" : "删除") + what));
  // CustomizeWindowHint switches off the default title bar buttons, leaving the title alone.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  // Columns are shown as letters, which ParseLineStart reads back.
  start_ = new QLineEdit(
      gbk::ToQString(columns_ ? common::ColumnLetters(start) : std::to_string(start)), this);
  count_ = new QLineEdit(QString::number(count), this);
  form->addRow(gbk::ToQString(std::string("起始") + what + ":"), start_);
  form->addRow(gbk::ToQString(std::string(add ? "增加" : "删除") + what + "数:"), count_);
  layout->addLayout(form);
  // Only an insertion asks on which side.
  if (add) {
    auto *side = new QGroupBox(this);
    auto *sideLayout = new QHBoxLayout(side);
    before_ = new QRadioButton(gbk::ToQString("前"), side);
    auto *after = new QRadioButton(gbk::ToQString("后"), side);
    // The two buttons exclude each other because they share the parent `side`; insertion after the
    // line is the preset.
    after->setChecked(true);
    sideLayout->addWidget(before_);
    sideLayout->addWidget(after);
    layout->addWidget(side);
  }
  auto *buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(gbk::ToQString("确定"), QDialogButtonBox::AcceptRole);
  ok_->setDefault(true);
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(start_, &QLineEdit::textChanged, this, [this] { Check(); });
  connect(count_, &QLineEdit::textChanged, this, [this] { Check(); });
  // The boxes were filled before their signals were connected, so the first state of OK is set
  // here.
  Check();
}

int TAddDelForm::Start() const {
  return ParseLineStart(gbk::FromQString(start_->text()), columns_);
}

int TAddDelForm::Count() const {
  return NumberOf(rtl::Trim(gbk::FromQString(count_->text())));
}

bool TAddDelForm::Before() const {
  // A deletion has no such button; before_ is then null and the answer is false.
  return before_ && before_->isChecked();
}

void TAddDelForm::Check() {
  ok_->setEnabled(Start() > 0 && Count() > 0);
}

void ShowAddDelDialog(int kind, int &start, int &count, model::TRPdatagrid &grid, bool &before,
                      QWidget *parent) {
  TAddDelForm form(kind, start, count, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted) {
    // A cancel leaves start and before as the caller passed them.
    count = 0;
    return;
  }
  start = form.Start();
  count = form.Count();
  before = form.Before();
  // The grid is called only with both numbers above 0.
  bool done = start > 0 && count > 0;
  if (done) {
    switch (kind) {
    case adAddRows:
      done = grid.InsertRows(start, count, before);
      break;
    case adDeleteRows:
      done = grid.DeleteRows(start, count);
      break;
    case adAddCols:
      done = grid.InsertCols(start, count, before);
      break;
    default:
      done = grid.DeleteCols(start, count);
      break;
    }
  }
  // Count turns -1 both for numbers that fail the test and for a grid operation that returned
  // false; start and before keep the values from the dialog.
  if (!done)
    count = -1;
}

} // namespace designer::editor
