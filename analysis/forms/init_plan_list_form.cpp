/*
 * Keeps the list of a report's initialization plans and starts the editors that create and change
 * them. Editors are found by plan type in a registry filled through RegisterInitPlanRoutines, so a
 * type can be added or edited here only after its routines are registered. The list dialog works
 * on TInitPlanListModel and fills its rows again after each change; the model is confirmed only
 * when the dialog is accepted. Helpers shared by the plan editors, such as the button row, the
 * option controls and the formula call, are here as well.
 */
#include "analysis/forms/init_plan_list_form.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/reports/report.h"

namespace analysis::forms {

namespace {

// Either routine may be empty; NewPlan and EditPlan test theirs before the call and show a notice
// instead.
struct TInitPlanRoutines {
  TInitPlanNewRoutine Create;
  TInitPlanEditRoutine Edit;
};

// Built at the first call, so registrations work whatever the order in which static objects are
// set up.
std::map<std::string, TInitPlanRoutines> &PlanRoutines() {
  static std::map<std::string, TInitPlanRoutines> routines;
  return routines;
}

// Goes through all entries because words are compared with gbk::SameText, while the map's own
// lookup wants the exact key. The pointer stays good when more types are registered, since map
// entries don't move.
const TInitPlanRoutines *RoutinesOf(const std::string &type) {
  for (const auto &[word, routines] : PlanRoutines())
    if (gbk::SameText(word, type))
      return &routines;
  return nullptr;
}

QPushButton *PlanButton(const char *text, QWidget *parent) {
  return new QPushButton(gbk::ToQString(text), parent);
}

// Drops on the list move the dragged plan onto the target row.
class TPlanDropFilter : public QObject {
public:
  // The form is the parent and deletes the filter with itself, so form_ doesn't outlive its
  // target.
  TPlanDropFilter(Tfrminitplanardata &form) : QObject(&form), form_(form) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Drop)
      return QObject::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    // The dragged plan is taken to be the current row. A drop below the last row has no index and
    // gives -1 for the target, so nothing moves.
    const int from = form_.List->indexOfTopLevelItem(form_.List->currentItem());
    const int to = form_.List->indexAt(drop->position().toPoint()).row();
    if (from >= 0 && to >= 0)
      form_.MovePlan(from, to);
    // MovePlan has already rebuilt the rows from the model. Ignoring the action and returning true
    // keep Qt from moving the item a second time or removing the dragged row.
    drop->setDropAction(Qt::IgnoreAction);
    drop->accept();
    return true;
  }

private:
  Tfrminitplanardata &form_;
};

} // namespace

void RegisterInitPlanRoutines(const std::string &type, TInitPlanNewRoutine create,
                              TInitPlanEditRoutine edit) {
  // Registering the same word again replaces the earlier routines.
  PlanRoutines()[type] = {std::move(create), std::move(edit)};
}

bool RunPlanEditor(QDialog &editor) {
  return common::widgets::RunDialog(editor) == QDialog::Accepted;
}

// Creates the buttons and hands them back through the two references. The editor must not have a
// layout yet, because this one becomes its layout.
void PlacePlanEditorButtons(QDialog &editor, QTabWidget *pages, QPushButton *&ok,
                            QPushButton *&cancel) {
  ok = new QPushButton(gbk::ToQString("确定"), &editor);
  cancel = new QPushButton(gbk::ToQString("取消"), &editor);
  ok->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(&editor);
  layout->addWidget(pages);
  layout->addLayout(buttons);
  // accept is virtual, so the click reaches the override of an editor that checks its input before
  // closing.
  QObject::connect(ok, &QPushButton::clicked, &editor, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &editor, &QDialog::reject);
}

// The text is replaced only when the formula window is confirmed; otherwise the edit keeps what it
// had.
void EditPlanFormula(QLineEdit &edit, taskmodel::TReport &report, const char *caption,
                     char resultType) {
  calc::forms::TFormulaEditRequest request;
  request.Report = &report;
  request.Caption = caption;
  request.ResultType = resultType;
  std::string formula = gbk::FromQString(edit.text());
  if (calc::forms::ShowFormulaEditor(request, formula))
    edit.setText(gbk::ToQString(formula));
}

// Throws when the report is no TCalcReport or has no calculation attached, so callers get a usable
// reference or an exception.
calc::TTaskCalc &PlanCalcOf(taskmodel::TReport &report) {
  auto *own = dynamic_cast<calc::TCalcReport *>(&report);
  if (!own || !own->Calc())
    throw rtl::Exception("报表" + report.Name + "没有计算环境");
  return *own->Calc();
}

namespace {
TPlanEditTaskSource &PlanEditTaskSource() {
  static TPlanEditTaskSource source;
  return source;
}
} // namespace

void SetPlanEditTaskSource(TPlanEditTaskSource source) {
  PlanEditTaskSource() = std::move(source);
}

// A source that is set is asked first and may decline by returning null. Only then is the report's
// own calculation needed, so the exception of PlanCalcOf can come only on that path.
std::unique_ptr<IPlanEditTask> PlanEditTaskOf(taskmodel::TReport &report) {
  if (PlanEditTaskSource())
    if (std::unique_ptr<IPlanEditTask> task = PlanEditTaskSource()(report))
      return task;
  return CalcPlanEditTask(PlanCalcOf(report));
}

// An empty message stands for passed checks. Any other is shown over the editor, and false tells
// the caller to stay open.
bool PlanChecksPass(const std::string &message, QWidget *editor) {
  if (message.empty())
    return true;
  common::widgets::ShowMessageBox(message, "", lib::MB_OK | lib::MB_ICONERROR, editor);
  return false;
}

// Builds both option boxes as children of the page, which owns them; the caller places them in a
// layout. Radio buttons with the same parent exclude each other, so the three unit choices need no
// button group.
TPlanOptionControls::TPlanOptionControls(QWidget *page, const char *unitsTitle) {
  OccasionBox = new QGroupBox(gbk::ToQString("选项1"), page);
  wNewUserCheck = new QCheckBox(gbk::ToQString("在新增报表户时执行"), OccasionBox);
  WManualCheckbox = new QCheckBox(gbk::ToQString("在点击\"初始化变长表\"菜单时执行"), OccasionBox);
  wrptChangeCheckBox = new QCheckBox(gbk::ToQString("在切换报表时执行"), OccasionBox);
  ckrptchangedataexists = new QCheckBox(gbk::ToQString("当前期数据已存在时不执行"), OccasionBox);
  auto *occasions = new QVBoxLayout(OccasionBox);
  for (QCheckBox *box : {wNewUserCheck, WManualCheckbox, wrptChangeCheckBox, ckrptchangedataexists})
    occasions->addWidget(box);
  UnitBox = new QGroupBox(gbk::ToQString(unitsTitle), page);
  RbtnBasic = new QRadioButton(gbk::ToQString("当前报表户是基层户时执行"), UnitBox);
  RbtnHuizong = new QRadioButton(gbk::ToQString("当前报表户是汇总户时执行"), UnitBox);
  RbtnAll = new QRadioButton(gbk::ToQString("基层户汇总户总是执行"), UnitBox);
  auto *units = new QVBoxLayout(UnitBox);
  for (QRadioButton *button : {RbtnBasic, RbtnHuizong, RbtnAll})
    units->addWidget(button);
  QObject::connect(wrptChangeCheckBox, &QCheckBox::toggled, ckrptchangedataexists,
                   &QCheckBox::setEnabled);
}

void TPlanOptionControls::Show(const TInitPlanOccasions &occasions) {
  wNewUserCheck->setChecked(occasions.OnNewUser);
  WManualCheckbox->setChecked(occasions.OnManual);
  wrptChangeCheckBox->setChecked(occasions.OnReportChange);
  ckrptchangedataexists->setChecked(occasions.SkipWhenDataExists);
  // Set directly because toggled is sent only on a change: a fresh box that stays unchecked sends
  // nothing, and the dependent box would remain enabled.
  ckrptchangedataexists->setEnabled(occasions.OnReportChange);
  (occasions.Units == whenBasic     ? RbtnBasic
   : occasions.Units == whenHuizong ? RbtnHuizong
                                    : RbtnAll)
      ->setChecked(true);
}

// The skip option is stored even while its box is disabled, so the choice isn't lost when running
// on a report change is switched off. With neither of the first two unit buttons checked the
// result is whenAll.
void TPlanOptionControls::Store(TInitPlanOccasions &occasions) const {
  occasions.OnNewUser = wNewUserCheck->isChecked();
  occasions.OnManual = WManualCheckbox->isChecked();
  occasions.OnReportChange = wrptChangeCheckBox->isChecked();
  occasions.SkipWhenDataExists = ckrptchangedataexists->isChecked();
  occasions.Units = RbtnBasic->isChecked()     ? whenBasic
                    : RbtnHuizong->isChecked() ? whenHuizong
                                               : whenAll;
}

// --- Choosing a plan type ------------------------------------------------------------------

TfrmSltinitplaDatatype::TfrmSltinitplaDatatype(const std::vector<std::string> &types,
                                               QWidget *parent)
    : QDialog(parent), types_(types) {
  setWindowTitle(gbk::ToQString(InitPlanTypeCaption));
  auto *layout = new QVBoxLayout(this);
  HintLabel = new QLabel(this);
  HintLabel->setWordWrap(true);
  for (const std::string &type : types_) {
    // A plan is made for a moment just to ask its caption and hint. A type without a maker shows
    // its own word and an empty hint.
    const TInitPlanMaker *maker = InitPlanClasses().FindByType(type);
    const std::unique_ptr<TinitplaDataPlan> plan = maker ? (*maker)() : nullptr;
    auto *button = new QRadioButton(gbk::ToQString(plan ? plan->Caption() : type), this);
    const std::string hint = plan ? plan->Hint() : std::string();
    // The hint is captured by value, as the plan it came from is gone at the end of this pass.
    connect(button, &QRadioButton::toggled, this, [this, hint](bool on) {
      if (on)
        HintLabel->setText(gbk::ToQString(hint));
    });
    // One button is added per type in the same order, which lets Chosen use the button's position
    // as the index into types_.
    TypeButtons.push_back(button);
    layout->addWidget(button);
  }
  layout->addWidget(HintLabel);
  OkButton = PlanButton("确定", this);
  CancelButton = PlanButton("取消", this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Comes after the connections, so that checking the first button also fills in its hint.
  if (!TypeButtons.empty())
    TypeButtons.front()->setChecked(true);
}

// Empty when no types were offered, as there is then no button to be checked.
std::string TfrmSltinitplaDatatype::Chosen() const {
  for (std::size_t i = 0; i < TypeButtons.size(); ++i)
    if (TypeButtons[i]->isChecked())
      return types_[i];
  return std::string();
}

// Cancelling also gives an empty string, so callers have one value to test for no choice.
std::string ChooseInitPlanType(taskmodel::TReport &report, QWidget *parent) {
  TfrmSltinitplaDatatype form(OfferedInitPlanTypes(report), parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return std::string();
  return form.Chosen();
}

// --- The plan list -------------------------------------------------------------------------

Tfrminitplanardata::Tfrminitplanardata(TInitPlanListModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(gbk::ToQString(InitPlanListCaption));
  resize(620, 320);
  List = new QTreeWidget(this);
  List->setRootIsDecorated(false);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->setHeaderLabels({gbk::ToQString("序号"), gbk::ToQString("类型"), gbk::ToQString("描述"),
                         gbk::ToQString("初始化时机")});
  List->setDragEnabled(true);
  List->setAcceptDrops(true);
  List->setDragDropMode(QAbstractItemView::InternalMove);
  // Drop events of an item view arrive at its viewport, so a filter on the list itself would not
  // see them.
  List->viewport()->installEventFilter(new TPlanDropFilter(*this));
  NewButton = PlanButton("新建", this);
  EditButton = PlanButton("修改", this);
  DeleteButton = PlanButton("删除", this);
  OkButton = PlanButton("确定", this);
  CancelButton = PlanButton("取消", this);
  OkButton->setDefault(true);
  auto *buttons = new QHBoxLayout;
  for (QPushButton *button : {NewButton, EditButton, DeleteButton})
    buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(List);
  layout->addLayout(buttons);
  connect(NewButton, &QPushButton::clicked, this, &Tfrminitplanardata::NewPlan);
  connect(EditButton, &QPushButton::clicked, this, &Tfrminitplanardata::EditPlan);
  connect(List, &QTreeWidget::itemDoubleClicked, this, &Tfrminitplanardata::EditPlan);
  connect(DeleteButton, &QPushButton::clicked, this, &Tfrminitplanardata::DeletePlan);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  FillList();
  // Gives the edit and delete buttons a row to work on from the start.
  if (List->topLevelItemCount() > 0)
    List->setCurrentItem(List->topLevelItem(0));
}

// Clearing drops the current row and the selection, so callers that want a row selected must set
// it again afterwards.
void Tfrminitplanardata::FillList() {
  List->clear();
  for (std::size_t i = 0; i < model_.Count(); ++i) {
    QStringList texts;
    for (const std::string &text : model_.Columns(i))
      texts << gbk::ToQString(text);
    List->addTopLevelItem(new QTreeWidgetItem(texts));
  }
  for (int c = 0; c < List->columnCount(); ++c)
    List->resizeColumnToContents(c);
}

// A row can be current without being selected, for instance when the list gets the focus, so both
// are required. Returns -1 for none.
int Tfrminitplanardata::Selected() const {
  QTreeWidgetItem *item = List->currentItem();
  return item && item->isSelected() ? List->indexOfTopLevelItem(item) : -1;
}

void Tfrminitplanardata::Notice(const char *text) {
  common::widgets::ShowMessageBox(text, PlanNoticeCaption, lib::MB_OK | lib::MB_ICONWARNING, this);
}

// Asks for a type, lets its registered routine build the plan and adds that to the model. A
// cancelled choice or a type without a class ends without a message; a type without a create
// routine gets a notice.
void Tfrminitplanardata::NewPlan() {
  const std::string type = ChooseInitPlanType(model_.Report, this);
  if (type.empty() || !InitPlanClasses().FindByType(type))
    return;
  const TInitPlanRoutines *routines = RoutinesOf(type);
  if (!routines || !routines->Create) {
    Notice(NoNewRoutineText);
    return;
  }
  try {
    std::unique_ptr<TinitplaDataPlan> plan = routines->Create(model_.Report, type, this);
    // A routine that returns null leaves the list and its selection as they were.
    if (!plan)
      return;
    // The model takes over ownership of the plan. Being inside the try, an rtl::Exception from
    // adding is shown just like one from creating.
    model_.Add(std::move(plan));
  } catch (const rtl::Exception &e) {
    common::widgets::ShowMessageBox(e.Message, PlanErrorCaption, lib::MB_OK | lib::MB_ICONERROR,
                                    this);
    return;
  }
  FillList();
  List->setCurrentItem(List->topLevelItem(List->topLevelItemCount() - 1));
}

void Tfrminitplanardata::EditPlan() {
  const int index = Selected();
  if (index < 0) {
    Notice(ChooseEditItemText);
    return;
  }
  // A missing plan and a type without an edit routine end in the same notice.
  TinitplaDataPlan *plan = model_.PlanAt(static_cast<std::size_t>(index));
  const TInitPlanRoutines *routines = plan ? RoutinesOf(plan->TypeName()) : nullptr;
  if (!routines || !routines->Edit) {
    Notice(NoEditRoutineText);
    return;
  }
  // The routine works on the model's plan itself. The rows are filled again only when it reports a
  // change, and the edited row is then selected anew.
  if (routines->Edit(model_.Report, *plan, this)) {
    FillList();
    List->setCurrentItem(List->topLevelItem(index));
  }
}

void Tfrminitplanardata::DeletePlan() {
  const int index = Selected();
  if (index < 0) {
    Notice(ChooseDeleteItemText);
    return;
  }
  model_.Delete(static_cast<std::size_t>(index));
  // No row is selected after this, so a second deletion first needs a new choice.
  FillList();
}

// Both are row numbers in the list as shown before the move, and the target row is current
// afterwards: MovePlan(0, 2) leaves row 2 selected.
void Tfrminitplanardata::MovePlan(int from, int to) {
  model_.Move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
  FillList();
  List->setCurrentItem(List->topLevelItem(to));
}

// Confirm runs only after the dialog was accepted, and a cancelled dialog gives false without it.
// The model is declared first because the form refers to it.
bool EditInitPlanarPlans(taskmodel::TReport &report, QWidget *parent) {
  TInitPlanListModel model(report);
  Tfrminitplanardata form(model, parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  model.Confirm();
  return true;
}

} // namespace analysis::forms
