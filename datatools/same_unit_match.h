// Same-enterprise matching: for a chosen set of periods, the base units
// (type "0") of the source set's unit-list table that are one enterprise in
// every period, found by the same code (full matches), or by the same
// legal-person code within a region or the same name (suspected matches),
// and written into a same-unit data set under the code each enterprise
// has in the latest period.
//
// Invariants: the three unit structures (all units, full matches,
// suspected matches) hold one list per chosen period in ascending period
// order; in the two match structures the lists are parallel, position i of
// every list forming one tuple. A unit is in exactly one structure: a pass
// moves units out of the remaining ones, so a unit matched by code is
// never among the suspected ones, and one matched by legal-person code is
// not matched again by name. An empty key (an empty code, a code of six
// characters or fewer for the legal-person part, an empty name) never
// matches.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}

namespace taskmodel {
class TTask;
}

namespace datatools {

inline constexpr const char *DataSetCannotOpenText = "数据集无法打开!";
inline constexpr const char *SameUnitTargetMissingText = "找不到同户集:";
// The legal-person part of a unit code starts at this character (0-based).
inline constexpr std::size_t LegalCodeStart = 6;

struct TBbqUser {
  std::string UserId;
  std::string Btype;
  std::string UserName;
  long RecNo = 0; // in the source unit-list table
  // The option's filters' values for this unit, computed when filters
  // confirm suspected matches; none while its record was not reached.
  bool HasValues = false;
  std::vector<std::string> CurrentValues, PreviousValues;
};

// An indicator filter: the value a period closes with (本期公式) is the
// value the next period reports as its previous one (上期公式), numbers
// within the tolerance (误差).
struct TSameBbhFilter {
  std::string Name;
  std::string CurrentText, PreviousText;
  // Compiled on the unit-list report; the first byte is the result's type
  // letter.
  std::string CurrentCompiled, PreviousCompiled;
  double Tolerance = 0;
};

// One list of units per period, in period order.
struct TSameBbqUsers {
  std::vector<std::string> Periods;
  std::vector<std::vector<TBbqUser>> Lists;

  void AddPeriod(const std::string &period);
  // Tuples of a match structure (the length of its lists).
  std::size_t TupleCount() const { return Lists.empty() ? 0 : Lists.front().size(); }
  std::size_t TotalUnits() const;
  // Removes tuple i from every list.
  void DeleteTuple(std::size_t i);
};

struct TSameBbhOption {
  std::string DatasetName = "main"; // the set whose units are matched
  std::vector<std::string> Periods; // ascending
  bool MatchCode = true;
  int RegionPrefixLength = 2; // 0 whole country, 2 province, 4 city
  bool MatchLegalCode = true;
  bool MatchName = true;
  std::vector<TSameBbhFilter> Filters; // in the order they were defined
};

// The passes over loaded units: moves the tuples found out of `all` into
// `full` and `suspected` (both made with the same periods as `all`).
void FindSameUnitMatches(const TSameBbhOption &option, TSameBbqUsers &all, TSameBbqUsers &full,
                         TSameBbqUsers &suspected, lib::IProgress *progress = nullptr);

// The engine over an open task.
class TSameBbhCalcFactory {
public:
  explicit TSameBbhCalcFactory(taskmodel::TTask &task);

  TSameBbhOption Option;
  lib::IProgress *Progress = nullptr;

  // The base units of every chosen period from the source set.
  void LoadPeriodUnits();
  void FindMatches();
  // Writes the full matches into the target's unit-list table (emptied
  // first), then the suspected ones, and marks the target a same-unit set
  // (its link kept). Refuses a read-only login before anything is written.
  void ImportMatches(const std::string &target);

  const TSameBbqUsers &AllUnits() const { return all_; }
  TSameBbqUsers &FullMatches() { return full_; }
  TSameBbqUsers &SuspectedMatches() { return suspected_; }

private:
  taskmodel::TTask &task_;
  TSameBbqUsers all_, full_, suspected_;
};

} // namespace datatools
