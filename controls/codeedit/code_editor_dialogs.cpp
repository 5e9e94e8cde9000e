/*
 * Provides three modal dialogs for code groups, each with a function that runs it and hands back
 * the result. OK reaches the form's own accept(), which checks the input; on failure it shows a
 * message and returns without calling QDialog::accept, so the dialog stays open. Once RunDialog
 * reports acceptance, the wrapper reads the values from the still living form and passes them to
 * the caller. After a cancel the caller's arguments are left as they were.
 */
#include "controls/codeedit/code_editor_dialogs.h"

#include "controls/codeedit/code_dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/codes/code_group_editor.h"

namespace controls::codeedit {

namespace {

// Refuses any text holding a character a group name may not have.
class TGroupNameValidator : public QValidator {
public:
  using QValidator::QValidator;
  // The range test comes before the narrowing to char: U+4E2D, for example, would be cut to 0x2D
  // and taken for a hyphen. Invalid makes the line edit refuse the input outright. Empty text
  // passes here, and UpdateOk deals with it.
  State validate(QString &input, int &) const override {
    for (QChar c : input)
      if (c.unicode() < 0x80 && taskmodel::IsRefusedGroupNameChar(static_cast<char>(c.unicode())))
        return Invalid;
    return Acceptable;
  }
};

// Enabled is the only flag, so the cell looks normal but can be neither selected nor edited.
QTableWidgetItem *FixedCell(const std::string &text) {
  auto *item = new QTableWidgetItem(gbk::ToQString(text));
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

// A table position without an item yields a null pointer, which is read as empty text.
std::string CellText(const QTableWidget *table, int row, int col) {
  const QTableWidgetItem *item = table->item(row, col);
  return item ? gbk::FromQString(item->text()) : std::string();
}

} // namespace

// --- 复合代码设置 ----------------------------------------------------------------

TSettingForm::TSettingForm(const std::string &name, const std::string &structure, QWidget *owner)
    : QDialog(owner) {
  setWindowTitle(gbk::ToQString("复合代码设置"));
  auto *layout = new QVBoxLayout(this);
  help_ = new QLabel(this);
  help_->setWordWrap(true);
  help_->setText(
      gbk::ToQString(std::string("复合代码设置：") + "\n\r" + "用分隔线\"-\"隔开各分段长度。" +
                     "\n\r" + "例如：" + "\n\r" + "  \"3-2-1\"" +
                     "表示该复合代码由三段构成，第一段长度为3，第二段长度为2，第三段长度为1。"));
  layout->addWidget(help_);
  auto *form = new QFormLayout;
  name_ = new QLineEdit(gbk::ToQString(name), this);
  name_->setValidator(new TGroupNameValidator(name_));
  structure_ = new QLineEdit(gbk::ToQString(structure), this);
  // Limits the characters only; a text such as "--3" can still be typed, and its form is judged by
  // ParseCodeStructure in accept().
  structure_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]*")), structure_));
  form->addRow(gbk::ToQString("代码组名称："), name_);
  form->addRow(gbk::ToQString("设置代码结构："), structure_);
  layout->addLayout(form);
  ok_ = AddDialogButtons(*this, *layout, "确定");
  // Enter in the name goes on to the structure.
  ok_->setDefault(false);
  // AddDialogButtons made OK the default button. Clearing that flag alone is not enough, as Qt can
  // make an auto-default button the default again.
  ok_->setAutoDefault(false);
  connect(name_, &QLineEdit::returnPressed, structure_, [this] { structure_->setFocus(); });
  connect(structure_, &QLineEdit::returnPressed, this, [this] {
    // Enter calls accept() directly, not through the button, so the disabled state has to be
    // tested here.
    if (ok_->isEnabled())
      accept();
  });
  connect(name_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(structure_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  // The preset texts were put in before the connections, so no signal has set the button's state
  // yet.
  UpdateOk();
  name_->setFocus();
  resize(360, 220);
}

std::string TSettingForm::Name() const {
  return rtl::Trim(gbk::FromQString(name_->text()));
}

// Blanks alone count as empty, which agrees with the trimming in Name().
void TSettingForm::UpdateOk() {
  ok_->setEnabled(!name_->text().trimmed().isEmpty() && !structure_->text().trimmed().isEmpty());
}

// Each parse error gets its own message box, with a title that depends on whether it is the format
// message. lengths_ is assigned only after an error-free parse, so Lengths() is meaningful only
// once the dialog was accepted.
void TSettingForm::accept() {
  const taskmodel::TCodeStructure parsed =
      taskmodel::ParseCodeStructure(gbk::FromQString(structure_->text()));
  for (const std::string &error : parsed.Errors)
    common::widgets::ShowMessageBox(
        error, error == taskmodel::StructureFormatText ? "数据转换" : "代码段设置",
        lib::MB_OK | lib::MB_ICONERROR, this);
  if (!parsed.Errors.empty())
    return;
  lengths_ = parsed.Lengths;
  QDialog::accept();
}

// The name goes in and comes back trimmed, while the structure is only read: its new value is
// returned as segment lengths, not as text.
bool EditStructure(std::string &name, const std::string &structure, std::vector<int> &lengths,
                   QWidget *owner) {
  TSettingForm form(name, structure, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  name = form.Name();
  lengths = form.Lengths();
  return true;
}

// --- 系统代码 --------------------------------------------------------------------

Tsysycodeform::Tsysycodeform(const std::string &folder, const std::string &title, QWidget *owner)
    : QDialog(owner), folder_(common::IncludeTrailingBackslash(folder)) {
  setWindowTitle(gbk::ToQString(title));
  auto *layout = new QVBoxLayout(this);
  auto *lists = new QHBoxLayout;
  files_ = new QListWidget(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setReadOnly(true);
  lists->addWidget(files_, 1);
  lists->addWidget(memo_, 2);
  layout->addLayout(lists);
  for (const std::string &file : taskmodel::CodeFilesOfFolder(folder_, ".COD")) {
    auto *item = new QListWidgetItem(gbk::ToQString(file), files_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Every file starts out checked, so pressing OK at once picks the whole folder.
    item->setCheckState(Qt::Checked);
  }
  auto *row = new QHBoxLayout;
  auto *all = new QPushButton(gbk::ToQString("全选"), this);
  auto *none = new QPushButton(gbk::ToQString("全不选"), this);
  row->addWidget(all);
  row->addWidget(none);
  // The row itself is passed as the layout, which places OK and Cancel on the same line as the two
  // check buttons.
  AddDialogButtons(*this, *row, "确定");
  layout->addLayout(row);
  connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
  connect(files_, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
  // Comes after the connection, so that selecting row 0 also loads its preview. In an empty folder
  // nothing is selected and accept() cannot succeed.
  if (files_->count())
    files_->setCurrentRow(0);
  resize(480, 320);
}

// The preview follows the highlighted row, which is independent of the check marks.
void Tsysycodeform::ShowSelected() {
  const QListWidgetItem *item = files_->currentItem();
  if (!item) {
    memo_->clear();
    return;
  }
  taskmodel::TCodeLinesFile file;
  file.LoadFromFile(folder_ + gbk::FromQString(item->text()));
  std::string text;
  const rtl::TStringList &lines = file.Lines();
  for (int i = 0; i < lines.Count(); ++i)
    text += (i ? lines[i] : "结构:" + taskmodel::CodeStructureText(lines[0])) + "\n";
  memo_->setPlainText(gbk::ToQString(text));
}

void Tsysycodeform::CheckAll(bool checked) {
  for (int i = 0; i < files_->count(); ++i)
    files_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Paths come in list order and depend on the check marks alone, not on the highlighted row.
std::vector<std::string> Tsysycodeform::CheckedPaths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < files_->count(); ++i)
    if (files_->item(i)->checkState() == Qt::Checked)
      paths.push_back(folder_ + gbk::FromQString(files_->item(i)->text()));
  return paths;
}

void Tsysycodeform::accept() {
  if (CheckedPaths().empty()) {
    common::widgets::ShowMessageBox("请先选择一个代码!", "", lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  QDialog::accept();
}

bool PickCodeFiles(const std::string &folder, std::vector<std::string> &paths,
                   const std::string &title, QWidget *owner) {
  Tsysycodeform form(folder, title, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // Appends to what the caller already has; earlier entries stay and duplicates are not filtered
  // out.
  for (const std::string &path : form.CheckedPaths())
    paths.push_back(path);
  return true;
}

// --- 编辑标题 --------------------------------------------------------------------

TFormEditCodeCaption::TFormEditCodeCaption(const taskmodel::TCodeOptionsFile &options,
                                           QWidget *owner)
    : QDialog(owner) {
  setWindowTitle(gbk::ToQString("编辑标题"));
  auto *layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  // The extra row is the heading, drawn as fixed cells because the tables' own headers are hidden.
  // Entry i therefore sits in row i + 1, an offset that accept() and Store() rely on.
  captions_ = new QTableWidget(taskmodel::kCodeCaptionCount + 1, 2, this);
  levels_ = new QTableWidget(taskmodel::kCodeLevelNameCount + 1, 2, this);
  for (QTableWidget *table : {captions_, levels_}) {
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
  }
  pages_->addTab(captions_, gbk::ToQString("辅文字串名称"));
  pages_->addTab(levels_, gbk::ToQString("级次名称"));
  layout->addWidget(pages_);

  const std::vector<std::string> defaults = taskmodel::DefaultCodeCaptions();
  const std::vector<std::string> captions = options.Captions();
  captions_->setItem(0, 0, FixedCell("**"));
  captions_->setItem(0, 1, FixedCell("文字标题"));
  // Both caption lists must hold at least kCodeCaptionCount entries, as they are indexed without a
  // test.
  for (int i = 0; i < taskmodel::kCodeCaptionCount; ++i) {
    captions_->setItem(i + 1, 0, FixedCell(defaults[static_cast<std::size_t>(i)] + "："));
    captions_->setItem(i + 1, 1,
                       new QTableWidgetItem(gbk::ToQString(captions[static_cast<std::size_t>(i)])));
  }
  const std::vector<std::string> names = options.LevelNames();
  levels_->setItem(0, 0, FixedCell("级次"));
  levels_->setItem(0, 1, FixedCell("名称"));
  for (int i = 0; i < taskmodel::kCodeLevelNameCount; ++i) {
    levels_->setItem(i + 1, 0, FixedCell("第" + std::to_string(i + 1) + "级"));
    // There may be fewer level names than rows; the remaining rows start blank and can be filled
    // in.
    const std::string name =
        static_cast<std::size_t>(i) < names.size() ? names[static_cast<std::size_t>(i)] : "";
    levels_->setItem(i + 1, 1, new QTableWidgetItem(gbk::ToQString(name)));
  }
  AddDialogButtons(*this, *layout, "确定");
  resize(360, 460);
}

void TFormEditCodeCaption::accept() {
  std::vector<std::string> captions;
  for (int i = 0; i < taskmodel::kCodeCaptionCount; ++i)
    captions.push_back(CellText(captions_, i + 1, 1));
  int index = -1;
  // index receives the position of the refused caption. The caption page is brought to the front
  // and index + 1 skips the heading row, so the user lands on the cell to correct. Level names are
  // not checked.
  const std::string message = taskmodel::CheckCodeCaptions(captions, index);
  if (!message.empty()) {
    pages_->setCurrentIndex(0);
    captions_->setCurrentCell(index + 1, 1);
    common::widgets::ShowMessageBox(message, "", lib::MB_OK | lib::MB_ICONINFORMATION, this);
    return;
  }
  QDialog::accept();
}

// Reads the tables afresh and passes on full-length lists, blank level names included, so a name's
// position keeps standing for its level. Captions are stored exactly as typed.
void TFormEditCodeCaption::Store(taskmodel::TCodeOptionsFile &options) const {
  std::vector<std::string> captions, names;
  for (int i = 0; i < taskmodel::kCodeCaptionCount; ++i)
    captions.push_back(CellText(captions_, i + 1, 1));
  for (int i = 0; i < taskmodel::kCodeLevelNameCount; ++i)
    names.push_back(rtl::Trim(CellText(levels_, i + 1, 1)));
  options.SetCaptions(captions);
  options.SetLevelNames(names);
}

bool EditCaptions(taskmodel::TCodeOptionsFile &options, QWidget *owner) {
  TFormEditCodeCaption form(options, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  form.Store(options);
  return true;
}

} // namespace controls::codeedit
