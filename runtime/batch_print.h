// Batch printing: a list of reports cut into print jobs, neighbouring
// reports with the same page settings going to the printer as one
// document, pages numbered on from a first page number across the whole
// list; and the two small questions of a print command, the first page
// number and the number of copies.
//
// A printer that writes a PDF file takes the whole batch into that one
// file: each job after the first starts a new page with its own paper and
// orientation. A native printer gets one document per job.
#pragma once

#include <string>
#include <vector>

class QPrinter;
class QWidget;

namespace taskmodel {
class TReport;
}
namespace sheet::model {
class IPrintTask;
} // namespace sheet::model

namespace runtime {

inline constexpr const char *NoReportToPrintText = "No Report to Print!";
inline constexpr const char *BatchPrintFailedText = "打印失败，请检查打印机是否连通！";

struct TPrintItem {
  std::string Name;
  taskmodel::TReport *Report = nullptr;
};

// Orientation, paper size, paper width and length, and printer name agree.
bool SamePageSettings(const taskmodel::TReport &a, const taskmodel::TReport &b);

class TPrintManage;

// One printer document: reports sharing their page settings.
class TPrintTask {
public:
  explicit TPrintTask(TPrintManage &manager) : manager_(&manager) {}
  std::vector<TPrintItem> Reports;
  // The document title: the first report's name on paper, with "等报表"
  // after it when the job holds more.
  std::string Title() const;

private:
  TPrintManage *manager_;
};

class TPrintManage {
public:
  // Prints the reports in order, the pages numbered from first on, the
  // whole batch once per copy (each copy numbered from first); raises
  // NoReportToPrintText for an empty list, and BatchPrintFailedText with
  // the fault's own message when printing fails (the document in progress
  // is ended, later jobs are not printed).
  void PrintReports(std::vector<TPrintItem> reports, int first, QPrinter &printer,
                    sheet::model::IPrintTask &task, int copies = 1);
  // Cuts the list into jobs without printing.
  void BuildJobs(std::vector<TPrintItem> reports);

  const std::vector<TPrintItem> &Reports() const { return reports_; }
  const std::vector<TPrintTask> &Jobs() const { return jobs_; }
  // The number the next report's first page gets.
  int PageNumber() const { return pageNumber_; }

private:
  std::vector<TPrintItem> reports_;
  std::vector<TPrintTask> jobs_;
  int pageNumber_ = 0;
};

// The program's batch printer.
TPrintManage &PrintManager();

// "打印页码": the first page number (1 to 10000; a smaller number shows as
// 1). "打印份数": the number of copies (1 to 1000). True on "确定".
bool AskFirstPageNumber(int &number, QWidget *parent = nullptr);
bool AskPrintCopies(int &count, QWidget *parent = nullptr);

// A print command: with the task's dynamic page numbers the first page
// number is asked (a cancel prints nothing), else it is 0; with askCopies
// the number of copies is asked first and the batch printed once per copy.
// False when the user cancelled.
bool RunPrintCommand(std::vector<TPrintItem> reports, QPrinter &printer,
                     sheet::model::IPrintTask &task, bool askCopies, QWidget *parent = nullptr);

} // namespace runtime
