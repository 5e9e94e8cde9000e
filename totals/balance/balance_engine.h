// The rounding balance's engine: cells divided by a factor and rounded to
// a number of decimals, then the rounding differences moved onto chosen
// cells until the sum relations between them (calculation formulas that
// only add and subtract, check formulas that compare a cell with a sum)
// hold again on the rounded values.
//
// The engine owns its cells (keyed by "REPORT->CELL", compared ignoring
// ASCII case) and its relation rows; it knows nothing of reports or
// tables, so the caller loads the cells' source texts, adds the
// relations, runs the balance and takes each cell's Text back. Rows are
// settled in passes: a row with one open cell fixes (or bounds) it; when
// every row of a report has two or more open cells, the rows are arranged
// as trees and the residual of the best root is spread in steps of the
// last kept decimal. A residual that no cell can take, and every relation
// that does not hold once all cells are rounded, is listed in Unresolved:
// the balance is then not complete and the caller says so.
//
// Life cycle: one engine per balance run (per unit); Run once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace totals {

struct TBalanceOption {
  double Factor = 1;
  int Decimals = 0;
  bool Proportional = false; // "mdProportional"
};

enum : std::uint8_t { bkNone = 0, bkLower = 1, bkUpper = 2 };

struct TBalanceCell {
  std::string Name;       // "REPORT->CELL"
  std::string SourceText; // the unrounded value as the report reads it
  bool NeedAdjust = true;
  std::uint8_t SwOption = 2; // 0 takes no difference, 1 and 2 may
  bool Listed = true;        // a cell of a balanced report (rounded at the end)
  // Working state of the run.
  bool Fixed = true;
  int Group = 0;
  double Value = 0;
  double Bound = 0;
  std::uint8_t BoundKind = bkNone;
  std::string Text; // the balanced value's text; empty for an empty source

  double Source() const;
};

struct TBalanceRow {
  std::string Key; // the target's "REPORT->CELL"
  std::string Report;
  std::string Operator; // "=", ">", "<", ">=", "<="
  std::string Description;
  std::vector<std::string> Terms; // "[-]REPORT->CELL"
  bool Retired = false;
};

struct TUnresolvedRelation {
  std::string Description;
  double Residual = 0;
};

// Halves away from zero to `decimals` decimals.
double RoundBalanceNumber(double value, int decimals);
// The shortest decimal text of a value (at most 15 significant digits,
// never an exponent).
std::string BalanceNumberText(double value);
// The name up to the first "_": reports sharing it are balanced together.
std::string ReportNamePrefix(const std::string &report);

class TBalanceEngine {
public:
  explicit TBalanceEngine(TBalanceOption option);
  ~TBalanceEngine();

  // A cell of a balanced report.
  TBalanceCell &AddCell(const std::string &name, const std::string &sourceText,
                        bool needAdjust = true, std::uint8_t swOption = 2);
  // Cells that relations name but no balanced report holds enter the sums
  // with the source text this gives (fixed, unrounded); without it, or
  // when it gives nothing, as empty.
  std::function<std::string(const std::string &name)> OutsideSource;

  // A relation target (op) Σ terms; terms without "->" belong to `report`.
  void AddRelation(const std::string &report, const std::string &target, const std::string &op,
                   const std::string &description, const std::vector<std::string> &terms);

  // Round only (no relation consulted), or round and balance; `reports`
  // gives the order in which reports are settled.
  void RoundOnly();
  void Run(const std::vector<std::string> &reports);

  TBalanceCell *Find(const std::string &name);
  // A relation the caller found cannot hold, listed with the others.
  void ReportUnresolved(TUnresolvedRelation relation) {
    unresolved_.push_back(std::move(relation));
  }
  const std::vector<TUnresolvedRelation> &Unresolved() const { return unresolved_; }
  std::size_t RowCount() const { return allRows_.size(); }

private:
  struct TNode;
  TBalanceCell &CellOf(const std::string &signedName);
  bool IsAdjustable(const TBalanceCell &cell);
  void LoadScaled(TBalanceCell &cell);
  void LoadUnscaled(TBalanceCell &cell);
  void SetCellValue(TBalanceCell &cell, double value);
  double Step() const;
  bool ApplyBalanceStep(bool deleteRetired);
  void RetireRow(std::size_t index, bool deleteRow);
  void SelectReportFormulas(const std::string &report, std::vector<std::size_t> &chosen);
  bool IsBetterRow(const TBalanceRow &a, const TBalanceRow &b);
  void AdjustBalanceCells(const std::string &report, std::vector<std::size_t> &chosen);
  void BalanceTree(TNode &node, std::vector<TNode *> &visited);
  double DistributeResidual(std::vector<std::pair<std::string, TBalanceCell *>> &candidates,
                            double residual);
  double SpreadEqually(std::vector<std::pair<std::string, TBalanceCell *>> &candidates,
                       double residual);
  double SpreadProportionally(std::vector<std::pair<std::string, TBalanceCell *>> candidates,
                              double residual);
  void CheckRelations();

  TBalanceOption option_;
  std::vector<std::unique_ptr<TBalanceCell>> cells_;
  std::map<std::string, TBalanceCell *> index_; // by upper-case name
  std::vector<TBalanceRow> rows_;               // the working grid, sorted by key
  std::vector<TBalanceRow> allRows_;            // every relation, for the final check
  std::vector<TUnresolvedRelation> unresolved_;
  int groupCounter_ = 0;
};

} // namespace totals
