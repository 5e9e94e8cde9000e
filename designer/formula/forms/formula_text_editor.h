// The formula text editor ("公式编辑器"): a sheet's calculation formulas as
// lines "表元名=公式" in a memo with line numbers and coloured tokens, find
// and replace, import and export of formula lists, a syntax check that
// lists every faulty line below the memo (the selected entry's lines drawn
// red), and acceptance only after a clean check. What the lines mean is
// the line checker's (designer/formula/formula_text_edit.h).
#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QPlainTextEdit>

#include "designer/formula/formula_text_edit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QSplitter;

namespace designer::formula::forms {

// The memo: a line-number gutter, the formula tokens coloured, the lines
// of the selected error entry on red. Delete on an empty line acts as
// Backspace.
class TFormulaMemo : public QPlainTextEdit {
public:
  explicit TFormulaMemo(QWidget *parent = nullptr);
  int GutterWidth() const;
  void PaintGutter(QPaintEvent *event);
  // Lines (1-based) painted red; the others white.
  void SetRedLines(const std::vector<int> &lines);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  QWidget *gutter_;
};

struct TSearchOptions {
  bool CaseSensitive = false;
  bool WholeWords = false;
  bool SelectedOnly = false;
  bool Backwards = false;
  bool FromCaret = false;
};

// Find ("查找") and, with a replacement, replace ("替换").
class TfrmEditorSearch : public QDialog {
public:
  TfrmEditorSearch(bool replace, QWidget *parent);
  QComboBox *SearchText = nullptr;
  QComboBox *ReplaceText = nullptr; // replace only
  QCheckBox *CaseSensitive = nullptr;
  QCheckBox *WholeWords = nullptr;
  QCheckBox *SelectedOnly = nullptr;
  QCheckBox *FromCaret = nullptr;
  QRadioButton *Forward = nullptr;
  QRadioButton *Backward = nullptr;
  TSearchOptions Options() const;
  // The texts move to the top of their histories.
  void Remember();
};

// The question before each replacement: 0 yes, 1 no, 2 all, -1 cancel.
class TfrmEditorConfirmReplace : public QDialog {
public:
  explicit TfrmEditorConfirmReplace(QWidget *parent);
  void Ask(const std::string &found);
  QLabel *Question = nullptr;
  int Answer = -1;
};

class Tfrmeditexps : public QDialog {
public:
  Tfrmeditexps(const std::string &caption, TFormulaLineChecker checker, QWidget *parent = nullptr);

  void SetLines(const std::vector<std::string> &lines);
  std::vector<std::string> Lines() const;
  bool Modified() const { return modified_; }

  TFormulaMemo *Memo() const { return memo_; }
  QListWidget *ErrorList() const { return errors_; }
  const TFormulaLinesCheck &LastCheck() const { return check_; }
  TfrmEditorSearch *SearchDialog() const { return search_; }
  TfrmEditorSearch *ReplaceDialog() const { return replace_; }

  // True when a line failed or names repeat.
  bool CheckAll();
  void cmdCheck();
  void cmdRemoveAll();
  void cmdInPut();
  void cmdOutPut();
  void cmdFind();
  void cmdReplace();
  void cmdFindNext();
  void ShowErrorEntry(int row);

  // One search from the caret (or the whole text) with the options; false
  // (beep, selection collapsed) when nothing is found.
  bool SearchOnce(const std::string &text, const TSearchOptions &options);
  // Replaces every match, asking before each unless asked not to.
  int ReplaceAll(const std::string &text, const std::string &by, const TSearchOptions &options);

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  bool CloseQuery();
  void ShowErrors();
  // Seeds, runs and remembers the dialog; true with a text to look for.
  bool AskSearch(TfrmEditorSearch &dialog);

  TFormulaLineChecker checker_;
  TFormulaMemo *memo_ = nullptr;
  QListWidget *errors_ = nullptr;
  QSplitter *splitter_ = nullptr;
  TfrmEditorSearch *search_ = nullptr;
  TfrmEditorSearch *replace_ = nullptr;
  TfrmEditorConfirmReplace *confirm_ = nullptr;
  TFormulaLinesCheck check_;
  std::string lastSearch_;
  TSearchOptions lastOptions_;
  bool modified_ = false;
  bool loading_ = false;
  bool closing_ = false;
};

// Shows the editor with the lines; on acceptance the lines become the
// editor's, each trimmed, and true is returned.
bool ShowFormulaTextEditor(const std::string &caption, std::vector<std::string> &lines,
                           const TFormulaLineChecker &checker, QWidget *parent = nullptr);

// The sheet pop-up's "公式编辑器": the listed cells' formulas edited as text
// and, when accepted, written back (true: the caller marks the sheet
// modified). Lines kept on their old formula are named in a box.
bool EditSheetFormulasAsText(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             const std::vector<std::string> &cellNames, QWidget *parent = nullptr);

} // namespace designer::formula::forms
