/*
 * Shows the wizard that defines or edits a query list, and holds the commands that turn its result
 * into a list report. The form keeps almost no state of its own: a control's signal changes the
 * TQueryListWizard model through Change, and ShowModel then redraws every control from it, with
 * loading_ muting the signals this sets off. The free functions build model and form around a
 * TListQuery, run the dialog, check that task and reports are still there and only then fill the
 * definition. The commands pass query and definition to MakeQueryListReport and show the report.
 * Edits work on a copy of the query, so cancelling leaves the report's own list alone.
 */
#include "analysis/forms/query_list_wizard_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>

#include "analysis/filters/filter_option.h"
#include "analysis/forms/group_basis_form.h"
#include "analysis/forms/range_forms.h"
#include "calc/task/task_calc.h"
#include "calc/views/formula_windows_model.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis::forms {

namespace {

QString WizardText(const std::string &text) {
  return gbk::ToQString(text);
}

// Empty until SetIndicatorPicker is called, so PickIndicators tests it before use and reports a
// missing part instead of calling an empty function.
TIndicatorPicker &WizardPicker() {
  static TIndicatorPicker picker;
  return picker;
}

constexpr const char *PickerFeature = "拾取指标表元";
constexpr const char *PlanarButtonHint = "复制当前变长表将使用当前变长表的表样来刷新数据";
constexpr const char *SortHint = "多个排序指标之间用\";\"分隔";

// The indicator grid: not edited in place; a row dragged elsewhere moves
// the list's column.
class TWizardIndicatorGrid : public QTableWidget {
public:
  explicit TWizardIndicatorGrid(QWidget *parent) : QTableWidget(parent) {}
  std::function<void(int from, int to)> MoveRow;

protected:
  // The grid never moves its own cells. It only works out the two row numbers and leaves the move
  // to MoveRow, after which the form redraws the grid from the model.
  void dropEvent(QDropEvent *event) override {
    const int from = currentRow();
    int to = rowAt(event->position().toPoint().y());
    // A drop below the last row gives -1 and counts as a drop on the last row: with 4 rows, to
    // becomes 3. In an empty grid it stays -1 and the test below stops it.
    if (to < 0)
      to = rowCount() - 1;
    // The base class is not called and the event is ignored, so Qt neither moves the items nor
    // removes the dragged row. Otherwise the grid would change on its own beside the model's
    // order.
    event->ignore();
    if (MoveRow && from >= 0 && to >= 0 && from != to)
      MoveRow(from, to);
  }
};

// Null when no task book is registered as well as when the book shows no report; the caller hands
// it to the model either way.
taskmodel::TReport *WizardShownReport() {
  taskmodel::ITaskBook *book = taskmodel::Messenger().GetTaskBook();
  return book ? book->ShownReport() : nullptr;
}

} // namespace

void SetIndicatorPicker(TIndicatorPicker picker) {
  WizardPicker() = std::move(picker);
}

// The model is kept by reference and must outlive the form. Both pages are built before ShowModel,
// which touches controls of each of them.
TQueryListWizardForm::TQueryListWizardForm(TQueryListWizard &model, QWidget *parent)
    : QDialog(parent, Qt::Tool), model_(model) {
  setWindowTitle(WizardText(QueryListWizardCaption));
  setObjectName("TQueryListWizardForm");
  Pages = new QTabWidget(this);
  Pages->addTab(IndicatorPage(), WizardText("定义指标"));
  Pages->addTab(AdvancedPage(), WizardText("高级设置"));
  OkButton = new QPushButton(WizardText("确定"), this);
  CancelButton = new QPushButton(WizardText("取消"), this);
  OkButton->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Pages, 1);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, &TQueryListWizardForm::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TQueryListWizardForm::reject);
  resize(560, 440);
  ShowModel();
}

QWidget *TQueryListWizardForm::IndicatorPage() {
  auto *page = new QWidget(this);
  auto *grid = new TWizardIndicatorGrid(page);
  // The member has the plain table type, so MoveRow is set through the local pointer of the
  // derived type.
  Grid = grid;
  Grid->setColumnCount(4);
  Grid->setHorizontalHeaderLabels(
      {WizardText("序号"), WizardText("指标"), WizardText("标题"), WizardText("统计方法")});
  Grid->verticalHeader()->hide();
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setDragDropMode(QAbstractItemView::InternalMove);
  Grid->setDragEnabled(true);
  Grid->setColumnWidth(0, 40);
  Grid->setColumnWidth(1, 200);
  Grid->setColumnWidth(2, 140);
  // The move goes through Change like any other edit, which also renumbers the serial column.
  grid->MoveRow = [this](int from, int to) { Change([&] { model_.MoveRow(from, to); }); };

  auto *sourceLabel = new QLabel(WizardText("所属报表:"), page);
  sourceLabel->setObjectName("RpfLabel");
  RpfcomboBox = new QComboBox(page);
  SpAddCel = new QPushButton(WizardText("编辑指标"), page);
  SelectPlanarBtn = new QPushButton(WizardText("复制当前变长表"), page);
  SelectPlanarBtn->setCheckable(true);
  SelectPlanarBtn->setToolTip(WizardText(PlanarButtonHint));
  NeedIdCheckBox = new QCheckBox(WizardText("自动加上代码"), page);
  NeedNameCheckBox = new QCheckBox(WizardText("自动加上名称"), page);

  auto *source = new QHBoxLayout;
  source->addWidget(sourceLabel);
  source->addWidget(RpfcomboBox, 1);
  auto *tools = new QHBoxLayout;
  tools->addWidget(SpAddCel);
  tools->addWidget(SelectPlanarBtn);
  tools->addWidget(NeedIdCheckBox);
  tools->addWidget(NeedNameCheckBox);
  tools->addStretch(1);
  auto *layout = new QVBoxLayout(page);
  layout->addLayout(source);
  layout->addWidget(Grid, 1);
  layout->addLayout(tools);

  // The activated signal comes only from the user's choice, not from setCurrentIndex, so this
  // handler needs no loading_ test. The toggled handlers below do, since setChecked emits their
  // signal as well.
  connect(RpfcomboBox, &QComboBox::activated, this,
          [this](int index) { Change([&] { model_.SourceIndex = index; }); });
  connect(SpAddCel, &QPushButton::clicked, this, &TQueryListWizardForm::PickIndicators);
  connect(SelectPlanarBtn, &QPushButton::toggled, this, [this](bool down) {
    if (loading_)
      return;
    std::string refusal;
    // The button is redrawn from the model's Template() inside Change, so a refused press that
    // leaves no template pops the button up again. The refusal is kept outside and shown after the
    // redraw, when the form is consistent behind the error box.
    Change([&] {
      if (down)
        refusal = model_.PressTemplate(WizardShownReport());
      else
        model_.ReleaseTemplate();
    });
    if (!refusal.empty())
      ShowError(refusal);
  });
  connect(NeedIdCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    if (!loading_)
      Change([&] { model_.SetNeedCode(on); });
  });
  connect(NeedNameCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    if (!loading_)
      Change([&] { model_.SetNeedName(on); });
  });
  return page;
}

// Builds the sort, row limit, title and grouping controls. Which of them are enabled is not
// decided here but in ShowModel, so a new control that depends on others has to be added there
// too.
QWidget *TQueryListWizardForm::AdvancedPage() {
  auto *page = new QWidget(this);
  auto *sortLabel = new QLabel(WizardText("排序指标:"), page);
  SortZbEdit = new QLineEdit(page);
  SortZbEdit->setToolTip(WizardText(SortHint));
  SpeedButton4 = new QToolButton(page);
  SpeedButton4->setText(QStringLiteral("..."));
  DescendBtn = new QPushButton(page);
  DescendBtn->setCheckable(true);
  showallCheckBox = new QCheckBox(WizardText("显示全部行"), page);
  toprowsSpinEdit = new QSpinBox(page);
  toprowsSpinEdit->setRange(1, MaxListTopRows);
  DisplayReturnRecordsCheckbox = new QCheckBox(WizardText("少于"), page);
  DisplayReturnRecordsLimitSpinEdit = new QSpinBox(page);
  // Starts at 0, while the number of rows returned starts at 1.
  DisplayReturnRecordsLimitSpinEdit->setRange(0, MaxListTopRows);
  needhjCheckBox = new QCheckBox(WizardText("需要合计行"), page);
  needorderCheckBox = new QCheckBox(WizardText("需要序号"), page);

  auto *sortRow = new QHBoxLayout;
  sortRow->addWidget(sortLabel);
  sortRow->addWidget(SortZbEdit, 1);
  sortRow->addWidget(SpeedButton4);
  sortRow->addWidget(DescendBtn);
  auto *topRow = new QHBoxLayout;
  topRow->addWidget(showallCheckBox);
  topRow->addWidget(new QLabel(WizardText("返回前"), page));
  topRow->addWidget(toprowsSpinEdit);
  topRow->addWidget(new QLabel(WizardText("行"), page));
  topRow->addSpacing(12);
  topRow->addWidget(DisplayReturnRecordsCheckbox);
  topRow->addWidget(DisplayReturnRecordsLimitSpinEdit);
  topRow->addWidget(new QLabel(WizardText("行不显示"), page));
  topRow->addStretch(1);
  auto *optionRow = new QHBoxLayout;
  optionRow->addWidget(needhjCheckBox);
  optionRow->addWidget(needorderCheckBox);
  optionRow->addStretch(1);

  auto *titleBox = new QGroupBox(WizardText("标题"), page);
  TitleEdit = new QLineEdit(titleBox);
  Button3 = new QPushButton(WizardText("分析范围设定"), titleBox);
  auto *titleRow = new QHBoxLayout(titleBox);
  titleRow->addWidget(TitleEdit, 1);
  titleRow->addWidget(Button3);

  auto *groupBox = new QGroupBox(WizardText("分组设置"), page);
  needGroupcellCheckBox = new QCheckBox(WizardText("需要主分组"), groupBox);
  groupCellBtn = new QPushButton(WizardText("主分组设置"), groupBox);
  needGroupcellCheckBox1 = new QCheckBox(WizardText("需要次分组"), groupBox);
  groupCellBtn1 = new QPushButton(WizardText("次分组设置"), groupBox);
  needrowindexCheckBox = new QCheckBox(WizardText("需要行次"), groupBox);
  onlyxhrowCheckbox = new QCheckBox(WizardText("只列小计"), groupBox);
  IgnoreGroupNullRowCheck = new QCheckBox(WizardText("忽略空数据行"), groupBox);
  auto *groups = new QGridLayout(groupBox);
  groups->addWidget(needGroupcellCheckBox, 0, 0);
  groups->addWidget(groupCellBtn, 0, 1);
  groups->addWidget(needGroupcellCheckBox1, 1, 0);
  groups->addWidget(groupCellBtn1, 1, 1);
  groups->addWidget(needrowindexCheckBox, 2, 0);
  groups->addWidget(onlyxhrowCheckbox, 2, 1);
  groups->addWidget(IgnoreGroupNullRowCheck, 3, 0);

  auto *layout = new QVBoxLayout(page);
  layout->addLayout(sortRow);
  layout->addLayout(topRow);
  layout->addLayout(optionRow);
  layout->addWidget(titleBox);
  layout->addWidget(groupBox);
  layout->addStretch(1);

  // textEdited reports typing only, not setText, so the redraw inside Change cannot call back into
  // this handler.
  connect(SortZbEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
    Change([&] { model_.SetSortText(gbk::FromQString(text)); });
  });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] {
    QMenu menu(this);
    // The menu is built anew at each click and so follows the columns as they are now.
    for (const auto &[row, caption] : model_.SortMenu()) {
      // A plain copy for the inner lambda, taken for each entry, so every action keeps its own row
      // after the loop has moved on.
      const int chosen = row;
      connect(menu.addAction(WizardText(caption)), &QAction::triggered, this,
              [this, chosen] { ChooseSortIndicator(chosen); });
    }
    menu.exec(SpeedButton4->mapToGlobal(QPoint(0, SpeedButton4->height())));
  });
  connect(DescendBtn, &QPushButton::toggled, this, [this](bool down) {
    if (!loading_)
      Change([&] { model_.Descending = down; });
  });
  // Connects a box that needs nothing beyond a model change. The reaction is captured by value
  // because the connection lives on after this function and its local lambdas are gone.
  const auto box = [this](QCheckBox *check, std::function<void(bool)> react) {
    connect(check, &QCheckBox::toggled, this, [this, react](bool on) {
      if (!loading_)
        Change([&] { react(on); });
    });
  };
  // Some reactions call a setter of the model and others just assign a field. Both end in a full
  // redraw, so boxes that depend on the changed one follow at once.
  box(showallCheckBox, [this](bool on) { model_.SetShowAll(on); });
  box(DisplayReturnRecordsCheckbox, [this](bool on) { model_.HideSmallGroups = on; });
  box(needorderCheckBox, [this](bool on) { model_.NeedSerial = on; });
  box(needhjCheckBox, [this](bool on) { model_.SetNeedTotalRow(on); });
  box(needrowindexCheckBox, [this](bool on) { model_.NeedRowNumber = on; });
  box(onlyxhrowCheckbox, [this](bool on) { model_.OnlySubtotals = on; });
  box(IgnoreGroupNullRowCheck, [this](bool on) { model_.IgnoreNullRows = on; });
  connect(toprowsSpinEdit, &QSpinBox::valueChanged, this, [this](int rows) {
    if (!loading_)
      Change([&] { model_.SetTopRows(rows); });
  });
  connect(DisplayReturnRecordsLimitSpinEdit, &QSpinBox::valueChanged, this, [this](int rows) {
    if (!loading_)
      Change([&] { model_.SmallGroupLimit = rows; });
  });
  // Written straight to the model without a redraw: ShowModel uses the title for this edit alone,
  // which already shows it.
  connect(TitleEdit, &QLineEdit::textEdited, this,
          [this](const QString &text) { model_.Title = gbk::FromQString(text); });
  connect(Button3, &QPushButton::clicked, this, &TQueryListWizardForm::EditRange);
  connect(needGroupcellCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_)
      return;
    // The model says whether the group still has to be defined. The dialog opens only after Change
    // has finished, because EditGroup makes a change and a redraw of its own. The true passed to
    // it marks the call as coming from the box, so the model can treat a cancel differently from
    // one after the button.
    bool open = false;
    Change([&] { open = model_.SetNeedGroup(on); });
    if (open)
      EditGroup(false, true);
  });
  connect(needGroupcellCheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    if (loading_)
      return;
    bool open = false;
    Change([&] { open = model_.SetNeedSubGroup(on); });
    if (open)
      EditGroup(true, true);
  });
  connect(groupCellBtn, &QPushButton::clicked, this, [this] { EditGroup(false, false); });
  connect(groupCellBtn1, &QPushButton::clicked, this, [this] { EditGroup(true, false); });
  return page;
}

// The one way for edits to reach the screen: act on the model, then redraw all. The action must
// not rely on control states it expects to survive, since ShowModel sets them from the model
// again.
void TQueryListWizardForm::Change(const std::function<void()> &action) {
  action();
  ShowModel();
}

void TQueryListWizardForm::ShowError(const std::string &message) {
  common::widgets::ShowMessageBox(message, "错误", lib::MB_OK | lib::MB_ICONERROR, this);
}

// Refilled completely each time. The serial number is the row's place plus one, so the first row
// shows 1 and a moved row takes the number of its new place.
void TQueryListWizardForm::ShowGrid() {
  const std::vector<TWizardColumn> &rows = model_.Rows();
  Grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const TWizardColumn &row = rows[static_cast<std::size_t>(r)];
    const QString texts[] = {QString::number(r + 1), WizardText(row.Name), WizardText(row.Caption),
                             WizardText(row.Method)};
    for (int c = 0; c < 4; ++c) {
      auto *item = new QTableWidgetItem(texts[c]);
      // The flags leave out editing and dropping onto a cell; a row can only be selected and
      // dragged.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
      if (c == 0)
        item->setTextAlignment(Qt::AlignCenter);
      Grid->setItem(r, c, item);
    }
  }
}

// setChecked and setValue emit the same signals as the user's clicks. While loading_ is set their
// handlers do nothing; without it a redraw would write half-shown values back and start itself
// again. A return added in between would leave the form deaf, so loading_ has to be cleared on
// every way out.
void TQueryListWizardForm::ShowModel() {
  loading_ = true;
  TQueryListWizard &m = model_;
  ShowGrid();
  // The list is refilled before the index is set, because clear() drops the selection.
  RpfcomboBox->clear();
  for (const TQueryListWizard::TSourceEntry &entry : m.Sources())
    RpfcomboBox->addItem(WizardText(entry.Caption));
  RpfcomboBox->setCurrentIndex(m.SourceIndex);
  // The label is no member and is found by the object name given in IndicatorPage; renaming it
  // there would make this lookup return null.
  for (QWidget *source :
       {static_cast<QWidget *>(RpfcomboBox), static_cast<QWidget *>(SelectPlanarBtn),
        static_cast<QWidget *>(findChild<QLabel *>("RpfLabel"))})
    source->setVisible(m.SourcesVisible());
  SelectPlanarBtn->setChecked(m.Template() != nullptr);
  SpAddCel->setEnabled(m.PickingEnabled());
  NeedIdCheckBox->setEnabled(m.PickingEnabled());
  NeedNameCheckBox->setEnabled(m.PickingEnabled());
  NeedIdCheckBox->setChecked(m.HasCodeRow());
  NeedNameCheckBox->setChecked(m.HasNameRow());
  Pages->setTabVisible(0, m.IndicatorPageVisible);

  // Set only when different: setText moves the cursor to the end, which would disturb typing in
  // the middle of the text, as each typed character leads back here through Change. The title
  // below is treated alike.
  if (SortZbEdit->text() != WizardText(m.SortText))
    SortZbEdit->setText(WizardText(m.SortText));
  DescendBtn->setChecked(m.Descending);
  DescendBtn->setText(WizardText(m.Descending ? "降序" : "升序"));
  showallCheckBox->setChecked(m.ShowAll);
  toprowsSpinEdit->setValue(m.TopRows);
  toprowsSpinEdit->setEnabled(m.TopRowsEnabled());
  DisplayReturnRecordsCheckbox->setChecked(m.HideSmallGroups);
  DisplayReturnRecordsCheckbox->setEnabled(m.SmallGroupsEnabled());
  DisplayReturnRecordsLimitSpinEdit->setValue(m.SmallGroupLimit);
  DisplayReturnRecordsLimitSpinEdit->setEnabled(m.SmallGroupLimitEnabled());
  needhjCheckBox->setChecked(m.NeedTotalRow);
  needorderCheckBox->setChecked(m.NeedSerial);
  if (TitleEdit->text() != WizardText(m.Title))
    TitleEdit->setText(WizardText(m.Title));

  needGroupcellCheckBox->setChecked(m.NeedGroup);
  needGroupcellCheckBox1->setChecked(m.NeedSubGroup);
  needrowindexCheckBox->setChecked(m.NeedRowNumber);
  onlyxhrowCheckbox->setChecked(m.OnlySubtotals);
  IgnoreGroupNullRowCheck->setChecked(m.IgnoreNullRows);
  // These follow the main group as one block. The button of the second group has a condition of
  // its own and is set apart.
  for (QWidget *follower :
       {static_cast<QWidget *>(groupCellBtn), static_cast<QWidget *>(needGroupcellCheckBox1),
        static_cast<QWidget *>(needrowindexCheckBox), static_cast<QWidget *>(onlyxhrowCheckbox),
        static_cast<QWidget *>(IgnoreGroupNullRowCheck)})
    follower->setEnabled(m.GroupControlsEnabled());
  groupCellBtn1->setEnabled(m.SubGroupButtonEnabled());
  loading_ = false;
}

void TQueryListWizardForm::PickIndicators() {
  taskmodel::TReport *report = model_.SelectedReport();
  if (!report)
    return;
  if (!WizardPicker()) {
    ShowError(runtime::MissingPartText(PickerFeature, runtime::ToolsPart));
    return;
  }
  // The picker works on a copy of the lines, and the model takes them back only after a confirmed
  // pick. Cancelling therefore changes nothing.
  std::vector<std::string> lines = model_.PickerLines();
  // The wizard steps aside while cells are picked. Being hidden, it does not serve as the picker's
  // owner; its own parent does.
  hide();
  const bool picked =
      WizardPicker()(model_.TaskSource(), *report, lines, ListPickLetters, parentWidget());
  show();
  if (picked)
    Change([&] { model_.TakePickerLines(lines); });
}

void TQueryListWizardForm::ChooseSortIndicator(int row) {
  Change([&] { model_.AddSortIndicator(row); });
}

void TQueryListWizardForm::EditGroup(bool secondary, bool fromCheckBox) {
  // The dialog edits a copy of the group. Accepted, the copy goes into the model; cancelled, the
  // model is told instead, together with whether the box had opened the dialog. For the second
  // group opened by its box, a cancel calls GroupDialogCancelled(true, true).
  std::unique_ptr<taskmodel::TGroupDefCell> copy = model_.GroupCopy(secondary);
  hide();
  const bool accepted =
      EditGroupBasis(model_.TaskSource(), model_.SelectedReport(), *copy, parentWidget());
  show();
  Change([&] {
    if (accepted)
      model_.TakeGroup(secondary, *copy);
    else
      model_.GroupDialogCancelled(secondary, fromCheckBox);
  });
}

void TQueryListWizardForm::EditRange() {
  TQueryListDefinition unused;
  // Brings the form's present state into the query before its filter option is read; the
  // definition filled along the way is dropped. This changes the query even if the wizard is
  // cancelled afterwards, which is why the edit commands hand in a copy.
  model_.ApplyToQuery(unused);
  auto *option = dynamic_cast<TFilterOption *>(model_.Query().FilterOption());
  calc::TTaskCalc *calc = model_.Calc();
  IRangeTask *range = model_.TaskSource().RangeTask();
  // A range can be edited only with a filter option and one of the two task sources. With neither
  // calc nor range task the error box comes up and the wizard stays visible.
  if (!option || (!calc && !range)) {
    ShowError(runtime::MissingPartText("分析范围设定", runtime::AnalysisPart));
    return;
  }
  hide();
  // The runtime's own task is preferred; the range interface serves the wizard when it was opened
  // without one.
  if (calc)
    EditAnalyseRange(calc->Task(), *calc, *option, parentWidget());
  else
    EditAnalyseRange(*range, *option, parentWidget());
  show();
}

void TQueryListWizardForm::accept() {
  // A report it names went meanwhile: nothing of it can be checked.
  if (!model_.ReportsStillOpen()) {
    reject();
    return;
  }
  // An empty text means the form passed. Any other text is shown, and the dialog stays open with
  // everything typed still in place.
  const std::string refusal = model_.CheckForm();
  if (!refusal.empty()) {
    ShowError(refusal);
    return;
  }
  QDialog::accept();
}

// Returns null when the dialog was cancelled or the task or a report went meanwhile, with the
// definition left untouched. With show false no window opens and the wizard's starting values are
// applied as they are.
std::unique_ptr<taskmodel::TListQuery> DefineQueryList(calc::TTaskCalc &calc,
                                                       taskmodel::TReport *report,
                                                       TQueryListDefinition &definition, bool show,
                                                       QWidget *parent) {
  taskmodel::TTask &task = calc.Task();
  // Only a planar report becomes the query's owner; for any other kind the owner is null and the
  // task alone is given. The wizard still receives the report itself, whatever its kind.
  auto query = std::make_unique<taskmodel::TListQuery>(
      report && report->Kind == taskmodel::rkPlanar ? report : nullptr, &task);
  // The last argument is true for a list being defined and false wherever an existing one is
  // edited.
  TQueryListWizard model(calc, report, *query, true);
  if (show) {
    // Taken before the dialog runs, so that a change of task during it can be noticed. That test
    // comes before ReportsStillOpen, which is then asked only while the same task is open.
    const calc::TFormulaWindowScope open;
    TQueryListWizardForm form(model, parent);
    if (common::widgets::RunModelessDialog(form) != QDialog::Accepted ||
        calc::TaskChangedSince(open) || !model.ReportsStillOpen())
      return nullptr;
  }
  model.ApplyToQuery(definition);
  return query;
}

std::unique_ptr<taskmodel::TListQuery> DefineQueryList(IQueryListTask &task,
                                                       taskmodel::TReport *report,
                                                       TQueryListDefinition &definition, bool show,
                                                       QWidget *parent) {
  // Without the runtime's task the object needs a report as its owner.
  if (!report)
    return nullptr;
  // No runtime task exists on this path, so the query gets null for it and there is no task change
  // to watch for; the open reports are still checked.
  auto query = std::make_unique<taskmodel::TListQuery>(report, nullptr);
  TQueryListWizard model(task, report, *query, true);
  if (show) {
    TQueryListWizardForm form(model, parent);
    if (common::widgets::RunModelessDialog(form) != QDialog::Accepted || !model.ReportsStillOpen())
      return nullptr;
  }
  model.ApplyToQuery(definition);
  return query;
}

// On false the definition is untouched, but the query may already carry changes made through
// EditRange, so the caller should pass one it can discard.
bool EditQueryList(IQueryListTask &task, taskmodel::TReport &report, taskmodel::TListQuery &query,
                   TQueryListDefinition &definition, QWidget *parent) {
  TQueryListWizard model(task, &report, query, false);
  TQueryListWizardForm form(model, parent);
  if (common::widgets::RunModelessDialog(form) != QDialog::Accepted || !model.ReportsStillOpen())
    return false;
  model.ApplyToQuery(definition);
  return true;
}

bool EditQueryList(calc::TTaskCalc &calc, sheet::model::TBookModel &book,
                   taskmodel::TReport &report, taskmodel::TListQuery &query,
                   TQueryListDefinition &definition, QWidget *parent) {
  TQueryListWizard model(calc, &report, query, false);
  const calc::TFormulaWindowScope open;
  taskmodel::TReport *previous = book.CurrentReport();
  // The name is copied now, because the report may be deleted while the dialog is open and could
  // not be asked for it later.
  const std::string previousName = previous ? previous->Name : std::string();
  // Cells are picked on the list's source while the wizard is open.
  if (previous && previous->IsAnalysisReport())
    if (taskmodel::TReport *picking = model.PickingReport())
      book.ShowReport(picking);
  TQueryListWizardForm form(model, parent);
  const bool accepted = common::widgets::RunModelessDialog(form) == QDialog::Accepted;
  // With the task or a report gone, the function returns without restoring the shown report, since
  // the remembered pointer may no longer be valid.
  if (calc::TaskChangedSince(open) || !model.ReportsStillOpen())
    return false;
  // The old report is looked up by name and the pointers are compared, so previous is never
  // followed before it is known to be alive. This stands before the test of accepted, because a
  // cancelled edit has to bring back the report as well.
  if (previous && taskmodel::FileReportOf(calc.Task(), previousName) == previous)
    book.ShowReport(previous);
  if (!accepted)
    return false;
  model.ApplyToQuery(definition);
  return true;
}

namespace {

// The list report shown in the workbook, its rows filled, its titles
// aligned to the grid.
void ShowQueryListReport(runtime::ICommandHost &host, taskmodel::TReport &report) {
  sheet::model::TBookModel &book = host.Session().Book();
  report.Labels().AlignHeadCells();
  book.ShowReport(&report);
  // Only a sheet that really shows this report is refreshed; the current sheet may be null or hold
  // another one.
  if (sheet::model::TBookSheet *sheet = book.CurrentSheet(); sheet && sheet->Report == &report)
    book.RefreshAnalysis(*sheet);
  host.UpdateActionStates();
}

void NewQueryListCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  // Pending input is posted first, so the wizard starts from the data as last typed. The edit
  // commands below do the same.
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  calc::TTaskCalc &calc = session.Calc();
  TQueryListDefinition definition;
  std::unique_ptr<taskmodel::TListQuery> query =
      DefineQueryList(calc, session.Book().CurrentReport(), definition, true, host.Owner());
  if (!query)
    return;
  const sheet::model::TSheetTextMeasure measure;
  // Null in place of a report asks for a new one, and the returned report is shown. The edit
  // commands pass the existing report to be laid out again.
  calc::TCalcReport &report =
      MakeQueryListReport(calc, nullptr, std::move(query), definition, measure);
  ShowQueryListReport(host, report);
}

void EditQueryListCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  sheet::model::TBookModel &book = session.Book();
  // Does nothing unless the current report is a calculated one whose analysis object is a list
  // query; both casts give null otherwise.
  auto *report = dynamic_cast<calc::TCalcReport *>(book.CurrentReport());
  auto *list = report ? dynamic_cast<taskmodel::TListQuery *>(report->AnalyseObj.get()) : nullptr;
  if (!list)
    return;
  // The wizard edits this copy. It replaces the report's list only through MakeQueryListReport
  // after acceptance, so a cancel needs no undoing.
  auto copy = std::make_unique<taskmodel::TListQuery>(report, &session.Task());
  copy->Assign(*list);
  TQueryListDefinition definition;
  if (!EditQueryList(session.Calc(), book, *report, *copy, definition, host.Owner()))
    return;
  const sheet::model::TSheetTextMeasure measure;
  MakeQueryListReport(session.Calc(), report, std::move(copy), definition, measure);
  // The sheet forgets the cells of the old layout.
  if (sheet::model::TBookSheet *sheet = book.FindSheet(report, false))
    sheet->Model->SetReport(report);
  ShowQueryListReport(host, *report);
}

// "排序设定" on a list report: the sort settings alone, then the list
// built again in their order.
void EditQueryListSortCommand(runtime::ICommandHost &host, calc::TCalcReport &report,
                              taskmodel::TListQuery &list) {
  // Same course as EditQueryListCommand, with the copy, the rebuild and the sheet reset, but the
  // caller has already found the report and its list. The whole list is built again, since a new
  // order affects its rows.
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  auto copy = std::make_unique<taskmodel::TListQuery>(&report, &session.Task());
  copy->Assign(list);
  TQueryListDefinition definition;
  if (!EditQueryListSort(session.Calc(), report, *copy, definition, host.Owner()))
    return;
  const sheet::model::TSheetTextMeasure measure;
  MakeQueryListReport(session.Calc(), &report, std::move(copy), definition, measure);
  // The sheet may not exist yet, in which case there is no old layout to drop.
  if (sheet::model::TBookSheet *sheet = session.Book().FindSheet(&report, false))
    sheet->Model->SetReport(&report);
  ShowQueryListReport(host, report);
}

} // namespace

bool EditQueryListSort(calc::TTaskCalc &calc, taskmodel::TReport &report,
                       taskmodel::TListQuery &query, TQueryListDefinition &definition,
                       QWidget *parent) {
  TQueryListWizard model(calc, &report, query, false);
  const calc::TFormulaWindowScope open;
  TQueryListWizardForm form(model, parent);
  // The full form is built and then cut down, so the settings left out of sight stay in the model
  // unchanged and are applied with the rest. Accepting still runs the check of the whole form.
  form.ShowSortSettingsOnly();
  const bool accepted = common::widgets::RunModelessDialog(form) == QDialog::Accepted;
  if (!accepted || calc::TaskChangedSince(open) || !model.ReportsStillOpen())
    return false;
  model.ApplyToQuery(definition);
  return true;
}

void TQueryListWizardForm::ShowSortSettingsOnly() {
  setWindowTitle(WizardText(QueryListSortCaption));
  setObjectName("TfrmSortzb");
  // The grid's parent is the indicator page. removeTab takes the page out without deleting it, so
  // ShowModel can go on setting its controls. The advanced page then moves up to index 0, where
  // its caption is cleared.
  Pages->removeTab(Pages->indexOf(Grid->parentWidget()));
  Pages->setTabText(0, QString());
  // Hiding the parents takes away the whole title and grouping boxes with everything inside them.
  // Only the sort and row limit controls remain in view.
  for (QWidget *hidden : std::initializer_list<QWidget *>{TitleEdit->parentWidget(),
                                                          needGroupcellCheckBox->parentWidget(),
                                                          needhjCheckBox, needorderCheckBox})
    hidden->hide();
  resize(480, 200);
}

// The handlers keep a reference to the host, so it must live as long as the registry's commands.
// Call this after the sort areas' command is installed: the handler wrapped below is the one found
// at this moment.
void InstallQueryListCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aNewQueryList", [&host] { NewQueryListCommand(host); });
  registry.Install("aeditListQuery", [&host] { EditQueryListCommand(host); });
  // "排序设定" edits a list report's sort settings; on other sheets it
  // stays the sort areas' command installed before.
  const std::function<void()> *installed = registry.Find("aeditquerylistsortzb");
  // Copied and not kept as a pointer, because the Install below puts a new handler under the same
  // name.
  std::function<void()> sortAreas = installed ? *installed : std::function<void()>();
  registry.Install("aeditquerylistsortzb", [&host, sortAreas] {
    // Without an open task the report is null and the call falls through to the earlier command,
    // if there was one.
    auto *report = host.IsTaskOpen()
                       ? dynamic_cast<calc::TCalcReport *>(host.Session().Book().CurrentReport())
                       : nullptr;
    auto *list = report ? dynamic_cast<taskmodel::TListQuery *>(report->AnalyseObj.get()) : nullptr;
    // Both must hold, the list query as analysis object and the list kind of the report, before
    // the sort dialog for lists is used.
    if (list && report->Kind == taskmodel::rkList)
      EditQueryListSortCommand(host, *report, *list);
    else if (sortAreas)
      sortAreas();
  });
}

} // namespace analysis::forms
