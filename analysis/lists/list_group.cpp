/*
 * Turns a list report's records into grouped detail rows, subtotal rows and a grand total row.
 * Prepare compiles the grouping formulas and builds the primary tree; OnRecord then takes each
 * record's group values and either writes the row at once or, for a top list with sort columns,
 * keeps it for Finish. For a row being written, place_ carries the group values to SelectRow,
 * which finds mainNode_ and subNode_ for WriteKeyFields and AfterRow. AfterRow adds the row to the
 * sums of its groups, so Finish writes the kept rows before the subtotals and numbers the rows
 * last.
 */
#include "analysis/lists/list_group.h"

#include <algorithm>
#include <cstdio>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

constexpr const char *kGrandTotalCaption = "合计";
constexpr const char *kOtherCaption = "其他";
constexpr const char *kAddtionField = "ADDTION";
constexpr const char *kAddtionTagField = "ADDTIONTAG";
constexpr const char *kCodeTagField = "CODETAG";
constexpr const char *kColorIndexField = "COLORINDEX";
constexpr std::size_t kAddtionWidth = 18;

// Position 3 gives "000000003" ascending and "000009998" descending. Later groups get smaller
// codes in the descending form, so an index read backwards still shows groups in creation order.
// The zero padding makes text order equal number order.
std::string GroupSortCode(int position, bool ascending) {
  char text[16];
  std::snprintf(text, sizeof text, "%09d", ascending ? position : 10001 - position);
  return text;
}

// A lone 9-digit sort code is filled with zeros on the right to 18 characters, so that a one-level
// key has the same width as a primary and secondary pair. Longer text passes unchanged.
std::string PadAddtion(std::string text) {
  if (text.size() < kAddtionWidth)
    text.append(kAddtionWidth - text.size(), '0');
  return text;
}

// A result as the group's text: numbers with 8 decimals, texts unquoted.
std::string GroupResultText(char type, const std::string &result) {
  // A fixed format gives equal numbers one group code: 12.5 and 12.50 both become "12.50000000".
  // Text that is not a number counts as 0.
  if (type == 'N' || type == 'I')
    return rtl::FloatToFixedText(rtl::StrToFloatDef(rtl::Trim(result), 0), 8);
  return rtl::Trim(calc::FormatResultForCell(type, 0, result));
}

} // namespace

// Codes that compare equal here share one node, so "ab" and "AB" fall into the same group, under
// the code of whichever was added first.
bool TGroupCodeLess::operator()(const std::string &a, const std::string &b) const {
  return gbk::CompareText(a, b) < 0;
}

bool IsGroupedList(const taskmodel::TReport &report) {
  if (report.Kind != taskmodel::rkList)
    return false;
  for (const taskmodel::TDataCell *cell : report.DataCells)
    if (dynamic_cast<const taskmodel::TGroupDefCell *>(cell->LinkedObject.get()))
      return true;
  return false;
}

// --- The tree of one level ------------------------------------------------------------

TCodeSumTree::TCodeSumTree(const TGroupLevel &level, const TValueBuffer &buffer, int topCount,
                           bool ascending)
    : Level(level), TopCount(topCount), Ascending(ascending), buffer_(buffer) {}

// The root comes first because the other nodes hang below it, and it takes position 1. For a
// gt_normal basis only the root and the other-group exist after this; PlaceInTree adds the rest as
// records bring them.
void TCodeSumTree::Init() {
  Root = AddNode(nullptr, std::string(), kGrandTotalCaption);
  const taskmodel::TGroupDefCell &def = *Level.Def;
  if (def.Grouptype == taskmodel::gt_codegroup && Level.Codes) {
    const taskmodel::TCode &codes = *Level.Codes;
    // With Selectfileds 2, codes with level index 0 and 1 get nodes and deeper ones do not;
    // FindNode later sends a deeper code to its nearest listed ancestor. Zero or less counts as 1.
    const int levels = std::max(1, static_cast<int>(def.Selectfileds));
    std::vector<TCodeSumNode *> byIndex(static_cast<std::size_t>(codes.CodeCount()), nullptr);
    for (int i = 0; i < codes.CodeCount(); ++i) {
      const std::string code = codes.CodeAt(i);
      if (rtl::Trim(code).empty() || codes.LevelOfIndex(i) + 1 > levels)
        continue;
      const int parent = codes.ParentIndex(i);
      // A code is attached only if its parent already has a node, so a parent must precede its
      // children in the code table.
      TCodeSumNode *above = parent < 0 ? Root : byIndex[static_cast<std::size_t>(parent)];
      if (!above) // below an empty or unlisted code
        continue;
      byIndex[static_cast<std::size_t>(i)] = AddNode(above, code, codes.FieldAt(i, 0));
    }
  } else if (def.Grouptype == taskmodel::gt_numfields) {
    for (std::size_t i = 0; i < Level.Blocks.size(); ++i)
      AddNode(Root, Level.Blocks[i].Text, Level.Captions[i].Text);
  }
  Other = AddNode(Root, Ascending ? "ZZZZZZZZ" : " ", kOtherCaption);
}

// Adds the node to the tree only; linking it to an enclosing subtree is left to the caller through
// LinkNode. Owned holds each node by pointer, so node addresses stay valid as the tree grows.
TCodeSumNode *TCodeSumTree::AddNode(TCodeSumNode *parent, const std::string &code,
                                    const std::string &caption) {
  auto node = std::make_unique<TCodeSumNode>();
  node->Parent = parent;
  node->Depth = parent ? parent->Depth + 1 : 0;
  node->Tree = this;
  node->Code = code;
  node->Caption = caption;
  node->Values = std::make_unique<TQueryValues>(buffer_);
  if (parent)
    parent->Children.push_back(node.get());
  Nodes.emplace(code, node.get());
  Lookup.emplace(code, node.get());
  // Taken after the insertion into Nodes, so the first node gets 1.
  node->Position = static_cast<int>(Nodes.size());
  node->SortCode = GroupSortCode(node->Position, Ascending);
  Owned.push_back(std::move(node));
  return Owned.back().get();
}

TCodeSumNode *TCodeSumTree::FindNode(const std::string &code) {
  if (auto found = Lookup.find(code); found != Lookup.end())
    return found->second;
  if (Level.Def->Grouptype != taskmodel::gt_codegroup || !Level.Codes)
    return nullptr;
  const taskmodel::TCode &codes = *Level.Codes;
  int index = codes.IndexOfCode(code);
  if (index < 0)
    return nullptr;
  for (index = codes.ParentIndex(index); index >= 0; index = codes.ParentIndex(index))
    if (auto found = Lookup.find(codes.CodeAt(index)); found != Lookup.end()) {
      // Remembers the ancestor for the next record with this code. The alias goes into Lookup and
      // not into Nodes, because WriteSubtotalRows writes rows from Nodes and would otherwise list
      // the ancestor twice.
      Lookup.emplace(code, found->second);
      return found->second;
    }
  return nullptr;
}

// Clearing the items keeps WriteGroupedRows from writing the group's rows, and its sums then take
// nothing from them. It must therefore run before the kept rows are written. Nodes without an item
// list are left alone.
void TCodeSumTree::Prune(int minCount) {
  for (auto &node : Owned) {
    if (node->Items)
      node->Items->Settle();
    if (node->Items && static_cast<int>(node->Items->Items.size()) < minCount) {
      node->HasData = false;
      node->Items->Clear();
    }
  }
}

// --- The builder ------------------------------------------------------------------------

TcalcListAnalysisFactory1::~TcalcListAnalysisFactory1() = default;

// A select formula that fails to compile or compiles to nothing raises the given fault, which also
// makes reading its first character, the type letter, valid. A failing display formula is
// tolerated: HasDisplay stays false and the group shows its code as caption.
void TcalcListAnalysisFactory1::PrepareLevel(TGroupLevel &level, const char *title,
                                             const char *fault) {
  taskmodel::TGroupDefCell &def = *level.Def;
  const std::string compiled = Calc.CompileQuiet(*SrcRpt, def.SelectExp.zzexp, title);
  if (calc::IsFailedCompile(compiled) || compiled.empty())
    throw rtl::Exception(fault);
  def.SelectExp.hzexp = compiled;
  level.SelectType = compiled[0];
  level.Select = calc::TokenizeCompiledFormula(Calc.Adapter(*SrcRpt), compiled);
  if (def.Grouptype == taskmodel::gt_numfields) {
    level.Blocks = ParseDataBlocks(def.Fields);
    level.Captions = ParseDataBlocks(def.FieldsDisp, false);
    // Init and PlaceInTree use one index for both lists, so each segment needs its display text.
    if (level.Blocks.size() != level.Captions.size())
      throw rtl::Exception(SegmentCountText);
  } else if (def.Grouptype == taskmodel::gt_normal && !rtl::Trim(def.FieldsDisp).empty()) {
    const std::string display = Calc.CompileQuiet(*SrcRpt, def.FieldsDisp, "显示文字");
    level.HasDisplay = !calc::IsFailedCompile(display) && !display.empty();
    if (level.HasDisplay)
      level.DisplayType = display[0];
    if (level.HasDisplay)
      level.Display = calc::TokenizeCompiledFormula(Calc.Adapter(*SrcRpt), display);
  } else if (def.Grouptype == taskmodel::gt_codegroup) {
    level.Codes = Calc.Task().CodeDictionary().FindCodeGroup(def.CodeGroup, true);
  }
}

// The base runs first because the steps below read its SrcRpt, ListObj, Columns and SortColumns.
// The first data cell linked to a grouping basis decides the groups; later ones are not looked at.
void TcalcListAnalysisFactory1::Prepare() {
  TcalcListAnalysisFactory::Prepare();
  levels_.clear();
  groupCell_ = nullptr;
  taskmodel::TGroupDefCell *def = nullptr;
  for (taskmodel::TDataCell *cell : Target.DataCells)
    if (auto *group = dynamic_cast<taskmodel::TGroupDefCell *>(cell->LinkedObject.get())) {
      groupCell_ = cell;
      def = group;
      break;
    }
  if (!def)
    throw rtl::Exception(NoGroupCellText);
  // Levels are held by pointer because trees keep a reference to their level, which must not move
  // when the second one is added.
  levels_.push_back(std::make_unique<TGroupLevel>());
  levels_[0]->Def = def;
  PrepareLevel(*levels_[0], "主分组依据", BadMainGroupText);
  if (def->NextLevel()) {
    levels_.push_back(std::make_unique<TGroupLevel>());
    levels_[1]->Def = def->NextLevel();
    levels_[0]->Next = levels_[1].get();
    PrepareLevel(*levels_[1], "次分组依据", BadSubGroupText);
  }
  rowNoCell_ = nullptr;
  for (taskmodel::TDataCell *cell : Target.DataCells)
    if (cell->DetailName == RowNumberCellName) {
      rowNoCell_ = cell;
      break;
    }
  std::erase_if(Columns, [this](const TColumn &column) { return column.Cell == rowNoCell_; });
  // Set before MakeTree, which passes the direction on to the tree and so to its sort codes.
  descending_ = ListObj->Descending && !SortColumns.empty();
  mainTree_ = MakeTree(*levels_[0]);
  keptPlaces_.clear();
}

// The top count is the larger of the two limits, since Prune may ask for more records than are
// listed. With ReturnRecords 5 and a display limit of 8 it is 8, and WriteGroupedRows still stops
// at 5.
std::unique_ptr<TCodeSumTree> TcalcListAnalysisFactory1::MakeTree(const TGroupLevel &level) {
  auto tree = std::make_unique<TCodeSumTree>(
      level, Buffer, std::max(ListObj->ReturnRecords, ListObj->DisplayReturnRecordsLimit),
      !descending_);
  tree->Init();
  return tree;
}

TcalcListAnalysisFactory1::TGroupValue
TcalcListAnalysisFactory1::EvaluateGroup(const TGroupLevel &level) {
  TGroupValue value;
  value.Value = GroupResultText(level.SelectType, Calc.EvaluateTokens(*SrcRpt, level.Select));
  if (level.HasDisplay) {
    value.Caption = GroupResultText(level.DisplayType, Calc.EvaluateTokens(*SrcRpt, level.Display));
    value.HasCaption = true;
  }
  return value;
}

// Returns the record's group, adding it under the root when the tree does not know the code. A
// number outside every segment goes to tree.Other, and an empty value to the group EmptyGroupCode.
// New nodes are linked at once, so that the caption loop and AfterRow can follow Link upwards.
TCodeSumNode *TcalcListAnalysisFactory1::PlaceInTree(TCodeSumTree &tree, const TGroupValue &value) {
  const TGroupLevel &level = tree.Level;
  TCodeSumNode *node = nullptr;
  if (level.Def->Grouptype == taskmodel::gt_numfields) {
    const int block = FindDataBlock(level.Blocks, rtl::StrToFloatDef(value.Value, 0));
    if (block < 0)
      return tree.Other;
    const std::string &code = level.Blocks[static_cast<std::size_t>(block)].Text;
    node = tree.FindNode(code);
    if (!node) {
      node = tree.AddNode(tree.Root, code, level.Captions[static_cast<std::size_t>(block)].Text);
      LinkNode(*node);
    }
    return node;
  }
  const std::string code = value.Value.empty() ? std::string(EmptyGroupCode) : value.Value;
  node = tree.FindNode(code);
  if (!node) {
    node = tree.AddNode(tree.Root, code, code);
    LinkNode(*node);
  }
  // The last record of a group names it, in every enclosing group too.
  if (level.Def->Grouptype == taskmodel::gt_normal && value.HasCaption)
    for (TCodeSumNode *named = node; named; named = named->Link)
      named->Caption = value.Caption;
  return node;
}

// A node of a subtree rolls up into the group of the same code in the
// subtree of its owner's parent; a code missing there is added, so that
// groups found later roll up as well as those known beforehand.
void TcalcListAnalysisFactory1::LinkNode(TCodeSumNode &node) {
  TCodeSumTree &tree = *node.Tree;
  if (node.Link || !tree.OwnerNode || !tree.OwnerNode->Parent)
    return;
  TCodeSumNode &owner = *tree.OwnerNode->Parent;
  EnsureSubTree(owner);
  TCodeSumTree &above = *owner.SubTree;
  if (auto found = above.Nodes.find(node.Code); found != above.Nodes.end()) {
    node.Link = found->second;
    return;
  }
  // The new node goes under the counterpart of this node's parent, so the enclosing tree keeps the
  // same nesting; without a linked parent it goes under the root.
  TCodeSumNode *parent = node.Parent && node.Parent->Link ? node.Parent->Link : above.Root;
  node.Link = above.AddNode(parent, node.Code, node.Caption);
  // Carries the new node one owner further up. The recursion ends at a tree whose owner has no
  // parent, which is the subtree of the grand total.
  LinkNode(*node.Link);
}

// Does nothing when the subtree exists or there is one level only. Otherwise it creates the
// subtrees of all enclosing groups too, up to the grand total's.
void TcalcListAnalysisFactory1::EnsureSubTree(TCodeSumNode &node) {
  if (node.SubTree || levels_.size() < 2)
    return;
  node.SubTree = MakeTree(*levels_[1]);
  // LinkNode starts from OwnerNode, so this must be set before the loop below. That loop runs in
  // creation order, which links parents before their children, and adds nodes only to the
  // enclosing trees, never to the one it walks.
  node.SubTree->OwnerNode = &node;
  if (node.Parent) {
    EnsureSubTree(*node.Parent);
    for (auto &sub : node.SubTree->Owned)
      LinkNode(*sub);
  }
}

// OnRecord evaluates the grouping formulas on each record as well, so they join the base's list; a
// formula added to EvaluateGroup belongs here too.
std::vector<const calc::TExpList *> TcalcListAnalysisFactory1::RecordFormulas() const {
  std::vector<const calc::TExpList *> lists = TcalcListAnalysisFactory::RecordFormulas();
  for (const auto &level : levels_) {
    lists.push_back(&level->Select);
    if (level->HasDisplay)
      lists.push_back(&level->Display);
  }
  return lists;
}

void TcalcListAnalysisFactory1::OnRecord() {
  TRecordValues values;
  TPlace place;
  {
    TAtReturn at(*this);
    values = EvaluateRecord();
    taskmodel::TReport &units = Walk->UnitReport();
    const taskmodel::TDataCell *name = units.DataCellByRef(Calc.Task().UnitNameCell);
    taskmodel::TReportTable *unitTable = Calc.Tables().TableOf(units);
    if (name && unitTable && unitTable->IsOpen())
      place.UnitName = rtl::Trim(unitTable->Table().GetFieldText(name->FieldName()));
    place.Main = EvaluateGroup(*levels_[0]);
    if (levels_.size() > 1)
      place.Sub = EvaluateGroup(*levels_[1]);
  }
  // Without a top list the row is written now. place_ must be set first, since SelectRow takes the
  // groups from it.
  if (!(ListObj->ReturnTop && !SortColumns.empty())) {
    place_ = std::move(place);
    WriteRow(values);
    return;
  }
  // Only the primary group is settled here. Secondary groups are found when a kept row is written,
  // so records that are not listed create none and add to no sum.
  TCodeSumNode *node = PlaceInTree(*mainTree_, place.Main);
  if (!node->Items) {
    node->Items = std::make_unique<TListObjCalcItems>();
    node->Items->TopCount = mainTree_->TopCount;
    node->Items->Ascending = mainTree_->Ascending;
  }
  // The item's number is the slot the record is about to take in KeptRecords. keptPlaces_ grows in
  // step, so the same number finds its group values.
  node->Items->Add(values.Keys, static_cast<long>(KeptRecords.size()));
  KeptRecords.push_back(std::move(values));
  keptPlaces_.push_back(std::move(place));
}

// Accepts every row; its work is to set the nodes that WriteKeyFields and AfterRow read.
bool TcalcListAnalysisFactory1::SelectRow(const TRecordValues &values) {
  (void)values;
  mainNode_ = PlaceInTree(*mainTree_, place_.Main);
  subNode_ = nullptr;
  int depth = mainNode_->Depth;
  if (levels_.size() > 1) {
    EnsureSubTree(*mainNode_);
    subNode_ = PlaceInTree(*mainNode_->SubTree, place_.Sub);
    depth += subNode_->Depth;
  }
  // Details stand one step deeper than their group: with primary and secondary depth 1 each, the
  // primary subtotal gets "@", the secondary "@@" and the detail "@@@".
  place_.UnitName = std::string(static_cast<std::size_t>(depth + 1), '@') + place_.UnitName;
  return true;
}

void TcalcListAnalysisFactory1::WriteGroupKeys(const std::string &addtion, bool subtotal,
                                               const std::string &code) {
  // These columns are optional in the table: one that is missing is skipped, while RequireField
  // raises.
  const auto optional = [this](const char *name, std::string_view text) {
    if (xbase::Field4 *field = FindField(name))
      taskmodel::WriteFieldText(*field, text);
  };
  taskmodel::WriteFieldText(RequireField(taskmodel::BbqField), taskmodel::TemplateBbq);
  taskmodel::WriteFieldText(RequireField(taskmodel::UnitIdField), taskmodel::TemplateUnitId);
  taskmodel::WriteFieldText(RequireField(taskmodel::BtypeField),
                            ListObj->OnlyxjRow && !subtotal ? "1" : "0");
  optional(kAddtionField, PadAddtion(addtion));
  // The subtotal sorts before its details in either direction of the index.
  optional(kAddtionTagField, subtotal == descending_ ? "1" : "0");
  taskmodel::WriteFieldText(RequireField(taskmodel::OptionField), subtotal ? "1" : "2");
  optional(kCodeTagField, code);
  optional(taskmodel::TotalRowField, "0");
  Records().Post();
}

void TcalcListAnalysisFactory1::WriteKeyFields(const TRecordValues &values) {
  (void)values;
  taskmodel::WriteFieldText(RequireField(groupCell_->FieldName()), place_.UnitName);
  WriteGroupKeys(mainNode_->SortCode + (subNode_ ? subNode_->SortCode : std::string()), false,
                 mainNode_->Code);
}

// Adds the row to its primary group and every ancestor up to the grand total. The second loop does
// the same for the secondary group in each linked subtree, so the grand total's subtree gathers
// each secondary group across all primary groups.
void TcalcListAnalysisFactory1::AfterRow(const TRecordValues &values) {
  (void)values;
  for (TCodeSumNode *node = mainNode_; node; node = node->Parent) {
    node->Values->AddFromBuffer();
    node->HasData = true;
  }
  for (TCodeSumNode *start = subNode_; start; start = start->Link)
    for (TCodeSumNode *node = start; node; node = node->Parent) {
      node->Values->AddFromBuffer();
      node->HasData = true;
    }
  // Only the subtotals are listed: the detail row served its values.
  if (ListObj->OnlyxjRow) {
    taskmodel::TRpDataset &records = Records();
    records.RecordLock();
    records.DeleteRecord();
    records.Flush();
  }
}

void TcalcListAnalysisFactory1::WriteGroupedRows() {
  // Writing a row places its record in mainTree_ again. OnRecord has already placed it, so the
  // group is found and Owned does not grow while this loop walks it.
  for (auto &owned : mainTree_->Owned) {
    TCodeSumNode &node = *owned;
    if (node.Items)
      node.Items->Settle();
    if (!node.Items || node.Items->Items.empty())
      continue;
    node.Items->Trim();
    std::vector<TListObjCalcItem> items = node.Items->Items;
    if (descending_)
      std::reverse(items.begin(), items.end());
    // The limit applies to each group separately; zero or less lists all its items.
    const int most = ListObj->ReturnRecords;
    int written = 0;
    for (const TListObjCalcItem &item : items) {
      if (most > 0 && written >= most)
        break;
      place_ = keptPlaces_.at(static_cast<std::size_t>(item.RecNo));
      WriteRow(KeptRecords.at(static_cast<std::size_t>(item.RecNo)));
      ++written;
    }
  }
}

void TcalcListAnalysisFactory1::WriteSubtotalRows(TCodeSumTree &tree) {
  taskmodel::TRpDataset &records = Records();
  const bool twoLevels = levels_.size() > 1;
  const bool codeGroups = tree.Level.Def->Grouptype == taskmodel::gt_codegroup;
  const bool underGrandTotal = tree.OwnerNode && !tree.OwnerNode->Parent;
  for (const auto &[code, node] : tree.Nodes) {
    // A subtree's root is skipped because the owner's own subtotal row stands for the same
    // records. An unused other-group is dropped even when empty groups are shown.
    if ((node == tree.Other && !node->HasData) || (ListObj->IgnoreGroupNullRow && !node->HasData) ||
        (tree.OwnerNode && node == tree.Root))
      continue;
    // The nested rows are written before this node's record is begun, as each of them appends a
    // record of its own.
    if (node->SubTree)
      WriteSubtotalRows(*node->SubTree);
    BeginRow();
    for (std::size_t i = 0; i < Target.DataCells.size(); ++i) {
      const taskmodel::TDataCell &cell = *Target.DataCells[i];
      if (&cell == groupCell_ || &cell == rowNoCell_ || &cell == SerialCell || !cell.IsNumeric() ||
          !cell.IsAutoSum())
        continue;
      records.SetFieldText(
          cell.FieldName(),
          rtl::FloatToFixedText(static_cast<double>(node->Values->ValueAt(i)), cell.Dec));
    }
    std::string caption = node->Caption;
    if (codeGroups && node != tree.Root)
      caption += underGrandTotal ? "合计" : "小计";
    const int depth = node->Depth + (tree.OwnerNode ? tree.OwnerNode->Depth : 0);
    records.SetFieldText(groupCell_->FieldName(),
                         std::string(static_cast<std::size_t>(depth), '@') + caption);
    // With one level the colour follows the depth. With two, the grand total and the secondary
    // groups under it get 0, primary groups 1 and secondary groups inside them 2.
    int colour = node->Depth;
    if (twoLevels)
      colour = tree.OwnerNode ? (underGrandTotal ? 0 : 2) : (node == tree.Root ? 0 : 1);
    if (xbase::Field4 *field = FindField(kColorIndexField))
      taskmodel::WriteFieldText(*field, std::to_string(colour));
    if (rowNoCell_)
      records.SetFieldText(rowNoCell_->FieldName(), "");
    // For primary position 2 and secondary position 3 ascending, the primary subtotal gets
    // "000000002000000000" and the secondary "000000002000000003". Descending they are
    // "000009999ZZZZZZZZZ" and "000009999000009998", so the primary subtotal still comes first
    // when the index runs backwards.
    std::string addtion = node->SortCode;
    if (node->SubTree)
      addtion += descending_ ? "ZZZZZZZZZ" : "000000000";
    else if (tree.OwnerNode)
      addtion = tree.OwnerNode->SortCode + addtion;
    WriteGroupKeys(addtion, true, node->Code);
    CalculateRow();
  }
}

void TcalcListAnalysisFactory1::NumberRows() {
  if (!SerialCell && !rowNoCell_)
    return;
  taskmodel::TRpDataset &records = Records();
  const bool hasTotalField = records.Fields().FieldByName(taskmodel::TotalRowField) != nullptr;
  int serial = 0, rowNo = 0;
  std::string lastAddtion;
  bool first = true;
  // The visit fills texts by position: 0 is the serial number and 1 the row number. A cell the
  // report lacks leaves an empty name here, so its text must stay empty.
  std::vector<std::string> fields{SerialCell ? SerialCell->FieldName() : std::string(),
                                  rowNoCell_ ? rowNoCell_->FieldName() : std::string()};
  RewriteInIndexOrder(
      records,
      {taskmodel::TotalRowField, taskmodel::OptionField, taskmodel::BtypeField, kAddtionField},
      fields, [&](const TListedRecord &record, std::vector<std::string> &texts) {
        if (hasTotalField && record.Text(taskmodel::TotalRowField) == "1")
          return false;
        if (rtl::Trim(record.Text(taskmodel::OptionField)) == "1")
          return false;
        if (SerialCell && record.Text(taskmodel::BtypeField) == "0")
          texts[0] = std::to_string(++serial);
        if (rowNoCell_) {
          std::string addtion = record.Text(kAddtionField);
          // The serial number runs on through the whole list, while this one restarts with each
          // group. Details with keys A, A, B get serials 1, 2, 3 and row numbers 1, 2, 1. It
          // relies on index order, which keeps a group's details together.
          rowNo = first || addtion != lastAddtion ? 1 : rowNo + 1;
          texts[1] = std::to_string(rowNo);
          lastAddtion = std::move(addtion);
          first = false;
        }
        return true;
      });
}

void TcalcListAnalysisFactory1::Finish() {
  // Small groups are pruned only in a top list that does not ask to display them. Without a
  // display limit, ReturnRecords 10 makes the minimum 11.
  const bool noPrune = !ListObj->ReturnTop || ListObj->DisplayReturnRecords;
  if (!noPrune)
    mainTree_->Prune(ListObj->DisplayReturnRecordsLimit > 0 ? ListObj->DisplayReturnRecordsLimit
                                                            : ListObj->ReturnRecords + 1);
  if (ListObj->ReturnTop && !SortColumns.empty())
    WriteGroupedRows();
  WriteSubtotalRows(*mainTree_);
  NumberRows();
}

} // namespace analysis
