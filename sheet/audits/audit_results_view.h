// The windows of a batch audit's outcome: the question asked when the run
// ends (list the failed units, look at the result now, formulas first) and
// the result window "审核结果" that shows the multi-unit log by unit or by
// formula, saves it as text and prints it. The log and its two orders are
// TMultiUnitResults (audit_batch.h); these widgets only show and forward.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;

namespace taskmodel {
class TTask;
}

namespace sheet {

namespace model {
class TMultiUnitResults;
}

inline constexpr const char *AuditResultWindowCaption = "审核结果";
inline constexpr const char *AppendResultQuestion = "要将审核结果追加到选择的文件中吗？";

inline constexpr const char *MultiUnitResultPrefix = "多户审核结果";
inline constexpr const char *UnitResultPrefix = "审核结果";

// The folder "AuditFileDir" of the program settings, ending in "\\".
std::string AuditResultFolder();
// A name that stays in its folder: a valid file name without "..", path
// separators or control characters.
bool IsPlainFileName(std::string_view name);
// The audit result file prefix + task caption + caption of the current
// period + ".txt" in the audit result folder; empty when the captions do
// not make a plain file name (they come with the task).
std::string AuditResultPath(const taskmodel::TTask &task, std::string_view prefix);
// The file the save proposes: AuditResultPath with "多户审核结果" (the
// folder made when missing), or "多户审核结果.txt" there when the captions
// do not make a plain name.
std::string MultiUnitResultPath(const taskmodel::TTask &task);

class TfmViewAuditResult : public QDialog {
public:
  TfmViewAuditResult(const std::string &summary, std::vector<std::string> lines,
                     std::string proposedPath, QWidget *parent = nullptr);

  // Hooks, for tests and callers with their own dialogs: the file to save
  // into (empty: cancelled), whether to append to an existing file, and
  // the printer to print on (false: cancelled).
  std::function<std::string(const std::string &proposed)> ChooseSaveFile;
  std::function<bool()> AskAppend;
  std::function<bool(QPrinter &)> ChoosePrinter;

  // Appends to an existing file only when the user says so; otherwise the
  // file holds the shown lines alone.
  void SaveResults();
  void PrintResults();

  const std::vector<std::string> &Lines() const { return lines_; }
  QPlainTextEdit *Memo() const { return memo_; }
  QLabel *Summary() const { return summary_; }

private:
  std::string DefaultChooseFile();

  std::vector<std::string> lines_;
  std::string proposedPath_;
  QLabel *summary_;
  QPushButton *save_, *print_;
  QPlainTextEdit *memo_;
};

// Shows the log in the window, formula first or unit first, and empties
// the collection shown (the other one stays).
void ShowMultiUnitResults(sheet::model::TMultiUnitResults &log, const std::string &summary,
                          bool formulaFirst, const std::string &proposedPath,
                          QWidget *parent = nullptr);

// What to do with the result of a batch audit.
struct TAuditResultUse {
  bool ListFailedUnits = false;
  bool ViewNow = true;
  bool ItemFirst = false;
};

class TfmAuditResult : public QDialog {
public:
  TfmAuditResult(int failedUnits, const TAuditResultUse &use, QWidget *parent = nullptr);
  // `summary` as the batch check words it.
  TfmAuditResult(const std::string &summary, const TAuditResultUse &use, QWidget *parent = nullptr);
  TAuditResultUse Use() const;

  QCheckBox *ListUnitsBox() const { return listUnits_; }
  QCheckBox *ViewNowBox() const { return viewNow_; }
  QCheckBox *ItemFirstBox() const { return itemFirst_; }

private:
  QCheckBox *listUnits_, *viewNow_, *itemFirst_;
};

// "共有" + count + "套报表没有通过审核!"
std::string FailedUnitsSummary(int failedUnits);
// Asks; true on OK with the choice in `use`.
bool AskAuditResultUse(int failedUnits, TAuditResultUse &use, QWidget *parent = nullptr);
bool AskAuditResultUse(const std::string &summary, TAuditResultUse &use, QWidget *parent = nullptr);

} // namespace sheet
