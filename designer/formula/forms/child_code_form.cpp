/*
 * Runs a dialog that works directly on the caller's vector of lines. The constructor turns line i
 * into list row i and records the longest code; OK checks the digit settings against that length
 * and then cuts the vector down to the selected rows. The split is read from the buttons and boxes
 * when asked for, so ChooseChildCodes can take it after the dialog has closed. On cancel neither
 * the lines nor the split is written.
 */
#include "designer/formula/forms/child_code_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::formula::forms {

Tgetchildcodefrom::Tgetchildcodefrom(std::vector<std::string> &lines, QWidget *parent)
    : QDialog(parent), lines_(lines) {
  setWindowTitle(gbk::ToQString(LowerUnitsCaption));
  List = new QTreeWidget(this);
  List->setHeaderLabels({gbk::ToQString("单位代码"), gbk::ToQString("单位名称")});
  List->setColumnWidth(0, 80);
  List->setColumnWidth(1, 120);
  List->setRootIsDecorated(false);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A line is code, tab, name: "0101\tNorth" gives "0101" and "North". Without a tab the whole
  // line is the code and the name is empty.
  for (const std::string &line : lines) {
    const std::size_t tab = line.find('\t');
    const std::string code = line.substr(0, tab);
    longest_ = std::max(longest_, code.size());
    List->addTopLevelItem(new QTreeWidgetItem(
        {gbk::ToQString(code),
         gbk::ToQString(tab == std::string::npos ? std::string() : line.substr(tab + 1))}));
  }
  auto *group = new QGroupBox(gbk::ToQString("分列类型"), this);
  auto *grid = new QGridLayout(group);
  const char *captions[] = {"全部代码", "左边", "右边", "从"};
  for (int i = 0; i < 4; ++i) {
    Types[static_cast<std::size_t>(i)] = new QRadioButton(gbk::ToQString(captions[i]), group);
    grid->addWidget(Types[static_cast<std::size_t>(i)], i, 0);
    connect(Types[static_cast<std::size_t>(i)], &QRadioButton::toggled, this,
            [this] { TypeChanged(); });
  }
  const auto spin = [group] {
    auto *box = new QSpinBox(group);
    box->setRange(1, 18);
    box->setValue(1);
    return box;
  };
  LeftEdit = spin();
  RightEdit = spin();
  FromEdit = spin();
  ToEdit = spin();
  grid->addWidget(LeftEdit, 1, 1);
  grid->addWidget(RightEdit, 2, 1);
  grid->addWidget(FromEdit, 3, 1);
  grid->addWidget(ToEdit, 3, 2);
  // Checking a button runs TypeChanged, which uses the four number boxes, so this must come after
  // they are created.
  Types[0]->setChecked(true);
  auto *ok = new QPushButton(gbk::ToQString("确定"), this);
  auto *cancel = new QPushButton(gbk::ToQString("取消"), this);
  connect(ok, &QPushButton::clicked, this, &Tgetchildcodefrom::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(List);
  layout->addWidget(group);
  layout->addLayout(buttons);
  TypeChanged();
}

// The button's index is the ListType. The four numbers are filled in whatever the type, so those
// of disabled boxes hold their last values.
TChildCodeSplit Tgetchildcodefrom::Split() const {
  TChildCodeSplit split;
  for (int i = 0; i < 4; ++i)
    if (Types[static_cast<std::size_t>(i)]->isChecked())
      split.ListType = i;
  split.Left = LeftEdit->value();
  split.Right = RightEdit->value();
  split.From = FromEdit->value();
  split.To = ToEdit->value();
  return split;
}

// Changing the choice can run this for the button going off and again for the one going on;
// deriving the state afresh makes the order harmless.
void Tgetchildcodefrom::TypeChanged() {
  const int type = Split().ListType;
  LeftEdit->setEnabled(type == 1);
  RightEdit->setEnabled(type == 2);
  FromEdit->setEnabled(type == 3);
  ToEdit->setEnabled(type == 3);
}

bool Tgetchildcodefrom::CheckDigits() {
  const std::string message = CheckChildCodeDigits(Split(), longest_);
  if (message.empty())
    return true;
  designer::common::ShowErrorTopmost(message);
  return false;
}

void Tgetchildcodefrom::KeepSelected() {
  std::vector<std::string> kept;
  for (int i = 0; i < List->topLevelItemCount(); ++i)
    if (List->topLevelItem(i)->isSelected())
      kept.push_back(lines_[static_cast<std::size_t>(i)]);
  if (!kept.empty())
    lines_ = kept;
}

// The check comes first so that a refusal leaves the dialog open and the caller's lines uncut.
void Tgetchildcodefrom::accept() {
  if (!CheckDigits())
    return;
  KeepSelected();
  QDialog::accept();
}

bool ChooseChildCodes(std::vector<std::string> &lines, TChildCodeSplit &split, QWidget *parent) {
  Tgetchildcodefrom form(lines, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  split = form.Split();
  return true;
}

} // namespace designer::formula::forms
