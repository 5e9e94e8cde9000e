// Accumulators of variable-length tables for selective totals: each chosen
// report gets one object, chosen by the report's totals mode, that takes
// every row of every added unit and at the end writes its result rows into
// the report's totals table.
//
//   mode 0  one row: the sums of the units' total rows
//   mode 1  every data row copied
//   mode 2  every total row copied as a data row
//   mode 3  one row per top-level code, holding its descendants' sums
//   mode 4  one row per code; with subtotals also every ancestor's sums
//
// Rows whose OPTION starts with "1" (subtotals written by totals) never
// reach modes 1, 3 and 4. Every row written carries the target key and
// ISHJ "0". A sum that does not fit its field raises the totals message
// naming the target unit, the report and the cell; the rows written before
// stay.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace taskmodel {
class TCode;
class TDataCell;
class TReport;
class TRpDataset;
class TTask;
} // namespace taskmodel

namespace totals {

// The key every result row is written under.
struct TPlanarTarget {
  std::string Bbq;
  std::string UnitId;
  std::string Btype;
  std::string UnitName; // for messages only
};

class Tplanarsum {
public:
  Tplanarsum(taskmodel::TTask &task, taskmodel::TReport &report, taskmodel::TRpDataset &table);
  virtual ~Tplanarsum() = default;
  Tplanarsum(const Tplanarsum &) = delete;
  Tplanarsum &operator=(const Tplanarsum &) = delete;

  // One source row: the current record of a table of the report's layout.
  virtual void Accumulate(taskmodel::TRpDataset &source) = 0;
  virtual void Init() {}
  virtual void WriteRows() {}

  taskmodel::TReport &Report() const { return report_; }
  TPlanarTarget Target;

protected:
  // A new blank row of the totals table.
  void BeginRow();
  // The target key, ISHJ "0", and the row appended.
  void EndRow();
  // A copy of the source's same-named fields as a data row of the target.
  void CopyRow(taskmodel::TRpDataset &source);
  // The report's summable cells whose field the totals table has.
  const std::vector<taskmodel::TDataCell *> &SumCells() const { return sumCells_; }
  // Adds the summable fields of the source's current row.
  void AddRow(taskmodel::TRpDataset &source, std::vector<long double> &sums) const;
  // Writes the sums into the row being appended; raises when one does not
  // fit its field.
  void WriteSums(const std::vector<long double> &sums);

  taskmodel::TTask &task_;
  taskmodel::TReport &report_;
  taskmodel::TRpDataset &table_;

private:
  std::vector<taskmodel::TDataCell *> sumCells_;
};

// The code tree of modes 3 and 4: nodes by code, each with its parent (an
// ancestor in the code group) and one sum per summable cell.
class TsumCodeTree {
public:
  struct TSumcodeNode {
    std::string Code;
    TSumcodeNode *Parent = nullptr;
    std::vector<long double> Sums;
  };
  // group may be null: codes have no parents then.
  TsumCodeTree(const taskmodel::TCode *group, std::size_t cells) : group_(group), cells_(cells) {}

  // The code's node, made without parent when missing.
  TSumcodeNode &FindOrAdd(const std::string &code);
  // The code's node with its ancestors linked (made where missing); top
  // gets the top of the chain. A code that is no code of the group is its
  // own top.
  TSumcodeNode &FindWithAncestors(const std::string &code, TSumcodeNode *&top);
  // The nodes in code order.
  std::vector<TSumcodeNode *> Nodes();
  bool Accepts(const std::string &code) const;

private:
  const taskmodel::TCode *group_;
  std::size_t cells_;
  std::map<std::string, std::unique_ptr<TSumcodeNode>> nodes_;
};

// The object for the report's mode, Init called; nullptr when no mode
// takes the report (not a variable-length table, or modes 3 and 4 without
// a code cell).
std::unique_ptr<Tplanarsum> CreatePlanarSum(taskmodel::TTask &task, taskmodel::TReport &report,
                                            taskmodel::TRpDataset &table);

// One accumulator per chosen report, written in the order added.
class TplanarsumCollection {
public:
  // False when no mode takes the report.
  bool Add(taskmodel::TTask &task, taskmodel::TReport &report, taskmodel::TRpDataset &table);
  Tplanarsum *Find(const taskmodel::TReport &report) const;
  void SetTarget(const TPlanarTarget &target);
  void WriteAll();

private:
  std::vector<std::unique_ptr<Tplanarsum>> items_;
};

} // namespace totals
