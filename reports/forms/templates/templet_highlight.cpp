/*
 * Colours the template language's keywords in a text view. KeyUp turns a key release into one or
 * two stretches of text, RangeAtCaret finds the bounds of each, and HighlightRange reads the
 * tokens there and recolours the keywords.
 */
#include "reports/forms/templates/templet_highlight.h"

#include <array>

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "reports/templates/templet_check.h"

namespace reports {

void THighLight::HighlightRange(int from, int to) {
  QTextDocument &document = *view_.document();
  TTokenStream stream(document);
  if (from >= 0)
    stream.Reset(from, to - from);
  // Format changes mark the document modified, so the flag is saved here and put back at the end.
  // A separate cursor leaves the view's own caret alone, and the edit block makes the merges one
  // undo step.
  const bool modified = document.isModified();
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (TWord token = stream.NextToken(); token.Kind != TWord::End; token = stream.NextToken()) {
    if (token.Kind != TWord::Keyword)
      continue;
    cursor.setPosition(token.Position);
    cursor.setPosition(token.Position + token.Length, QTextCursor::KeepAnchor);
    QTextCharFormat colour;
    const bool comment = token.Text == "<!" || token.Text == "-->";
    colour.setForeground(comment ? CommentColour : KeywordColour);
    cursor.mergeCharFormat(colour);
  }
  cursor.endEditBlock();
  document.setModified(modified);
}

std::pair<int, int> THighLight::RangeAtCaret(int caret) const {
  const TTokenStream stream(*view_.document());
  const int size = static_cast<int>(stream.Text().size());
  static constexpr std::array<const char *, 4> delimiters = {"<%", "%>", "<!", "-->"};
  int start = -1;
  if (stream.StartsWith(caret - 3, "-->"))
    start = caret - 3;
  // The first match wins. With "<%" at 2 and the caret at 4, back 2 matches and start is 4 - 2 =
  // 2; with the caret at 3, inside the delimiter, back 1 matches and start is 3 - 2 + 1 = 2.
  for (int back : {2, 1})
    for (const char *delimiter : delimiters)
      if (start < 0 && stream.StartsWith(caret - back, delimiter)) {
        const int length = static_cast<int>(std::char_traits<char>::length(delimiter));
        start = caret - length + (back == 1 ? 1 : 0);
      }
  if (start < 0) {
    start = 0;
    for (int at = caret - 1; at >= 0; --at)
      if (stream.IsSeparator(at)) {
        start = at;
        break;
      }
  }
  int end = size;
  if (stream.StartsWith(caret, "%>"))
    end = caret + 2;
  else
    for (int at = caret; at < size; ++at)
      if (stream.IsSeparator(at)) {
        end = at;
        break;
      }
  return {std::max(start, 0), std::min(end, size)};
}

void THighLight::KeyUp(int key) {
  if (key == -1) {
    HighlightAll();
    return;
  }
  const int caret = view_.textCursor().position();
  const auto colourAround = [this](int at) {
    const auto [from, to] = RangeAtCaret(at);
    // The stream reads up to one before its end: take the character at
    // `to` in, so a keyword ending there is read.
    HighlightRange(from, to + 1);
  };
  // After Enter the caret is past the line break, so two back lies in the line just left; after a
  // space, one back is the end of the word just typed.
  if (key == Qt::Key_Return || key == Qt::Key_Enter)
    colourAround(caret - 2);
  else if (key == Qt::Key_Space)
    colourAround(caret - 1);
  colourAround(caret);
}

} // namespace reports
