/*
 * Supports opening and configuring a task, from the introduction to be confirmed first to the
 * checks on property values, report names, registry lookup, loading and walks over data cells. The
 * introduction gate works from the task file's path, without loading the task, and keeps its
 * answer in the task's folder, so that one confirmation serves later openings. Loading fills a
 * task the caller owns, in steps that build on each other. The two cell walks share one traversal
 * and differ only in loop order.
 */
#include "runtime/session/task_configuration.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "controls/progress/task_wait.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "runtime/dialogs/checked_dialog.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_use_info.h"

namespace runtime {

namespace {

// Keeps the trailing backslash so that a file name can be appended directly: "D:\A.QRP\TASK.PRJ"
// gives "D:\A.QRP\". The search goes through gbk because the second byte of a GBK character can
// equal the backslash's code.
std::string TaskConfigFolderOf(const std::string &taskFile) {
  const std::size_t at = gbk::FindLast(taskFile, '\\');
  return at == std::string::npos ? std::string() : taskFile.substr(0, at + 1);
}

// A throwaway task carries just the file path, enough to ask its paths for the introduction. The
// gate takes an empty result to mean there is none.
std::string SurveyIntroFileOf(const std::string &taskFile) {
  taskmodel::TTask task;
  task.TaskFile = taskFile;
  return task.Paths().IntroFile();
}

// An unreadable file reads as empty.
} // namespace

bool IsSurveyGateDue(const std::string &taskFile) {
  if (SurveyIntroFileOf(taskFile).empty())
    return false;
  common::TStringMap info;
  taskmodel::LoadTaskUseInfo(TaskConfigFolderOf(taskFile) + TaskUseInfoFileName, info);
  return !gbk::SameText(info.ValueOf(SurveyViewedKey), "true");
}

void MarkSurveyViewed(const std::string &taskFile) {
  taskmodel::SetTaskUseInfoValue(TaskConfigFolderOf(taskFile), SurveyViewedKey, "true");
}

bool PassSurveyGate(const std::string &taskFile, QWidget *parent) {
  if (!IsSurveyGateDue(taskFile))
    return true;
  QDialog dialog(parent);
  dialog.setObjectName("TfrmSurveyInformation");
  dialog.setWindowTitle(dialogs::Q("调查工作简介"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *heading = new QLabel(dialogs::Q("在打开任务之前请仔细阅读以下重要信息"), &dialog);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  layout->addWidget(
      new QLabel(dialogs::Q("请阅读税收调查工作简介,拖动滚动条浏览下面的内容"), &dialog));
  auto *text = new QPlainTextEdit(&dialog);
  text->setObjectName("introText");
  text->setReadOnly(true);
  QFont small = text->font();
  small.setPointSize(9);
  text->setFont(small);
  std::string content;
  fs::ReadFileInto(SurveyIntroFileOf(taskFile), content); // unreadable: shown empty
  text->setPlainText(dialogs::Q(content));
  layout->addWidget(text);
  auto *read = new QCheckBox(dialogs::Q("已阅读调查工作简介"), &dialog);
  read->setObjectName("readBox");
  layout->addWidget(read);
  QPushButton *confirm = dialogs::NewButton(&dialog, "confirmButton", "确认");
  confirm->setEnabled(false);
  layout->addWidget(confirm, 0, Qt::AlignRight);
  // The signal passes the box's new state on to setEnabled, so unticking the box disables the
  // button again.
  QObject::connect(read, &QCheckBox::toggled, confirm, &QPushButton::setEnabled);
  QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.resize(560, 420);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  // Reached only after acceptance: any other way out leaves the folder unmarked, and the gate is
  // due again at the next attempt.
  MarkSurveyViewed(taskFile);
  return true;
}

bool CanInputSummaryUnits() {
  return CanInputSummaryUnits(common::system::GetProgramDir() + "config.ini");
}

bool CanInputSummaryUnits(const std::string &configIniPath) {
  rtl::TIniFile ini(configIniPath);
  // The comparison is exact, so "True" or "1" turns the entry off, while a missing key takes the
  // default and leaves it on.
  return ini.ReadString("custom", "canInputHZH", "true") == "true";
}

TTaskPropError CheckTaskPropValues(const std::string &unitIdTitle, const std::string &unitNameTitle,
                                   const std::string &adjustRate) {
  if (rtl::Trim(unitIdTitle).empty() || rtl::Trim(unitNameTitle).empty())
    return {tpOther, "代码标题、名字标题不能为空！"};
  double rate = 0;
  // Zero is tested apart from the parse because "0" and "0.00" are valid numbers; "1000" passes,
  // "1e3" fails the plain syntax.
  if (!rtl::TryStrToFloat(adjustRate, rate, rtl::TFloatSyntax::Plain) || rate == 0)
    return {tpRoundBalance, "舍位平衡调整数量级只能为非零数值!"};
  return {};
}

std::string ReportNameOfKind(const taskmodel::TTaskReport &report, int kind,
                             const std::string &taskTitle) {
  std::string text = kind == 0 ? report.Caption() : kind == 1 ? report.Alias() : report.Name();
  if (text.empty())
    text = report.Name();
  return taskTitle.empty() ? text : taskTitle + "--" + text;
}

std::vector<taskmodel::TListedReport> ListReportNames(const taskmodel::TTask &task) {
  std::vector<taskmodel::TListedReport> list;
  // An index without a report is skipped, so positions in the list can differ from those in
  // DataReports.
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (taskmodel::TTaskReport *report = task.DataReports.Report(i))
      list.push_back({ReportNameOfKind(*report, 0), report});
  return list;
}

bool FindRegisteredTaskByGuid(const std::string &guid, const std::string &mainVersion,
                              units::TTaskEntry &entry) {
  const units::TRpTaskRegMgr &registry = units::GetTaskRegMgr();
  for (int i = 0; i < registry.Count(); ++i)
    if (registry.GetItem(i).Guid == guid && registry.GetItem(i).MainVersion == mainVersion) {
      entry = registry.GetItem(i);
      return true;
    }
  return false;
}

void LoadTaskFromFolder(taskmodel::TTask &task, const std::string &folder) {
  static constexpr std::string_view kTaskFile = "\\task.prj";
  std::string path = folder;
  // The length is tested first, as the subtraction in the next test would wrap round for a path
  // shorter than the suffix's nine characters.
  if (path.size() < kTaskFile.size() ||
      !gbk::SameText(std::string_view(path).substr(path.size() - kTaskFile.size()), kTaskFile))
    path += kTaskFile;
  // Reload comes first because the bar's range and the opening both take the reports from
  // DataReports; tables are then opened for the reports the step before has loaded.
  task.Reload(path);
  controls::GetWaitForm()->SetRange(0, task.DataReports.Count(), 1, 0);
  task.Reports().OpenReports(task.DataReports);
  task.Reports().OpenReportTables(task.Reports().LoadedDataReports());
  task.DataSets().LoadBbqList();
}

namespace {

void VisitDataCellOf(taskmodel::TMainCell *main, const TDataCellVisitor &visit) {
  if (!main || main->IsLabel())
    return;
  if (taskmodel::TDataCell *cell = main->DataCell())
    visit(*cell);
}

void VisitGridDataCells(taskmodel::TReport &report, bool byRows, const TDataCellVisitor &visit) {
  const int outer = byRows ? report.RowCount : report.ColCount;
  const int inner = byRows ? report.ColCount : report.RowCount;
  for (int i = 0; i < outer; ++i)
    for (int j = 0; j < inner; ++j) {
      // The direction decides what i and j mean: i = 1, j = 0 is row 1, column 0 by rows, but row
      // 0, column 1 by columns.
      const int row = byRows ? i : j;
      const int col = byRows ? j : i;
      if (report.IsMainCellAt(row, col))
        VisitDataCellOf(report.CellAt(row, col)->MainCell(), visit);
    }
  for (int i = 0; i < report.Labels().HeadCellCount(); ++i)
    VisitDataCellOf(report.Labels().HeadCellAt(i)->MainCell(), visit);
}

} // namespace

void ForEachDataCellByRows(taskmodel::TReport &report, const TDataCellVisitor &visit) {
  VisitGridDataCells(report, true, visit);
}

void ForEachDataCellByColumns(taskmodel::TReport &report, const TDataCellVisitor &visit) {
  VisitGridDataCells(report, false, visit);
}

} // namespace runtime
