/*
 * Builds a report's totals rows from source rows fed in one at a time. CreatePlanarSum picks a
 * Tplanarsum subclass by the report's totals mode: the copying modes write a row inside
 * Accumulate, while the summing modes keep sums in memory until WriteRows. Each vector of sums
 * runs parallel to the summable cells gathered by the base constructor. The code modes keep theirs
 * in a TsumCodeTree, which can link a code to its ancestors in the code group. Target must be set
 * before a row is written, which in the copying modes means before Accumulate.
 */
#include "totals/sums/planar_sum.h"

#include <set>

#include "common/tables/xbase_field_read.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

namespace {

// A table without an OPTION field has no subtotal rows. Only the first character is tested, so "1"
// and "12" both count while "0" and an empty text do not.
bool IsSubtotalRow(taskmodel::TRpDataset &row) {
  return row.FieldByName(taskmodel::OptionField) &&
         rtl::Trim(row.GetFieldText(taskmodel::OptionField)).starts_with("1");
}

bool IsTotalRow(taskmodel::TRpDataset &row) {
  return row.FieldByName(taskmodel::TotalRowField) &&
         rtl::Trim(row.GetFieldText(taskmodel::TotalRowField)) == "1";
}

// The code cell of modes 3 and 4; nullptr when it does not resolve.
taskmodel::TDataCell *PlanarCodeCell(const taskmodel::TReport &report) {
  if (rtl::Trim(report.D2HZCodeCellName).empty())
    return nullptr;
  return report.DataCellByRef(report.D2HZCodeCellName);
}

// Mode 0: the sums of the total rows, one row when any came.
class TPlanarsum_HJ : public Tplanarsum {
public:
  using Tplanarsum::Tplanarsum;
  void Init() override {
    sums_.assign(SumCells().size(), 0);
    any_ = false;
  }
  void Accumulate(taskmodel::TRpDataset &source) override {
    if (!IsTotalRow(source))
      return;
    AddRow(source, sums_);
    any_ = true;
  }
  void WriteRows() override {
    // Without this test, units that have no total row would still yield a row of zeros.
    if (!any_)
      return;
    BeginRow();
    WriteSums(sums_);
    EndRow();
  }

private:
  std::vector<long double> sums_;
  bool any_ = false;
};

// Mode 2: each total row copied as a data row.
class TPlanarsum_HJList : public Tplanarsum {
public:
  using Tplanarsum::Tplanarsum;
  void Accumulate(taskmodel::TRpDataset &source) override {
    // Written at once; EndRow then replaces the copied ISHJ "1" with "0", which turns the total
    // row into a data row.
    if (IsTotalRow(source))
      CopyRow(source);
  }
};

// Mode 1: each data row copied.
class TPlanarsum_CopyAllData : public Tplanarsum {
public:
  using Tplanarsum::Tplanarsum;
  void Accumulate(taskmodel::TRpDataset &source) override {
    // Totals and subtotals repeat values the data rows already carry, so copying them too would
    // bring those values in twice.
    if (!IsTotalRow(source) && !IsSubtotalRow(source))
      CopyRow(source);
  }
};

// Modes 3 and 4: sums by code.
class TPlanarsum_CodeBase : public Tplanarsum {
public:
  TPlanarsum_CodeBase(taskmodel::TTask &task, taskmodel::TReport &report,
                      taskmodel::TRpDataset &table, taskmodel::TDataCell &codeCell)
      : Tplanarsum(task, report, table), codeCell_(codeCell) {}
  void Init() override {
    tree_ = std::make_unique<TsumCodeTree>(task_.LookupCodeGroup(codeCell_.CodeName),
                                           SumCells().size());
  }

protected:
  // The node of the row's code (trimmed), with its ancestors linked when
  // asked; nullptr for rows that take no part (totals, subtotals, no code).
  TsumCodeTree::TSumcodeNode *RowNode(taskmodel::TRpDataset &source, bool withAncestors,
                                      TsumCodeTree::TSumcodeNode *&top) {
    if (IsTotalRow(source) || IsSubtotalRow(source))
      return nullptr;
    const std::string field = codeCell_.FieldName();
    const std::string code =
        source.FieldByName(field) ? rtl::Trim(source.GetFieldText(field)) : std::string();
    if (code.empty())
      return nullptr;
    return withAncestors ? &tree_->FindWithAncestors(code, top) : &tree_->FindOrAdd(code);
  }
  void WriteNode(const TsumCodeTree::TSumcodeNode &node) {
    BeginRow();
    WriteSums(node.Sums);
    const std::string field = codeCell_.FieldName();
    if (table_.FieldByName(field))
      table_.SetFieldText(field, node.Code);
    EndRow();
  }

  taskmodel::TDataCell &codeCell_;
  std::unique_ptr<TsumCodeTree> tree_;
};

class TPlanarsum_TopCode : public TPlanarsum_CodeBase {
public:
  using TPlanarsum_CodeBase::TPlanarsum_CodeBase;
  void Accumulate(taskmodel::TRpDataset &source) override {
    TsumCodeTree::TSumcodeNode *top = nullptr;
    // The values go straight to the top node, not to the code's own. With 11 below 1, a row of 5
    // under 11 and one of 2 under 1 leave 7 in node 1 and 0 in node 11.
    if (RowNode(source, true, top))
      AddRow(source, top->Sums);
  }
  void WriteRows() override {
    for (TsumCodeTree::TSumcodeNode *node : tree_->Nodes())
      if (!node->Parent)
        WriteNode(*node);
  }
};

class TPlanarsum_Code : public TPlanarsum_CodeBase {
public:
  using TPlanarsum_CodeBase::TPlanarsum_CodeBase;
  void Accumulate(taskmodel::TRpDataset &source) override {
    TsumCodeTree::TSumcodeNode *top = nullptr;
    // With subtotals the chain is linked now, but the values stay in the row's own node until
    // WriteRows passes them up.
    if (TsumCodeTree::TSumcodeNode *node = RowNode(source, report_.D2SubHJ, top))
      AddRow(source, node->Sums);
  }
  void WriteRows() override {
    std::vector<TsumCodeTree::TSumcodeNode *> nodes = tree_->Nodes();
    if (report_.D2SubHJ) {
      // Each node's own values reach every ancestor once: the own values
      // are taken before any ancestor has received anything.
      std::vector<std::vector<long double>> own;
      for (TsumCodeTree::TSumcodeNode *node : nodes)
        own.push_back(node->Sums);
      // Take 1 under 2 under 3 with own values 4, 3 and 2: node 2 ends at 7 and node 3 at 2 + 4 +
      // 3 = 9. Passing on node 2's running 7 instead of its own 3 would give 13.
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!tree_->Accepts(nodes[i]->Code))
          continue;
        // The node itself is in the set from the start, so a circle of parents cannot bring its
        // values back to it.
        std::set<const TsumCodeTree::TSumcodeNode *> seen{nodes[i]};
        for (TsumCodeTree::TSumcodeNode *up = nodes[i]->Parent; up && seen.insert(up).second;
             up = up->Parent)
          for (std::size_t c = 0; c < up->Sums.size(); ++c)
            up->Sums[c] += own[i][c];
      }
    }
    for (TsumCodeTree::TSumcodeNode *node : nodes)
      WriteNode(*node);
  }
};

} // namespace

Tplanarsum::Tplanarsum(taskmodel::TTask &task, taskmodel::TReport &report,
                       taskmodel::TRpDataset &table)
    : task_(task), report_(report), table_(table) {
  // Cells whose field the totals table lacks are dropped here, so WriteSums can call RequireField
  // for each one left.
  for (taskmodel::TDataCell *cell : report.DataCells)
    if (cell && cell->IsAutoSum() && table.FieldByName(cell->FieldName()))
      sumCells_.push_back(cell);
}

void Tplanarsum::BeginRow() {
  // Blank: a result row never carries the texts of the row before it.
  table_.AppendStart(true);
}

void Tplanarsum::EndRow() {
  // The key fields are set last so that they win over what CopyRow brought from the source record.
  table_.SetFieldText(taskmodel::BbqField, Target.Bbq);
  table_.SetFieldText(taskmodel::TotalRowField, "0");
  table_.SetFieldText(taskmodel::UnitIdField, Target.UnitId);
  table_.SetFieldText(taskmodel::BtypeField, Target.Btype);
  table_.Post();
}

void Tplanarsum::CopyRow(taskmodel::TRpDataset &source) {
  BeginRow();
  taskmodel::CopyRecordFields(*table_.Handle(), *source.Handle());
  EndRow();
}

void Tplanarsum::AddRow(taskmodel::TRpDataset &source, std::vector<long double> &sums) const {
  for (std::size_t i = 0; i < sumCells_.size(); ++i)
    if (xbase::Field4 *field = source.FieldByName(sumCells_[i]->FieldName()))
      sums[i] += common::FieldToFloat(field);
}

void Tplanarsum::WriteSums(const std::vector<long double> &sums) {
  for (std::size_t i = 0; i < sumCells_.size(); ++i) {
    xbase::Field4 &field = table_.RequireField(sumCells_[i]->FieldName());
    bool fits = true;
    const std::string text = SumStoredText(field, sums[i], fits);
    // The raise leaves before EndRow, so the row being built is never posted.
    if (!fits) {
      table_.RefreshRecord();
      RaiseSumTooWide(Target.UnitId + "(" + Target.UnitName + ")", report_.Name, *sumCells_[i],
                      text);
    }
    table_.SetFieldText(sumCells_[i]->FieldName(), text);
  }
}

bool TsumCodeTree::Accepts(const std::string &code) const {
  return group_ && group_->IndexOfCode(code) >= 0;
}

TsumCodeTree::TSumcodeNode &TsumCodeTree::FindOrAdd(const std::string &code) {
  // A new code gets an empty slot here. Nodes live on the heap, so Parent links and the pointers
  // handed out stay valid as the map grows.
  std::unique_ptr<TSumcodeNode> &slot = nodes_[code];
  if (!slot) {
    slot = std::make_unique<TSumcodeNode>();
    slot->Code = code;
    slot->Sums.assign(cells_, 0);
  }
  return *slot;
}

TsumCodeTree::TSumcodeNode &TsumCodeTree::FindWithAncestors(const std::string &code,
                                                            TSumcodeNode *&top) {
  std::set<const TSumcodeNode *> seen;
  auto climb = [&seen](TSumcodeNode *node) {
    // A circle of parents ends where it meets itself.
    while (node->Parent && seen.insert(node).second)
      node = node->Parent;
    return node;
  };
  // A node found is taken as already linked. Callers must not mix FindOrAdd and FindWithAncestors
  // on one tree, or a code added plain would stay without its parent.
  if (auto it = nodes_.find(code); it != nodes_.end()) {
    top = climb(it->second.get());
    return *it->second;
  }
  TSumcodeNode &node = FindOrAdd(code);
  TSumcodeNode *last = &node;
  std::string parent = Accepts(code) ? group_->ParentCode(code) : std::string();
  while (!parent.empty() && parent != last->Code) {
    // Asked before FindOrAdd, which would make the node. An existing ancestor brings its own
    // chain: once 111, 11 and 1 are linked, 112 is only tied to 11 and climbs from there to 1.
    const bool existed = nodes_.count(parent) > 0;
    TSumcodeNode &up = FindOrAdd(parent);
    last->Parent = &up;
    if (existed) {
      top = climb(&up);
      return node;
    }
    last = &up;
    parent = group_->ParentCode(parent);
  }
  top = last;
  return node;
}

// The map orders codes as text, so 10 comes before 9. The tree keeps owning the nodes.
std::vector<TsumCodeTree::TSumcodeNode *> TsumCodeTree::Nodes() {
  std::vector<TSumcodeNode *> out;
  for (auto &[code, node] : nodes_)
    out.push_back(node.get());
  return out;
}

std::unique_ptr<Tplanarsum> CreatePlanarSum(taskmodel::TTask &task, taskmodel::TReport &report,
                                            taskmodel::TRpDataset &table) {
  if (!report.IsPlanar() || !report.IsDataReport())
    return nullptr;
  std::unique_ptr<Tplanarsum> sum;
  taskmodel::TDataCell *code = PlanarCodeCell(report);
  switch (report.D2GatherType) {
  case 0:
    sum = std::make_unique<TPlanarsum_HJ>(task, report, table);
    break;
  case 2:
    sum = std::make_unique<TPlanarsum_HJList>(task, report, table);
    break;
  case 1:
    sum = std::make_unique<TPlanarsum_CopyAllData>(task, report, table);
    break;
  case 3:
    if (code)
      sum = std::make_unique<TPlanarsum_TopCode>(task, report, table, *code);
    break;
  case 4:
    if (code)
      sum = std::make_unique<TPlanarsum_Code>(task, report, table, *code);
    break;
  default:
    break;
  }
  // Called here because a virtual call from the base constructor would not reach the subclass's
  // Init.
  if (sum)
    sum->Init();
  return sum;
}

bool TplanarsumCollection::Add(taskmodel::TTask &task, taskmodel::TReport &report,
                               taskmodel::TRpDataset &table) {
  std::unique_ptr<Tplanarsum> sum = CreatePlanarSum(task, report, table);
  if (!sum)
    return false;
  items_.push_back(std::move(sum));
  return true;
}

Tplanarsum *TplanarsumCollection::Find(const taskmodel::TReport &report) const {
  for (const std::unique_ptr<Tplanarsum> &item : items_)
    if (&item->Report() == &report)
      return item.get();
  return nullptr;
}

void TplanarsumCollection::SetTarget(const TPlanarTarget &target) {
  for (const std::unique_ptr<Tplanarsum> &item : items_)
    item->Target = target;
}

// Writing clears no sums: a second call would append the summing modes' rows again, and mode 4
// with subtotals would pass values up twice.
void TplanarsumCollection::WriteAll() {
  for (const std::unique_ptr<Tplanarsum> &item : items_)
    item->WriteRows();
}

} // namespace totals
