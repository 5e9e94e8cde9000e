/*
 * Asks for the kind and size of a new sheet and hands them back as a TNewSheetChoice. The icon
 * list has one row for each entry of offered_, in the same order, so a row number leads straight
 * to its kind. Choosing a kind may preset the row count, and a unit box rewrites the height or
 * width beside it. accept checks the four edits, and only after that does ChooseNewSheetKind read
 * them through Choice.
 */
#include "designer/model/forms/new_sheet_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_buttons.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::model::forms {

namespace {

QString ToQ(std::string_view text) {
  return gbk::ToQString(text);
}

QLineEdit *SizeEdit(QWidget *parent, const char *name, int value) {
  auto *edit = new QLineEdit(QString::number(value), parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

// "象素" or "厘米"; switching converts the edit's text, a text that does
// not convert stays.
QComboBox *UnitBox(QWidget *parent, const char *name, QLineEdit *edit) {
  auto *box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->addItems({ToQ("象素"), ToQ("厘米")});
  // Connected after the items are added: the first item makes index 0 current, and a handler
  // already in place would read the starting pixel number as centimetres.
  QObject::connect(box, &QComboBox::currentIndexChanged, edit, [edit](int unit) {
    const std::string text = gbk::FromQString(edit->text());
    // The text is still in the unit just left: on a switch to pixels (unit 0) it is read as
    // centimetres, on a switch to centimetres as pixels.
    const std::optional<int> pixels = SizeInPixels(text, unit == 0);
    if (!pixels)
      return;
    edit->setText(unit == 1 ? ToQ(PixelsToCentimetreText(*pixels)) : QString::number(*pixels));
  });
  return box;
}

} // namespace

TNewItemForm::TNewItemForm(bool mayChangeDb, QWidget *parent)
    : QDialog(parent), offered_(OfferedSheetKinds(mayChangeDb)) {
  setObjectName(QStringLiteral("TNewItemForm"));
  setWindowTitle(ToQ("新建"));
  kinds_ = new QListWidget(this);
  kinds_->setObjectName(QStringLiteral("KindList"));
  kinds_->setViewMode(QListView::IconMode);
  for (const TNewSheetKind &kind : offered_) {
    auto *item = new QListWidgetItem(ToQ(kind.caption), kinds_);
    item->setToolTip(ToQ(std::string("新建") + kind.caption));
  }
  // The edits start from the struct's own defaults: 24 rows, 10 columns, height 22 and width 72,
  // both in pixels as the unit boxes start at pixels.
  const TNewSheetChoice defaults;
  rows_ = SizeEdit(this, "RowsEdit", defaults.Rows);
  cols_ = SizeEdit(this, "ColsEdit", defaults.Cols);
  rowHeight_ = SizeEdit(this, "RowHeightEdit", defaults.RowHeight);
  colWidth_ = SizeEdit(this, "ColWidthEdit", defaults.ColWidth);
  rowHeightUnit_ = UnitBox(this, "RowHeightUnit", rowHeight_);
  colWidthUnit_ = UnitBox(this, "ColWidthUnit", colWidth_);
  auto *sizes = new QFormLayout;
  sizes->addRow(ToQ("行数"), rows_);
  sizes->addRow(ToQ("列数"), cols_);
  auto *height = new QHBoxLayout;
  height->addWidget(rowHeight_);
  height->addWidget(rowHeightUnit_);
  sizes->addRow(ToQ("行高"), height);
  auto *width = new QHBoxLayout;
  width->addWidget(colWidth_);
  width->addWidget(colWidthUnit_);
  sizes->addRow(ToQ("列宽"), width);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(kinds_);
  layout->addLayout(sizes);
  ::common::widgets::AddOkCancelButtons(*this, *layout);
  connect(kinds_, &QListWidget::currentRowChanged, this, [this](int row) { KindChanged(row); });
  // accept is virtual, so a double click goes through the same size checks as OK.
  connect(kinds_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  // Must follow the connection above, so that KindChanged also runs for the first kind and sets
  // its preset and enabled edits.
  kinds_->setCurrentRow(0);
  kinds_->setFocus();
  resize(460, 380);
}

void TNewItemForm::KindChanged(int row) {
  if (row < 0 || row >= static_cast<int>(offered_.size()))
    return;
  const int kind = offered_[static_cast<std::size_t>(row)].kind;
  // A preset replaces the number in the row edit, even a typed one. A kind without a preset leaves
  // the text as the last kind or the clerk set it.
  if (const std::optional<int> preset = PresetRows(kind))
    rows_->setText(QString::number(*preset));
  const bool sized = kind != skListQuery;
  rows_->setEnabled(sized);
  cols_->setEnabled(sized);
}

// Starts from the caller's values and overwrites what can be read: with start.Rows at 24, a row
// text that is no number leaves 24. Without a current row the first kind is taken.
TNewSheetChoice TNewItemForm::Choice(TNewSheetChoice start) const {
  const int row = kinds_->currentRow() < 0 ? 0 : kinds_->currentRow();
  if (row < static_cast<int>(offered_.size()))
    start.Kind = offered_[static_cast<std::size_t>(row)].kind;
  auto take = [](const QLineEdit *edit, bool centimetres, int &value) {
    if (const std::optional<int> pixels = SizeInPixels(gbk::FromQString(edit->text()), centimetres))
      value = *pixels;
  };
  take(rows_, false, start.Rows);
  take(cols_, false, start.Cols);
  take(rowHeight_, rowHeightUnit_->currentIndex() == 1, start.RowHeight);
  take(colWidth_, colWidthUnit_->currentIndex() == 1, start.ColWidth);
  return start;
}

// Stops at the first edit that fails, in the order rows, columns, height, width, and keeps the
// dialog open.
void TNewItemForm::accept() {
  for (QLineEdit *edit : {rows_, cols_, rowHeight_, colWidth_}) {
    const bool count = edit == rows_ || edit == cols_;
    const bool centimetres = (edit == rowHeight_ && rowHeightUnit_->currentIndex() == 1) ||
                             (edit == colWidth_ && colWidthUnit_->currentIndex() == 1);
    const std::optional<int> value = SizeInPixels(gbk::FromQString(edit->text()), centimetres);
    // Counts of 1 and 255 pass, 0 and 256 do not. Height and width are tested after conversion, so
    // they must come to at least one pixel and have no upper limit here.
    if (!value || (count && (*value < 1 || *value > 255)) || (!count && *value < 1)) {
      ::common::widgets::ShowMessageBox(BadSheetSizeText, "错误",
                                        lib::MB_OK | lib::MB_ICONERROR | lib::MB_TOPMOST, this);
      edit->setFocus();
      edit->selectAll();
      return;
    }
  }
  QDialog::accept();
}

bool ChooseNewSheetKind(bool mayChangeDb, TNewSheetChoice &choice, QWidget *parent) {
  TNewItemForm form(mayChangeDb, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // The choice serves as input and output: its values fill in for unreadable texts, and a cancel
  // leaves it untouched.
  choice = form.Choice(choice);
  return true;
}

} // namespace designer::model::forms
