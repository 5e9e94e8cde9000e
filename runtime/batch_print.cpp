/*
 * Prints a list of reports as a batch and asks the numbers a print command may need. The list is
 * cut into jobs, the jobs are run through once per copy, and each report is painted page by page
 * through one document object that decides when the painter begins or ends and when a new page is
 * due. A running page number is handed by reference from job to job. A job is begun before its
 * reports are prepared, because the page size is measured on a printer that must already have the
 * job's settings.
 */
#include "runtime/dialogs/batch_print.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/dialogs/checked_dialog.h"
#include "sheet/model/print/print_layout.h"
#include "sheet/model/print/page_canvas.h"
#include "sheet/print/printer_list.h"

namespace runtime {

namespace {

// The painter over the batch's documents: a PDF file takes every job in
// one document, a native printer one document per job.
class TBatchDocument {
public:
  explicit TBatchDocument(QPrinter &printer)
      : printer_(printer), oneFile_(printer.outputFormat() == QPrinter::PdfFormat) {}
  // On success this is what ends a PDF batch, because EndJob leaves a one-file document open.
  ~TBatchDocument() { Finish(); }

  // Starts the job's document (or, in one file, the job's first page) with
  // the job's page settings.
  void BeginJob(const taskmodel::TReport &first, const std::string &title) {
    if (painter_.isActive() && !oneFile_)
      painter_.end();
    if (!painter_.isActive()) {
      sheet::ApplyPrinterSettings(printer_, first.PrintOption);
      printer_.setDocName(gbk::ToQString(title));
      if (!painter_.begin(&printer_))
        throw rtl::Exception(sheet::PrintFailedText);
      pagesInDocument_ = 0;
    } else {
      // The settings go in ahead of newPage because Qt applies a changed page layout from the next
      // new page. If no page has been painted yet, none is requested, so the file does not start
      // with a blank sheet.
      sheet::ApplyPrinterSettings(printer_, first.PrintOption);
      pendingPage_ = pagesInDocument_ > 0;
    }
  }
  // Before painting a page: a new page unless it is the document's first.
  void StartPage() {
    if (pendingPage_ && !printer_.newPage())
      throw rtl::Exception(sheet::PrintFailedText);
    pendingPage_ = true;
    ++pagesInDocument_;
  }
  void EndJob() {
    if (!oneFile_)
      Finish();
  }
  // Clearing pendingPage_ lets the next native document paint straight onto its first page. A
  // repeated call, as from the destructor after a failure, finds the painter inactive and changes
  // nothing.
  void Finish() {
    if (painter_.isActive())
      painter_.end();
    pendingPage_ = false;
  }
  QPainter &Painter() { return painter_; }
  QPrinter &Printer() { return printer_; }

private:
  QPrinter &printer_;
  bool oneFile_;
  QPainter painter_;
  bool pendingPage_ = false;
  int pagesInDocument_ = 0;
};

// Prints one job's reports, the running page number advancing by each
// report's page count.
void PrintJob(const TPrintTask &job, TBatchDocument &document, int &pageNumber,
              sheet::model::IPrintTask &task) {
  if (job.Reports.empty())
    return;
  document.BeginJob(*job.Reports.front().Report, job.Title());
  sheet::model::TPrintJobScope scope(task);
  for (const TPrintItem &item : job.Reports) {
    taskmodel::TReport &report = *item.Report;
    sheet::model::TPrintInfo info;
    info.EmptyForm = task.PrintEmptyForms();
    sheet::model::PreparePrintInfo(report, info, sheet::PagePixelSize(document.Printer()), task);
    info.PrintPageNumber = true;
    info.FirstPageNumber = pageNumber;
    // With a first number of 5 and reports of 3 and 2 pages, the reports start at 5 and 8, and the
    // counter is left at 10 for the next job.
    pageNumber += info.PageCount;
    sheet::model::TPageCanvas canvas{&document.Painter(), true, 1.0, 1.0};
    sheet::PrinterDpiRatio(document.Printer(), canvas.RatioX, canvas.RatioY);
    for (int page = 0; page < info.PageCount; ++page) {
      document.StartPage();
      sheet::model::PrintPage(report, info, canvas, page, task);
    }
  }
  document.EndJob();
}

// A modal question of one whole number.
bool AskNumber(const char *caption, const char *label, const char *name, int low, int high,
               int &value, QWidget *parent) {
  dialogs::TCheckedDialog dialog(parent, caption);
  dialog.setObjectName(QString::fromLatin1(name));
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(gbk::ToQString(label), &dialog));
  auto *spin = new QSpinBox(&dialog);
  spin->setObjectName(QStringLiteral("numberSpin"));
  spin->setRange(low, high);
  // A value of 0 with a low of 1 is shown as 1; the caller's value changes only on acceptance.
  spin->setValue(std::clamp(value, low, high));
  layout->addWidget(spin);
  dialog.AddOkCancel(layout);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  value = spin->value();
  return true;
}

} // namespace

bool SamePageSettings(const taskmodel::TReport &a, const taskmodel::TReport &b) {
  const taskmodel::TPrintOption &x = a.PrintOption;
  const taskmodel::TPrintOption &y = b.PrintOption;
  return x.Landscape == y.Landscape && x.PageType == y.PageType && x.PageWidth == y.PageWidth &&
         x.PageHeight == y.PageHeight && x.PrinterName == y.PrinterName;
}

std::string TPrintTask::Title() const {
  if (Reports.empty())
    return {};
  std::string title = sheet::ReportJobTitle(*Reports.front().Report);
  if (Reports.size() > 1)
    title += "等报表";
  return title;
}

void TPrintManage::BuildJobs(std::vector<TPrintItem> reports) {
  reports_ = std::move(reports);
  jobs_.clear();
  for (const TPrintItem &item : reports_) {
    // Only the latest job is compared, so page settings A, A, B, A give three jobs and the list
    // order is kept. A new job gets its item at once, so front() exists on the next pass. Report
    // must not be null.
    if (jobs_.empty() || !SamePageSettings(*jobs_.back().Reports.front().Report, *item.Report))
      jobs_.emplace_back(*this);
    jobs_.back().Reports.push_back(item);
  }
}

void TPrintManage::PrintReports(std::vector<TPrintItem> reports, int first, QPrinter &printer,
                                sheet::model::IPrintTask &task, int copies) {
  if (reports.empty())
    throw rtl::Exception(NoReportToPrintText);
  BuildJobs(std::move(reports));
  TBatchDocument document(printer);
  try {
    for (int copy = 0; copy < copies; ++copy) {
      // Numbering restarts for each copy, while a PDF file stays open and takes the pages of
      // further copies after the earlier ones.
      pageNumber_ = first;
      for (const TPrintTask &job : jobs_)
        PrintJob(job, document, pageNumber_, task);
    }
  } catch (const std::exception &e) {
    document.Finish();
    throw rtl::Exception(std::string(BatchPrintFailedText) + e.what());
  }
}

// Created at the first call and shared from then on; it keeps the last batch's report pointers,
// which it does not own, until the next list is built.
TPrintManage &PrintManager() {
  static TPrintManage manager;
  return manager;
}

bool AskFirstPageNumber(int &number, QWidget *parent) {
  return AskNumber("打印页码", "请输入打印起始页码：", "TfmPageNumber", 1, 10000, number, parent);
}

bool AskPrintCopies(int &count, QWidget *parent) {
  return AskNumber("打印份数", "选择打印份数:", "TfrmSltCopy", 1, 1000, count, parent);
}

bool RunPrintCommand(std::vector<TPrintItem> reports, QPrinter &printer,
                     sheet::model::IPrintTask &task, bool askCopies, QWidget *parent) {
  int copies = 1;
  if (askCopies && !AskPrintCopies(copies, parent))
    return false;
  // Both questions come before any printing, so a cancel leaves the manager's previous batch
  // untouched.
  int first = 0;
  if (task.DynamicPageNumber() && !AskFirstPageNumber(first, parent))
    return false;
  PrintManager().PrintReports(std::move(reports), first, printer, task, copies);
  return true;
}

} // namespace runtime
