/*
 * Shows a formula in an edit box and inserts into it from operator buttons, a function browser, an
 * indicator tree and cells picked in the sheets. The constructor builds the widgets; Setup then
 * loads one request and its formula, and needs CalcItemsSource to be set by that time. While the
 * window is visible it takes over the messenger's cell-pick handler, and it hands the earlier one
 * back when hidden or destroyed. MakeFormulaWizard creates the dialog and gives it the sources
 * registered beforehand.
 */
#include "totals/forms/formula_wizard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "calc/forms/exp_edit.h"
#include "calc/views/formula_windows_model.h"
#include "common/system/system_info.h"
#include "controls/trees/tree_combo_box.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "totals/forms/calc_item_pickers.h"

namespace totals {

namespace {

QString WizardText(const std::string &text) {
  return gbk::ToQString(text);
}

} // namespace

TExpFormWis::TExpFormWis(const std::string &functionList, QWidget *parent) : QDialog(parent) {
  // Loading comes first because the category box further down is filled from functions_ just once.
  // An empty path skips it.
  if (!functionList.empty())
    functions_.Load(functionList);
  ExpBox = new calc::forms::TExpEdit(this);
  ExpBox->OnTokenHint = [this](const std::string &text, bool isFunction) {
    return isFunction ? functions_.Hint(text) : std::string();
  };
  auto *operators = new QGridLayout;
  int column = 0;
  for (const TWizardOperator &op : WizardOperators()) {
    auto *button = new QPushButton(WizardText(op.Caption), this);
    button->setToolTip(WizardText(op.Hint));
    button->setFixedWidth(32);
    // The closure gets its own copy of the text, which stays valid after the loop.
    const std::string inserts = op.Inserts;
    connect(button, &QPushButton::clicked, this, [this, inserts] { InsertText(inserts); });
    // Ten buttons to a row: the one at index 12 lands in row 1, column 2.
    operators->addWidget(button, column / 10, column % 10);
    // The buttons keep the order of WizardOperators(), and Setup relies on it when it switches the
    // last one on or off.
    OperatorButtons.push_back(button);
    ++column;
  }
  FunctionsButton = new QPushButton(WizardText("函数"), this);
  IndicatorsButton = new QPushButton(WizardText("计算指标"), this);
  // The next panel depends on the one now shown, so Shown is read at the click.
  connect(FunctionsButton, &QPushButton::clicked, this,
          [this] { ShowPanel(PressFunctions(Shown)); });
  connect(IndicatorsButton, &QPushButton::clicked, this,
          [this] { ShowPanel(PressIndicators(Shown)); });
  auto *ok = new QPushButton(WizardText("确定"), this);
  auto *cancel = new QPushButton(WizardText("取消"), this);
  ok->setDefault(true);
  // Goes through TryAccept and not straight to accept(), so a refused formula keeps the window
  // open.
  connect(ok, &QPushButton::clicked, this, [this] { TryAccept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  Panel = new QStackedWidget(this);
  auto *browser = new QWidget(Panel);
  ComboBox1 = new QComboBox(browser);
  for (const TFunctionList::TCategory &category : functions_.Categories())
    ComboBox1->addItem(WizardText(category.Title));
  ListBox1 = new QListWidget(browser);
  FuncMemo = new QPlainTextEdit(browser);
  FuncMemo->setReadOnly(true);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TExpFormWis::ChooseCategory);
  connect(ListBox1, &QListWidget::currentRowChanged, this, &TExpFormWis::ChooseFunction);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
    // The caret is counted in bytes of the text, not in characters. The new text and caret come
    // back together and must be set together.
    const TInsertion result =
        InsertFunction(ExpBox->Text(), ExpBox->CaretByte(), gbk::FromQString(item->text()));
    ExpBox->SetTextAndCaret(result.Text, result.Cursor);
  });
  auto *browserLayout = new QGridLayout(browser);
  browserLayout->addWidget(ComboBox1, 0, 0);
  browserLayout->addWidget(ListBox1, 1, 0);
  browserLayout->addWidget(FuncMemo, 0, 1, 2, 1);
  picker_ = new QWidget(Panel);
  auto *pickerLayout = new QHBoxLayout(picker_);
  pickerLayout->setContentsMargins(0, 0, 0, 0);
  // The order gives the page numbers ShowPanel uses: 0 for the function browser, 1 for the
  // indicator picker.
  Panel->addWidget(browser);
  Panel->addWidget(picker_);
  Panel->hide();

  auto *side = new QVBoxLayout;
  side->addWidget(FunctionsButton);
  side->addWidget(IndicatorsButton);
  side->addWidget(ok);
  side->addWidget(cancel);
  auto *top = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  left->addWidget(ExpBox);
  left->addLayout(operators);
  top->addLayout(left);
  top->addLayout(side);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Panel);
  // The box was filled before its signal was connected, so the first category has to be listed by
  // hand.
  if (ComboBox1->count() > 0)
    ChooseCategory(0);
  resize(490, sizeHint().height());
}

// Prepares the dialog for one request and may be called again for another: the texts are replaced
// and the indicator box is built anew.
void TExpFormWis::Setup(const calc::forms::TFormulaEditRequest &request,
                        const std::string &formula) {
  request_ = request;
  const std::string description =
      request.Caption.empty() ? std::string(DefaultWizardDescription) : request.Caption;
  request_.Caption = description;
  setWindowTitle(WizardText(calc::FormulaWizardTitle + description));
  // A window text given in the request replaces the title made from the description.
  if (!request.WindowText.empty())
    setWindowTitle(WizardText(request.WindowText));
  ExpBox->SetText(formula);
  closing_.Reset(formula);
  // Removes the box of an earlier call, so that the picker page holds just one; a deleted widget
  // drops out of its layout by itself.
  delete IndicatorBox;
  // The source is asked at each Setup, so the box starts from the indicators of that moment.
  // Without a source the box gets an empty list.
  IndicatorBox = CalcItemsCombo(
      CalcItemsSource ? CalcItemsSource() : std::vector<taskmodel::TCalcItem>{}, picker_);
  IndicatorBox->OnAfterAccept = [this](controls::TWindow *) {
    // Formulas refer to an indicator between percent signs, so a picked SALES goes in as
    // "%SALES%".
    InsertText("%" + IndicatorBox->GetText() + "%");
  };
  picker_->layout()->addWidget(IndicatorBox);
  // "@-1" names an earlier period's value: no variable-length table has one.
  OperatorButtons.back()->setEnabled(!request.Report || !request.Report->IsPlanar());
}

void TExpFormWis::InsertText(const std::string &text) {
  const TInsertion result = InsertAtCursor(ExpBox->Text(), ExpBox->CaretByte(), text);
  ExpBox->SetTextAndCaret(result.Text, result.Cursor);
  // A click on a button takes the focus away; giving it back lets the user type on behind the
  // inserted text.
  ExpBox->setFocus();
}

void TExpFormWis::ChooseCategory(int index) {
  ListBox1->clear();
  if (index < 0 || index >= static_cast<int>(functions_.Categories().size()))
    return;
  for (const TFunctionList::TFunction &function :
       functions_.Categories()[static_cast<std::size_t>(index)].Functions)
    ListBox1->addItem(WizardText(function.Signature));
  // Selecting the first row runs ChooseFunction, so the description follows the category.
  if (ListBox1->count() > 0)
    ListBox1->setCurrentRow(0);
}

void TExpFormWis::ChooseFunction(int row) {
  if (row < 0) {
    FuncMemo->clear();
    return;
  }
  // The description is looked up by the text of the row, so the list has to show the signatures
  // unaltered.
  FuncMemo->setPlainText(
      WizardText(functions_.Description(gbk::FromQString(ListBox1->item(row)->text()))));
}

void TExpFormWis::ShowPanel(TWizardPanel panel) {
  // The old height must be read before Shown is overwritten. The window changes by the difference
  // only: if the panel goes from 0 to 150, a window of 300 becomes 450, and closing the panel
  // brings it back to 300, so a size chosen by the user is respected.
  const int before = PanelHeight(Shown);
  Shown = panel;
  const int height = PanelHeight(panel);
  Panel->setVisible(panel != TWizardPanel::Closed);
  Panel->setCurrentIndex(panel == TWizardPanel::Picker ? 1 : 0);
  Panel->setFixedHeight(std::max(height, 1));
  resize(width(), height - before + this->height());
}

void TExpFormWis::TryAccept() {
  // An AcceptRule, when set, decides alone and the request is not consulted; the accepted text is
  // handed to closing_ trimmed. Otherwise closing_ judges the text against the request. A refusal
  // on either way leaves the dialog open.
  if (AcceptRule) {
    const std::string text = ExpBox->Text();
    if (!AcceptRule(text))
      return;
    closing_.Reset(rtl::Trim(text));
    accept();
    return;
  }
  if (closing_.Take(request_, ExpBox->Text()))
    accept();
}

void TExpFormWis::done(int result) {
  QDialog::done(result);
  // Told only after QDialog::done has hidden the window, so by then a visible wizard has already
  // given the pick handler back.
  closing_.Closed(*this, result == QDialog::Accepted);
}

TExpFormWis::~TExpFormWis() {
  // A handler left in the messenger would call into a destroyed object. The base destructor can no
  // longer reach this class's hideEvent, so it is released here.
  StopPicking();
}

void TExpFormWis::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // When shown again after the code dialog the wizard still holds the handler. Taking it twice
  // would save its own handler as the previous one, and the real one would be lost.
  if (picking_)
    return;
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // Must be saved before the next call replaces it.
  previousPick_ = hub.OnCellsPicked;
  hub.SetCellPickHandler([this](taskmodel::TRpSheet *sheet, taskmodel::TCellRange range) {
    if (sheet::model::TBookSheet *shown = sheet::model::BookSheetOf(sheet))
      if (shown->Report)
        PickCells(*shown->Report, range);
  });
  picking_ = true;
}

void TExpFormWis::hideEvent(QHideEvent *event) {
  QDialog::hideEvent(event);
  // Hidden for the code dialog, the wizard still picks: the handler now
  // running is not replaced under it.
  if (!choosingCode_)
    StopPicking();
}

void TExpFormWis::StopPicking() {
  if (!picking_)
    return;
  picking_ = false;
  taskmodel::Messenger().SetCellPickHandler(std::move(previousPick_));
  // A moved-from function is in an unspecified state, so it is emptied explicitly.
  previousPick_ = nullptr;
}

void TExpFormWis::PickCells(taskmodel::TReport &report, const taskmodel::TCellRange &range) {
  // Cells of a report of this kind are taken only when it is the very report the formula belongs
  // to.
  if (&report != request_.Report && report.Kind == taskmodel::rkFormatCalc)
    return;
  taskmodel::TMainCell *first = report.CoveringMainCellAt(range.Row, range.Col);
  if (!first)
    return;
  // The cell at the far corner of the range: row 3 with a span of 2 gives 3 + 2 - 1 = 4. A span of
  // 0 counts as 1.
  taskmodel::TMainCell *last = report.CoveringMainCellAt(
      range.Row + std::max(range.RowSpan, 1) - 1, range.Col + std::max(range.ColSpan, 1) - 1);
  const auto qualified = [&report](const taskmodel::TMainCell &cell) {
    return report.Name + "->" + cell.CellName();
  };
  // A range whose corners fall into the same main cell, as with a merged one, counts as a single
  // cell, and so does one without a cell at its far corner.
  const bool single = !last || last == first;
  std::string text =
      PickedCellsText(qualified(*first), single ? std::string() : qualified(*last),
                      request_.Report ? request_.Report->Name : std::string(), request_.ShortNames);
  const taskmodel::TTask *task = TaskSource ? TaskSource() : nullptr;
  calc::TCodeCellChoice choice;
  if (request_.CodeCells && single && task &&
      calc::CodeCellChoiceFor(*task, report, first->CellName(), choice)) {
    std::string comparison;
    // Set before hide(), since hideEvent runs inside that call and would otherwise release the
    // handler that is executing right now. It is cleared only after show().
    choosingCode_ = true;
    hide();
    const bool chosen = calc::forms::ShowCodeCellWizard(*task, report, first->CellName(),
                                                        comparison, parentWidget());
    show();
    choosingCode_ = false;
    // Cancelling the code dialog drops just the comparison; the cell reference itself is still
    // inserted.
    if (chosen)
      text += comparison;
  }
  InsertText(text);
}

namespace {

// A static inside a function is built on first use, so a source can be registered whatever the
// order of start-up. The reference returned lets the setter assign to it.
std::function<std::vector<taskmodel::TCalcItem>()> &WizardCalcItems() {
  static std::function<std::vector<taskmodel::TCalcItem>()> source;
  return source;
}

std::function<const taskmodel::TTask *()> &WizardTask() {
  static std::function<const taskmodel::TTask *()> source;
  return source;
}

} // namespace

// Each wizard copies the source when it is made, so a later registration affects only wizards
// created after it.
void SetWizardCalcItems(std::function<std::vector<taskmodel::TCalcItem>()> source) {
  WizardCalcItems() = std::move(source);
}

void SetWizardTask(std::function<const taskmodel::TTask *()> source) {
  WizardTask() = std::move(source);
}

std::unique_ptr<calc::forms::IFormulaWizard> MakeFormulaWizard(QWidget *host) {
  auto wizard =
      std::make_unique<TExpFormWis>(common::system::GetProgramDir() + FunctionListFileName, host);
  // Both sources are in place before the caller gets the wizard, and so before Setup can ask for
  // the indicators.
  wizard->CalcItemsSource = WizardCalcItems();
  wizard->TaskSource = WizardTask();
  return wizard;
}

} // namespace totals
