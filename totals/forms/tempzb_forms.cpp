/*
 * Dialogs that let a user pick, preview, rename, edit, import, export and delete the temporary
 * indicator tables of a task. A table's rows appear on a hosted report sheet built over its report
 * and data, which the window owns and drops before it builds another or deletes the table. Input
 * is refused by an exception: the dialog catches it, shows the text and stays open. In the
 * adjustment tool a command first posts the row being typed, then runs on the table underneath,
 * then brings the sheet or the combo box up to date. An index in a table combo box is also the
 * index in the tables object, so the two must keep the same order.
 */
#include "totals/forms/tempzb_forms.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "analysis/lists/list_objects.h"
#include "common/files/file_paths.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/progress/long_run_wait.h"
#include "lib/class/message_box_kinds.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_seams.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/rp_sheet.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "taskmodel/tables/report_table.h"
#include "totals/forms/hosted_sheet.h"
#include "totals/indicators/tempzb_tables.h"

namespace totals {

namespace {

// Qt's own conversion from bytes assumes UTF-8, so text goes into widgets through this codec and
// comes back through gbk::FromQString.
QString TempzbQ(const std::string &text) {
  return gbk::ToQString(text);
}

void ShowTempzbError(const std::string &text, QWidget *owner) {
  common::widgets::ShowMessageBox(text, "错误", lib::MB_OK | lib::MB_ICONERROR, owner);
}

void ShowTempzbInfo(const std::string &text, QWidget *owner) {
  common::widgets::ShowMessageBox(text, "提示", lib::MB_OK | lib::MB_ICONINFORMATION, owner);
}

// The row of a dialog's two buttons, the first the default.
QPushButton *AddTempzbButtons(QDialog &dialog, QVBoxLayout &layout, const char *okCaption) {
  // The row has no parent until addLayout hands it to the dialog's layout, which owns it from then
  // on; the buttons belong to the dialog from the start.
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *ok = new QPushButton(TempzbQ(okCaption), &dialog);
  auto *cancel = new QPushButton(TempzbQ("取消"), &dialog);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout.addLayout(buttons);
  // accept and reject are virtual, so a dialog that overrides accept to check its input has its
  // own version called here and stays open when that returns without calling the base.
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return ok;
}

// Runs an action of a window: a refusal is shown, a stop is silent.
void RunTempzbAction(QWidget *owner, const std::function<void()> &action) {
  // Qt does not support an exception leaving a slot, so a refusal raised by an action has to end
  // here.
  try {
    action();
  } catch (const rtl::Exception &e) {
    if (!lib::IsCancelException(e))
      ShowTempzbError(e.Message, owner);
  }
}

} // namespace

// --- TfrmShowRpfSheet -------------------------------------------------------------------

TfrmShowRpfSheet::TfrmShowRpfSheet(sheet::model::TBookModel &book, QWidget *parent)
    : QDialog(parent, Qt::Window), book_(book) {
  setObjectName("TfrmShowRpfSheet");
  setWindowTitle(TempzbQ(TempzbPreviewCaption));
  resize(560, 360);
}

// Defined here because the unique_ptr needs the complete THostedReportSheet to delete it, and the
// header only declares that type.
TfrmShowRpfSheet::~TfrmShowRpfSheet() = default;

// The old sheet goes before the new one is built, so the window never holds two. The title takes
// the first non-empty of DetailName, Alias and Name: with no DetailName and the Alias "A1" it
// reads "预览:A1".
void TfrmShowRpfSheet::ShowTable(TTempzbTable &table) {
  hosted_.reset();
  taskmodel::TReport &report = table.Report();
  hosted_ = std::make_unique<THostedReportSheet>(book_, report, table.Table(), this);
  // Only the left and top edges move in: a window of 560 by 360 gives the sheet 550 by 350, flush
  // with the right and bottom edges. resizeEvent uses the same numbers, so change both together.
  hosted_->Layout(rect().adjusted(10, 10, 0, 0));
  const std::string shown = !report.DetailName.empty() ? report.DetailName
                            : !report.Alias.empty()    ? report.Alias
                                                       : report.Name;
  setWindowTitle(TempzbQ(TempzbPreviewCaption + shown));
}

// The pointer is good only until the next ShowTable or the closing of the window, as both destroy
// the sheet.
sheet::model::TBookSheet *TfrmShowRpfSheet::Shown() const {
  return hosted_ ? &hosted_->Sheet() : nullptr;
}

void TfrmShowRpfSheet::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  if (hosted_)
    hosted_->Layout(rect().adjusted(10, 10, 0, 0));
}

// The chooser keeps one preview window and shows it again and again, so closing has to drop the
// sheet itself; waiting for the destructor would keep it on the table until the chooser ends.
void TfrmShowRpfSheet::closeEvent(QCloseEvent *event) {
  hosted_.reset();
  QDialog::closeEvent(event);
}

// --- TfrmEnumTempzbTables ---------------------------------------------------------------

TfrmEnumTempzbTables::TfrmEnumTempzbTables(sheet::model::TBookModel &book, TTempzbTables &tables,
                                           const std::string &proposed, QWidget *parent)
    : QDialog(parent), tables_(tables) {
  setObjectName("TfrmEnumTempzbTables");
  setWindowTitle(TempzbQ(TempzbChooserCaption));
  auto *layout = new QVBoxLayout(this);
  auto *line = new QHBoxLayout;
  line->addWidget(new QLabel(TempzbQ("临时指标表:"), this));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(true);
  ComboBox1->setMinimumWidth(240);
  for (int i = 0; i < tables_.Count(); ++i)
    ComboBox1->addItem(TempzbQ(tables_.TableAt(i).Name()));
  // Qt selects the first item added to an empty list. The index is cleared so that no table counts
  // as chosen, and this must come before setEditText because it also empties the edit field.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(TempzbQ(proposed));
  line->addWidget(ComboBox1, 1);
  layout->addLayout(line);
  AddTempzbButtons(*this, *layout, "确定");
  // The preview is made before the filters are installed, since eventFilter uses preview_ without
  // a null test.
  preview_ = new TfrmShowRpfSheet(book, this);
  ComboBox1->installEventFilter(this);
  // The edit field is a widget of its own inside the combo box, so a filter on the box alone would
  // miss the keys typed into it.
  ComboBox1->lineEdit()->installEventFilter(this);
  // activated comes from a choice by the user and not from setCurrentIndex, so filling the list
  // above opens no preview.
  connect(ComboBox1, &QComboBox::activated, this, &TfrmEnumTempzbTables::PreviewTable);
}

TfrmEnumTempzbTables::~TfrmEnumTempzbTables() = default;

std::string TfrmEnumTempzbTables::Name() const {
  return rtl::Trim(gbk::FromQString(ComboBox1->currentText()));
}

// The index can lie past the tables: by Qt's default, Enter in an editable combo box appends the
// typed text as a new item and activates it. With 3 tables such an item gets index 3 and is passed
// over here.
void TfrmEnumTempzbTables::PreviewTable(int index) {
  if (index < 0 || index >= tables_.Count())
    return;
  preview_->ShowTable(tables_.TableAt(index));
  preview_->show();
}

// The key is not swallowed. It closes the preview and then goes on to the widget, so the first
// letter typed still lands in the name.
bool TfrmEnumTempzbTables::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && preview_->isVisible())
    preview_->close();
  return QDialog::eventFilter(watched, event);
}

// Name() is trimmed, so a name of nothing but spaces is refused as well.
void TfrmEnumTempzbTables::accept() {
  if (Name().empty()) {
    ShowTempzbError(TempzbEmptyNameText, this);
    return;
  }
  QDialog::accept();
}

// Accepting, cancelling and closing the dialog all end in done, which makes this the one place
// needed to close the preview.
void TfrmEnumTempzbTables::done(int result) {
  preview_->close();
  QDialog::done(result);
}

// name is the proposal on the way in and the answer on the way out; a cancel leaves it as it was.
bool ChooseTempzbTable(sheet::model::TBookModel &book, std::string &name, QWidget *parent) {
  TfrmEnumTempzbTables chooser(book, TempzbTables(book.Task()), name, parent);
  if (common::widgets::RunDialog(chooser) != QDialog::Accepted)
    return false;
  name = chooser.Name();
  return true;
}

// --- Tfrminput --------------------------------------------------------------------------

Tfrminput::Tfrminput(const std::string &caption, const std::string &label, const std::string &text,
                     std::function<void(const std::string &)> check, QWidget *parent)
    : QDialog(parent), check_(std::move(check)) {
  setWindowTitle(TempzbQ(caption));
  auto *layout = new QVBoxLayout(this);
  auto *line = new QHBoxLayout;
  line->addWidget(new QLabel(TempzbQ(label), this));
  Edit1 = new QLineEdit(TempzbQ(text), this);
  Edit1->setMinimumWidth(240);
  line->addWidget(Edit1);
  layout->addLayout(line);
  AddTempzbButtons(*this, *layout, "确定");
}

std::string Tfrminput::Text() const {
  return rtl::Trim(gbk::FromQString(Edit1->text()));
}

// The trimmed text goes back into the field first, so after a refusal the user sees exactly what
// was checked. check_ refuses by raising rtl::Exception, and the early return then skips the base
// accept that would close the dialog. Without a check_ any text passes, an empty one too.
void Tfrminput::accept() {
  const std::string text = Text();
  Edit1->setText(TempzbQ(text));
  if (check_) {
    try {
      check_(text);
    } catch (const rtl::Exception &e) {
      ShowTempzbError(e.Message, this);
      return;
    }
  }
  QDialog::accept();
}

// text is written only after "确定"; a cancel returns false and leaves the caller's value alone.
bool InputName(const std::string &caption, const std::string &label, std::string &text,
               const std::function<void(const std::string &)> &check, QWidget *parent) {
  Tfrminput form(caption, label, text, check, parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  text = form.Text();
  return true;
}

// --- TfrmeditExportInfo -------------------------------------------------------------------

TfrmeditExportInfo::TfrmeditExportInfo(const taskmodel::TReport &report, QWidget *parent)
    : QDialog(parent) {
  // The unit-code cell is looked up before any widget is made. Its Len is kept for the check in
  // accept, and raising from the constructor means that a report without the cell never shows the
  // dialog.
  const taskmodel::TDataCell *key = taskmodel::FindUserIdCell(report);
  if (!key)
    throw rtl::Exception(sheet::model::FillPlaceholders(TempzbNoUnitCellText, {report.Alias}));
  keyWidth_ = key->Len;
  setWindowTitle(TempzbQ("导出文本设置"));
  auto *layout = new QVBoxLayout(this);
  auto *pathLine = new QHBoxLayout;
  pathLine->addWidget(new QLabel(TempzbQ("导出路径"), this));
  PathEdit = new QLineEdit(this);
  PathEdit->setMinimumWidth(260);
  pathLine->addWidget(PathEdit);
  auto *browse = new QPushButton(QStringLiteral("..."), this);
  browse->setFixedWidth(28);
  pathLine->addWidget(browse);
  layout->addLayout(pathLine);
  auto *keyLine = new QHBoxLayout;
  keyLine->addWidget(new QLabel(TempzbQ("单位代码前"), this));
  LeftUseridEdit = new QSpinBox(this);
  // The box has a fixed range that knows nothing of the report; the unit code's width comes in
  // only when accept passes keyWidth_ to CheckExportInfo.
  LeftUseridEdit->setRange(-1, 999);
  LeftUseridEdit->setValue(6);
  keyLine->addWidget(LeftUseridEdit);
  keyLine->addWidget(new QLabel(TempzbQ("位，加上"), this));
  ComboBox1 = new QComboBox(this);
  // This entry carries no data, so choosing it makes Info() return an empty SuffixField. The
  // entries below carry the field name as data under a readable caption.
  ComboBox1->addItem(TempzbQ("(空)"));
  for (const taskmodel::TDataCell *cell : report.DataCells)
    if (cell != key && cell->TypeLetter() == 'C')
      ComboBox1->addItem(TempzbQ(analysis::DataCellCaption(*cell, cell->FieldName())),
                         TempzbQ(cell->FieldName()));
  keyLine->addWidget(ComboBox1);
  keyLine->addWidget(new QLabel(TempzbQ("作为关键字"), this));
  layout->addLayout(keyLine);
  AddTempzbButtons(*this, *layout, "导出");
  connect(browse, &QPushButton::clicked, this, [this] {
    std::string folder;
    if (controls::AskFolder(this, "导出文本的存放位置", "", gbk::FromQString(PathEdit->text()),
                            folder))
      PathEdit->setText(TempzbQ(folder));
  });
}

std::string TfrmeditExportInfo::Folder() const {
  return common::TypedPath(gbk::FromQString(PathEdit->text()));
}

TExportInfo TfrmeditExportInfo::Info() const {
  TExportInfo info;
  info.PrefixLength = LeftUseridEdit->value();
  info.SuffixField = gbk::FromQString(ComboBox1->currentData().toString());
  return info;
}

void TfrmeditExportInfo::accept() {
  try {
    CheckExportInfo(gbk::FromQString(PathEdit->text()), LeftUseridEdit->value(), keyWidth_);
  } catch (const rtl::Exception &e) {
    ShowTempzbError(e.Message, this);
    return;
  }
  QDialog::accept();
}

// folder fills the path field at the start. info and folder are written only when the dialog is
// accepted.
bool EditExportInfo(const taskmodel::TReport &report, TExportInfo &info, std::string &folder,
                    QWidget *parent) {
  TfrmeditExportInfo form(report, parent);
  form.PathEdit->setText(TempzbQ(folder));
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  info = form.Info();
  folder = form.Folder();
  return true;
}

// --- The hosted sheet ----------------------------------------------------------------------

// The chosen table's sheet in the tool's panel: the workbook's sheet
// model over the report, the rows in the workbook's grid of
// variable-length tables over the table in the "tempzb" folder.

// --- TfrmZbAdjustTool ----------------------------------------------------------------------

TfrmZbAdjustTool::TfrmZbAdjustTool(sheet::model::TBookModel &book, TTempzbTables &tables,
                                   const std::string &name, QWidget *parent)
    : QDialog(parent), book_(book), tables_(tables) {
  setWindowTitle(TempzbQ(ZbAdjustToolCaption));
  resize(800, 560);
  auto *layout = new QVBoxLayout(this);
  auto *bar = new QToolBar(this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setMinimumWidth(180);
  bar->addWidget(ComboBox1);
  // Turns a caption and a member function into a tool bar button. The call runs inside
  // RunTempzbAction, so a method may simply raise to refuse and the window goes on.
  auto action = [this, bar](const char *caption, void (TfrmZbAdjustTool::*run)()) {
    QAction *made = bar->addAction(TempzbQ(caption));
    connect(made, &QAction::triggered, this,
            [this, run] { RunTempzbAction(this, [this, run] { (this->*run)(); }); });
    return made;
  };
  aimportTxt = action("导入文本", &TfrmZbAdjustTool::ImportText);
  uExportTxt = action("导出文本", &TfrmZbAdjustTool::ExportText);
  aWriteBack = action("回写基本表", &TfrmZbAdjustTool::WriteBack);
  aRename = action("重命名", &TfrmZbAdjustTool::RenameTable);
  aDelTempzb = action("删除", &TfrmZbAdjustTool::DeleteTable);
  aQuit = bar->addAction(TempzbQ("退出"));
  // Quitting goes through accept and so through done, which posts the pending row first.
  connect(aQuit, &QAction::triggered, this, &QDialog::accept);
  layout->addWidget(bar);
  mainpanel = new QWidget(this);
  layout->addWidget(mainpanel, 1);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this,
          [this](int index) { RunTempzbAction(this, [this, index] { ShowTable(index); }); });
  // Commands of the main window act on the tool's sheet while it is the
  // active window.
  book_.AdjustToolSheet = [this]() -> sheet::model::TBookSheet * {
    // The sheet is asked for at each call because it changes with the chosen table. The function
    // holds this window's address, which is why the destructor must clear it.
    return isActiveWindow() ? HostedSheet() : nullptr;
  };
  FillTables(name);
}

// When posting is refused, QDialog::done is not reached and the window stays open with the row
// still there to correct. A stop keeps it open as well, only without a message.
void TfrmZbAdjustTool::done(int result) {
  // What was typed into the rows is written before the tool goes.
  try {
    PostSheet();
  } catch (const rtl::Exception &e) {
    if (!lib::IsCancelException(e))
      ShowTempzbError(e.Message, this);
    return;
  }
  QDialog::done(result);
}

// The book's function is cleared first, so that nothing can ask for the sheet while it is being
// destroyed.
TfrmZbAdjustTool::~TfrmZbAdjustTool() {
  book_.AdjustToolSheet = nullptr;
  hosted_.reset();
}

// Signals are blocked because clearing and refilling the box would fire currentIndexChanged and
// build sheets along the way; ShowTable is called once at the end instead. With tables A, B and C,
// "B" gives index 1, an unknown name gives 0, and with no tables the index is -1.
void TfrmZbAdjustTool::FillTables(const std::string &selected) {
  const QSignalBlocker block(ComboBox1);
  ComboBox1->clear();
  int index = tables_.Count() > 0 ? 0 : -1;
  for (int i = 0; i < tables_.Count(); ++i) {
    ComboBox1->addItem(TempzbQ(tables_.TableAt(i).Name()));
    if (tables_.TableAt(i).Name() == selected)
      index = i;
  }
  ComboBox1->setCurrentIndex(index);
  ShowTable(index);
}

// hostedTable_ keeps its old value after the sheet is dropped, so hosted_ decides whether it still
// counts.
TTempzbTable *TfrmZbAdjustTool::CurrentTable() const {
  return hosted_ ? hostedTable_ : nullptr;
}

sheet::model::TBookSheet *TfrmZbAdjustTool::HostedSheet() const {
  return hosted_ ? &hosted_->Sheet() : nullptr;
}

// An index outside the tables, such as -1, just empties the panel and leaves the table commands
// disabled.
void TfrmZbAdjustTool::ShowTable(int index) {
  hosted_.reset();
  if (index >= 0 && index < tables_.Count()) {
    hostedTable_ = &tables_.TableAt(index);
    hosted_ = std::make_unique<THostedReportSheet>(book_, hostedTable_->Report(),
                                                   hostedTable_->Table(), mainpanel);
    hosted_->Layout(mainpanel->rect());
  }
  UpdateActions();
}

void TfrmZbAdjustTool::UpdateActions() {
  const bool shown = hosted_ != nullptr;
  // aQuit is left out, so the window can be left when there is no table.
  for (QAction *a : {aimportTxt, uExportTxt, aWriteBack, aRename, aDelTempzb})
    a->setEnabled(shown);
}

void TfrmZbAdjustTool::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  if (hosted_)
    hosted_->Layout(mainpanel->rect());
}

void TfrmZbAdjustTool::PostSheet() {
  if (hosted_)
    hosted_->Post();
}

void TfrmZbAdjustTool::RefreshRows() {
  if (hosted_)
    hosted_->Reload();
}

// Needs a hosted sheet, which the callers test first. The factory works on the same data as the
// sheet, so typed rows must be posted before it runs and changed rows reloaded after.
TtempzbCalcFactory TfrmZbAdjustTool::Factory() {
  TTempzbTable &table = *CurrentTable();
  return TtempzbCalcFactory(book_.Task(), table.Report(), table.Table().Table());
}

void TfrmZbAdjustTool::ImportText() {
  if (!hosted_)
    return;
  PostSheet();
  std::vector<std::string> files;
  if (!controls::AskOpenFileNames(this, "", "文本文件|*.txt", files, "导入文本"))
    return;
  // Reloads the rows on every way out from here. If the third of three files raises, the first two
  // have already been imported and the sheet must show them. It stands after the file dialog, so a
  // cancel reloads nothing.
  struct TRefresh {
    TfrmZbAdjustTool &Tool;
    ~TRefresh() { Tool.RefreshRows(); }
  } refresh{*this};
  TtempzbCalcFactory factory = Factory();
  {
    // The inner block ends the wait window before the success message appears.
    controls::THZWaitObj wait;
    for (const std::string &file : files) {
      controls::THZWaitScope scope(wait,
                                   sheet::model::FillPlaceholders(TempzbImportingText, {file}));
      factory.ImportFromText(file, &wait);
    }
  }
  ShowTempzbInfo(TempzbImportedText, this);
}

void TfrmZbAdjustTool::ExportText() {
  if (!hosted_)
    return;
  PostSheet();
  TExportInfo info;
  std::string folder;
  if (!EditExportInfo(CurrentTable()->Report(), info, folder, this))
    return;
  struct TRefresh {
    TfrmZbAdjustTool &Tool;
    ~TRefresh() { Tool.RefreshRows(); }
  } refresh{*this};
  TtempzbCalcFactory factory = Factory();
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(
        wait, sheet::model::FillPlaceholders(TempzbExportingText, {CurrentTable()->Report().Name}));
    factory.ExportToText(folder, info, &wait);
  }
  // Reached only when the export raised nothing; opens the target folder in the system's file
  // manager.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(fs::ToNative(folder).c_str())));
}

void TfrmZbAdjustTool::WriteBack() {
  if (!hosted_)
    return;
  PostSheet();
  TtempzbCalcFactory factory = Factory();
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, sheet::model::FillPlaceholders(
                                           TempzbWritingBackText, {CurrentTable()->Report().Name}));
    factory.WriteBack(book_.Calc(), &wait);
  }
  // The write-back runs through the book's calculator, so it is the book's sheets that are
  // reloaded here, not the tool's own.
  book_.ReloadSheets(true);
  ShowTempzbInfo(TempzbWrittenBackText, this);
}

void TfrmZbAdjustTool::RenameTable() {
  TTempzbTable *table = CurrentTable();
  if (!table)
    return;
  PostSheet();
  std::string name = table->Name();
  auto check = [this, table](const std::string &text) {
    if (text.empty())
      throw rtl::Exception("名称不能为空!");
    // The comparison with table lets a table keep its name: for table "A" the answer "A" passes,
    // while "B" is refused if another table is called that.
    if (TTempzbTable *other = tables_.Find(text); other && other != table)
      throw rtl::Exception(text + "已经存在!");
  };
  if (!InputName("重命名:" + table->Name(), "名称:", name, check, this))
    return;
  tables_.Rename(*table, name);
  const QSignalBlocker block(ComboBox1);
  // The item is changed in place, so index and sheet stay as they are. The text is read back from
  // the table, so the box shows the name it really has.
  ComboBox1->setItemText(ComboBox1->currentIndex(), TempzbQ(table->Name()));
  ShowTempzbInfo(TempzbRenamedText + table->Name(), this);
}

void TfrmZbAdjustTool::DeleteTable() {
  TTempzbTable *table = CurrentTable();
  if (!table || table->Name().empty())
    return;
  PostSheet();
  // Copied, because the table and its name are gone after Delete while the name is still in use.
  const std::string name = table->Name();
  if (common::widgets::ShowMessageBox(sheet::model::FillPlaceholders(TempzbDeleteQuestion, {name}),
                                      "提示", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                      this) != lib::IDYES)
    return;
  // The sheet stands on the table's data and must go before the table does. FillTables then shows
  // the first table left, or none.
  hosted_.reset();
  tables_.Delete(name);
  FillTables(std::string());
  mainpanel->setFocus();
}

// The tool lives on the stack while the modal dialog runs, so its destructor has cleared the
// book's function by the time this returns.
void ShowZbAdjustTool(sheet::model::TBookModel &book, const std::string &name, QWidget *parent) {
  TfrmZbAdjustTool tool(book, TempzbTables(book.Task()), name, parent);
  common::widgets::RunDialog(tool);
}

} // namespace totals
