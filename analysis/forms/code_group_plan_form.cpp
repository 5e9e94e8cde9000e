/*
 * Builds the dialog that edits a code-group plan: which cell supplies the codes, and whether they
 * are ticked by hand or picked by a filter formula. The constructor fills the controls from the
 * shared model and connects the signals last. The codes appear in a list and a tree, of which one
 * is shown; LoadCodes rebuilds both from the model's Chosen, and TickedCodes reads the shown one
 * back. On OK, accept stores the controls in the model and closes only if its check passes.
 */
#include "analysis/forms/code_group_plan_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

#include "analysis/forms/init_plan_list_form.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/reports/report.h"

namespace analysis::forms {

namespace {

QString CodeGroupText(const std::string &text) {
  return gbk::ToQString(text);
}

bool IsTicked(const std::vector<std::string> &codes, const std::string &code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

Tfrmeditinitpla_codegroup::Tfrmeditinitpla_codegroup(TCodeGroupEditModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(CodeGroupText(CodeGroupEditorCaption));
  resize(520, 420);
  Pages = new QTabWidget(this);

  auto *cellPage = new QWidget(Pages);
  // Both radio buttons have the page as parent, which makes Qt treat them as exclusive; the
  // toggled signal of one is therefore enough to follow the choice.
  RadioButton1 = new QRadioButton(CodeGroupText("添加选择的代码"), cellPage);
  SltByExpRadiobutton = new QRadioButton(CodeGroupText("添加满足条件的代码"), cellPage);
  auto *cellGroup = new QGroupBox(CodeGroupText("代码表元"), cellPage);
  CellComboBox = new QComboBox(cellGroup);
  // Items go in in the order of model_.Cells, so the combo box index and model_.Cell mean the same
  // entry.
  for (const TCodeGroupEditModel::TCellEntry &entry : model_.Cells)
    CellComboBox->addItem(CodeGroupText(entry.Text));
  (new QVBoxLayout(cellGroup))->addWidget(CellComboBox);
  auto *cellLayout = new QVBoxLayout(cellPage);
  cellLayout->addWidget(RadioButton1);
  cellLayout->addWidget(SltByExpRadiobutton);
  cellLayout->addWidget(cellGroup);
  cellLayout->addStretch();
  Pages->addTab(cellPage, CodeGroupText("代码表元"));

  auto *codePage = new QWidget(Pages);
  ViewButton = new QPushButton(CodeGroupText("树型显示"), codePage);
  CkBox = new QListWidget(codePage);
  Ckview = new QTreeWidget(codePage);
  Ckview->setHeaderHidden(true);
  // The dialog starts with the list. Whether the tree is hidden is the only record of which view
  // is in use.
  Ckview->hide();
  auto *codeLayout = new QVBoxLayout(codePage);
  codeLayout->addWidget(ViewButton);
  codeLayout->addWidget(CkBox);
  codeLayout->addWidget(Ckview);
  Pages->addTab(codePage, CodeGroupText("选择代码"));

  auto *formulaPage = new QWidget(Pages);
  auto *condition = new QGroupBox(CodeGroupText("条件"), formulaPage);
  sltexpEdit = new QLineEdit(condition);
  FormulaButton = new QToolButton(condition);
  FormulaButton->setText("...");
  auto *conditionLayout = new QHBoxLayout(condition);
  conditionLayout->addWidget(sltexpEdit);
  conditionLayout->addWidget(FormulaButton);
  auto *formulaLayout = new QVBoxLayout(formulaPage);
  auto *note = new QLabel(
      CodeGroupText("条件为一个逻辑性公式,用%code%表示代码,条件为空表示添加全部"), formulaPage);
  note->setWordWrap(true);
  formulaLayout->addWidget(note);
  formulaLayout->addWidget(condition);
  formulaLayout->addStretch();
  Pages->addTab(formulaPage, CodeGroupText("公式"));

  auto *optionPage = new QWidget(Pages);
  Options = std::make_unique<TPlanOptionControls>(optionPage, "选项3");
  auto *options2 = new QGroupBox(CodeGroupText("选项2"), optionPage);
  onlyleafCheckbox = new QCheckBox(CodeGroupText("只添加叶子节点"), options2);
  (new QVBoxLayout(options2))->addWidget(onlyleafCheckbox);
  auto *optionLayout = new QVBoxLayout(optionPage);
  for (QGroupBox *box : {Options->OccasionBox, options2, Options->UnitBox})
    optionLayout->addWidget(box);
  Pages->addTab(optionPage, CodeGroupText("选项"));

  PlacePlanEditorButtons(*this, Pages, OkButton, CancelButton);

  // The controls are set before the connections below. With the combo box already connected,
  // setting its index could clear the model's Chosen before LoadCodes has shown it.
  CellComboBox->setCurrentIndex(model_.Cell);
  (model_.SltByExp ? SltByExpRadiobutton : RadioButton1)->setChecked(true);
  sltexpEdit->setText(CodeGroupText(model_.Filter));
  Options->Show(model_.Occasions);
  onlyleafCheckbox->setChecked(model_.LeafOnly);
  LoadCodes();
  ShowPages();

  connect(SltByExpRadiobutton, &QRadioButton::toggled, this, [this] { ShowPages(); });
  connect(CellComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    model_.Cell = index;
    // The ticks belong to the codes of the former cell, so they are dropped before the new codes
    // are loaded.
    model_.Chosen.clear();
    LoadCodes();
  });
  connect(ViewButton, &QPushButton::clicked, this, [this] {
    // The ticks must be read before the views are swapped, because TickedCodes picks the view by
    // its hidden state. LoadCodes then carries them over to the other view.
    model_.Chosen = TickedCodes();
    const bool toTree = Ckview->isHidden();
    CkBox->setVisible(!toTree);
    Ckview->setVisible(toTree);
    ViewButton->setText(CodeGroupText(toTree ? "列表显示" : "树型显示"));
    LoadCodes();
  });
  connect(FormulaButton, &QToolButton::clicked, this, &Tfrmeditinitpla_codegroup::EditFilter);
}

void Tfrmeditinitpla_codegroup::ShowPages() {
  const bool byFilter = SltByExpRadiobutton->isChecked();
  // The numbers follow the order of the addTab calls: 1 is the page of ticked codes, 2 the formula
  // page. Just one of them is visible; the first and last page stay.
  Pages->setTabVisible(1, !byFilter);
  Pages->setTabVisible(2, byFilter);
}

void Tfrmeditinitpla_codegroup::LoadCodes() {
  // Clearing deletes the old items, which belong to their widgets.
  CkBox->clear();
  Ckview->clear();
  const std::vector<TCodeGroupEditModel::TCodeItem> codes = model_.Codes();
  std::vector<QTreeWidgetItem *> nodes;
  for (const TCodeGroupEditModel::TCodeItem &code : codes) {
    const Qt::CheckState state = IsTicked(model_.Chosen, code.Code) ? Qt::Checked : Qt::Unchecked;
    auto *item = new QListWidgetItem(CodeGroupText(code.Text), CkBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
    // Parent is an index into the same list, negative for a top-level code. A parent has to come
    // before its children, since its node is looked up among those already made: a second code
    // with Parent 0 hangs under the first.
    auto *node = code.Parent >= 0
                     ? new QTreeWidgetItem(nodes[static_cast<std::size_t>(code.Parent)])
                     : new QTreeWidgetItem(Ckview);
    node->setText(0, CodeGroupText(code.Text));
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    node->setCheckState(0, state);
    // Every code adds a node, top-level or not, so that positions in nodes match those in codes.
    nodes.push_back(node);
  }
  Ckview->expandAll();
}

std::vector<std::string> Tfrmeditinitpla_codegroup::TickedCodes() const {
  // An item's code is its text up to the first blank.
  auto codeOf = [](const QString &text) {
    const std::string whole = gbk::FromQString(text);
    // "0101 Sales" gives "0101"; a text without a blank is taken whole. Codes must therefore
    // contain no blank themselves.
    return whole.substr(0, whole.find(' '));
  };
  std::vector<std::string> codes;
  // isHidden tells whether the tree was hidden explicitly, so the answer holds even while another
  // tab is in front or the dialog is not shown.
  if (Ckview->isHidden()) {
    for (int i = 0; i < CkBox->count(); ++i)
      if (CkBox->item(i)->checkState() == Qt::Checked)
        codes.push_back(codeOf(CkBox->item(i)->text()));
  } else {
    for (QTreeWidgetItemIterator it(Ckview); *it; ++it)
      if ((*it)->checkState(0) == Qt::Checked)
        codes.push_back(codeOf((*it)->text(0)));
  }
  return codes;
}

void Tfrmeditinitpla_codegroup::StoreModel() {
  model_.Cell = CellComboBox->currentIndex();
  model_.SltByExp = SltByExpRadiobutton->isChecked();
  model_.Filter = gbk::FromQString(sltexpEdit->text());
  model_.LeafOnly = onlyleafCheckbox->isChecked();
  // Ticks are stored in filter mode too, just as the filter text is stored when codes are ticked
  // by hand; SltByExp tells which of them applies.
  model_.Chosen = TickedCodes();
  Options->Store(model_.Occasions);
}

void Tfrmeditinitpla_codegroup::EditFilter() {
  // Works on the line edit; the model's Filter changes only when StoreModel reads that edit.
  EditPlanFormula(*sltexpEdit, model_.Report(), "代码组过滤条件", 'L');
}

void Tfrmeditinitpla_codegroup::accept() {
  // Stored first because CheckInput judges the model, not the controls. If the check fails the
  // dialog stays open, with the values already in the model.
  StoreModel();
  if (PlanChecksPass(model_.CheckInput(), this))
    QDialog::accept();
}

void InstallCodeGroupPlanEditor() {
  // Ties the plan class, its edit model and this dialog together under one name; the function
  // passed in builds the model for a report and plan.
  RegisterPlanEditor<TinitplaDataPlan_CODEGROUP, TCodeGroupEditModel, Tfrmeditinitpla_codegroup>(
      "_codegroup", [](taskmodel::TReport &report, const TinitplaDataPlan_CODEGROUP *plan) {
        return std::make_unique<TCodeGroupEditModel>(PlanEditTaskOf(report), report, plan);
      });
}

} // namespace analysis::forms
