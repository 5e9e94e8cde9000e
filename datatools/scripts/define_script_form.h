// "定义数据复制脚本": an update script edited by hand. The report page
// pairs source reports with destination reports and matches reports and
// cells automatically; the script text page edits the report section of
// the script (the lines between "<report>" and "</report>") as text, which
// is read back by the script's own reader. Nothing is written to the path
// but by "完成", and only a complete script.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>

#include "datatools/scripts/update_script.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace datatools {

inline constexpr const char *DefineScriptCaption = "定义数据复制脚本";
inline constexpr const char *ScriptNotCompleteText =
    "还有报表没有对应表元对应关系！\r\n或者还没有定义报表对应！\r\n或者信息表还没有对应";

// The lines between "<report>\r\n" and "</report>" of a written script,
// and the script with them replaced.
std::string ReportSectionOf(std::string_view script);
std::string WithReportSection(std::string_view script, std::string_view section);

class TfrmDefineScript : public QDialog {
public:
  TfrmDefineScript(taskmodel::TTask &source, taskmodel::TTask &dest, std::string path,
                   QWidget *parent = nullptr);

  TUpdateScript &Script() { return script_; }
  // Rebuilds the destination list from the script.
  void FillCouples();
  // ">": the selected source report joins the selected destination report.
  void PairReports();
  // "<": the selected source line, or the whole selected couple.
  void Unpair();
  void EditText();
  // The script text page's "确定": false (the page stays) when it does not
  // read.
  bool AcceptText();
  // "完成": saves a complete script and closes; false otherwise.
  bool Finish();

  QStackedWidget *Pages = nullptr;
  QListWidget *SourceReports = nullptr;
  QTreeWidget *Couples = nullptr;
  QPlainTextEdit *Text = nullptr;
  QPushButton *FinishButton = nullptr;

private:
  TUpdateScript script_;
  std::string path_;
  std::string hiddenText_;
};

// True when the user finished and the script was saved to the path (read
// from it first when it exists).
bool EditUpdateScript(taskmodel::TTask &source, taskmodel::TTask &dest, const std::string &path,
                      QWidget *owner = nullptr);

} // namespace datatools
