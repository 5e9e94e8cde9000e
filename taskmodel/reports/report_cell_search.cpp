/*
 * Searches a report's grid for text and tells what its selection consists of. The search lets the
 * walks of the cell rules pick the next position, tests the main cell covering it and hands back
 * the position, not the main cell. The selection tests keep no state of their own and read the
 * Selected marks on the main cells afresh at each call.
 */
#include "taskmodel/reports/report_cell_search.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report_cell_rules.h"

namespace taskmodel {

namespace {

bool HelpersAllSelectedIn(const TReport &report, const rtl::TStringList &names) {
  bool any = false;
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      if (!report.IsMainCellAt(r, c))
        continue;
      const TMainCell *main = report.CellAt(r, c)->MainCell();
      if (!main->Selected)
        continue;
      if (names.IndexOf(main->GetName()) < 0)
        return false;
      any = true;
    }
  return any;
}

} // namespace

// Downward searches stop at enterable cells only, because NextDown and PriorDown visit no others;
// the forward walk across takes labels too and does not wrap.
TCell *FindNextMatchingCell(TReport &report, TCell *start, std::string_view text, bool down,
                            bool backward, bool wholeMatch) {
  const TCellRange range = report.Geometry().ScrollRange();
  TCell *first = nullptr;
  TCell *at = start;
  // Every position once at most: the backward walks wrap.
  for (int steps = report.RowCount * report.ColCount + 1; steps > 0; --steps) {
    if (down)
      at = backward ? PriorDown(report, range, at) : NextDown(report, range, at);
    else
      at = backward ? PriorAcross(report, range, at)
                    : NextAcross(report, range, at, false, true, false);
    if (!at || at == first)
      return nullptr;
    if (!first)
      first = at;
    TMainCell *main = report.CoveringMainCellAt(at->Row, at->Col);
    if (main && CellTextMatches(*main, text, wholeMatch))
      return at;
    // The start is tested before this check, so it can be the answer once the walk has come round
    // to it.
    if (at == start)
      return nullptr;
  }
  return nullptr;
}

bool CellTextMatches(TMainCell &cell, std::string_view text, bool wholeMatch) {
  TDataCell *data = cell.IsLabel() ? nullptr : cell.DataCell();
  const std::string own = data ? data->Value() : cell.Text;
  if (!wholeMatch)
    return gbk::Find(own, text) != std::string::npos;
  // Numbers compare by value, so "12.0" finds a cell holding "12"; a search text that is no plain
  // number matches no number cell.
  if (data && data->IsNumeric()) {
    double wanted = 0, held = 0;
    return rtl::TryStrToFloat(text, wanted, rtl::TFloatSyntax::Plain) &&
           rtl::TryStrToFloat(rtl::Trim(own), held) && wanted == held;
  }
  return gbk::SameText(own, text);
}

bool HasMultipleSelectedCells(const TReport &report) {
  int selected = 0;
  for (int r = 0; r < report.RowCount && selected < 2; ++r)
    for (int c = 0; c < report.ColCount && selected < 2; ++c)
      if (report.IsMainCellAt(r, c) && report.CellAt(r, c)->MainCell()->Selected)
        ++selected;
  // Counting ends at two, so the head cells matter only while the grid has given fewer.
  for (const auto &head : report.HeadCells) {
    if (selected >= 2)
      break;
    if (head->HeadMainCell()->Selected)
      ++selected;
  }
  return selected >= 2;
}

bool SelectionInBalanceRoots(const TReport &report) {
  return HelpersAllSelectedIn(report, report.BalanceRoots);
}

bool SelectionInDelayBalanceRoots(const TReport &report) {
  return HelpersAllSelectedIn(report, report.DelayBalanceRoots);
}

} // namespace taskmodel
