/*
 * Edits the calculated indicators in a modal window that holds no data of its own. Its handlers
 * call a TCalcItemsModel, show a returned refusal in an error box and refill both lists through
 * Refresh. The small dialogs carry a Check closure that makes the change in the model while they
 * are still open, so an accepted dialog means the change is already stored. EditCalcItems ties
 * this together: the model works on a copy, done() compiles it on closing, and the caller's list
 * is replaced only on an accepted result.
 */
#include "totals/forms/calc_items_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calc/forms/exp_edit.h"
#include "calc/forms/formula_windows.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "runtime/dialogs/shared_dialogs.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/reports/report.h"
#include "totals/forms/calc_item_pickers.h"
#include "units/forms/dialog_layout.h"

namespace totals {

namespace {

QString ItemsText(const std::string &text) {
  return gbk::ToQString(text);
}

void RefuseInEditor(const std::string &text) {
  common::widgets::ShowMessageBox(text, "错误", lib::MB_OK | lib::MB_ICONERROR);
}

// "确定" of a small dialog runs the check; a refusal stays.
void CheckBeforeAccept(QDialog &dialog, QPushButton *ok,
                       const std::function<std::string()> &check) {
  // Drops the button's existing connections to the dialog, so a click reaches only the check below
  // and cannot close the dialog past it.
  QObject::disconnect(ok, nullptr, &dialog, nullptr);
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog, check] {
    const std::string refusal = check ? check() : std::string();
    if (refusal.empty()) {
      dialog.accept();
      return;
    }
    // A refusal of blanks only, like the " " SaveItem returns for a formula that does not compile,
    // keeps the dialog open without a second message.
    if (!rtl::Trim(refusal).empty())
      RefuseInEditor(refusal);
  });
}

} // namespace

TfrminputGroup::TfrminputGroup(const std::string &name, QWidget *parent) : QDialog(parent) {
  setWindowTitle(ItemsText("分组名称"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  Edit = new QLineEdit(ItemsText(name), this);
  auto *form = new QFormLayout;
  form->addRow(ItemsText("分组名称:"), Edit);
  QPushButton *ok = units::forms::LayOutFormDialog(*this, form);
  // Check is read at the click, not here, so the caller can set it after construction, as AddGroup
  // does. Without one the name is accepted as typed.
  CheckBeforeAccept(
      *this, ok, [this] { return Check ? Check(gbk::FromQString(Edit->text())) : std::string(); });
}

Teditcaclitem::Teditcaclitem(taskmodel::TReport *report, QWidget *parent)
    : QDialog(parent), report_(report) {
  setWindowTitle(ItemsText("编辑计算指标"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  editname = new QLineEdit(this);
  // textEdited comes only from the user's typing, so the setText inside does not call this again.
  // setText moves the cursor to the end, hence the saved position is put back; otherwise typing in
  // the middle of a name would jump.
  connect(editname, &QLineEdit::textEdited, this, [this](const QString &text) {
    const int at = editname->cursorPosition();
    editname->setText(text.toUpper());
    editname->setCursorPosition(at);
  });
  typebox = new QComboBox(this);
  // The order matters: EditItemDialog takes index 1 as Mode 1 (added sum) and index 0 as the
  // formula sum.
  typebox->addItems({ItemsText(FormulaSumText), ItemsText(AddedSumText)});
  ExpEdit = new calc::forms::TExpEdit(this);
  auto *more = new QPushButton("...", this);
  more->setFixedWidth(28);
  connect(more, &QPushButton::clicked, this, [this] {
    calc::forms::TFormulaEditRequest request;
    request.Report = report_;
    request.Caption = "定义计算公式";
    request.WindowText = "定义计算指标";
    // The editor works on a copy of the text, and the expression box changes only when it reports
    // success.
    std::string formula = ExpEdit->Text();
    if (calc::forms::ShowFormulaEditor(request, formula))
      ExpEdit->SetText(formula);
  });
  auto *expression = new QHBoxLayout;
  expression->addWidget(ExpEdit);
  expression->addWidget(more);
  auto *form = new QFormLayout;
  form->addRow(ItemsText("指标名称："), editname);
  form->addRow(ItemsText("汇总方式："), typebox);
  form->addRow(ItemsText("表达式："), expression);
  QPushButton *ok = units::forms::LayOutFormDialog(*this, form);
  CheckBeforeAccept(*this, ok, [this] { return Check ? Check() : std::string(); });
}

TfrmCalcitems::TfrmCalcitems(TCalcItemsModel &model, taskmodel::TReport *report, QWidget *parent)
    : QDialog(parent), model_(model), report_(report) {
  setWindowTitle(ItemsText(CalcItemsTitle));
  auto *tools = new QToolBar(this);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Ties a caption to a member function without arguments. Import and export first need a path
  // from the user, so they get lambdas of their own.
  auto tool = [this, tools](const char *caption, void (TfrmCalcitems::*run)()) {
    connect(tools->addAction(ItemsText(caption)), &QAction::triggered, this, run);
  };
  tool("增加分组", &TfrmCalcitems::AddGroup);
  tool("编辑分组", &TfrmCalcitems::EditGroup);
  tool("删除分组", &TfrmCalcitems::RemoveGroup);
  tool("增加指标", &TfrmCalcitems::AddItem);
  tool("编辑指标", &TfrmCalcitems::EditItem);
  tool("删除指标", &TfrmCalcitems::RemoveItems);
  connect(tools->addAction(ItemsText("导入")), &QAction::triggered, this, [this] {
    std::string path;
    if (controls::AskOpenFileName(this, {}, "文本文件|*.txt", path, {}))
      ImportFrom(path);
  });
  connect(tools->addAction(ItemsText("导出")), &QAction::triggered, this, [this] {
    std::string path;
    if (controls::AskSaveFileName(this, {}, "文本文件|*.txt", path, {}, {}, ".txt"))
      ExportTo(path);
  });
  tool("清空", &TfrmCalcitems::ClearAll);
  // reject() leads to done(), so leaving by this button also asks about unsaved changes.
  connect(tools->addAction(ItemsText("退出")), &QAction::triggered, this, [this] { reject(); });
  ListBox1 = new QListWidget(this);
  ListBox1->setFixedWidth(140);
  connect(ListBox1, &QListWidget::currentRowChanged, this, &TfrmCalcitems::ShowGroup);
  ListView1 = new QTreeWidget(this);
  ListView1->setRootIsDecorated(false);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setHeaderLabels(
      {ItemsText("序号"), ItemsText("名称"), ItemsText("公式"), ItemsText("汇总方式")});
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { EditItem(); });
  StatusBar = new QLabel(this);
  auto *lists = new QHBoxLayout;
  lists->addWidget(ListBox1);
  lists->addWidget(ListView1);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(tools);
  layout->addLayout(lists);
  layout->addWidget(StatusBar);
  resize(640, 400);
  Refresh();
}

// Rebuilds the group list from the model and selects the shown group again. If that group is gone,
// for example after its last indicator was deleted, row 0, the default group, is shown.
void TfrmCalcitems::Refresh() {
  const std::vector<std::string> groups = model_.Groups();
  // Clearing and refilling the list would otherwise fire currentRowChanged, and ShowGroup would
  // overwrite the model's shown group before the loop compares with it. The block lasts to the end
  // of the method, which is why ShowGroup is called directly below.
  const QSignalBlocker block(ListBox1);
  ListBox1->clear();
  int shown = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    ListBox1->addItem(ItemsText(groups[i]));
    // Row 0 is left out because the model keeps the default group as "" and not by its caption.
    // With the groups default, A and B and "B" shown, the result is row 2.
    if (i > 0 && rtl::SameText(groups[i], model_.Shown()))
      shown = static_cast<int>(i);
  }
  ListBox1->setCurrentRow(shown);
  ShowGroup(shown);
}

// Makes the row's group the model's shown group, which is also the group a new indicator goes
// into. Row 0 and -1 (no row) both stand for the default group, stored as "".
void TfrmCalcitems::ShowGroup(int row) {
  const std::string group =
      row <= 0 ? std::string() : gbk::FromQString(ListBox1->item(row)->text());
  model_.Show(group);
  ListView1->clear();
  int number = 0;
  for (int index : model_.ShownItems()) {
    const taskmodel::TCalcItem &item = model_.Items()[static_cast<std::size_t>(index)];
    auto *line = new QTreeWidgetItem(
        ListView1, {QString::number(++number), ItemsText(item.Name), ItemsText(item.Formula),
                    ItemsText(item.Mode == 1 ? AddedSumText : FormulaSumText)});
    // Keeps the index into Items(), which differs from the number in the first column: shown items
    // 0 and 3 are numbered 1 and 2. An index holds only until the model's list changes, so the
    // handlers that change it call Refresh afterwards.
    line->setData(0, Qt::UserRole, index);
  }
  StatusBar->setText(ItemsText(group.empty() ? DefaultCalcItemGroup : group));
}

void TfrmCalcitems::AddGroup() {
  TfrminputGroup dialog("", this);
  // The check itself adds the group, so the dialog's result is not needed afterwards.
  dialog.Check = [this](const std::string &name) { return model_.AddGroup(name); };
  model_.MarkChanged();
  common::widgets::RunDialog(dialog);
  Refresh();
}

void TfrmCalcitems::EditGroup() {
  // A copy is needed here: Shown() returns a reference to the member that RenameGroup rewrites,
  // and the closure below still uses the old name if a first attempt is refused.
  const std::string group = model_.Shown();
  if (group.empty()) {
    RefuseInEditor(DefaultGroupEditText);
    return;
  }
  TfrminputGroup dialog(group, this);
  dialog.Check = [this, group](const std::string &name) { return model_.RenameGroup(group, name); };
  common::widgets::RunDialog(dialog);
  Refresh();
}

void TfrmCalcitems::RemoveGroup() {
  const std::string refusal = model_.CanDeleteGroup(model_.Shown());
  if (!refusal.empty()) {
    RefuseInEditor(refusal);
    return;
  }
  if (!controls::AskYesNo("是否删除" + model_.Shown() + "?", this))
    return;
  // Takes the group's indicators along with it and leaves the default group shown.
  model_.DeleteGroup(model_.Shown());
  Refresh();
}

std::vector<int> TfrmCalcitems::ChosenItems() const {
  std::vector<int> chosen;
  for (QTreeWidgetItem *line : ListView1->selectedItems())
    chosen.push_back(line->data(0, Qt::UserRole).toInt());
  // The selection's order is not that of the lines. Sorting makes front() the topmost chosen line,
  // so a selection of 3 and 1 has EditItem open 1.
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// Opens the dialog for the indicator at index `edited`, or an empty one for -1. Saving happens
// inside Check through SaveItem, so a refused name or formula leaves the typed values in place for
// another try.
bool TfrmCalcitems::EditItemDialog(int edited) {
  Teditcaclitem dialog(report_, this);
  if (edited >= 0) {
    const taskmodel::TCalcItem &item = model_.Items()[static_cast<std::size_t>(edited)];
    dialog.editname->setText(ItemsText(item.Name));
    dialog.typebox->setCurrentIndex(item.Mode == 1 ? 1 : 0);
    dialog.ExpEdit->SetText(item.Formula);
  }
  dialog.Check = [this, &dialog, edited] {
    return model_.SaveItem(gbk::FromQString(dialog.editname->text()),
                           static_cast<std::uint8_t>(dialog.typebox->currentIndex() == 1),
                           rtl::Trim(dialog.ExpEdit->Text()), edited);
  };
  const bool saved = common::widgets::RunDialog(dialog) == QDialog::Accepted;
  Refresh();
  return saved;
}

void TfrmCalcitems::AddItem() {
  EditItemDialog(-1);
}

void TfrmCalcitems::EditItem() {
  const std::vector<int> chosen = ChosenItems();
  if (chosen.empty()) {
    RefuseInEditor("没有选中所需编辑的指标项");
    return;
  }
  // With several lines selected only the topmost is edited.
  if (controls::AskYesNo("修改计算指标以后可能导致某些公式无效,您确定要编辑吗?", this))
    EditItemDialog(chosen.front());
}

void TfrmCalcitems::RemoveItems() {
  const std::vector<int> chosen = ChosenItems();
  if (chosen.empty()) {
    RefuseInEditor("请先选中要删除的指标!");
    return;
  }
  if (!controls::AskYesNo("删除计算指标以后可能导致某些公式无效,您确定要删除吗?", this))
    return;
  model_.DeleteItems(chosen);
  Refresh();
}

void TfrmCalcitems::ImportFrom(const std::string &path) {
  std::vector<std::string> notes;
  const std::optional<std::string> text = fs::ReadFile(path);
  // A file that cannot be read counts as zero imported with no notes, so neither message below
  // appears.
  const int count = text ? model_.Import(*text, notes) : 0;
  // Notes take precedence over the count: if four lines were imported and one was renamed, only
  // the list with the rename is shown.
  if (!notes.empty())
    runtime::ShowErrorList(notes, ImportFailedTitle, this);
  else if (count > 0)
    common::widgets::ShowMessageBox(
        sheet::model::FillPlaceholders(ImportedText, {std::to_string(count)}), "提示", lib::MB_OK);
  Refresh();
}

void TfrmCalcitems::ExportTo(const std::string &path) {
  fs::ReplaceFile(path, model_.Export());
  common::widgets::ShowMessageBox("已成功导出到" + fs::ShownPath(path), "提示", lib::MB_OK);
}

void TfrmCalcitems::ClearAll() {
  if (!controls::AskYesNo("确定要清空吗?", this))
    return;
  // Groups added by hand stay in the list, while those known only from their indicators vanish
  // with them.
  model_.ClearItems();
  Refresh();
}

// The exit button, Esc and the window's close box all arrive here through reject(), so this is the
// one place that decides about saving.
void TfrmCalcitems::done(int result) {
  if (model_.Changed()) {
    if (!controls::AskYesNo(SaveQuestion, this)) {
      // Declining to save still closes the window, and the rejected result makes EditCalcItems
      // drop the model's copy.
      QDialog::done(QDialog::Rejected);
      return;
    }
    // A formula that no longer compiles keeps the window open.
    if (model_.CompileAll() >= 0)
      return;
    QDialog::done(QDialog::Accepted);
    return;
  }
  // Accepted is reserved for "changed and saved", so an accept without changes is turned into a
  // rejection and the caller's list is left alone.
  QDialog::done(result == QDialog::Accepted ? QDialog::Rejected : result);
}

bool EditCalcItems(calc::TTaskCalc &calc, taskmodel::TReport *report,
                   std::vector<taskmodel::TCalcItem> &items, QWidget *parent) {
  // The model takes the list by value, so `items` stays untouched until the assignment at the end.
  // The closure holds `calc` by reference and must not outlive this call.
  TCalcItemsModel model(
      items, [&calc, report](const std::string &caption, const std::string &formula, bool quiet) {
        // Without a report the empty text counts as "not compiled" in the model, so no formula can
        // be stored.
        if (!report)
          return std::string();
        // The quiet way serves Import, which gathers its own notes for one list instead of a
        // message for each line.
        return quiet ? calc.CompileQuiet(*report, formula, caption)
                     : report->CompileFormula(caption, formula);
      });
  TfrmCalcitems form(model, report, parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  items = model.Items();
  return true;
}

} // namespace totals
