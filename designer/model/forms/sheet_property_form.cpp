/*
 * Builds a tabbed dialog for one sheet and carries its values back. The constructor reads the
 * properties once into loaded_ and fills the widgets from it; Edited() copies loaded_ and
 * overwrites what the widgets show; accept() hands that copy to ApplySheetProperties and closes on
 * success. Buttons that open further dialogs bypass this path: they write to the sheet directly
 * and set appliedAtOnce_, which Cancel does not undo. ShowSheetProperties therefore reports a
 * change for either route.
 */
#include "designer/model/forms/sheet_property_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_buttons.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "designer/common/design_boxes.h"
#include "designer/model/forms/main_key_form.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "sheet/properties/prop_balance_dialogs.h"
#include "sheet/properties/prop_scheme_dialogs.h"
#include "sheet/properties/rp_property_form.h"

namespace designer::model::forms {

namespace {

// Program strings reach Qt through this codec call, and Text() below is the way back. Both
// directions have to use the same codec, or an untouched field would come back as different bytes.
QString Q(std::string_view text) {
  return gbk::ToQString(text);
}

std::string Text(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

QLineEdit *Edit(QWidget *parent, const char *name, const std::string &text) {
  auto *edit = new QLineEdit(Q(text), parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

QCheckBox *Check(QWidget *parent, const char *name, const char *caption, bool on) {
  auto *box = new QCheckBox(Q(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  return box;
}

// The range is set before the value because QSpinBox clamps to the current range, 0 to 99 by
// default: a stored 500 would otherwise end up as 99. A value above most is shown, and later read
// back, as most.
QSpinBox *Spin(QWidget *parent, const char *name, int most, int value) {
  auto *box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setRange(0, most);
  box->setValue(value);
  return box;
}

// The measurement header's text when it holds "元" (the runtime's rule).
std::string AdjustHeadText(TRPForm &sheet) {
  return ::sheet::TReportPropertyRules(sheet.Report(), nullptr).AdjustHeadText();
}

} // namespace

// Signals are connected next to the widgets they serve, so the order of creation matters: a
// handler called during construction may touch widgets that must already exist. Pages that depend
// on the sheet come last and leave their pointers null when they are not built.
TRpPropertyForm::TRpPropertyForm(TRPForm &sheet, TSheetPropertyHooks hooks, QWidget *parent)
    : QDialog(parent), sheet_(sheet), hooks_(std::move(hooks)), loaded_(SheetPropertiesOf(sheet)) {
  setObjectName(QStringLiteral("TRpPropertyForm"));
  setWindowTitle(Q(SheetPropertiesCaption));
  pages_ = new QTabWidget(this);

  // 基本属性
  auto *basic = new QWidget(pages_);
  auto *form = new QFormLayout(basic);
  code_ = Edit(basic, "FilenameEdit", loaded_.Code);
  code_->setEnabled(loaded_.CodeEnabled);
  alias_ = Edit(basic, "AliasEdit", loaded_.Alias);
  detailName_ = Edit(basic, "DtNameEdit", loaded_.DetailName);
  form->addRow(Q("报表代号"), code_);
  form->addRow(Q("报表简称"), alias_);
  form->addRow(Q("报表详细名称"), detailName_);
  printZero_ = Check(basic, "PrintZeroCheck", "表元0值不打印", loaded_.PrintZero);
  needSum_ = Check(basic, "NeedSumCheck", "本表需要汇总", loaded_.NeedSum);
  needAdjust_ = Check(basic, "needAdjustcheck", "要舍位平衡", loaded_.NeedAdjust);
  needAdjust_->setEnabled(loaded_.NeedAdjustEnabled);
  form->addRow(printZero_);
  form->addRow(needSum_);
  form->addRow(needAdjust_);
  type_ = new QComboBox(basic);
  type_->setObjectName(QStringLiteral("ReportChangeCombo"));
  type_->addItems({Q("基本表"), Q("变长表")});
  // The item index is the stored type number: 0 for the basic table, 1 for the variable-length
  // one, which TypeChanged tests for. The handler is connected further down, once the page it
  // hides exists.
  type_->setCurrentIndex(loaded_.Type);
  type_->setEnabled(loaded_.TypeEnabled);
  form->addRow(Q("报表类型"), type_);
  auto *schemeGroup = new QGroupBox(Q("配色方案"), basic);
  auto *schemeLayout = new QHBoxLayout(schemeGroup);
  schemeLayout->addWidget(AddButton(schemeGroup, "SchemeButton", "设置"));
  schemeLayout->addWidget(AddButton(schemeGroup, "SchemeAllButton", "应用到所有报表"));
  form->addRow(schemeGroup);
  auto *headGroup = new QGroupBox(Q("计量表头"), basic);
  auto *headLayout = new QHBoxLayout(headGroup);
  QPushButton *head = AddButton(headGroup, "AdjustHeadButton", "设置");
  head->setEnabled(loaded_.NeedAdjustEnabled);
  adjustHead_ = new QLabel(headGroup);
  adjustHead_->setObjectName(QStringLiteral("AdjustHeadLabel"));
  if (loaded_.NeedAdjustEnabled)
    adjustHead_->setText(Q(AdjustHeadText(sheet_)));
  headLayout->addWidget(head);
  headLayout->addWidget(adjustHead_, 1);
  form->addRow(headGroup);
  form->addRow(AddButton(basic, "AddPropsButton", "扩展属性"));
  // Button() finds these by object name although the page is not a tab yet, because basic already
  // has pages_ as its parent and findChild searches through all descendants of the dialog.
  connect(Button("SchemeButton"), &QPushButton::clicked, this, &TRpPropertyForm::EditColorScheme);
  connect(Button("SchemeAllButton"), &QPushButton::clicked, this,
          &TRpPropertyForm::ApplySchemeToAllSheets);
  connect(head, &QPushButton::clicked, this, &TRpPropertyForm::EditAdjustHead);
  // The lambda reads hooks_ when clicked, so the hook comes from the member that lives as long as
  // the dialog, not from the constructor's moved-from parameter.
  connect(Button("AddPropsButton"), &QPushButton::clicked, this,
          [this] { RunHook(hooks_.ExtendedProperties, "扩展属性"); });
  auto *keyGroup = new QGroupBox(Q("主关键字"), basic);
  auto *keyLayout = new QVBoxLayout(keyGroup);
  mainKey_ = new QPushButton(Q("设置"), keyGroup);
  mainKey_->setObjectName(QStringLiteral("MainKeyButton"));
  keyLayout->addWidget(mainKey_);
  form->addRow(keyGroup);
  // The key dialog gets this dialog's parent as its owner, since this window is the one being
  // hidden while it runs.
  connect(mainKey_, &QPushButton::clicked, this, [this] {
    ::common::widgets::RunWithWindowHidden(*this, [this] { EditMainKey(sheet_, parentWidget()); });
  });
  pages_->addTab(basic, Q("基本属性"));

  // 信息表
  if (loaded_.InfoPage) {
    auto *info = new QWidget(pages_);
    auto *infoForm = new QFormLayout(info);
    // On sheets without this page the pointer stays null; Edited() tests for that and keeps the
    // loaded unit-name cell.
    unitNameCell_ = Edit(info, "UnitNameCellEdit", loaded_.UnitNameCell);
    unitNameCell_->setEnabled(loaded_.UnitNameCellEnabled);
    infoForm->addRow(Q("报表户名称表元:"),
                     PickRow(info, unitNameCell_, "UnitNamePickButton", loaded_.UnitNameCellEnabled,
                             "拾取报表户名称表元", "C", false));
    pages_->addTab(info, Q("信息表"));
  }

  // 变长表
  planarPage_ = new QWidget(pages_);
  // This page is built for sheets of every type, because the type box can be switched while the
  // dialog is open; TypeChanged merely hides or shows the tab. Edited() relies on it and reads
  // these widgets without null checks.
  auto *planar = new QFormLayout(planarPage_);
  totalMode_ = new QComboBox(planarPage_);
  totalMode_->setObjectName(QStringLiteral("HzModeComBo"));
  // Items are added in table order, so the combo index is the total mode itself and
  // TotalModeChanged can look up the note with the same number.
  for (const TTotalMode &mode : TotalModes)
    totalMode_->addItem(Q(mode.name));
  note_ = new QLabel(planarPage_);
  note_->setObjectName(QStringLiteral("HzModeNote"));
  codeCell_ = new QComboBox(planarPage_);
  codeCell_->setObjectName(QStringLiteral("CodeCombo"));
  // Being editable, the box can hold a cell that CodeCellNames does not offer, and setCurrentText
  // below can show such a stored name. The blank first item stands for no code cell.
  codeCell_->setEditable(true);
  codeCell_->addItem(QString());
  for (const std::string &name : CodeCellNames(sheet))
    codeCell_->addItem(Q(name));
  codeCell_->setCurrentText(Q(loaded_.CodeCell));
  keys_ = Edit(planarPage_, "KeyCellEdit", loaded_.KeyCells);
  keys_->setEnabled(loaded_.KeysEnabled);
  subTotals_ = Check(planarPage_, "D2SubHJCheck", "自动多级合计", loaded_.SubTotals);
  auto *sums = new QGroupBox(Q("汇总"), planarPage_);
  sums->setObjectName(QStringLiteral("SumGroup"));
  auto *sumForm = new QFormLayout(sums);
  sumForm->addRow(Q("汇总方式"), totalMode_);
  sumForm->addRow(note_);
  sumForm->addRow(Q("代码表元:"), codeCell_);
  sumForm->addRow(subTotals_);
  planar->addRow(sums);
  planar->addRow(Q("自定义关键字:"),
                 PickRow(planarPage_, keys_, "KeyPickButton", loaded_.KeysEnabled,
                         "拾取自定义关键字", "CDIN", true));
  pageRows_ = Spin(planarPage_, "PageRowEdit", 9999, loaded_.RowsPerPage);
  rowHeight_ = Spin(planarPage_, "DataRowHeight", 999, loaded_.DataRowHeight);
  planar->addRow(Q("每页行数:"), pageRows_);
  planar->addRow(Q("数据行高:"), rowHeight_);
  QPushButton *plans = AddButton(planarPage_, "InitPlanButton", "自动添加数据...");
  plans->setEnabled(!sheet_.IsAnalysisTable());
  planar->addRow(plans);
  connect(plans, &QPushButton::clicked, this,
          [this] { RunHook(hooks_.InitPlans, "自动添加数据"); });
  // toggled fires on a change alone, so the starting state is set by hand. Disabling the group
  // greys its children but leaves their own enabled flags as they were, and they reappear
  // correctly when the group is enabled again.
  sums->setEnabled(needSum_->isChecked());
  connect(needSum_, &QCheckBox::toggled, sums, &QWidget::setEnabled);
  connect(totalMode_, &QComboBox::currentIndexChanged, this,
          [this](int mode) { TotalModeChanged(mode); });
  // isEnabledTo with the parent asks for the combo's own flag and ignores a greyed group. With
  // isEnabled() the check box would be disabled explicitly while no summing is wanted, and would
  // stay grey after the group came back, since nothing reruns this test then.
  connect(codeCell_, &QComboBox::currentTextChanged, this, [this](const QString &text) {
    subTotals_->setEnabled(codeCell_->isEnabledTo(codeCell_->parentWidget()) &&
                           !text.trimmed().isEmpty());
  });
  // Index 0 is already current once the items are in, so setting mode 0 emits no signal. The
  // direct call covers that case; for another mode the handler runs twice with the same result.
  // Both need codeCell_ and subTotals_ to exist.
  totalMode_->setCurrentIndex(loaded_.TotalMode);
  TotalModeChanged(loaded_.TotalMode);
  pages_->addTab(planarPage_, Q("变长表"));
  connect(type_, &QComboBox::currentIndexChanged, this, [this](int type) { TypeChanged(type); });
  // Called by hand because the index was set before the connection. It must follow addTab, as
  // indexOf gives -1 for a page that is not in the tab widget yet.
  TypeChanged(type_->currentIndex());
  if (loaded_.ListPage)
    pages_->addTab(BuildListPage(), Q("清单查询表"));
  if (loaded_.HoriPage)
    pages_->addTab(BuildHoriListPage(), Q("横向列表"));
  if (sheet_.SheetKind() == skStandardStat)
    pages_->addTab(BuildAnalysisPage(), Q("固定分析表"));
  if (sheet_.SheetKind() == skFloatStat)
    pages_->addTab(BuildAnalysisPage(), Q("浮动分析表"));

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  ::common::widgets::AddOkCancelButtons(*this, *layout);
  resize(460, 420);
}

QPushButton *TRpPropertyForm::AddButton(QWidget *parent, const char *name, const char *caption) {
  auto *button = new QPushButton(Q(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// The click handler keeps the raw purpose and typeSet pointers, so callers must pass string
// literals or other text that outlives the dialog. The returned row has no parent until the caller
// adds it to a layout, which then owns it.
QHBoxLayout *TRpPropertyForm::PickRow(QWidget *page, QLineEdit *edit, const char *name,
                                      bool enabled, const char *purpose, const char *typeSet,
                                      bool append) {
  auto *row = new QHBoxLayout;
  row->addWidget(edit, 1);
  QPushButton *pick = AddButton(page, name, "拾取");
  pick->setEnabled(enabled);
  row->addWidget(pick);
  connect(pick, &QPushButton::clicked, this,
          [this, edit, purpose, typeSet, append] { PickInto(edit, purpose, typeSet, append); });
  return row;
}

// Gives null when no button of that name exists, for instance one on a page this sheet does not
// have.
QPushButton *TRpPropertyForm::Button(const char *name) const {
  return findChild<QPushButton *>(QString::fromLatin1(name));
}

void TRpPropertyForm::AddRangeButton(QWidget *page, QFormLayout *layout) {
  QPushButton *range = AddButton(page, "RangeButton", "分析范围设定");
  layout->addRow(range);
  connect(range, &QPushButton::clicked, this,
          [this] { RunHook(hooks_.AnalyseRange, "分析范围设定"); });
}

// Building this page also changes how others read the dialog: a non-null fromPlanar_ makes
// Edited() take over the source, and listRows_ and listHeight_ replace the spin boxes of the
// variable-length page.
QWidget *TRpPropertyForm::BuildListPage() {
  auto *page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("ListPage"));
  auto *layout = new QFormLayout(page);
  // The two radio buttons share page as their parent, which is what makes Qt treat them as
  // exclusive; checking one unchecks the other.
  fromBasic_ = new QRadioButton(Q(FromBasicSheetsText), page);
  fromPlanar_ = new QRadioButton(Q(FromPlanarSheetText), page);
  fromPlanar_->setObjectName(QStringLiteral("FromPlanarButton"));
  source_ = new QComboBox(page);
  source_->setObjectName(QStringLiteral("SourceCombo"));
  // The list shows the second member of the pair and carries the code as item data, so Edited()
  // can return the code whatever text is displayed.
  for (const auto &[code, shown] : loaded_.PlanarSources)
    source_->addItem(Q(shown), Q(code));
  // findData gives -1 for a source that is not in the list. The combo then has no selection, and
  // its data reads back as an empty string.
  source_->setCurrentIndex(source_->findData(Q(loaded_.Source)));
  (loaded_.FromPlanar ? fromPlanar_ : fromBasic_)->setChecked(true);
  // Without a variable-length sheet only the basic sheets can give indicators.
  fromPlanar_->setEnabled(!loaded_.PlanarSources.empty());
  auto states = [this] { source_->setEnabled(fromPlanar_->isChecked() && source_->count() > 0); };
  connect(fromPlanar_, &QRadioButton::toggled, this, states);
  // The radio state was set before the connection, so the combo's enabled state is worked out once
  // here.
  states();
  layout->addRow(fromBasic_);
  layout->addRow(fromPlanar_, source_);
  QSpinBox *rows = Spin(page, "single_PageRowedit", 9999, loaded_.RowsPerPage);
  QSpinBox *height = Spin(page, "Single_datarowhetghtedit", 999, loaded_.DataRowHeight);
  listRows_ = rows;
  listHeight_ = height;
  layout->addRow(Q("每页行数:"), rows);
  layout->addRow(Q("数据行高:"), height);
  QPushButton *wizard = AddButton(page, "QueryWizardButton", "高级设置");
  layout->addRow(wizard);
  connect(wizard, &QPushButton::clicked, this,
          [this] { RunHook(hooks_.QueryListWizard, "高级设置"); });
  AddRangeButton(page, layout);
  return page;
}

// groupCell_ doubles as the sign that this page exists: Edited() tests it alone before reading the
// other fields built here.
QWidget *TRpPropertyForm::BuildHoriListPage() {
  auto *page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("HoriListPage"));
  auto *layout = new QFormLayout(page);
  groupCell_ = Edit(page, "GroupCellEdit", loaded_.GroupCell);
  layout->addRow(Q("组标识表元:"),
                 PickRow(page, groupCell_, "GroupPickButton", true, "拾取组标识表元 ", "C", false));
  startCol_ = Spin(page, "StartColEdit", 9999, loaded_.StartCol);
  layout->addRow(Q("起始列:"), startCol_);
  needTotal_ = Check(page, "NeedTotalCheck", "需要合计", loaded_.NeedTotal);
  layout->addRow(needTotal_);
  sortZbs_ = Edit(page, "SortEdit", loaded_.SortZbs);
  sortDirection_ = AddButton(page, "SortDirectionButton", "升序");
  sortDirection_->setCheckable(true);
  // Connected before setChecked so that a stored descending order also changes the caption. For an
  // ascending order no signal comes, and the caption given at creation is already right.
  connect(sortDirection_, &QPushButton::toggled, this,
          [this](bool down) { sortDirection_->setText(Q(down ? "降序" : "升序")); });
  sortDirection_->setChecked(loaded_.Descending);
  auto *sortRow = new QHBoxLayout;
  sortRow->addWidget(sortZbs_, 1);
  sortRow->addWidget(sortDirection_);
  layout->addRow(Q("排序指标:"), sortRow);
  AddRangeButton(page, layout);
  return page;
}

QWidget *TRpPropertyForm::BuildAnalysisPage() {
  auto *page = new QWidget(pages_);
  auto *layout = new QFormLayout(page);
  AddRangeButton(page, layout);
  return page;
}

// An empty hook is answered with a message, since calling an empty std::function would throw. A
// hook that returns true has already changed the sheet, so the sheet is marked modified here and
// does not wait for OK.
void TRpPropertyForm::RunHook(const TSheetPropertyHooks::TSheetDialog &hook, const char *feature) {
  if (!hook) {
    designer::common::ShowInfoTopmost(designer::common::MissingPartText(feature, AnalysisPart),
                                      "提示");
    return;
  }
  bool changed = false;
  ::common::widgets::RunWithWindowHidden(*this, [&] { changed = hook(sheet_, parentWidget()); });
  if (changed) {
    sheet_.SetModified(true);
    appliedAtOnce_ = true;
  }
}

// With append the picker starts from an empty cell and the result joins the list in the field;
// without it the current text is the starting point and gets replaced. A cancelled or blank pick
// leaves the field as it was.
void TRpPropertyForm::PickInto(QLineEdit *edit, const char *purpose, const char *typeSet,
                               bool append) {
  if (!hooks_.PickCell || !edit)
    return;
  std::string picked;
  // The position is remembered before picking and restored after a successful pick, so the dialog
  // returns to where the user had it.
  const QPoint at = pos();
  if (!hooks_.PickCell(sheet_, append ? std::string() : Text(edit), purpose, typeSet, picked, this))
    return;
  move(at);
  picked = rtl::Trim(picked);
  if (picked.empty())
    return;
  if (!append || edit->text().trimmed().isEmpty()) {
    edit->setText(Q(picked));
  } else {
    // One comma separates the cells: "A1" with "B2" picked gives "A1,B2", and so does "A1,". A
    // blank field takes the branch above, so back() is not asked of it.
    const std::string keys = rtl::Trim(Text(edit));
    edit->setText(Q(keys + (keys.back() == ',' ? "" : ",") + picked));
  }
}

// The dialog works on a copy of the plan, so cancelling leaves the report alone. The plan is
// stored before ApplySchemeAll, which takes no argument and so has to find the new colours already
// in place.
void TRpPropertyForm::EditColorScheme() {
  ::sheet::TColorPlan plan = ::sheet::ColorPlanOf(sheet_.Report());
  bool accepted = false;
  ::common::widgets::RunWithWindowHidden(
      *this, [&] { accepted = ::sheet::ShowCellColors(plan, parentWidget()); });
  if (!accepted)
    return;
  ::sheet::StoreColorPlan(sheet_.Report(), plan);
  sheet_.Grid().ApplySchemeAll();
  sheet_.SetModified(true);
  appliedAtOnce_ = true;
}

// Copies the plan stored in this sheet's report to the other sheets of the project and marks them
// modified. This sheet is skipped because it already has the plan; a sheet without a project does
// nothing.
void TRpPropertyForm::ApplySchemeToAllSheets() {
  TRpProject *task = sheet_.Project();
  if (!task)
    return;
  const ::sheet::TColorPlan plan = ::sheet::ColorPlanOf(sheet_.Report());
  for (int i = 0; i < task->SheetCount(); ++i) {
    TRPForm *other = task->Sheet(i);
    if (!other || other == &sheet_)
      continue;
    ::sheet::StoreColorPlan(other->Report(), plan);
    other->Grid().ApplySchemeAll();
    other->SetModified(true);
  }
  appliedAtOnce_ = true;
}

void TRpPropertyForm::EditAdjustHead() {
  bool changed = false;
  ::common::widgets::RunWithWindowHidden(
      *this, [&] { changed = ::sheet::ChooseBalanceHeader(sheet_.Report(), parentWidget()); });
  adjustHead_->setText(Q(AdjustHeadText(sheet_)));
  if (changed) {
    sheet_.SetModified(true);
    appliedAtOnce_ = true;
  }
}

void TRpPropertyForm::TotalModeChanged(int mode) {
  // An index outside the table, such as the -1 of an empty selection, gives a blank note.
  note_->setText(mode >= 0 && mode < static_cast<int>(TotalModes.size())
                     ? Q(TotalModes[static_cast<std::size_t>(mode)].note)
                     : QString());
  const bool byCode = TotalModeUsesCode(mode);
  if (!byCode)
    codeCell_->setCurrentText(QString());
  // The code cell was cleared first, and that already ran the text handler with the old enabled
  // flag. The sub-total box is therefore worked out again after this line. Going from a code mode
  // with "A2" to another mode leaves the cell blank and both widgets grey; going back does not
  // restore "A2".
  codeCell_->setEnabled(loaded_.KeysEnabled && byCode);
  subTotals_->setEnabled(codeCell_->isEnabledTo(codeCell_->parentWidget()) &&
                         !codeCell_->currentText().trimmed().isEmpty());
}

// A sheet whose kind is skVarLength keeps the page and the main key button even when the type box
// shows 0.
void TRpPropertyForm::TypeChanged(int type) {
  const bool planar = type == 1 || sheet_.SheetKind() == skVarLength;
  pages_->setTabVisible(pages_->indexOf(planarPage_), planar);
  mainKey_->setEnabled(planar);
}

TSheetProperties TRpPropertyForm::Edited() const {
  // Starting from the loaded values keeps whatever has no widget on this sheet, such as the fields
  // of pages that were not built.
  TSheetProperties edit = loaded_;
  edit.Code = Text(code_);
  edit.Alias = Text(alias_);
  edit.DetailName = Text(detailName_);
  edit.PrintZero = printZero_->isChecked();
  edit.NeedSum = needSum_->isChecked();
  edit.NeedAdjust = needAdjust_->isChecked();
  edit.Type = type_->currentIndex();
  if (unitNameCell_)
    edit.UnitNameCell = Text(unitNameCell_);
  edit.TotalMode = totalMode_->currentIndex();
  // The box's own state: the group "汇总" only greys it.
  edit.CodeCellEnabled = codeCell_->isEnabledTo(codeCell_->parentWidget());
  edit.CodeCell = gbk::FromQString(codeCell_->currentText());
  edit.KeysEnabled = keys_->isEnabled();
  edit.KeyCells = Text(keys_);
  edit.SubTotals = subTotals_->isChecked();
  // A list query keeps them on its own page.
  edit.RowsPerPage = (listRows_ ? listRows_ : pageRows_)->value();
  edit.DataRowHeight = (listHeight_ ? listHeight_ : rowHeight_)->value();
  if (fromPlanar_) {
    edit.FromPlanar = fromPlanar_->isChecked();
    edit.Source = gbk::FromQString(source_->currentData().toString());
  }
  if (groupCell_) {
    edit.GroupCell = Text(groupCell_);
    edit.StartCol = startCol_->value();
    edit.NeedTotal = needTotal_->isChecked();
    edit.SortZbs = Text(sortZbs_);
    edit.Descending = sortDirection_->isChecked();
  }
  return edit;
}

void TRpPropertyForm::accept() {
  // Stays empty without a GroupCell hook, and ApplySheetProperties receives it in that state.
  TGroupCellCheck groupCheck;
  if (hooks_.GroupCell)
    groupCheck = [this](const std::string &name, std::string &message) {
      return hooks_.GroupCell(sheet_, name, message);
    };
  const TSheetProperties edited = Edited();
  // An empty text means the properties were accepted. Otherwise the text is the reason for the
  // refusal, and returning before QDialog::accept keeps the dialog open.
  const std::string error = ApplySheetProperties(sheet_, edited, groupCheck);
  if (!error.empty()) {
    ::common::widgets::ShowMessageBox(error, "错误",
                                      lib::MB_OK | lib::MB_ICONERROR | lib::MB_TOPMOST, this);
    return;
  }
  // Runs after the properties were applied, because the hook works from what the sheet has stored.
  if (edited.ListPage && hooks_.ListQueryChanged)
    hooks_.ListQueryChanged(sheet_);
  QDialog::accept();
}

// The form lives on this stack frame, so RunModelessDialog has to wait until it closes. Cancelling
// after a colour change still returns true, because the sheet did change.
bool ShowSheetProperties(TRPForm &sheet, QWidget *parent, TSheetPropertyHooks hooks) {
  TRpPropertyForm form(sheet, std::move(hooks), parent);
  // Modeless, so that the sheets stay usable while it is open.
  const bool accepted = ::common::widgets::RunModelessDialog(form) == QDialog::Accepted;
  return accepted || form.AppliedAtOnce();
}

} // namespace designer::model::forms
