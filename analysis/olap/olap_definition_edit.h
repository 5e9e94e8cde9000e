// What the definition dialog of a multi-dimensional analysis ("多维分析定义")
// decides: its indicators, its dimensions (three at most), where they
// stand on the top and the left axis, the layout options and the report
// the analysis reads. The dialog works on copies; the analysis takes them
// back only in Confirm, which checks the whole definition first.
//
// Axis items refer to the model's own dimension copies, so a dimension
// deleted from the list leaves the axes at once (the layout is reset).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
}

namespace analysis {

class TOLAP;
class TOlapAnalyseObj;
class TolapZb;

inline constexpr const char *OlapDefinitionDialogCaption = "多维分析定义";
inline constexpr const char *OlapAllReportsCaption = "全部基本表";
inline constexpr const char *OlapIntervalDimensionCaption = "数值型分段";
inline constexpr const char *OlapIntervalDimensionName = "数值指标";
inline constexpr const char *OlapDimensionLimitText = "维的个数不能超过3个!";
inline constexpr const char *OlapSpecialDimensionText =
    "[下级单位]、[报表期]和[历年同期],您只能选择其中一个进行分析!";
inline constexpr int OlapMaxDimensions = 3;
// Horizontal alignment words of the indicator cells, by zbHoriAlign.
inline constexpr const char *OlapIndicatorAlignWords[3] = {"居左", "居右", "水平居中"};

struct TOlapAxisItem {
  bool Indicator = false;
  TOLAP *Dimension = nullptr; // the model's copy; nullptr for the indicator item
};

// An entry of the dimension menu: a separator has no caption.
struct TOlapDimensionChoice {
  std::string Caption;
  std::string Expression;
};

// An entry of the analysis-object box.
struct TOlapSource {
  std::string Caption;
  taskmodel::TReport *Report = nullptr;
};

class TOlapDefinitionEdit {
public:
  // `analysis` is new (its name and selected indicators already given) or
  // an existing one; `current` is the report of the sheet shown.
  TOlapDefinitionEdit(calc::TTaskCalc &calc, TOlapAnalyseObj &analysis, bool isNew,
                      taskmodel::TReport *current);
  ~TOlapDefinitionEdit();
  TOlapDefinitionEdit(const TOlapDefinitionEdit &) = delete;
  TOlapDefinitionEdit &operator=(const TOlapDefinitionEdit &) = delete;

  TOlapAnalyseObj &Analysis() const { return analysis_; }
  bool IsNew() const { return isNew_; }
  calc::TTaskCalc &Calc() const { return calc_; }

  // --- Analysis object ----------------------------------------------------------
  const std::vector<TOlapSource> &Sources() const { return sources_; }
  int SourceIndex = 0;
  taskmodel::TReport *SourceReport() const;
  // The sheet indicators are picked on: the source when it is a
  // variable-length table, else the task's second report.
  taskmodel::TReport *PickReport() const;

  // --- Indicators ---------------------------------------------------------------
  std::vector<std::unique_ptr<TolapZb>> Indicators;
  // Appends (and places the indicator item).
  void AddIndicator(std::unique_ptr<TolapZb> indicator);
  // A calculated indicator "%name%" under its name.
  void AddCalcItemIndicator(const std::string &name);
  void DeleteIndicator(int index);
  void MoveIndicator(int from, int to);
  // "全选"/"全清" of a comparison column (bit 0..3).
  void SetComparisonOfAll(int bit, bool on);

  // --- Dimensions ---------------------------------------------------------------
  std::vector<std::unique_ptr<TOLAP>> Dimensions;
  std::vector<TOlapDimensionChoice> DimensionChoices() const;
  // The refusal to show; empty when the dimension was appended.
  std::string AddDimension(const std::string &expression, const std::string &caption);
  // "数值型分段": a new dimension "0" for the dimension dialog, or the
  // refusal in `refusal` and nullptr.
  std::unique_ptr<TOLAP> NewIntervalDimension(std::string &refusal);
  // False when its expression is listed already (the dialog opens again).
  bool TakeIntervalDimension(std::unique_ptr<TOLAP> &dimension);
  void DeleteDimension(int index);
  void MoveDimension(int from, int to);
  bool IsLastDimension(int index) const { return index == static_cast<int>(Dimensions.size()) - 1; }

  // --- Layout -------------------------------------------------------------------
  std::vector<TOlapAxisItem> Top, Left;
  // The indicator item alone on top, the dimensions down the left.
  void ResetLayout();
  void Rotate();
  // A dragged item dropped on the target (-1: empty space of that axis).
  void MoveAxisItem(bool fromTop, int from, bool toTop, int to);
  bool IsCrossLayout() const;
  // "第n行" on the top axis, "第n列" on the left.
  static std::string PositionText(bool top, int index);

  // --- Options ------------------------------------------------------------------
  std::string Title;
  bool Needhj = true;
  bool Needxj = false;
  bool TotalsLast = false; // "合计小计在最后"
  bool AutoNameCell = true;
  bool RowIsZb = false;
  std::string ZbBiasName;
  bool Fullspan = false;
  int ZbHoriAlign = 2;
  bool TotalsEnabled() const { return !IsCrossLayout(); }

  // --- Confirming ---------------------------------------------------------------
  struct TConfirm {
    bool Done = false;
    std::string Refusal; // for the error box; empty when nothing is shown
  };
  // Checks, asks about rank indicators without their plain indicator
  // (`ask` answers yes or no), then writes everything back.
  TConfirm Confirm(const std::function<bool(const std::string &question)> &ask);

private:
  void FillSources(taskmodel::TReport *current);
  void ReadLayout();
  bool HoldsIndicatorItem() const;
  void RemoveIndicatorItemIfNeeded();
  void PlaceIndicatorItem();
  std::string AxisEntry(const TOlapAxisItem &item) const;
  void WriteBack();

  calc::TTaskCalc &calc_;
  TOlapAnalyseObj &analysis_;
  bool isNew_;
  std::vector<TOlapSource> sources_;
};

} // namespace analysis
