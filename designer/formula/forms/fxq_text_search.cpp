/*
 * Searches and replaces text in a plain-text memo, using the memo's own caret and selection as the
 * only search state. FindNextInMemo selects a hit, ReplaceInMemo overwrites the selected hit, and
 * the dialog's buttons repeat these steps on the memo given to Start. Until Start has been called
 * the buttons do nothing. A separate helper ties the scroll bars of two memos together.
 */
#include "designer/formula/forms/fxq_text_search.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::formula::forms {

namespace {

// An empty search text never matches, although an empty selection would compare equal to it.
bool SelectionIs(const QPlainTextEdit &memo, const QString &text) {
  return !text.isEmpty() &&
         memo.textCursor().selectedText().compare(text, Qt::CaseInsensitive) == 0;
}

} // namespace

bool FindNextInMemo(QPlainTextEdit &memo, const QString &text, bool matchCase) {
  QTextCursor cursor = memo.textCursor();
  // Starting behind a selected hit keeps the search from finding it again. For "ab" in "abxab"
  // with the caret at 0, the first call selects 0 to 2, the second starts at 2 and selects 3 to 5,
  // and the third starts at 5 and finds nothing.
  const int from = SelectionIs(memo, text) ? cursor.selectionEnd() : cursor.position();
  const int at = text.isEmpty()
                     ? -1
                     : memo.toPlainText().indexOf(
                           text, from, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
  if (at < 0) {
    // The caret goes back to the start, so the next call searches the whole text again.
    cursor.setPosition(0);
    memo.setTextCursor(cursor);
    return false;
  }
  cursor.setPosition(at);
  // The anchor stays at the start of the hit and the caret moves to its end, which makes the hit
  // the selection that ReplaceInMemo expects.
  cursor.setPosition(at + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
  memo.setTextCursor(cursor);
  memo.setFocus();
  return true;
}

bool ReplaceInMemo(QPlainTextEdit &memo, const QString &text, const QString &by, bool matchCase) {
  if (!SelectionIs(memo, text) && !FindNextInMemo(memo, text, matchCase))
    return false;
  QTextCursor cursor = memo.textCursor();
  // Replaces the selection and leaves the caret behind the new text. The next search therefore
  // skips it: replacing "a" by "aa" in "ba" continues at 3 and does not hit its own result.
  cursor.insertText(by);
  memo.setTextCursor(cursor);
  return true;
}

void LinkMemoScrolling(QPlainTextEdit &first, QPlainTextEdit &second) {
  // Setting the value it has already sends nothing, so the pass stops at
  // the other memo.
  QScrollBar *a = first.verticalScrollBar(), *b = second.verticalScrollBar();
  QObject::connect(a, &QScrollBar::valueChanged, b, [b](int value) {
    if (b->value() != value)
      b->setValue(value);
  });
  QObject::connect(b, &QScrollBar::valueChanged, a, [a](int value) {
    if (a->value() != value)
      a->setValue(value);
  });
}

TFxqReplaceDialog::TFxqReplaceDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(gbk::ToQString("替换"));
  FindEdit = new QLineEdit(this);
  ReplaceEdit = new QLineEdit(this);
  MatchCase = new QCheckBox(gbk::ToQString("区分大小写"), this);
  FindButton = new QPushButton(gbk::ToQString("查找下一个"), this);
  ReplaceButton = new QPushButton(gbk::ToQString("替换"), this);
  ReplaceAllButton = new QPushButton(gbk::ToQString("全部替换"), this);
  auto *closeButton = new QPushButton(gbk::ToQString("取消"), this);
  auto *fields = new QFormLayout;
  fields->addRow(gbk::ToQString("查找内容:"), FindEdit);
  fields->addRow(gbk::ToQString("替换为:"), ReplaceEdit);
  fields->addRow(MatchCase);
  auto *buttons = new QVBoxLayout;
  for (QPushButton *button : {FindButton, ReplaceButton, ReplaceAllButton, closeButton})
    buttons->addWidget(button);
  buttons->addStretch();
  auto *layout = new QHBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  FindButton->setDefault(true);
  connect(FindButton, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(ReplaceButton, &QPushButton::clicked, this, [this] { Replace(); });
  connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { ReplaceAll(); });
  // Only closes the window; replacements already made stay in the memo.
  connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
}

void TFxqReplaceDialog::Start(QPlainTextEdit &memo) {
  memo_ = &memo;
  QTextCursor cursor = memo.textCursor();
  cursor.setPosition(0);
  memo.setTextCursor(cursor);
}

void TFxqReplaceDialog::SearchDone() {
  ::common::widgets::ShowMessageBox(SearchDoneText, "", lib::MB_OK | lib::MB_ICONINFORMATION, this);
}

void TFxqReplaceDialog::FindNext() {
  if (memo_ && !FindNextInMemo(*memo_, FindEdit->text(), MatchCase->isChecked()))
    SearchDone();
}

// Replaces one hit per call and does not select the following one; the next call looks for it.
void TFxqReplaceDialog::Replace() {
  if (!memo_)
    return;
  if (!ReplaceInMemo(*memo_, FindEdit->text(), ReplaceEdit->text(), MatchCase->isChecked())) {
    SearchDone();
    return;
  }
  if (Replaced)
    Replaced();
}

void TFxqReplaceDialog::ReplaceAll() {
  if (!memo_)
    return;
  // Runs from the caret to the end, so hits before the caret are left alone. It ends because each
  // search starts behind the last inserted text; an empty search text ends it at once.
  while (ReplaceInMemo(*memo_, FindEdit->text(), ReplaceEdit->text(), MatchCase->isChecked())) {
    if (Replaced)
      Replaced();
    QApplication::processEvents();
  }
  SearchDone();
}

} // namespace designer::formula::forms
