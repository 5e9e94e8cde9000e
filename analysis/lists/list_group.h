// The grouped list: a list report whose data cell is bound to a grouping
// basis (TGroupDefCell) sorts its rows into the groups of the basis and,
// with a next level, into secondary groups inside each group. The table
// then holds, in index order, the grand total 合计, every group's subtotal
// row and the group's detail rows, the group column indented by "@" per
// level.
//
// Order: ADDTION holds the 9-digit sort codes of the row's primary and
// secondary group (creation order; 10001 - position in descending order,
// since the whole index runs backwards then), and ADDTIONTAG puts a
// group's subtotal before its detail rows in either direction.
//
// Invariants: one TCodeSumTree per grouping level; a primary group that
// receives a record (and every group above it) owns a tree of the
// secondary basis. A secondary group is linked to the group of the same
// code in the subtree of its owner's parent, created there when missing,
// so each record's values roll up into every enclosing primary group.
//
// Life cycle: one builder per run (see list_calc.h); the trees live and
// die with it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/lists/list_calc.h"
#include "analysis/lists/list_segments.h"

namespace taskmodel {
class TCode;
class TGroupDefCell;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *NoGroupCellText = "找不到主分组依据表元";
inline constexpr const char *BadMainGroupText = "主分组依据公式不合法";
inline constexpr const char *BadSubGroupText = "次分组依据公式不合法";
inline constexpr const char *SegmentCountText = "分段定义的段数不相符合!";
inline constexpr const char *RowNumberCellName = "行次";
inline constexpr const char *EmptyGroupCode = "(空)";

class TCodeSumTree;

// One group.
struct TCodeSumNode {
  std::string Code; // empty for the grand total
  std::string Caption;
  std::string SortCode; // 9 digits
  int Position = 0;     // 1-based creation number in its tree
  int Depth = 0;
  TCodeSumNode *Parent = nullptr;
  std::vector<TCodeSumNode *> Children;
  TCodeSumTree *Tree = nullptr;
  std::unique_ptr<TCodeSumTree> SubTree;
  TCodeSumNode *Link = nullptr; // same code in the owner's parent's subtree
  std::unique_ptr<TQueryValues> Values;
  bool HasData = false;
  std::unique_ptr<TListObjCalcItems> Items; // sort mode: the group's records
};

// A grouping basis ready to run: its compiled expressions and parsed
// segments.
struct TGroupLevel {
  taskmodel::TGroupDefCell *Def = nullptr;
  calc::TExpList Select;
  char SelectType = 'C';  // the compiled result's type letter
  calc::TExpList Display; // gt_normal with a display expression
  char DisplayType = 'C';
  bool HasDisplay = false;
  std::vector<TDataBlock> Blocks;   // gt_numfields
  std::vector<TDataBlock> Captions; // their display texts
  taskmodel::TCode *Codes = nullptr;
  TGroupLevel *Next = nullptr;
};

// Codes compared as the name order does, ASCII case ignored.
struct TGroupCodeLess {
  bool operator()(const std::string &a, const std::string &b) const;
};

class TCodeSumTree {
public:
  TCodeSumTree(const TGroupLevel &level, const TValueBuffer &buffer, int topCount, bool ascending);
  TCodeSumTree(const TCodeSumTree &) = delete;
  TCodeSumTree &operator=(const TCodeSumTree &) = delete;

  // The root 合计, the groups the basis knows beforehand, then 其他.
  void Init();
  TCodeSumNode *AddNode(TCodeSumNode *parent, const std::string &code, const std::string &caption);
  // The node of the code; in a code-group tree a deeper code falls into
  // its nearest listed ancestor. nullptr when none.
  TCodeSumNode *FindNode(const std::string &code);
  // Groups whose sorted records are fewer than minCount show nothing.
  void Prune(int minCount);

  const TGroupLevel &Level;
  TCodeSumNode *Root = nullptr;
  TCodeSumNode *Other = nullptr;
  TCodeSumNode *OwnerNode = nullptr;
  std::vector<std::unique_ptr<TCodeSumNode>> Owned; // creation order
  std::map<std::string, TCodeSumNode *, TGroupCodeLess> Nodes;
  std::map<std::string, TCodeSumNode *, TGroupCodeLess> Lookup;
  int TopCount = 50;
  bool Ascending = true;

private:
  const TValueBuffer &buffer_;
};

class TcalcListAnalysisFactory1 : public TcalcListAnalysisFactory {
public:
  using TcalcListAnalysisFactory::TcalcListAnalysisFactory;
  ~TcalcListAnalysisFactory1() override;

  // Raises NoGroupCellText, BadMainGroupText, BadSubGroupText,
  // SegmentCountText and the segment parser's messages before any row.
  void Prepare() override;

protected:
  // A record's group values, taken while the source stands on it.
  struct TGroupValue {
    std::string Value;
    std::string Caption; // gt_normal display text
    bool HasCaption = false;
  };
  struct TPlace {
    std::string UnitName;
    TGroupValue Main, Sub;
  };

  void OnRecord() override;
  std::vector<const calc::TExpList *> RecordFormulas() const override;
  bool SelectRow(const TRecordValues &values) override;
  void WriteKeyFields(const TRecordValues &values) override;
  void AfterRow(const TRecordValues &values) override;
  void Finish() override;

private:
  void PrepareLevel(TGroupLevel &level, const char *title, const char *fault);
  TGroupValue EvaluateGroup(const TGroupLevel &level);
  TCodeSumNode *PlaceInTree(TCodeSumTree &tree, const TGroupValue &value);
  std::unique_ptr<TCodeSumTree> MakeTree(const TGroupLevel &level);
  void EnsureSubTree(TCodeSumNode &node);
  void LinkNode(TCodeSumNode &node);
  void WriteGroupedRows();
  void WriteSubtotalRows(TCodeSumTree &tree);
  void WriteGroupKeys(const std::string &addtion, bool subtotal, const std::string &code);
  void NumberRows();

  std::vector<std::unique_ptr<TGroupLevel>> levels_;
  std::unique_ptr<TCodeSumTree> mainTree_;
  taskmodel::TDataCell *groupCell_ = nullptr;
  taskmodel::TDataCell *rowNoCell_ = nullptr;
  TPlace place_;
  std::vector<TPlace> keptPlaces_; // sort mode, by kept record
  TCodeSumNode *mainNode_ = nullptr;
  TCodeSumNode *subNode_ = nullptr;
  bool descending_ = false;
};

// The list report has a data cell bound to a grouping basis.
bool IsGroupedList(const taskmodel::TReport &report);

} // namespace analysis
