// Small windows several parts share: the find and replace dialog of the
// sheets, the audit information viewer, the error list, the options of
// saving indicators as text, the auto-save interval and the text edit
// dialog. Each answers with what the user decided; the operations that use
// them belong to their callers. (The resource manager's node dialog is its
// own: exchange/maintenance.)
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace runtime {

// --- Find and replace ----------------------------------------------------------

enum TFindOption : unsigned {
  frFindNext = 1,
  frReplace = 2,
  frReplaceAll = 4,
  frWholeWord = 8,
};

// "替换": stays on top and runs without blocking; the buttons that act are
// enabled only while the find box holds text.
class TfmMyFindDialog : public QDialog {
public:
  explicit TfmMyFindDialog(QWidget *parent = nullptr);

  std::string SearchText() const;
  std::string ReplaceText() const;
  // The action of the last button pressed, plus frWholeWord while "全字匹配"
  // is checked.
  unsigned Options = 0;
  std::function<void()> OnFind;
  std::function<void()> OnReplace;
  // Shows the dialog without waiting.
  void Execute();

  QLineEdit *FindEdit = nullptr;
  QLineEdit *ReplaceEdit = nullptr;
  QPushButton *FindNextButton = nullptr;
  QPushButton *ReplaceButton = nullptr;
  QPushButton *ReplaceAllButton = nullptr;
  QCheckBox *WholeWordCheck = nullptr;

private:
  void Fire(unsigned action, const std::function<void()> &event);
  void UpdateButtons();
};

// --- Viewers -------------------------------------------------------------------

// "审核信息": the text of the file (an empty box when it is missing); "打开"
// shows another text file, starting in the audit results' folder. Modal.
void ShowAuditText(const std::string &file, QWidget *parent = nullptr);

// "错误信息": the lines under the heading (default "下列表元"); "另存为"
// writes them to a text file the user chooses.
void ShowErrorList(const std::vector<std::string> &lines, const std::string &heading = {},
                   QWidget *parent = nullptr);

// The text edit dialog (caption "编辑" unless one is given): true and the
// whole text when confirmed. Line ends come back as CR LF.
bool EditMemoText(std::string &text, const std::string &caption = {}, QWidget *parent = nullptr);

// --- Option forms --------------------------------------------------------------

// "另存指标为文本".
struct TZbToTextOptions {
  bool WithPeriod = true;
  bool WithUnitCode = true;
  bool WithUnitName = true;
  int PeriodMode = 0; // 0 the current period, 1 all, 2 from..to
  std::string FromPeriod;
  std::string ToPeriod;
  int Separator = 0; // 0 TAB, 1 ",", 2 blank
  // The separator's character.
  char SeparatorChar() const { return Separator == 1 ? ',' : Separator == 2 ? ' ' : '\t'; }
};
// periods fill both period lists (shown text each).
bool AskZbToTextOptions(TZbToTextOptions &options, const std::vector<std::string> &periods,
                        QWidget *parent = nullptr);

// "自动存盘设置": the index 0-7 of the minutes 0 (off), 1, 3, 5, 8, 10, 30, 60.
bool AskAutoSaveInterval(int &index, QWidget *parent = nullptr);

} // namespace runtime
