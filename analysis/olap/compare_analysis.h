// Comparison analyses: a few indicators of a source report for the current
// unit and period, one per row, each beside the comparisons chosen among
// five kinds (share of a total, increase over the row above, increase over
// a fixed base; amounts and rates).
//
// The definition is an INI file of its own ("_olap\cmp\<name>.cmp"):
// [Option] Title, FilterOption, exprpf, hjexp, baseexp, ZbCount, Rotate
// (only when rotated: indicators across, comparisons down); [Zb<n>]
// ZbName, ZbCaption; one section per chosen comparison, named after its
// kind ("caStruct", ...), with disp and exp. The comparisons are always
// kept in the kinds' order; a file may rename one or change its formula.
// Saving builds the whole file aside and puts it in place at once.
//
// A comparison formula names slots ("zb0", "hjexp", "zb(i)", ...) that the
// build replaces by values: whole names only, each value in parentheses,
// a value that is no number as 0, so a slot never runs into its
// neighbour and data never turns into formula text.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/olap/olap_definition.h"
#include "analysis/sheets/rpf_factory.h"
#include "taskmodel/model/model_stream.h"

namespace analysis {

inline constexpr const char *CompareKindWord = "cmp";
inline constexpr const char *CompareDefaultTitle = "比较分析";
inline constexpr const char *CompareNoTypeText = "比较分析至少选择一个分析类型!";
inline constexpr const char *CompareTotalInvalidText = "合计公式不合法!";
inline constexpr const char *CompareBaseInvalidText = "基数公式不合法!";

enum TCompareAnalyType : std::uint8_t {
  caStruct = 0,
  caIncrement = 1,
  caIncrerate = 2,
  caBaseIncrement = 3,
  caBaseIncrerate = 4
};

struct TCompareAnalyTypeRec {
  std::uint8_t Kind = caStruct;
  std::string Name;
  std::string disp;
  std::string exp;
  std::string CellText;
  bool Percent = false;
};
// The five kinds in their order.
const std::array<TCompareAnalyTypeRec, 5> &StandardCompareTypes();

struct TCompareZb {
  std::string ZbName;
  std::string ZbCaption;
};

class TCompareAnalyse : public TdynamicAnalyseObj {
public:
  explicit TCompareAnalyse(taskmodel::TTask &task);
  std::string KindName() const override { return CompareKindWord; }
  // The task folder, "_olap\cmp\".
  std::string DefinitionDir() const override;
  void SaveToFile(const std::string &path) const override;
  void LoadFromFile(const std::string &path) override;

  // Bit k for a chosen comparison of kind k.
  int TypeMask() const;
  // Chooses or drops a kind, keeping the kinds' order.
  void SetType(std::uint8_t kind, bool chosen);
  // The report named exprpf (SourceRptName): a report of the task, else
  // the report another dynamic analysis of that name built; else the
  // task's unit report.
  taskmodel::TReport *CompareSourceRpt() const;

  std::vector<TCompareZb> Zbs;
  std::vector<TCompareAnalyTypeRec> Types;
  taskmodel::TExp hjexp;
  taskmodel::TExp baseexp;
};

// The formula with every slot replaced by its value (slots in the order
// given, names compared without regard to case).
std::string FillCompareSlots(const std::string &formula,
                             const std::vector<std::pair<std::string, std::string>> &slots);

class TComparerpfFactory : public TRpfFactory {
public:
  TComparerpfFactory(calc::TTaskCalc &calc, TCompareAnalyse &analysis);
  // Checks the choice and the two formulas, reads the indicators' values
  // for the current unit and period, makes the report.
  void NewReport() override;
  void BuildCells() override;
  void SetReportProperties() override;

private:
  std::string &Slot(const std::string &name);

  TCompareAnalyse &analysis_;
  calc::TTaskCalc &calc_;
  taskmodel::TReport *source_ = nullptr;
  std::vector<std::pair<std::string, std::string>> values_;
};

// The analysis's sheet (nullptr when none was made), titled when a
// measure is given; the analysis's built report becomes it.
std::unique_ptr<calc::TCalcReport> BuildCompareRpt(calc::TTaskCalc &calc, TCompareAnalyse &analysis,
                                                   const taskmodel::ITextMeasure *measure);

// The sheet built into a report the task holds (AddDynamicSheet).
taskmodel::TReport *AddCompareSheet(calc::TTaskCalc &calc, TCompareAnalyse &analysis,
                                    const taskmodel::ITextMeasure *measure);

// Registers the comparison class with the dynamic analyses.
void InstallCompareAnalyses();

} // namespace analysis
