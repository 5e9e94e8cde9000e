/*
 * Builds a generated report sheet in memory and hands it to the caller. NewReport creates the
 * report, BuildCells sizes its grid and fills it with single numeric cells, and the later calls
 * merge blocks, set formulas, slanted headers and titles, until TakeReport gives the sheet away.
 * Report is the state they share, and the edge flags on the grid positions are what describes the
 * blocks during building. Lookups therefore walk those flags to reach a block's main cell. The
 * free functions at the end work on a cell or report passed in and complete it with types, titles
 * and presets.
 */
#include "analysis/sheets/rpf_factory.h"

#include <algorithm>
#include <array>

#include "analysis/sheets/factory_cells.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "common/text/name_value_text.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

using taskmodel::cfBottomRow;
using taskmodel::cfLeftCol;
using taskmodel::cfRightCol;
using taskmodel::cfTopRow;

constexpr int kMinFittedWidth = 100;
constexpr int kMaxFittedWidth = 240;
constexpr const char *kPeriodFontName = "宋体";
constexpr int kSubTitleSize = 13;
constexpr int kSubTitleDrop = 23;
constexpr int kSubTitleHeight = 17;

// Slanted-header presets by line count and orientation.
constexpr const char *kSlantTwoSet =
    "BiasCnt=2;Bias0=4144;Bias1=4130;LabelCnt=3;Label0HorzRate=0.122448979591837;"
    "Label0VertRate=0.704918032786885;Label1HorzRate=0.646258503401361;"
    "Label1VertRate=0.508196721311475;Label2HorzRate=0.710884353741497;"
    "Label2VertRate=0.147540983606557";
// Entries are looked up by name, so Label2 may stand before Label1 here; the number in the key
// decides which label it becomes.
constexpr const char *kSlantTwoClear =
    "BiasCnt=2;Bias0=4147;Bias1=12304;LabelCnt=3;Label0HorzRate=0.0272108843537415;"
    "Label0VertRate=0.795081967213115;Label2HorzRate=0.63265306122449;"
    "Label2VertRate=0.311475409836066;Label1HorzRate=0.36734693877551;"
    "Label1VertRate=0.770491803278688";
constexpr const char *kSlantThreeSet =
    "BiasCnt=3;Bias0=4147;Bias1=8720;Bias2=12304;LabelCnt=4;Label0HorzRate=0.0578231292517007;"
    "Label0VertRate=0.766666666666667;Label3HorzRate=0.380952380952381;"
    "Label3VertRate=0.758333333333333;Label2HorzRate=0.76530612244898;Label2VertRate=0.55;"
    "Label1HorzRate=0.751700680272109;Label1VertRate=0.1583";
constexpr const char *kSlantThreeClear =
    "BiasCnt=3;Bias0=4144;Bias1=4146;Bias2=4130;LabelCnt=4;Label0HorzRate=0.0816326530612245;"
    "Label0VertRate=0.825;Label1HorzRate=0.496598639455782;Label1VertRate=0.791666666666667;"
    "Label2HorzRate=0.58843537414966;Label2VertRate=0.433333333333333;"
    "Label3HorzRate=0.629251700680272;Label3VertRate=0.1333";
constexpr const char *kSlantOne =
    "BiasCnt=1;Bias0=4144;LabelCnt=2;Label0HorzRate=0.0714285714285714;"
    "Label0VertRate=0.622222222222222;Label1HorzRate=0.564625850340136;Label1VertRate=0.13";

std::string PresetValue(const std::string &preset, const std::string &name) {
  std::string value;
  common::GetTextValue(preset, name, value, ";", "=");
  return value;
}

// The main cell of the block covering a position, found from the edge
// flags: while a sheet is being built its blocks are not bound yet.
taskmodel::TMainCell *FactoryMainCellAt(const taskmodel::TReport &report, int row, int col) {
  // Walks left to the block's left edge, then up to its top edge. In a block over rows 1 to 2 and
  // columns 1 to 3, position (2,3) leads to (2,1) and then to (1,1). The walk also stops at the
  // grid's edge or at an absent position, and the result is null when it does not end on a main
  // position.
  while (col > 0 && report.CellAt(row, col) && !(report.CellAt(row, col)->Flags & cfLeftCol))
    --col;
  while (row > 0 && report.CellAt(row, col) && !(report.CellAt(row, col)->Flags & cfTopRow))
    --row;
  taskmodel::TCell *cell = report.CellAt(row, col);
  return cell && cell->IsMaincell() ? cell->MainCell() : nullptr;
}

} // namespace

TRpfFactory::~TRpfFactory() = default;

void TRpfFactory::FitColumnWidth(taskmodel::TCell &cell) {
  taskmodel::TMainCell *main = Report ? FactoryMainCellAt(*Report, cell.Row, cell.Col) : nullptr;
  if (!main || main->Text.empty() || !Measure)
    return;
  // The width of one wide character times the text's length in bytes, kept within 100 and 240.
  // With a character width of 12, 10 bytes give 120, 4 bytes give 48 and are raised to 100, and 30
  // bytes give 360 and are cut to 240.
  const int width =
      std::clamp(Measure->TextWidth(main->Font, "啊") * static_cast<int>(main->Text.size()),
                 kMinFittedWidth, kMaxFittedWidth);
  // The column changed is that of the position passed in, even when the text comes from a main
  // cell further left.
  if (cell.Col >= 0 && static_cast<std::size_t>(cell.Col) < Report->ColWidths.size())
    Report->ColWidths[static_cast<std::size_t>(cell.Col)] = width;
}

void TRpfFactory::NewReport() {
  // A generated sheet stands for its task as the unit list does: the
  // task's reports by name, its code groups and options.
  taskmodel::TReport *units = taskmodel::FileReportOf(Task, Task.UnitReportName);
  // Assigning here destroys a report that was not taken before, along with any pointers callers
  // still hold into it.
  Report = std::make_unique<calc::TCalcReport>(units ? units->Task : nullptr);
  Report->CalcOrder = "||";
  Report->SetGridSize(0, 0);
}

// Needs NewReport first, because Report is used without a test, and RowCount and ColCount must
// already hold the wanted size.
void TRpfFactory::BuildCells() {
  taskmodel::TReport &report = *Report;
  report.GridOriginX = GeneratedOriginX;
  report.GridOriginY = GeneratedOriginY;
  report.SetGridSize(RowCount, ColCount, GeneratedRowHeight, GeneratedColWidth);
  report.Planar_DataRowHeight = 0;
  for (int r = 0; r < RowCount; ++r)
    for (int c = 0; c < ColCount; ++c) {
      taskmodel::TCell &cell = *report.CellAt(r, c);
      // All flags at once: the four edges (1 + 2 + 4 + 8) make the position a block of its own,
      // 0x10 and 0x40 give it its own borders, and 0xA0 is set on generated positions anyway.
      cell.Flags = 0xFF;
      SetCellType(cell, 'N');
      InitFactoryCell(cell, std::string(), true);
      SetDefaultBorders(cell);
    }
  SetReportProperties();
}

// Returns null without a report or a text measure, so the result must be tested before use.
taskmodel::THeadCell *TRpfFactory::AddHeadCell(const std::string &text, int alignment, bool above) {
  if (!Report || !Measure)
    return nullptr;
  return Report->Labels().AddTitleCell(text, alignment, nullptr, above, *Measure);
}

// Bounds are inclusive and a reversed rectangle fails. A true result also proves that Report
// exists, which the callers rely on when they use it without another test.
bool TRpfFactory::RectInGrid(const TGridRect &rect) const {
  return Report && rect.Left >= 0 && rect.Top >= 0 && rect.Left <= rect.Right &&
         rect.Top <= rect.Bottom && rect.Bottom < Report->RowCount && rect.Right < Report->ColCount;
}

bool TRpfFactory::CanMerge(const TGridRect &rect) const {
  if (!RectInGrid(rect))
    return false;
  const taskmodel::TReport &report = *Report;
  // The rectangle's sides must coincide with block edges, otherwise the merge would cut through an
  // existing block.
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    if (!(report.CellAt(r, rect.Left)->Flags & cfLeftCol) ||
        !(report.CellAt(r, rect.Right)->Flags & cfRightCol))
      return false;
  for (int c = rect.Left; c <= rect.Right; ++c)
    if (!(report.CellAt(rect.Top, c)->Flags & cfTopRow) ||
        !(report.CellAt(rect.Bottom, c)->Flags & cfBottomRow))
      return false;
  // A main position besides the top left one shows that at least two blocks are inside. A
  // rectangle that is already one block has none, so merging it again is refused.
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    for (int c = rect.Left; c <= rect.Right; ++c)
      if ((r != rect.Top || c != rect.Left) && report.IsMainCellAt(r, c))
        return true;
  return false;
}

bool TRpfFactory::MergeCells(const TGridRect &rect) {
  if (!CanMerge(rect))
    return false;
  // The argument order is top, bottom, right, left; swapping the last two would leave the column
  // loops with nothing to mark.
  MarkBlockEdges(rect.Top, rect.Bottom, rect.Right, rect.Left);
  return true;
}

// Rebuilds the flags from nothing, so earlier edges inside the block disappear. In a 2 by 2 block
// the edge bits become 10 and 6 in the top row, 9 and 5 in the bottom row. Bounds are not tested
// here; the caller must pass a rectangle inside the grid.
void TRpfFactory::MarkBlockEdges(int top, int bottom, int right, int left) {
  taskmodel::TReport &report = *Report;
  for (int i = top; i <= bottom; ++i)
    for (int j = left; j <= right; ++j) {
      std::uint8_t flags = 0;
      if (j == left)
        flags |= cfLeftCol;
      if (j == right)
        flags |= cfRightCol;
      if (i == top)
        flags |= cfTopRow;
      if (i == bottom)
        flags |= cfBottomRow;
      if (i == report.RowCount - 1)
        flags |= pfOwnBottom;
      if (j == report.ColCount - 1)
        flags |= pfOwnRight;
      report.CellAt(i, j)->Flags = flags;
    }
  // Owned borders depend on the main positions around: set them once the
  // whole block is marked.
  for (int i = top; i <= bottom; ++i)
    for (int j = left; j <= right; ++j)
      SetOwnedBorderFlags(report, i, j, report.CellAt(i, j)->Flags);
}

void TRpfFactory::SetCellFormula(const std::string &reference, const std::string &formula) {
  taskmodel::TCell *cell = Report ? Report->CellByRef(reference) : nullptr;
  // The reference may name any position of a block; the formula goes to its main cell.
  taskmodel::TMainCell *main = cell ? FactoryMainCellAt(*Report, cell->Row, cell->Col) : nullptr;
  if (!main || main->Kind != taskmodel::ckData)
    return;
  taskmodel::TDataCell &data = *main->DataCell();
  // The source text is stored before anything can fail, so it is kept even when no compiled form
  // results.
  data.FormulaZz = formula;
  if (!Calc) {
    // Without a calculator the old compiled form is dropped, since it would belong to the previous
    // source text.
    data.FormulaHz.clear();
    return;
  }
  // The compiler finds cells through the report's lists, which the sheet
  // being filled has not built yet.
  Report->AfterLoad();
  Calc->FormulaTask().Forget(*Report);
  const std::string compiled = Calc->CompileQuiet(*Report, formula);
  data.FormulaHz = calc::IsFailedCompile(compiled) ? std::string() : compiled;
}

// Resets the cell to the defaults of its type, so any width or decimals of the caller's own have
// to be set after this call.
void TRpfFactory::SetCellType(taskmodel::TCell &cell, char letter) {
  taskmodel::TMainCell *main = cell.MainCell();
  if (!main)
    return;
  if (main->Kind != taskmodel::ckData) {
    main->Kind = taskmodel::ckData;
    main->Text.clear();
  }
  MakeDataCell(cell, letter);
  InitFactoryCell(cell, std::string(), false);
}

// Each cell draws its top and left line and leaves right and bottom to its neighbours, so that no
// line is drawn twice. Cells in the last column or row have no such neighbour and draw the frame
// themselves. In a 3 by 3 grid the centre gets thin top and left lines only, while the bottom
// right cell adds the frame at its right and bottom.
void TRpfFactory::SetDefaultBorders(taskmodel::TCell &cell) {
  taskmodel::TMainCell *main = cell.MainCell();
  if (!main || !Report)
    return;
  SetBorderPreset(main->Borders[taskmodel::bdTop], cell.Row == 0 ? bpFrame : bpThin);
  SetBorderPreset(main->Borders[taskmodel::bdLeft], cell.Col == 0 ? bpFrame : bpThin);
  SetBorderPreset(main->Borders[taskmodel::bdRight],
                  cell.Col == Report->ColCount - 1 ? bpFrame : bpNone);
  SetBorderPreset(main->Borders[taskmodel::bdBottom],
                  cell.Row == Report->RowCount - 1 ? bpFrame : bpNone);
}

std::string TRpfFactory::RangeText(const TGridRect &rect) const {
  if (!RectInGrid(rect))
    return {};
  taskmodel::TMainCell *first = FactoryMainCellAt(*Report, rect.Top, rect.Left);
  taskmodel::TMainCell *last = FactoryMainCellAt(*Report, rect.Bottom, rect.Right);
  if (!first || !last)
    return {};
  // The two names are not collapsed when they are equal: a rectangle within one block gives the
  // same name on both sides of the colon.
  return first->GetName() + ":" + last->GetName();
}

std::string
TRpfFactory::CellListText(const TGridRect &rect,
                          const std::function<bool(taskmodel::TMainCell &)> &accept) const {
  if (!RectInGrid(rect))
    return {};
  // `start` and `end` hold the open run of accepted cells; an empty `start` means that no run is
  // open.
  std::string result, start, end;
  auto close = [&] {
    if (start.empty())
      return;
    result += "," + (start == end ? start : start + ":" + end);
    start.clear();
    end.clear();
  };
  // Covered positions are skipped without ending the run, while a rejected main cell ends it. For
  // cells a, b, c, d with c rejected the list is "a:b,d". Without an `accept` function each main
  // cell counts as accepted.
  auto visit = [&](int r, int c) {
    taskmodel::TCell *cell = Report->CellAt(r, c);
    if (!cell || !cell->IsMaincell())
      return;
    taskmodel::TMainCell &main = *cell->MainCell();
    if (accept && !accept(main)) {
      close();
      return;
    }
    end = main.GetName();
    if (start.empty())
      start = end;
  };
  // A rectangle wider than it is high is read row by row, any other column by column, a square
  // included. The run stays open from one row or column to the next, so a fully accepted rectangle
  // gives one range from its first to its last main cell.
  if (rect.Bottom - rect.Top < rect.Right - rect.Left) {
    for (int r = rect.Top; r <= rect.Bottom; ++r)
      for (int c = rect.Left; c <= rect.Right; ++c)
        visit(r, c);
  } else {
    for (int c = rect.Left; c <= rect.Right; ++c)
      for (int r = rect.Top; r <= rect.Bottom; ++r)
        visit(r, c);
  }
  // The last run has no rejected cell after it to close it.
  close();
  // Each run was added with a comma in front, so the first character is dropped.
  return result.empty() ? result : result.substr(1);
}

// Needs an existing report. A count other than 2 or 3 takes the one-line preset, for which `flag`
// has no effect.
void TRpfFactory::MakeSlantHeader(taskmodel::TCell &cell, const std::string &labels, bool flag,
                                  int count) {
  taskmodel::TMainCell *main = FactoryMainCellAt(*Report, cell.Row, cell.Col);
  if (!main)
    return;
  main->Kind = taskmodel::ckSlant;
  main->Data.reset();
  const char *preset = kSlantOne;
  if (count == 2)
    preset = flag ? kSlantTwoSet : kSlantTwoClear;
  else if (count == 3)
    preset = flag ? kSlantThreeSet : kSlantThreeClear;
  // This must come before the texts are handed out, because it creates the labels that the loop
  // fills.
  ApplySlantPreset(preset, *main);
  std::string rest = labels;
  // The texts are separated by the byte 2 and go to the labels in order. Two separators in a row
  // leave that label empty, surplus texts are ignored, and labels left over when the texts run out
  // keep what they had.
  for (taskmodel::TBiasLabelInfo &label : main->SlantLabels) {
    if (rest.empty())
      break;
    const std::size_t at = rest.find('\x02');
    label.Text = rest.substr(0, at);
    rest = at == std::string::npos ? std::string() : rest.substr(at + 1);
  }
}

// Ownership passes to the caller and Report becomes null, so NewReport has to run before another
// sheet can be built.
std::unique_ptr<calc::TCalcReport> TRpfFactory::TakeReport() {
  return std::move(Report);
}

void SetDynamicSheetProperties(taskmodel::TReport &report, const std::string &caption,
                               const std::string &name, const std::string &group) {
  report.Kind = taskmodel::rkFormatCalc;
  report.viewRate = 5;
  report.IsVisible = true;
  report.DataColorMode = 0;
  report.DetailName = caption;
  report.Alias = caption;
  report.Name = name;
  report.Groupname = group;
  report.SetTemporary(true);
}

void PutDataCell(TRpfFactory &factory, taskmodel::TCell &cell, char letter, int decimals,
                 int width) {
  // The type comes first because it resets width and decimals to its defaults, which would
  // overwrite the values set below.
  factory.SetCellType(cell, letter);
  if (taskmodel::TMainCell *main = cell.MainCell()) {
    main->DataCell()->Len = width;
    main->DataCell()->Dec = static_cast<std::uint8_t>(decimals);
  }
}

void PutTitleCell(TRpfFactory &factory, taskmodel::TCell *cell, const std::string &text,
                  int alignment) {
  (void)factory;
  if (!cell || !cell->MainCell())
    return;
  taskmodel::TMainCell &main = *cell->MainCell();
  if (main.Kind != taskmodel::ckText)
    main.SetLabelText(text);
  // Runs for both cases: it gives a cell that already was a text cell the new text. It also
  // centres the layout, so the alignment bits can only be set after it.
  InitFactoryCell(*cell, text, false);
  const std::uint8_t horizontal = alignment == 0 ? 1 : (alignment == 1 ? 2 : 3);
  // The low two bits of the main cell's own flags hold the alignment, 1, 2 or 3 for the arguments
  // 0, 1 and any other; the remaining bits are kept. With flags 7 and alignment 1 the result is 4
  // | 2 = 6. These are not the edge flags of the grid position.
  main.Flags = static_cast<std::uint8_t>((main.Flags & ~3) | horizontal);
}

// Appends to the lines and labels the cell already has and clears nothing, so applying a second
// preset adds to the first. A count that cannot be read is taken as 0 and adds nothing.
void ApplySlantPreset(const std::string &preset, taskmodel::TMainCell &cell) {
  const int lines = rtl::StrToRoundedIntDef(PresetValue(preset, "BiasCnt"), 0);
  for (int n = 0; n < lines; ++n) {
    taskmodel::TSlantLine line;
    line.Position = static_cast<std::int16_t>(
        rtl::StrToRoundedIntDef(PresetValue(preset, "Bias" + std::to_string(n)), 0));
    SetBorderPreset(line.Line, bpThin);
    cell.SlantLines.push_back(line);
  }
  const int labels = rtl::StrToRoundedIntDef(PresetValue(preset, "LabelCnt"), 0);
  for (int n = 0; n < labels; ++n) {
    const std::string key = "Label" + std::to_string(n);
    taskmodel::TBiasLabelInfo label;
    label.XRate = rtl::StrToFloatDef(PresetValue(preset, key + "HorzRate"), 0);
    label.YRate = rtl::StrToFloatDef(PresetValue(preset, key + "VertRate"), 0);
    cell.SlantLabels.push_back(label);
  }
}

// The first data report that is not a unit report and whose AdjustDatahead reference leads to a
// cell decides the result. The search ends there even if the cell's text is blank. Characters of
// code 32 and below are removed, and the cast keeps the bytes of double-byte characters.
std::string AnalysisUnitLine(const taskmodel::TTask &task) {
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    const taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (!report || report->IsUnitReportName() || report->AdjustDatahead.empty())
      continue;
    taskmodel::TCell *cell = report->CellByRef(report->AdjustDatahead);
    if (!cell || !cell->MainCell())
      continue;
    std::string text;
    for (char c : cell->MainCell()->Text)
      if (static_cast<unsigned char>(c) > ' ')
        text += c;
    return text;
  }
  return {};
}

void AddAnalysisTitles(const taskmodel::TTask &task, calc::TCalcReport &report,
                       const std::string &title, const std::string &periodText,
                       const taskmodel::ITextMeasure &measure) {
  taskmodel::TReportLabels &labels = report.Labels();
  if (!title.empty()) {
    const taskmodel::TCellFont font{24, taskmodel::fsBold, 0, taskmodel::DefaultTitleFontName};
    // The option is the alignment plus one, here 2 and 3; the calls for the two lower lines keep
    // the same relation.
    if (taskmodel::THeadCell *cell = labels.AddTitleCell(title, 2, &font, true, measure))
      cell->HeadMainCell()->HoriAlignOption = 3;
  }
  const taskmodel::TCellFont small{kSubTitleSize, 0, 0, kPeriodFontName};
  auto subTitle = [&](const std::string &text, int alignment, std::uint8_t option) {
    // An empty text adds no cell, which is the case when no report supplies a unit line.
    if (text.empty())
      return;
    taskmodel::THeadCell *cell = labels.AddTitleCell(text, alignment, &small, true, measure);
    if (!cell)
      return;
    taskmodel::THeadMainCell &main = *cell->HeadMainCell();
    // Moves the line below the place it was given and fixes its height: a top of 10 becomes 33 and
    // the bottom 50. Bottom is derived from the moved Top, so the order matters, and SavedRect is
    // copied last to match the final rectangle.
    main.Rect.Top += kSubTitleDrop;
    main.Rect.Bottom = main.Rect.Top + kSubTitleHeight;
    main.SavedRect = main.Rect;
    main.HoriAlignOption = option;
    if (alignment == 1)
      main.Flags = static_cast<std::uint8_t>((main.Flags & ~3) | 2);
  };
  subTitle(periodText, 2, 3);
  subTitle(AnalysisUnitLine(task), 1, 2);
}

} // namespace analysis
