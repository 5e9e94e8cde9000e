// The cross table of a multi-dimensional analysis: the top axis's
// dimensions become a tree of column headings, the left axis's a tree of
// row headings, and the indicators (when there are several) one more
// level on the axis holding "ZB". Every data cell is an analysis area of
// its own whose condition joins its row's and its column's; subtotal lines
// add up their sibling lines.
//
// The builder lives for one build; it owns the value collection and both
// heading trees and hands its sheet over through TakeReport.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/olap/olap_trees.h"
#include "analysis/olap/olap_values.h"
#include "analysis/sheets/rpf_factory.h"

namespace analysis {

class TOlapAnalyseObj;
class TolapZb;

inline constexpr const char *OlapAxisInvalidText = "维排列不合法!";
inline constexpr const char *OlapAxisEmptyText = "分析范围内没有可列出的维值,无法生成动态分析表!";
inline constexpr int OlapCrossLineLimit = 1000;

struct TolapAxisinfo {
  std::vector<int> Top;
  std::vector<int> Left;
  bool ZbFirst = false;
  bool ZbOnLeft = false;
};

// Parses both axes; raises OlapAxisInvalidText for a dimension number
// outside the analysis or an axis without a dimension.
TolapAxisinfo ParseOlapAxes(const TOlapAnalyseObj &olap);

// A heading: its cell block (0-based, inclusive).
class TCellNode : public TmemTreeNode {
public:
  TGridRect Rect;
};
class TOlapValueCellNode : public TCellNode {
public:
  TolapValue *Value = nullptr;
};
class TZbCellNode : public TCellNode {
public:
  TolapZb *Zb = nullptr;
};

class TOlapCrossFactory : public TRpfFactory {
public:
  TOlapCrossFactory(calc::TTaskCalc &calc, TOlapAnalyseObj &olap);
  ~TOlapCrossFactory() override;

  void NewReport() override;
  void BuildCells() override;
  void SetReportProperties() override;

  std::function<std::vector<long>()> Selected;

private:
  struct TLineInfo {
    TolapZb *Zb = nullptr;
    std::string Condition;
  };

  void FillTree(TmemTreeNode &root, TOlapValueBrowser &browser);
  void AddIndicatorLevel(TmemTreeNode &root);
  void PlaceHeadings(TmemTreeNode &node, bool left);
  void FillInfos(TmemTreeNode &node, bool left);
  void AddAreas();
  void WriteSubtotals();
  void SizeLines();

  TOlapAnalyseObj &olap_;
  calc::TTaskCalc &calc_;
  TolapAxisinfo axes_;
  TOlapValueCalcFactory values_;
  TOlapValueBrowser topBrowser_, leftBrowser_;
  TmemTreeNode topTree_, leftTree_;
  std::map<int, TLineInfo> rowInfos_, colInfos_;
  int leftHeight_ = 0; // heading columns on the left
  int topHeight_ = 0;  // heading rows on top
};

} // namespace analysis
