// The list layouts of a multi-dimensional analysis: every dimension nests
// on one axis (its lines), the indicators stand side by side on the other.
// The nested layout's lines are the leaves of the tree of value
// combinations that occur (with subtotal and period-change lines); the
// single-dimension layout's lines are the product of its dimensions' own
// value lists. One analysis area computes the data block; totals,
// subtotals, ranks and period changes are cell formulas.
//
// With RowIsZb the whole layout is transposed: a "line" is a column and a
// "position" a row. The builder lives for one build and hands its sheet
// over through TakeReport.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/olap/olap_trees.h"
#include "analysis/sheets/rpf_factory.h"

namespace analysis {

class TOlapAnalyseObj;

inline constexpr const char *OlapSubtotalCaption = "小计";
inline constexpr const char *OlapTotalCaption = "合计";

class TOlapListFactory : public TRpfFactory {
public:
  // `nested` picks the nested layout, else the single-dimension one.
  TOlapListFactory(calc::TTaskCalc &calc, TOlapAnalyseObj &olap, bool nested);
  ~TOlapListFactory() override;

  // Collects the values (an analysis without dimensions first gets
  // "下级单位", which stays), then makes the empty report.
  void NewReport() override;
  void BuildCells() override;
  void SetReportProperties() override;

  // The units selected in the workbook, for a range of selected units.
  std::function<std::vector<long>()> Selected;
  // Grid lines (rows, or columns with RowIsZb) of dimension subtotals.
  const std::vector<int> &SubtotalLines() const { return subtotalLines_; }

private:
  struct TLine {
    std::string Key;
    std::string Condition;
    int Group = 0; // lines of one group are siblings for period changes
  };
  struct THeading {
    int Level = 0;
    int First = 0; // grid line
    int Count = 1;
    std::string Caption;
    int Align = 2;
    int MergeFrom = -1; // the subtotal's level when this heading sits below one
  };

  void CollectLines();
  void CollectNestedLines();
  void CollectProductLines();
  taskmodel::TCell &At(int line, int position) const;
  TGridRect Rect(int firstLine, int firstPos, int lastLine, int lastPos) const;
  bool IsDataAt(int line, int position) const;
  bool IsSummableAt(int line, int position) const;
  std::string NameAt(int line, int position) const;
  void PlaceHeadings();
  void PlaceCornerAndCaptions();
  void TypeDataCells();
  void AddArea();
  void WriteFormulas();
  void WritePeriodChanges();
  void WriteRanks();
  void WriteSubtotals();
  void WriteTotals();
  void AddPercentTotals();
  void SizeLines();
  void AddToOrder(const std::string &name);
  void CopyNumberShape(int fromLine, int fromPos, int line, int position);

  TOlapAnalyseObj &olap_;
  calc::TTaskCalc &calc_;
  bool nested_;
  TTreeNode tree_;
  std::vector<TLine> lines_;
  std::vector<THeading> headings_;
  std::vector<int> subtotalLines_;
  int dims_ = 0;
  int zbs_ = 0;
  int lineCount_ = 0;  // grid lines along the leaves
  int posCount_ = 0;   // grid positions across them
  int dataLine_ = 0;   // first leaf line
  int dataPos_ = 0;    // first indicator position
  int totalLine_ = -1; // the 合计 line
  int subtotalPos_ = -1;
};

} // namespace analysis
