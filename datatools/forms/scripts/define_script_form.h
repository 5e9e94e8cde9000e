// "定义数据复制脚本": an update script edited by hand. The report page
// pairs source reports with destination reports and matches reports and
// cells automatically; the cell page (a double click on a source line)
// pairs the cells of one destination report with cells or formulas of one
// of its sources; the script text page edits the report section of the
// script (the lines between "<report>" and "</report>") as text, which is
// read back by the script's own reader. Nothing is written to the path but
// by "完成", and only a complete script.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datatools/forms/scripts/script_cell_page.h"
#include "datatools/scripts/update_script.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace datatools {

inline constexpr const char *DefineScriptCaption = "定义数据复制脚本";
// The formats of what the source lists hand over by dragging: report
// names, cell fields.
inline constexpr const char *ScriptReportsMime = "application/x-script-reports";
inline constexpr const char *ScriptCellsMime = "application/x-script-cells";
inline constexpr const char *ScriptNotCompleteText =
    "还有报表没有对应表元对应关系！\r\n或者还没有定义报表对应！\r\n或者信息表还没有对应";

// The lines between "<report>\r\n" and "</report>" of a written script,
// and the script with them replaced.
std::string ReportSectionOf(std::string_view script);
std::string WithReportSection(std::string_view script, std::string_view section);

class TScriptTaskCalc;

class TfrmDefineScript : public QDialog {
public:
  TfrmDefineScript(taskmodel::TTask &source, taskmodel::TTask &dest, std::string path,
                   QWidget *parent = nullptr);
  ~TfrmDefineScript() override;

  TUpdateScript &Script() { return script_; }
  // Rebuilds the destination list: every destination report, each followed
  // by the sources of its couple (a delete picture before each, a tick after
  // a finished one); the picked line stays picked.
  void FillCouples();
  void FillSourceReports();
  // The display mode of the source or destination report list
  // (ScriptReportCaption): "详细名称", "简称", "代号".
  void SetReportMode(bool sourceList, int mode);
  // ">": the selected source report joins the selected destination report.
  void PairReports();
  // A source report dropped on the destination list: ">" with it and the
  // destination under the mouse.
  void DropReport(const std::string &sourceReport);
  // "<": the selected source line, or the whole selected couple.
  void Unpair();
  // A source line's delete picture (or "<" on it): asks, deletes the
  // source, and the couple with its last source.
  void DeleteSourceLine(const std::string &destReport, const std::string &sourceReport);
  void EditText();
  // The script text page's "确定": false (the page stays) when it does not
  // read.
  bool AcceptText();
  // "完成": saves a complete script and closes; false otherwise.
  bool Finish();

  // The cell page of a destination report and one of its sources (the
  // couple kept for 取消).
  void OpenCells(const std::string &destReport, const std::string &sourceReport);
  // Both cell lists again, each in its order (CellsByColumn, CellsByRow,
  // CellsByUse; the destination list takes no use order).
  void SetCellOrder(bool sourceList, int order);
  void FillCells();
  // ">", "<" and the formula's ">" on the picked cells; a refusal is
  // shown.
  void MapCells();
  // Source cells dropped on the destination list: ">" with them and the
  // destination cell under the mouse.
  void DropCells(const std::vector<std::string> &sourceFields);
  void UnmapCells();
  void MapFormula();
  // "确定": the source validated (a fault is shown and the page stays),
  // then the report page.
  bool AcceptCells();
  // "取消": the couple as it was when the page opened.
  void CancelCells();
  // "导出" into the file.
  void ExportCells(const std::string &path);

  QStackedWidget *Pages = nullptr;
  QListWidget *SourceReports = nullptr;
  QTreeWidget *Couples = nullptr;
  QPlainTextEdit *Text = nullptr;
  QPushButton *FinishButton = nullptr;
  QLabel *SourceHeading = nullptr, *DestHeading = nullptr;
  // Column 0 the cell, column 1 its use count (source) or what feeds it
  // (destination); the field is the item's data.
  QTreeWidget *SourceCells = nullptr, *DestCells = nullptr;
  QLineEdit *Formula = nullptr;
  QCheckBox *Hints = nullptr;

private:
  TScriptTaskCalc &Calc();
  std::vector<TScriptCell> PickedCells(QTreeWidget *list, const std::vector<TScriptCell> &cells,
                                       std::vector<int> *rows = nullptr) const;

  TUpdateScript script_;
  std::string path_;
  std::string hiddenText_;
  std::string cellDest_, cellSource_;
  std::unique_ptr<TReportCouple> clone_;
  int sourceOrder_ = CellsByRow, destOrder_ = CellsByRow;
  int sourceMode_ = 0, destMode_ = 0;
  std::vector<TScriptCell> sourceCells_, destCells_;
  std::unique_ptr<TScriptTaskCalc> calc_;
};

// True when the user finished and the script was saved to the path (read
// from it first when it exists).
bool EditUpdateScript(taskmodel::TTask &source, taskmodel::TTask &dest, const std::string &path,
                      QWidget *owner = nullptr);

} // namespace datatools
