/*
 * Edits a task's import mapping texts in tabs and writes them back through files_. The constructor
 * loads files_ and builds just the pages it says to show, so a null widget pointer means that the
 * page is absent; Confirm goes by these pointers to know which texts to copy back. Save then
 * succeeds, returns false or throws, and in the last two cases the dialog stays open so that the
 * text can be corrected.
 */
#include "import/forms/edit_user_table_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "common/system/system_info.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace import {

namespace {

QString EditorText(const char *text) {
  return gbk::ToQString(text);
}

void PlaceCaretOnLine(QPlainTextEdit &memo, int line) {
  const QTextBlock block = memo.document()->findBlockByNumber(line < 0 ? 0 : line);
  if (!block.isValid())
    return;
  QTextCursor cursor(block);
  memo.setTextCursor(cursor);
  memo.setFocus();
}

} // namespace

TfrmEditUserTAble::TfrmEditUserTAble(taskmodel::TTask &task, QWidget *owner)
    : QDialog(owner), files_(task) {
  setWindowTitle(EditorText(EditorCaption));
  tabs_ = new QTabWidget(this);
  // Load has to come before the pages, because the texts set into them below are read out of
  // files_.
  files_.Load();
  if (files_.ShowsUnitMap()) {
    tabs_->addTab(MemoPage(unitMap_, "单位代码对应.info"), EditorText("单位代码对应"));
    unitMap_->setPlainText(gbk::ToQString(files_.UnitMap));
  }
  if (files_.ShowsCounts()) {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    total_ = new QLineEdit(gbk::ToQString(files_.Counts.Total));
    localPositions_ = new QLineEdit(gbk::ToQString(files_.Counts.LocalPositions));
    allColumns_ = new QCheckBox(EditorText("GCRS导入所有列数据"));
    allColumns_->setChecked(files_.Counts.ImportAllColumns);
    layout->addWidget(new QLabel(EditorText("指标数：")));
    layout->addWidget(total_);
    layout->addWidget(new QLabel(EditorText("地税指标位置：")));
    layout->addWidget(localPositions_);
    layout->addWidget(
        new QLabel(EditorText("请输入地税指标所在序号，序号与序号之间用“,”分隔。如：1,5,6,8")));
    layout->addWidget(allColumns_);
    layout->addStretch();
    tabs_->addTab(page, EditorText("上报指标个数"));
  }
  if (files_.ShowsReportTables()) {
    QWidget *page = MemoPage(reportTable_, "报表对应.info");
    lineLabel_ = new QLabel(page);
    page->layout()->addWidget(lineLabel_);
    reportTable_->setPlainText(gbk::ToQString(files_.ReportTable));
    connect(reportTable_, &QPlainTextEdit::cursorPositionChanged, this,
            &TfrmEditUserTAble::ShowReportTableLine);
    // The signal was connected after the text was set, so the label gets its first number from
    // this direct call.
    ShowReportTableLine();
    tabs_->addTab(page, EditorText("报表对应"));
    tabs_->addTab(MemoPage(ctais_, "CTAIS报表对应.info"), EditorText("CTAIS报表对应"));
    ctais_->setPlainText(gbk::ToQString(files_.CtaisTable));
  }
  auto *ok = new QPushButton(EditorText("确定"));
  auto *cancel = new QPushButton(EditorText("取消"));
  connect(ok, &QPushButton::clicked, this, &TfrmEditUserTAble::Confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);
  resize(560, 420);
}

// Builds a page with an optional read-only explanation above an editable memo, and hands the memo
// back through the reference. An info file that is missing or cannot be read just leaves the
// explanation out. The page has no parent until addTab takes it over.
QWidget *TfrmEditUserTAble::MemoPage(QPlainTextEdit *&memo, const char *infoFile) {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  const std::string info =
      common::system::GetProgramDir() + "importdata\\info\\" + std::string(infoFile);
  if (const std::optional<std::string> text =
          fs::FileExists(info) ? fs::ReadFile(info) : std::nullopt) {
    auto *explanation = new QPlainTextEdit(gbk::ToQString(*text));
    explanation->setReadOnly(true);
    explanation->setMaximumHeight(90);
    layout->addWidget(explanation);
  }
  memo = new QPlainTextEdit;
  memo->installEventFilter(this);
  layout->addWidget(memo);
  return page;
}

// Sees the key presses of the memos before they do. A true result swallows the key, so a blank
// typed in the unit map arrives as a TAB, and a blank or TAB typed in the report table has no
// effect.
bool TfrmEditUserTAble::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    // In the unit map a blank separates the two codes as a TAB does; the
    // report table's names hold neither.
    if (watched == unitMap_ && key == Qt::Key_Space) {
      unitMap_->insertPlainText(QStringLiteral("\t"));
      return true;
    }
    if (watched == reportTable_ && (key == Qt::Key_Space || key == Qt::Key_Tab))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmEditUserTAble::ShowReportTableLine() {
  if (lineLabel_ && reportTable_)
    lineLabel_->setText(EditorText("行:") +
                        QString::number(reportTable_->textCursor().blockNumber() + 1));
}

void TfrmEditUserTAble::Confirm() {
  // For a page that was not built, files_ keeps what Load put there. ctais_ needs no test of its
  // own because it is created together with reportTable_.
  if (unitMap_)
    files_.UnitMap = gbk::FromQString(unitMap_->toPlainText());
  if (reportTable_) {
    files_.ReportTable = gbk::FromQString(reportTable_->toPlainText());
    files_.CtaisTable = gbk::FromQString(ctais_->toPlainText());
  }
  if (total_) {
    files_.Counts.Total = gbk::FromQString(total_->text());
    files_.Counts.LocalPositions = gbk::FromQString(localPositions_->text());
    files_.Counts.ImportAllColumns = allColumns_->isChecked();
  }
  const auto ask = [this](const std::string &text) {
    return common::widgets::ShowMessageBox(text, "错误！", lib::MB_YESNO, this) == lib::IDYES;
  };
  try {
    // Save puts its question through ask, which gives true for Yes. On a false result the CTAIS
    // tab comes forward with the caret on FaultLine, ready for the user to correct the line and
    // confirm again.
    if (!files_.Save(ask)) {
      tabs_->setCurrentWidget(ctais_->parentWidget());
      PlaceCaretOnLine(*ctais_, files_.FaultLine);
      return;
    }
  } catch (const rtl::Exception &e) {
    // A FaultLine below 0 names no line, and the caret then stays put. It is moved before the
    // message box opens, not after it is closed.
    if (reportTable_ && files_.FaultLine >= 0)
      PlaceCaretOnLine(*reportTable_, files_.FaultLine);
    controls::ShowError(e.Message, this);
    return;
  }
  accept();
}

// The dialog's result is not needed, since Confirm has already saved the texts when it closes the
// window.
void EditCtaisMapping(taskmodel::TTask &task, QWidget *owner) {
  TfrmEditUserTAble form(task, owner);
  common::widgets::RunDialog(form);
}

} // namespace import
