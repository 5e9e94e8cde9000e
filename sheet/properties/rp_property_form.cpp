/*
 * Lets the user view and change the properties of one report. The rules object copies the report's
 * fields into a plain Values record; the form fills its controls from that record, reads them back
 * on OK, and has the rules check and store them. Loading must come first, because storing writes
 * back whatever Values holds. Several buttons bypass this path: their dialogs work on the report
 * itself, and their results stay when the form is cancelled. EditReportProperty therefore puts the
 * whole session inside one undo operation.
 */
#include "sheet/properties/rp_property_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/compiler/formula_rewrite.h"
#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/codeedit/code_dialogs.h"
#include "controls/edits/reg_combo_box.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "sheet/properties/prop_balance_dialogs.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/undo/undo_framework.h"

namespace sheet {

using gbk::FromQString;
using gbk::ToQString;

namespace {

constexpr int kAllSumModes = 5;
// SumModeItems cuts the list after this many entries, so the two modes that sum by code must stay
// last in kSumModes.
constexpr int kSumModesWithoutCode = 3;
// Also serves as the upper limit of the spin boxes for column numbers, not just of those for row
// heights.
constexpr int kMaxRowHeight = 9999;

struct TSumMode {
  const char *Name;
  const char *Description;
};
// The index in this table is the mode number kept in the report's D2GatherType. Reordering the
// entries would change the meaning of modes already stored.
constexpr std::array<TSumMode, kAllSumModes> kSumModes{{
    {"所有数据行合计", "仅以一行数据显示全部下级数据的累加值"},
    {"列出所有数据行", "罗列下级单位本表中的全部数据行"},
    {"列出直接下级合计行", "仅列出直接下级的合计行数据"},
    {"按顶级子代码汇总", "按代码中的顶级代码将下级数据累加"},
    {"按整个代码汇总", "根据不同的代码将下级数据累加"},
}};

// A function-local static is built on first use, so a hook can be installed during start-up
// without depending on the order in which globals are constructed. An empty hook means that no
// editor is available, and the buttons for it are disabled.
TReportDialogHook &AnalyseRangeEditor() {
  static TReportDialogHook editor;
  return editor;
}

TReportDialogHook &InitPlanEditor() {
  static TReportDialogHook editor;
  return editor;
}

// Text that trims to nothing counts as no condition: Check does not compile it, and Apply stores
// an empty display condition in its place.
bool IsBlankProperty(const std::string &text) {
  return rtl::Trim(text).empty();
}

// The compiled form when the text compiles on the report to a logical
// result; empty otherwise.
std::string CompileLogical(taskmodel::TReport &report, const char *caption,
                           const std::string &text) {
  // The first character of the compiled text gives the result type, with 'L' for logical. A
  // formula that compiles to another type yields the same empty string as one that does not
  // compile, so callers cannot tell the two cases apart.
  const std::string compiled = report.CompileFormula(caption, text);
  return !compiled.empty() && compiled[0] == 'L' ? compiled : std::string();
}

// "," + the upper-cased names the condition refers to + ","; empty when
// the report has no formula engine to read them with.
std::string DisplayConditionRefs(taskmodel::TReport &report, const std::string &condition) {
  // The cast finds out whether this report can carry a formula engine at all; Calc() may still be
  // null, so both are tested before the engine is used.
  auto *calcReport = dynamic_cast<calc::TCalcReport *>(&report);
  if (condition.empty() || !calcReport || !calcReport->Calc())
    return std::string();
  calc::TTaskCalc &taskCalc = *calcReport->Calc();
  const std::string items =
      calc::CollectFormulaItems(taskCalc.Compiler(), taskCalc.Adapter(report), condition);
  return items.empty() ? std::string() : gbk::UpperCase(items) + ",";
}

// Gives null when the report has no analysis object or one of another type, so callers test the
// result before touching the block settings.
taskmodel::THoriList *HoriListOf(taskmodel::TReport &report) {
  return dynamic_cast<taskmodel::THoriList *>(report.AnalyseObj.get());
}

} // namespace

// UpdateStates reads the hook when it runs, so an editor set while a form is open does not enable
// that form's buttons until the states are next refreshed.
void SetAnalyseRangeEditor(TReportDialogHook editor) {
  AnalyseRangeEditor() = std::move(editor);
}

void SetInitPlanEditor(TReportDialogHook editor) {
  InitPlanEditor() = std::move(editor);
}

// --- Rules ----------------------------------------------------------------------------------

TReportPropertyRules::TReportPropertyRules(taskmodel::TReport &report, const taskmodel::TTask *task)
    : report_(report), task_(task) {}

// The order of insertion is the order of the tabs. Apply asks this same list which pages to store,
// so the fields of a page missing here are left as they are in the report. A planar unit report
// gets three pages: basic, unit and planar.
std::vector<TReportPropertyPage> TReportPropertyRules::Pages() const {
  std::vector<TReportPropertyPage> pages{rpBasic};
  if (IsUnitReport())
    pages.push_back(rpUnit);
  switch (report_.Kind) {
  case taskmodel::rkPlanar:
    pages.push_back(rpPlanar);
    break;
  case taskmodel::rkList:
    pages.push_back(rpQueryList);
    break;
  case taskmodel::rkHoriList:
    pages.push_back(rpHoriList);
    break;
  case taskmodel::rkFormatCalc:
  case taskmodel::rkFloatCalc:
    pages.push_back(rpAnalysis);
    break;
  default:
    break;
  }
  return pages;
}

// Copies the fields of the kind-specific pages whether or not those pages are shown, and
// overwrites any edits still held in Values. Apply is the place that sorts out what goes back.
void TReportPropertyRules::Load() {
  TReportPropertyValues &v = Values;
  const taskmodel::TReport &r = report_;
  v.Alias = r.Alias;
  v.DetailName = r.DetailName;
  v.NeedSum = r.IsAutoSum;
  // The check box asks the opposite of what the report stores; Apply negates it again on the way
  // back.
  v.NotPrintZero = !r.PrintZero;
  v.NeedAdjust = r.NeedAdjust;
  v.ColorRow = false;
  v.DispCondition = r.dispcondition;
  v.Colors = ColorPlanOf(r);
  v.SumMode = r.D2GatherType;
  v.NeedSubtotals = r.hzneedxiaoji;
  v.MultiLevelTotals = r.D2SubHJ;
  v.DataRowHeight = r.Planar_DataRowHeight;
  v.AutoAddCode = r.AutoAddCode;
  v.AutoCopyPrior = r.AutoCopyPrior;
  // Planar and list reports keep their row height in the same report field, so it is loaded into
  // two values. Apply writes back the one whose page is shown.
  v.ListRowHeight = r.Planar_DataRowHeight;
  // Just the source text is loaded. The compiled half is made afresh by Check, so it cannot lag
  // behind the text.
  v.RowDisplayCondition = r.RowDisplayexp.zzexp;
  // Without a horizontal list object these three values keep what they held before, and Apply
  // finds no object to store them in.
  if (const taskmodel::THoriList *list = HoriListOf(report_)) {
    v.StartCol = list->FirstBlockCol;
    v.GroupCell = list->KeyCell;
    v.NeedTotal = list->TotalBlock;
  }
}

// Apply uses this same test as the form does, so the state of a disabled box is not written to the
// report.
bool TReportPropertyRules::NeedAdjustEnabled() const {
  return report_.IsDataReport() || report_.Kind == taskmodel::rkFormatCalc;
}

// The position in the result equals the mode number, and the size is the limit Apply checks
// against: five entries with a code cell, three without.
std::vector<std::string> TReportPropertyRules::SumModeItems() const {
  std::vector<std::string> items;
  const int count = HasCodeCell() ? kAllSumModes : kSumModesWithoutCode;
  for (int i = 0; i < count; ++i)
    items.emplace_back(kSumModes[static_cast<std::size_t>(i)].Name);
  return items;
}

// Accepts an index outside the table, such as the -1 a combo box reports when nothing is selected,
// and answers with an empty text. The pointer refers to a string literal, so it stays valid.
const char *TReportPropertyRules::SumModeDescription(int mode) {
  return mode >= 0 && mode < kAllSumModes ? kSumModes[static_cast<std::size_t>(mode)].Description
                                          : "";
}

// Goes from the code cell's name to the data cell, and from that cell's CodeName to its code
// group. The result is null when the cell is not found or the group is missing or of another type,
// so callers must test it.
const taskmodel::TCode *TReportPropertyRules::CodeCellGroup() const {
  const taskmodel::TDataCell *cell = report_.DataCellByRef(report_.D2HZCodeCellName);
  return cell ? dynamic_cast<const taskmodel::TCode *>(report_.CodeGroup(cell->CodeName)) : nullptr;
}

// The text comes from the cell that AdjustDatahead refers to, and is shown only when it contains
// the currency character 元. An unset reference, a missing cell or a header without that character
// gives an empty label.
std::string TReportPropertyRules::AdjustHeadText() const {
  if (report_.AdjustDatahead.empty())
    return std::string();
  taskmodel::TCell *cell = report_.CellByRef(report_.AdjustDatahead);
  const taskmodel::TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
  if (!main || gbk::Find(main->Text, "元") == std::string::npos)
    return std::string();
  return main->Text;
}

// Without a task the title part is empty and the caption is just "表元"; with the title "单位" it
// becomes "单位表元".
std::string TReportPropertyRules::UnitNameCaption() const {
  return (task_ ? task_->Options().Option.UserNameTitle : std::string()) + "表元";
}

std::string TReportPropertyRules::UnitNameNote() const {
  return "    用来显示" + (task_ ? task_->Options().Option.UserNameTitle : std::string()) +
         "，用户必须填写。";
}

std::string TReportPropertyRules::UnitNameCell() const {
  return report_.UnitNameCell();
}

// Returns the first refusal, or an empty string when the values pass. It stores nothing in the
// report itself: the compiled results go into checked, so Apply can store them without compiling
// again.
std::string TReportPropertyRules::Check(TChecked &checked) {
  const TReportPropertyValues &v = Values;
  // A unit report's display condition is neither checked here nor stored by Apply, so text in the
  // disabled box cannot block OK.
  if (!IsUnitReport() && !IsBlankProperty(v.DispCondition)) {
    // A formula that yields a number is refused just like one with a syntax error, since
    // CompileLogical returns empty for both.
    if (CompileLogical(report_, DispConditionCaption, v.DispCondition).empty())
      return std::string(DispConditionCaption) + IllegalDefinitionText;
    checked.DispRefs = DisplayConditionRefs(report_, v.DispCondition);
  }
  // For a blank condition RowDisplay stays as constructed, and Apply then stores it over the
  // report's former row condition.
  if (report_.Kind == taskmodel::rkList && !IsBlankProperty(v.RowDisplayCondition)) {
    // The source text and its compiled form are kept as a pair, so Apply replaces both together
    // and the report does not hold the text of one condition with the code of another.
    checked.RowDisplay = {v.RowDisplayCondition, CompileLogical(report_, RowDisplayConditionCaption,
                                                                v.RowDisplayCondition)};
    if (checked.RowDisplay.hzexp.empty())
      return RowConditionNotLogicalText;
  }
  return std::string();
}

// Returns the refusal text with the report untouched, or an empty string once the values are
// stored. It does not mark the definition as changed; EditReportProperty does that when the form
// is accepted.
std::string TReportPropertyRules::Apply() {
  // Every page is checked before any is stored: a refusal on a later page
  // once left the earlier pages stored.
  TChecked checked;
  const std::string refusal = Check(checked);
  if (!refusal.empty())
    return refusal;
  const TReportPropertyValues &v = Values;
  taskmodel::TReport &r = report_;
  const std::vector<TReportPropertyPage> pages = Pages();
  auto shows = [&pages](TReportPropertyPage page) {
    return std::find(pages.begin(), pages.end(), page) != pages.end();
  };

  r.Alias = v.Alias;
  r.DetailName = v.DetailName;
  r.IsAutoSum = v.NeedSum;
  r.PrintZero = !v.NotPrintZero;
  if (NeedAdjustEnabled())
    r.NeedAdjust = v.NeedAdjust;
  if (!IsUnitReport()) {
    // Spaces alone are stored as an empty condition. DispRefs is empty in that case too, because
    // Check skipped the blank text.
    r.dispcondition = IsBlankProperty(v.DispCondition) ? std::string() : v.DispCondition;
    r.DispConditionRefs = checked.DispRefs;
  }
  StoreColorPlan(r, v.Colors);

  if (shows(rpPlanar)) {
    // Stores a mode only if the report is to be summed and the list offers that mode. Suppose the
    // report holds mode 4 but has no code cell: the list has 3 entries, the combo box shows none,
    // ReadControls leaves 4 in Values, and 4 < 3 fails here. The report thus keeps its 4 instead
    // of losing it.
    if (v.NeedSum && v.SumMode >= 0 && v.SumMode < static_cast<int>(SumModeItems().size()))
      r.D2GatherType = static_cast<std::uint8_t>(v.SumMode);
    r.hzneedxiaoji = v.NeedSubtotals;
    // Without a code cell these two boxes are disabled, so the report's own settings are kept.
    if (HasCodeCell()) {
      r.D2SubHJ = v.MultiLevelTotals;
      r.AutoAddCode = v.AutoAddCode;
    }
    r.Planar_DataRowHeight = v.DataRowHeight;
    r.AutoCopyPrior = v.AutoCopyPrior;
  }
  if (shows(rpQueryList)) {
    r.Planar_DataRowHeight = v.ListRowHeight;
    r.RowDisplayexp = checked.RowDisplay;
  }
  if (shows(rpHoriList))
    if (taskmodel::THoriList *list = HoriListOf(r)) {
      list->FirstBlockCol = v.StartCol;
      list->KeyCell = v.GroupCell;
      list->TotalBlock = v.NeedTotal;
    }
  return std::string();
}

// --- Form -----------------------------------------------------------------------------------

namespace {

// The parent owns the box and deletes it; the layout merely places it. The caller keeps the
// returned pointer for loading and reading the state.
QCheckBox *AddPropertyCheck(QWidget *parent, QBoxLayout &layout, const char *caption) {
  auto *box = new QCheckBox(ToQString(caption), parent);
  layout.addWidget(box);
  return box;
}

QSpinBox *RowHeightBox(QWidget *parent) {
  auto *box = new QSpinBox(parent);
  box->setRange(0, kMaxRowHeight);
  return box;
}

QLineEdit *ReadOnlyPropertyEdit(QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  return edit;
}

} // namespace

TRpPropertyForm::TRpPropertyForm(taskmodel::TReport &report, const taskmodel::TTask *task,
                                 QWidget *owner)
    : QDialog(owner), rules_(report, task), pages_(new QTabWidget(this)) {
  setWindowTitle(ToQString("报表属性设置"));
  // Builds all six pages whatever the report's kind, so that LoadReport, UpdateStates and
  // ReadControls can use their controls without testing for null. The analysis page must be built
  // last, because it connects the range buttons that the earlier pages have collected.
  pageWidgets_[rpBasic] = BuildBasicPage();
  pageWidgets_[rpUnit] = BuildUnitPage();
  pageWidgets_[rpPlanar] = BuildPlanarPage();
  pageWidgets_[rpQueryList] = BuildQueryListPage();
  pageWidgets_[rpHoriList] = BuildHoriListPage();
  pageWidgets_[rpAnalysis] = BuildAnalysisPage();
  // Indexed by the page enumeration, so the captions must follow its order; a new page needs an
  // entry here as well as a widget above.
  const std::array<const char *, 6> captions{"基本属性", "信息表",   "变长表",
                                             "清单列表", "横向列表", "分析设置"};
  for (TReportPropertyPage page : rules_.Pages())
    pages_->addTab(pageWidgets_[page], ToQString(captions[page]));
  // A page that is not a tab is still a child of the dialog and would be drawn on top of it in the
  // corner. Hiding it keeps its controls usable by the code but out of sight.
  for (QWidget *page : pageWidgets_)
    if (pages_->indexOf(page) < 0)
      page->hide();
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  ok_ = controls::codeedit::AddDialogButtons(*this, *layout, "确定", "取消");
}

QWidget *TRpPropertyForm::BuildBasicPage() {
  auto *page = new QWidget(this);
  auto *layout = new QVBoxLayout(page);
  auto *form = new QFormLayout;
  auto *code = ReadOnlyPropertyEdit(page);
  // Set here rather than in LoadReport because the code is read-only and is not part of Values.
  code->setText(ToQString(rules_.Report().Name));
  form->addRow(ToQString("报表代号"), code);
  alias_ = new QLineEdit(page);
  form->addRow(ToQString("报表简称"), alias_);
  detailName_ = new QLineEdit(page);
  form->addRow(ToQString("报表详细名称"), detailName_);
  kindList_ = new QComboBox(page);
  kindList_->addItem(ToQString("基本表"));
  kindList_->addItem(ToQString("变长表"));
  // The list just shows the kind. ReadControls does not read it, so enabling it would not be
  // enough to make the kind changeable.
  kindList_->setEnabled(false);
  form->addRow(ToQString("更改报表类型"), kindList_);
  layout->addLayout(form);
  needSum_ = AddPropertyCheck(page, *layout, "本表需要汇总");
  notPrintZero_ = AddPropertyCheck(page, *layout, "表元0值不打印");
  needAdjust_ = AddPropertyCheck(page, *layout, "要舍位平衡");
  colorRow_ = AddPropertyCheck(page, *layout, "分行醒目显示");
  auto *adjustRow = new QHBoxLayout;
  adjustHead_ = new QLabel(page);
  adjustHeadButton_ = new QPushButton(ToQString("设置"), page);
  adjustRow->addWidget(adjustHead_, 1);
  adjustRow->addWidget(adjustHeadButton_);
  layout->addLayout(adjustRow);
  auto *dispRow = new QHBoxLayout;
  dispRow->addWidget(new QLabel(ToQString("显示条件"), page));
  dispCondition_ = new controls::TRegComboBox(page);
  dispCondition_->setEditable(true);
  dispCondition_->SetName("dispconedit");
  // The history settings are in place before LoadReport asks the box to load its history.
  dispCondition_->RegKey = DispConditionHistoryKey;
  dispCondition_->RegMaxCount = kDispConditionHistoryItems;
  dispButton_ = new QPushButton(QStringLiteral("..."), page);
  dispRow->addWidget(dispCondition_, 1);
  dispRow->addWidget(dispButton_);
  layout->addLayout(dispRow);
  auto *colorRow = new QHBoxLayout;
  colorRow->addWidget(new QLabel(ToQString("表元配色方案"), page), 1);
  colorButton_ = new QPushButton(ToQString("设置"), page);
  colorRow->addWidget(colorButton_);
  layout->addLayout(colorRow);
  layout->addStretch();

  // The group this enables sits on the planar page, so the change reaches across tabs.
  connect(needSum_, &QCheckBox::toggled, this, [this] { UpdateStates(); });
  // The colour dialog gets the copy in Values, not the report. Its result is stored by Apply and
  // is therefore dropped when the form is cancelled, unlike that of the header button below.
  connect(colorButton_, &QPushButton::clicked, this,
          [this] { RunHidden([this] { ShowCellColors(rules_.Values.Colors, this); }); });
  // This dialog is given the report itself, so the label is read again from the report afterwards
  // instead of from Values.
  connect(adjustHeadButton_, &QPushButton::clicked, this, [this] {
    RunHidden([this] { ChooseBalanceHeader(rules_.Report(), this); });
    adjustHead_->setText(ToQString(rules_.AdjustHeadText()));
  });
  connect(dispButton_, &QPushButton::clicked, this, [this] {
    // The formula editor opens on the task's unit report, so the condition is written in terms of
    // that report's cells. Without a task, or when the unit report is not found, it falls back to
    // the report being edited.
    taskmodel::IReportTask *owner = rules_.Report().Task;
    taskmodel::TReport *units = owner ? owner->ReportByName(owner->UnitReportName()) : nullptr;
    EditCondition(*DispConditionEdit(), units ? *units : rules_.Report(), "查询条件");
  });
  return page;
}

// Nothing on this page can be edited. LoadReport fills it and ReadControls takes nothing from it.
QWidget *TRpPropertyForm::BuildUnitPage() {
  auto *page = new QWidget(this);
  auto *layout = new QVBoxLayout(page);
  unitGroup_ = new QGroupBox(page);
  auto *group = new QVBoxLayout(unitGroup_);
  unitCell_ = ReadOnlyPropertyEdit(unitGroup_);
  unitNote_ = new QLabel(unitGroup_);
  group->addWidget(unitCell_);
  group->addWidget(unitNote_);
  layout->addWidget(unitGroup_);
  layout->addStretch();
  return page;
}

QWidget *TRpPropertyForm::BuildPlanarPage() {
  auto *page = new QWidget(this);
  auto *layout = new QVBoxLayout(page);
  sumGroup_ = new QGroupBox(ToQString("汇总方式"), page);
  auto *sum = new QVBoxLayout(sumGroup_);
  sumMode_ = new QComboBox(sumGroup_);
  sumNote_ = new QLabel(sumGroup_);
  sumNote_->setWordWrap(true);
  sum->addWidget(sumMode_);
  sum->addWidget(sumNote_);
  subtotals_ = AddPropertyCheck(sumGroup_, *sum, "汇总需要小计");
  layout->addWidget(sumGroup_);
  auto *form = new QFormLayout;
  // Code cell and key cells are for display; LoadReport takes them straight from the report, and
  // they have no counterpart in Values.
  codeCell_ = ReadOnlyPropertyEdit(page);
  totalCodesButton_ = new QPushButton(ToQString("设置"), page);
  auto *codeRow = new QHBoxLayout;
  codeRow->addWidget(codeCell_, 1);
  codeRow->addWidget(totalCodesButton_);
  form->addRow(ToQString("代码表元:"), codeRow);
  keyCells_ = ReadOnlyPropertyEdit(page);
  form->addRow(ToQString("自定义关键字:"), keyCells_);
  rowHeight_ = RowHeightBox(page);
  form->addRow(ToQString("数据表元行高:"), rowHeight_);
  layout->addLayout(form);
  multiLevel_ = AddPropertyCheck(page, *layout, "自动多级合计");
  codeLevelButton_ = new QPushButton(ToQString("代码显示级次"), page);
  layout->addWidget(codeLevelButton_);
  auto *addRow = new QHBoxLayout;
  autoAddCode_ = new QCheckBox(ToQString("新增报表户自动添加代码"), page);
  addCodeLevelButton_ = new QPushButton(ToQString("设置"), page);
  addRow->addWidget(autoAddCode_, 1);
  addRow->addWidget(addCodeLevelButton_);
  layout->addLayout(addRow);
  autoCopyPrior_ = AddPropertyCheck(page, *layout, "新增报表户自动取上期数据");
  auto *transposeRow = new QHBoxLayout;
  transpose_ = new QCheckBox(ToQString("需要转置编辑"), page);
  transposeMinCols_ = new QSpinBox(page);
  transposeMinCols_->setRange(0, kMaxRowHeight);
  transposeMinCols_->setEnabled(false);
  transposeRow->addWidget(transpose_);
  transposeRow->addWidget(new QLabel(ToQString("转向后最小数据列数："), page));
  transposeRow->addWidget(transposeMinCols_);
  transposeRow->addStretch();
  layout->addLayout(transposeRow);
  initPlansButton_ = new QPushButton(ToQString("自动添加数据"), page);
  layout->addWidget(initPlansButton_);
  layout->addStretch();

  // Clearing the combo box reports index -1, for which SumModeDescription gives an empty note, so
  // no range test is needed here.
  connect(sumMode_, &QComboBox::currentIndexChanged, this, [this](int index) {
    sumNote_->setText(ToQString(TReportPropertyRules::SumModeDescription(index)));
  });
  connect(autoAddCode_, &QCheckBox::toggled, this, [this] { UpdateStates(); });
  connect(transpose_, &QCheckBox::toggled, transposeMinCols_, &QSpinBox::setEnabled);
  // The flag chooses which pair of report fields is edited: false for the level at which codes are
  // displayed, true for the level used when codes are added automatically.
  connect(codeLevelButton_, &QPushButton::clicked, this, [this] { EditCodeLevel(false); });
  connect(addCodeLevelButton_, &QPushButton::clicked, this, [this] { EditCodeLevel(true); });
  connect(totalCodesButton_, &QPushButton::clicked, this, [this] { EditTotalCodes(); });
  connect(initPlansButton_, &QPushButton::clicked, this, [this] {
    // Tested again at the click, since the hook may have been removed after the button was
    // enabled, and calling an empty std::function throws.
    if (InitPlanEditor())
      RunHidden([this] { InitPlanEditor()(rules_.Report(), this); });
  });
  return page;
}

QWidget *TRpPropertyForm::BuildQueryListPage() {
  auto *page = new QWidget(this);
  auto *layout = new QVBoxLayout(page);
  auto *form = new QFormLayout;
  listRowHeight_ = RowHeightBox(page);
  form->addRow(ToQString("数据表元行高:"), listRowHeight_);
  rowCondition_ = new QLineEdit(page);
  auto *conditionButton = new QPushButton(QStringLiteral("..."), page);
  auto *conditionRow = new QHBoxLayout;
  conditionRow->addWidget(rowCondition_, 1);
  conditionRow->addWidget(conditionButton);
  form->addRow(ToQString("行显示条件"), conditionRow);
  layout->addLayout(form);
  AddRangeButton(*page, *layout);
  // The row condition is edited on this report itself, while the display condition on the basic
  // page prefers the unit report.
  connect(conditionButton, &QPushButton::clicked, this,
          [this] { EditCondition(*rowCondition_, rules_.Report(), RowDisplayConditionCaption); });
  return page;
}

QWidget *TRpPropertyForm::BuildHoriListPage() {
  auto *page = new QWidget(this);
  auto *layout = new QVBoxLayout(page);
  auto *form = new QFormLayout;
  startCol_ = new QSpinBox(page);
  startCol_->setRange(0, kMaxRowHeight);
  form->addRow(ToQString("浮动起始列"), startCol_);
  groupCell_ = new QLineEdit(page);
  form->addRow(ToQString("组标识表元 "), groupCell_);
  layout->addLayout(form);
  needTotal_ = AddPropertyCheck(page, *layout, "需要合计");
  AddRangeButton(*page, *layout);
  return page;
}

// Creates the button and remembers it, but does not connect it; BuildAnalysisPage does that for
// the whole list. A call made after that loop would leave a dead button. Call it last on a page,
// because the stretch it adds pushes the content above it to the top.
void TRpPropertyForm::AddRangeButton(QWidget &page, QBoxLayout &layout) {
  auto *range = new QPushButton(ToQString("分析范围设定"), &page);
  rangeButtons_.push_back(range);
  layout.addWidget(range);
  layout.addStretch();
}

QWidget *TRpPropertyForm::BuildAnalysisPage() {
  auto *page = new QWidget(this);
  auto *layout = new QVBoxLayout(page);
  AddRangeButton(*page, *layout);
  // Covers the buttons of the list page, the horizontal list page and this one, which share a
  // single handler.
  for (QPushButton *button : rangeButtons_)
    connect(button, &QPushButton::clicked, this, [this] {
      bool changed = false;
      if (AnalyseRangeEditor())
        RunHidden([&] { changed = AnalyseRangeEditor()(rules_.Report(), this); });
      // The editor works on the report directly, so the change is marked at once and does not wait
      // for OK.
      if (changed)
        rules_.Report().DefinitionChanged = true;
    });
  return page;
}

// Must run before the form is shown. It refreshes Values from the report and then sets the
// controls from them; the handlers that fire on the way need nothing beyond the controls built by
// the constructor.
void TRpPropertyForm::LoadReport() {
  rules_.Load();
  const TReportPropertyValues &v = rules_.Values;
  taskmodel::TReport &report = rules_.Report();
  alias_->setText(ToQString(v.Alias));
  detailName_->setText(ToQString(v.DetailName));
  kindList_->setCurrentIndex(report.Kind == taskmodel::rkPlanar ? 1 : 0);
  needSum_->setChecked(v.NeedSum);
  notPrintZero_->setChecked(v.NotPrintZero);
  needAdjust_->setChecked(v.NeedAdjust);
  colorRow_->setChecked(false);
  adjustHead_->setText(ToQString(rules_.AdjustHeadText()));
  // An editable QComboBox can take the first item added as its text, so the history is loaded
  // before the report's own condition is put in the box.
  dispCondition_->LoadHistory();
  dispCondition_->SetText(v.DispCondition);
  unitGroup_->setTitle(ToQString(rules_.UnitNameCaption()));
  unitNote_->setText(ToQString(rules_.UnitNameNote()));
  unitCell_->setText(ToQString(rules_.UnitNameCell()));
  sumMode_->clear();
  for (const std::string &item : rules_.SumModeItems())
    sumMode_->addItem(ToQString(item));
  // A stored mode that the shortened list does not offer is shown as no selection, not as some
  // other mode.
  sumMode_->setCurrentIndex(v.SumMode < sumMode_->count() ? v.SumMode : -1);
  // Set explicitly because the combo box sends no signal when the index it is given is already the
  // current one.
  sumNote_->setText(ToQString(TReportPropertyRules::SumModeDescription(sumMode_->currentIndex())));
  subtotals_->setChecked(v.NeedSubtotals);
  codeCell_->setText(ToQString(report.D2HZCodeCellName));
  keyCells_->setText(ToQString(report.MainKeyCells));
  multiLevel_->setChecked(v.MultiLevelTotals);
  rowHeight_->setValue(v.DataRowHeight);
  autoAddCode_->setChecked(v.AutoAddCode);
  autoCopyPrior_->setChecked(v.AutoCopyPrior);
  listRowHeight_->setValue(v.ListRowHeight);
  rowCondition_->setText(ToQString(v.RowDisplayCondition));
  startCol_->setValue(v.StartCol);
  groupCell_->setText(ToQString(v.GroupCell));
  needTotal_->setChecked(v.NeedTotal);
  pages_->setCurrentIndex(0);
  // Comes last because it reads the check boxes set above, and setChecked sends no signal when the
  // state stays the same.
  UpdateStates();
}

// Works out the enabled states afresh from the report and two check boxes, so it can be called at
// any time and in any order with respect to earlier calls.
void TRpPropertyForm::UpdateStates() {
  const bool code = rules_.HasCodeCell();
  needAdjust_->setEnabled(rules_.NeedAdjustEnabled());
  dispCondition_->setEnabled(!rules_.IsUnitReport());
  dispButton_->setEnabled(!rules_.IsUnitReport());
  // Disabling a group box disables its children in Qt, so the mode list and the subtotal box need
  // no lines of their own.
  sumGroup_->setEnabled(needSum_->isChecked());
  multiLevel_->setEnabled(code);
  autoAddCode_->setEnabled(code);
  addCodeLevelButton_->setEnabled(code && autoAddCode_->isChecked());
  codeLevelButton_->setEnabled(code);
  totalCodesButton_->setEnabled(code);
  initPlansButton_->setEnabled(static_cast<bool>(InitPlanEditor()));
  for (QPushButton *button : rangeButtons_)
    button->setEnabled(static_cast<bool>(AnalyseRangeEditor()));
}

// Copies the controls even when they are disabled or on a hidden page. Apply decides what reaches
// the report, so new fields that depend on the report's kind need their condition there.
void TRpPropertyForm::ReadControls() {
  TReportPropertyValues &v = rules_.Values;
  v.Alias = FromQString(alias_->text());
  v.DetailName = FromQString(detailName_->text());
  v.NeedSum = needSum_->isChecked();
  v.NotPrintZero = notPrintZero_->isChecked();
  v.NeedAdjust = needAdjust_->isChecked();
  v.DispCondition = dispCondition_->Text();
  // With nothing selected the loaded mode is kept; writing -1 would lose the report's own mode.
  if (sumMode_->currentIndex() >= 0)
    v.SumMode = sumMode_->currentIndex();
  v.NeedSubtotals = subtotals_->isChecked();
  v.MultiLevelTotals = multiLevel_->isChecked();
  v.DataRowHeight = rowHeight_->value();
  v.AutoAddCode = autoAddCode_->isChecked();
  v.AutoCopyPrior = autoCopyPrior_->isChecked();
  v.ListRowHeight = listRowHeight_->value();
  v.RowDisplayCondition = FromQString(rowCondition_->text());
  v.StartCol = startCol_->value();
  v.GroupCell = FromQString(groupCell_->text());
  v.NeedTotal = needTotal_->isChecked();
}

// On a refusal the base class is not called, so the form stays open with the user's entries and
// can be corrected. Since Apply checks before it stores, the report is unchanged at that point.
void TRpPropertyForm::accept() {
  ReadControls();
  const std::string refusal = rules_.Apply();
  if (!refusal.empty()) {
    common::widgets::ShowMessageBox(refusal, "错误", lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  QDialog::accept();
}

QLineEdit *TRpPropertyForm::DispConditionEdit() const {
  return dispCondition_->lineEdit();
}

// QDialog passes through here for OK and for Cancel alike, so the condition history is saved in
// both cases.
void TRpPropertyForm::done(int result) {
  dispCondition_->SaveHistory();
  QDialog::done(result);
}

// Callers read their result variables right after this returns, so the dialog must have finished
// by then.
void TRpPropertyForm::RunHidden(const std::function<void()> &dialog) {
  common::widgets::RunWithWindowHidden(*this, dialog);
}

// Edits a copy of the box's text and puts it back only after OK. The report gets the condition
// later, through ReadControls and Apply, so cancelling the form discards it.
void TRpPropertyForm::EditCondition(QLineEdit &box, taskmodel::TReport &on, const char *caption) {
  calc::forms::TFormulaEditRequest request;
  request.Report = &on;
  request.Caption = caption;
  std::string text = FromQString(box.text());
  bool accepted = false;
  RunHidden([&] { accepted = calc::forms::ShowFormulaEditor(request, text); });
  if (accepted)
    box.setText(ToQString(text));
}

// Works on a copy of the mode and level and writes both to the report as soon as the dialog is
// accepted. They do not pass through Values, so cancelling the form does not undo them; the undo
// operation around the form does cover them.
void TRpPropertyForm::EditCodeLevel(bool addition) {
  taskmodel::TReport &report = rules_.Report();
  const taskmodel::TCode *group = rules_.CodeCellGroup();
  if (!group)
    return;
  taskmodel::TCodeDispOption option;
  option.Labels = addition ? taskmodel::AddCodeLabels : taskmodel::ShowCodeLabels;
  option.Mode = addition ? report.AddUserMode : report.CodeDispMode;
  option.Level = addition ? report.AddUserLevel : report.CodeDispLevel;
  bool accepted = false;
  RunHidden([&] {
    accepted = controls::codeedit::EditCodeDisplay(
        addition ? "新增报表户自动添加代码" : "代码显示级次", *group, option, this);
  });
  if (!accepted)
    return;
  (addition ? report.AddUserMode : report.CodeDispMode) = option.Mode;
  (addition ? report.AddUserLevel : report.CodeDispLevel) = option.Level;
}

// Both lists are local copies. The report's list is replaced as a whole on OK and stays untouched
// on Cancel; like the code levels, the result is stored without waiting for the form.
void TRpPropertyForm::EditTotalCodes() {
  taskmodel::TReport &report = rules_.Report();
  const taskmodel::TCode *group = rules_.CodeCellGroup();
  if (!group)
    return;
  rtl::TStringList codes;
  for (int i = 0; i < group->CodeCount(); ++i)
    codes.Add(group->CodeAt(i));
  rtl::TStringList excluded;
  excluded.Assign(report.Specialcodelist);
  bool accepted = false;
  RunHidden([&] { accepted = controls::codeedit::EditExcludedCodes(codes, excluded, this); });
  if (accepted)
    report.Specialcodelist.Assign(excluded);
}

bool ShowReportProperties(taskmodel::TReport &report, const taskmodel::TTask *task,
                          QWidget *owner) {
  TRpPropertyForm form(report, task, owner);
  // The constructor leaves the controls unfilled; without this call, OK would write blank names
  // and cleared settings into the report.
  form.LoadReport();
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

bool EditReportProperty(taskmodel::TReport &report, const taskmodel::TTask *task, QWidget *owner) {
  taskmodel::BeginUndoOperation(ReportPropertyOperation);
  // Recorded before the form opens, because its buttons may change the report while it is still on
  // screen.
  taskmodel::RecordUndoState({nullptr, &report, nullptr});
  // Committed whatever the answer: the form's buttons store their dialogs'
  // results at once, also when the form is cancelled afterwards.
  bool accepted = false;
  try {
    accepted = ShowReportProperties(report, task, owner);
  } catch (...) {
    // Ends the operation before passing the exception on; otherwise it would stay open and later
    // changes would fall into it.
    taskmodel::EndUndoOperation(true);
    throw;
  }
  taskmodel::EndUndoOperation(true);
  if (accepted)
    report.DefinitionChanged = true;
  return accepted;
}

} // namespace sheet
