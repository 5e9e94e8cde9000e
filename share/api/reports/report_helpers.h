// Free routines the sheet, the main window's commands, the balancing tools
// and the formula side use on reports and their cells: checks, formulas
// spread over cell arrays, head texts, text search, selection tests,
// borders, head/tail cell shifts, the rounding-balance value file and the
// unit-code check formulas of the task text definition.
//
// Stateless; the only state touched is that of the reports and cells
// handed in.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"

namespace taskmodel {

class TTask;

inline constexpr const char *CellArrayLengthsDifferText = "表元数组维数不相等！";
inline constexpr const char *CellArrayInvalidText = "表元数组不合法！";
// Cell arrays one formula may hold.
inline constexpr int kMaxCellArrays = 201;

// --- Checks ----------------------------------------------------------------------------------

// Raises "<name> havn't  assigned!" for a null object.
void AssertAssigned(const void *object, std::string_view name);
void RaiseIf(bool flag, const std::string &message);

inline constexpr const char *UnitCodeAuditCaption = "代码审核";
inline constexpr const char *UnitCodeAuditFailedText = "未通过审核！";
inline constexpr const char *UnitCodeRetypeText = "请重新输入正确的代码！";
// The text of a failed unit-code check: the task's unit-code caption +
// "未通过审核！", an empty line, then the check's note (when it is blank,
// the request to type the code again). The box is the sheet's
// ShowUnitCodeAuditFailure.
std::string UnitCodeAuditFailureText(const TTask &task, std::string_view detail);

// --- Formulas over cell arrays ---------------------------------------------------------------

// The first "[" and the first "]" after it; false when either is missing.
bool FindBracketPair(std::string_view text, std::size_t &first, std::size_t &last);
// Both ends of "X:Y" name positions of the report (or of the report named
// before "->").
bool IsValidCellSpan(const TReport &report, std::string_view span);
// The cell names of an array's inner text: items separated by ",", spans
// "X:Y" spread row by row into their main positions; a cell of another
// report is named with its report. Items that name nothing add nothing.
// `hasEmpty` is set when an item is blank.
std::vector<std::string> ExpandCellArrayItems(const TReport &report, std::string_view items,
                                              bool &hasEmpty);
inline constexpr const char *CellArrayEndMissingText =
    "Head or tail or cell array missing!\r\n表元数组的首或尾表元缺失！";
inline constexpr const char *InvalidCellArrayText = "Invalidate Cell Array!";
inline constexpr const char *InvalidCellText = "Invalidate Cell!";
// The checked form of one array item: "X:Y" (or "X") gives the main
// positions of the block between head and tail, row by row, clipped to the
// grid; a cell of another report than `report` is named with its report.
// Raises CellArrayEndMissingText for a missing head or tail,
// InvalidCellArrayText when head and tail name different reports and
// InvalidCellText for a report or cell that does not exist. With `cells`
// the main cells come alongside the names. Nothing for an empty reference.
void CollectCellArray(const TReport &report, std::string_view reference,
                      std::vector<std::string> &names, std::vector<TMainCell *> *cells = nullptr);
// CollectCellArray for each "," separated piece; true when a piece was
// empty.
bool CollectCellArrays(const TReport &report, std::string_view references,
                       std::vector<std::string> &names, std::vector<TMainCell *> *cells = nullptr);
// One compiled formula per array element ("[A1:A3]+[B1:B3]" gives
// "A1+B1", "A2+B2", "A3+B3"); a formula without arrays is compiled as it
// is. Raises CellArrayLengthsDifferText when arrays of valid spans differ
// in length (else the shortest length serves) and CellArrayInvalidText for
// an empty array or more than kMaxCellArrays arrays. True when the list got
// a compiled formula.
bool ExpandCellArrayFormulas(TReport &report, std::string_view formula,
                             std::vector<std::string> &list);
// The expanded texts uncompiled, one per element of the first array; a
// shorter array keeps its last element. False for more than
// kMaxCellArrays arrays, and without allowGaps for an array holding an
// empty element or an empty array.
bool ExpandCellArrayTexts(const TReport &report, std::string_view formula,
                          std::vector<std::string> &list, bool allowGaps);

// --- Head texts ------------------------------------------------------------------------------

// Directions of CollectHeadTexts.
inline constexpr int htLeft = 0, htRight = 1, htUp = 2, htDown = 3;
// The texts of the distinct labels met walking from the cell to the grid's
// edge, the later ones in front; the cell's name when none.
std::string CollectHeadTexts(const TReport &report, const TMainCell &cell, int direction);

// Detail names of the data cells of a report an analysis built: from the
// first data cell (row-major) to the grid's end each data cell is named by
// its head texts to the left followed by the text just above the block in
// its column, or with `headsAbove` by its head texts above followed by the
// text just left of the block in its row.
void NameDataCellsFromHeads(TReport &report, bool headsAbove);

// --- Search and selection --------------------------------------------------------------------

// Without wholeMatch the text occurs in the cell's text (case kept); with
// it the texts are equal ignoring case, and a number cell needs a plain
// number of the same value.
bool CellTextMatches(TMainCell &cell, std::string_view text, bool wholeMatch);
// Steps from `start` through the part of the grid outside the frozen rows
// and columns, across (or down), forward (or back), to the first position
// whose covering main cell matches the text (CellTextMatches); nullptr when
// the walk ends or comes back to where it began.
TCell *FindNextMatchingCell(TReport &report, TCell *start, std::string_view text, bool down,
                            bool backward, bool wholeMatch);
// More than one selected main cell among the grid's and the head/tail
// cells.
bool HasMultipleSelectedCells(const TReport &report);
// Something is selected and every selected grid cell is listed in the
// report's "BalanceRoots" ("DelayBalanceRoots").
bool SelectionInBalanceRoots(const TReport &report);
bool SelectionInDelayBalanceRoots(const TReport &report);

// Side mask bits of ApplyCellBorders.
inline constexpr int bmLeft = 1, bmTop = 2, bmRight = 4, bmBottom = 8;
// Sets the borders the mask names (right and bottom only where the block
// ends the grid, else on the neighbours' left and top sides) and repaints.
void ApplyCellBorders(TMainCell &cell, const std::array<TLineRecord, 4> &borders, int mask);

// --- Head and tail cells ---------------------------------------------------------------------

// Moves down by dy every head/tail cell whose pixel bottom lies below y;
// with inPixels dy is first turned into stored units at the vertical zoom.
void ShiftHeadCellsBelow(TReport &report, int y, int dy, bool inPixels);

// --- Rounding-balance values -----------------------------------------------------------------

std::string BalanceValueText(TDataCell &cell);
// One string per report: every data cell's balance value escaped
// (backslash, CR, LF), quoted when it holds "," or a quote, and followed
// by ",". Reading decodes the same escapes, so every value comes back as
// written.
void WriteBalanceValues(const std::vector<TReport *> &reports, rtl::TStream &stream);
void ReadBalanceValues(const std::vector<TReport *> &reports, rtl::TStream &stream);
void ClearBalanceValues(TReport &report);
// Drops from "DelayBalanceRoots" the names "BalanceRoots" lacks.
void CleanDelayBalanceRoots(const std::vector<TReport *> &reports);

// --- Unit records across data sets -----------------------------------------------------------

inline constexpr const char *UnitExistsOverwriteText = "已存在,是否覆盖?";

// Every data field of the table's current record from the report's data
// cells, and the key fields from `unit` (the unit-list report also gets
// UPID and USERNAME). Fields the table lacks are left out.
void FillRecordFromReport(TReport &report, TRpDataset &table, const TReportRecordKey &unit);
// Replaces the target's rows of `unit` by copies of the source's rows of
// `from`, re-keyed to `unit`.
void CopyPlanarRows(TRpDataset &source, TRpDataset &target, const TReportRecordKey &from,
                    const TReportRecordKey &unit, int unitCodeWidth);
// Stores the task's current unit (its data cells, and the rows of its
// variable-length tables) under `unit` in every data report's table of a
// data set, made when missing. When the unit list already holds the key
// and `ask` is set, "<caption>已存在,是否覆盖?" is asked once; No keeps
// every record that exists. Raises BlankUnitKeyText for a blank unit code.
void SaveUnitToDataSet(TTask &task, xbase::Code4 &engine, const std::string &dataSetName,
                       const TReportRecordKey &unit, bool ask, const std::string &unitCaption);
// The main data set's unit table "xxb.dbf" exists and holds a record of a
// summary unit or of another unit than `unitId`.
bool UnitListHasOtherUnits(const TTask &task, xbase::Code4 &engine, std::string_view unitId);
// Sorts record numbers by the unit key (BBQ, USERID, BTYPE; bytes
// compared) of their records; the table's position is kept.
void SortRecordNumbersByUnitKey(TRpDataset &table, std::vector<long> &records);

// --- Small report helpers --------------------------------------------------------------------

// Clears every data cell's value; outside analysis reports `recordUndo`
// (when set) first gets every main cell.
void ClearReportValues(TReport &report, const std::function<void(TMainCell &)> &recordUndo = {});
// Text column `index` of a code in a named code group of the task; empty
// when the group, the code or the column is missing.
std::string TaskCodeField(const TTask &task, std::string_view group, std::string_view code,
                          int index);
inline int CompareDataCellIds(const TDataCell &a, const TDataCell &b) {
  return a.Id - b.Id;
}

// --- Task to task ----------------------------------------------------------------------------

// Longer than two characters, between "%", naming a calculation item of the
// task.
bool IsCalcItemRef(const TTask &task, std::string_view text);
// Copies the source's calculation items whose names the target lacks;
// the number copied.
int MergeCalcItems(const TTask &source, TTask &target);

// Period kinds of other installed tasks, read once per task file for as
// long as the object lives.
class TTaskPeriodKinds {
public:
  // The period kind of the task's related task `name` (the task's own for
  // an empty name); false when that task's file is missing or unreadable.
  bool KindOf(const TTask &task, const std::string &name, int &kind);

private:
  std::map<std::string, int> kinds_;
};

// --- Unit-code check formulas ----------------------------------------------------------------

// Quotes the markers "@Id", "@UPID" and "@BTYPE" (any case) and compiles
// the text on the report.
std::string CompileUnitCheckFormula(TReport &report, std::string_view text);
// Empty, or one entry that is empty or the two bytes 2, 2.
bool IsEmptyIdSectionList(const rtl::TStringList &list);

} // namespace taskmodel
