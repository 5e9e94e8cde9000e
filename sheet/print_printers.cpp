/*
 * Turns a report's print settings into printer state and its pages into print jobs. PrintReport
 * applies printer, paper and orientation, measures the page in logical units, hands that size to
 * PreparePrintInfo and then runs PrintPages once per copy. Printer names are resolved through the
 * one list kept by TPrinterList::Application, so a selection made for one report stays in force
 * for later calls.
 */
#include "sheet/print/printer_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinterInfo>

#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "sheet/model/print/page_canvas.h"

namespace sheet {

namespace {

// The driver's paper codes and the page sizes they stand for.
struct PaperCode {
  int Code;
  QPageSize::PageSizeId Id;
};
// Read in both directions: code 9 sets A4, and A4 reads back as 9. A page size without an entry
// reads back as kUserPaperCode.
constexpr PaperCode kPaperCodes[] = {
    {1, QPageSize::Letter}, {5, QPageSize::Legal}, {8, QPageSize::A3},  {9, QPageSize::A4},
    {11, QPageSize::A5},    {12, QPageSize::B4},   {13, QPageSize::B5},
};

void FillFromPlatform(TPrinterList &list) {
  std::vector<std::string> names;
  int selected = -1;
  try {
    const QString current = QPrinterInfo::defaultPrinterName();
    for (const QString &name : QPrinterInfo::availablePrinterNames()) {
      // Compared before the name is appended, so the present size is the index the name is about
      // to get.
      if (name == current)
        selected = static_cast<int>(names.size());
      names.push_back(gbk::FromQString(name));
    }
  } catch (...) {
    // No printer list is no start-up printer; printing then goes to PDF.
    names.clear();
    selected = -1;
  }
  list.SetInstalled(std::move(names), selected);
}

} // namespace

TPrinterList &TPrinterList::Application() {
  static TPrinterList list;
  static bool filled = false;
  // The platform is asked once per run; a printer installed later does not show up unless
  // SetInstalled is called again.
  if (!filled) {
    filled = true;
    FillFromPlatform(list);
  }
  return list;
}

void TPrinterList::SetInstalled(std::vector<std::string> names, int selected) {
  names_ = std::move(names);
  // An index outside the list becomes -1: with two names, 0 and 1 stand, 2 does not.
  selected_ = selected >= 0 && selected < static_cast<int>(names_.size()) ? selected : -1;
  // Comes last because CurrentPrinterName reads the names and the index just stored.
  startup_ = CurrentPrinterName();
}

bool TPrinterList::SelectPrinterByName(const std::string &name) {
  auto find = [&](const std::string &wanted) {
    const auto it = std::find(names_.begin(), names_.end(), wanted);
    return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
  };
  const int index = find(name);
  // The fallback is the start-up printer, not the one selected at the moment. With A and B
  // installed, A at start-up and B selected, asking for C selects A and returns false.
  selected_ = index >= 0 ? index : (startup_.empty() ? -1 : find(startup_));
  return index >= 0;
}

std::string TPrinterList::CurrentPrinterName() const {
  return selected_ >= 0 ? names_[static_cast<std::size_t>(selected_)] : std::string();
}

bool IsStandardPaper(int code) {
  return code != kUserPaperCode;
}

int GetPaperSize(const QPrinter &printer) {
  if (!printer.isValid())
    return -1;
  const QPageSize size = printer.pageLayout().pageSize();
  for (const PaperCode &paper : kPaperCodes)
    if (paper.Id == size.id())
      return paper.Code;
  return kUserPaperCode;
}

void GetPaperDimensions(const QPrinter &printer, int &width, int &length) {
  width = length = -1;
  if (!printer.isValid())
    return;
  const QSizeF mm = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
  // A4, 210 by 297 mm, gives 2100 and 2970.
  width = static_cast<int>(std::lround(mm.width() * 10));
  length = static_cast<int>(std::lround(mm.height() * 10));
}

void SetPaperSize(QPrinter &printer, int code) {
  for (const PaperCode &paper : kPaperCodes)
    if (paper.Code == code) {
      printer.setPageSize(QPageSize(paper.Id));
      return;
    }
}

void SetPaperDimensions(QPrinter &printer, int width, int length) {
  // Dividing by 10.0 keeps the tenths, so 2105 becomes 210.5 mm. ExactMatch keeps a size close to
  // a standard one from being replaced by it.
  if (width > 0 && length > 0)
    printer.setPageSize(QPageSize(QSizeF(width / 10.0, length / 10.0), QPageSize::Millimeter,
                                  QString(), QPageSize::ExactMatch));
}

taskmodel::TPoint PagePixelSize(const QPrinter &printer) {
  // One inch of paper comes out as kLogicalDpi units at any printer resolution, rounded to the
  // nearest unit.
  return {static_cast<int>(std::lround(double(printer.width()) * sheet::model::kLogicalDpi /
                                       printer.logicalDpiX())),
          static_cast<int>(std::lround(double(printer.height()) * sheet::model::kLogicalDpi /
                                       printer.logicalDpiY()))};
}

void PrinterDpiRatio(const QPrinter &printer, double &x, double &y) {
  // The opposite direction to PagePixelSize: a printer with three times kLogicalDpi gives 3.0.
  x = double(printer.logicalDpiX()) / sheet::model::kLogicalDpi;
  y = double(printer.logicalDpiY()) / sheet::model::kLogicalDpi;
}

void ApplyPrinterSettings(QPrinter &printer, const taskmodel::TPrintOption &options) {
  try {
    // The margins are the report's: the page is the whole sheet of paper.
    printer.setFullPage(true);
    if (!options.PrinterName.empty() && printer.outputFormat() == QPrinter::NativeFormat) {
      TPrinterList &printers = TPrinterList::Application();
      // The result can be ignored: an unknown name has already fallen back to the start-up
      // printer. If that leaves none selected, the QPrinter keeps the printer it has.
      printers.SelectPrinterByName(options.PrinterName);
      const std::string name = printers.CurrentPrinterName();
      if (!name.empty())
        printer.setPrinterName(gbk::ToQString(name));
    }
    if (options.PageType == kUserPaperCode)
      SetPaperDimensions(printer, options.PageWidth, options.PageHeight);
    // kUserPaperCode has no entry in kPaperCodes, so after a user-defined size this call changes
    // nothing and the dimensions stay.
    SetPaperSize(printer, options.PageType);
    printer.setPageOrientation(options.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  } catch (const rtl::Exception &e) {
    common::widgets::ShowPlainMessage(e.Message);
    throw;
  }
}

std::string ReportJobTitle(const taskmodel::TReport &report) {
  if (!report.DetailName.empty())
    return report.DetailName;
  return report.Alias.empty() ? report.Name : report.Alias;
}

void PrintPages(taskmodel::TReport &report, sheet::model::TPrintInfo info, QPrinter &printer,
                int first, int last, sheet::model::IPrintTask &task) {
  info.EmptyForm = task.PrintEmptyForms();
  printer.setDocName(gbk::ToQString(ReportJobTitle(report)));
  QPainter painter;
  if (!painter.begin(&printer))
    throw rtl::Exception(PrintFailedText);
  try {
    sheet::model::TPageCanvas canvas{&painter, true, 1.0, 1.0};
    PrinterDpiRatio(printer, canvas.RatioX, canvas.RatioY);
    // With four pages, a request for 3 to 9 prints 3 and 4, which PrintPage receives as 2 and 3.
    last = std::min(last, info.PageCount);
    // Declared inside the try block, so the scope ends before painter.end() whether the loop
    // finishes or throws.
    sheet::model::TPrintJobScope job(task);
    for (int page = first; page <= last; ++page) {
      // painter.begin has already opened the first page; asking for a new one there would put out
      // a blank sheet.
      if (page > first && !printer.newPage())
        throw rtl::Exception(PrintFailedText);
      sheet::model::PrintPage(report, info, canvas, page - 1, task);
    }
  } catch (...) {
    // Whatever was thrown, the caller sees only PrintFailedText; the original message is not kept.
    painter.end();
    throw rtl::Exception(PrintFailedText);
  }
  painter.end();
}

void PrintReport(taskmodel::TReport &report, int first, int last, int copies, QPrinter &printer,
                 sheet::model::IPrintTask &task) {
  sheet::model::TPrintInfo info;
  info.EmptyForm = task.PrintEmptyForms();
  // Must come before PagePixelSize, since paper, orientation and full-page mode decide the width
  // and height it reads.
  ApplyPrinterSettings(printer, report.PrintOption);
  sheet::model::PreparePrintInfo(report, info, PagePixelSize(printer), task);
  // The page description is passed by value, so each copy starts from the same one. A count of
  // zero or less prints nothing.
  for (int copy = 0; copy < copies; ++copy)
    PrintPages(report, info, printer, first, last, task);
}

bool ChoosePrintTarget(QPrinter &printer, QWidget *parent) {
  // A PDF target that already has a file is kept without asking. One without a file is switched to
  // the native printer below when one is selected.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
    return true;
  const TPrinterList &printers = TPrinterList::Application();
  if (!printers.CurrentPrinterName().empty()) {
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(gbk::ToQString(printers.CurrentPrinterName()));
    return true;
  }
  const QString file =
      QFileDialog::getSaveFileName(parent, QString(), QString(), QStringLiteral("PDF (*.pdf)"));
  if (file.isEmpty())
    return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  return true;
}

} // namespace sheet
