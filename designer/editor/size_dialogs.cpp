/*
 * Builds and runs two dialogs that keep sizes in points and in centimetres in step. The one-value
 * dialog converts when a box loses the focus and once more in accept(), remembering which box was
 * typed in last so that a pending centimetre entry becomes points before the result is read. The
 * new-sheet dialog converts while the user types in the focused box and keeps its OK button
 * disabled as long as a value is refused. Both hand back points; centimetres are only another way
 * of entering them.
 */
#include "designer/editor/size_dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/dialog_parts.h"
#include "designer/surface/size_units.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"

namespace designer::editor {

using gbk::FromQString;
using gbk::ToQString;

namespace {

// Limits the arrows' counter only; typed text is judged by IsPointsText instead.
constexpr int MaxUpDown = 1000;

} // namespace

// The boxes get their starting texts before the change and focus handlers are attached, so filling
// them neither counts as typing nor starts a check.
TInputStringDlg::TInputStringDlg(const std::string &caption, const std::string &prompt,
                                 const std::string &initial, int maxLength, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), prompt_(prompt) {
  setWindowTitle(ToQString(caption));
  auto *group = new QGroupBox(this);
  auto *grid = new QGridLayout(group);
  grid->addWidget(new QLabel(ToQString(surface::PointsLabel(prompt)), group), 0, 0, 1, 2);
  grid->addWidget(new QLabel(ToQString(surface::CmLabel(prompt)), group), 0, 2);
  points_ = new QLineEdit(group);
  points_->setObjectName("points");
  // A length of 0 or less from the caller still leaves room for one character.
  points_->setMaxLength(std::max(1, maxLength));
  auto *up = new QToolButton(group);
  up->setArrowType(Qt::UpArrow);
  auto *down = new QToolButton(group);
  down->setArrowType(Qt::DownArrow);
  auto *arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  arrows->addWidget(up);
  arrows->addWidget(down);
  cm_ = new QLineEdit(group);
  cm_->setObjectName("centimetres");
  grid->addWidget(points_, 1, 0);
  grid->addLayout(arrows, 1, 1);
  grid->addWidget(cm_, 1, 2);
  ok_ = CaptionButton("确定", this);
  auto *cancel = CaptionButton("取消", this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);

  // The counter needs a number in range whatever the text is: "1500" starts it at 1000, and text
  // that is no integer starts it at 0. The box itself gets the text, not the counter.
  position_ = std::clamp(rtl::StrToIntDef(initial, 0), 0, MaxUpDown);
  points_->setText(ToQString(initial));
  int value = 0;
  // An initial text refused as points leaves the centimetres empty.
  if (surface::IsPointsText(initial, &value))
    cm_->setText(ToQString(surface::PointsToCmText(value)));
  points_->installEventFilter(this);
  cm_->installEventFilter(this);
  for (QLineEdit *box : {points_, cm_})
    connect(box, &QLineEdit::textChanged, this, [this, box] {
      // Conversions written by SetOther raise textChanged too; syncing_ keeps them from being
      // taken for the user's entry.
      if (!syncing_)
        lastTyped_ = box;
    });
  connect(up, &QToolButton::clicked, this, [this] { StepPoints(1); });
  connect(down, &QToolButton::clicked, this, [this] { StepPoints(-1); });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ok_->setDefault(true);
  points_->setFocus();
}

// Moves the counter and writes both boxes from it. At 1000 a step up, and at 0 a step down, leaves
// the counter where it is.
void TInputStringDlg::StepPoints(int step) {
  position_ = std::clamp(position_ + step, 0, MaxUpDown);
  // Set directly rather than through SetOther, so a step that changes the text counts as typing in
  // the points box, and accept() will not convert an older centimetre entry over it.
  points_->setText(ToQString(rtl::IntToStr(position_)));
  SetOther(cm_, surface::PointsToCmText(position_));
}

// textChanged is delivered inside setText, so the flag has to cover just this one call.
void TInputStringDlg::SetOther(QLineEdit *box, const std::string &text) {
  syncing_ = true;
  box->setText(ToQString(text));
  syncing_ = false;
}

// Returns the points text as it stands, without a check of its own; accept() has already run
// CheckPoints on it when the dialog closes with OK.
std::string TInputStringDlg::Result() const {
  return FromQString(points_->text());
}

// Focus changes before the first showing start no check, because eventFilter waits for shown_.
void TInputStringDlg::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  shown_ = true;
}

bool TInputStringDlg::CheckPoints() {
  int value = 0;
  if (surface::IsPointsText(FromQString(points_->text()), &value)) {
    // The centimetres are rewritten from the points on each passed check, so the two boxes agree
    // afterwards whichever was typed in.
    SetOther(cm_, surface::PointsToCmText(value));
    return true;
  }
  Refocus(points_);
  common::ShowErrorTopmost(surface::PointsErrorText(prompt_));
  return false;
}

// Turns the centimetres into whole points and writes them to the points box, the one the result is
// taken from.
bool TInputStringDlg::CheckCm() {
  double value = 0;
  if (surface::IsCmText(FromQString(cm_->text()), &value)) {
    SetOther(points_, rtl::IntToStr(surface::CmToPoints(value)));
    // The entry has now reached the points box; clearing the mark keeps accept() from converting
    // it a second time.
    lastTyped_ = nullptr;
    return true;
  }
  Refocus(cm_);
  common::ShowErrorTopmost(surface::CmErrorText(prompt_));
  return false;
}

// Selects the whole text so that the next key replaces the refused value.
void TInputStringDlg::Refocus(QLineEdit *box) {
  // The other box, left for this one, is not checked on the way back.
  refocusing_ = true;
  box->selectAll();
  box->setFocus();
  refocusing_ = false;
}

// Runs the check of the box being left and passes the event on. The check's result is not needed
// here, since a failed check has already moved the focus back itself.
bool TInputStringDlg::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusOut && shown_ && !refocusing_) {
    if (watched == points_)
      CheckPoints();
    else if (watched == cm_)
      CheckCm();
  }
  return QDialog::eventFilter(watched, event);
}

// Enter presses the default button without taking the focus from the box, so the check on leaving
// may not have run yet; both checks are therefore made here, centimetres first.
void TInputStringDlg::accept() {
  // A value typed into the centimetres box reaches the points box when
  // that box is left, which comes before the button takes effect; the
  // points box's check then rewrites the centimetres.
  if (lastTyped_ == cm_ && !CheckCm())
    return;
  if (!CheckPoints())
    return;
  QDialog::accept();
}

// On cancel `result` keeps the caller's value.
bool InputSizeDialog(const std::string &caption, const std::string &prompt,
                     const std::string &initial, int maxLength, std::string &result) {
  TInputStringDlg dialog(caption, prompt, initial, maxLength);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  result = dialog.Result();
  return true;
}

TSetNewRPForm::TSetNewRPForm(int rows, int cols, int rowHeight, int colWidth, bool variableLength,
                             bool infoTable, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(ToQString(infoTable ? "信息表行列属性" : "表样行列"));
  auto *grid = new QGridLayout;
  // Each pair takes two grid columns, label then box: col 1 puts its label in column 2 and its box
  // in column 3.
  auto box = [this, grid](const char *label, const char *name, int row, int col) {
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    grid->addWidget(new QLabel(ToQString(label), this), row, col * 2);
    grid->addWidget(edit, row, col * 2 + 1);
    edit->installEventFilter(this);
    return edit;
  };
  Row = box("行数：", "Row", 0, 0);
  Col = box("列数：", "Col", 0, 1);
  RowH = box("行高(点数)", "RowH", 1, 0);
  ColW = box("列宽(点数)", "ColW", 1, 1);
  RowHMM = box("行高（厘米）", "RowHMM", 2, 0);
  ColWMM = box("列宽（厘米）", "ColWMM", 2, 1);
  TotalRow = new QCheckBox(ToQString("变长表带合计行"), this);
  // Where it is disabled the box stays unchecked, so the caller reads false.
  TotalRow->setEnabled(variableLength);
  grid->addWidget(TotalRow, 3, 0, 1, 4);
  OkButton = CaptionButton("确定", this);
  auto *cancel = CaptionButton("取消", this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  Row->setText(ToQString(rtl::IntToStr(rows)));
  Col->setText(ToQString(rtl::IntToStr(cols)));
  RowH->setText(ToQString(rtl::IntToStr(rowHeight)));
  ColW->setText(ToQString(rtl::IntToStr(colWidth)));
  // Fills the centimetre boxes from the points; a size refused as points leaves its centimetre box
  // empty without setting badCm_.
  for (auto [points, cm] : {std::pair{RowH, RowHMM}, std::pair{ColW, ColWMM}}) {
    int value = 0;
    const bool ok = surface::IsPointsText(FromQString(points->text()), &value);
    cm->setText(ok ? ToQString(surface::PointsToCmText(value)) : QString());
  }
  // The handlers are not connected yet, so the button's first state has to be set by hand.
  UpdateOk();

  for (QLineEdit *count : {Row, Col})
    connect(count, &QLineEdit::textChanged, this, [this, count] { CountChanged(count); });
  connect(RowH, &QLineEdit::textChanged, this, [this] { PointsChanged(RowH, RowHMM); });
  connect(ColW, &QLineEdit::textChanged, this, [this] { PointsChanged(ColW, ColWMM); });
  connect(RowHMM, &QLineEdit::textChanged, this, [this] { CmChanged(RowHMM, RowH); });
  connect(ColWMM, &QLineEdit::textChanged, this, [this] { CmChanged(ColWMM, ColW); });
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// "确定" needs every box right at once: a box typed right again must not
// let another one's wrong value through.
void TSetNewRPForm::UpdateOk() {
  // The centimetre boxes take part only through badCm_, a single flag holding the verdict on the
  // latest typing in either of them; typing in a points box clears it.
  OkButton->setEnabled(!badCm_ && BoxAccepted(Row) && BoxAccepted(Col) && BoxAccepted(RowH) &&
                       BoxAccepted(ColW));
}

bool TSetNewRPForm::BoxAccepted(QLineEdit *box) const {
  const std::string text = FromQString(box->text());
  if (box == Row || box == Col)
    return surface::NewSheetCountAccepted(text);
  if (box == RowH || box == ColW)
    return surface::NewSheetSizeAccepted(text);
  return !badCm_;
}

// Runs on every change of a count, typed or not, and brings the focus to the box whose count is
// refused.
void TSetNewRPForm::CountChanged(QLineEdit *box) {
  UpdateOk();
  if (!BoxAccepted(box))
    box->setFocus();
}

// Follows only the box that has the focus, so text set by code starts no conversion. Points that
// are refused leave the old centimetres standing, and BoxAccepted then keeps OK disabled.
void TSetNewRPForm::PointsChanged(QLineEdit *points, QLineEdit *cm) {
  if (!points->hasFocus())
    return;
  int value = 0;
  if (surface::IsPointsText(FromQString(points->text()), &value)) {
    const QSignalBlocker quiet(cm);
    cm->setText(ToQString(surface::PointsToCmText(value)));
  }
  badCm_ = false;
  UpdateOk();
}

// The mirror of PointsChanged. Signals are blocked while the points are written, so UpdateOk must
// be called here; centimetres that read well but convert to a refused size still keep OK disabled.
void TSetNewRPForm::CmChanged(QLineEdit *cm, QLineEdit *points) {
  if (!cm->hasFocus())
    return;
  double value = 0;
  badCm_ = !surface::IsCmText(FromQString(cm->text()), &value);
  if (!badCm_) {
    const QSignalBlocker quiet(points);
    points->setText(ToQString(rtl::IntToStr(surface::CmToPoints(value))));
  }
  UpdateOk();
}

bool TSetNewRPForm::eventFilter(QObject *watched, QEvent *event) {
  // The event type is tested first because the boxes are filtered from their creation, before
  // OkButton exists.
  if (event->type() == QEvent::FocusOut && !OkButton->isEnabled()) {
    auto *box = qobject_cast<QLineEdit *>(watched);
    // A centimetre box holds the focus only for its own unreadable text, not for a converted size
    // that is refused.
    const bool cmBox = box == RowHMM || box == ColWMM;
    if (box && (cmBox ? badCm_ : !BoxAccepted(box)))
      box->setFocus();
  }
  return QDialog::eventFilter(watched, event);
}

// The caller's values are written only after OK; `totalRow` may be null when the answer is not
// wanted.
bool ShowSheetSizeDialog(int &rows, int &cols, int &rowHeight, int &colWidth, bool variableLength,
                         bool infoTable, bool *totalRow) {
  TSetNewRPForm dialog(rows, cols, rowHeight, colWidth, variableLength, infoTable);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  // "确定" is enabled only while the boxes hold integers.
  rows = rtl::StrToIntDef(FromQString(dialog.Row->text()), rows);
  cols = rtl::StrToIntDef(FromQString(dialog.Col->text()), cols);
  rowHeight = rtl::StrToIntDef(FromQString(dialog.RowH->text()), rowHeight);
  colWidth = rtl::StrToIntDef(FromQString(dialog.ColW->text()), colWidth);
  if (totalRow)
    *totalRow = dialog.TotalRow->isChecked();
  return true;
}

} // namespace designer::editor
