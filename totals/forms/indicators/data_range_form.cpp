/*
 * Edits value ranges on a working copy, settings_, and writes them to the caller's selection only
 * on OK. Row i of the list stands for settings_.Items[i], and that match holds the window
 * together. Ticks and mode live in the widgets until Take copies them back, while Fill rebuilds
 * the rows from the copy. So each change to the items runs in the order Take, change, Fill.
 */
#include "totals/forms/indicators/data_range_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "units/forms/dialog_layout.h"

namespace totals {

namespace {

QString RangeText(const std::string &text) {
  return gbk::ToQString(text);
}

void ShowRangeError(const std::string &text, QWidget *owner) {
  common::widgets::ShowMessageBox(text, "错误", lib::MB_OK | lib::MB_ICONERROR, owner);
}

} // namespace

TFrmEditZbDataRange::TFrmEditZbDataRange(const std::string &reference, const std::string &caption,
                                         const std::string &range, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(RangeText(DataRangeEditCaption));
  EdtZb = new QLineEdit(RangeText(reference), this);
  // The indicator can be typed only for a new range: AddRange passes an empty reference, EditRange
  // the item's full name, which locks the box.
  EdtZb->setEnabled(reference.empty());
  EdtName = new QLineEdit(RangeText(caption), this);
  EdtRange = new QLineEdit(RangeText(range), this);
  auto *form = new QFormLayout;
  form->addRow(RangeText("指    标："), EdtZb);
  form->addRow(RangeText("指 标 名："), EdtName);
  form->addRow(RangeText("指标范围："), EdtRange);
  units::forms::LayOutFormDialog(*this, form);
  resize(360, 150);
}

void TFrmEditZbDataRange::accept() {
  // The text is trimmed before the test, so an indicator of blanks alone is refused like an empty
  // one.
  if (rtl::Trim(gbk::FromQString(EdtZb->text())).empty()) {
    ShowRangeError(RangeIndicatorEmptyText, this);
    return;
  }
  QDialog::accept();
}

// The settings are taken by value and moved in, but the selection is kept by reference, so it must
// outlive the window.
TFrmZbDataRangeSet::TFrmZbDataRangeSet(TDataRangeSettings settings, calc::TDataRangeSelect &select,
                                       QWidget *parent)
    : QDialog(parent), settings_(std::move(settings)), select_(select) {
  setWindowTitle(RangeText(DataRangeSetCaption));
  List = new QTreeWidget(this);
  List->setRootIsDecorated(false);
  List->setHeaderLabels({RangeText("指标"), RangeText("取值范围"), RangeText("指标全名")});
  List->header()->resizeSection(0, 160);
  List->header()->resizeSection(1, 160);
  connect(List, &QTreeWidget::itemDoubleClicked, this, [this] { EditRange(); });
  BtnAdd = new QPushButton(RangeText("增加"), this);
  BtnEdit = new QPushButton(RangeText("修改"), this);
  BtnDelete = new QPushButton(RangeText("删除"), this);
  auto *all = new QPushButton(RangeText("全选"), this);
  auto *none = new QPushButton(RangeText("全不选"), this);
  connect(BtnAdd, &QPushButton::clicked, this, [this] { AddRange(); });
  connect(BtnEdit, &QPushButton::clicked, this, [this] { EditRange(); });
  connect(BtnDelete, &QPushButton::clicked, this, [this] { DeleteRange(); });
  // Take runs first so that CheckAll has the last word on the ticks; Fill then shows them.
  auto checkAll = [this](bool on) {
    Take();
    settings_.CheckAll(on);
    Fill();
  };
  connect(all, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
  connect(none, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
  auto *buttons = new QVBoxLayout;
  for (QPushButton *button : {BtnAdd, BtnEdit, BtnDelete, all, none})
    buttons->addWidget(button);
  buttons->addStretch();
  auto *top = new QHBoxLayout;
  top->addWidget(List, 1);
  top->addLayout(buttons);

  auto *mode = new QGroupBox(this);
  TakesPart = new QCheckBox(RangeText("取值范围参与审核"), mode);
  Logical = new QRadioButton(RangeText("逻辑审核"), mode);
  Reasonable = new QRadioButton(RangeText("合理性审核"), mode);
  TakesPart->setChecked(settings_.TakesPart);
  (settings_.Logical ? Logical : Reasonable)->setChecked(true);
  auto enable = [this] {
    Logical->setEnabled(TakesPart->isChecked());
    Reasonable->setEnabled(TakesPart->isChecked());
  };
  connect(TakesPart, &QCheckBox::toggled, this, enable);
  // Called once by hand because setChecked ran before the connect, so the toggled signal has not
  // yet set the radio buttons' state. Disabling them keeps their choice, which Take still reads.
  enable();
  auto *modeLayout = new QHBoxLayout(mode);
  modeLayout->addWidget(TakesPart);
  modeLayout->addWidget(Logical);
  modeLayout->addWidget(Reasonable);
  modeLayout->addStretch();

  auto *form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(top);
  form->addRow(mode);
  units::forms::LayOutFormDialog(*this, form);
  Fill();
  resize(640, 400);
}

// Adds the rows in the order of Items, which Take, EditRange and DeleteRange rely on when they use
// a row number as an index. Ticks not yet taken are lost here.
void TFrmZbDataRangeSet::Fill() {
  List->clear();
  for (const TDataRangeItem &item : settings_.Items) {
    auto *row = new QTreeWidgetItem(
        List, {RangeText(item.Caption), RangeText(item.Range), RangeText(item.FullName)});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, item.Checked ? Qt::Checked : Qt::Unchecked);
  }
}

// The ticks and the mode from the widgets.
void TFrmZbDataRangeSet::Take() {
  // Indexes Items by row without a bounds check, so it may run only while the list has no more
  // rows than Items.
  for (int i = 0; i < List->topLevelItemCount(); ++i)
    settings_.Items[static_cast<std::size_t>(i)].Checked =
        List->topLevelItem(i)->checkState(0) == Qt::Checked;
  settings_.TakesPart = TakesPart->isChecked();
  settings_.Logical = Logical->isChecked();
}

// More than a getter: it pulls the ticks and the mode from the widgets first, so the result
// matches what the window shows.
const TDataRangeSettings &TFrmZbDataRangeSet::Settings() {
  Take();
  return settings_;
}

void TFrmZbDataRangeSet::AddRange() {
  TFrmEditZbDataRange edit({}, {}, {}, this);
  if (common::widgets::RunDialog(edit) != QDialog::Accepted)
    return;
  // Keeps the ticks made since the last Fill, which would otherwise be overwritten by the rebuild
  // below.
  Take();
  try {
    settings_.Add(gbk::FromQString(edit.EdtZb->text()), gbk::FromQString(edit.EdtRange->text()));
  } catch (const rtl::Exception &e) {
    ShowRangeError(e.Message, this);
    return;
  }
  Fill();
}

void TFrmZbDataRangeSet::EditRange() {
  // With no current item the index is -1, and the command does nothing.
  const int row = List->indexOfTopLevelItem(List->currentItem());
  if (row < 0)
    return;
  Take();
  // This reference is held while the editor is open, so Items must not grow or shrink before the
  // new range is stored.
  TDataRangeItem &item = settings_.Items[static_cast<std::size_t>(row)];
  TFrmEditZbDataRange edit(item.FullName, item.Caption, item.Range, this);
  if (common::widgets::RunDialog(edit) != QDialog::Accepted)
    return;
  item.Range = gbk::FromQString(edit.EdtRange->text());
  Fill();
}

void TFrmZbDataRangeSet::DeleteRange() {
  const int row = List->indexOfTopLevelItem(List->currentItem());
  if (row < 0)
    return;
  // Must come before the erase, while rows and items still match. With three rows and one erased,
  // Items has two entries, and a Take before Fill would reach index 2, past the end.
  Take();
  settings_.Items.erase(settings_.Items.begin() + row);
  Fill();
}

void TFrmZbDataRangeSet::accept() {
  try {
    // Settings takes the widgets' state before Apply writes it to the caller's selection. An
    // exception from Apply is shown and leaves the window open.
    Settings().Apply(select_);
  } catch (const rtl::Exception &e) {
    ShowRangeError(e.Message, this);
    return;
  }
  QDialog::accept();
}

// The selection is passed twice: once to build the working copy, once as the target that OK writes
// to.
bool EditZbDataRanges(taskmodel::TTask &task, calc::TDataRangeSelect &select, QWidget *parent) {
  TFrmZbDataRangeSet form(TDataRangeSettings(task, select), select, parent);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace totals
