/*
 * Ties the stored print keys to a value kind and, where there is one, an option member, and serves
 * them in two orders. PrintOptionKeys hands out the table itself, whose row order becomes the line
 * order of the text form; ReportPrintOptionKeys gives pointers to the rows with a ReportKey,
 * sorted by ReportSlot. Moving a row therefore changes the written text but not the report order.
 * PrintModeOf folds two flags into the number WritePrintLayout uses as an index.
 */
#include "taskmodel/text/print_option.h"

#include <algorithm>
#include <array>
#include <vector>

namespace taskmodel {

namespace {

using K = TPrintKeyKind;
using O = TPrintOption;

// The one table of stored print keys: text-definition order.
const std::array<TPrintOptionKey, 27> kPrintOptionKeys{{
    {"PreViewRate", "", K::Percent, &O::PreViewRate},
    {"Margin", "", K::Margins, &O::Margins},
    {"VCenter", "", K::Bool, &O::VCenter},
    {"HCenter", "", K::Bool, &O::HCenter},
    {"Orient", "", K::Landscape, &O::Landscape},
    {"PrintZero", "", K::PrintZero, std::monostate{}},
    {"ColorPrint", "", K::Bool, &O::ColorPrint},
    {"PrintMode", "", K::PrintMode, std::monostate{}},
    {"PageType", "PageType", K::Int, &O::PageType, false, 5},
    {"PageSizeWidth", "PageSizex", K::Int, &O::PageWidth, false, 6},
    {"PageSizeHeight", "PageSizey", K::Int, &O::PageHeight, false, 7},
    {"PrinterName", "PrinterName", K::Text, &O::PrinterName, false, 8},
    {"PrintRate", "", K::Percent, &O::PrintRate},
    {"MultiPage", "MultiPage", K::Bool, &O::MultiPage, false, 4},
    {"MultiPage.FloatRowCount", "FloatRowCount", K::Int, &O::FloatRows, false, 0},
    {"MultiPage.FloatColCount", "FloatColCount", K::Int, &O::FloatCols, false, 1},
    {"MultiPage.FixRowCount", "FixRowCount", K::Int, &O::FixedRows, false, 2},
    {"MultiPage.FixColCount", "FixColCount", K::Int, &O::FixedCols, false, 3},
    {"MultiPage.inplacePlanarRowCount", "", K::Int, &O::InplacePlanarRowCount},
    {"AlwaysHead", "", K::Bool, &O::AlwaysHead},
    {"RowsPerPage", "", K::Int, &O::RowsPerPage, true},
    {"SumOnPerPage", "", K::BoolAsInt, &O::SumOnPerPage, true},
    {"headerFontSizeRate", "", K::Float, &O::HeaderFontSizeRate},
    {"zoomHeaderFontSizeByViewRate", "", K::Bool, &O::ZoomHeaderFontByViewRate},
    {"cellFontSizeRate", "", K::Float, &O::CellFontSizeRate},
    {"zoomCellFontSizeByViewRate", "", K::Bool, &O::ZoomCellFontByViewRate},
    {"needPageNum", "", K::Bool, &O::NeedPageNum},
}};

} // namespace

std::span<const TPrintOptionKey> PrintOptionKeys() {
  return kPrintOptionKeys;
}

std::span<const TPrintOptionKey *const> ReportPrintOptionKeys() {
  // Built once, on the first call; the pointers stay good because the table has static storage
  // too.
  static const std::vector<const TPrintOptionKey *> keys = [] {
    std::vector<const TPrintOptionKey *> v;
    for (const TPrintOptionKey &k : kPrintOptionKeys)
      if (!k.ReportKey.empty())
        v.push_back(&k);
    // The slots in use run from 0 to 8 without repeats, so the order is settled: FloatRowCount (0)
    // comes first although its row stands below PageType (5).
    std::sort(v.begin(), v.end(), [](const TPrintOptionKey *a, const TPrintOptionKey *b) {
      return a->ReportSlot < b->ReportSlot;
    });
    return v;
  }();
  return keys;
}

std::uint8_t PrintModeOf(const TPrintOption &option) {
  // AutoFit wins when both flags are set, so the defaults, both true, give 2.
  return option.AutoFit ? 2 : option.FillScreen ? 1 : 0;
}

} // namespace taskmodel
