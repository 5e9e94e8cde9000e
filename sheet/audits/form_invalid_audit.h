// The window "非法的审核公式": the check formulas that no longer compile
// after a task's formulas were moved in, listed under their header line,
// to be saved as text, taken to the design program ("到设计系统") or
// ignored ("继续打开", asked once more).
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QPlainTextEdit;

namespace sheet {

inline constexpr const char *IgnoreInvalidAuditsQuestion = "是否忽略非法的审核公式？";
inline constexpr const char *InvalidAuditsFileName = "任务中非法的审核公式";

class TFormInvalidAudit : public QDialog {
public:
  explicit TFormInvalidAudit(const std::string &text, QWidget *parent = nullptr);

  // Hooks for tests and callers: the file to save into (empty:
  // cancelled), and the question before ignoring the list.
  std::function<std::string(const std::string &proposed)> ChooseSaveFile;
  std::function<bool(const std::string &question)> AskYesNo;

  // Writes the memo's lines (header included) to the chosen file.
  void SaveAs();
  // "继续打开" and the close box: only after the user agrees.
  void reject() override;

  QPlainTextEdit *Memo() const { return memo_; }

private:
  std::string DefaultChooseFile(const std::string &proposed);

  QPlainTextEdit *memo_;
};

// Shows the lines (joined by CR LF) under the header; true when the user
// chose "到设计系统".
bool ShowInvalidAudits(const std::string &text, QWidget *parent = nullptr);

} // namespace sheet
