/*
 * Checks whether a sheet fits the limits of its table and answers with the first error's text, an
 * empty string meaning it passed. CheckSheetTable leads: record sheets have their key lists,
 * header cells and grid structure checked, then four of the kinds have their data cells counted
 * and measured. Both measures walk the same cells, so count and length agree on what a data cell
 * is.
 */
#include "designer/model/model_sheet_limits.h"

#include <utility>

#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// Rows and columns count from 0 here. A merged block is visited once, at its main cell, and header
// variables follow the grid; null heads are passed over.
template <typename Fn> void ForEachSheetDataCell(const taskmodel::TReport &report, Fn fn) {
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      if (report.IsMainCellAt(r, c))
        if (taskmodel::TMainCell *cell = report.CoveringMainCellAt(r, c);
            cell && cell->Kind == taskmodel::ckData && cell->DataCell())
          fn(*cell->DataCell());
  for (const auto &head : report.HeadCells)
    if (taskmodel::TMainCell *cell = head ? head->MainCell() : nullptr;
        cell && cell->Kind == taskmodel::ckData && cell->DataCell())
      fn(*cell->DataCell());
}

} // namespace

int DataCellCount(const taskmodel::TReport &report) {
  int count = 0;
  ForEachSheetDataCell(report, [&](const taskmodel::TDataCell &) { ++count; });
  return count;
}

// With a unit code of 9, a character cell of 10 and a numeric cell of 12 with 2 decimals give 10 +
// 12 + 3 = 25; kind 0 then makes 25 + 9 + 23 = 57, kind 4 makes 25 + 18 + 22 = 65.
int RecordLength(const taskmodel::TReport &report, int kind, int unitCodeLength) {
  int length = 0;
  ForEachSheetDataCell(report, [&](const taskmodel::TDataCell &cell) {
    length += cell.Len;
    if (cell.DataType == taskmodel::dtNumeric)
      length += cell.Dec + 1;
  });
  if (kind == skBasic || kind == skVarLength || kind == skListQuery)
    return length + unitCodeLength + 23;
  return length + 2 * unitCodeLength + 22;
}

std::string CheckKeyCellList(taskmodel::TReport &report, std::string_view prefix,
                             std::string_view list) {
  const std::string head = std::string(prefix) + "变长表关键字表元";
  int width = 0;
  std::size_t start = 0;
  // The last item sets start to size + 1, which ends the loop. Empty items are skipped, so an
  // empty list passes and "a1, ,B2" checks A1 and B2.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos)
      comma = list.size();
    const std::string item = rtl::Trim(list.substr(start, comma - start));
    start = comma + 1;
    if (item.empty())
      continue;
    // A name of another sheet is refused before anything is looked up.
    int row = 0, col = 0;
    if (item.find("->") != std::string::npos ||
        !taskmodel::ParseGridAddress(gbk::UpperCase(item), row, col) || row >= report.RowCount ||
        col >= report.ColCount)
      return head + item + "定义非法!";
    // A name may point anywhere into a merged block; the main cell covering it is the one tested
    // and measured.
    taskmodel::TMainCell *cell = report.CoveringMainCellAt(row, col);
    if (!cell || cell->Kind != taskmodel::ckData || !cell->DataCell() ||
        cell->DataCell()->DataType != taskmodel::dtChar)
      return head + item + "必须为字符表元!";
    width += cell->DataCell()->Len;
  }
  // A total of 239 passes and 240 is refused; a cell listed twice counts twice.
  if (width >= MaxKeyWidth)
    return head + "长度超长，最大为" + std::to_string(MaxKeyWidth) + "!";
  return std::string();
}

// The limits themselves are allowed: 2046 cells pass, 2047 do not. When both are exceeded, only
// the count is reported.
std::string CheckTableLimits(std::string_view code, int dataCells, int recordLength) {
  if (dataCells > MaxDataCells)
    return std::string(code) + "表的数据表元个数不能超过" + std::to_string(MaxDataCells) + "个!";
  if (recordLength > MaxRecordLength)
    return std::string(code) + "表的数据表元总长度不能超过" + std::to_string(MaxRecordLength) + "!";
  return std::string();
}

std::string CheckSheetTable(TRPForm &sheet, const std::string &code, int kind, int unitCode) {
  taskmodel::TReport &report = sheet.Report();
  if (kind == skVarLength || kind == skListQuery) {
    // Each list is measured on its own, so two lists of 200 both pass.
    const std::pair<const std::string *, const char *> lists[] = {
        {&report.AuxKeyCells, "检查自定义主关键字发现以下错误:"},
        {&report.MainKeyCells, "检查主关键字发现以下错误:"},
        {&report.D2HZCodeCellName, "检查代码表元发现以下错误:"}};
    for (const auto &[list, prefix] : lists)
      if (std::string error = CheckKeyCellList(report, code + prefix, *list); !error.empty())
        return error;
    const std::string label = kind == skVarLength ? "变长表" : "清单列表";
    for (const auto &head : report.HeadCells)
      if (taskmodel::TMainCell *cell = head ? head->MainCell() : nullptr;
          cell && cell->Kind == taskmodel::ckData)
        return label + "不能有变量表头!";
    std::string where;
    if (!sheet.Grid().EdgesValid(where))
      return label + "结构定义非法!";
  } else {
    // The check changes the report here: a kind other than 1 and 5 loses its AuxKeyCells, even if
    // a later limit fails.
    report.AuxKeyCells.clear();
  }
  if (kind == skBasic || kind == skVarLength || kind == skInfoTable || kind == skListQuery) {
    if (std::string error =
            CheckTableLimits(code, DataCellCount(report), RecordLength(report, kind, unitCode));
        !error.empty())
      return error;
  }
  return std::string();
}

} // namespace designer::model
