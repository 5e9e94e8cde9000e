/*
 * Reads each area into lines of cell texts and key texts, orders the lines, and writes the texts
 * back by position as SortText. SortAnalyseTable drives this area by area; faults found in
 * SortArea are thrown as rtl::Exception and rethrown there with the report's name. SortDisplay is
 * set only once every area has gone through. The remaining functions look up areas through
 * FormatCalOf, whose null result for other reports they treat as having no areas.
 */
#include "analysis/sort_areas.h"

#include <algorithm>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace analysis {

namespace {

const taskmodel::TFormatCal *FormatCalOf(const taskmodel::TReport &report) {
  return report.Kind == taskmodel::rkFormatCalc
             ? dynamic_cast<const taskmodel::TFormatCal *>(report.AnalyseObj.get())
             : nullptr;
}

// One sorted line (a row of the area, or a column when sorted by row).
struct TSortLine {
  std::vector<std::string> Texts; // across the area
  std::vector<std::string> Keys;
};

// Position i of line l: rows of the area are lines unless sorted by row.
taskmodel::TCell *AreaCell(taskmodel::TReport &report, const taskmodel::TSortinforItem &area,
                           int line, int i) {
  const int row = area.SortedByRow ? area.CellRect.Top + i : line;
  const int col = area.SortedByRow ? line : area.CellRect.Left + i;
  if (row < 0 || col < 0 || row >= report.RowCount || col >= report.ColCount)
    return nullptr;
  return report.CellAt(row, col);
}

// A position covered by a merged block gives an empty text, so a line still has one entry per
// position. The text comes from the value or Text and not from SortText, so sorting again starts
// from the sheet's own order.
std::string SortCellText(taskmodel::TCell &cell) {
  if (!cell.IsMaincell())
    return std::string();
  taskmodel::TMainCell &main = *cell.MainCell();
  if (main.Kind == taskmodel::ckData)
    return main.DataCell() ? main.DataCell()->Value() : std::string();
  return main.Text;
}

void SortArea(taskmodel::TReport &report, const taskmodel::TSortinforItem &area) {
  const taskmodel::TRect &r = area.CellRect;
  const int first = area.SortedByRow ? r.Left : r.Top;
  const int last = area.SortedByRow ? r.Right : r.Bottom;
  const int from = area.SortedByRow ? r.Top : r.Left;
  const int to = area.SortedByRow ? r.Bottom : r.Right;
  if (last < first || to < from)
    throw rtl::Exception(BadSortAreaText);
  // Key positions are absolute grid indexes, not offsets into the area; when sorting by row, Col
  // holds a row.
  for (const taskmodel::TSortKeyItem &key : area.Keys)
    if (key.Col < from || key.Col > to)
      throw rtl::Exception(area.SortedByRow ? BadSortRowText : BadSortColText);

  std::vector<TSortLine> lines;
  // One flag per key, shared by all lines: a key is compared as numbers only if no main cell in it
  // speaks against that.
  std::vector<bool> numeric(area.Keys.size(), true);
  for (int line = first; line <= last; ++line) {
    TSortLine sorted;
    sorted.Keys.resize(area.Keys.size());
    for (int i = 0; i <= to - from; ++i) {
      taskmodel::TCell *cell = AreaCell(report, area, line, i);
      if (!cell)
        throw rtl::Exception(BadSortAreaText);
      sorted.Texts.push_back(SortCellText(*cell));
      for (std::size_t k = 0; k < area.Keys.size(); ++k) {
        if (area.Keys[k].Col != from + i)
          continue;
        sorted.Keys[k] = sorted.Texts.back();
        // One text cell, or a data cell of another type, makes the key
        // compare as text.
        if (cell->IsMaincell()) {
          taskmodel::TMainCell &main = *cell->MainCell();
          const char type = main.Kind == taskmodel::ckData && main.DataCell()
                                ? main.DataCell()->TypeLetter()
                                : 'C';
          if (type != 'I' && type != 'N')
            numeric[k] = false;
        }
      }
    }
    lines.push_back(std::move(sorted));
  }
  // The stable sort keeps lines that tie on every key in their sheet order. A later key matters
  // only when the earlier ones are equal.
  std::stable_sort(lines.begin(), lines.end(), [&](const TSortLine &a, const TSortLine &b) {
    for (std::size_t k = 0; k < area.Keys.size(); ++k) {
      int result = 0;
      if (numeric[k]) {
        // A blank or unreadable number counts as 0, so it sorts between negative and positive
        // values.
        const double x = rtl::StrToFloatDef(rtl::Trim(a.Keys[k]), 0);
        const double y = rtl::StrToFloatDef(rtl::Trim(b.Keys[k]), 0);
        result = x < y ? -1 : (x > y ? 1 : 0);
      } else {
        result = gbk::CompareText(a.Keys[k], b.Keys[k]);
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
      }
      // Only the comparison is turned round, so ties keep sheet order in a descending sort too.
      if (area.Keys[k].descending)
        result = -result;
      if (result != 0)
        return result < 0;
    }
    return false;
  });
  // The n-th sorted line is shown at the n-th place of the area: if rows 4 to 6 have the keys 30,
  // 10 and 20, row 4 gets the texts of row 5.
  for (std::size_t n = 0; n < lines.size(); ++n)
    for (int i = 0; i <= to - from; ++i) {
      taskmodel::TCell *cell = AreaCell(report, area, first + static_cast<int>(n), i);
      if (cell && cell->IsMaincell())
        cell->MainCell()->SortText = lines[n].Texts[static_cast<std::size_t>(i)];
    }
}

} // namespace

bool HasSortAreas(const taskmodel::TReport &report) {
  const taskmodel::TFormatCal *object = FormatCalOf(report);
  return object && !object->SortItems.empty();
}

void SortAnalyseTable(taskmodel::TReport &report) {
  // Reports of another kind, or without an analysis object, are passed over without an error; an
  // object of the wrong type is an error below.
  if (report.Kind != taskmodel::rkFormatCalc || !report.AnalyseObj)
    return;
  const taskmodel::TFormatCal *object = FormatCalOf(report);
  try {
    if (!object)
      throw rtl::Exception(SortOnlyFixedText);
    if (object->SortItems.empty())
      return;
    for (const taskmodel::TSortinforItem &area : object->SortItems)
      SortArea(report, area);
  } catch (const rtl::Exception &e) {
    throw rtl::Exception("在对报表" + report.Name + "排序时出现以下错误:" + e.Message);
  }
  report.SortDisplay = true;
}

const taskmodel::TSortinforItem *SortAreaOfCell(const taskmodel::TReport &report, int row,
                                                int col) {
  const taskmodel::TFormatCal *object = FormatCalOf(report);
  if (!object)
    return nullptr;
  for (const taskmodel::TSortinforItem &area : object->SortItems) {
    const taskmodel::TRect &r = area.CellRect;
    if (r.Left <= col && col <= r.Right && r.Top <= row && row <= r.Bottom)
      return &area;
  }
  return nullptr;
}

std::vector<taskmodel::TRect> SortAreaRects(taskmodel::TReport &report) {
  std::vector<taskmodel::TRect> rects;
  if (const taskmodel::TFormatCal *object = FormatCalOf(report))
    for (const taskmodel::TSortinforItem &area : object->SortItems)
      rects.push_back(area.CellRect);
  return rects;
}

} // namespace analysis
