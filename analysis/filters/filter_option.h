// The filter option of an analysis: which periods, units, unit types and
// rows of a variable-length table it reads, and the condition they must
// meet. Pure data: it expands its period choice into a list of period
// codes and stores itself as a ";"-separated name=value text (nested texts
// quoted), with enumerations written as fixed words and read by exact
// comparison. A word that is not known leaves the field as it was (the
// unit range, type and rows) or marks it "none" (the period choice).
//
// The walk over the unit table that the option describes lives in
// filter_walk.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {
class TTask;
}

namespace analysis {

// Period choice.
enum : std::uint8_t {
  bsAlwaysCurrent = 0,
  bsAllBBQ = 1,
  bsFixBBQ = 2,
  bsCustomBBQ = 3,
  bsNone = 4
};
enum : std::uint8_t { cbFromtoCurent = 0, cbSpecial = 1, cbFromto = 2, cbSameBBQ = 3, cbNone = 4 };
// Special spans around the current period, 0..9; 10 none.
enum : std::uint8_t {
  sbThisYear = 0,
  sbThisMonth,
  sbThisQuarter,
  sbPreBbq,
  sbPreQuarter,
  sbFirstHalfYear,
  sbLastHalfYear,
  sbFirstHalfMonth,
  sbLastHalfMonth,
  sbThis10days,
  sbNone
};
// Unit range.
enum : std::uint8_t {
  brAllBBH = 0,
  brSelected = 1,
  brSubNodesOfCurrentNode = 2,
  brAllsubNodesofCurrentNode = 3,
  brDirectNodeofRoot = 4
};
// Unit types read.
enum : std::uint8_t { boBasicUser = 0, boHzUser = 1, BoAllUser = 2 };
// Rows of a variable-length source table.
enum : std::uint8_t { poSingle = 0, poSum = 1, poAll = 2 };

// What a period choice expands against: the task's period kind, its
// current period and its period list (ascending).
struct TPeriodEnv {
  int Kind = 1;
  std::string Current;
  std::vector<std::string> List;
};
TPeriodEnv PeriodEnvOf(const taskmodel::TTask &task);

// The periods making up a special span around a period code, in the
// period kind given; empty when the span does not apply to the kind.
std::vector<std::string> SpecialSpanPeriods(int kind, const std::string &current,
                                            std::uint8_t span);

class TBBQOption {
public:
  // Sets this choice's items in a name=value text.
  void SaveToText(std::string &text) const;
  void LoadFromText(std::string_view text);
  // The period codes of the choice that the task's period list holds, in
  // the choice's order.
  std::vector<std::string> PeriodList(const TPeriodEnv &env) const;
  std::string DisplayText(int kind) const;
  bool SameAs(const TBBQOption &other) const;

  std::vector<std::string> FixedPeriods;
  std::uint8_t SelectOption = bsAlwaysCurrent;
  std::int32_t PreBBQi = 0;
  std::uint8_t SpecialOption = sbThisYear;
  std::uint8_t CustomOption = cbFromtoCurent;
  std::string FromBBQ;
  std::string ToBBQ;
};

class TFilterOption : public taskmodel::TAnalysisFilterOption {
public:
  explicit TFilterOption(taskmodel::TanalyseObj *owner = nullptr) : Owner(owner) {}

  void Reset() override;
  std::string SaveToText() const override;
  void LoadFromText(const std::string &text) override;
  std::string SaveToOptionLines() const override;
  void LoadFromOptionLines(const std::string &lines) override;
  void Assign(const TFilterOption &other) { LoadFromText(other.SaveToText()); }

  std::vector<std::string> PeriodList(const TPeriodEnv &env) const {
    return BBQOption.PeriodList(env);
  }
  // Empty, the caption of the only period, or first "--" last.
  std::string BbqOptionText(const TPeriodEnv &env) const;
  std::string PeriodText(int kind) const { return BBQOption.DisplayText(kind); }
  std::string RangeText() const;
  std::string UnitTypeText() const;
  std::string PlanarText() const;
  std::string FilterText() const { return FilterName.empty() ? FilterExp.zzexp : FilterName; }
  // Equal choices of the same source; the rows settings count only for a
  // variable-length source.
  bool SameAs(const TFilterOption &other, bool sourceIsPlanar) const;

  taskmodel::TanalyseObj *Owner;
  TBBQOption BBQOption;
  std::string FilterName;
  taskmodel::TExp FilterExp;
  std::uint8_t BBhRange = brAllBBH;
  std::uint8_t BtypeOption = boBasicUser;
  std::uint8_t PlanarOption = poSingle;
  bool IncludeMultiRow = false;
};

// Every analysis object made from now on carries a TFilterOption, so its
// stored range is read and written back (both programs call it at start).
void InstallFilterOptions();

// Stored and display words, for the dialogs and the report manager.
std::string RangeWord(std::uint8_t range);
std::string RangeDisplayWord(std::uint8_t range);
std::string UnitTypeDisplayWord(std::uint8_t type);

} // namespace analysis
