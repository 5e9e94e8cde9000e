// Picking indicators ("拾取指标表元"): a list of rows of indicator, title
// and, for the query-list wizard, a statistic method. Cells come from
// blocks marked on the sheets, calculated indicators as "%name%"; every
// indicator is compiled on the report before the list is handed back.
// The task comes through the query-list wizard's interface, so the design
// program picks over its own task as the runtime does over its calculation.
//
// The list passed in and out holds lines "indicator<2>title<2>method"
// (the byte 2 between the fields).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/cells/sheet_cell.h"

namespace analysis {
class IQueryListTask;
}
namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace datatools {

inline constexpr char PickFieldSeparator = '\x02';
inline constexpr const char *PickUpCellsCaption = "拾取指标表元";
inline constexpr const char *IllegalIndicatorText = "非法指标:";
inline constexpr const char *NoAnalysisCellText = "。不能选择分析表指标!";
inline constexpr const char *NoOtherPlanarCellText = "。不能选择其他变长表指标!";
inline constexpr const char *DeleteRowQuestion = "你确定要删除吗?";
inline constexpr const char *ClearRowsQuestion = "你确定要清空吗？";
inline constexpr const char *PercentMethod = "百分比";
inline constexpr const char *StatisticMethods[] = {"求和",   "平均值", "计数",   "最大值", "最小值",
                                                   "平均差", "方差",   "标准差", "百分比"};
// The letters the duplicate-code search's indicators may have.
inline constexpr const char *RecodeZbLetters = "CDILN";
inline constexpr int PickStartRows = 10;

struct TPickRow {
  std::string Indicator;
  std::string Title;
  std::string Method;
  bool Blank() const { return Indicator.empty() && Title.empty() && Method.empty(); }
};

// The grid's columns: 2 the indicator, 3 the title, 4 the method.
inline constexpr int PickIndicatorCol = 2;
inline constexpr int PickTitleCol = 3;
inline constexpr int PickMethodCol = 4;

class TIndicatorPick {
public:
  TIndicatorPick(analysis::IQueryListTask &task, taskmodel::TReport &report,
                 std::string_view letters, bool withMethod);
  // Over the runtime's calculation.
  TIndicatorPick(calc::TTaskCalc &calc, taskmodel::TReport &report, std::string_view letters,
                 bool withMethod);
  ~TIndicatorPick();
  TIndicatorPick(TIndicatorPick &&) noexcept;
  TIndicatorPick(const TIndicatorPick &) = delete;
  TIndicatorPick &operator=(const TIndicatorPick &) = delete;

  analysis::IQueryListTask &Task() const { return *task_; }

  bool WithMethod() const { return withMethod_; }
  const std::vector<TPickRow> &Rows() const { return rows_; }
  void SetCell(int row, int col, const std::string &text);
  std::string CellText(int row, int col) const;

  // The current row (from 0) and grid column.
  int CurrentRow = 0;
  int CurrentCol = PickIndicatorCol;

  // Lines as the caller passes them.
  void Load(const std::vector<std::string> &lines);
  // The first blank row takes the entry: a title "%x%" shows x, a missing
  // title the indicator. A row is added so that one blank row always
  // follows the filled ones.
  void Add(const std::string &indicator, const std::string &title, const std::string &method);
  void AddRow() { Add({}, {}, {}); }
  void DeleteRow(int row);
  // A blank row at `row`, the rows from there down by one.
  void InsertRow(int row);
  // Every row blank, ten rows, row 0 current.
  void Clear();
  // "去掉小数": a numeric indicator with decimals becomes "asint(...)",
  // except under "百分比".
  void DropDecimals();
  // A calculated indicator: "%name%" and its name into the current row.
  void PutCalcItem(const std::string &name);
  bool Selectable(int row, int col) const;
  int FirstBlankRow() const;

  // The refusal of a cell reference, empty when it may be picked.
  std::string CellRefusal(const std::string &name) const;
  // A block marked on a sheet of `sheetReport`: its top-left cell goes to
  // the current column and the cursor moves on. The refusal, else empty.
  std::string Pick(taskmodel::TReport &sheetReport, const taskmodel::TCellRange &block);
  // "确定": every filled row's indicator compiles on the report; the first
  // that does not is refused, else `lines` receives the rows.
  std::string Confirm(std::vector<std::string> &lines) const;

private:
  std::string RuleText() const;

  std::unique_ptr<analysis::IQueryListTask> owned_;
  analysis::IQueryListTask *task_;
  taskmodel::TReport &report_;
  std::string letters_;
  bool withMethod_;
  std::vector<TPickRow> rows_;
};

// "<task folder>_Resource\aDefineRecodeZb.txt".
std::string RecodeZbFileName(const taskmodel::TTask &task);

} // namespace datatools
