/*
 * Runs the dialogs that edit, manage and pick filter conditions, and registers the analysis
 * commands with the program. The public functions wrap a task in a filter source, build a model on
 * it and run a dialog over that model. In the manager, actions pass through Run, which copies the
 * tree's state into the model, acts, and rebuilds the tree. When the model needs a single filter
 * edited, it calls back through EditFilter, which opens the condition editor on top of the
 * manager. InstallAnalysisCommands is the entry point at startup and connects these dialogs and
 * the other analysis editors to commands and hooks.
 */
#include "analysis/forms/filter_forms.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "analysis/areas/sort_areas.h"
#include "analysis/filters/filter_library.h"
#include "analysis/forms/code_group_plan_form.h"
#include "analysis/forms/fix_rows_plan_form.h"
#include "analysis/forms/float_commands.h"
#include "analysis/forms/init_plan_list_form.h"
#include "analysis/forms/olap_commands.h"
#include "analysis/forms/other_table_plan_form.h"
#include "analysis/forms/qbe_forms.h"
#include "analysis/forms/query_list_wizard_form.h"
#include "analysis/forms/range_forms.h"
#include "analysis/forms/sort_option_form.h"
#include "analysis/forms/unit_list_commands.h"
#include "analysis/lists/mark_cell_config.h"
#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "common/system/system_info.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/opening_notes.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/window/action_states.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/properties/rp_property_form.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis::forms {

namespace {

constexpr const char *FilterErrorCaption = "错误";

void ShowFilterError(const std::string &text, QWidget *owner) {
  common::widgets::ShowMessageBox(text, FilterErrorCaption, lib::MB_OK | lib::MB_ICONERROR, owner);
}

QPushButton *FilterButton(const char *text, QWidget *parent) {
  return new QPushButton(gbk::ToQString(text), parent);
}

} // namespace

// The boxes are filled from the model once, here. After that, values flow back only through
// StoreBoxes, so a later change to the model would not show.
Tfrmfiltercondition::Tfrmfiltercondition(TFilterConditionModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(gbk::ToQString(FilterEditorCaption));
  auto *form = new QFormLayout;
  NameEdit = new QLineEdit(gbk::ToQString(model.Name), this);
  ReportBox = new QComboBox(this);
  ReportBox->setEditable(true);
  for (const TFilterOwner &owner : model.Owners())
    ReportBox->addItem(gbk::ToQString(owner.Caption));
  // Qt makes the first added item current, so a filter without a listed report must have its own
  // text set explicitly, or it would appear to belong to the first one.
  if (model.Owner >= 0)
    ReportBox->setCurrentIndex(model.Owner);
  else
    ReportBox->setEditText(gbk::ToQString(model.OwnerText));
  ConditionEdit = new QLineEdit(gbk::ToQString(model.Condition), this);
  FormulaButton = new QToolButton(this);
  FormulaButton->setText(QStringLiteral("..."));
  auto *conditionRow = new QHBoxLayout;
  conditionRow->addWidget(ConditionEdit, 1);
  conditionRow->addWidget(FormulaButton);
  GroupEdit = new QLineEdit(gbk::ToQString(model.Group), this);
  form->addRow(gbk::ToQString("名称:"), NameEdit);
  form->addRow(gbk::ToQString("所属报表:"), ReportBox);
  form->addRow(gbk::ToQString("条件:"), conditionRow);
  form->addRow(gbk::ToQString("分组:"), GroupEdit);
  OkButton = FilterButton("确定", this);
  QPushButton *cancel = FilterButton("取消", this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  ConditionEdit->setMinimumWidth(360);
  connect(OkButton, &QPushButton::clicked, this, &Tfrmfiltercondition::accept);
  connect(cancel, &QPushButton::clicked, this, &Tfrmfiltercondition::reject);
  connect(FormulaButton, &QToolButton::clicked, this, [this] { EditCondition(); });
}

void Tfrmfiltercondition::StoreBoxes() {
  model_.Name = gbk::FromQString(NameEdit->text());
  model_.Condition = gbk::FromQString(ConditionEdit->text());
  model_.Group = gbk::FromQString(GroupEdit->text());
  // A typed text that is no listed caption chooses no report.
  const int index = ReportBox->findText(ReportBox->currentText());
  // The text decides, not currentIndex(), because setEditText leaves the index where it was. With
  // captions A and B listed, the text B gives 1, while a text the list does not hold, such as C,
  // gives -1 and is kept in OwnerText.
  model_.Owner = index;
  model_.OwnerText = index < 0 ? gbk::FromQString(ReportBox->currentText()) : std::string();
}

// A report must be chosen before the formula editor opens, but the choice does not select the
// sheet. The editor works on the report captioned UnitListOwnerText, or on the first listed one
// when there is none.
void Tfrmfiltercondition::EditCondition() {
  StoreBoxes();
  if (model_.Owner < 0) {
    ShowFilterError(FilterPickReportText, this);
    return;
  }
  calc::forms::TFormulaEditRequest request;
  request.Report = model_.Owners().front().Report;
  for (const TFilterOwner &owner : model_.Owners())
    if (owner.Caption == UnitListOwnerText)
      request.Report = owner.Report;
  request.Caption = "查询条件";
  request.ResultType = 'L';
  // The editor changes a copy, and a confirmed result goes into the box only. The model gets it
  // with the next StoreBoxes.
  std::string condition = model_.Condition;
  if (calc::forms::ShowFormulaEditor(request, condition))
    ConditionEdit->setText(gbk::ToQString(condition));
}

// An empty message from the model means the values were taken. Any other text is shown and the
// dialog stays open with the entries intact.
void Tfrmfiltercondition::accept() {
  StoreBoxes();
  const std::string message = model_.Accept();
  if (!message.empty()) {
    ShowFilterError(message, this);
    return;
  }
  QDialog::accept();
}

TfrmManageFilter2::TfrmManageFilter2(TFilterManagerModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(gbk::ToQString(FilterManagerCaption));
  Tree = new QTreeWidget(this);
  Tree->setHeaderHidden(true);
  Tree->setMinimumSize(420, 300);
  JoinBox = new QGroupBox(gbk::ToQString("与或条件"), this);
  AndButton = new QRadioButton(gbk::ToQString("与"), JoinBox);
  OrButton = new QRadioButton(gbk::ToQString("或"), JoinBox);
  AndButton->setChecked(model.JoinWithAnd);
  OrButton->setChecked(!model.JoinWithAnd);
  auto *join = new QHBoxLayout(JoinBox);
  join->addWidget(AndButton);
  join->addWidget(OrButton);
  // Joining by and/or matters only when conditions are picked. In manage mode the group is hidden,
  // though Run still stores its button state.
  JoinBox->setVisible(model.Mode() == TFilterManagerModel::fmPick);

  AddButton = FilterButton("新增", this);
  EditButton = FilterButton("编辑", this);
  DeleteButton = FilterButton("删除", this);
  ClearButton = FilterButton("清空", this);
  ClearInvalidButton = FilterButton("清空非法条件", this);
  CheckAllButton = FilterButton("全选", this);
  UncheckAllButton = FilterButton("全不选", this);
  ImportButton = FilterButton("导入", this);
  ExportButton = FilterButton("导出", this);
  OkButton = FilterButton("确定", this);
  CancelButton = FilterButton("取消", this);
  auto *side = new QVBoxLayout;
  for (QPushButton *button : {AddButton, EditButton, DeleteButton, ClearButton, ClearInvalidButton,
                              CheckAllButton, UncheckAllButton, ImportButton, ExportButton})
    side->addWidget(button);
  side->addStretch(1);
  side->addWidget(JoinBox);
  side->addWidget(OkButton);
  side->addWidget(CancelButton);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(Tree, 1);
  layout->addLayout(side);

  // The model asks its questions through these two callbacks. They capture this dialog as owner of
  // the message boxes, so the model may use them only while the dialog lives.
  model_.AskYesNo = [this](const std::string &question) {
    return common::widgets::ShowMessageBox(question, "提示", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           this) == lib::IDYES;
  };
  model_.AskReplace = [this](const std::string &question, bool &stopAsking) {
    // The answer combines bits for the button and the check box, so each is tested by its own
    // mask. Ticking the box and then choosing the second button sets stopAsking and still returns
    // false.
    const int answer = controls::AskWithButtons(question, FilterReplaceCaption,
                                                FilterReplaceCheckText, "确定\r\n取消", this);
    stopAsking = (answer & controls::kAskCheck1) != 0;
    return (answer & controls::kAskButton1) != 0;
  };
  // Actions are wrapped in Run so that the model knows the current item and the ticks before it
  // acts.
  connect(AddButton, &QPushButton::clicked, this, [this] { Run([this] { model_.Add(); }); });
  connect(EditButton, &QPushButton::clicked, this, [this] { Run([this] { model_.Edit(); }); });
  connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { Run([this] { model_.Edit(); }); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { Run([this] { model_.Delete(); }); });
  connect(ClearButton, &QPushButton::clicked, this, [this] { Run([this] { model_.ClearAll(); }); });
  connect(ClearInvalidButton, &QPushButton::clicked, this,
          [this] { Run([this] { model_.ClearInvalid(); }); });
  connect(CheckAllButton, &QPushButton::clicked, this,
          [this] { Run([this] { model_.CheckAll(true); }); });
  connect(UncheckAllButton, &QPushButton::clicked, this,
          [this] { Run([this] { model_.CheckAll(false); }); });
  // The file name is asked for outside Run, so cancelling the chooser neither touches the model
  // nor rebuilds the tree.
  connect(ImportButton, &QPushButton::clicked, this, [this] {
    std::string file;
    if (controls::AskOpenFileName(this, "", FilterFileMask, file, "导入"))
      Run([&] { model_.Import(file); });
  });
  connect(ExportButton, &QPushButton::clicked, this, [this] {
    std::string file;
    if (controls::AskSaveFileName(this, "", FilterFileMask, file, "导出", "", "txt"))
      Run([&] { model_.Export(file); });
  });
  connect(OkButton, &QPushButton::clicked, this, &TfrmManageFilter2::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TfrmManageFilter2::reject);
  Rebuild();
}

// Adds one item per node and recurses into the children; a null parent makes top-level items.
// Model order becomes tree order.
void TfrmManageFilter2::FillItems(QTreeWidgetItem *parent,
                                  const std::vector<std::unique_ptr<TFilterNode>> &nodes) {
  for (const auto &node : nodes) {
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree);
    item->setText(0, gbk::ToQString(node->Text));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, node->Checked ? Qt::Checked : Qt::Unchecked);
    // The item carries the node's address as a plain integer and does not own it. The address is
    // good only until the model deletes the node, which is why the tree is rebuilt after an
    // action.
    item->setData(
        0, Qt::UserRole,
        QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<quintptr>(node.get()))));
    // Puts the cursor back on the node the model has selected, since rebuilding discarded the old
    // items.
    if (node.get() == model_.Selected)
      Tree->setCurrentItem(item);
    FillItems(item, node->Children);
  }
}

// Recreates the tree from the model, with every branch expanded; branches the user had collapsed
// open again. Ticks not yet copied by Run would be lost.
void TfrmManageFilter2::Rebuild() {
  Tree->clear();
  TFilterNode *selected = model_.Selected;
  FillItems(nullptr, model_.Roots());
  Tree->expandAll();
  model_.Selected = selected;
}

// Wraps an action on the model in three steps: tree to model, action, model to tree. Nothing else
// copies ticks into the nodes, so an action called directly would work with old ones.
void TfrmManageFilter2::Run(const std::function<void()> &action) {
  // Cleared first, so that without a current item the action sees no selection instead of an
  // earlier one.
  model_.Selected = nullptr;
  // Walks nested items as well as top-level ones. This has to come before the action, which may
  // delete nodes whose addresses the items still hold.
  for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
    auto *node = reinterpret_cast<TFilterNode *>(
        static_cast<quintptr>((*it)->data(0, Qt::UserRole).toULongLong()));
    node->Checked = (*it)->checkState(0) == Qt::Checked;
    if (*it == Tree->currentItem())
      model_.Selected = node;
  }
  model_.JoinWithAnd = AndButton->isChecked();
  // Only rtl::Exception is turned into a message; other exceptions leave Run without a rebuild.
  // After a caught one the tree is still rebuilt, as the action may have changed part of the model
  // before it failed.
  try {
    action();
  } catch (const rtl::Exception &e) {
    ShowFilterError(e.Message, this);
  }
  Rebuild();
}

// Confirm goes through Run so that it judges the ticks and the and/or choice as they are on
// screen. A message keeps the dialog open.
void TfrmManageFilter2::accept() {
  std::string message;
  Run([&] { message = model_.Confirm(); });
  if (!message.empty()) {
    ShowFilterError(message, this);
    return;
  }
  QDialog::accept();
}

// The source lives on the stack here, which is enough because the dialog has finished before the
// function returns.
bool EditFilterCondition(
    taskmodel::TTask &task, calc::TTaskCalc &calc, TFilter2 &filter,
    const std::function<void(const TFilter2 &, const std::string &)> &nameCheck, QWidget *parent) {
  TTaskFilterSource source(task, calc);
  return EditFilterCondition(source, filter, nameCheck, parent);
}

bool EditFilterCondition(
    IFilterSource &source, TFilter2 &filter,
    const std::function<void(const TFilter2 &, const std::string &)> &nameCheck, QWidget *parent) {
  TFilterConditionModel model(source, filter);
  // The name check is the caller's rule and must be in the model before the dialog runs.
  model.NameCheck = nameCheck;
  Tfrmfiltercondition form(model, parent);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

namespace {

bool RunFilterManager(TFilterManagerModel &model, QWidget *parent) {
  TfrmManageFilter2 form(model, parent);
  // Set after the form exists, because the editor needs the form as its parent. The callback stays
  // in the model after this function returns and refers to the destroyed form, so callers must not
  // start another edit on that model.
  model.EditFilter =
      [&form, &model](TFilter2 &filter, bool,
                      const std::function<void(const TFilter2 &, const std::string &)> &check) {
        return EditFilterCondition(model.Source(), filter, check, &form);
      };
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace

bool ManageFilters(taskmodel::TTask &task, calc::TTaskCalc &calc, QWidget *parent) {
  TTaskFilterSource source(task, calc);
  return ManageFilters(source, parent);
}

bool ManageFilters(IFilterSource &source, QWidget *parent) {
  TFilterManagerModel model(source, TFilterManagerModel::fmManage);
  return RunFilterManager(model, parent);
}

bool PickFilterConditions(taskmodel::TTask &task, calc::TTaskCalc &calc, std::string &condition,
                          QWidget *parent) {
  TTaskFilterSource source(task, calc);
  return PickFilterConditions(source, condition, parent);
}

// The caller's condition is written only after confirmation; on cancel it keeps its old value.
bool PickFilterConditions(IFilterSource &source, std::string &condition, QWidget *parent) {
  TFilterManagerModel model(source, TFilterManagerModel::fmPick);
  if (!RunFilterManager(model, parent))
    return false;
  // Can be read after the dialog is gone: accept() had already stored the ticks and the join
  // choice in the model, which outlives the form.
  condition = model.PickedCondition();
  return true;
}

namespace {

// The handlers capture the host by reference, so it must outlive the registry's commands. They
// fetch the session when they run, not at installation, after checking that a task is open.
void InstallAnalysisCommandModule(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("afiltermanage", [&host] {
    if (!host.IsTaskOpen())
      return;
    runtime::TOstrelSession &session = host.Session();
    ManageFilters(session.Task(), session.Calc(), host.Owner());
  });
  registry.Install("aeditanysysrange", [&host] {
    if (!host.IsTaskOpen())
      return;
    runtime::TOstrelSession &session = host.Session();
    taskmodel::TReport *report = session.Book().CurrentReport();
    // option ends up null when there is no current report, when the report has no analysis object,
    // or when its filter option is of another type. The command then does nothing.
    auto *option = report && report->AnalyseObj
                       ? dynamic_cast<TFilterOption *>(report->AnalyseObj->FilterOption())
                       : nullptr;
    // The report is marked as changed only after a confirmed edit, so opening and cancelling the
    // dialog leaves the mark alone.
    if (option && EditAnalyseRange(session.Task(), session.Calc(), *option, host.Owner()))
      report->DefinitionChanged = true;
  });
  registry.Install("aeditanalysisPlan", [&host] {
    if (!host.IsTaskOpen())
      return;
    runtime::TOstrelSession &session = host.Session();
    EditAnalysisPlans(session.Task(), session.Calc(), host.Owner());
  });
  InstallUnitListCommands(registry);
  InstallOlapCommands(registry);
  InstallFloatCommands(registry);
}

} // namespace

// Safe to call repeatedly from one thread: the static flag lets only the first call register, so
// commands, notes and hooks are not registered twice.
void InstallAnalysisCommands() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  runtime::RegisterCommandModule(InstallAnalysisCommandModule);
  // Supplies the filters' damage note when a task opens. A task without the filters attachment, or
  // with an empty note, yields an empty list and so adds no message.
  runtime::RegisterOpeningNotes([](taskmodel::TTask &task) {
    const auto *filters =
        dynamic_cast<TTaskFilters *>(task.Attachment(TTaskFilters::kAttachmentName));
    return filters && !filters->DamageNote().empty()
               ? std::vector<std::string>{filters->DamageNote()}
               : std::vector<std::string>{};
  });
  runtime::RegisterCommandModule(InstallSortAreaCommands);
  runtime::RegisterCommandModule(InstallQueryListCommands);
  InstallQueryByExampleWindows();
  InstallMarkCaptions(common::system::GetProgramDir());
  // From here on, functions are handed to the sheet and runtime parts, which can then reach sort
  // areas and plan editors without calling this namespace by name.
  sheet::model::RegisterSortAreaSource(SortAreaRects);
  runtime::RegisterSortAreaStateSource(SortAreaStates);
  sheet::SetInitPlanEditor(EditInitPlanarPlans);
  InstallFixRowsPlanEditor();
  InstallCodeGroupPlanEditor();
  InstallOtherTablePlanEditor();
  InstallOlapEditing();
}

} // namespace analysis::forms
