/*
 * Guides the user through building a same-unit set: choose periods and rules, match, review.
 * RunSamebbhFilter drives the stages and owns the TSameBbhCalcFactory they share: the options page
 * writes into its Option, the matching fills its full and suspected lists, and the review removes
 * tuples from those same lists by reference before ImportMatches writes what is left. Both dialogs
 * find the data behind a list row by its position, so a list is refilled when its data changes.
 * Filters are edited in a dialog of their own that changes the caller's vector when it is
 * accepted.
 */
#include "datatools/forms/same_unit_filter_form.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "datatools/data_set_copy.h"
#include "datatools/same_unit_filters.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/units/unit_records.h"
#include "units/forms/dialog_layout.h"

namespace datatools {

// Works on its own copy of the option's filters. Additions, changes and deletions stay in filters_
// until StoreOption hands them over, so a cancelled page leaves the caller's option as it was.
TfrmSamebbhFilter::TfrmSamebbhFilter(
    const std::vector<std::pair<std::string, std::string>> &periods, const TSameBbhOption &option,
    taskmodel::TTask &task, QWidget *parent)
    : QDialog(parent), task_(task), filters_(option.Filters) {
  setWindowTitle(gbk::ToQString("同户集筛选"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(gbk::ToQString("请选择同户筛选的报表期"), this));
  Periods = new QListWidget(this);
  for (const auto &[code, caption] : periods) {
    auto *item = new QListWidgetItem(gbk::ToQString(caption), Periods);
    item->setCheckState(Qt::Checked);
    // Row i of Periods stands for codes_[i]; StoreOption finds the code by that position, so the
    // two must be filled together and in one order.
    codes_.push_back(code);
  }
  layout->addWidget(Periods);
  // The full-code rule cannot be switched off: the box is ticked, disabled and not kept as a
  // member, and StoreOption sets MatchCode to true without looking at it.
  auto *fullCode = new QCheckBox(gbk::ToQString("代码完全相同"), this);
  fullCode->setChecked(true);
  fullCode->setEnabled(false);
  layout->addWidget(fullCode);
  auto *legalRow = new QHBoxLayout;
  LegalCode = new QCheckBox(gbk::ToQString("法人码相同 企业所在地码不同"), this);
  LegalCode->setChecked(option.MatchLegalCode);
  Region = new QComboBox(this);
  for (const char *text : {"全部", "省级", "市级"})
    Region->addItem(gbk::ToQString(text));
  // The combo index is half the prefix length: 0 gives 全部, 2 gives 省级 (2 / 2 = 1), 4 gives 市级 (4 /
  // 2 = 2). std::min holds longer lengths at the last entry, so 6 shows as index 2 and not as 3,
  // which does not exist.
  Region->setCurrentIndex(option.MatchLegalCode ? std::min(2, option.RegionPrefixLength / 2) : 0);
  Region->setEnabled(option.MatchLegalCode);
  connect(LegalCode, &QCheckBox::toggled, this, [this](bool on) {
    Region->setEnabled(on);
    if (!on)
      Region->setCurrentIndex(0);
  });
  legalRow->addWidget(LegalCode);
  legalRow->addWidget(new QLabel(gbk::ToQString("同户范围:"), this));
  legalRow->addWidget(Region);
  layout->addLayout(legalRow);
  Name = new QCheckBox(gbk::ToQString("企业名称完全相同"), this);
  Name->setChecked(option.MatchName);
  layout->addWidget(Name);
  layout->addWidget(new QLabel(gbk::ToQString("指标选项"), this));
  auto *filterRow = new QHBoxLayout;
  Filters = new QTreeWidget(this);
  Filters->setRootIsDecorated(false);
  Filters->setHeaderLabels({gbk::ToQString("名称"), gbk::ToQString("本期公式"),
                            gbk::ToQString("上期公式"), gbk::ToQString("误差")});
  Filters->setColumnWidth(0, 100);
  Filters->setColumnWidth(1, 110);
  Filters->setColumnWidth(2, 110);
  filterRow->addWidget(Filters, 1);
  auto *filterButtons = new QVBoxLayout;
  auto filterButton = [this, filterButtons](const char *caption) {
    auto *button = new QPushButton(gbk::ToQString(caption), this);
    filterButtons->addWidget(button);
    return button;
  };
  AddFilterButton = filterButton("新增");
  EditFilterButton = filterButton("修改");
  DeleteFilterButton = filterButton("删除");
  filterButtons->addStretch();
  filterRow->addLayout(filterButtons);
  layout->addLayout(filterRow);
  // edited is a row of filters_, or -1 to add one. ListFilters rebuilds the tree and loses the
  // current row, so it is chosen again: the same row after a change, the last one after an
  // addition. With three filters before an addition there are four rows after it, and 4 - 1
  // selects row 3.
  auto editFilter = [this](int edited) {
    if (!EditSamebbhFilter(task_, filters_, edited, this))
      return;
    ListFilters();
    Filters->setCurrentItem(
        Filters->topLevelItem(edited < 0 ? Filters->topLevelItemCount() - 1 : edited));
  };
  connect(AddFilterButton, &QPushButton::clicked, this, [editFilter] { editFilter(-1); });
  auto editSelected = [this, editFilter] {
    // With nothing selected the current item is null and indexOfTopLevelItem returns -1; that must
    // not reach editFilter, where -1 means add.
    const int row = Filters->indexOfTopLevelItem(Filters->currentItem());
    if (row >= 0)
      editFilter(row);
  };
  connect(EditFilterButton, &QPushButton::clicked, this, editSelected);
  connect(Filters, &QTreeWidget::itemDoubleClicked, this, editSelected);
  // Names are one in any case, so the selected row is the filter itself.
  connect(DeleteFilterButton, &QPushButton::clicked, this, [this] {
    const int row = Filters->indexOfTopLevelItem(Filters->currentItem());
    if (row < 0)
      return;
    filters_.erase(filters_.begin() + row);
    ListFilters();
  });
  ListFilters();

  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(gbk::ToQString("下一步(&N) >"), QDialogButtonBox::AcceptRole);
  buttons->addButton(gbk::ToQString("取消(&C)"), QDialogButtonBox::RejectRole);
  // QDialog::accept is virtual, so the button still reaches the override below and its check of
  // the ticked periods.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(520, sizeHint().height());
}

void TfrmSamebbhFilter::accept() {
  int ticked = 0;
  for (int i = 0; i < Periods->count(); ++i)
    ticked += Periods->item(i)->checkState() == Qt::Checked;
  if (ticked < 2) {
    controls::ShowError(TwoPeriodsNeededText, this);
    return;
  }
  QDialog::accept();
}

// Rebuilds the tree from filters_ in vector order. The edit and delete buttons use the row number
// as the index into filters_, so this must follow each change of the vector, and the tree must not
// be sorted on its own.
void TfrmSamebbhFilter::ListFilters() {
  Filters->clear();
  for (const TSameBbhFilter &filter : filters_) {
    auto *row = new QTreeWidgetItem(Filters);
    row->setText(0, gbk::ToQString(filter.Name));
    row->setText(1, gbk::ToQString(filter.CurrentText));
    row->setText(2, gbk::ToQString(filter.PreviousText));
    row->setText(3, gbk::ToQString(rtl::FloatToStr(filter.Tolerance)));
  }
}

void TfrmSamebbhFilter::StoreOption(TSameBbhOption &option) const {
  option.Filters = filters_;
  option.Periods.clear();
  for (int i = 0; i < Periods->count(); ++i)
    if (Periods->item(i)->checkState() == Qt::Checked)
      option.Periods.push_back(codes_[static_cast<std::size_t>(i)]);
  option.MatchCode = true;
  option.MatchLegalCode = LegalCode->isChecked();
  option.MatchName = Name->isChecked();
  // The reverse of the constructor's halving: index 1 stores 2, index 2 stores 4, index 0 stores
  // 0. Without the legal-code rule the length already in option is kept.
  if (option.MatchLegalCode)
    option.RegionPrefixLength = Region->currentIndex() * 2;
}

// full and suspected are kept by reference, so what the user removes here is gone from the
// caller's lists at once. ShowTuples is called after the widgets are built, because it reads
// PageSize and fills Tuples, Details and PageLabel.
TfrmSameBbhComfirm::TfrmSameBbhComfirm(TSameBbqUsers &full, TSameBbqUsers &suspected,
                                       TSameBbhReviewPages::TPeriodCaption caption, QWidget *parent)
    : QDialog(parent), full_(full), suspected_(suspected), caption_(std::move(caption)) {
  setWindowTitle(gbk::ToQString("同户筛选"));
  auto *layout = new QVBoxLayout(this);
  Choice = new QComboBox(this);
  Choice->addItem(gbk::ToQString("完全同户"));
  Choice->addItem(gbk::ToQString("疑似同户"));
  layout->addWidget(Choice);
  auto list = [this](const char *first) {
    auto *tree = new QTreeWidget(this);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setRootIsDecorated(false);
    tree->setHeaderLabels({gbk::ToQString(first), gbk::ToQString("代码"), gbk::ToQString("名称")});
    tree->setColumnWidth(0, 100);
    tree->setColumnWidth(1, 150);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copy = new QAction(gbk::ToQString("复制"), tree);
    connect(copy, &QAction::triggered, tree,
            [tree] { QGuiApplication::clipboard()->setText(SelectedRowsText(*tree)); });
    tree->addAction(copy);
    return tree;
  };
  Tuples = list("序号");
  layout->addWidget(Tuples, 2);
  auto *paging = new QHBoxLayout;
  auto pageButton = [this, paging](const char *caption) {
    auto *button = new QPushButton(gbk::ToQString(caption), this);
    paging->addWidget(button);
    return button;
  };
  FirstButton = pageButton("首页");
  PriorButton = pageButton("上一页");
  NextButton = pageButton("下一页");
  LastButton = pageButton("最后一页");
  paging->addWidget(new QLabel(gbk::ToQString("每页显示"), this));
  PageSize = new QSpinBox(this);
  PageSize->setRange(1, ReviewPageSizeMax);
  PageSize->setValue(ReviewPageSizeDefault);
  paging->addWidget(PageSize);
  paging->addWidget(new QLabel(gbk::ToQString("条"), this));
  PageLabel = new QLabel(this);
  paging->addWidget(PageLabel, 1);
  layout->addLayout(paging);
  Details = list("报表期");
  layout->addWidget(Details, 1);
  auto *buttons = new QDialogButtonBox(this);
  Remove = buttons->addButton(gbk::ToQString("剔除"), QDialogButtonBox::ActionRole);
  buttons->addButton(gbk::ToQString("导入同户集"), QDialogButtonBox::AcceptRole);
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(Remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  layout->addWidget(buttons);
  // Takes the move as a member pointer and applies it to whatever pages_ holds at the time of the
  // click, since ShowTuples replaces that object when the choice changes.
  auto turn = [this](QPushButton *button, void (TSameBbhReviewPages::*move)()) {
    connect(button, &QPushButton::clicked, this, [this, move] {
      (pages_.get()->*move)();
      Refill();
    });
  };
  turn(FirstButton, &TSameBbhReviewPages::FirstPage);
  turn(PriorButton, &TSameBbhReviewPages::PriorPage);
  turn(NextButton, &TSameBbhReviewPages::NextPage);
  turn(LastButton, &TSameBbhReviewPages::LastPage);
  // Enter or leaving the box applies a changed size.
  connect(PageSize, &QSpinBox::editingFinished, this, [this] {
    // editingFinished also comes when the box merely loses focus. Without this test that would
    // refill the page and throw the selection back to the first row.
    if (PageSize->value() != pages_->PageSize()) {
      pages_->SetPageSize(PageSize->value());
      Refill();
    }
  });
  connect(Tuples, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
    ShowDetail(item ? Tuples->indexOfTopLevelItem(item) : -1);
  });
  connect(Choice, &QComboBox::currentIndexChanged, this, [this](int i) { ShowTuples(i); });
  Choice->setCurrentIndex(suspected.TupleCount() > 0 ? 1 : 0);
  // The first addItem already made index 0 current, so setting 0 again signals nothing, and this
  // call is what creates pages_ when no tuple is suspected. The button and page-size handlers use
  // pages_ without a null test and depend on it.
  ShowTuples(Choice->currentIndex());
  resize(560, 520);
}

TfrmSameBbhComfirm::~TfrmSameBbhComfirm() = default;

// Builds a new pager over the chosen list with the size now in the box, so the page position
// starts over. An index other than 1 shows the full tuples.
void TfrmSameBbhComfirm::ShowTuples(int which) {
  pages_ =
      std::make_unique<TSameBbhReviewPages>(which == 1 ? suspected_ : full_, PageSize->value());
  pages_->FirstPage();
  Refill();
}

// Redraws the current page after a move, a new size, another list or a removal. shownTuples_ must
// be set before a row becomes current, because that signal runs ShowDetail, which looks the tuple
// number up there: row 3 is the tuple shownTuples_[3], not tuple 3.
void TfrmSameBbhComfirm::Refill() {
  Tuples->clear();
  Details->clear();
  shownTuples_.clear();
  PageLabel->setText(gbk::ToQString(pages_->PageText()));
  shownTuples_ = pages_->PageTuples();
  for (std::size_t tuple : shownTuples_) {
    const TReviewRow row = pages_->TupleRow(tuple);
    auto *item = new QTreeWidgetItem(Tuples);
    item->setText(0, gbk::ToQString(row.Caption));
    item->setText(1, gbk::ToQString(row.Code));
    item->setText(2, gbk::ToQString(row.Name));
  }
  if (Tuples->topLevelItemCount() > 0)
    Tuples->setCurrentItem(Tuples->topLevelItem(0));
}

void TfrmSameBbhComfirm::ShowDetail(int row) {
  Details->clear();
  // The sign is tested first, since a negative row cast to size_t would turn into a huge number.
  // -1 stands for no current row.
  if (row < 0 || static_cast<std::size_t>(row) >= shownTuples_.size())
    return;
  for (const TReviewRow &detail :
       pages_->DetailRows(shownTuples_[static_cast<std::size_t>(row)], caption_)) {
    auto *item = new QTreeWidgetItem(Details);
    item->setText(0, gbk::ToQString(detail.Caption));
    item->setText(1, gbk::ToQString(detail.Code));
    item->setText(2, gbk::ToQString(detail.Name));
  }
}

// Walks the rows from top to bottom, so the text follows the order on screen and not the order of
// selection. Two selected rows of three columns give two lines with two TABs each and no line
// break after the last; no selection gives an empty text.
QString TfrmSameBbhComfirm::SelectedRowsText(const QTreeWidget &list) {
  QStringList lines;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    const QTreeWidgetItem *item = list.topLevelItem(i);
    if (!item->isSelected())
      continue;
    QStringList cells;
    for (int c = 0; c < list.columnCount(); ++c)
      cells << item->text(c);
    lines << cells.join('\t');
  }
  return lines.join('\n');
}

void TfrmSameBbhComfirm::RemoveSelected() {
  std::set<std::size_t> rows;
  for (QTreeWidgetItem *item : Tuples->selectedItems())
    rows.insert(static_cast<std::size_t>(Tuples->indexOfTopLevelItem(item)));
  if (rows.empty() || !controls::AskYesNo(RemoveTuplesQuestion, this))
    return;
  // RemoveRows takes rows of the current page, while DetailRows takes tuple numbers. The refill
  // must follow, as the numbers in shownTuples_ were taken before the removal.
  pages_->RemoveRows(rows);
  Refill();
}

// Holds the caller's list by reference but changes it in accept alone, so a cancel leaves it
// untouched. edited must be negative to add, or an index in range: at() throws on one past the
// end.
TfrmEditSamebbhFilter::TfrmEditSamebbhFilter(taskmodel::TTask &task,
                                             std::vector<TSameBbhFilter> &filters, int edited,
                                             QWidget *parent)
    : QDialog(parent), task_(task), filters_(filters), edited_(edited) {
  setWindowTitle(gbk::ToQString("编辑筛选指标"));
  const TSameBbhFilter *filter =
      edited >= 0 ? &filters.at(static_cast<std::size_t>(edited)) : nullptr;
  auto *form = new QFormLayout;
  Name = new QLineEdit(filter ? gbk::ToQString(filter->Name) : QString(), this);
  form->addRow(gbk::ToQString("名    称:"), Name);
  auto formulaRow = [this, form](const char *label, const std::string &text, QLineEdit *&box,
                                 QPushButton *&pick) {
    auto *row = new QHBoxLayout;
    box = new QLineEdit(gbk::ToQString(text), this);
    pick = new QPushButton(QStringLiteral("..."), this);
    pick->setFixedWidth(28);
    row->addWidget(box, 1);
    row->addWidget(pick);
    form->addRow(gbk::ToQString(label), row);
    // box is a reference parameter, yet the capture copies the pointer it holds. That pointer is
    // assigned a few lines above, so the handler keeps the finished line edit after formulaRow has
    // returned.
    connect(pick, &QPushButton::clicked, this, [this, box] {
      calc::forms::TFormulaEditRequest request;
      request.Report = taskmodel::FileReportOf(task_, task_.UnitReportName);
      request.Caption = "公式计算";
      std::string formula = gbk::FromQString(box->text());
      if (request.Report && calc::forms::ShowFormulaEditor(request, formula))
        box->setText(gbk::ToQString(formula));
    });
  };
  formulaRow("本期公式:", filter ? filter->CurrentText : std::string(), Current, PickCurrent);
  formulaRow("上期公式", filter ? filter->PreviousText : std::string(), Previous, PickPrevious);
  Tolerance =
      new QLineEdit(filter ? gbk::ToQString(rtl::FloatToStr(filter->Tolerance)) : QString(), this);
  // Only digits and the point can be typed.
  Tolerance->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), Tolerance));
  form->addRow(gbk::ToQString("误    差:"), Tolerance);
  units::forms::LayOutFormDialog(*this, form);
  resize(420, sizeHint().height());
}

// The list is not touched until SameBbhFilterRefusal returns an empty string; the entry is then
// built whole and appended or put over the old one.
void TfrmEditSamebbhFilter::accept() {
  const std::string name = gbk::FromQString(Name->text());
  const std::string current = gbk::FromQString(Current->text());
  const std::string previous = gbk::FromQString(Previous->text());
  const std::string tolerance = gbk::FromQString(Tolerance->text());
  auto compile = [this](const std::string &text) { return CompileUnitFormula(task_, text); };
  const std::string refusal =
      SameBbhFilterRefusal(filters_, edited_, name, current, previous, tolerance, compile);
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  TSameBbhFilter filter;
  filter.Name = name;
  filter.CurrentText = current;
  filter.PreviousText = previous;
  filter.CurrentCompiled = compile(current);
  filter.PreviousCompiled = compile(previous);
  filter.Tolerance = rtl::StrToFloatDef(rtl::Trim(tolerance), 0);
  if (edited_ < 0)
    filters_.push_back(filter);
  else
    filters_.at(static_cast<std::size_t>(edited_)) = filter;
  QDialog::accept();
}

bool EditSamebbhFilter(taskmodel::TTask &task, std::vector<TSameBbhFilter> &filters, int edited,
                       QWidget *owner) {
  TfrmEditSamebbhFilter editor(task, filters, edited, owner);
  return common::widgets::RunDialog(editor) == QDialog::Accepted;
}

// The result tells whether to import; it does not undo anything. Tuples removed during the review
// are gone from full and suspected even when this returns false, and RunSamebbhFilter then drops
// both with its engine.
bool ConfirmSameBbh(TSameBbqUsers &full, TSameBbqUsers &suspected,
                    TSameBbhReviewPages::TPeriodCaption caption, QWidget *owner) {
  TfrmSameBbhComfirm review(full, suspected, std::move(caption), owner);
  return common::widgets::RunDialog(review) == QDialog::Accepted;
}

// Several stages can end the run: a unit table that does not exist throws, and a cancel in either
// dialog returns before ImportMatches, so target is written after an accepted review and not
// earlier.
void RunSamebbhFilter(runtime::ICommandHost &host, const std::string &target,
                      const std::string &source) {
  taskmodel::TTask &task = host.Session().Task();
  host.DataSets().ChangeDataset(source);
  TSameBbhCalcFactory engine(task);
  engine.Option.DatasetName = source;

  // The source set's periods.
  std::vector<std::pair<std::string, std::string>> periods;
  {
    // Uses the task's table engine, or a local one when the task has none. own is declared before
    // units and so is destroyed after it; both end with this block, before the options page opens.
    xbase::Code4 *tables = task.DataSets().TableEngine();
    xbase::Code4 own;
    taskmodel::TRpDataset units(tables ? *tables : own);
    const std::string path =
        ReportFolderOf(task, source, task.UnitReportName) + task.UnitReportName + ".dbf";
    if (!fs::FileExists(path))
      throw rtl::Exception("数据集:" + source + "不存在!");
    units.OpenFile(path);
    units.SetTag(taskmodel::MainIndexTag);
    rtl::TStringList found;
    taskmodel::CollectTablePeriods(units, task.BbqKind, found);
    for (int i = 0; i < found.Count(); ++i)
      periods.emplace_back(found[i], task.Context().BbqCaption(found[i]));
  }
  TfrmSamebbhFilter options(periods, engine.Option, task, host.Owner());
  if (common::widgets::RunDialog(options) != QDialog::Accepted)
    return;
  options.StoreOption(engine.Option);
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, "正在进行同户集运算..");
    // wait ends with this block while the engine lives on, so the pointer is set back to null
    // before that.
    engine.Progress = &wait;
    engine.LoadPeriodUnits();
    engine.FindMatches();
    engine.Progress = nullptr;
  }
  const taskmodel::TTaskContext &context = task.Context();
  auto caption = [&context](const std::string &period) { return context.BbqCaption(period); };
  if (!ConfirmSameBbh(engine.FullMatches(), engine.SuspectedMatches(), caption, host.Owner()))
    return;
  engine.ImportMatches(target);
  host.DataSets().ChangeDataset(target);
}

} // namespace datatools
