// Keyword colouring of the template view: the language's keywords in the
// keyword colour (blue), the comment delimiters "<!" and "-->" in the
// comment colour (red); words, blanks and comment text keep their own
// formatting. Colouring never marks the document modified and leaves the
// view's caret and selection where they were.
#pragma once

#include <utility>

#include <QColor>

class QTextEdit;

namespace reports {

class THighLight {
public:
  explicit THighLight(QTextEdit &view) : view_(view) {}

  QColor KeywordColour{0, 0, 255};
  QColor CommentColour{255, 0, 0};

  // The keywords read from `from` up to `to` (a keyword that starts
  // before `to` is coloured whole); from < 0 colours the whole text.
  void HighlightRange(int from, int to);
  void HighlightAll() { HighlightRange(-1, 0); }
  // The stretch around the caret a key release colours: from the
  // delimiter just typed or the separator before the caret to the
  // separator after it (past "%>" when that starts at the caret).
  std::pair<int, int> RangeAtCaret(int caret) const;
  // A key released in the view: -1 colours the whole text; Enter first
  // colours the stretch two characters back and space the one before the
  // caret, then the stretch at the caret.
  void KeyUp(int key);

private:
  QTextEdit &view_;
};

} // namespace reports
