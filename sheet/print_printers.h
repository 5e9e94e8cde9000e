// Printers and print jobs: the installed printers chosen by name, the
// printer that was current when the program started, paper sizes by the
// driver's paper codes (256 a user-defined size in tenths of a
// millimetre), the report's printer settings applied to a QPrinter, and
// print jobs over a range of pages.
//
// The printer list is the platform's (QPrinterInfo) unless a test sets
// its own. A QPrinter whose output format is PDF keeps it: choosing a
// printer by name only reaches native printers, so a user without a
// printer prints to a PDF file.
#pragma once

#include <string>
#include <vector>

#include <QPrinter>

#include "sheet/model/print/print_layout.h"

class QWidget;

namespace sheet {

inline constexpr const char *PrintFailedText = "打印失败，请检查打印机是否连通！";
inline constexpr int kUserPaperCode = 256;

// The application's printer choice.
class TPrinterList {
public:
  // The one the program uses, filled from the platform on first use.
  static TPrinterList &Application();

  // Installed names and the selected index (-1: none); the start-up name
  // becomes the selected one's.
  void SetInstalled(std::vector<std::string> names, int selected);
  const std::vector<std::string> &Installed() const { return names_; }
  // Selects the printer of that name, else the start-up printer (else
  // none); whether the name itself was found.
  bool SelectPrinterByName(const std::string &name);
  // Empty when none is selected.
  std::string CurrentPrinterName() const;
  const std::string &StartupPrinterName() const { return startup_; }

private:
  std::vector<std::string> names_;
  int selected_ = -1;
  std::string startup_;
};

bool IsStandardPaper(int code);
// -1 when the printer cannot be reached.
int GetPaperSize(const QPrinter &printer);
// Tenths of a millimetre; both -1 when the printer cannot be reached.
void GetPaperDimensions(const QPrinter &printer, int &width, int &length);
// A code the platform does not know leaves the paper as it is.
void SetPaperSize(QPrinter &printer, int code);
void SetPaperDimensions(QPrinter &printer, int width, int length);

// The printer's whole page in logical units, and its dots per logical
// unit.
taskmodel::TPoint PagePixelSize(const QPrinter &printer);
void PrinterDpiRatio(const QPrinter &printer, double &x, double &y);

// The report's printer, paper and orientation; a failure is shown in a
// message box (when widgets run) and raised again.
void ApplyPrinterSettings(QPrinter &printer, const taskmodel::TPrintOption &options);
// The report's name on a print job: caption, else alias, else name.
std::string ReportJobTitle(const taskmodel::TReport &report);

// One print job of pages first..last (from 1, inclusive, the last one
// limited to the page count). Raises PrintFailedText on any failure.
void PrintPages(taskmodel::TReport &report, sheet::model::TPrintInfo info, QPrinter &printer,
                int first, int last, sheet::model::IPrintTask &task);
// A fresh page description with the printer settings applied, then one
// job per copy.
void PrintReport(taskmodel::TReport &report, int first, int last, int copies, QPrinter &printer,
                 sheet::model::IPrintTask &task);
// A native printer target when a printer is installed; otherwise asks for
// a PDF file to print to. False when the user cancels.
bool ChoosePrintTarget(QPrinter &printer, QWidget *parent);

} // namespace sheet
