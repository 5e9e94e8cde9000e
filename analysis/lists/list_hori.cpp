/*
 * Lays the records of a list analysis side by side, each in a copy of the report's last columns.
 * Setup locates the block and the data cells bound to an object. Compute runs the analysis into a
 * table and steps through its records, while AddBlock widens the report by one block at a time and
 * BlockCell maps a definition position into the block being filled. Setup must have returned true
 * before Compute, since the steps share Report, FirstCol and BlockWidth. MakeHoriListReport runs
 * the sequence on a temporary copy and registers the result with the task.
 */
#include "analysis/lists/list_hori.h"

#include "analysis/lists/list_calc.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// Bit 6 of a position's flags: the grid's right edge runs along it.
constexpr std::uint8_t kHoriGridRightEdge = 0x40;

// The indicator the key cell stands for; the name itself when the cell
// carries none.
std::string HoriKeyIndicator(taskmodel::TReport &report, const std::string &keyCell) {
  if (const taskmodel::TDataCell *cell = report.DataCellByRef(keyCell))
    if (const auto *zb = dynamic_cast<const taskmodel::TZb *>(cell->LinkedObject.get()))
      return zb->Name;
  // A linked object of another type counts as none, so the cell's name comes back unchanged.
  return keyCell;
}

} // namespace

bool THoriListCalcFactory::Setup(calc::TCalcReport &report) {
  // Cleared first, so that after a report of the wrong kind Compute finds no report and returns
  // false, even if the factory was set up before.
  Report = nullptr;
  ListObj = dynamic_cast<taskmodel::THoriList *>(report.AnalyseObj.get());
  if (report.Kind != taskmodel::rkHoriList || !ListObj)
    return false;
  Report = &report;
  // FirstBlockCol counts from 1, the columns here from 0. With 6 columns and FirstBlockCol 4,
  // FirstCol is 3 and BlockWidth is 3, that is columns 3 to 5.
  FirstCol = ListObj->FirstBlockCol - 1;
  BlockWidth = report.ColCount - FirstCol;
  BoundCells.clear();
  // Positions are kept instead of cell pointers, because Compute needs them to find the matching
  // cell in each block. A bound cell left of the block is recorded too; BlockCell gives nullptr
  // for it and Compute passes over it.
  for (taskmodel::TDataCell *cell : report.DataCells) {
    const auto *main = dynamic_cast<const taskmodel::TMainCell *>(cell->Owner);
    if (cell->LinkedObject && main && main->HeadCell())
      BoundCells.emplace_back(main->HeadCell()->Row, main->HeadCell()->Col);
  }
  return FirstCol >= 0 && BlockWidth > 0;
}

taskmodel::TCell *THoriListCalcFactory::BlockCell(const taskmodel::TCell &position,
                                                  int block) const {
  // The column has to lie in the definition's own block; a position from an appended block is
  // refused, as its column would be shifted a second time.
  if (!Report || position.Report != Report || block < 0 || position.Col < FirstCol ||
      position.Col >= FirstCol + BlockWidth || position.Row < 0 || position.Row >= Report->RowCount)
    return nullptr;
  // With BlockWidth 3, column 4 in block 2 is 2 * 3 + 4 = 10; block 0 gives the position itself.
  return Report->CellAt(position.Row, block * BlockWidth + position.Col);
}

bool THoriListCalcFactory::AddBlock(int &lastCol) {
  taskmodel::TReport &report = *Report;
  const int cols = report.ColCount;
  const int rows = report.RowCount;
  if (lastCol < 0 || lastCol >= cols || rows == 0)
    return false;
  // Becomes true when a main cell stands anywhere but at the block's top-left position; if none
  // does, the block is one merged cell. These checks all come before the first change, so a
  // refused block leaves the report as it was.
  bool inner = false;
  for (int r = 0; r < rows; ++r) {
    if (!(report.CellAt(r, lastCol)->Flags & taskmodel::cfLeftCol) ||
        !(report.CellAt(r, cols - 1)->Flags & taskmodel::cfRightCol))
      return false;
    for (int c = lastCol; c < cols; ++c)
      if ((r != 0 || c != lastCol) && report.CellAt(r, c)->IsMaincell())
        inner = true;
  }
  for (int c = lastCol; c < cols; ++c)
    if (!(report.CellAt(0, c)->Flags & taskmodel::cfTopRow) ||
        !(report.CellAt(rows - 1, c)->Flags & taskmodel::cfBottomRow))
      return false;
  if (!inner)
    return false;

  const int width = cols - lastCol;
  for (int r = 0; r < rows; ++r) {
    taskmodel::TCell *previous = report.CellAt(r, cols - 1);
    // Once a block is appended, the old last column is an inner one, so its main cells give up the
    // grid's right-edge flag and take a new right border.
    if (previous->IsMaincell()) {
      previous->Flags = static_cast<std::uint8_t>(previous->Flags & ~kHoriGridRightEdge);
      previous->MainCell()->Borders[taskmodel::bdRight] = taskmodel::TLineRecord{0, 0, 5};
    }
    auto &line = report.Positions[static_cast<std::size_t>(r)];
    for (int k = 0; k < width; ++k) {
      std::unique_ptr<taskmodel::TCell> cell(new (report.CellStore()) taskmodel::TCell(&report));
      cell->Row = r;
      cell->Col = cols + k;
      // cols + k - width equals lastCol + k, so each block is copied from the one just before it,
      // not from the first.
      cell->Assign(*report.CellAt(r, cols + k - width));
      line.push_back(std::move(cell));
    }
  }
  for (int k = 0; k < width; ++k)
    report.ColWidths.push_back(report.ColWidths.at(static_cast<std::size_t>(cols + k - width)));
  // ColCount and lastCol advance by the same width, so the next call again finds exactly one block
  // between them: 3 and 6 become 6 and 9.
  report.ColCount = static_cast<std::uint16_t>(cols + width);
  lastCol += width;
  return true;
}

bool THoriListCalcFactory::Compute(std::function<std::vector<long>()> selected) {
  if (!Report)
    return false;
  calc::TCalcReport &report = *Report;
  ListObj->SortZbs = HoriKeyIndicator(report, ListObj->KeyCell);
  ListObj->Descending = false;
  taskmodel::TReportTable &table = Calc.Tables().OpenListTable(report, true);
  CalcListAnalysis(Calc, report, table, std::move(selected));

  // Field names and formulas are read off the definition before blocks are
  // added, since adding rebuilds nothing until the end.
  std::vector<std::string> fields;
  std::vector<bool> numeric;
  for (const auto &[row, col] : BoundCells) {
    const taskmodel::TDataCell *data = report.CellAt(row, col)->MainCell()->DataCell();
    fields.push_back(data->FieldName());
    numeric.push_back(data->IsNumeric());
  }
  std::vector<std::string> sums(BoundCells.size());

  taskmodel::TRpDataset &records = table.Table();
  records.SetTag(taskmodel::MainIndexTag);
  records.First();
  int lastCol = FirstCol;
  int block = 0;
  // With TotalBlock, block 0 is held back for the totals and three records fill blocks 1 to 3;
  // without it the first record goes into block 0.
  if (ListObj->TotalBlock) {
    if (!AddBlock(lastCol))
      return false;
    block = 1;
  }
  while (!records.Eof()) {
    const bool totalsRecord = records.GetFieldText(taskmodel::TotalRowField) == "1";
    for (std::size_t k = 0; k < BoundCells.size(); ++k) {
      const auto &[row, col] = BoundCells[k];
      taskmodel::TCell *target = BlockCell(*report.CellAt(row, col), block);
      taskmodel::TMainCell *main = target ? target->MainCell() : nullptr;
      if (!main || main->Kind != taskmodel::ckData)
        continue;
      main->DataCell()->SetValue(records.GetFieldText(fields[k]));
      // The totals record already sums the others: adding its block to the
      // totals block would count every record twice.
      if (numeric[k] && !totalsRecord)
        sums[k] += (sums[k].empty() ? "" : "+") + main->GetName();
    }
    records.Next();
    ++block;
    // A block is added only when another record follows, so no unused one trails the last record.
    if (!records.Eof() && !AddBlock(lastCol))
      return false;
  }
  report.AfterLoad();

  if (ListObj->TotalBlock) {
    const std::string order = report.CalcOrder;
    // The text before the first "||" is the first phase, the rest the second: "A B||C" splits into
    // "A B" and "C". Without the mark, everything is first phase.
    const std::size_t split = order.find("||");
    const std::string first = split == std::string::npos ? order : order.substr(0, split);
    std::string second = split == std::string::npos ? std::string() : order.substr(split + 2);
    for (std::size_t k = 0; k < BoundCells.size(); ++k) {
      const auto &[row, col] = BoundCells[k];
      taskmodel::TMainCell &main = *report.CellAt(row, col)->MainCell();
      taskmodel::TDataCell &data = *main.DataCell();
      const std::string name = main.GetName();
      if (gbk::CompareText(name, ListObj->KeyCell) == 0)
        data.SetValue(HoriTotalCaption);
      if (sums[k].empty())
        continue;
      data.FormulaZz = sums[k];
      Calc.FormulaTask().Forget(report);
      const std::string compiled = Calc.CompileQuiet(report, sums[k], name);
      // A formula that fails to compile leaves the compiled form empty, while its text stays in
      // FormulaZz and the cell still enters the second phase.
      data.FormulaHz = calc::IsFailedCompile(compiled) ? std::string() : compiled;
      // Names go in front of the existing second phase: adding X and then Y to "C" gives "Y X C".
      second = name + " " + second;
    }
    report.CalcOrder = first + "||" + second;
    report.AfterLoad();
  }
  return true;
}

calc::TCalcReport *MakeHoriListReport(calc::TTaskCalc &calc, calc::TCalcReport &definition,
                                      std::function<std::vector<long>()> selected) {
  taskmodel::TTask &task = calc.Task();
  auto copy = std::make_unique<calc::TCalcReport>(definition.Task);
  taskmodel::CopyReportDefinition(*copy, definition);
  copy->Name = task.Reports().UniqueRptName(HoriReportName);
  copy->SetTemporary(true);
  // Declared after the copy, so it is destroyed first and can still use the report. On a false
  // result or an exception it makes the calculation forget the report; after a successful move the
  // pointer is null and nothing is forgotten.
  struct TForgetUnlessKept {
    calc::TTaskCalc &Calc;
    std::unique_ptr<calc::TCalcReport> &Report;
    ~TForgetUnlessKept() {
      if (Report)
        Calc.ForgetReport(*Report);
    }
  } forget{calc, copy};
  THoriListCalcFactory factory(calc);
  if (!factory.Setup(*copy) || !factory.Compute(std::move(selected)))
    return nullptr;
  copy->DefinitionChanged = true;
  return &static_cast<calc::TCalcReport &>(taskmodel::AddBuiltReport(task, std::move(copy)));
}

} // namespace analysis
