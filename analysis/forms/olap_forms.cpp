/*
 * Shows the dialogs that define a multi-dimensional analysis, its indicators and its dimensions,
 * each over an edit model that holds the values and decides what is allowed. Data runs in a
 * circle: the Store methods read widgets into the model, the model changes or refuses, and the
 * Show methods fill the widgets again. A redraw overwrites what the widgets hold, so typed text
 * survives only if it was stored first. The indicator dialog also takes cells picked in the
 * workbook, whose sheet is switched for that time and switched back afterwards. DefineOlapWith
 * starts a new definition, EditOlapAnalysis changes an existing one.
 */
#include "analysis/forms/olap_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/filters/filter_option.h"
#include "analysis/forms/range_forms.h"
#include "analysis/olap/olap_definition.h"
#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/session/missing_parts.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis::forms {

namespace {

// The program's strings are GBK bytes and Qt's are Unicode, so captions, edit texts and list
// entries go through this function on the way out and OlapString on the way back.
QString OlapText(std::string_view text) {
  return gbk::ToQString(text);
}

std::string OlapString(const QString &text) {
  return gbk::FromQString(text);
}

// The static is created on first use, so it can be set at any point of program start. It is
// returned by reference for SetOlapCalcItemsButton to replace, and stays empty until then.
TOlapCalcItemsButton &CalcItemsButtonMaker() {
  static TOlapCalcItemsButton maker;
  return maker;
}

// Shows another report in the workbook for the length of a pick and the
// one shown before afterwards. The sheet left is not asked about as an
// unsaved analysis table meanwhile.
class TOlapSheetSwitch {
public:
  // A non-null book_ afterwards means that a switch took place and must be undone. It is cleared
  // when there is no workbook, no target or no report shown before, or when the target is already
  // on screen; the destructor then does nothing.
  explicit TOlapSheetSwitch(taskmodel::TReport *target) {
    book_ = dynamic_cast<sheet::model::TBookModel *>(taskmodel::Messenger().GetTaskBook());
    previous_ = book_ ? book_->CurrentReport() : nullptr;
    if (!book_ || !target || !previous_ || previous_ == target) {
      book_ = nullptr;
      return;
    }
    wasTemporary_ = previous_->IsTemporary;
    previous_->IsTemporary = false;
    try {
      book_->ShowReport(target);
    } catch (const rtl::Exception &) {
      // The mark is put back here because a constructor that throws never gets its destructor run.
      previous_->IsTemporary = wasTemporary_;
      book_ = nullptr;
      throw;
    }
  }
  ~TOlapSheetSwitch() {
    if (!book_)
      return;
    // An exception leaving a destructor would end the program, so a refusal by the workbook is
    // caught here.
    try {
      book_->ShowReport(previous_);
    } catch (const rtl::Exception &) {
      // Best effort: the sheet picked on stays shown when the workbook
      // refuses to leave it; nothing is lost.
    }
    // Restored after the switch back, and also when that was refused, so the report does not lose
    // its unsaved mark.
    previous_->IsTemporary = wasTemporary_;
  }
  // A copy would switch back and restore the mark a second time.
  TOlapSheetSwitch(const TOlapSheetSwitch &) = delete;
  TOlapSheetSwitch &operator=(const TOlapSheetSwitch &) = delete;

private:
  sheet::model::TBookModel *book_ = nullptr;
  taskmodel::TReport *previous_ = nullptr;
  bool wasTemporary_ = false;
};

// The formula dialogs open on the report the task names as its unit report. When there is none,
// EditFormulaOnSheet answers false and the formula stays as it was.
taskmodel::TReport *UnitReportOf(calc::TTaskCalc &calc) {
  return taskmodel::FileReportOf(calc.Task(), calc.Task().UnitReportName);
}

// The caption is also the object name, so the button can be looked up under the word it shows.
QPushButton *DialogButton(const char *caption, QWidget *parent) {
  auto *button = new QPushButton(OlapText(caption), parent);
  button->setObjectName(OlapText(caption));
  return button;
}

QHBoxLayout *ButtonRow(QPushButton *ok, QPushButton *cancel) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

const char *YesNo(bool on) {
  return on ? "是" : "否";
}

} // namespace

// True means a message was shown and the caller must keep its dialog open; an empty refusal means
// the model agreed.
bool ShowRefusal(const std::string &refusal, QWidget *owner) {
  if (refusal.empty())
    return false;
  controls::ShowError(refusal, owner);
  return true;
}

// Replaces the messenger's pick handler for the life of this object and keeps the previous one for
// the destructor. Nested scopes must therefore end in the reverse order of their start, or an
// outer handler would be put back over an inner one.
TSheetPickScope::TSheetPickScope(TPicked picked) {
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  previous_ = hub.OnCellsPicked;
  hub.SetCellPickHandler(
      [picked = std::move(picked)](taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) {
        // A pick on a sheet the workbook does not know, or on one without a report, is dropped, so
        // the callback can rely on having a report.
        sheet::model::TBookSheet *shown = sheet::model::BookSheetOf(sheet);
        if (shown && shown->Report)
          picked(*shown->Report, block);
      });
}

TSheetPickScope::~TSheetPickScope() {
  taskmodel::Messenger().SetCellPickHandler(std::move(previous_));
}

// The definition dialog asks for the maker while it is being constructed, so a maker set later
// shows up only in dialogs opened afterwards.
void SetOlapCalcItemsButton(TOlapCalcItemsButton maker) {
  CalcItemsButtonMaker() = std::move(maker);
}

// Runs the formula editor with the window hidden and the request's report on screen. The result is
// true only when the editor accepted; the callers pass a copy of their formula and take it over
// only then.
bool EditFormulaOnSheet(QWidget &window, const calc::forms::TFormulaEditRequest &request,
                        std::string &formula) {
  if (!request.Report)
    return false;
  bool accepted = false;
  common::widgets::RunWithWindowHidden(window, [&] {
    // Lives inside the callback, so the former sheet is back before RunWithWindowHidden returns.
    TOlapSheetSwitch shown(request.Report);
    accepted = calc::forms::ShowFormulaEditor(request, formula);
  });
  return accepted;
}

// --- Teditzbform ------------------------------------------------------------------------

Teditzbform::Teditzbform(TOlapIndicatorEdit &model, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), model_(model) {
  setWindowTitle(OlapText(OlapIndicatorDialogCaption));
  setObjectName("Teditzbform");
  captionedit = new QLineEdit(this);
  nameedit = new QLineEdit(this);
  FormulaButton = new QToolButton(this);
  FormulaButton->setText(QStringLiteral("..."));
  auto *formulaRow = new QHBoxLayout;
  formulaRow->addWidget(nameedit, 1);
  formulaRow->addWidget(FormulaButton);
  calcmethodcombo = new QComboBox(this);
  // The entries stand in the order of the method index, 0 to 7, so the combo's index is the
  // model's Method without any mapping.
  for (int i = 0; i < 8; ++i)
    calcmethodcombo->addItem(OlapText(MethodNameOfIndex(i)));
  auto *form = new QFormLayout;
  form->addRow(OlapText("指标名称:"), captionedit);
  form->addRow(OlapText("指标公式:"), formulaRow);
  form->addRow(OlapText("统计方法:"), calcmethodcombo);

  advPanel = new QGroupBox(OlapText("比较"), this);
  auto *advLayout = new QGridLayout(advPanel);
  // The bit is both the comparison's number in the model and the box's place in ComparisonBoxes.
  // It also gives the grid cell: bit 3 goes to row 3 / 2 = 1 and column 3 % 2 = 1.
  for (int bit = 0; bit < 4; ++bit) {
    auto *box =
        new QCheckBox(OlapText(OlapComparisonCaptions[static_cast<std::size_t>(bit)]), advPanel);
    advLayout->addWidget(box, bit / 2, bit % 2);
    ComparisonBoxes.push_back(box);
    connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
      if (loading_)
        return;
      // Typed texts go to the model first, because ShowModel below writes both edits anew.
      StoreTexts();
      model_.SetComparison(bit, on);
      ShowModel();
    });
  }
  HideZbCheckBox = new QCheckBox(OlapText(OlapHideIndicatorCaption), advPanel);
  advLayout->addWidget(HideZbCheckBox, 2, 0, 1, 2);
  // No other widget is redrawn for this box, so the value goes straight into the model.
  connect(HideZbCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    if (!loading_)
      model_.Hide = on;
  });

  // Has no caption yet; ShowModel gives it one according to whether the comparison panel is open.
  Button3 = new QPushButton(this);
  Button1 = DialogButton("确定", this);
  Button2 = DialogButton("取消", this);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Button3);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(advPanel);
  layout->addLayout(buttons);

  // Qt sends activated for a choice by the user but not for setCurrentIndex, so the redraw does
  // not come back here and loading_ need not be tested.
  connect(calcmethodcombo, &QComboBox::activated, this, [this](int index) {
    StoreTexts();
    model_.SetMethod(index);
    ShowModel();
  });
  connect(Button3, &QPushButton::clicked, this, [this] {
    StoreTexts();
    model_.ToggleAdvanced();
    ShowModel();
  });
  connect(FormulaButton, &QToolButton::clicked, this, &Teditzbform::EditFormula);
  connect(Button1, &QPushButton::clicked, this, &Teditzbform::accept);
  connect(Button2, &QPushButton::clicked, this, &Teditzbform::reject);
  resize(420, 0);
  ShowModel();

  // Created last, so that no pick can arrive before the widgets exist and are filled. The scope is
  // a member and gives the earlier handler back when the dialog is destroyed.
  picking_ = std::make_unique<TSheetPickScope>(
      [this](taskmodel::TReport &report, taskmodel::TCellRange block) {
        StoreTexts();
        // Pick tells whether the model took the cells; if not, the dialog keeps showing what the
        // user had typed.
        if (model_.Pick(report, block))
          ShowModel();
      });
}

// setChecked sends toggled just as a click does. Without loading_ the comparison boxes would write
// a half-filled dialog back to the model and call this method again from within itself.
void Teditzbform::ShowModel() {
  loading_ = true;
  captionedit->setText(OlapText(model_.Caption));
  nameedit->setText(OlapText(model_.Formula));
  calcmethodcombo->setCurrentIndex(model_.Method);
  calcmethodcombo->setEnabled(model_.MethodEnabled());
  for (std::size_t bit = 0; bit < ComparisonBoxes.size(); ++bit)
    ComparisonBoxes[bit]->setChecked(model_.Comparisons[bit]);
  HideZbCheckBox->setEnabled(model_.HideEnabled());
  HideZbCheckBox->setChecked(model_.Hide);
  advPanel->setVisible(model_.AdvancedVisible);
  Button3->setText(OlapText(model_.AdvancedVisible ? "▼  高级 " : "▲  高级"));
  // Opening or closing the comparison panel changes the height needed, so the window is fitted on
  // each redraw.
  adjustSize();
  loading_ = false;
}

// Only the two texts are collected here, since the method, the comparisons and the hide box reach
// the model as soon as they change.
void Teditzbform::StoreTexts() {
  model_.Caption = OlapString(captionedit->text());
  model_.Formula = OlapString(nameedit->text());
}

void Teditzbform::EditFormula() {
  StoreTexts();
  calc::forms::TFormulaEditRequest request;
  request.Report = UnitReportOf(model_.Calc());
  request.Caption = model_.Caption;
  // The editor works on a copy, so cancelling leaves the stored formula untouched.
  std::string formula = model_.Formula;
  if (EditFormulaOnSheet(*this, request, formula)) {
    model_.Formula = formula;
    ShowModel();
  }
}

// The texts are stored before Confirm so that it judges what is on screen. A refusal is shown and
// leaves the dialog open for correction.
void Teditzbform::accept() {
  StoreTexts();
  if (!ShowRefusal(model_.Confirm(), this))
    QDialog::accept();
}

// The dialog runs modeless so that cells can be picked in the workbook meanwhile, yet the call
// returns only with its result. That is why the model and the form can be local here.
bool EditOlapIndicator(calc::TTaskCalc &calc, taskmodel::TReport &report, TolapZb &indicator,
                       const TRuleSet &rules, bool methodAllowed, QWidget *parent) {
  TOlapIndicatorEdit model(calc, report, indicator, rules, methodAllowed);
  Teditzbform form(model, parent);
  return common::widgets::RunModelessDialog(form) == QDialog::Accepted;
}

// An indicator passed in serves as the starting values; an empty pointer gets a fresh one. On
// cancel the pointer is reset either way, so the caller is left with nothing instead of a
// half-edited indicator.
bool NewOlapIndicator(calc::TTaskCalc &calc, taskmodel::TReport &report,
                      std::unique_ptr<TolapZb> &indicator, const TRuleSet &rules,
                      bool methodAllowed, QWidget *parent) {
  if (!indicator)
    indicator = std::make_unique<TolapZb>();
  if (EditOlapIndicator(calc, report, *indicator, rules, methodAllowed, parent))
    return true;
  indicator.reset();
  return false;
}

// --- Teditolapform ----------------------------------------------------------------------

Teditolapform::Teditolapform(TOlapDimensionEdit &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(OlapText(OlapDimensionDialogCaption));
  setObjectName("Teditolapform");
  captionedit = new QLineEdit(this);
  objEdit = new QLineEdit(this);
  // Shares its place with the formula row below it: ShowModel makes one of the two visible,
  // depending on whether the dimension is defined by a formula. This one is only for reading, so
  // StoreModel does not collect it.
  objEdit->setReadOnly(true);
  formulaRow_ = new QWidget(this);
  expolap = new QLineEdit(formulaRow_);
  FormulaButton = new QToolButton(formulaRow_);
  FormulaButton->setText(QStringLiteral("..."));
  auto *formulaLayout = new QHBoxLayout(formulaRow_);
  formulaLayout->setContentsMargins(0, 0, 0, 0);
  formulaLayout->addWidget(expolap, 1);
  formulaLayout->addWidget(FormulaButton);
  auto *objectRow = new QVBoxLayout;
  objectRow->addWidget(objEdit);
  objectRow->addWidget(formulaRow_);
  calcmethodcombo = new QComboBox(this);
  // The index in this word list is the dimension's Align value, which ShowModel and StoreModel
  // pass through unchanged.
  for (const char *word : OlapAlignWords)
    calcmethodcombo->addItem(OlapText(word));
  biasedit = new QLineEdit(this);
  FieldsEdit = new QLineEdit(this);
  auto *form = new QFormLayout;
  form->addRow(OlapText("维名称:"), captionedit);
  form->addRow(OlapText("对象定义:"), objectRow);
  form->addRow(OlapText("排列方式:"), calcmethodcombo);
  form->addRow(OlapText("斜线名称:"), biasedit);
  form->addRow(OlapText("分段定义:"), FieldsEdit);
  needxjCheckBox = new QCheckBox(OlapText("需要小计"), this);
  xiposcheckbox = new QCheckBox(OlapText("小计在最前"), this);
  needIncrementCheckBox = new QCheckBox(OlapText("需要增量"), this);
  needIncrerateCheckBox = new QCheckBox(OlapText("需要增幅"), this);
  auto *boxes = new QGridLayout;
  boxes->addWidget(needxjCheckBox, 0, 0);
  boxes->addWidget(xiposcheckbox, 0, 1);
  boxes->addWidget(needIncrementCheckBox, 1, 0);
  boxes->addWidget(needIncrerateCheckBox, 1, 1);
  Button1 = DialogButton("确定", this);
  Button2 = DialogButton("取消", this);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(boxes);
  layout->addLayout(ButtonRow(Button1, Button2));

  // Stores the whole dialog before redrawing it, so that the boxes whose state the model works out
  // are shown anew without losing other entries.
  connect(needxjCheckBox, &QCheckBox::toggled, this, [this] {
    if (loading_)
      return;
    StoreModel();
    ShowModel();
  });
  // textEdited is sent for typing only, not for setText, so the redraw cannot start this handler
  // again. Refresh has to come after the store, as it works on the formula just typed.
  connect(expolap, &QLineEdit::textEdited, this, [this] {
    StoreModel();
    model_.Refresh();
    ShowModel();
  });
  connect(FormulaButton, &QToolButton::clicked, this, &Teditolapform::EditFormula);
  connect(Button1, &QPushButton::clicked, this, &Teditolapform::accept);
  connect(Button2, &QPushButton::clicked, this, &Teditolapform::reject);
  resize(420, 0);
  ShowModel();
}

void Teditolapform::ShowModel() {
  loading_ = true;
  captionedit->setText(OlapText(model_.Caption));
  captionedit->setReadOnly(!model_.FieldsEnabled());
  objEdit->setText(OlapText(model_.Expression));
  objEdit->setVisible(!model_.FormulaShown());
  formulaRow_->setVisible(model_.FormulaShown());
  // This runs at every keystroke in the formula edit. Setting an equal text again would throw the
  // cursor to the end while the user types in the middle.
  if (expolap->text() != OlapText(model_.Formula))
    expolap->setText(OlapText(model_.Formula));
  calcmethodcombo->setCurrentIndex(model_.Align);
  biasedit->setText(OlapText(model_.BiasName));
  FieldsEdit->setText(OlapText(model_.Fields));
  FieldsEdit->setEnabled(model_.FieldsEnabled());
  needxjCheckBox->setChecked(model_.Needxj);
  needxjCheckBox->setEnabled(model_.SubtotalEnabled());
  xiposcheckbox->setChecked(model_.Xjontop);
  xiposcheckbox->setVisible(model_.XjontopVisible());
  needIncrementCheckBox->setChecked(model_.NeedIncrement);
  needIncrerateCheckBox->setChecked(model_.NeedIncrerate);
  needIncrementCheckBox->setVisible(model_.PeriodBoxesVisible());
  needIncrerateCheckBox->setVisible(model_.PeriodBoxesVisible());
  loading_ = false;
}

// Reads hidden and disabled widgets as well; they hold what ShowModel last put there, so their
// values return to the model unchanged.
void Teditolapform::StoreModel() {
  model_.Caption = OlapString(captionedit->text());
  model_.Formula = OlapString(expolap->text());
  model_.Align = calcmethodcombo->currentIndex();
  model_.BiasName = OlapString(biasedit->text());
  model_.Fields = OlapString(FieldsEdit->text());
  model_.Needxj = needxjCheckBox->isChecked();
  model_.Xjontop = xiposcheckbox->isChecked();
  model_.NeedIncrement = needIncrementCheckBox->isChecked();
  model_.NeedIncrerate = needIncrerateCheckBox->isChecked();
}

void Teditolapform::EditFormula() {
  StoreModel();
  calc::forms::TFormulaEditRequest request;
  request.Report = model_.UnitReport();
  request.Caption = "维指标";
  request.WindowText = "定义维指标";
  std::string formula = model_.Formula;
  // An accepted formula takes the same path as a typed one: into the model, then Refresh, then the
  // redraw.
  if (EditFormulaOnSheet(*this, request, formula)) {
    model_.Formula = formula;
    model_.Refresh();
    ShowModel();
  }
}

// As in the indicator dialog, the model judges the stored values, and the window closes only when
// it has no objection.
void Teditolapform::accept() {
  StoreModel();
  if (!ShowRefusal(model_.Confirm(), this))
    QDialog::accept();
}

// With subtotalLocked the model is told to hold the subtotal choice; the callers here pass it for
// the last dimension and for a new interval dimension.
bool EditOlapDimension(calc::TTaskCalc &calc, TOLAP &dimension, bool subtotalLocked,
                       QWidget *parent) {
  TOlapDimensionEdit model(calc, dimension, subtotalLocked);
  Teditolapform form(model, parent);
  return common::widgets::RunModelessDialog(form) == QDialog::Accepted;
}

// --- TOlapDragList ----------------------------------------------------------------------

TOlapDragList::TOlapDragList(QWidget *parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  // With one selected line at most, dropEvent can take the source's current item as the line being
  // dragged.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // The lists are rebuilt from the model after a drop; Qt itself moves
  // and removes nothing.
  setDefaultDropAction(Qt::CopyAction);
}

// Accepts drags that start in a list of this class. For a drag from another program source() is
// null, the cast gives null and the drag is ignored.
void TOlapDragList::dragEnterEvent(QDragEnterEvent *event) {
  if (qobject_cast<TOlapDragList *>(event->source()))
    event->acceptProposedAction();
  else
    event->ignore();
}

// Qt asks again at each move. Without the same test here, the tree widget's own rules for items
// would decide where a drop is possible.
void TOlapDragList::dragMoveEvent(QDragMoveEvent *event) {
  if (qobject_cast<TOlapDragList *>(event->source()))
    event->acceptProposedAction();
  else
    event->ignore();
}

// Turns the drop into line numbers and leaves the change to OnDrop. The base class is not called,
// so Qt inserts no item of its own. Without a handler, or from a foreign source, the drop is
// refused.
void TOlapDragList::dropEvent(QDropEvent *event) {
  auto *source = qobject_cast<TOlapDragList *>(event->source());
  if (!source || !OnDrop) {
    event->ignore();
    return;
  }
  // Both numbers are taken before OnDrop runs, because the handler clears and refills the lists
  // and the items are gone then. A drop on empty space gives -1 as the target.
  const int from = source->indexOfTopLevelItem(source->currentItem());
  QTreeWidgetItem *target = itemAt(event->position().toPoint());
  const int to = target ? indexOfTopLevelItem(target) : -1;
  // Were the drop reported as a move, the source list would remove the dragged line itself after
  // the drop.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  if (from >= 0)
    OnDrop(source, from, to);
}

// --- Tdefolapfrom -----------------------------------------------------------------------

namespace {

QToolButton *ToolButton(QToolBar *bar, const char *caption) {
  auto *button = new QToolButton(bar);
  button->setText(OlapText(caption));
  // Some captions carry a trailing blank for spacing; the object name goes without it, so "新增 " is
  // found as "新增".
  button->setObjectName(OlapText(rtl::Trim(caption)));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(button);
  return button;
}

// Lets the installed maker add its button, which reports the picked name through onPick. Without a
// maker a plain button takes its place and tells the user which part is missing.
void AddCalcItemsTool(calc::TTaskCalc &calc, QToolBar &bar, const std::string &types,
                      const std::function<void(const std::string &)> &onPick) {
  if (TOlapCalcItemsButton &maker = CalcItemsButtonMaker()) {
    maker(calc.Task(), bar, types, onPick);
    return;
  }
  QToolButton *missing = ToolButton(&bar, "计算指标");
  QObject::connect(missing, &QToolButton::clicked, &bar, [&bar] {
    controls::ShowInfo(runtime::MissingPartText("计算指标", runtime::TotalsPart), &bar);
  });
}

} // namespace

// Builds the four pages first (indicators, dimensions, layout, options) and fills them from the
// model at the end. The handlers and Show methods reach across pages, a drop on an axis redrawing
// the options for instance, so none of them may run until every page has its widgets.
Tdefolapfrom::Tdefolapfrom(TOlapDefinitionEdit &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(OlapText(OlapDefinitionDialogCaption));
  setObjectName("Tdefolapfrom");
  calc::TTaskCalc &calc = model.Calc();
  Pages = new QTabWidget(this);

  // Indicators.
  auto *zbsheet = new QWidget(Pages);
  ZbTools = new QToolBar(zbsheet);
  connect(ToolButton(ZbTools, "新增 "), &QToolButton::clicked, this, &Tdefolapfrom::NewIndicator);
  connect(ToolButton(ZbTools, "删除"), &QToolButton::clicked, this, &Tdefolapfrom::DeleteIndicator);
  connect(ToolButton(ZbTools, "编辑"), &QToolButton::clicked, this, &Tdefolapfrom::EditIndicator);
  // The options page is not redrawn here, so what was typed there can stay in its widgets without
  // being stored.
  AddCalcItemsTool(calc, *ZbTools, "IN", [this](const std::string &name) {
    model_.AddCalcItemIndicator(name);
    ShowIndicators();
    ShowLayout();
  });
  zbListview = new TOlapDragList(zbsheet);
  QStringList zbHeads = {OlapText("指标名称"), OlapText("指标公式"), OlapText("统计方法")};
  for (const char *word : OlapComparisonCaptions)
    zbHeads << OlapText(word);
  zbListview->setHeaderLabels(zbHeads);
  zbListview->setColumnWidth(0, 120);
  zbListview->setColumnWidth(1, 140);
  PopupMenu1 = new QMenu(this);
  QAction *all = PopupMenu1->addAction(OlapText("全选"));
  PopupMenu1->addAction(OlapText("全清"));
  zbListview->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(zbListview->header(), &QHeaderView::customContextMenuRequested, this,
          [this, all](const QPoint &at) {
            const int column = zbListview->header()->logicalIndexAt(at);
            // The first three columns are caption, formula and method; the comparisons follow, so
            // column 4 is comparison 4 - 3 = 1. A click on the first three, or beside the columns,
            // where the index is -1, opens no menu.
            if (column < 3)
              return;
            QAction *chosen = PopupMenu1->exec(zbListview->header()->mapToGlobal(at));
            if (!chosen)
              return;
            model_.SetComparisonOfAll(column - 3, chosen == all);
            ShowIndicators();
          });
  // Line numbers from another list mean nothing here, so only a drag within this list counts. A
  // drop on empty space moves the line to the end: with five indicators, to index 4.
  zbListview->OnDrop = [this](TOlapDragList *source, int from, int to) {
    if (source != zbListview)
      return;
    model_.MoveIndicator(from, to < 0 ? static_cast<int>(model_.Indicators.size()) - 1 : to);
    ShowIndicators();
  };
  connect(zbListview, &QTreeWidget::itemDoubleClicked, this, &Tdefolapfrom::EditIndicator);
  auto *zbLayout = new QVBoxLayout(zbsheet);
  zbLayout->addWidget(ZbTools);
  zbLayout->addWidget(zbListview, 1);
  Pages->addTab(zbsheet, OlapText("分析指标"));

  // Dimensions.
  auto *olapsheet = new QWidget(Pages);
  OlapTools = new QToolBar(olapsheet);
  ToolButton1 = ToolButton(OlapTools, "新增 ");
  // Stays empty until RebuildDimensionMenu fills it for the chosen source.
  olapmenu = new QMenu(ToolButton1);
  ToolButton1->setMenu(olapmenu);
  ToolButton1->setPopupMode(QToolButton::InstantPopup);
  connect(ToolButton(OlapTools, "删除"), &QToolButton::clicked, this,
          &Tdefolapfrom::DeleteDimension);
  connect(ToolButton(OlapTools, "编辑"), &QToolButton::clicked, this, &Tdefolapfrom::EditDimension);
  // The picked name becomes the expression between percent signs and, unchanged, the caption: A
  // gives %A% with the caption A.
  AddCalcItemsTool(calc, *OlapTools, "CDL",
                   [this](const std::string &name) { AddDimension("%" + name + "%", name); });
  olapListView = new TOlapDragList(olapsheet);
  olapListView->setHeaderLabels(
      {OlapText("维名称"), OlapText("对象定义"), OlapText("排列方式"), OlapText("需要小计")});
  olapListView->setColumnWidth(0, 120);
  olapListView->setColumnWidth(1, 140);
  olapListView->OnDrop = [this](TOlapDragList *source, int from, int to) {
    if (source != olapListView)
      return;
    // A target of -1 again means the end of the list. The layout is redrawn as well, since the
    // axes show the dimensions.
    model_.MoveDimension(from, to < 0 ? static_cast<int>(model_.Dimensions.size()) - 1 : to);
    ShowDimensions();
    ShowLayout();
  };
  connect(olapListView, &QTreeWidget::itemDoubleClicked, this, &Tdefolapfrom::EditDimension);
  auto *olapLayout = new QVBoxLayout(olapsheet);
  olapLayout->addWidget(OlapTools);
  olapLayout->addWidget(olapListView, 1);
  Pages->addTab(olapsheet, OlapText("分析维"));

  // Layout.
  auto *LayoutSheet = new QWidget(Pages);
  auto *topBox = new QGroupBox(OlapText("顶轴"), LayoutSheet);
  auto *leftBox = new QGroupBox(OlapText("左轴"), LayoutSheet);
  tAxisLstV = new TOlapDragList(topBox);
  lAxislstV = new TOlapDragList(leftBox);
  for (TOlapDragList *axis : {tAxisLstV, lAxislstV}) {
    axis->setHeaderLabels({OlapText("类别"), OlapText("位置"), OlapText("名称")});
    axis->setColumnWidth(0, 48);
    axis->setColumnWidth(1, 56);
  }
  // Lines may be dragged from one axis to the other, so the model is told where the line comes
  // from as well as where it goes. Unlike the indicator and dimension lists, a target of -1 is
  // passed on for the model to place.
  tAxisLstV->OnDrop = [this](TOlapDragList *source, int from, int to) {
    model_.MoveAxisItem(source == tAxisLstV, from, true, to);
    ShowLayout();
    ShowOptions();
  };
  lAxislstV->OnDrop = [this](TOlapDragList *source, int from, int to) {
    model_.MoveAxisItem(source == tAxisLstV, from, false, to);
    ShowLayout();
    ShowOptions();
  };
  (new QVBoxLayout(topBox))->addWidget(tAxisLstV);
  (new QVBoxLayout(leftBox))->addWidget(lAxislstV);
  BitBtn1 = DialogButton("旋转", LayoutSheet);
  connect(BitBtn1, &QPushButton::clicked, this, &Tdefolapfrom::Rotate);
  auto *Memo1 = new QPlainTextEdit(LayoutSheet);
  Memo1->setReadOnly(true);
  Memo1->setPlainText(
      OlapText("把项目拖到顶轴或左轴以安排维和指标的位置；同一轴上可拖动以调整次序。\n"
               "维在同一轴上时为清单排列，两轴都有维时为交叉排列；指标只能在轴的最前或最后。"));
  Memo1->setMaximumHeight(84);
  auto *axes = new QHBoxLayout;
  axes->addWidget(topBox);
  axes->addWidget(leftBox);
  auto *layoutLayout = new QVBoxLayout(LayoutSheet);
  layoutLayout->addLayout(axes, 1);
  auto *rotateRow = new QHBoxLayout;
  rotateRow->addWidget(BitBtn1);
  rotateRow->addWidget(Memo1, 1);
  layoutLayout->addLayout(rotateRow);
  Pages->addTab(LayoutSheet, OlapText("排版"));

  // Options.
  auto *advancedsheet = new QWidget(Pages);
  auto *titleBox = new QGroupBox(OlapText("标题"), advancedsheet);
  titleEdit = new QLineEdit(titleBox);
  (new QVBoxLayout(titleBox))->addWidget(titleEdit);
  auto *totalsBox = new QGroupBox(OlapText("合计设置"), advancedsheet);
  hjCheckBox = new QCheckBox(OlapText("需要合计"), totalsBox);
  xjCheckBox = new QCheckBox(OlapText("需要小计"), totalsBox);
  isontopCheckBox = new QCheckBox(OlapText("合计小计在最后"), totalsBox);
  auto *totalsLayout = new QHBoxLayout(totalsBox);
  totalsLayout->addWidget(hjCheckBox);
  totalsLayout->addWidget(xjCheckBox);
  totalsLayout->addWidget(isontopCheckBox);
  auto *otherBox = new QGroupBox(OlapText("其它设置"), advancedsheet);
  zbbiasedit = new QLineEdit(otherBox);
  zbstyleComboBox = new QComboBox(otherBox);
  for (const char *word : OlapIndicatorAlignWords)
    zbstyleComboBox->addItem(OlapText(word));
  AutonameCEllCheckBox = new QCheckBox(OlapText("指标名称自动作用报表"), otherBox);
  rowiszbcheckbox = new QCheckBox(OlapText("指标纵向排列"), otherBox);
  fullspanCheckBox = new QCheckBox(OlapText("代码组全排列"), otherBox);
  auto *otherLayout = new QFormLayout(otherBox);
  otherLayout->addRow(OlapText("指标斜线名称:"), zbbiasedit);
  otherLayout->addRow(OlapText("指标横向排列:"), zbstyleComboBox);
  otherLayout->addRow(AutonameCEllCheckBox);
  otherLayout->addRow(rowiszbcheckbox);
  otherLayout->addRow(fullspanCheckBox);
  auto *objectBox = new QGroupBox(OlapText("分析对象"), advancedsheet);
  ReportComboBox = new QComboBox(objectBox);
  // The entries follow the order of the model's sources, so the combo's index can be stored as
  // SourceIndex.
  for (const TOlapSource &source : model.Sources())
    ReportComboBox->addItem(OlapText(source.Caption));
  (new QVBoxLayout(objectBox))->addWidget(ReportComboBox);
  Button5 = DialogButton("分析范围设定", advancedsheet);
  connect(Button5, &QPushButton::clicked, this, &Tdefolapfrom::EditRange);
  connect(ReportComboBox, &QComboBox::activated, this, [this](int index) {
    // Set before the menu is rebuilt, because the dimension choices are asked from the model.
    model_.SourceIndex = index;
    RebuildDimensionMenu();
  });
  auto *advancedLayout = new QVBoxLayout(advancedsheet);
  advancedLayout->addWidget(titleBox);
  advancedLayout->addWidget(totalsBox);
  advancedLayout->addWidget(otherBox);
  advancedLayout->addWidget(objectBox);
  advancedLayout->addWidget(Button5, 0, Qt::AlignLeft);
  advancedLayout->addStretch(1);
  Pages->addTab(advancedsheet, OlapText("高级选项"));

  for (auto [list, remove] : {std::pair{zbListview, &Tdefolapfrom::DeleteIndicator},
                              std::pair{olapListView, &Tdefolapfrom::DeleteDimension}}) {
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), list);
    // Both lists use the same keys. Limited to the widget with the focus, the shortcut is not
    // ambiguous and deletes from the list the user is in.
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, remove);
  }

  Button1 = DialogButton("确定", this);
  Button2 = DialogButton("取消", this);
  connect(Button1, &QPushButton::clicked, this, &Tdefolapfrom::accept);
  connect(Button2, &QPushButton::clicked, this, &Tdefolapfrom::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Pages, 1);
  layout->addLayout(ButtonRow(Button1, Button2));
  resize(560, 440);

  // setCurrentIndex does not send activated, so the dimension menu has to be built by a call of
  // its own here.
  ReportComboBox->setCurrentIndex(model.SourceIndex);
  RebuildDimensionMenu();
  ShowAll();
  Pages->setCurrentIndex(0);
}

void Tdefolapfrom::ShowIndicators() {
  // The line number is kept, not the item, because clear deletes the items. After the last of five
  // lines is deleted, 4 is clamped to 3; with no current line, -1 becomes 0.
  const int current = zbListview->indexOfTopLevelItem(zbListview->currentItem());
  zbListview->clear();
  for (const auto &indicator : model_.Indicators) {
    QStringList columns = {OlapText(indicator->ZbCaption), OlapText(indicator->zbname),
                           OlapText(indicator->CalcMethodWord())};
    // Bits 0 to 3 of Flags fill the four comparison columns in order: Flags 5 has bits 0 and 2 set
    // and shows 是, 否, 是, 否.
    for (int bit = 0; bit < 4; ++bit)
      columns << OlapText(YesNo((indicator->Flags >> bit) & 1));
    zbListview->addTopLevelItem(new QTreeWidgetItem(columns));
  }
  const int count = zbListview->topLevelItemCount();
  if (count)
    zbListview->setCurrentItem(zbListview->topLevelItem(std::clamp(current, 0, count - 1)));
}

void Tdefolapfrom::ShowDimensions() {
  const int current = olapListView->indexOfTopLevelItem(olapListView->currentItem());
  olapListView->clear();
  // An Align above 2 is shown with the word of index 2, which keeps the lookup within the three
  // words used here; an Align of 7 reads like 2.
  for (const auto &dimension : model_.Dimensions)
    olapListView->addTopLevelItem(
        new QTreeWidgetItem({OlapText(dimension->Caption), OlapText(dimension->Name),
                             OlapText(OlapAlignWords[dimension->Align <= 2 ? dimension->Align : 2]),
                             OlapText(YesNo(dimension->Needxj))}));
  const int count = olapListView->topLevelItemCount();
  if (count)
    olapListView->setCurrentItem(olapListView->topLevelItem(std::clamp(current, 0, count - 1)));
}

void Tdefolapfrom::ShowLayout() {
  for (bool top : {true, false}) {
    TOlapDragList *list = top ? tAxisLstV : lAxislstV;
    const std::vector<TOlapAxisItem> &axis = top ? model_.Top : model_.Left;
    list->clear();
    // Lines are added in the model's order, so a line number from a drop is also the index on the
    // axis. The indicators share one entry without a dimension, so Dimension may be read only when
    // Indicator is false.
    for (std::size_t i = 0; i < axis.size(); ++i) {
      const TOlapAxisItem &item = axis[i];
      list->addTopLevelItem(new QTreeWidgetItem(
          {OlapText(item.Indicator ? "指标" : "维"),
           OlapText(TOlapDefinitionEdit::PositionText(top, static_cast<int>(i))),
           OlapText(item.Indicator ? std::string("指标") : item.Dimension->Caption)}));
    }
  }
}

// The source combo is not touched here: it is set once in the constructor and afterwards changed
// by the user, while StoreOptions does read it.
void Tdefolapfrom::ShowOptions() {
  loading_ = true;
  titleEdit->setText(OlapText(model_.Title));
  hjCheckBox->setChecked(model_.Needhj);
  xjCheckBox->setChecked(model_.Needxj);
  isontopCheckBox->setChecked(model_.TotalsLast);
  // Asked again at every call, because changes to the dimensions and the layout end here too and
  // may alter whether totals are possible.
  for (QCheckBox *box : {hjCheckBox, xjCheckBox, isontopCheckBox})
    box->setEnabled(model_.TotalsEnabled());
  AutonameCEllCheckBox->setChecked(model_.AutoNameCell);
  rowiszbcheckbox->setChecked(model_.RowIsZb);
  zbbiasedit->setText(OlapText(model_.ZbBiasName));
  fullspanCheckBox->setChecked(model_.Fullspan);
  zbstyleComboBox->setCurrentIndex(model_.ZbHoriAlign);
  loading_ = false;
}

// Lets the options page survive a full redraw. DeleteLine, for example, stores first, so a title
// just typed is still there after ShowAll.
void Tdefolapfrom::StoreOptions() {
  model_.Title = OlapString(titleEdit->text());
  model_.Needhj = hjCheckBox->isChecked();
  model_.Needxj = xjCheckBox->isChecked();
  model_.TotalsLast = isontopCheckBox->isChecked();
  model_.AutoNameCell = AutonameCEllCheckBox->isChecked();
  model_.RowIsZb = rowiszbcheckbox->isChecked();
  model_.ZbBiasName = OlapString(zbbiasedit->text());
  model_.Fullspan = fullspanCheckBox->isChecked();
  model_.ZbHoriAlign = zbstyleComboBox->currentIndex();
  model_.SourceIndex = ReportComboBox->currentIndex();
}

void Tdefolapfrom::RebuildDimensionMenu() {
  // Clearing the menu deletes its actions along with their connections, so no handler of the
  // former source remains.
  olapmenu->clear();
  for (const TOlapDimensionChoice &choice : model_.DimensionChoices()) {
    // An empty caption in the choices stands for a separator line.
    if (choice.Caption.empty()) {
      olapmenu->addSeparator();
      continue;
    }
    QAction *action = olapmenu->addAction(OlapText(choice.Caption));
    // The interval dimension is told by its expression and needs its own dialog first; the other
    // choices are added at once. They are captured by value, because the loop's reference is gone
    // when the user clicks.
    if (choice.Expression == OlapIntervalDimensionCaption)
      connect(action, &QAction::triggered, this, &Tdefolapfrom::NewIntervalDimension);
    else
      connect(action, &QAction::triggered, this,
              [this, choice] { AddDimension(choice.Expression, choice.Caption); });
  }
}

// Edits the indicator in place and returns true on OK. Without a report to pick cells from it
// returns false and opens no dialog. The sheet switch ends inside the callback, before
// RunWithWindowHidden returns.
bool Tdefolapfrom::RunIndicatorDialog(TolapZb &indicator) {
  taskmodel::TReport *pick = model_.PickReport();
  if (!pick)
    return false;
  bool accepted = false;
  common::widgets::RunWithWindowHidden(*this, [&] {
    TOlapSheetSwitch shown(pick);
    accepted = EditOlapIndicator(model_.Calc(), *pick, indicator, MakeRuleSet(OlapIndicatorRules),
                                 true, this);
  });
  return accepted;
}

void Tdefolapfrom::NewIndicator() {
  StoreOptions();
  // Belongs to this method until the dialog is accepted; on cancel it is simply freed and the
  // model never sees it.
  auto indicator = std::make_unique<TolapZb>();
  if (!RunIndicatorDialog(*indicator))
    return;
  model_.AddIndicator(std::move(indicator));
  ShowIndicators();
  // ShowIndicators keeps the former selection, so the line just added, the last one, is selected
  // explicitly.
  zbListview->setCurrentItem(zbListview->topLevelItem(zbListview->topLevelItemCount() - 1));
  ShowLayout();
  ShowOptions();
  zbListview->setFocus();
}

// Gives -1 when no line is current or the line has no counterpart in the model, so callers may
// index the model's vector with any other result.
int Tdefolapfrom::CurrentLine(QTreeWidget *list, std::size_t count) const {
  const int at = list->indexOfTopLevelItem(list->currentItem());
  return at >= 0 && at < static_cast<int>(count) ? at : -1;
}

// Shared by both lists, which supply the caption for the question and the removal itself. The
// question comes first, so declining leaves the model unchanged; the options are stored before
// ShowAll would overwrite them.
void Tdefolapfrom::DeleteLine(QTreeWidget *list, std::size_t count,
                              const std::function<std::string(int)> &caption,
                              const std::function<void(int)> &remove) {
  const int at = CurrentLine(list, count);
  if (at < 0 || !controls::AskYesNo("确定要删除\"" + caption(at) + "\"吗?", this))
    return;
  StoreOptions();
  remove(at);
  ShowAll();
}

void Tdefolapfrom::ShowAll() {
  ShowIndicators();
  ShowDimensions();
  ShowLayout();
  ShowOptions();
}

void Tdefolapfrom::EditIndicator() {
  const int at = CurrentLine(zbListview, model_.Indicators.size());
  if (at < 0)
    return;
  StoreOptions();
  // Redrawing the indicator list is enough, as the axes show the indicators as a single entry
  // without their captions.
  if (RunIndicatorDialog(*model_.Indicators[static_cast<std::size_t>(at)]))
    ShowIndicators();
}

void Tdefolapfrom::DeleteIndicator() {
  DeleteLine(
      zbListview, model_.Indicators.size(),
      [this](int at) { return model_.Indicators[static_cast<std::size_t>(at)]->ZbCaption; },
      [this](int at) { model_.DeleteIndicator(at); });
}

// The model may refuse the dimension; its reason is then shown and the lists stay as they are.
// Otherwise the new dimension also appears on an axis, so the whole dialog is redrawn.
void Tdefolapfrom::AddDimension(const std::string &expression, const std::string &caption) {
  StoreOptions();
  const std::string refusal = model_.AddDimension(expression, caption);
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  ShowAll();
}

void Tdefolapfrom::NewIntervalDimension() {
  StoreOptions();
  std::string refusal;
  // A null result comes with the reason in refusal, and no dialog is opened.
  std::unique_ptr<TOLAP> dimension = model_.NewIntervalDimension(refusal);
  if (!dimension) {
    controls::ShowError(refusal, this);
    return;
  }
  common::widgets::RunWithWindowHidden(*this, [&] {
    // The dialog opens again until the model takes the dimension or the user cancels. Each round
    // continues on the same object, so earlier entries are kept, and a refused take must leave the
    // pointer filled for the next round.
    while (EditOlapDimension(model_.Calc(), *dimension, true, this))
      if (model_.TakeIntervalDimension(dimension))
        break;
  });
  ShowAll();
}

void Tdefolapfrom::EditDimension() {
  const int at = CurrentLine(olapListView, model_.Dimensions.size());
  if (at < 0)
    return;
  StoreOptions();
  bool accepted = false;
  common::widgets::RunWithWindowHidden(*this, [&] {
    accepted = EditOlapDimension(model_.Calc(), *model_.Dimensions[static_cast<std::size_t>(at)],
                                 model_.IsLastDimension(at), this);
  });
  if (accepted)
    ShowAll();
}

void Tdefolapfrom::DeleteDimension() {
  DeleteLine(
      olapListView, model_.Dimensions.size(),
      [this](int at) { return model_.Dimensions[static_cast<std::size_t>(at)]->Caption; },
      [this](int at) { model_.DeleteDimension(at); });
}

void Tdefolapfrom::Rotate() {
  // The model may change option values together with the axes, and ShowOptions writes them back,
  // so what the user typed has to be in the model before the rotation.
  StoreOptions();
  model_.Rotate();
  ShowLayout();
  ShowOptions();
}

void Tdefolapfrom::EditRange() {
  StoreOptions();
  auto *option = dynamic_cast<TFilterOption *>(model_.Analysis().FilterOption());
  // The range is edited on the analysis's own filter option. An analysis whose option is of
  // another class has no range to edit here.
  if (!option)
    return;
  common::widgets::RunWithWindowHidden(
      *this, [&] { EditAnalyseRange(model_.Calc().Task(), model_.Calc(), *option, this); });
}

// The model may put questions to the user through the callback. When it is not done, an empty
// refusal means there is nothing to tell; the indicators are redrawn in case Confirm changed them,
// and the dialog stays open.
void Tdefolapfrom::accept() {
  StoreOptions();
  const TOlapDefinitionEdit::TConfirm confirm = model_.Confirm(
      [this](const std::string &question) { return controls::AskYesNo(question, this); });
  if (!confirm.Done) {
    if (!confirm.Refusal.empty())
      controls::ShowError(confirm.Refusal, this);
    ShowIndicators();
    return;
  }
  QDialog::accept();
}

// The model edits the preset itself, and OK returns that same object. On cancel it is destroyed
// with its changes. The workbook's current report is handed to the model, or nullptr when no
// workbook is registered.
std::unique_ptr<TOlapAnalyseObj>
DefineOlapWith(calc::TTaskCalc &calc, std::unique_ptr<TOlapAnalyseObj> preset, QWidget *parent) {
  auto *book = dynamic_cast<sheet::model::TBookModel *>(taskmodel::Messenger().GetTaskBook());
  TOlapDefinitionEdit model(calc, *preset, true, book ? book->CurrentReport() : nullptr);
  Tdefolapfrom form(model, parent);
  if (common::widgets::RunModelessDialog(form) != QDialog::Accepted)
    return nullptr;
  return preset;
}

// Works directly on the caller's analysis, which must live until the dialog closes. It is saved
// only after OK, and rebuilding the sheet is left to the caller.
bool EditOlapAnalysis(calc::TTaskCalc &calc, TOlapAnalyseObj &analysis, QWidget *parent) {
  TOlapDefinitionEdit model(calc, analysis, false, nullptr);
  Tdefolapfrom form(model, parent);
  if (common::widgets::RunModelessDialog(form) != QDialog::Accepted)
    return false;
  SaveAnalyseObj(analysis);
  return true;
}

} // namespace analysis::forms
