/*
 * Shows a grouping basis in one of three ways of grouping and passes the user's changes to
 * TGroupBasisModel. Handlers that change the model call StoreModel first, let the model work out
 * what follows, and then redraw with ShowModel or ShowPreview. loading_ is set while ShowModel
 * fills the boxes, so that the signals this sets off don't store half-filled boxes back. The
 * formula buttons end in the same steps as typing, and accept closes the dialog only when the
 * model returns no message.
 */
#include "analysis/forms/group_basis_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"

namespace analysis::forms {

namespace {

QString GroupText(const std::string &text) {
  return gbk::ToQString(text);
}

// Sample texts for the help label. Segments and display texts pair up by position, so (0,100] goes
// with the second text; by the label's rule it leaves out 0 and takes in 100.
constexpr const char *SampleSegments = "(-~,0](0,100](100,1000](1000,~)";
constexpr const char *SampleDisplays = "[小于０][0到100][100到1000][大于1000]";

} // namespace

TfrmEditGroupdefCell::TfrmEditGroupdefCell(TGroupBasisModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(GroupText(GroupBasisCaption));
  auto *expBox = new QGroupBox(GroupText(GroupBasisExpCaption), this);
  SelectExpEdit = new QLineEdit(expBox);
  SelectExpButton = new QToolButton(expBox);
  SelectExpButton->setText(QStringLiteral("..."));
  auto *expRow = new QHBoxLayout(expBox);
  expRow->addWidget(SelectExpEdit, 1);
  expRow->addWidget(SelectExpButton);

  auto *typeBox = new QGroupBox(GroupText("设置"), this);
  auto *typeRow = new QHBoxLayout(typeBox);
  auto *typeGroup = new QButtonGroup(typeBox);
  // The order is binding: button i, page i of Pages and Grouptype i belong together, 0 for code
  // groups, 1 for segments and 2 for the custom text. A new kind needs its button and its page at
  // the same position.
  for (const char *word : {"使用代码组", "数值型分段", "自定义"}) {
    auto *button = new QRadioButton(GroupText(word), typeBox);
    typeGroup->addButton(button);
    typeRow->addWidget(button);
    TypeButtons.push_back(button);
  }

  Pages = new QStackedWidget(this);
  auto *codePage = new QGroupBox(GroupText("代码组"), this);
  CodeNameComboBox = new QComboBox(codePage);
  // Editable, so the name may be one that the list doesn't hold; StoreModel therefore reads the
  // text and not the index.
  CodeNameComboBox->setEditable(true);
  FiledsCombobox = new QComboBox(codePage);
  TreeView1 = new QTreeWidget(codePage);
  TreeView1->setHeaderHidden(true);
  auto *codeForm = new QFormLayout(codePage);
  codeForm->addRow(GroupText("名称:"), CodeNameComboBox);
  codeForm->addRow(GroupText("分段:"), FiledsCombobox);
  codeForm->addRow(TreeView1);
  Pages->addWidget(codePage);

  SegmentBox = new QGroupBox(GroupText(model.SegmentCaption), this);
  FieldsEdit = new QLineEdit(SegmentBox);
  FieldsDispEdit = new QLineEdit(SegmentBox);
  auto *help = new QLabel(GroupText(std::string("例如  定义: ") + SampleSegments +
                                    "\n      显示文字: " + SampleDisplays +
                                    "\n\"(\" \")\"不含边界值, \"[\" \"]\"含边界值, \"~\"为无穷大"),
                          SegmentBox);
  help->setWordWrap(true);
  auto *segmentForm = new QFormLayout(SegmentBox);
  segmentForm->addRow(GroupText("定义:"), FieldsEdit);
  segmentForm->addRow(GroupText("显示文字:"), FieldsDispEdit);
  segmentForm->addRow(help);
  Pages->addWidget(SegmentBox);

  auto *normalPage = new QGroupBox(GroupText("显示文字"), this);
  fieldsdispedit2 = new QLineEdit(normalPage);
  DisplayExpButton = new QToolButton(normalPage);
  DisplayExpButton->setText(QStringLiteral("..."));
  auto *normalLayout = new QVBoxLayout(normalPage);
  auto *normalRow = new QHBoxLayout;
  normalRow->addWidget(fieldsdispedit2, 1);
  normalRow->addWidget(DisplayExpButton);
  normalLayout->addLayout(normalRow);
  normalLayout->addStretch(1);
  Pages->addWidget(normalPage);

  OkButton = new QPushButton(GroupText("确定"), this);
  CancelButton = new QPushButton(GroupText("取消"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(expBox);
  layout->addWidget(typeBox);
  layout->addWidget(Pages, 1);
  layout->addLayout(buttons);
  resize(480, 420);

  // A change of kind toggles two buttons, one off and one on; only the one going on is handled.
  // The boxes are stored before the preview, which is drawn from the model.
  for (std::size_t i = 0; i < TypeButtons.size(); ++i)
    connect(TypeButtons[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (!on || loading_)
        return;
      StoreModel();
      Pages->setCurrentIndex(static_cast<int>(i));
      ShowPreview();
    });
  // Sent when the user picks an entry, not when code changes the box. The whole model is shown
  // again because the levels offered are asked from it anew.
  connect(CodeNameComboBox, &QComboBox::activated, this, [this] {
    if (loading_)
      return;
    StoreModel();
    model_.ChooseCodeGroup(gbk::FromQString(CodeNameComboBox->currentText()));
    ShowModel();
  });
  connect(FiledsCombobox, &QComboBox::activated, this, [this] {
    if (loading_)
      return;
    StoreModel();
    ShowPreview();
  });
  // textEdited comes from typing only and not from setText, so ShowModel can write the box without
  // starting this handler again.
  connect(SelectExpEdit, &QLineEdit::textEdited, this, [this] {
    StoreModel();
    model_.ChangeExpression(model_.Expression);
    ShowModel();
  });
  connect(SelectExpButton, &QToolButton::clicked, this,
          [this] { EditFormula(SelectExpEdit, GroupBasisExpCaption, "定义分组依据"); });
  connect(DisplayExpButton, &QToolButton::clicked, this,
          [this] { EditFormula(fieldsdispedit2, "显示文字", "定义显示文字"); });
  connect(OkButton, &QPushButton::clicked, this, &TfrmEditGroupdefCell::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TfrmEditGroupdefCell::reject);
  ShowModel();
}

// Fills every box from the model. Input not yet stored is overwritten, so handlers store before
// they come here.
void TfrmEditGroupdefCell::ShowModel() {
  loading_ = true;
  CodeNameComboBox->clear();
  for (const std::string &name : model_.CodeGroupNames())
    CodeNameComboBox->addItem(GroupText(name));
  CodeNameComboBox->setEditText(GroupText(model_.CodeGroupText));
  FiledsCombobox->clear();
  for (const std::string &level : model_.Levels())
    FiledsCombobox->addItem(GroupText(level));
  FiledsCombobox->setCurrentIndex(model_.Level);
  // setText moves the cursor to the end. As each typed character passes through here, rewriting an
  // equal text would throw the user out of the middle of the expression.
  if (SelectExpEdit->text() != GroupText(model_.Expression))
    SelectExpEdit->setText(GroupText(model_.Expression));
  // Grouptype is used as an index and must be below the number of buttons, thus 0 to 2. The
  // toggled handler returns early while loading_ is set, which is why the page is set separately.
  TypeButtons[model_.Grouptype]->setChecked(true);
  Pages->setCurrentIndex(model_.Grouptype);
  SegmentBox->setTitle(GroupText(model_.SegmentCaption));
  FieldsEdit->setText(GroupText(model_.Fields));
  FieldsDispEdit->setText(GroupText(model_.FieldsDisp));
  fieldsdispedit2->setText(GroupText(model_.DisplayExp));
  loading_ = false;
  // Has to follow the reset of loading_, since ShowPreview does nothing while it is set.
  ShowPreview();
}

void TfrmEditGroupdefCell::StoreModel() {
  model_.CodeGroupText = gbk::FromQString(CodeNameComboBox->currentText());
  // The index is -1 while the box has no entries, and Level takes that value over.
  model_.Level = FiledsCombobox->currentIndex();
  model_.Expression = gbk::FromQString(SelectExpEdit->text());
  // The group allows one checked button, whose position becomes Grouptype; with none checked the
  // old value stays.
  for (std::size_t i = 0; i < TypeButtons.size(); ++i)
    if (TypeButtons[i]->isChecked())
      model_.Grouptype = static_cast<std::uint8_t>(i);
  model_.Fields = gbk::FromQString(FieldsEdit->text());
  model_.FieldsDisp = gbk::FromQString(FieldsDispEdit->text());
  model_.DisplayExp = gbk::FromQString(fieldsdispedit2->text());
}

void TfrmEditGroupdefCell::ShowPreview() {
  if (loading_)
    return;
  TreeView1->clear();
  std::vector<QTreeWidgetItem *> items;
  // Parent is the position of an earlier entry, or negative for a top-level one, so a parent must
  // come before its children. Parents -1, 0, 0, 2 give a root, two children below it and a
  // grandchild below the second child.
  for (const TGroupBasisModel::TPreviewCode &code : model_.Preview()) {
    QTreeWidgetItem *parent =
        code.Parent >= 0 ? items[static_cast<std::size_t>(code.Parent)] : nullptr;
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
    item->setText(0, GroupText(code.Text));
    items.push_back(item);
  }
}

// Needs a report to compile the formula in and stops with an error box without one. The edit
// changes only when the formula window is confirmed.
void TfrmEditGroupdefCell::EditFormula(QLineEdit *edit, const char *caption, const char *title) {
  if (!model_.Report()) {
    common::widgets::ShowMessageBox("imposiable!", "错误", lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  calc::forms::TFormulaEditRequest request;
  request.Report = model_.Report();
  request.Caption = caption;
  request.WindowText = title;
  std::string formula = gbk::FromQString(edit->text());
  if (calc::forms::ShowFormulaEditor(request, formula)) {
    edit->setText(GroupText(formula));
    // setText sends no textEdited, so the steps of that handler are repeated here for the
    // expression. The display text needs none of this and is picked up by the next StoreModel.
    if (edit == SelectExpEdit) {
      StoreModel();
      model_.ChangeExpression(formula);
      ShowModel();
    }
  }
}

void TfrmEditGroupdefCell::accept() {
  StoreModel();
  const std::string message = model_.Accept();
  if (!message.empty()) {
    common::widgets::ShowMessageBox(message, "错误", lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  QDialog::accept();
}

bool EditGroupBasis(IGroupBasisTask &task, taskmodel::TReport *report,
                    taskmodel::TGroupDefCell &basis, QWidget *parent) {
  // Declared before the form, which keeps a reference to it and so must be destroyed first.
  TGroupBasisModel model(task, report, basis);
  TfrmEditGroupdefCell form(model, parent);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

bool EditGroupBasis(taskmodel::TTask &task, calc::TTaskCalc &calc, taskmodel::TReport *report,
                    taskmodel::TGroupDefCell &basis, QWidget *parent) {
  // The adapter lives on this stack frame, which is enough because the dialog has finished when
  // the call returns.
  TTaskGroupBasis runtime(task, calc);
  return EditGroupBasis(runtime, report, basis, parent);
}

} // namespace analysis::forms
