/*
 * Puts formula lines into a text memo, colours and numbers them, and hands them back only after a
 * check without problems. ShowFormulaTextEditor loads the lines through SetLines and runs the
 * dialog; closing a changed editor leads to CloseQuery, where a yes runs CheckAll and sets the
 * accepted result. CheckAll fills both the error list and check_, so an entry's row is also its
 * index in check_.Errors, and choosing an entry paints its lines red. Find and replace share
 * lastSearch_ and lastOptions_, which find next reads again. loading_ keeps texts set by the code
 * from counting as edits.
 */
#include "designer/formula/forms/formula_text_editor.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>

#include "calc/views/formula_edit_tokens.h"
#include "common/files/temp_folders.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"

namespace designer::formula::forms {

namespace {

QString EditorText(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

// Tokens of each formula line coloured as the formula box colours them;
// comments grey.
class TFormulaLineColours : public QSyntaxHighlighter {
public:
  // The document becomes the highlighter's parent and owner, which is why the memo creates it with
  // a bare new and keeps no pointer.
  explicit TFormulaLineColours(QTextDocument *document) : QSyntaxHighlighter(document) {}

protected:
  // Qt calls this again for each changed line. The name and the '=' stay uncoloured, since
  // scanning starts behind the first '='; a line without one is scanned from its start.
  void highlightBlock(const QString &text) override {
    const std::string line = gbk::FromQString(text);
    if (rtl::Trim(line).compare(0, 2, "//") == 0) {
      setFormat(0, static_cast<int>(text.size()), QColor(Qt::darkGray));
      return;
    }
    // A byte search for '=' (0x3D) cannot hit half of a Chinese character, because GBK trail bytes
    // start at 0x40. For "合计=B2" the '=' is at byte 4, so from is 5 and the scanner gets "B2".
    const std::size_t eq = line.find('=');
    const int from = eq == std::string::npos ? 0 : static_cast<int>(eq + 1);
    for (const calc::TTokenItem &item : calc::ScanFormulaTokens(line.substr(from))) {
      QColor colour;
      switch (calc::StyleOfToken(item)) {
      case calc::TTokenStyle::Digit:
        colour = Qt::darkGreen;
        break;
      case calc::TTokenStyle::Text:
        colour = Qt::blue;
        break;
      case calc::TTokenStyle::Function:
        colour = Qt::darkBlue;
        break;
      case calc::TTokenStyle::Operator:
        colour = Qt::red;
        break;
      default:
        // Token kinds without a colour of their own keep the memo's default format.
        continue;
      }
      // Token offsets are GBK bytes: count the characters before them.
      const int start = static_cast<int>(EditorText(line.substr(0, from + item.Start)).size());
      // In "合计=B2" a token at offset 0 has five bytes before it but only three characters, so its
      // colour starts at column 3. The length is converted in the same way, because setFormat
      // counts characters.
      setFormat(start, static_cast<int>(EditorText(item.Text).size()), colour);
    }
  }
};

// The strip of line numbers. firstVisibleBlock and the block geometry are protected members of
// QPlainTextEdit, so the paint event is passed on to the memo, which is also the parent that
// deletes this widget.
class TGutter : public QWidget {
public:
  explicit TGutter(TFormulaMemo *memo) : QWidget(memo), memo_(memo) {}
  QSize sizeHint() const override { return {memo_->GutterWidth(), 0}; }

protected:
  void paintEvent(QPaintEvent *event) override { memo_->PaintGutter(event); }

private:
  TFormulaMemo *memo_;
};

// Returns an empty string on cancel, which the callers take as no file chosen. Opening accepts
// only existing files; saving accepts a new name and adds "txt" when the name has no suffix.
std::string ChooseFormulaFile(QWidget *owner, bool save) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(EditorText(FormulaListFilter));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::string();
  return fs::FromNative(dialog.selectedFiles().first().toUtf8().toStdString());
}

// SelectedOnly and FromCaret have no flag in Qt; SearchOnce turns them into a start position and a
// test of the match.
QTextDocument::FindFlags FindFlagsOf(const TSearchOptions &options) {
  QTextDocument::FindFlags flags;
  if (options.CaseSensitive)
    flags |= QTextDocument::FindCaseSensitively;
  if (options.WholeWords)
    flags |= QTextDocument::FindWholeWords;
  if (options.Backwards)
    flags |= QTextDocument::FindBackward;
  return flags;
}

// The separator stands between lines and not after the last, so three lines make three blocks in
// the memo and Lines() gives back the same count.
QString JoinLines(const std::vector<std::string> &lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? "\n" : "") + lines[i];
  return EditorText(text);
}

} // namespace

// --- TFormulaMemo -----------------------------------------------------------------------

TFormulaMemo::TFormulaMemo(QWidget *parent) : QPlainTextEdit(parent), gutter_(new TGutter(this)) {
  // Without wrapping each block takes one row on screen, so a line number belongs to exactly one
  // row.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  new TFormulaLineColours(document());
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
  // Scrolling moves the gutter's pixels by the same distance; any other update repaints only the
  // strip beside the changed text.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
    if (dy)
      gutter_->scroll(0, dy);
    else
      gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  });
  setViewportMargins(GutterWidth(), 0, 0, 0);
}

// Room for at least three digits, so the text does not shift while a short list grows. With a
// digit 7 pixels wide the result is 31 up to 999 lines and 38 from 1000.
int TFormulaMemo::GutterWidth() const {
  const int digits = static_cast<int>(QString::number(std::max(1, blockCount())).size());
  return 10 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

// Qt also calls this when the viewport is resized, so a margin changed for a longer number brings
// the gutter to its new width.
void TFormulaMemo::resizeEvent(QResizeEvent *event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), GutterWidth(), area.height());
}

// Walks the blocks from the first visible one down to the lower edge of the area to repaint.
// Positions in the memo's viewport serve unchanged in the gutter, since both begin at the same
// height.
void TFormulaMemo::PaintGutter(QPaintEvent *event) {
  QPainter painter(gutter_);
  painter.fillRect(event->rect(), QColor(0xF0, 0xF0, 0xF0));
  QTextBlock block = firstVisibleBlock();
  int top = static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = static_cast<int>(blockBoundingRect(block).height());
    if (block.isVisible())
      painter.drawText(0, top, gutter_->width() - 4, height, Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(block.blockNumber() + 1));
    block = block.next();
    top += height;
  }
}

// Each call replaces the former marks, so an empty list clears them. Line numbers without a block,
// such as 0 or one past the end, are skipped.
void TFormulaMemo::SetRedLines(const std::vector<int> &lines) {
  QList<QTextEdit::ExtraSelection> marks;
  for (const int line : lines) {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (!block.isValid())
      continue;
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(block);
    mark.format.setBackground(Qt::red);
    // Takes effect because the cursor has no selection; the background then covers the whole row
    // and not only its characters.
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    marks.push_back(mark);
  }
  setExtraSelections(marks);
}

// On an empty line Delete removes the break before it, so the caret lands at the end of the line
// above. With a modifier or a selection the key keeps its usual meaning.
void TFormulaMemo::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
      textCursor().block().text().isEmpty() && !textCursor().hasSelection()) {
    textCursor().deletePreviousChar();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// --- TfrmEditorSearch -------------------------------------------------------------------

TfrmEditorSearch::TfrmEditorSearch(bool replace, QWidget *parent) : QDialog(parent) {
  setObjectName(replace ? QStringLiteral("TfrmEditorReplace") : QStringLiteral("TfrmEditorSearch"));
  setWindowTitle(EditorText(replace ? "替换" : "查找"));
  auto *layout = new QVBoxLayout(this);
  auto *texts = new QGridLayout;
  texts->addWidget(new QLabel(EditorText("查找内容:"), this), 0, 0);
  SearchText = new QComboBox(this);
  SearchText->setEditable(true);
  SearchText->setMinimumWidth(240);
  texts->addWidget(SearchText, 0, 1);
  // ReplaceText stays null in the find dialog; Remember tests for that, and cmdReplace reads it
  // only from the dialog built with replace.
  if (replace) {
    texts->addWidget(new QLabel(EditorText("替换为:"), this), 1, 0);
    ReplaceText = new QComboBox(this);
    ReplaceText->setEditable(true);
    texts->addWidget(ReplaceText, 1, 1);
  }
  layout->addLayout(texts);
  auto *boxes = new QHBoxLayout;
  auto *options = new QGroupBox(EditorText("选项"), this);
  auto *optionLayout = new QVBoxLayout(options);
  CaseSensitive = new QCheckBox(EditorText("大小写敏感(C&)"), options);
  WholeWords = new QCheckBox(EditorText("全字匹配(&W)"), options);
  SelectedOnly = new QCheckBox(EditorText("在选择的文本中查找(&S)"), options);
  FromCaret = new QCheckBox(EditorText("从光标处开始( &c)"), options);
  for (QCheckBox *box : {CaseSensitive, WholeWords, SelectedOnly, FromCaret})
    optionLayout->addWidget(box);
  auto *direction = new QGroupBox(EditorText("方向"), this);
  auto *directionLayout = new QVBoxLayout(direction);
  Forward = new QRadioButton(EditorText("向前(&F)"), direction);
  Backward = new QRadioButton(EditorText("向后(&B)"), direction);
  // The two radio buttons share a parent and exclude each other, so Options only has to read
  // Backward.
  Forward->setChecked(true);
  directionLayout->addWidget(Forward);
  directionLayout->addWidget(Backward);
  boxes->addWidget(options);
  boxes->addWidget(direction);
  layout->addLayout(boxes);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *ok = new QPushButton(EditorText("确定"), this);
  auto *cancel = new QPushButton(EditorText("取消"), this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The values fill TSearchOptions by position, so their order must match the struct: Backwards
// comes before FromCaret.
TSearchOptions TfrmEditorSearch::Options() const {
  return {CaseSensitive->isChecked(), WholeWords->isChecked(), SelectedOnly->isChecked(),
          Backward->isChecked(), FromCaret->isChecked()};
}

// Removing an equal entry first keeps each text once in its history: with A, B in the list and B
// searched, it becomes B, A. Empty texts are not kept.
void TfrmEditorSearch::Remember() {
  for (QComboBox *box : {SearchText, ReplaceText}) {
    if (box == nullptr || box->currentText().isEmpty())
      continue;
    // Copied before removeItem, which can change the edit text when it removes the current entry.
    const QString text = box->currentText();
    const int at = box->findText(text);
    if (at >= 0)
      box->removeItem(at);
    box->insertItem(0, text);
    box->setCurrentIndex(0);
  }
}

// --- TfrmEditorConfirmReplace -----------------------------------------------------------

TfrmEditorConfirmReplace::TfrmEditorConfirmReplace(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfrmEditorConfirmReplace"));
  setWindowTitle(EditorText("确认替换"));
  auto *layout = new QVBoxLayout(this);
  Question = new QLabel(this);
  layout->addWidget(Question);
  auto *buttons = new QHBoxLayout;
  const char *captions[] = {"是的(&Y)", "不(&N)", "全部替换(&A)", "取消"};
  // Answers in the order of the captions above; ReplaceAll reads this number and not the dialog's
  // result.
  const int answers[] = {0, 1, 2, -1};
  for (int i = 0; i < 4; ++i) {
    auto *button = new QPushButton(EditorText(captions[i]), this);
    buttons->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, answer = answers[i]] {
      Answer = answer;
      answer < 0 ? reject() : accept();
    });
  }
  layout->addLayout(buttons);
}

// Must run before each showing, because the dialog is reused. The reset to -1 makes closing the
// window without a button count as cancel.
void TfrmEditorConfirmReplace::Ask(const std::string &found) {
  Answer = -1;
  Question->setText(EditorText("要替换 \"" + found + "\" 吗?"));
}

// --- Tfrmeditexps -----------------------------------------------------------------------

Tfrmeditexps::Tfrmeditexps(const std::string &caption, TFormulaLineChecker checker, QWidget *parent)
    : QDialog(parent), checker_(std::move(checker)) {
  setObjectName(QStringLiteral("Tfrmeditexps"));
  setWindowTitle(EditorText(caption));
  resize(640, 460);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *menus = new QMenuBar(this);
  layout->setMenuBar(menus);
  splitter_ = new QSplitter(Qt::Vertical, this);
  memo_ = new TFormulaMemo(splitter_);
  errors_ = new QListWidget(splitter_);
  // Hidden until a check finds problems, so the memo has the whole height at first.
  errors_->hide();
  layout->addWidget(splitter_);

  const auto add = [this](QMenu *menu, const char *text, const QKeySequence &keys, auto slot) {
    QAction *action = menu->addAction(EditorText(text));
    if (!keys.isEmpty())
      action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  QMenu *file = menus->addMenu(EditorText("文件"));
  add(file, "导入公式(&i)", {}, [this] { cmdInPut(); });
  add(file, "导出公式(&o)", {}, [this] { cmdOutPut(); });
  add(file, "清除公式(&q)", {}, [this] { cmdRemoveAll(); });
  add(file, "语法检查", QKeySequence(Qt::CTRL | Qt::Key_F9), [this] { cmdCheck(); });
  file->addSeparator();
  // close() goes through closeEvent, so leaving by the menu asks the same question as the window's
  // close button.
  add(file, "退出(&e)", {}, [this] { close(); });
  QMenu *edit = menus->addMenu(EditorText("编辑"));
  add(edit, "复制(&c)", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { memo_->copy(); });
  add(edit, "粘贴(&v)", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { memo_->paste(); });
  add(edit, "剪切(&x)", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { memo_->cut(); });
  add(edit, "删除(&d)", QKeySequence(Qt::CTRL | Qt::Key_D),
      [this] { memo_->textCursor().removeSelectedText(); });
  edit->addSeparator();
  add(edit, "撤销(&z)", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { memo_->undo(); });
  add(edit, "恢复(&h)", QKeySequence(Qt::CTRL | Qt::Key_H), [this] { memo_->redo(); });
  add(edit, "全选(&a)", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { memo_->selectAll(); });
  edit->addSeparator();
  add(edit, "查找(&f)", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { cmdFind(); });
  add(edit, "替换(&f)", QKeySequence(Qt::CTRL | Qt::Key_R), [this] { cmdReplace(); });
  add(edit, "查找下一个(&n)", QKeySequence(Qt::Key_F3), [this] { cmdFindNext(); });
  // The memo's own shortcuts would shadow the menu's.
  for (QAction *action : menus->actions())
    for (QAction *item : action->menu()->actions())
      item->setShortcutContext(Qt::WindowShortcut);

  // Both dialogs live as long as the editor, so their histories and options last from one search
  // to the next.
  search_ = new TfrmEditorSearch(false, this);
  replace_ = new TfrmEditorSearch(true, this);
  connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_)
      modified_ = true;
  });
  connect(errors_, &QListWidget::currentRowChanged, this, &Tfrmeditexps::ShowErrorEntry);
}

// The flag covers the textChanged signal that setPlainText sends, and modified_ is cleared as
// well, so a freshly loaded editor closes without a question.
void Tfrmeditexps::SetLines(const std::vector<std::string> &lines) {
  loading_ = true;
  memo_->setPlainText(JoinLines(lines));
  loading_ = false;
  modified_ = false;
}

// A text document has at least one block, so an emptied memo gives one empty line and not an empty
// list.
std::vector<std::string> Tfrmeditexps::Lines() const {
  std::vector<std::string> lines;
  for (QTextBlock block = memo_->document()->begin(); block.isValid(); block = block.next())
    lines.push_back(gbk::FromQString(block.text()));
  return lines;
}

// The result is true when there are problems. check_ is replaced before the entries are added,
// which keeps row i of the list equal to check_.Errors[i].
bool Tfrmeditexps::CheckAll() {
  errors_->clear();
  memo_->SetRedLines({});
  check_ = CheckFormulaLines(Lines(), checker_);
  for (const TFormulaLineError &error : check_.Errors)
    errors_->addItem(EditorText(error.DisplayText()));
  return check_.Problems;
}

// Expects the list as CheckAll has just filled it. A height of 460 is split into 345 for the memo
// and 115 for the errors.
void Tfrmeditexps::ShowErrors() {
  errors_->show();
  const int height = splitter_->height();
  splitter_->setSizes({height * 3 / 4, height - height * 3 / 4});
  int widest = 0;
  for (int i = 0; i < errors_->count(); ++i)
    widest = std::max(widest, errors_->fontMetrics().horizontalAdvance(errors_->item(i)->text()));
  errors_->setMinimumWidth(std::min(widest, 200));
  // CheckAll left no current row, so choosing row 0 sends the signal that paints the first error's
  // lines.
  errors_->setCurrentRow(0);
  memo_->setFocus();
}

// Clearing the list can report row -1, which takes the marks away.
void Tfrmeditexps::ShowErrorEntry(int row) {
  if (row < 0 || row >= static_cast<int>(check_.Errors.size())) {
    memo_->SetRedLines({});
    return;
  }
  memo_->SetRedLines(check_.Errors[static_cast<std::size_t>(row)].Lines);
}

void Tfrmeditexps::cmdCheck() {
  if (CheckAll()) {
    ShowErrors();
    return;
  }
  designer::common::ShowInfoTopmost(FormulaCheckPassedText, "提示");
  errors_->hide();
}

void Tfrmeditexps::cmdRemoveAll() {
  const std::vector<std::string> lines = RemoveFormulaParts(Lines());
  // One edit, so that undo brings the formulas back.
  QTextCursor cursor(memo_->document());
  cursor.select(QTextCursor::Document);
  cursor.insertText(JoinLines(lines));
  // The entries refer to lines that have just been rewritten, so the list and the marks go too.
  errors_->clear();
  errors_->hide();
  memo_->SetRedLines({});
  modified_ = true;
}

// The file is read completely before the memo is touched, so a load error leaves the text as it
// was. The guarded load hides the change from the textChanged handler, so modified_ is set by
// hand.
void Tfrmeditexps::cmdInPut() {
  const std::string path = ChooseFormulaFile(this, false);
  if (path.empty())
    return;
  rtl::TStringList file;
  try {
    file.LoadFromFile(path);
  } catch (const rtl::Exception &error) {
    designer::common::ShowErrorTopmost(error.Message);
    return;
  }
  std::vector<std::string> lines;
  for (int i = 0; i < file.Count(); ++i)
    lines.push_back(file[i]);
  loading_ = true;
  memo_->setPlainText(JoinLines(lines));
  loading_ = false;
  modified_ = true;
}

// A list with problems can still be exported, but only after a yes; the errors are shown whichever
// answer comes. The memo's lines are written as they stand, without trimming.
void Tfrmeditexps::cmdOutPut() {
  const std::string path = ChooseFormulaFile(this, true);
  if (path.empty())
    return;
  if (CheckAll()) {
    const int answer =
        designer::common::AskTopmost("编辑框中有错误的公式存在\r\n是否继续导出?", "提示",
                                     lib::MB_YESNO | lib::MB_ICONQUESTION, this);
    ShowErrors();
    if (answer != lib::IDYES)
      return;
  }
  rtl::TStringList file;
  for (const std::string &line : Lines())
    file.Add(line);
  try {
    file.SaveToFile(path);
  } catch (const rtl::Exception &error) {
    designer::common::ShowErrorTopmost(error.Message);
  }
}

// Seeds the search text from a selection within one line, or else from the word at the caret. Qt
// marks a line break in selectedText with the paragraph separator, and a selection holding one
// gives an empty seed.
bool Tfrmeditexps::AskSearch(TfrmEditorSearch &dialog) {
  QTextCursor cursor = memo_->textCursor();
  QString seed;
  if (cursor.hasSelection()) {
    const QString selected = cursor.selectedText();
    if (!selected.contains(QChar::ParagraphSeparator))
      seed = selected;
  } else {
    // Works on a copy of the cursor, so the memo's own selection does not change.
    cursor.select(QTextCursor::WordUnderCursor);
    seed = cursor.selectedText();
  }
  dialog.SearchText->setEditText(seed);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  dialog.Remember();
  lastSearch_ = gbk::FromQString(dialog.SearchText->currentText());
  lastOptions_ = dialog.Options();
  return !lastSearch_.empty();
}

void Tfrmeditexps::cmdFind() {
  if (AskSearch(*search_))
    SearchOnce(lastSearch_, lastOptions_);
}

// AskSearch has to come first: it stores the text and options that ReplaceAll is given.
void Tfrmeditexps::cmdReplace() {
  if (AskSearch(*replace_))
    ReplaceAll(lastSearch_, gbk::FromQString(replace_->ReplaceText->currentText()), lastOptions_);
}

void Tfrmeditexps::cmdFindNext() {
  if (lastSearch_.empty()) {
    designer::common::ShowInfoTopmost(EmptySearchText, FormulaEditorCaption);
    return;
  }
  // Changes a copy only. Without FromCaret a search of the whole text would find the first match
  // each time.
  TSearchOptions options = lastOptions_;
  options.FromCaret = true;
  SearchOnce(lastSearch_, options);
}

// Without FromCaret or SelectedOnly the search starts at the document's beginning, or at its end
// when going backwards. From the caret, Qt starts behind the selection, or before it when going
// backwards, so a match that is still selected is not found again.
bool Tfrmeditexps::SearchOnce(const std::string &text, const TSearchOptions &options) {
  const QTextDocument::FindFlags flags = FindFlagsOf(options);
  QTextCursor from = memo_->textCursor();
  const int selStart = from.selectionStart(), selEnd = from.selectionEnd();
  if (!options.FromCaret && !options.SelectedOnly) {
    from = QTextCursor(memo_->document());
    if (options.Backwards)
      from.movePosition(QTextCursor::End);
  } else if (options.SelectedOnly) {
    from.setPosition(options.Backwards ? selEnd : selStart);
  }
  QTextCursor found = memo_->document()->find(EditorText(text), from, flags);
  // Qt searches on past the selection, so a match that leaves it is dropped afterwards: with 10 to
  // 20 selected, a match from 18 to 22 counts as not found.
  if (!found.isNull() && options.SelectedOnly &&
      (found.selectionStart() < selStart || found.selectionEnd() > selEnd))
    found = QTextCursor();
  if (found.isNull()) {
    QApplication::beep();
    QTextCursor collapsed = memo_->textCursor();
    collapsed.setPosition(options.Backwards ? collapsed.selectionStart()
                                            : collapsed.selectionEnd());
    memo_->setTextCursor(collapsed);
    designer::common::ShowInfoTopmost(NotFoundText + text, FormulaEditorCaption);
    return false;
  }
  memo_->setTextCursor(found);
  return true;
}

// Goes through the matches in one direction without wrapping round and returns how many were
// replaced. Each path that goes on moves the start past the match, otherwise the loop would find
// it again.
int Tfrmeditexps::ReplaceAll(const std::string &text, const std::string &by,
                             const TSearchOptions &options) {
  TSearchOptions step = options;
  const QTextDocument::FindFlags flags = FindFlagsOf(options);
  QTextCursor at = memo_->textCursor();
  if (!step.FromCaret) {
    at = QTextCursor(memo_->document());
    if (options.Backwards)
      at.movePosition(QTextCursor::End);
  }
  int replaced = 0;
  bool askEach = true;
  QTextCursor edit(memo_->document());
  // One edit block around the loop makes all replacements a single undo step.
  edit.beginEditBlock();
  for (;;) {
    QTextCursor found = memo_->document()->find(EditorText(text), at, flags);
    if (found.isNull())
      break;
    const std::string foundText = gbk::FromQString(found.selectedText());
    at = found;
    // A match that already reads like the replacement is passed over without a question and not
    // counted, as when a search that ignores case replaces "sum" by "SUM" and meets "SUM".
    if (foundText == by) {
      at.setPosition(options.Backwards ? found.selectionStart() : found.selectionEnd());
      continue;
    }
    if (askEach) {
      memo_->setTextCursor(found);
      if (confirm_ == nullptr)
        confirm_ = new TfrmEditorConfirmReplace(this);
      confirm_->Ask(foundText);
      // Beside the text: below its line, or above it low in the memo.
      const QRect line = memo_->cursorRect(found);
      const QPoint place = memo_->viewport()->mapToGlobal(line.topLeft());
      // In a viewport 300 high, a line that starts lower than 200 gets the question above it, so
      // the match stays visible.
      const int y = line.top() > memo_->viewport()->height() * 2 / 3
                        ? place.y() - confirm_->sizeHint().height() - 4
                        : place.y() + line.height() + 4;
      confirm_->move(place.x(), y);
      ::common::widgets::RunDialog(*confirm_);
      // Cancel ends the run but keeps the replacements already made.
      if (confirm_->Answer < 0)
        break;
      if (confirm_->Answer == 1) {
        at.setPosition(options.Backwards ? found.selectionStart() : found.selectionEnd());
        continue;
      }
      // This match is replaced as well; the ones after it are replaced without a question.
      if (confirm_->Answer == 2)
        askEach = false;
    }
    found.insertText(EditorText(by));
    ++replaced;
    // insertText leaves the cursor behind the new text, so replacing "A" by "AA" does not match
    // its own result. Going backwards, the start returns to the beginning of the new text: two
    // characters ending at 12 put it at 10.
    at = found;
    if (options.Backwards)
      at.setPosition(found.position() - static_cast<int>(EditorText(by).size()));
  }
  edit.endEditBlock();
  if (replaced == 0 && askEach)
    QApplication::beep();
  return replaced;
}

// Tells whether the dialog may close. The callers set Rejected beforehand, so a no or an unchanged
// text closes as rejected; only a yes followed by a check without problems changes the result to
// Accepted.
bool Tfrmeditexps::CloseQuery() {
  if (!modified_)
    return true;
  const int answer = designer::common::AskTopmost(FormulaTextModifiedText, "确定",
                                                  lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, this);
  if (answer == lib::IDNO)
    return true;
  if (answer != lib::IDYES)
    return false;
  if (CheckAll()) {
    ShowErrors();
    designer::common::ShowErrorTopmost(FormulaCheckFailedText);
    memo_->setFocus();
    return false;
  }
  setResult(QDialog::Accepted);
  return true;
}

void Tfrmeditexps::closeEvent(QCloseEvent *event) {
  // A close event that arrives while done runs is let through without asking again.
  if (closing_) {
    event->accept();
    return;
  }
  setResult(QDialog::Rejected);
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  closing_ = true;
  done(result());
  closing_ = false;
  event->accept();
}

// Escape comes here. Despite the name the dialog can end as accepted, since CloseQuery may have
// set that result.
void Tfrmeditexps::reject() {
  setResult(QDialog::Rejected);
  if (!CloseQuery())
    return;
  done(result());
}

bool ShowFormulaTextEditor(const std::string &caption, std::vector<std::string> &lines,
                           const TFormulaLineChecker &checker, QWidget *parent) {
  Tfrmeditexps editor(caption, checker, parent);
  editor.SetLines(lines);
  if (::common::widgets::RunDialog(editor) != QDialog::Accepted)
    return false;
  lines.clear();
  for (const std::string &line : editor.Lines())
    lines.push_back(rtl::Trim(line));
  return true;
}

// One object builds, checks and applies the lines, and the checker holds a reference to it, so it
// has to live until the dialog has closed. Lines that Apply kept are reported, and the call still
// returns true.
bool EditSheetFormulasAsText(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             const std::vector<std::string> &cellNames, QWidget *parent) {
  TTextEditExp edit(compiler, sheet, cellNames);
  std::vector<std::string> lines = edit.BuildLines();
  const std::string leftover = ::common::GetTempDir() + sheet.Name + ".tmp";
  if (fs::FileExists(leftover))
    fs::DeleteFile(leftover);
  if (!ShowFormulaTextEditor(
          FormulaEditorCaption, lines, [&edit](const std::string &line) { edit.CheckLine(line); },
          parent))
    return false;
  const std::vector<int> kept = edit.Apply(lines);
  if (!kept.empty())
    designer::common::ShowErrorTopmost(KeptFormulasText(kept));
  return true;
}

} // namespace designer::formula::forms
