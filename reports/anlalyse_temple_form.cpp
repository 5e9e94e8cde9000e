/*
 * Runs the dialog in which a task's report templates are edited, checked and turned into reports.
 * The list drives everything: a change of its row reaches Select, which offers to save the old
 * template and loads the new entry's two files into the template and report pages. The buttons act
 * on the selected entry or the visible page, and TSynCheck works on the template as it stands in
 * the editor, saved or not. shown_ remembers which row the pages hold and must follow the list,
 * since Select uses it to name the file being left.
 */
#include "reports/anlalyse_temple_form.h"

#include <optional>

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/dialogs/value_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/richtext/rtf_document.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "reports/templates/obj_sel_view.h"
#include "reports/templates/templet_editing.h"

namespace reports {

namespace {

// Names, captions and literals are all GBK bytes in this form and become QString only here, on the
// way into Qt.
QString TempleText(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

// The caption doubles as the object name, by which a button can be found. The parent owns the
// button; the layout only arranges it.
QPushButton *TempleButton(const char *text, QWidget *parent, QLayout *layout) {
  auto *button = new QPushButton(TempleText(text), parent);
  button->setObjectName(TempleText(text));
  layout->addWidget(button);
  return button;
}

constexpr const char *TempletFileFilter =
    "Rich Text Files (*.RTF)|*.RTF;*.rtf|Text Files (*.TXT)|*.TXT;*.txt";

// An input box without a check; false on Cancel.
bool AskTempleText(const char *caption, const char *prompt, std::string start, std::string &text) {
  // start is a copy, so a caller may pass one string as both start and text, as the find and
  // replace buttons do.
  return controls::AskInputText(caption, prompt, start, nullptr, {}, text);
}

} // namespace

// host is kept by reference and must outlive the dialog. The widgets have the dialog as parent and
// are deleted with it.
TfrmAnlalyseTemple::TfrmAnlalyseTemple(const std::string &taskFolder, ITempletHost &host,
                                       QWidget *owner)
    : QDialog(owner), files_(taskFolder), host_(host) {
  setWindowTitle(TempleText("分析报告"));
  setObjectName("TfrmAnlalyseTemple");
  auto *layout = new QVBoxLayout(this);
  auto *buttons = new QHBoxLayout;
  connect(TempleButton("新建", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::NewTemplet);
  connect(TempleButton("删除", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::DeleteSelected);
  connect(TempleButton("重命名", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::RenameSelected);
  connect(TempleButton("保存", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::SaveTemplet);
  connect(TempleButton("语法检查", this, buttons), &QPushButton::clicked, this, [this] {
    // A failed check has already shown its own error, so only success is announced.
    if (SyntaxCheck())
      controls::ShowInfo("通过语法检查", this);
  });
  connect(TempleButton("刷新报告", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::Generate);
  buttons->addStretch();
  connect(TempleButton("关闭", this, buttons), &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(buttons);
  // Inserting directives and finding text in the template.
  auto *inserts = new QHBoxLayout;
  connect(TempleButton("IIF", this, inserts), &QPushButton::clicked, this, [this] {
    std::string condition;
    if (AskTempleText("IIF条件", "条件表达式", "", condition))
      InsertDirective(IifDirective(condition));
  });
  connect(TempleButton("ELSE", this, inserts), &QPushButton::clicked, this,
          [this] { InsertDirective(ElseDirective); });
  connect(TempleButton("ENDIF", this, inserts), &QPushButton::clicked, this,
          [this] { InsertDirective(EndifDirective); });
  connect(TempleButton("公式", this, inserts), &QPushButton::clicked, this, [this] {
    std::string formula;
    if (AskTempleText("设置公式", "公式", "", formula))
      InsertDirective(FormulaDirective(formula));
  });
  // Kind 1 is the report table and 2 the chart. The lambda copies kind, because the loop variable
  // is gone by the time of a click.
  for (int kind : {1, 2})
    connect(TempleButton(kind == 1 ? "报表" : "统计图", this, inserts), &QPushButton::clicked, this,
            [this, kind] {
              // InsertDirective tests the same, but testing here first spares the user a selection
              // that could not be inserted.
              if (Current().empty() || pages_->currentIndex() != 0)
                return;
              const std::string directive = SelectObjectDirective(host_, kind, this);
              if (!directive.empty())
                InsertDirective(directive);
            });
  connect(TempleButton("导入", this, inserts), &QPushButton::clicked, this, [this] {
    std::string path;
    if (controls::AskOpenFileName(this, "", TempletFileFilter, path, "导入"))
      ImportTemplet(path);
  });
  connect(TempleButton("另存为", this, inserts), &QPushButton::clicked, this, [this] {
    std::string path;
    if (!Current().empty() &&
        controls::AskSaveFileName(this, "", TempletFileFilter, path,
                                  pages_->currentIndex() == 0 ? "导出" : "另存报告", Current(),
                                  ".rtf"))
      SaveCurrentAs(path);
  });
  connect(TempleButton("查找", this, inserts), &QPushButton::clicked, this, [this] {
    // The selected text is offered as the text to find.
    std::string text = gbk::FromQString(CurrentView()->textCursor().selectedText());
    if (AskTempleText("查找", "查找内容", text, text))
      FindNext(text, true);
  });
  connect(TempleButton("替换", this, inserts), &QPushButton::clicked, this, [this] {
    std::string text = gbk::FromQString(CurrentView()->textCursor().selectedText());
    std::string replacement;
    // The second box opens only when the first was accepted, and Cancel in either one replaces
    // nothing.
    if (AskTempleText("替换", "查找内容", text, text) &&
        AskTempleText("替换", "替换为", "", replacement))
      ReplaceAll(text, replacement);
  });
  inserts->addStretch();
  layout->addLayout(inserts);
  auto *middle = new QHBoxLayout;
  list_ = new QListWidget(this);
  list_->setMaximumWidth(180);
  middle->addWidget(list_);
  pages_ = new QTabWidget(this);
  templet_ = new QTextEdit(this);
  report_ = new QTextEdit(this);
  pages_->addTab(templet_, TempleText("模板"));
  pages_->addTab(report_, TempleText("报告"));
  middle->addWidget(pages_, 1);
  layout->addLayout(middle, 1);
  for (const std::string &name : files_.Names())
    list_->addItem(TempleText(name));
  // A task without templates starts with one.
  if (files_.Names().empty())
    list_->addItem(TempleText(files_.NewEntry()));
  // Connected after the list is filled and the pages exist, but before setCurrentRow below, whose
  // signal loads the first entry through Select.
  connect(list_, &QListWidget::currentRowChanged, this, &TfrmAnlalyseTemple::Select);
  resize(760, 520);
  list_->setCurrentRow(0);
}

// The selected entry's name in GBK, as files_ takes it; empty when nothing is selected, which
// callers use as the test for that.
std::string TfrmAnlalyseTemple::Current() const {
  const int row = list_->currentRow();
  return row < 0 ? std::string() : gbk::FromQString(list_->item(row)->text());
}

// Called by the list's signal and directly by DeleteSelected. A call for the row already shown
// does nothing, so it cannot throw away edits.
void TfrmAnlalyseTemple::Select(int row) {
  if (row == shown_)
    return;
  // The list has already moved on, so the name comes from shown_ and not from Current(). The check
  // against count() covers a shown_ that removal of an item has left past the end.
  if (shown_ >= 0 && templet_->document()->isModified() && shown_ < list_->count() &&
      common::widgets::ShowMessageBox("模板 " + gbk::FromQString(list_->item(shown_)->text()) +
                                          " 已经改变,需要保存吗？",
                                      "保存模板", lib::MB_YESNO, this) == lib::IDYES)
    richtext::SaveRtfFile(files_.TemplatePath(gbk::FromQString(list_->item(shown_)->text())),
                          *templet_->document());
  // Set before loading, so an entry whose file fails to load still counts as shown.
  shown_ = row;
  templet_->clear();
  report_->clear();
  if (row < 0)
    return;
  const std::string name = Current();
  try {
    richtext::LoadRtfFile(files_.TemplatePath(name), *templet_->document());
  } catch (const rtl::Exception &e) {
    // An empty template file is no RTF yet: it starts empty.
    if (fs::FileSize(files_.TemplatePath(name)) > 0)
      controls::ShowError(e.Message, this);
  }
  // The report file may be missing, as it is written only by Generate; the page then stays empty.
  if (fs::FileExists(files_.ReportPath(name))) {
    try {
      richtext::LoadRtfFile(files_.ReportPath(name), *report_->document());
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, this);
    }
  }
  // Loading counts as a change to the document. Without this reset the next change of row would
  // ask to save an untouched template.
  templet_->document()->setModified(false);
  report_->document()->setModified(false);
}

void TfrmAnlalyseTemple::NewTemplet() {
  list_->addItem(TempleText(files_.NewEntry()));
  // The signal runs Select, so unsaved edits in the template being left are asked about here too.
  list_->setCurrentRow(list_->count() - 1);
  pages_->setCurrentIndex(0);
}

void TfrmAnlalyseTemple::ImportTemplet(const std::string &path) {
  // Read first: a file that cannot be read makes no entry.
  QTextDocument imported;
  if (rtl::LowerCase(common::ExtractFileExt(path)) == ".txt") {
    const std::optional<std::string> text = fs::ReadFile(path);
    if (!text)
      throw rtl::Exception("不能读取文件:" + path);
    // Plain text files are read as GBK, the encoding SaveCurrentAs writes them in.
    imported.setPlainText(TempleText(*text));
  } else {
    richtext::LoadRtfFile(path, imported);
  }
  bool renamed = false;
  const std::string name = files_.ImportEntry(path, renamed);
  if (renamed)
    controls::ShowInfo("分析模板 \"" + common::ChangeFileExt(common::ExtractFileName(path), "") +
                           "\" 已经存在，导入后将命名为 " + name,
                       this);
  // Written before the entry is selected, because Select loads the template from this file.
  richtext::SaveRtfFile(files_.TemplatePath(name), imported);
  list_->addItem(TempleText(name));
  pages_->setCurrentIndex(0);
  list_->setCurrentRow(list_->count() - 1);
}

// The modified mark stays as it was: a copy under another path does not count as saving the
// template.
void TfrmAnlalyseTemple::SaveCurrentAs(const std::string &path) {
  // ".txt" keeps the plain text; anything else is rich text.
  QTextEdit *view = CurrentView();
  if (rtl::LowerCase(common::ExtractFileExt(path)) == ".txt")
    fs::ReplaceFile(path, gbk::FromQString(view->toPlainText()));
  else
    richtext::SaveRtfFile(path, *view->document());
}

void TfrmAnlalyseTemple::DeleteSelected() {
  const int row = list_->currentRow();
  if (row < 0 || common::widgets::ShowMessageBox("确实要删除模板和报告 ：" + Current() + " 吗？",
                                                 "删除", lib::MB_YESNO, this) != lib::IDYES)
    return;
  files_.Delete(Current());
  // The pages now belong to no row. Otherwise Select, called while the item is removed, could
  // offer to save the template just deleted.
  shown_ = -1;
  delete list_->takeItem(row);
  // With shown_ at -1, Select(-1) would return at once, so the pages are emptied here.
  if (list_->count() == 0) {
    templet_->clear();
    report_->clear();
    templet_->document()->setModified(false);
    return;
  }
  // The entry that moved up into the row is selected, or the new last one: deleting row 2 of three
  // entries selects row 1.
  list_->setCurrentRow(std::min(row, list_->count() - 1));
  // Qt moves the selection by itself when the current item is taken, so setCurrentRow may find
  // nothing to change and send no signal. The direct call brings the pages and shown_ in line with
  // the list.
  Select(list_->currentRow());
}

void TfrmAnlalyseTemple::RenameSelected() {
  const int row = list_->currentRow();
  if (row < 0)
    return;
  const std::string old = Current();
  std::string name;
  if (!controls::AskInputText(
          "模板重命名", "新模板名", old, nullptr,
          [this, &old](const std::string &text, rtl::TObject *) {
            // An empty answer accepts the name; any other text is the reason for refusing it and
            // is thrown as the message.
            const std::string refusal = files_.CheckNewName(old, text);
            if (!refusal.empty())
              throw rtl::Exception(refusal);
          },
          name))
    return;
  try {
    files_.Rename(old, name);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
    return;
  }
  // The list takes the spelling files_ now holds, not the typed one. The row does not change, so
  // Select does not run and unsaved edits stay in the page, to be saved later under the new name.
  for (const std::string &entry : files_.Names())
    if (gbk::SameText(entry, rtl::Trim(name)))
      list_->item(row)->setText(TempleText(entry));
}

void TfrmAnlalyseTemple::SaveTemplet() {
  if (list_->currentRow() < 0)
    return;
  richtext::SaveRtfFile(files_.TemplatePath(Current()), *templet_->document());
  templet_->document()->setModified(false);
}

// The failure text carries the position inside it; TempletErrorPosition separates it from the
// message to show. A negative position leaves the caret where it is.
void TfrmAnlalyseTemple::ShowErrorAtPosition(const std::string &failure) {
  std::string message;
  const int position = TempletErrorPosition(failure, message);
  pages_->setCurrentIndex(0);
  if (position >= 0) {
    QTextCursor caret = templet_->textCursor();
    // Qt counts the closing paragraph mark as a character, so the last valid position is one less:
    // in "abc" the count is 4 and a position of 9 becomes 3.
    caret.setPosition(std::min(position, templet_->document()->characterCount() - 1));
    templet_->setTextCursor(caret);
  }
  controls::ShowError(message, this);
}

// A failure arrives as an exception from CheckOnly. Without a selected entry the answer is false
// and no message appears.
bool TfrmAnlalyseTemple::SyntaxCheck() {
  if (list_->currentRow() < 0)
    return false;
  TSynCheck check(*templet_->document(), host_);
  try {
    check.CheckOnly();
  } catch (const rtl::Exception &e) {
    ShowErrorAtPosition(e.Message);
    return false;
  }
  return true;
}

// A failed run returns before anything is saved, so the files on disk keep their last state.
bool TfrmAnlalyseTemple::Generate() {
  if (list_->currentRow() < 0)
    return false;
  TSynCheck check(*templet_->document(), host_);
  try {
    check.CheckAndRun(*report_->document());
  } catch (const rtl::Exception &e) {
    ShowErrorAtPosition(e.Message);
    return false;
  }
  pages_->setCurrentIndex(1);
  // The template is saved along with the report, so that the two files belong together.
  SaveTemplet();
  richtext::SaveRtfFile(files_.ReportPath(Current()), *report_->document());
  report_->document()->setModified(false);
  return true;
}

// The form lives on the stack, so taskFolder and host need to last only for this call.
void ShowAnalysisReportEditor(const std::string &taskFolder, ITempletHost &host, QWidget *owner) {
  TfrmAnlalyseTemple form(taskFolder, host, owner);
  common::widgets::RunDialog(form);
}

QTextEdit *TfrmAnlalyseTemple::CurrentView() const {
  return pages_->currentIndex() == 1 ? report_ : templet_;
}

void TfrmAnlalyseTemple::InsertDirective(const std::string &directive) {
  // Directives go into the template only, at the caret.
  if (Current().empty() || pages_->currentIndex() != 0)
    return;
  QTextCursor cursor = templet_->textCursor();
  // insertText would replace a selection. Clearing it first keeps the selected text and inserts at
  // the caret.
  cursor.clearSelection();
  cursor.insertText(TempleText(directive));
  templet_->setTextCursor(cursor);
}

bool TfrmAnlalyseTemple::FindNext(const std::string &text, bool fromStart) {
  QTextEdit *view = CurrentView();
  const QTextCursor at = view->textCursor();
  // Going on from the end of the selection steps over the match found last, which would otherwise
  // be found again.
  const int from = fromStart ? 0 : at.selectionEnd();
  const QTextCursor found = FindInDocument(*view->document(), TempleText(text), from, false, false);
  if (found.isNull()) {
    controls::ShowInfo("没有找到:" + text, this);
    return false;
  }
  view->setTextCursor(found);
  return true;
}

// Works on the whole visible page, whatever the caret or selection, so on the report page it
// changes the report and not the template.
int TfrmAnlalyseTemple::ReplaceAll(const std::string &text, const std::string &replacement) {
  const int replaced = ReplaceAllInDocument(*CurrentView()->document(), TempleText(text),
                                            TempleText(replacement), false, false);
  if (replaced == 0)
    controls::ShowInfo("没有找到" + text, this);
  return replaced;
}

} // namespace reports
