/*
 * Runs two dialogs over models that hold the rules: one edits the periods, filter and kinds of
 * report an analysis covers, the other manages the saved analysis plans and can open the first one
 * on a plan. In the range dialog StoreModel reads the controls into the model before steps such as
 * applying or saving a plan, and ShowModel fills the controls from it. accept stores too, then
 * lets the model decide whether the dialog may close. The plan dialog sends its list changes
 * through Run, which hands the model the chosen row, shows a thrown error and refills the list.
 * The functions at the end put task source, model and form on the stack, so that they outlive the
 * running dialog.
 */
#include "analysis/forms/range_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/forms/filter_forms.h"
#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/value_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "sheet/print/print_select.h"
#include "taskmodel/reports/report.h"

namespace analysis::forms {

namespace {

// Indexed by the span's own value, not by its place in the combo box: span 1 reads "本月", span 9
// "本旬". The values from the model's Spans() must therefore stay within 0 to 9, and a new word may
// only go at the end.
const std::vector<std::string> &SpanWords() {
  static const std::vector<std::string> words = {"本年度", "本月",   "本季度", "上期",   "上季度",
                                                 "上半年", "下半年", "上半月", "下半月", "本旬"};
  return words;
}

QString Q(const std::string &text) {
  return gbk::ToQString(text);
}

void ShowRangeError(const std::string &text, QWidget *owner) {
  common::widgets::ShowMessageBox(text, "错误", lib::MB_OK | lib::MB_ICONERROR, owner);
}

} // namespace

// Builds the controls once, without settings; these come from ShowModel near the end, when every
// control it touches exists.
TfrmEditAnalyOption::TfrmEditAnalyOption(TAnalyseRangeModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(Q(AnalysisRangeCaption));
  PageList = new QListWidget(this);
  PageList->setFixedWidth(130);
  QFont bold = PageList->font();
  bold.setBold(true);
  bold.setPointSize(9);
  Pages = new QStackedWidget(this);
  // The row in this list is used directly as the index into the stacked pages, so the model's
  // captions must come in the order of the addWidget calls below: period, filter, selection rule,
  // report type, planar data.
  for (const std::string &caption : model.Pages()) {
    auto *item = new QListWidgetItem(Q(caption), PageList);
    item->setFont(bold);
    item->setSizeHint(QSize(120, 40));
  }
  Pages->addWidget(PeriodPage());
  Pages->addWidget(FilterPage());
  // The words follow RangeOrder(), which makes button i stand for RangeOrder()[i]. ShowModel,
  // StoreModel and the click handler below all rely on that.
  std::vector<std::string> ranges;
  for (std::uint8_t range : TAnalyseRangeModel::RangeOrder())
    ranges.push_back(RangeDisplayWord(range));
  Pages->addWidget(RadioPage("选择规则", ranges, RangeButtons));
  // Here the position itself is the stored value: choosing "汇总户" gives Btype 1. Reordering the
  // words would change the meaning of saved settings; the same holds for Planar on the next page.
  Pages->addWidget(RadioPage("只对以下类型报表户分析", {"基本户", "汇总户", "全部"}, TypeButtons));
  QWidget *planar = RadioPage("", {"基本数据", "合计数据", "全部"}, PlanarButtons);
  MultiRowBox = new QCheckBox(Q("包含多级合计行"), planar);
  // RadioPage has already ended its layout with a stretch, so the box lands at the bottom of the
  // page, apart from the radio buttons.
  planar->layout()->addWidget(MultiRowBox);
  Pages->addWidget(planar);
  connect(PageList, &QListWidget::currentRowChanged, Pages, &QStackedWidget::setCurrentIndex);
  // Bound to clicked, not toggled: setChecked in ShowModel does not emit clicked, so refilling the
  // controls cannot start this handler again.
  for (std::size_t i = 0; i < RangeButtons.size(); ++i)
    connect(RangeButtons[i], &QRadioButton::clicked, this, [this, i] {
      // The other pages are stored first, otherwise ShowModel would overwrite edits the model has
      // not seen yet.
      StoreModel();
      model_.ClickRange(TAnalyseRangeModel::RangeOrder()[i]);
      ShowModel();
    });

  ApplyButton = new QPushButton(Q("应用到..."), this);
  ApplyMenu = new QMenu(this);
  // The report lists of this menu are asked for when an entry is chosen, not when the dialog
  // opens.
  ApplyMenu->addAction(Q("同组分析表"), this,
                       [this] { ApplyToReports(model_.SameGroupReports()); });
  ApplyMenu->addAction(Q("全部分析表"), this,
                       [this] { ApplyToReports(model_.AllAnalysisReports()); });
  ApplyMenu->addAction(Q("其他报表"), this, [this] {
    std::vector<std::pair<std::string, taskmodel::TReport *>> chosen;
    // The selection heads its tree with the purpose and "设置".
    if (!sheet::SelectReportsInTree(model_.AllAnalysisReports(), chosen, true, "分析范围"))
      return;
    std::vector<taskmodel::TReport *> reports;
    for (const auto &entry : chosen)
      reports.push_back(entry.second);
    ApplyToReports(reports);
  });
  ApplyButton->setMenu(ApplyMenu);
  PlanButton = new QPushButton(Q(PlanCaption), this);
  PlanMenu = new QMenu(this);
  PlanMenu->addAction(Q("保存为任务分析模板"), this, [this] { SavePlan(); });
  TakePlanMenu = PlanMenu->addMenu(Q("引用任务分析模板"));
  PlanButton->setMenu(PlanMenu);
  // In the plan mode both buttons are only hidden. Their menus exist all the same, since ShowModel
  // rebuilds the plan submenu in either mode.
  ApplyButton->setVisible(model.Mode() == TAnalyseRangeModel::rmFull);
  PlanButton->setVisible(model.Mode() == TAnalyseRangeModel::rmFull);
  OkButton = new QPushButton(Q("确定"), this);
  CancelButton = new QPushButton(Q("取消"), this);
  connect(OkButton, &QPushButton::clicked, this, &TfrmEditAnalyOption::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TfrmEditAnalyOption::reject);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(ApplyButton);
  buttons->addWidget(PlanButton);
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto *body = new QHBoxLayout;
  body->addWidget(PageList);
  body->addWidget(Pages, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addLayout(buttons);
  resize(560, 400);
  // Must follow the creation of all pages and of TakePlanMenu, which it fills through
  // RebuildPlanMenu.
  ShowModel();
  PageList->setCurrentRow(0);
}

// Two independent radio groups share this page: the period words on top and the four custom kinds
// below. Each has its own QButtonGroup, because Qt would otherwise treat all radio buttons of one
// parent as a single exclusive set.
QWidget *TfrmEditAnalyOption::PeriodPage() {
  auto *page = new QGroupBox(Q("报表期"), this);
  auto *choice = new QHBoxLayout;
  auto *group = new QButtonGroup(page);
  // The position of a word is the value kept in the model's Select: the third button stands for 2.
  for (const std::string &word : TAnalyseRangeModel::PeriodWords()) {
    auto *button = new QRadioButton(Q(word), page);
    group->addButton(button);
    choice->addWidget(button);
    PeriodButtons.push_back(button);
  }
  FixedList = new QListWidget(page);
  // Row i belongs to entry i of Env().List and to model_.Fixed[i]. The list must stay unsorted and
  // complete, as ShowModel and StoreModel pair rows and flags by index alone.
  for (const std::string &code : model_.Env().List) {
    auto *item = new QListWidgetItem(Q(model_.PeriodCaption(code)), FixedList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box only for an item that has a check state, so one is set here; the real
    // state comes with ShowModel.
    item->setCheckState(Qt::Unchecked);
  }
  CheckAllButton = new QPushButton(Q("全选"), page);
  UncheckAllButton = new QPushButton(Q("全不选"), page);
  auto *custom = new QGridLayout;
  auto *customGroup = new QButtonGroup(page);
  FromCurrentButton = new QRadioButton(Q("从上"), page);
  SpecialButton = new QRadioButton(Q("常用项目"), page);
  FromToButton = new QRadioButton(Q("从"), page);
  SameBbqButton = new QRadioButton(Q("历年同期"), page);
  for (QRadioButton *button : {FromCurrentButton, SpecialButton, FromToButton, SameBbqButton})
    customGroup->addButton(button);
  PreBbqEdit = new QSpinBox(page);
  PreBbqEdit->setRange(0, 9999);
  SpanBox = new QComboBox(page);
  // The span value travels as item data, because the model may offer only some spans and the row
  // then differs from the value.
  for (std::uint8_t span : model_.Spans())
    SpanBox->addItem(Q(SpanWords()[span]), span);
  FromShiftEdit = new QSpinBox(page);
  ToShiftEdit = new QSpinBox(page);
  // A spin box starts with the range 0 to 99 and clamps what it is given, so a shift of -3 would
  // turn into 0 without this.
  for (QSpinBox *shift : {FromShiftEdit, ToShiftEdit})
    shift->setRange(-9999, 9999);
  FromText = new QLineEdit(page);
  ToText = new QLineEdit(page);
  FromText->setReadOnly(true);
  ToText->setReadOnly(true);
  FromText->setMinimumWidth(90);
  ToText->setMinimumWidth(90);
  // The radio captions stand around their controls, as the words read.
  auto *fromCurrent = new QHBoxLayout;
  fromCurrent->addWidget(PreBbqEdit);
  fromCurrent->addWidget(new QLabel(Q("期到当前期"), page));
  fromCurrent->addStretch(1);
  auto *fromTo = new QHBoxLayout;
  fromTo->addWidget(FromText);
  fromTo->addWidget(FromShiftEdit);
  fromTo->addWidget(new QLabel(Q("到"), page));
  fromTo->addWidget(ToText);
  fromTo->addWidget(ToShiftEdit);
  custom->addWidget(FromCurrentButton, 0, 0);
  custom->addLayout(fromCurrent, 0, 1);
  custom->addWidget(SpecialButton, 1, 0);
  custom->addWidget(SpanBox, 1, 1, Qt::AlignLeft);
  custom->addWidget(FromToButton, 2, 0);
  custom->addLayout(fromTo, 2, 1);
  custom->addWidget(SameBbqButton, 3, 0);
  auto *fixedButtons = new QHBoxLayout;
  fixedButtons->addWidget(CheckAllButton);
  fixedButtons->addWidget(UncheckAllButton);
  fixedButtons->addStretch(1);
  auto *layout = new QVBoxLayout(page);
  layout->addLayout(choice);
  layout->addWidget(FixedList, 1);
  layout->addLayout(fixedButtons);
  layout->addLayout(custom);

  // Changes the check marks only; the model learns of them at the next StoreModel.
  auto checkAll = [this](bool checked) {
    for (int i = 0; i < FixedList->count(); ++i)
      FixedList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  };
  connect(CheckAllButton, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
  connect(UncheckAllButton, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
  // toggled also fires when ShowModel switches a button, and for the button switched off as well
  // as the one switched on. Running twice does no harm, as the method reads all states afresh.
  for (QRadioButton *button : {FromCurrentButton, SpecialButton, FromToButton, SameBbqButton})
    connect(button, &QRadioButton::toggled, this, [this] { EnableCustomControls(); });
  connect(SpanBox, &QComboBox::activated, this, [this] { SpecialButton->setChecked(true); });
  for (QSpinBox *shift : {FromShiftEdit, ToShiftEdit})
    connect(shift, &QSpinBox::valueChanged, this, [this] { ShowFromTo(); });
  return page;
}

QWidget *TfrmEditAnalyOption::FilterPage() {
  auto *page = new QWidget(this);
  FilterNameBox = new QComboBox(page);
  FilterNameBox->setEditable(true);
  ConditionEdit = new QLineEdit(page);
  FormulaButton = new QToolButton(page);
  FormulaButton->setText(QStringLiteral("..."));
  InsertFilterButton = new QToolButton(page);
  InsertFilterButton->setText(QStringLiteral("+"));
  InsertFilterButton->setToolTip(Q("插入过滤条件"));
  ManagerButton = new QPushButton(Q(FilterManagerCaption), page);
  auto *conditionRow = new QHBoxLayout;
  conditionRow->addWidget(ConditionEdit, 1);
  conditionRow->addWidget(FormulaButton);
  conditionRow->addWidget(InsertFilterButton);
  auto *layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(Q("过滤条件名："), page));
  layout->addWidget(FilterNameBox);
  layout->addWidget(new QLabel(Q("条件表达式："), page));
  layout->addLayout(conditionRow);
  layout->addWidget(ManagerButton);
  layout->addStretch(1);
  // activated comes only from the user's choice, so filling the box in ShowModel does not replace
  // the condition.
  connect(FilterNameBox, &QComboBox::activated, this, [this] {
    StoreModel();
    model_.ChooseFilter(gbk::FromQString(FilterNameBox->currentText()));
    ConditionEdit->setText(Q(model_.Condition));
  });
  connect(FormulaButton, &QToolButton::clicked, this, [this] { EditCondition(); });
  connect(ManagerButton, &QPushButton::clicked, this, [this] {
    // Storing first keeps the edits on all pages through the ShowModel below, which is needed to
    // list the filter names again after the manager has confirmed.
    StoreModel();
    if (ManageFilters(model_.Task().Filters(), this))
      ShowModel();
  });
  connect(InsertFilterButton, &QToolButton::clicked, this, [this] {
    std::string condition;
    if (PickFilterConditions(model_.Task().Filters(), condition, this))
      ConditionEdit->setText(Q(condition));
  });
  return page;
}

// Makes a page of exclusive choices and appends its buttons to `buttons` in the order of `words`,
// so that index i in the vector matches word i. The vector is not cleared, so it must be empty on
// entry.
QWidget *TfrmEditAnalyOption::RadioPage(const char *title, const std::vector<std::string> &words,
                                        std::vector<QRadioButton *> &buttons) {
  auto *page = new QGroupBox(Q(title), this);
  auto *layout = new QVBoxLayout(page);
  auto *group = new QButtonGroup(page);
  for (const std::string &word : words) {
    auto *button = new QRadioButton(Q(word), page);
    group->addButton(button);
    layout->addWidget(button);
    buttons.push_back(button);
  }
  layout->addStretch(1);
  return page;
}

// Leaves only the inputs of the chosen custom kind open. "历年同期" has none, so choosing it disables
// them all.
void TfrmEditAnalyOption::EnableCustomControls() {
  PreBbqEdit->setEnabled(FromCurrentButton->isChecked());
  SpanBox->setEnabled(SpecialButton->isChecked());
  // The list type is spelled out because line edits and spin boxes are mixed, and no common
  // pointer type could be deduced from them.
  for (QWidget *w : std::initializer_list<QWidget *>{FromText, ToText, FromShiftEdit, ToShiftEdit})
    w->setEnabled(FromToButton->isChecked());
}

// Shows the two periods the shifts lead to. The shifts go into the model at once, ahead of
// StoreModel, because FromCode and ToCode are asked of the model and take no arguments.
void TfrmEditAnalyOption::ShowFromTo() {
  model_.FromShift = FromShiftEdit->value();
  model_.ToShift = ToShiftEdit->value();
  FromText->setText(Q(model_.PeriodCaption(model_.FromCode())));
  ToText->setText(Q(model_.PeriodCaption(model_.ToCode())));
}

// Fills the controls from the model. Input not stored before the call is lost, so handlers that
// must keep it call StoreModel first.
void TfrmEditAnalyOption::ShowModel() {
  for (std::size_t i = 0; i < PeriodButtons.size(); ++i)
    PeriodButtons[i]->setChecked(static_cast<int>(i) == model_.Select);
  for (int i = 0; i < FixedList->count(); ++i)
    FixedList->item(i)->setCheckState(model_.Fixed[static_cast<std::size_t>(i)] ? Qt::Checked
                                                                                : Qt::Unchecked);
  FromCurrentButton->setChecked(model_.Custom == cbFromtoCurent);
  SpecialButton->setChecked(model_.Custom == cbSpecial);
  FromToButton->setChecked(model_.Custom == cbFromto);
  SameBbqButton->setChecked(model_.Custom == cbSameBBQ);
  PreBbqEdit->setValue(model_.PreBBQi);
  // findData gives -1 for a span that is not offered, which leaves the box without a selection;
  // StoreModel turns that back into -1.
  SpanBox->setCurrentIndex(SpanBox->findData(model_.Special));
  FromShiftEdit->setValue(model_.FromShift);
  ToShiftEdit->setValue(model_.ToShift);
  ShowFromTo();
  // Called outright as well, since toggled stays silent when the checked button does not change.
  EnableCustomControls();
  FilterNameBox->clear();
  for (const std::string &name : model_.FilterNames())
    FilterNameBox->addItem(Q(name));
  // Set after the items, because adding the first item to an empty box makes it current and puts
  // its text into the edit field. This way a name that is not in the list is shown too.
  FilterNameBox->setEditText(Q(model_.FilterName));
  ConditionEdit->setText(Q(model_.Condition));
  const auto &order = TAnalyseRangeModel::RangeOrder();
  for (std::size_t i = 0; i < RangeButtons.size(); ++i)
    RangeButtons[i]->setChecked(order[i] == model_.Range);
  for (std::size_t i = 0; i < TypeButtons.size(); ++i)
    TypeButtons[i]->setChecked(i == model_.Btype);
  for (std::size_t i = 0; i < PlanarButtons.size(); ++i)
    PlanarButtons[i]->setChecked(i == model_.Planar);
  MultiRowBox->setChecked(model_.IncludeMultiRow);
  RebuildPlanMenu();
}

// Reads the controls into the model without checking anything; the checks are left to the model's
// Accept. It relies on the same index pairing as ShowModel.
void TfrmEditAnalyOption::StoreModel() {
  // Stays -1 when no period button is checked.
  model_.Select = -1;
  for (std::size_t i = 0; i < PeriodButtons.size(); ++i)
    if (PeriodButtons[i]->isChecked())
      model_.Select = static_cast<int>(i);
  for (int i = 0; i < FixedList->count(); ++i)
    model_.Fixed[static_cast<std::size_t>(i)] = FixedList->item(i)->checkState() == Qt::Checked;
  // The from-to kind is the fallback, so it is also what gets stored when none of the four buttons
  // is checked.
  model_.Custom = FromCurrentButton->isChecked() ? cbFromtoCurent
                  : SpecialButton->isChecked()   ? cbSpecial
                  : SameBbqButton->isChecked()   ? cbSameBBQ
                                                 : cbFromto;
  model_.PreBBQi = PreBbqEdit->value();
  // Takes the item data, not the row: with spans 1 and 3 offered, the second row stores 3.
  model_.Special = SpanBox->currentIndex() >= 0 ? SpanBox->currentData().toInt() : -1;
  model_.FromShift = FromShiftEdit->value();
  model_.ToShift = ToShiftEdit->value();
  model_.FilterName = gbk::FromQString(FilterNameBox->currentText());
  model_.Condition = gbk::FromQString(ConditionEdit->text());
  const auto &order = TAnalyseRangeModel::RangeOrder();
  // With no button checked the model keeps its former Range; Btype and Planar below behave the
  // same way.
  for (std::size_t i = 0; i < RangeButtons.size(); ++i)
    if (RangeButtons[i]->isChecked())
      model_.Range = order[i];
  for (std::size_t i = 0; i < TypeButtons.size(); ++i)
    if (TypeButtons[i]->isChecked())
      model_.Btype = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < PlanarButtons.size(); ++i)
    if (PlanarButtons[i]->isChecked())
      model_.Planar = static_cast<std::uint8_t>(i);
  model_.IncludeMultiRow = MultiRowBox->isChecked();
}

// The entries carry plan indexes, not names, so the menu must be rebuilt whenever plans are added
// or replaced. An empty list disables the submenu.
void TfrmEditAnalyOption::RebuildPlanMenu() {
  TakePlanMenu->clear();
  TAnalysisPlans &plans = model_.Plans();
  for (int i = 0; i < plans.Count(); ++i)
    TakePlanMenu->addAction(Q(plans.Items(i).name), this, [this, i] { TakePlan(i); });
  TakePlanMenu->setEnabled(plans.Count() > 0);
}

// Opens the formula editor on the current condition. The result goes only into the edit field and
// reaches the model with the next StoreModel.
void TfrmEditAnalyOption::EditCondition() {
  StoreModel();
  calc::forms::TFormulaEditRequest request;
  request.Report = model_.SourceReport();
  // The editor works on a report, so without a source report there is nothing to open.
  if (!request.Report) {
    ShowRangeError("imposiable!", this);
    return;
  }
  request.Caption = "查询条件";
  request.WindowText = "定义查询条件";
  request.ResultType = 'L';
  // A copy is edited, which leaves the model's condition alone when the editor is cancelled.
  std::string condition = model_.Condition;
  if (calc::forms::ShowFormulaEditor(request, condition))
    ConditionEdit->setText(Q(condition));
}

// Hands the settings as now shown, including input not confirmed with "确定", to the model for these
// reports. The closing message appears for an empty list too.
void TfrmEditAnalyOption::ApplyToReports(const std::vector<taskmodel::TReport *> &reports) {
  StoreModel();
  model_.ApplyTo(reports);
  common::widgets::ShowMessageBox("完成", "确定", lib::MB_OK | lib::MB_ICONINFORMATION, this);
}

void TfrmEditAnalyOption::SavePlan() {
  StoreModel();
  std::string name;
  // Refuses a name by throwing, the way the input box's check callback reports an error.
  // IndexOfName gives a negative index for a name not yet taken.
  const auto check = [this](const std::string &text, rtl::TObject *) {
    if (model_.Plans().IndexOfName(text) >= 0)
      throw rtl::Exception("\"" + text + "\"" + PlanNameTakenText);
  };
  if (!controls::AskInputText(PlanCaption, "分析模板名称", "", nullptr, check, name))
    return;
  // An empty message means success. The menu is rebuilt in both cases.
  const std::string message = model_.SaveAsPlan(name);
  if (!message.empty())
    ShowRangeError(message, this);
  RebuildPlanMenu();
}

// Does not store the controls first: after the user agrees, ShowModel replaces what they show, and
// edits not yet stored are dropped.
void TfrmEditAnalyOption::TakePlan(int index) {
  const std::string question = "确定要引用方案:\"" + model_.Plans().Items(index).name + "\"吗?";
  if (common::widgets::ShowMessageBox(question, "提示", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                      this) != lib::IDYES)
    return;
  model_.TakePlan(index);
  ShowModel();
}

// The dialog closes only when the model returns an empty message; otherwise the text is shown and
// the input stays for correction.
void TfrmEditAnalyOption::accept() {
  StoreModel();
  const std::string message = model_.Accept();
  if (!message.empty()) {
    ShowRangeError(message, this);
    return;
  }
  QDialog::accept();
}

// The buttons work on the model's selected plan, while the list widget only shows names and the
// current row. Run keeps the two in step.
TfrmanalysisPlan::TfrmanalysisPlan(TAnalysisPlanListModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(Q(PlanListCaption));
  PlanList = new QListWidget(this);
  PlanList->setMinimumSize(260, 240);
  AddButton = new QPushButton(Q("增加"), this);
  DeleteButton = new QPushButton(Q("删除"), this);
  EditButton = new QPushButton(Q("编辑"), this);
  RenameButton = new QPushButton(Q("重命名"), this);
  OkButton = new QPushButton(Q("确定"), this);
  CancelButton = new QPushButton(Q("取消"), this);
  auto *side = new QVBoxLayout;
  for (QPushButton *button : {AddButton, DeleteButton, EditButton, RenameButton})
    side->addWidget(button);
  side->addStretch(1);
  side->addWidget(OkButton);
  side->addWidget(CancelButton);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(PlanList, 1);
  layout->addLayout(side);

  // The model asks its questions through this callback, which uses the form as owner, so it must
  // not be called once the form is gone.
  model_.AskYesNo = [this](const std::string &question) {
    return common::widgets::ShowMessageBox(question, "提示", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           this) == lib::IDYES;
  };
  connect(AddButton, &QPushButton::clicked, this, [this] {
    std::string name;
    // The name is asked before Run, so a cancelled input leaves list and model untouched; -1 says
    // that no existing plan owns the name.
    if (AskPlanName("", -1, name))
      Run([&] {
        hide();
        model_.Add(name);
        show();
      });
  });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { Run([this] { model_.Delete(); }); });
  connect(EditButton, &QPushButton::clicked, this, [this] {
    Run([this] {
      hide();
      model_.Edit();
      show();
    });
  });
  connect(RenameButton, &QPushButton::clicked, this, [this] {
    // currentRow is -1 when nothing is selected, and then no name is asked for. The row also goes
    // to the name check as the plan's own place.
    const int own = PlanList->currentRow();
    std::string name;
    if (own >= 0 && AskPlanName(model_.Plans().Items(own).name, own, name))
      Run([&] { model_.Rename(name); });
  });
  connect(OkButton, &QPushButton::clicked, this, &TfrmanalysisPlan::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TfrmanalysisPlan::reject);
  ShowPlans();
}

void TfrmanalysisPlan::ShowPlans() {
  PlanList->clear();
  for (const std::string &name : model_.Names())
    PlanList->addItem(Q(name));
  // clear() has dropped the current row, so it is taken from the model, where the action may have
  // moved it.
  PlanList->setCurrentRow(model_.Selected);
}

// `own` is the index of the plan being renamed, or -1 for a new one; the model's CheckName gets it
// with the entered text and refuses by throwing. False means cancelled, and `name` is then not to
// be used.
bool TfrmanalysisPlan::AskPlanName(const std::string &defaultName, int own, std::string &name) {
  const auto check = [this, own](const std::string &text, rtl::TObject *) {
    model_.CheckName(text, own);
  };
  return controls::AskInputText(PlanInputCaption, PlanInputPrompt, defaultName, nullptr, check,
                                name);
}

// Common frame for the list actions. The row goes into the model before the action, which works on
// Selected, and the list is refilled even after a failure, as the action may have changed
// something before it threw.
void TfrmanalysisPlan::Run(const std::function<void()> &action) {
  model_.Selected = PlanList->currentRow();
  try {
    action();
  } catch (const rtl::Exception &e) {
    ShowRangeError(e.Message, this);
  }
  ShowPlans();
}

// Confirm refuses by throwing, unlike the range model's Accept, which returns a message. Either
// way a refusal keeps the dialog open.
void TfrmanalysisPlan::accept() {
  try {
    model_.Confirm();
  } catch (const rtl::Exception &e) {
    ShowRangeError(e.Message, this);
    return;
  }
  QDialog::accept();
}

namespace {

// True only when the dialog was accepted, which needs the model's consent. The model is declared
// before the form because the form works on it until it is destroyed.
bool RunRangeDialog(IRangeTask &task, TFilterOption &option, TAnalyseRangeModel::TMode mode,
                    QWidget *parent) {
  TAnalyseRangeModel model(task, option, mode);
  TfrmEditAnalyOption form(model, parent);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace

bool EditAnalyseRange(IRangeTask &task, TFilterOption &option, QWidget *parent) {
  return RunRangeDialog(task, option, TAnalyseRangeModel::rmFull, parent);
}

// Wraps task and calculation as the range source; the wrapper has to last until the dialog
// returns, hence the local variable.
bool EditAnalyseRange(taskmodel::TTask &task, calc::TTaskCalc &calc, TFilterOption &option,
                      QWidget *parent) {
  TTaskRangeSource source(task, calc);
  return EditAnalyseRange(source, option, parent);
}

// The variant for the range kept in a plan: rmPlan hides the buttons for applying to reports and
// for saving or taking plans.
bool EditAnalysePlanRange(taskmodel::TTask &task, calc::TTaskCalc &calc, TFilterOption &option,
                          QWidget *parent) {
  TTaskRangeSource source(task, calc);
  return RunRangeDialog(source, option, TAnalyseRangeModel::rmPlan, parent);
}

// Runs the plan list on the task. When the model needs a plan's range edited, it calls EditOption,
// which opens the range dialog in plan mode.
bool EditAnalysisPlans(taskmodel::TTask &task, calc::TTaskCalc &calc, QWidget *parent) {
  TAnalysisPlanListModel model(task);
  TfrmanalysisPlan form(model, parent);
  // Set after the form exists, since the range dialog takes the form as parent, and before the
  // dialog runs, since its buttons may need it.
  model.EditOption = [&task, &calc, &form](TFilterOption &option) {
    return EditAnalysePlanRange(task, calc, option, &form);
  };
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace analysis::forms
