// TExpEdit: the one-line formula box. Every token is coloured by its kind
// while the user types, the bracket pair at the caret lights up, the name
// under the mouse shows a hint, and the box has its own context menu. The
// tokens and their rules are calc/views/formula_edit_tokens.h.
#pragma once

#include <QPlainTextEdit>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/views/formula_edit_tokens.h"

class QMenu;
class QSyntaxHighlighter;

namespace calc::forms {

class TExpEdit : public QPlainTextEdit {
public:
  explicit TExpEdit(QWidget *parent = nullptr);

  std::string Text() const;
  void SetText(const std::string &text);
  // The caret as a byte offset of the GBK text, and the text set with the
  // caret placed at such an offset (the insertion rules count bytes).
  int CaretByte() const;
  void SetTextAndCaret(const std::string &text, int caretByte);

  // The colour of a token style (PdefaultFo .. PactiveBracketFo).
  QColor TokenColor(calc::TTokenStyle style) const;
  void SetTokenColor(calc::TTokenStyle style, const QColor &color);

  // The hint of a name or function token (its text, whether a function);
  // by default the catalogue's description of functions.
  std::function<std::string(const std::string &text, bool isFunction)> OnTokenHint;
  // The hint for the character at the position; empty when none.
  std::string HintAtChar(int position) const;

  // Character positions of the lit bracket pair.
  std::optional<std::pair<int, int>> ActiveBrackets() const { return brackets_; }

  // The context menu as it opens now; the caller owns it.
  QMenu *CreateEditMenu();

  QSize sizeHint() const override;
  // One line: the scroll area's own minimum would make it taller.
  QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
  bool viewportEvent(QEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void UpdateBrackets();

  std::array<QColor, 9> colors_;
  QSyntaxHighlighter *highlighter_;
  std::optional<std::pair<int, int>> brackets_;
};

// Byte offsets of a GBK text to character positions (one more entry than
// bytes, for the end).
std::vector<int> GbkCharPositions(const std::string &gbk);

} // namespace calc::forms
