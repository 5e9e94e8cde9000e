/*
 * Builds a cross-table sheet from an analysis definition. NewReport parses the axes and collects
 * the values; BuildCells, which needs both, turns them into headings, conditions and formulas.
 * FillTree grows a heading tree per axis, LayCrossNodes gives the nodes their cell blocks, and
 * FillInfos condenses each leaf into a condition and an indicator for its line. AddAreas joins a
 * row's and a column's info for each data cell, and WriteSubtotals reads those areas before it
 * sets the sums.
 */
#include "analysis/olap/olap_cross_layout.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "analysis/areas/indicator_rules.h"
#include "analysis/olap/olap_definition.h"
#include "analysis/sheets/factory_cells.h"
#include "analysis/sheets/report_utils.h"
#include "calc/task/task_calc.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"

namespace analysis {

namespace {

constexpr int kCrossHeadingWidth = 100;

// "OLAP" followed by the dimension's number in the fifth and sixth
// characters; -1 when they are no number.
int CrossAxisDimension(const std::string &upper) {
  double number = 0;
  // Two characters are read, so "OLAP7" gives 7 and "OLAP12" gives 12.
  if (!rtl::TryStrToFloat(rtl::Trim(upper.substr(4, 2)), number))
    return -1;
  return static_cast<int>(std::lround(number));
}

// Reads one axis, outermost entry first. "ZB", "OLAP1" gives dims {1} and zbPosition 0; without a
// "ZB" entry the position is -1. Entries with neither prefix are passed over. dims is appended to,
// so it has to come in empty.
void ParseCrossAxis(const std::vector<std::string> &entries, int dimensions, std::vector<int> &dims,
                    int &zbPosition) {
  zbPosition = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string upper = rtl::UpperCase(entries[i]);
    if (upper.rfind("OLAP", 0) == 0) {
      const int n = CrossAxisDimension(upper);
      if (n < 0 || n >= dimensions)
        throw rtl::Exception(OlapAxisInvalidText);
      dims.push_back(n);
    } else if (upper.rfind("ZB", 0) == 0) {
      zbPosition = static_cast<int>(i);
    }
  }
  if (dims.empty())
    throw rtl::Exception(OlapAxisInvalidText);
}

void CopyCrossBranch(const TmemTreeNode &from, TmemTreeNode &to) {
  for (int i = 0; i < from.ChildCount(); ++i) {
    const auto *value = dynamic_cast<const TOlapValueCellNode *>(from.Child(i));
    if (!value)
      continue;
    auto &copy = to.AddChild<TOlapValueCellNode>(value->Text);
    copy.Value = value->Value;
    CopyCrossBranch(*value, copy);
  }
}

// Collects the childless nodes depth first, which is also their order on the sheet. The cast
// relies on the heading trees holding only TCellNode descendants.
void CrossLeaves(TmemTreeNode &node, std::vector<TCellNode *> &leaves) {
  for (int i = 0; i < node.ChildCount(); ++i) {
    auto *child = static_cast<TCellNode *>(node.Child(i));
    if (child->HasChildren())
      CrossLeaves(*child, leaves);
    else
      leaves.push_back(child);
  }
}

// Lays the nodes out from `start`: depth k takes heading line k-1 and as
// many lines across as it has leaves.
int LayCrossNodes(TmemTreeNode &node, int depth, int start, bool left) {
  // The rectangles read left, top, right, bottom. With start 2, column headings of three leaves
  // and one leaf get {2, 0, 4, 0} and {5, 0, 5, 0}, and 6 comes back as the first free line.
  for (int i = 0; i < node.ChildCount(); ++i) {
    auto &child = static_cast<TCellNode &>(*node.Child(i));
    const int span = child.LeafCount();
    child.Rect = left ? TGridRect{depth, start, depth, start + span - 1}
                      : TGridRect{start, depth, start + span - 1, depth};
    LayCrossNodes(child, depth + 1, start, left);
    start += span;
  }
  return start;
}

int CrossDepth(const TmemTreeNode &node) {
  int depth = 0;
  for (int i = 0; i < node.ChildCount(); ++i)
    depth = std::max(depth, 1 + CrossDepth(*node.Child(i)));
  return depth;
}

// The decimals of the integer or numeric data cell the formula names.
int CrossSourceDecimals(const taskmodel::TTask &task, taskmodel::TReport *source,
                        const std::string &formula) {
  // "R->A1" looks for A1 in report R; a name without the arrow is looked up in the source report.
  // Anything that leads to no numeric data cell gets 2 decimals.
  std::string name = rtl::Trim(formula);
  taskmodel::TReport *report = source;
  if (const std::size_t arrow = name.find("->"); arrow != std::string::npos) {
    report = taskmodel::FileReportOf(task, name.substr(0, arrow));
    name = name.substr(arrow + 2);
  }
  taskmodel::TCell *cell = report ? report->CellByRef(name) : nullptr;
  taskmodel::TMainCell *main = cell ? cell->MainCell() : nullptr;
  taskmodel::TDataCell *data = main && main->Kind == taskmodel::ckData ? main->DataCell() : nullptr;
  return data && data->IsNumeric() ? data->Dec : 2;
}

} // namespace

// The left axis is read second, so its "ZB" overrides one on the top axis. Without any "ZB" both
// flags stay false, which puts several indicators beneath the top dimensions.
TolapAxisinfo ParseOlapAxes(const TOlapAnalyseObj &olap) {
  TolapAxisinfo info;
  const int dimensions = static_cast<int>(olap.Dimensions.size());
  int zb = -1;
  ParseCrossAxis(olap.TopAxis, dimensions, info.Top, zb);
  if (zb >= 0) {
    info.ZbFirst = zb == 0;
    info.ZbOnLeft = false;
  }
  ParseCrossAxis(olap.LeftAxis, dimensions, info.Left, zb);
  if (zb >= 0) {
    info.ZbFirst = zb == 0;
    info.ZbOnLeft = true;
  }
  return info;
}

TOlapCrossFactory::TOlapCrossFactory(calc::TTaskCalc &calc, TOlapAnalyseObj &olap)
    : TRpfFactory(*olap.Task(), &calc), olap_(olap), calc_(calc), values_(calc, olap) {}

TOlapCrossFactory::~TOlapCrossFactory() = default;

// The order matters: the dimensions enter the emptied collection before Collect, in the list order
// that the axis numbers refer to, and the browsers are made last.
void TOlapCrossFactory::NewReport() {
  TRpfFactory::NewReport();
  olap_.Title = olap_.DisplayTitle();
  axes_ = ParseOlapAxes(olap_);
  values_.Clear();
  values_.Selected = Selected;
  for (const auto &dimension : olap_.Dimensions)
    values_.AddDimension(*dimension);
  values_.Collect();
  topBrowser_ = values_.MakeBrowser(axes_.Top);
  leftBrowser_ = values_.MakeBrowser(axes_.Left);
}

void TOlapCrossFactory::SetReportProperties() {
  SetDynamicSheetProperties(*Report, std::string(), olap_.Name, taskmodel::AnalysisReportGroupName);
}

// Merges the browser's value paths into a tree. A path reuses the child holding the same
// TolapValue, so A-x and A-y share one A with children x and y. Values are compared by pointer, so
// two with the same text stay separate headings.
void TOlapCrossFactory::FillTree(TmemTreeNode &root, TOlapValueBrowser &browser) {
  browser.Reset();
  while (browser.HasNext()) {
    TmemTreeNode *node = &root;
    for (TolapValue *value : browser.Next()) {
      TmemTreeNode *found = nullptr;
      for (int i = 0; i < node->ChildCount() && !found; ++i)
        if (auto *child = dynamic_cast<TOlapValueCellNode *>(node->Child(i));
            child && child->Value == value)
          found = child;
      if (!found) {
        auto &made = node->AddChild<TOlapValueCellNode>(value->Display);
        made.Value = value;
        found = &made;
      }
      node = found;
    }
  }
}

// Adds the indicators as one heading level, outermost or innermost. A single indicator gets no
// level; AddAreas then falls back on Indicators[0].
void TOlapCrossFactory::AddIndicatorLevel(TmemTreeNode &root) {
  if (olap_.Indicators.size() < 2)
    return;
  if (axes_.ZbFirst) {
    // The branches are noted before the indicator nodes join the same child list, or those would
    // be moved along with them.
    std::vector<TmemTreeNode *> branches;
    for (int i = 0; i < root.ChildCount(); ++i)
      branches.push_back(root.Child(i));
    std::vector<TZbCellNode *> zbs;
    for (const auto &zb : olap_.Indicators) {
      auto &node = root.AddChild<TZbCellNode>(zb->ZbCaption);
      node.Zb = zb.get();
      zbs.push_back(&node);
    }
    // The first indicator takes over the existing branches and the others get copies of its
    // content, so the move has to be finished before the copying starts.
    for (TmemTreeNode *branch : branches)
      branch->SetParent(zbs[0]);
    for (std::size_t i = 1; i < zbs.size(); ++i)
      CopyCrossBranch(*zbs[0], *zbs[i]);
    return;
  }
  // The leaves are gathered first, because adding a child turns a leaf into an inner node.
  std::vector<TCellNode *> leaves;
  CrossLeaves(root, leaves);
  for (TCellNode *leaf : leaves)
    for (const auto &zb : olap_.Indicators)
      leaf->AddChild<TZbCellNode>(zb->ZbCaption).Zb = zb.get();
}

void TOlapCrossFactory::BuildCells() {
  FillTree(topTree_, topBrowser_);
  FillTree(leftTree_, leftBrowser_);
  AddIndicatorLevel(axes_.ZbOnLeft ? leftTree_ : topTree_);
  const bool level = olap_.Indicators.size() > 1;
  leftHeight_ = static_cast<int>(axes_.Left.size()) + (level && axes_.ZbOnLeft ? 1 : 0);
  topHeight_ = static_cast<int>(axes_.Top.size()) + (level && !axes_.ZbOnLeft ? 1 : 0);
  if (!topTree_.HasChildren() || !leftTree_.HasChildren())
    throw rtl::Exception(OlapAxisEmptyText);
  // Each axis starts after the other's heading block, so the results are the full column and row
  // counts, and the limit covers heading lines too.
  const int cols = LayCrossNodes(topTree_, 0, leftHeight_, false);
  const int rows = LayCrossNodes(leftTree_, 0, topHeight_, true);
  if (rows > OlapCrossLineLimit || cols > OlapCrossLineLimit)
    throw rtl::Exception(OlapLimitText);
  SetRowCount(rows);
  SetColCount(cols);
  TRpfFactory::BuildCells();
  Report->CalcOrder.clear();
  PlaceHeadings(topTree_, false);
  PlaceHeadings(leftTree_, true);

  // The corner and its slanted labels.
  MergeCells({0, 0, leftHeight_ - 1, topHeight_ - 1});
  PutTitleCell(*this, Report->CellAt(0, 0), "", 2);
  // The labels run from the outermost left heading inwards, then from the lowest top heading
  // upwards. Left dimensions a, b and top dimensions c, d with the indicators innermost give a, b,
  // indicators, d, c, whichever axis holds the indicators.
  std::string labels;
  auto add = [&labels](const std::string &text) {
    labels += (labels.empty() ? "" : "\x02") + text;
  };
  const std::string zbName = olap_.ZbDisplayName();
  if (level && axes_.ZbOnLeft && axes_.ZbFirst)
    add(zbName);
  for (int d : axes_.Left)
    add(olap_.Dimensions[static_cast<std::size_t>(d)]->DimensionDisplayName());
  if (level && !axes_.ZbFirst)
    add(zbName);
  for (auto d = axes_.Top.rbegin(); d != axes_.Top.rend(); ++d)
    add(olap_.Dimensions[static_cast<std::size_t>(*d)]->DimensionDisplayName());
  if (level && !axes_.ZbOnLeft && axes_.ZbFirst)
    add(zbName);
  // There are leftHeight_ + topHeight_ labels; the last argument is one less, held between 1 and
  // 3. Three labels give 2, five give 3.
  MakeSlantHeader(*Report->CellAt(0, 0), labels, leftHeight_ < topHeight_,
                  std::clamp(leftHeight_ + topHeight_ - 1, 1, 3));

  rowInfos_.clear();
  colInfos_.clear();
  FillInfos(leftTree_, true);
  FillInfos(topTree_, false);
  AddAreas();
  WriteSubtotals();
  if (Measure) {
    std::string title = olap_.Title;
    if (olap_.Indicators.size() == 1)
      title += ":" + olap_.Indicators[0]->ZbCaption;
    AddAnalysisTitles(Task, *Report, title, std::string(), *Measure);
  }
  Report->AfterLoad();
  SizeLines();
}

void TOlapCrossFactory::PlaceHeadings(TmemTreeNode &node, bool left) {
  (void)left;
  for (int i = 0; i < node.ChildCount(); ++i) {
    auto &child = static_cast<TCellNode &>(*node.Child(i));
    MergeCells(child.Rect);
    taskmodel::TCell *cell = Report->CellAt(child.Rect.Top, child.Rect.Left);
    if (auto *value = dynamic_cast<TOlapValueCellNode *>(&child)) {
      PutTitleCell(*this, cell, child.Text, value->Value->Owner ? value->Value->Owner->Align : 2);
      // Flag marks a total line: it is bold here, adds no condition in FillInfos and receives the
      // sums of WriteSubtotals.
      if (value->Value->Flag && cell && cell->MainCell())
        cell->MainCell()->Font.Style |= taskmodel::fsBold;
    } else {
      PutTitleCell(*this, cell, child.Text, olap_.zbHoriAlign);
    }
    PlaceHeadings(child, left);
  }
}

// Joins the conditions on the way from each leaf up to the root, innermost first: condition B
// below A yields "&(B)&(A)", cut to "(B)&(A)". A flagged value adds nothing, so its line stays
// restricted only by its parents.
void TOlapCrossFactory::FillInfos(TmemTreeNode &root, bool left) {
  std::vector<TCellNode *> leaves;
  CrossLeaves(root, leaves);
  for (TCellNode *leaf : leaves) {
    TLineInfo &info = (left ? rowInfos_ : colInfos_)[left ? leaf->Rect.Top : leaf->Rect.Left];
    for (TmemTreeNode *node = leaf; node && node != &root; node = node->Parent()) {
      if (auto *value = dynamic_cast<TOlapValueCellNode *>(node)) {
        // An interval's value keeps the condition of its interval: its text
        // ("0,100") is no value the dimension's expression could equal.
        if (!value->Value->Flag)
          info.Condition += "&(" +
                            (value->Value->Owner && value->Value->Filter.empty()
                                 ? value->Value->Owner->ValueFilterText(value->Value->Value)
                                 : value->Value->Filter) +
                            ")";
      } else if (auto *zb = dynamic_cast<TZbCellNode *>(node)) {
        info.Zb = zb->Zb;
      }
    }
    if (!info.Condition.empty())
      info.Condition.erase(0, 1);
  }
}

void TOlapCrossFactory::AddAreas() {
  taskmodel::TReport *source = olap_.SourceRpt();
  for (int r = topHeight_; r < Report->RowCount; ++r)
    for (int c = leftHeight_; c < Report->ColCount; ++c) {
      auto row = rowInfos_.find(r), col = colInfos_.find(c);
      if (row == rowInfos_.end() || col == colInfos_.end() || !Report->IsMainCellAt(r, c))
        continue;
      taskmodel::TMainCell &main = *Report->CellAt(r, c)->MainCell();
      if (main.Kind != taskmodel::ckData)
        continue;
      // Only one axis can hold the indicator level, so the order of this test decides nothing.
      // Without a level the first indicator serves every cell.
      TolapZb *zb = col->second.Zb ? col->second.Zb : row->second.Zb;
      if (!zb && !olap_.Indicators.empty())
        zb = olap_.Indicators[0].get();
      if (!zb)
        continue;
      // Row "(B)" and column "(C)" give "(B)&((C))". With an empty row condition the text would
      // begin with "&", which is cut off.
      std::string condition = row->second.Condition;
      if (!col->second.Condition.empty())
        condition += "&(" + col->second.Condition + ")";
      if (!condition.empty() && condition[0] == '&')
        condition.erase(0, 1);
      // Where both conditions are empty, as at the crossing of two grand totals, no area is made;
      // WriteSubtotals can still give the cell a formula.
      if (!condition.empty()) {
        auto area = std::make_unique<taskmodel::TFXQ>(Report.get(), &Task);
        // Areas count lines from 1: the cell at row 4, column 2 gets {3, 5, 3, 5}.
        area->FxqRect = {c + 1, r + 1, c + 1, r + 1};
        area->CalcConditions.Add(condition);
        area->AddIndicator(zb->zbname, zb->CalcMethod);
        if (olap_.FilterOption() && area->FilterOption()) {
          area->FilterOption()->LoadFromText(olap_.FilterOption()->SaveToText());
          area->DeaultOption = false;
        }
        Report->AnalysisAreas.push_back(std::move(area));
      }
      taskmodel::TDataCell &data = *main.DataCell();
      data.Dec = static_cast<std::uint8_t>(
          zb->CalcMethod == taskmodel::cmCount ? 0 : CrossSourceDecimals(Task, source, zb->zbname));
      rtl::TStringList &note = data.EditExtras().Note;
      note.Clear();
      note.Add("条件:" + condition);
      note.Add("指标:" + zb->zbname);
      if (zb->CalcMethod != taskmodel::cmSum)
        note.Add("统计方法:" + zb->CalcMethodWord());
    }
}

// Puts SUM formulas on flagged innermost lines, adding up the other lines under the same parent.
// Columns go first, so a cell where two totals cross has its formula set last by the row pass.
void TOlapCrossFactory::WriteSubtotals() {
  // The method of the area computing each cell (1-based rectangles).
  std::map<std::pair<int, int>, std::uint8_t> methods;
  for (const auto &area : Report->AnalysisAreas)
    if (!area->Zbs.empty())
      methods[{area->FxqRect.Top - 1, area->FxqRect.Left - 1}] = area->Zbs[0]->CalcMethod;
  auto isData = [&](int r, int c) {
    return Report->IsMainCellAt(r, c) &&
           Report->CellAt(r, c)->MainCell()->Kind == taskmodel::ckData;
  };
  // Cells computed as a percentage or a rank are left out of the sums. If nothing else remains,
  // the list is empty and the total keeps its own area.
  auto adds = [&](int r, int c) {
    auto it = methods.find({r, c});
    return it == methods.end() ||
           (it->second != taskmodel::cmPercent && it->second != taskmodel::cmRankAsc &&
            it->second != taskmodel::cmRankDesc);
  };
  auto nameAt = [&](int r, int c) { return Report->CellAt(r, c)->MainCell()->GetName(); };
  std::vector<std::string> summed; // in the name order
  std::deque<std::string> order;
  auto sumLines = [&](TmemTreeNode &root, bool left) {
    std::vector<TCellNode *> leaves;
    CrossLeaves(root, leaves);
    for (TCellNode *leaf : leaves) {
      auto *value = dynamic_cast<TOlapValueCellNode *>(leaf);
      // Only a flagged value at the innermost level qualifies. When the indicators are innermost,
      // the leaves are TZbCellNode, the cast fails and that axis gets no sums.
      if (!value || !value->Value->Flag || !leaf->Parent())
        continue;
      const int line = left ? leaf->Rect.Top : leaf->Rect.Left;
      std::vector<int> siblings;
      for (int i = 0; i < leaf->Parent()->ChildCount(); ++i)
        if (auto *other = static_cast<TCellNode *>(leaf->Parent()->Child(i)); other != leaf)
          siblings.push_back(left ? other->Rect.Top : other->Rect.Left);
      const int from = left ? leftHeight_ : topHeight_;
      const int to = left ? Report->ColCount : Report->RowCount;
      for (int across = from; across < to; ++across) {
        const int r = left ? line : across, c = left ? across : line;
        if (!isData(r, c))
          continue;
        std::string list;
        for (int sibling : siblings) {
          const int sr = left ? sibling : across, sc = left ? across : sibling;
          if (isData(sr, sc) && adds(sr, sc))
            list += (list.empty() ? "" : ",") + nameAt(sr, sc);
        }
        if (list.empty())
          continue;
        const std::string name = nameAt(r, c);
        SetCellFormula(name, "SUM(" + list + ")");
        auto at = std::lower_bound(
            summed.begin(), summed.end(), name,
            [](const std::string &a, const std::string &b) { return gbk::CompareText(a, b) < 0; });
        // The row pass finds a name already listed only where two totals cross. That cell adds up
        // column totals, so it moves to `order` to be computed after them.
        if (left && at != summed.end() && *at == name) {
          summed.erase(at);
          order.push_front(name);
        } else if (at == summed.end() || *at != name) {
          summed.insert(at, name);
        }
      }
    }
  };
  sumLines(topTree_, false);
  sumLines(leftTree_, true);
  // Pushing to the front leaves the crossing cells last: `summed` {A, B} and a crossing X give "B
  // A X ||".
  for (const std::string &name : summed)
    order.push_front(name);
  std::string text;
  for (const std::string &name : order)
    text += name + " ";
  Report->CalcOrder = text + "||";
}

void TOlapCrossFactory::SizeLines() {
  if (!Measure)
    return;
  taskmodel::TReport &report = *Report;
  auto textAt = [&](int r, int c) -> const taskmodel::TMainCell * {
    if (!report.IsMainCellAt(r, c))
      return nullptr;
    const taskmodel::TMainCell *main = report.CellAt(r, c)->MainCell();
    return main->Kind == taskmodel::ckText && !main->Text.empty() ? main : nullptr;
  };
  for (int c = 0; c < leftHeight_; ++c) {
    int width = kCrossHeadingWidth;
    for (int r = topHeight_; r < report.RowCount; ++r)
      if (const taskmodel::TMainCell *cell = textAt(r, c))
        width = std::max(width, TextWidthPadded(*Measure, cell->Font, cell->Text));
    report.ColWidths[static_cast<std::size_t>(c)] = width;
  }
  for (int r = topHeight_ - 1; r >= 0; --r) {
    int lines = 1;
    for (int c = leftHeight_; c < report.ColCount; ++c) {
      const taskmodel::TMainCell *cell = textAt(r, c);
      if (!cell)
        continue;
      // A heading in the bottom row has one column for its text; a higher one may wrap within the
      // width of the columns it spans.
      const int span = r == topHeight_ - 1 ? 1 : cell->EndCol() - c;
      if (r == topHeight_ - 1)
        report.ColWidths[static_cast<std::size_t>(c)] = kCrossHeadingWidth;
      lines = std::max(lines, LineCount(*Measure, cell->Font, cell->Text,
                                        kCrossHeadingWidth * std::max(1, span)));
    }
    if (lines > 1)
      report.RowHeights[static_cast<std::size_t>(r)] = GeneratedRowHeight * lines;
  }
  // Column 0 and row 0 also carry the corner with its slanted labels, hence the minimum sizes: 200
  // wide for two left dimensions, otherwise 290, and 80 high for a single top dimension.
  report.ColWidths[0] = std::max(report.ColWidths[0], axes_.Left.size() == 2 ? 200 : 290);
  if (axes_.Top.size() == 1)
    report.RowHeights[0] = std::max(report.RowHeights[0], 80);
}

} // namespace analysis
