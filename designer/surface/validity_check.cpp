#include "designer/surface/validity_check.h"

#include "designer/common/design_boxes.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/cell_paint.h"
#include "taskmodel/cells/data_cell.h"

namespace designer::surface {

namespace {

template <typename Fn> void ForEachDataCell(const taskmodel::TReport &report, Fn fn) {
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

bool Show(const std::string &text) {
  designer::common::ShowDesignerBox(text, "错误", designer::common::BoxError);
  return false;
}

bool Run(const TValidityStep &step, TSheetSurface &surface) {
  return !step || step(surface);
}

} // namespace

int DataCellCount(const taskmodel::TReport &report) {
  int count = 0;
  ForEachDataCell(report, [&](const taskmodel::TDataCell &) { ++count; });
  return count;
}

int RecordLength(const taskmodel::TReport &report, int kind, int unitCodeLength) {
  int length = 0;
  ForEachDataCell(report, [&](const taskmodel::TDataCell &cell) {
    length += cell.Len;
    if (cell.DataType == taskmodel::dtNumeric)
      length += cell.Dec + 1;
  });
  if (kind == model::skBasic || kind == model::skVarLength || kind == model::skListQuery)
    return length + unitCodeLength + 23;
  return length + 2 * unitCodeLength + 22;
}

std::string CheckKeyCellList(taskmodel::TReport &report, std::string_view prefix,
                             std::string_view list) {
  const std::string head = std::string(prefix) + "变长表关键字表元";
  int width = 0;
  std::size_t start = 0;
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
        !sheet::model::ParseCellAddress(gbk::UpperCase(item), row, col) || row >= report.RowCount ||
        col >= report.ColCount)
      return head + item + "定义非法!";
    taskmodel::TMainCell *cell = report.CoveringMainCellAt(row, col);
    if (!cell || cell->Kind != taskmodel::ckData || !cell->DataCell() ||
        cell->DataCell()->DataType != taskmodel::dtChar)
      return head + item + "必须为字符表元!";
    width += cell->DataCell()->Len;
  }
  if (width >= MaxKeyWidth)
    return head + "长度超长，最大为" + std::to_string(MaxKeyWidth) + "!";
  return std::string();
}

std::string CheckTableLimits(std::string_view code, int dataCells, int recordLength) {
  if (dataCells > MaxDataCells)
    return std::string(code) + "表的数据表元个数不能超过" + std::to_string(MaxDataCells) + "个!";
  if (recordLength > MaxRecordLength)
    return std::string(code) + "表的数据表元总长度不能超过" + std::to_string(MaxRecordLength) + "!";
  return std::string();
}

bool CheckValidity(TSheetSurface &surface, const TValiditySteps &steps) {
  taskmodel::TReport &report = surface.Report();
  const std::string code = surface.SheetCode();
  const int kind = surface.SheetKind();
  model::TRpProject *task = surface.Project();
  if (kind == model::skInfoTable) {
    if (!Run(steps.UnitNameCell, surface))
      return false;
  } else if (task && !Run(steps.FillCondition, surface)) {
    return false;
  }
  if (!surface.IsAnalysisTable() && !Run(steps.FieldNames, surface))
    return false;
  if (kind == model::skVarLength || kind == model::skListQuery) {
    const std::pair<const std::string *, const char *> lists[] = {
        {&report.AuxKeyCells, "检查自定义主关键字发现以下错误:"},
        {&report.MainKeyCells, "检查主关键字发现以下错误:"},
        {&report.D2HZCodeCellName, "检查代码表元发现以下错误:"}};
    for (const auto &[list, prefix] : lists)
      if (std::string error = CheckKeyCellList(report, code + prefix, *list); !error.empty())
        return Show(error);
    const std::string label = kind == model::skVarLength ? "变长表" : "清单列表";
    for (const auto &head : report.HeadCells)
      if (taskmodel::TMainCell *cell = head ? head->MainCell() : nullptr;
          cell && cell->Kind == taskmodel::ckData)
        return Show(label + "不能有变量表头!");
    std::string where;
    if (!surface.Sheet().Grid().EdgesValid(where))
      return Show(label + "结构定义非法!");
  } else {
    report.AuxKeyCells.clear();
  }
  if (kind == model::skBasic || kind == model::skVarLength || kind == model::skInfoTable ||
      kind == model::skListQuery) {
    const int unitCode = task ? task->UserIdLen() : 0;
    if (std::string error =
            CheckTableLimits(code, DataCellCount(report), RecordLength(report, kind, unitCode));
        !error.empty())
      return Show(error);
  }
  if (report.AnalyseObj && !Run(steps.Analysis, surface))
    return false;
  if (!Run(steps.Formulas, surface))
    return false;
  surface.ValidFlag = true;
  return true;
}

} // namespace designer::surface
