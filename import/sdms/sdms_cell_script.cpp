/*
 * Parses script lines that list a report's cells and ties each cell to a field of the file being
 * imported. Load resolves every name against the task at once, so an unknown report or cell stops
 * it with an exception. AssignSdmsFields has to run for a file before the cells' Field numbers are
 * used with it, because each call overwrites them for the reports it covers.
 */
#include "import/sdms/sdms_cell_script.h"

#include <algorithm>

#include "common/text/text_routines.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"

namespace import {

namespace {

// Null cells, labels and cells that are not main cells are passed over in silence, so a range may
// run across them. Field stays -1 until AssignSdmsFields.
void AddSdmsCell(TSdmsCellScript &entry, taskmodel::TCell *cell) {
  if (!cell || !cell->IsMaincell())
    return;
  taskmodel::TMainCell *main = cell->MainCell();
  if (!main || main->IsLabel())
    return;
  taskmodel::TDataCell *data = main->DataCell();
  const auto &cells = entry.Report->DataCells;
  const auto at = std::find(cells.begin(), cells.end(), data);
  if (at == cells.end())
    return;
  entry.Cells.push_back({-1, static_cast<int>(at - cells.begin()), data, main->CellName(), main});
}

bool IsSdmsVariableReport(const taskmodel::TReport &report) {
  return report.Kind == taskmodel::rkPlanar;
}

} // namespace

void TSdmsCellScripts::Load(const taskmodel::TTask &task, const std::vector<std::string> &lines) {
  // An exception in a later line leaves the entries of the earlier lines in place.
  Entries.clear();
  for (const std::string &line : lines)
    if (!rtl::Trim(line).empty())
      ParseLine(task, rtl::Trim(line));
}

// A report named on several lines keeps one entry that gathers the cells of all of them; a line
// without '=' adds no cells but still makes sure the entry exists.
void TSdmsCellScripts::ParseLine(const taskmodel::TTask &task, const std::string &line) {
  const std::size_t eq = line.find('=');
  const std::string name = rtl::Trim(std::string_view(line).substr(0, eq));
  auto entry = std::find_if(Entries.begin(), Entries.end(), [&](const TSdmsCellScript &e) {
    return rtl::SameText(e.Report->Name, name);
  });
  if (entry == Entries.end()) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, name);
    if (!report)
      throw rtl::Exception(SdmsNoReportText + name);
    entry = Entries.insert(Entries.end(), {report, {}});
  }
  if (eq == std::string::npos)
    return;
  taskmodel::TReport &report = *entry->Report;
  const auto cellNamed = [&report](const std::string &cellName) {
    // Cells of another report belong to that report's line.
    taskmodel::TCell *cell =
        cellName.find("->") == std::string::npos ? report.CellByRef(cellName) : nullptr;
    if (!cell)
      throw rtl::Exception(cellName + SdmsBadCellText);
    return cell;
  };
  for (const std::string &rawItem : common::SplitToArray(line.substr(eq + 1), ",")) {
    const std::string item = rtl::Trim(rawItem);
    if (item.empty())
      continue;
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) {
      AddSdmsCell(*entry, cellNamed(item));
      continue;
    }
    const taskmodel::TCell *from = cellNamed(rtl::Trim(std::string_view(item).substr(0, colon)));
    const taskmodel::TCell *to = cellNamed(rtl::Trim(std::string_view(item).substr(colon + 1)));
    // A range drawn backwards is refused rather than read as nothing.
    if (to->Row < from->Row || to->Col < from->Col)
      throw rtl::Exception(item + SdmsBadCellText + "单元范围须从左上单元到右下单元");
    // B2:C4 gives B2, C2, B3, C3, B4, C4, and this order decides which field each cell gets.
    for (int row = from->Row; row <= to->Row; ++row)
      for (int col = from->Col; col <= to->Col; ++col)
        AddSdmsCell(*entry, report.CellAt(row, col));
  }
}

void TSdmsCellScripts::AssignSdmsFields(exchange::ITable &file, bool detail) {
  exchange::IFields &fields = *file.GetFields();
  const int count = fields.GetCount();
  const auto numericField = [&fields](int index) {
    const int type = fields.GetField(index)->GetFieldType();
    return type == 'I' || type == 'N';
  };
  const int start = detail ? 1 : 2;
  // Both cursors run on across all reports of the call, so the script's order matters. In a main
  // file whose fields 2 to 5 are text, number, text, number, the cells numeric, text, numeric get
  // fields 3, 2 and 5: a field one cursor skips is left to the other.
  int cursors[2] = {start, start}; // other cells, numeric cells
  for (TSdmsCellScript &entry : Entries) {
    if (IsSdmsVariableReport(*entry.Report) != detail)
      continue;
    for (TSdmsCell &cell : entry.Cells) {
      const bool numeric = cell.Cell->IsNumeric();
      int &cursor = cursors[numeric ? 1 : 0];
      while (cursor < count && numericField(cursor) != numeric)
        ++cursor;
      if (cursor >= count)
        throw rtl::Exception("SDMS文件" + file.GetFileName() + "的" + (numeric ? "数值" : "字符") +
                             "字段不够:报表" + entry.Report->Name + "的单元" + cell.Name +
                             "没有对应的字段");
      cell.Field = cursor++;
    }
  }
}

} // namespace import
