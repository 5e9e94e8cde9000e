/*
 * Provides a one-line formula editor that colours tokens, lights up the bracket pair at the caret
 * and shows hints as tooltips. The formula scanner works on GBK bytes while Qt counts characters,
 * so text is converted to GBK, scanned, and the byte offsets are mapped back through
 * GbkCharPositions. Token colours are shared between the highlighter, which reads them through the
 * editor, and the bracket marking, which is rebuilt after each text, caret or colour change.
 * Callers outside exchange GBK strings and byte offsets for the caret.
 */
#include "calc/forms/exp_edit.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QToolTip>

#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"

namespace calc::forms {

namespace {

constexpr int kTokenFontSize = 10;

std::size_t StyleIndex(calc::TTokenStyle style) {
  return static_cast<std::size_t>(style);
}

// Holds a reference to the editor, whose colours it reads anew on each pass; a changed colour
// therefore shows after a rehighlight.
class TExpHighlighter : public QSyntaxHighlighter {
public:
  TExpHighlighter(TExpEdit &edit) : QSyntaxHighlighter(edit.document()), edit_(edit) {}

protected:
  void highlightBlock(const QString &text) override {
    const std::string gbk = gbk::FromQString(text);
    const std::vector<int> chars = GbkCharPositions(gbk);
    for (const calc::TTokenItem &item : calc::ScanFormulaTokens(gbk)) {
      QTextCharFormat format;
      format.setForeground(edit_.TokenColor(calc::StyleOfToken(item)));
      format.setFontWeight(item.Bold ? QFont::Bold : QFont::Normal);
      const int start = chars[static_cast<std::size_t>(item.Start)];
      // The end may equal the text length in bytes, which is why the position table has one entry
      // more than there are bytes.
      const int end = chars[static_cast<std::size_t>(item.Start) + item.Text.size()];
      setFormat(start, end - start, format);
    }
  }

private:
  TExpEdit &edit_;
};

} // namespace

// Gives each byte the index of the character it belongs to, plus a last entry with the character
// count. For a one-byte, a two-byte and another one-byte character the result is 0, 1, 1, 2, 3.
std::vector<int> GbkCharPositions(const std::string &gbk) {
  std::vector<int> positions(gbk.size() + 1, 0);
  int chars = 0;
  for (std::size_t i = 0; i < gbk.size();) {
    const std::size_t len = gbk::CharLen(gbk, i);
    for (std::size_t k = 0; k < len; ++k)
      positions[i + k] = chars;
    i += len;
    ++chars;
  }
  positions[gbk.size()] = chars;
  return positions;
}

TExpEdit::TExpEdit(QWidget *parent) : QPlainTextEdit(parent) {
  using calc::TTokenStyle;
  // Styles not set below stay black.
  colors_.fill(Qt::black);
  colors_[StyleIndex(TTokenStyle::Digit)] = QColor(0, 128, 0);
  colors_[StyleIndex(TTokenStyle::Text)] = QColor(0, 0, 255);
  colors_[StyleIndex(TTokenStyle::Operator)] = QColor(255, 0, 0);
  colors_[StyleIndex(TTokenStyle::Bracket)] = QColor(0, 255, 0);
  QFont f = font();
  f.setPointSize(kTokenFontSize);
  setFont(f);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  // One line high in every layout.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  resize(200, sizeHint().height());
  // By default just functions have a hint; replacing this callback changes what HintAtChar shows.
  OnTokenHint = [](const std::string &text, bool isFunction) {
    return isFunction ? calc::FunctionHintText(text) : std::string();
  };
  // The highlighter becomes a child of the document, which deletes it, so there is no delete here.
  highlighter_ = new TExpHighlighter(*this);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdateBrackets(); });
  // Text can change while the caret stays put, as when the character after it is deleted, so the
  // caret signal alone would leave an outdated pair.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { UpdateBrackets(); });
}

std::string TExpEdit::Text() const {
  return gbk::FromQString(toPlainText());
}

void TExpEdit::SetText(const std::string &text) {
  setPlainText(gbk::ToQString(text));
}

// The caret's byte offset is the GBK length of the text before it: after one double-byte and one
// single-byte character it is 3.
int TExpEdit::CaretByte() const {
  return static_cast<int>(gbk::FromQString(toPlainText().left(textCursor().position())).size());
}

void TExpEdit::SetTextAndCaret(const std::string &text, int caretByte) {
  SetText(text);
  QTextCursor moved = textCursor();
  // A negative offset goes to the beginning, one past the end to the end. The prefix is then
  // converted back, since the cursor wants a count of Qt characters.
  const std::size_t at = std::min(text.size(), static_cast<std::size_t>(std::max(0, caretByte)));
  moved.setPosition(static_cast<int>(gbk::ToQString(text.substr(0, at)).size()));
  // textCursor() returned a copy, so the move takes effect with this call.
  setTextCursor(moved);
}

QColor TExpEdit::TokenColor(calc::TTokenStyle style) const {
  return colors_[StyleIndex(style)];
}

void TExpEdit::SetTokenColor(calc::TTokenStyle style, const QColor &color) {
  colors_[StyleIndex(style)] = color;
  // Neither display follows the colour by itself: token formats are stored in the document, and
  // the bracket selections hold their own copy.
  highlighter_->rehighlight();
  UpdateBrackets();
}

QSize TExpEdit::sizeHint() const {
  // Frame and document margin count twice, for top and bottom; without them the single line would
  // be cut off.
  const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin());
  return {200, fontMetrics().height() + frame};
}

void TExpEdit::UpdateBrackets() {
  const std::string text = Text();
  const std::vector<int> chars = GbkCharPositions(text);
  // The caret as a byte offset: the first byte of its character.
  const int caretChar = textCursor().position();
  // With the caret behind the last character no byte carries its index, so the end of the text is
  // the starting value.
  int caret = static_cast<int>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (chars[i] == caretChar) {
      caret = static_cast<int>(i);
      break;
    }
  const auto pair = calc::MatchBracketAtCaret(calc::ScanFormulaTokens(text), caret);
  brackets_.reset();
  QList<QTextEdit::ExtraSelection> lit;
  if (pair) {
    brackets_ = std::make_pair(chars[static_cast<std::size_t>(pair->first)],
                               chars[static_cast<std::size_t>(pair->second)]);
    for (const int at : {brackets_->first, brackets_->second}) {
      QTextEdit::ExtraSelection selection;
      selection.cursor = QTextCursor(document());
      selection.cursor.setPosition(at);
      // KeepAnchor leaves the anchor at `at`, so the selection spans exactly the one bracket
      // character.
      selection.cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
      selection.format.setForeground(TokenColor(calc::TTokenStyle::Bracket));
      lit.append(selection);
    }
  }
  // Also runs with an empty list, which clears the marks of an earlier pair.
  setExtraSelections(lit);
}

std::string TExpEdit::HintAtChar(int position) const {
  const std::string text = Text();
  std::vector<calc::TTokenHint> hints;
  calc::ScanFormulaTokens(text, &hints);
  const std::vector<int> chars = GbkCharPositions(text);
  // A position behind the last character matches no byte and so has no hint; an unset OnTokenHint
  // gives none either.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (chars[i] == position) {
      const calc::TTokenHint *hint = calc::HintAt(hints, static_cast<int>(i));
      return hint && OnTokenHint ? OnTokenHint(hint->Text, hint->IsFunction) : std::string();
    }
  return {};
}

bool TExpEdit::viewportEvent(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(event);
    // No hint is shown while text is selected; an empty hint also hides a tooltip still open from
    // another token.
    const std::string hint = textCursor().hasSelection()
                                 ? std::string()
                                 : HintAtChar(cursorForPosition(help->pos()).position());
    if (hint.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), gbk::ToQString(hint), viewport());
    return true;
  }
  return QPlainTextEdit::viewportEvent(event);
}

QMenu *TExpEdit::CreateEditMenu() {
  auto *menu = new QMenu(this);
  const QTextCursor cursor = textCursor();
  const calc::TExpEditMenuState state = calc::ExpEditMenuStateFor(
      cursor.selectionEnd() - cursor.selectionStart(), static_cast<int>(toPlainText().size()));
  // `runs`, `enabled` and ExpEditMenuTexts are matched by index, so a new or moved entry must
  // change in all three.
  const std::function<void()> runs[] = {[this] { cut(); }, [this] { copy(); }, [this] { paste(); },
                                        [this] { textCursor().removeSelectedText(); },
                                        [this] { selectAll(); }};
  const bool enabled[] = {state.Cut, state.Copy, state.Paste, state.Delete, state.SelectAll};
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    QAction *action = menu->addAction(gbk::ToQString(calc::ExpEditMenuTexts[i]));
    action->setEnabled(enabled[i]);
    connect(action, &QAction::triggered, this, runs[i]);
  }
  return menu;
}

void TExpEdit::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = CreateEditMenu();
  // popup() returns at once while the menu is still open, so the menu deletes itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TExpEdit::keyPressEvent(QKeyEvent *event) {
  // Enter belongs to the window (its default button), not to the box.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // An ignored key event is passed on by Qt to the parent widget.
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

} // namespace calc::forms
