// The walk of a filter option over the unit table: period by period (or,
// for several selected units, unit by unit), over the chosen unit range
// and unit types, testing the condition, and for a variable-length source
// report over each accepted unit's rows. The step is called once per
// accepted unit (the unit table standing on its record) or per accepted row
// (the source table standing on the row).
//
// Invariants: the condition is compiled once per run and evaluated from its
// token list; formulas read the record being walked (the values-in-cells
// switch is off for the run). The walk seeks key prefixes on the index tags
// and never scans a whole table. The descent through summary units keeps
// the units it has entered, so a unit that is its own ancestor stops the
// run with a message instead of looping. The condition is tested for every
// unit whatever the source report is.
//
// Life cycle: one object per run (or per builder that runs several times);
// it keeps plain references to the task and its calculation. On every way
// out the unit table is back on its record under "MainIndex", the source
// table on its record, and the switch as it was.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analysis/filters/filter_option.h"
#include "calc/eval/formula_eval.h"

namespace calc {
class TTaskCalc;
class TTaskEvalContext;
} // namespace calc
namespace xbase {
class Field4;
class TStepReadScope;
struct TKeyedRecords;
} // namespace xbase
namespace taskmodel {
class TReport;
class TRpDataset;
class TTask;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *FilterInvalidText = "过滤条件不合法";
inline constexpr const char *UnitTreeCycleText = "报表户上下级关系循环:";

class TFilterWalk {
public:
  // `source` is the report whose records are read (nullptr: the unit-list
  // report); `selected` gives the unit-table records selected in the
  // workbook (nullptr: none).
  TFilterWalk(const TFilterOption &option, calc::TTaskCalc &calc, taskmodel::TReport *source,
              std::function<std::vector<long>()> selected = nullptr);
  ~TFilterWalk();
  TFilterWalk(const TFilterWalk &) = delete;
  TFilterWalk &operator=(const TFilterWalk &) = delete;

  // Compiles the condition on the source report; raises FilterInvalidText
  // with the condition when it does not compile to a logical result.
  void Prepare();
  // The unit on which the unit table stands is not suspect and the
  // condition holds for the report's current record.
  bool Accepts(taskmodel::TReport &report);
  // One run; the step gets the unit-list report (or the source report on a
  // row). An exception of the step ends the run.
  void ForEachUnit(const std::function<void(taskmodel::TReport &)> &step);

  // The return the unit table stands on during a step.
  const calc::TReturnKey &CurrentReturn() const { return at_; }
  taskmodel::TReport &Source() const { return *source_; }
  taskmodel::TReport &UnitReport() const { return *unitReport_; }
  bool HasSumRow = false;
  // The steps write nothing to the unit list: the walk may take each
  // period's (or summary unit's) units from the index at once and go to
  // them by record number, instead of seeking them one after another.
  bool StepsOnlyRead = false;

private:
  void WalkUnits(const std::function<void()> &unitStep);
  void WalkSelected(const std::vector<long> &records, const std::vector<std::string> &periods,
                    const std::function<void()> &unitStep);
  void WalkPrefix(const std::string &prefix, bool descend, std::set<std::string> &entered,
                  const std::function<void()> &unitStep);
  void VisitUnit(const std::function<void()> &unitStep);
  // Into a summary unit just visited (the walk descending): its children
  // under the same period, then true; false for any other unit.
  bool Descend(const std::string &prefix, bool descend, std::set<std::string> &entered,
               const std::function<void()> &unitStep);
  void RowStep(const std::function<void(taskmodel::TReport &)> &step);
  bool TypeInSet(const std::string &btype) const;
  std::vector<long> SelectedRecords(bool sorted);

  const TFilterOption &option_;
  calc::TTaskCalc &calc_;
  taskmodel::TTask &task_;
  taskmodel::TReport *unitReport_ = nullptr;
  taskmodel::TReport *source_ = nullptr;
  taskmodel::TRpDataset *units_ = nullptr;
  // The unit table's key fields, found once per run: read for every unit.
  xbase::Field4 *bbqField_ = nullptr, *unitField_ = nullptr, *typeField_ = nullptr;
  // Their texts at the unit being visited, read once as the visit begins.
  calc::TReturnKey at_;
  std::function<std::vector<long>()> selected_;
  calc::TExpList condition_;
  bool hasCondition_ = false;
  int codeWidth_ = 18;
  int parentWidth_ = 18;
  // The index entries each depth of the descent walks (see WalkPrefix).
  std::vector<std::unique_ptr<xbase::TKeyedRecords>> listings_;
};

// Step reads, for the length of a walk, of the unit list's table and of
// the data reports whose cells the token lists name: the walk reads them
// record after record in index order, which step reads serve from one
// read per stretch instead of one per record.
class TWalkStepReads {
public:
  TWalkStepReads(calc::TTaskCalc &calc, const std::vector<const calc::TExpList *> &lists);
  ~TWalkStepReads();
  TWalkStepReads(const TWalkStepReads &) = delete;
  TWalkStepReads &operator=(const TWalkStepReads &) = delete;

private:
  std::vector<std::unique_ptr<xbase::TStepReadScope>> scopes_;
};

// For the length of a walk whose steps only read: the records of the fixed
// reports its formulas read are found for each batch return from the
// report's index entries under the return's period, listed once per period
// and passed in step with the walk (which visits a period's units in key
// order), instead of a seek per return. Only a key whose entry is plainly
// the one a seek would land on is found so (one live entry of exactly that
// key, the tag in rising order and without a scope); any other is sought.
// A walk that changes period at every return stops listing.
class TWalkListedRecords {
public:
  explicit TWalkListedRecords(calc::TTaskCalc &calc);
  ~TWalkListedRecords();
  TWalkListedRecords(const TWalkListedRecords &) = delete;
  TWalkListedRecords &operator=(const TWalkListedRecords &) = delete;

  // Puts the table on the record of `key` (true), or leaves it to a seek.
  bool Find(taskmodel::TRpDataset &table, const std::string &key);

private:
  struct TListing;
  calc::TTaskEvalContext *context_ = nullptr;
  std::vector<std::pair<const taskmodel::TRpDataset *, std::unique_ptr<TListing>>> listings_;
};

// What a formula's value depends on at a return of a walk, where the
// formula is made of constants, cells of the unit list (read off the
// record the walk stands on) and calls of TRIM, of BBQ or T (the return's
// period) and of USERID or ID (the return's unit), nothing else: equal
// inputs give the formula equal values while the walk runs (it changes no
// cell), so a value found once for them is found for good. The unit list's
// fields are looked up when the object is made: make it for one walk.
class TWalkInputs {
public:
  TWalkInputs() = default;
  TWalkInputs(calc::TTaskCalc &calc, const calc::TExpList &list);
  // The formula is of that form.
  bool Keyed() const { return keyed_; }
  // The inputs at the return the walk stands on (its batch return, with
  // the unit list on its record), in `key`; false when they cannot be
  // told now (a period read off the source's own table).
  bool KeyAt(const calc::TReturnKey &at, std::string &key) const;

private:
  calc::TTaskCalc *calc_ = nullptr;
  bool keyed_ = false;
  bool period_ = false, unit_ = false;
  std::vector<xbase::Field4 *> fields_;
};

} // namespace analysis
