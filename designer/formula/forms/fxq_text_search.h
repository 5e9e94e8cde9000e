// The analysis-area dialog's text pages: "查找替换" on a page's memo and the
// two memos of a page (titles beside lines) scrolling together.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace designer::formula::forms {

inline constexpr const char *SearchDoneText = "文档搜索完毕!";

// From the caret on (past a selection that is the text, case ignored): the
// next hit selected; false when there is none, the caret then at the start.
bool FindNextInMemo(QPlainTextEdit &memo, const QString &text, bool matchCase);
// A selection that is the text (case ignored) is replaced; else the next
// hit is found and replaced. False when nothing was replaced.
bool ReplaceInMemo(QPlainTextEdit &memo, const QString &text, const QString &by, bool matchCase);
// Each memo's vertical scrolling is passed to the other.
void LinkMemoScrolling(QPlainTextEdit &first, QPlainTextEdit &second);

class TFxqReplaceDialog : public QDialog {
public:
  explicit TFxqReplaceDialog(QWidget *parent);

  // The memo of the page that opened it; the caret goes to its start.
  void Start(QPlainTextEdit &memo);
  void FindNext();
  void Replace();
  void ReplaceAll();

  QLineEdit *FindEdit = nullptr, *ReplaceEdit = nullptr;
  QCheckBox *MatchCase = nullptr;
  QPushButton *FindButton = nullptr, *ReplaceButton = nullptr, *ReplaceAllButton = nullptr;
  // Every replacement is an edit of the area.
  std::function<void()> Replaced;

private:
  void SearchDone();
  QPlainTextEdit *memo_ = nullptr;
};

} // namespace designer::formula::forms
