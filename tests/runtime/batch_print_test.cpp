// Batch printing to PDF, read back with pdftotext and pdfinfo: jobs by page
// settings, page numbers running on across reports and copies, failures,
// and the two questions of a print command.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPrinter>
#include <QSpinBox>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "runtime/dialogs/batch_print.h"
#include "tests/sheet/model/print_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

using printtest::Contains;
using printtest::PdfPages;

// Holds a task with three reports of different lengths and a fake task that counts the jobs begun
// and ended. The tests print to PDF files in a temporary folder and read them back with
// command-line tools.
class BatchPrintFixture : public ::testing::Test {
protected:
  BatchPrintFixture()
      : opened(dir.path(),
               printtest::PrintTask({printtest::RowsReport("A", 30), printtest::RowsReport("B", 20),
                                     printtest::RowsReport("C", 5)})) {
    // Qt needs an application object before a QPrinter is created; the test bodies create theirs
    // after this constructor has run.
    testsupport::EnsureApplication("runtime_tests");
    // A prints on three pages, B on two, C on one.
    for (const char *name : {"A", "B"}) {
      taskmodel::TReport &report = opened.Report(name);
      report.PrintOption.MultiPage = true;
      // At ten rows a page, the 30 rows of A fill three pages and the 20 of B two. C keeps its
      // defaults, as its 5 rows fit on one.
      report.PrintOption.FloatRows = 10;
    }
    task.PageNumbers = true;
  }

  // The items point at the live reports, so a print option changed after this call still applies
  // to them.
  std::vector<TPrintItem> Items(std::initializer_list<const char *> names) {
    std::vector<TPrintItem> items;
    for (const char *name : names)
      items.push_back({name, &opened.Report(name)});
    return items;
  }
  // Redirects the printer to a new file. It has to be called before each print whose output is
  // read separately, otherwise the same file is used again.
  std::string ToPdf(QPrinter &printer, const std::string &name) {
    const std::string path = dir.file(name + ".pdf");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromUtf8(path.c_str()));
    return path;
  }
  // "第n页" of every page, in order ("-" where a page has none).
  static std::string PageNumbers(const std::vector<std::string> &pages) {
    std::string numbers;
    static const std::regex number("第([0-9]+)页");
    // Adds one entry per page, each followed by a blank, so three pages from 5 read "5 6 7 ". A
    // page without a number still takes a place as "-".
    for (const std::string &page : pages) {
      std::smatch m;
      numbers += (std::regex_search(page, m, number) ? m[1].str() : std::string("-")) + " ";
    }
    return numbers;
  }
  // Portrait "P" or landscape "L" of every page, as pdfinfo reads them.
  static std::string Orientations(const std::string &pdf, std::size_t pages) {
    // The page range is passed because pdfinfo otherwise describes only the first page. Its error
    // output is merged in so that a failure shows up in the message below.
    const std::string info = testsupport::RunCommandOutput(
        "pdfinfo -f 1 -l " + std::to_string(pages) + " '" + pdf + "' 2>&1");
    static const std::regex size("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+)");
    std::string result;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), size);
         it != std::sregex_iterator(); ++it)
      result += std::stod((*it)[1].str()) > std::stod((*it)[2].str()) ? "L" : "P";
    EXPECT_FALSE(result.empty()) << info;
    return result;
  }

  // Declared first because opened is built from its path, and destroyed last, after the objects
  // using the folder.
  testsupport::TempDir dir;
  printtest::OpenedBuiltTask opened;
  printtest::PrintFakeTask task;
  TPrintManage manager;
};

TEST_F(BatchPrintFixture, NeighboursWithTheSamePageSettingsShareAJob) {
  opened.Report("B").PrintOption.Landscape = true;
  manager.BuildJobs(Items({"A", "B", "C"}));
  // With B landscape each report differs from its neighbour, so three jobs result although A and C
  // agree. Merging those two would change the printing order.
  ASSERT_EQ(manager.Jobs().size(), 3u); // C matches A, but they are not neighbours
  EXPECT_EQ(manager.Jobs()[2].Reports.front().Name, "C");

  // B is portrait again and joins A, while C now names another printer and stands alone: two jobs.
  opened.Report("B").PrintOption.Landscape = false;
  opened.Report("C").PrintOption.PrinterName = "其他打印机";
  manager.BuildJobs(Items({"A", "B", "C"}));
  ASSERT_EQ(manager.Jobs().size(), 2u);
  EXPECT_EQ(manager.Jobs()[0].Reports.size(), 2u);
  // A job is titled after its first report, with 等报表 added when it holds more than one.
  EXPECT_EQ(manager.Jobs()[0].Title(), "资产负债表等报表");
  EXPECT_EQ(manager.Jobs()[1].Title(), "资产负债表");

  // Each setting of the five on its own parts the reports.
  const std::vector<std::function<void(taskmodel::TPrintOption &)>> changes = {
      [](auto &o) { o.Landscape = true; }, [](auto &o) { o.PageType = 8; },
      [](auto &o) { o.PageWidth = 1000; }, [](auto &o) { o.PageHeight = 1000; },
      [](auto &o) { o.PrinterName = "x"; }};
  for (const auto &change : changes) {
    // Each change is undone after its check, so a difference can come only from the one setting
    // under test. The final check confirms that nothing was left behind.
    taskmodel::TPrintOption saved = opened.Report("B").PrintOption;
    change(opened.Report("B").PrintOption);
    EXPECT_FALSE(SamePageSettings(opened.Report("A"), opened.Report("B")));
    opened.Report("B").PrintOption = saved;
  }
  EXPECT_TRUE(SamePageSettings(opened.Report("A"), opened.Report("B")));
}

TEST_F(BatchPrintFixture, PageNumbersRunOnAcrossReportsJobsAndStartAgainForEachCopy) {
  // The page count of each report, printed alone from page 1.
  QPrinter printer(QPrinter::HighResolution);
  // The page counts are measured, not assumed, so the expectations below do not depend on how the
  // fonts of the machine break the pages.
  std::map<std::string, int> count;
  for (const char *name : {"A", "B", "C"}) {
    ToPdf(printer, std::string("alone") + name);
    manager.PrintReports(Items({name}), 1, printer, task);
    // PageNumber() is the number the next page would get; having started at 1, a report of three
    // pages leaves it at 4.
    count[name] = manager.PageNumber() - 1;
  }
  // Reports of several pages are needed here, or numbering that restarted within a report could go
  // unnoticed.
  ASSERT_GT(count["A"], 1);
  ASSERT_GT(count["B"], 1);
  // Builds the expected text in the form PageNumbers returns. For example, first 5 and counts 3, 2
  // and 1 give "5 6 7 8 9 10 ".
  auto run = [](int first, std::initializer_list<int> counts) {
    std::string numbers;
    for (int n : counts)
      for (int i = 0; i < n; ++i)
        numbers += std::to_string(first++) + " ";
    return numbers;
  };

  opened.Report("B").PrintOption.Landscape = true;
  const std::string pdf = ToPdf(printer, "batch");
  // The single prints above have already moved these counters, so they are cleared to count this
  // batch only.
  task.JobsBegun = task.JobsEnded = 0;
  manager.PrintReports(Items({"A", "B", "C"}), 5, printer, task);
  EXPECT_EQ(manager.Jobs().size(), 3u);
  // Starting at 5 with 3 + 2 + 1 pages, the next number would be 11.
  EXPECT_EQ(manager.PageNumber(), 5 + count["A"] + count["B"] + count["C"]);
  EXPECT_EQ(task.JobsBegun, 3);
  EXPECT_EQ(task.JobsEnded, 3);
  const std::vector<std::string> pages = PdfPages(pdf);
  EXPECT_EQ(PageNumbers(pages), run(5, {count["A"], count["B"], count["C"]}));
  // Each job keeps its own orientation in the one file.
  EXPECT_EQ(Orientations(pdf, pages.size()), std::string(count["A"], 'P') +
                                                 std::string(count["B"], 'L') +
                                                 std::string(count["C"], 'P'));

  // Copies: the whole batch again, numbered from the same first page.
  opened.Report("B").PrintOption.Landscape = false;
  const std::string copies = ToPdf(printer, "copies");
  // The last argument is the number of copies. Collated copies are expected: C and B together,
  // then both again, each time from page 2.
  manager.PrintReports(Items({"C", "B"}), 2, printer, task, 3);
  const std::string once = run(2, {count["C"], count["B"]});
  EXPECT_EQ(PageNumbers(PdfPages(copies)), once + once + once);

  // Without dynamic numbering no number is painted; the count still runs.
  task.PageNumbers = false;
  const std::string plain = ToPdf(printer, "plain");
  // Starting from 0 makes the final PageNumber() equal to the number of pages printed.
  manager.PrintReports(Items({"A", "B"}), 0, printer, task);
  EXPECT_EQ(PdfPages(plain).size(), static_cast<std::size_t>(count["A"] + count["B"]));
  // With numbering off the string may hold only dashes and blanks; a digit anywhere would be found
  // here.
  EXPECT_EQ(PageNumbers(PdfPages(plain)).find_first_not_of("- "), std::string::npos);
  EXPECT_EQ(manager.PageNumber(), count["A"] + count["B"]);
}

// Both failures must arrive as rtl::Exception, and the ADD_FAILURE after each call catches a print
// that returns normally.
TEST_F(BatchPrintFixture, AnEmptyListAndAPrinterFaultAreRefused) {
  QPrinter printer(QPrinter::HighResolution);
  ToPdf(printer, "none");
  try {
    manager.PrintReports({}, 1, printer, task);
    ADD_FAILURE() << "an empty list printed";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, NoReportToPrintText);
  }
  // The folder does not exist, so the PDF file cannot be opened and the job fails at the printer.
  printer.setOutputFileName(QString::fromUtf8(dir.file("no/such/folder/x.pdf").c_str()));
  try {
    manager.PrintReports(Items({"A"}), 1, printer, task);
    ADD_FAILURE() << "a failed job was reported as printed";
  } catch (const rtl::Exception &e) {
    // One ending, then the printer's own words.
    EXPECT_EQ(e.Message.rfind("打印失败，请检查打印机是否连通！", 0), 0u) << e.Message;
    EXPECT_EQ(e.Message.find("！?"), std::string::npos) << e.Message;
  }
  // A job that was begun must also be ended when printing fails.
  EXPECT_EQ(task.JobsBegun, task.JobsEnded);
}

TEST_F(BatchPrintFixture, PrintCommandsAskThePageNumberAndCopies) {
  QPrinter printer(QPrinter::HighResolution);
  // The steps answer the dialogs in the order they open, so they must be queued before
  // RunPrintCommand.
  testsupport::TScriptedDialogs script;
  // Copies first, then the first page number (0 shows as 1).
  script
      .Then([](QDialog &d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TfrmSltCopy"));
        auto *spin = d.findChild<QSpinBox *>();
        EXPECT_EQ(spin->value(), 1);
        EXPECT_EQ(spin->maximum(), 1000);
        testsupport::SavePicture(d, "TfrmSltCopy");
        // Values other than the defaults prove that the answers reach the printing: two copies of
        // the one-page C, each starting at page 7, read "7 7 ".
        spin->setValue(2);
        d.accept();
      })
      .Then([](QDialog &d) {
        auto *spin = d.findChild<QSpinBox *>();
        EXPECT_EQ(spin->value(), 1);
        EXPECT_EQ(spin->maximum(), 10000);
        testsupport::SavePicture(d, "TfmPageNumber");
        spin->setValue(7);
        d.accept();
      });
  const std::string pdf = ToPdf(printer, "command");
  // The last argument decides whether the number of copies is asked. With false, as below, the
  // page number is the only question, so one scripted step is enough.
  EXPECT_TRUE(RunPrintCommand(Items({"C"}), printer, task, true));
  EXPECT_EQ(PageNumbers(PdfPages(pdf)), "7 7 ");

  // A cancelled page number prints nothing.
  script.Then([](QDialog &d) { d.reject(); });
  // The earlier command has already begun jobs, so the count is compared with its value before the
  // call and not with zero.
  const int before = task.JobsBegun;
  EXPECT_FALSE(RunPrintCommand(Items({"C"}), printer, task, false));
  EXPECT_EQ(task.JobsBegun, before);
}

} // namespace
} // namespace runtime
