/*
 * Lays a multi-dimensional analysis out as a list sheet, with one line for each combination of
 * dimension values and one position for each indicator after the headings. NewReport collects
 * lines, conditions and headings, from a tree when nested and from the product of the dimensions
 * otherwise, and fixes the grid size. BuildCells then fills the sheet: headings, cell types,
 * calculated areas, formulas and sizes. Placement is worked out in lines and positions, which At
 * and Rect turn into rows and columns, swapped with RowIsZb. The formula steps share the cells'
 * AutoSum flags and the report's CalcOrder, so their sequence matters.
 */
#include "analysis/olap/olap_list_layout.h"

#include <algorithm>

#include "analysis/areas/indicator_rules.h"
#include "analysis/filters/filter_option.h"
#include "analysis/olap/olap_definition.h"
#include "analysis/olap/olap_values.h"
#include "analysis/sheets/factory_cells.h"
#include "analysis/sheets/report_utils.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"

namespace analysis {

namespace {

// Limits for SizeLines: a heading text measuring 300 gets 240, one measuring 60 gets 100;
// indicator captions stop at 120.
constexpr int kListHeadingMin = 100;
constexpr int kListHeadingMax = 240;
constexpr int kListIndicatorMax = 120;

// A subtotal node needs both the flag and the value "xj", so an ordinary dimension value that
// happens to read "xj" is not taken for one.
bool IsListSubtotalNode(const TTreeNode &node) {
  return node.Value && node.Value->Flag && node.Value->Value == "xj";
}

// Matches the amount and the percentage line alike; WritePeriodChanges tells them apart by a '%'
// in the key.
bool IsChangeKey(const std::string &key) {
  return key.find("增减") != std::string::npos;
}

} // namespace

TOlapListFactory::TOlapListFactory(calc::TTaskCalc &calc, TOlapAnalyseObj &olap, bool nested)
    : TRpfFactory(*olap.Task(), &calc), olap_(olap), calc_(calc), nested_(nested) {}

TOlapListFactory::~TOlapListFactory() = default;

// The added dimension and the changed period option must be in place before CollectLines, which
// counts the dimensions and collects their values. The option is changed in the analysis itself,
// and AddArea later copies it into the sheet's area.
void TOlapListFactory::NewReport() {
  if (!nested_ && olap_.Dimensions.empty())
    olap_.AddSpecialDimension(2);
  for (const auto &dimension : olap_.Dimensions)
    if (dimension->Name == "历年同期" || dimension->Name == "[历年同期]")
      if (auto *option = dynamic_cast<TFilterOption *>(olap_.FilterOption())) {
        option->BBQOption.SelectOption = bsCustomBBQ;
        option->BBQOption.CustomOption = cbSameBBQ;
      }
  CollectLines();
  TRpfFactory::NewReport();
}

void TOlapListFactory::CollectLines() {
  lines_.clear();
  headings_.clear();
  subtotalLines_.clear();
  dims_ = static_cast<int>(olap_.Dimensions.size());
  zbs_ = static_cast<int>(olap_.Indicators.size());
  if (nested_)
    CollectNestedLines();
  else
    CollectProductLines();
  const int leaves = static_cast<int>(lines_.size());
  lineCount_ = leaves + 1 + (olap_.Needhj ? 1 : 0);
  posCount_ = dims_ + zbs_ + (olap_.Needxj ? 1 : 0);
  dataPos_ = dims_ + (olap_.Needxj && olap_.ishjonTop ? 1 : 0);
  dataLine_ = 1 + (olap_.Needhj && olap_.ishjonTop ? 1 : 0);
  totalLine_ = olap_.Needhj ? (olap_.ishjonTop ? 1 : leaves + 1) : -1;
  subtotalPos_ = olap_.Needxj ? (olap_.ishjonTop ? dims_ : dims_ + zbs_) : -1;
  // Heading lines were counted from the first leaf; place them in the grid.
  for (THeading &heading : headings_)
    heading.First += dataLine_;
  for (int &line : subtotalLines_)
    line += dataLine_;
  if (olap_.RowIsZb) {
    SetRowCount(posCount_);
    SetColCount(lineCount_);
  } else {
    SetRowCount(lineCount_);
    SetColCount(posCount_);
  }
}

// Walks the value tree depth first, so leaves get their lines in the order in which the headings
// are laid beside them.
void TOlapListFactory::CollectNestedLines() {
  TOlapTreeCollector collector(calc_, olap_, tree_);
  collector.Selected = Selected;
  for (const auto &dimension : olap_.Dimensions)
    collector.AddDimension(*dimension);
  collector.Collect();
  // The leaves in tree order, each with the path's conditions.
  std::vector<const TTreeNode *> parents;
  std::function<void(const TTreeNode &, const std::string &, int)> walk =
      [&](const TTreeNode &node, const std::string &condition, int depth) {
        for (int i = 0; i < node.ChildCount(); ++i) {
          const TTreeNode &child = *node.Child(i);
          const std::string filter = child.Value ? child.Value->Filter : std::string();
          // The last bracket stays open until the leaf closes it: filters A and B on a path give
          // "(A", then "(A )& (B", and the leaf stores "(A )& (B)".
          const std::string joined = depth == 0 ? "(" + filter : condition + " )& (" + filter;
          if (child.HasChildren()) {
            walk(child, joined, depth + 1);
            continue;
          }
          // Group is the index of the leaf's parent in order of first appearance. Leaves under one
          // parent share it, which lets WritePeriodChanges stay among siblings.
          auto group = std::find(parents.begin(), parents.end(), &node);
          if (group == parents.end())
            group = parents.insert(parents.end(), &node);
          lines_.push_back({child.Key(), joined + ")", static_cast<int>(group - parents.begin())});
        }
      };
  walk(tree_, std::string(), 0);
  // Headings level by level: each node takes as many lines as it has
  // leaves, one for a leaf.
  const int leaves = static_cast<int>(lines_.size());
  for (int level = 0; level < dims_; ++level) {
    std::vector<TTreeNode *> nodes;
    tree_.NodesAtLevel(level + 1, nodes);
    int line = 0;
    for (TTreeNode *node : nodes) {
      // Stops a level whose nodes would claim more lines than there are leaves.
      if (line >= leaves)
        break;
      const int count = std::max(1, node->LeafCount());
      THeading heading{level,
                       line,
                       count,
                       node->Value ? node->Value->Display : std::string(),
                       olap_.Dimensions[static_cast<std::size_t>(level)]->Align,
                       -1};
      // The climb goes on past the first subtotal found, so MergeFrom ends as the outermost
      // subtotal level. If a node at level 2 and its parent at level 1 are both subtotals,
      // MergeFrom is 1; without a subtotal on the path it stays -1.
      int depth = level;
      for (const TTreeNode *up = node; up && up->Value; up = up->Parent, --depth)
        if (IsListSubtotalNode(*up))
          heading.MergeFrom = depth;
      if (level > 0 && heading.MergeFrom >= 0)
        subtotalLines_.push_back(line);
      headings_.push_back(heading);
      line += count;
    }
  }
  // One line can be recorded at several levels. WriteTotals uses binary_search on this list, so it
  // must be sorted; the shift by dataLine_ afterwards keeps the order.
  std::sort(subtotalLines_.begin(), subtotalLines_.end());
  subtotalLines_.erase(std::unique(subtotalLines_.begin(), subtotalLines_.end()),
                       subtotalLines_.end());
}

// Builds every combination of dimension values without a tree, the last dimension changing
// fastest.
void TOlapListFactory::CollectProductLines() {
  TOlapDimensionCollector collector(calc_, olap_);
  collector.Selected = Selected;
  long long total = 1;
  for (const auto &dimension : olap_.Dimensions) {
    collector.Collect(*dimension);
    total *= std::max(0, dimension->ValueCount());
    // Checked after each factor, so the product stops near the limit instead of growing towards
    // overflow. A dimension without values makes the product 0 and leaves no lines.
    if (total > OlapLineLimit)
      throw rtl::Exception(OlapLimitText);
  }
  // Without dimensions the empty product would be 1, so that case is set to 0 here; the loop below
  // relies on a last dimension.
  const int leaves = dims_ == 0 ? 0 : static_cast<int>(total);
  for (int leaf = 0; leaf < leaves; ++leaf) {
    std::string condition;
    int rest = leaf;
    std::vector<int> index(static_cast<std::size_t>(dims_));
    // Reads the leaf number as digits, one per dimension, from the last to the first. With counts
    // 2 and 3, leaf 4 gives 4 % 3 = 1 and then 1 % 2 = 1, the second value of both. No count is 0
    // here, or there would be no leaf.
    for (int d = dims_ - 1; d >= 0; --d) {
      const int count = olap_.Dimensions[static_cast<std::size_t>(d)]->ValueCount();
      index[static_cast<std::size_t>(d)] = rest % count;
      rest /= count;
    }
    for (int d = 0; d < dims_; ++d)
      condition += " & (" +
                   olap_.Dimensions[static_cast<std::size_t>(d)]
                       ->ValueAt(index[static_cast<std::size_t>(d)])
                       ->Filter +
                   ") ";
    const TOLAP &last = *olap_.Dimensions.back();
    // Each part starts with " & (", so substr(3) drops the first joiner and leaves "(A)  & (B) ".
    // The group is the leaf divided by the last count: with 3 values, leaves 3 to 5 form group 1.
    lines_.push_back({last.ValueAt(index.back())->Value, condition.substr(3),
                      leaf / std::max(1, last.ValueCount())});
  }
  int span = leaves;
  for (int d = 0; d < dims_ && leaves > 0; ++d) {
    const TOLAP &dimension = *olap_.Dimensions[static_cast<std::size_t>(d)];
    span /= dimension.ValueCount();
    for (int line = 0; line < leaves; line += span) {
      const int value = (line / span) % dimension.ValueCount();
      headings_.push_back({d, line, span, dimension.ValueAt(value)->Display, dimension.Align, -1});
    }
  }
}

// The one place where a line and a position become a row and a column. The result is dereferenced
// unchecked, so both must lie inside the grid set by CollectLines.
taskmodel::TCell &TOlapListFactory::At(int line, int position) const {
  return olap_.RowIsZb ? *Report->CellAt(position, line) : *Report->CellAt(line, position);
}

// TGridRect is given as left, top, right, bottom, so columns come first here while At passes the
// row first.
TGridRect TOlapListFactory::Rect(int firstLine, int firstPos, int lastLine, int lastPos) const {
  if (olap_.RowIsZb)
    return {firstLine, firstPos, lastLine, lastPos};
  return {firstPos, firstLine, lastPos, lastLine};
}

bool TOlapListFactory::IsDataAt(int line, int position) const {
  const taskmodel::TMainCell *main = At(line, position).MainCell();
  return main && main->Kind == taskmodel::ckData;
}

// The flag is read from the cell at the time of the call, so the answer changes once a period
// change or a rank has cleared it.
bool TOlapListFactory::IsSummableAt(int line, int position) const {
  return IsDataAt(line, position) && At(line, position).MainCell()->DataCell()->IsAutoSum();
}

std::string TOlapListFactory::NameAt(int line, int position) const {
  return At(line, position).MainCell()->GetName();
}

void TOlapListFactory::SetReportProperties() {
  SetDynamicSheetProperties(*Report, olap_.Title, olap_.Name, DynamicAnalysisGroupCaption);
}

// The cells must be typed before the formulas, which look for data cells and their AutoSum flags.
// CalcOrder starts empty, is filled by the formula steps and closed with "||" before AfterLoad.
// Sizes come last because they are measured from the finished texts.
void TOlapListFactory::BuildCells() {
  TRpfFactory::BuildCells();
  olap_.Title = olap_.DisplayTitle();
  Report->CalcOrder.clear();
  PlaceHeadings();
  PlaceCornerAndCaptions();
  TypeDataCells();
  AddArea();
  WriteFormulas();
  AddPercentTotals();
  Report->CalcOrder += "||";
  Report->AfterLoad();
  SizeLines();
}

void TOlapListFactory::PlaceHeadings() {
  const int last = lineCount_ - 1;
  for (const THeading &heading : headings_) {
    if (heading.First > last)
      continue;
    const int end = std::min(last, heading.First + heading.Count - 1);
    const int from = heading.MergeFrom >= 0 ? heading.MergeFrom : heading.Level;
    MergeCells(Rect(heading.First, from, end, heading.Level));
    // A heading swallowed by an outer subtotal gets no caption of its own, as the outer heading
    // has written it. Headings are stored level by level, so the outer one comes first.
    if (heading.MergeFrom < 0 || heading.MergeFrom == heading.Level)
      PutTitleCell(*this, &At(heading.First, heading.Level), heading.Caption, heading.Align);
    // Only headings reaching the last grid line get the closing frame; with a total line at the
    // end, none of them does.
    if (nested_ && end == last)
      if (taskmodel::TMainCell *main = At(heading.First, from).MainCell())
        SetBorderPreset(main->Borders[olap_.RowIsZb ? taskmodel::bdRight : taskmodel::bdBottom],
                        bpFrame);
  }
}

void TOlapListFactory::PlaceCornerAndCaptions() {
  if (dims_ > 0) {
    // The corner and the total caption each cover all dimension positions, so without dimensions
    // there is no place for either.
    MergeCells(Rect(0, 0, 0, dims_ - 1));
    PutTitleCell(*this, &At(0, 0), "", 2);
    MakeSlantHeader(At(0, 0), olap_.BiasHeaderText(), olap_.RowIsZb, nested_ ? dims_ : 1);
  }
  if (totalLine_ >= 0 && dims_ > 0) {
    MergeCells(Rect(totalLine_, 0, totalLine_, dims_ - 1));
    PutTitleCell(*this, &At(totalLine_, 0), OlapTotalCaption, 2);
  }
  for (int z = 0; z < zbs_; ++z)
    PutTitleCell(*this, &At(0, dataPos_ + z),
                 olap_.Indicators[static_cast<std::size_t>(z)]->ZbCaption, 2);
  if (subtotalPos_ >= 0)
    PutTitleCell(*this, &At(0, subtotalPos_), OlapSubtotalCaption, 2);
}

void TOlapListFactory::TypeDataCells() {
  taskmodel::TReport *source = olap_.SourceRpt();
  const int leaves = static_cast<int>(lines_.size());
  for (int z = 0; z < zbs_; ++z) {
    const TolapZb &zb = *olap_.Indicators[static_cast<std::size_t>(z)];
    // Flags is compared as a whole value, so only an indicator carrying exactly one rate flag
    // counts as a rate.
    const bool rate = zb.Flags == OLAP_GreateRate_LastYear || zb.Flags == OLAP_GreateRate_PreBBq;
    for (int leaf = 0; leaf < leaves; ++leaf) {
      taskmodel::TCell &cell = At(dataLine_ + leaf, dataPos_ + z);
      if (source)
        TypeCellFromFormula(calc_, *source, cell, zb.zbname);
      taskmodel::TDataCell *data = cell.MainCell()->DataCell();
      if (!data)
        continue;
      // The source cell's flag says whether the cell adds up over units
      // (a unit list's cells mostly do not); a sum or a count over returns
      // adds up over the lines whatever it is, which the total line needs.
      if (zb.CalcMethod == taskmodel::cmSum || zb.CalcMethod == taskmodel::cmCount)
        data->AutoSum = true;
      // Percentages do not add up over the lines. AddPercentTotals gives the total line an area of
      // its own for them.
      if (zb.CalcMethod == taskmodel::cmPercent)
        data->AutoSum = false;
      if (zb.Other && zb.Flags && data->TypeLetter() == 'N') {
        if (rate) {
          data->AutoSum = false;
          data->Dec = 1;
        } else if (source) {
          // A change in amount is measured like the indicator it is derived from, so it takes the
          // type of that formula.
          TypeCellFromFormula(calc_, *source, cell, zb.Other->zbname);
        }
      }
    }
  }
}

// Covers all leaf lines and indicators with one calculated area. Without lines or indicators the
// block's end would lie before its start, so no area is made.
void TOlapListFactory::AddArea() {
  if (lines_.empty() || zbs_ == 0)
    return;
  auto area = std::make_unique<taskmodel::TFXQ>(Report.get(), &Task);
  const TGridRect block = Rect(dataLine_, dataPos_, dataLine_ + static_cast<int>(lines_.size()) - 1,
                               dataPos_ + zbs_ - 1);
  area->FxqRect = {block.Left + 1, block.Top + 1, block.Right + 1, block.Bottom + 1};
  area->RowisCondition = !olap_.RowIsZb;
  // Indicators and conditions are added in the order of the positions and lines they fill;
  // reordering either would put results in the wrong cells.
  for (const auto &zb : olap_.Indicators)
    area->AddIndicator(zb->zbname, zb->CalcMethod);
  for (const TLine &line : lines_)
    area->CalcConditions.Add(line.Condition);
  // The sheet does not own the analysis: its areas carry the range.
  if (olap_.FilterOption() && area->FilterOption()) {
    area->FilterOption()->LoadFromText(olap_.FilterOption()->SaveToText());
    area->DeaultOption = false;
  }
  Report->AnalysisAreas.push_back(std::move(area));
}

void TOlapListFactory::AddToOrder(const std::string &name) {
  Report->CalcOrder += name + " ";
}

// Gives a calculated cell the type, decimals and length of an existing one, which must already be
// a data cell.
void TOlapListFactory::CopyNumberShape(int fromLine, int fromPos, int line, int position) {
  const taskmodel::TDataCell &from = *At(fromLine, fromPos).MainCell()->DataCell();
  PutDataCell(*this, At(line, position), from.TypeLetter(), from.Dec, from.Len);
}

// Changes and ranks go first because they clear AutoSum on their cells, which keeps them out of
// the sums below. Totals follow subtotals because they may add up the subtotal cells.
void TOlapListFactory::WriteFormulas() {
  WritePeriodChanges();
  WriteRanks();
  WriteSubtotals();
  WriteTotals();
}

void TOlapListFactory::WritePeriodChanges() {
  // A nested list needs the period as its last dimension with a change column requested; otherwise
  // the leaf keys are not looked at.
  if (nested_) {
    const TOLAP *last = dims_ > 0 ? olap_.Dimensions.back().get() : nullptr;
    if (!last || (last->Name != "报表期" && last->Name != "[报表期]") ||
        !(last->needIncrement || last->needIncrerate))
      return;
  }
  const int leaves = static_cast<int>(lines_.size());
  for (int leaf = 0; leaf < leaves; ++leaf) {
    if (!IsChangeKey(lines_[static_cast<std::size_t>(leaf)].Key))
      continue;
    int current = -1, previous = -1;
    // Searches backwards within the group for the two nearest real periods. With leaves A, B,
    // amount, percentage, the percentage at index 3 skips the amount, takes B as current and A as
    // previous. With fewer than two periods before it, the line gets no formula.
    for (int k = leaf - 1; k >= 0 && previous < 0; --k) {
      const TLine &sibling = lines_[static_cast<std::size_t>(k)];
      if (sibling.Group != lines_[static_cast<std::size_t>(leaf)].Group)
        break;
      if (IsChangeKey(sibling.Key))
        continue;
      (current < 0 ? current : previous) = k;
    }
    if (previous < 0)
      continue;
    const bool rate = lines_[static_cast<std::size_t>(leaf)].Key.find('%') != std::string::npos;
    for (int z = 0; z < zbs_; ++z) {
      const int pos = dataPos_ + z;
      const int at = dataLine_ + leaf, cur = dataLine_ + current, pre = dataLine_ + previous;
      if (!IsDataAt(at, pos) || !IsDataAt(cur, pos) || !IsDataAt(pre, pos))
        continue;
      const std::string c = NameAt(cur, pos), p = NameAt(pre, pos);
      if (rate) {
        const taskmodel::TDataCell &from = *At(at, pos).MainCell()->DataCell();
        PutDataCell(*this, At(at, pos), 'N', 1, from.Len);
      }
      // With 80 in the previous period and 100 in the current one, the amount is 20 and the rate
      // 100*(100-80)/80 = 25.
      SetCellFormula(NameAt(at, pos), rate ? "100*(" + c + "-" + p + ")/" + p : c + "-" + p);
      // Cleared after any reshaping by PutDataCell; a difference between two lines must not be
      // added to the lines it came from.
      At(at, pos).MainCell()->DataCell()->AutoSum = false;
      AddToOrder(NameAt(at, pos));
    }
  }
}

void TOlapListFactory::WriteRanks() {
  if (!olap_.Needhj || lines_.empty())
    return;
  const int leaves = static_cast<int>(lines_.size());
  for (int z = 0; z < zbs_; ++z) {
    const TolapZb &zb = *olap_.Indicators[static_cast<std::size_t>(z)];
    if (zb.CalcMethod != taskmodel::cmRankAsc && zb.CalcMethod != taskmodel::cmRankDesc)
      continue;
    // The rank is taken over the first other indicator with the same formula, ignoring case.
    // Without such a partner there are no values to rank, and the cells get no RANK formula.
    int partner = -1;
    for (int k = 0; k < zbs_ && partner < 0; ++k)
      if (k != z && rtl::SameText(olap_.Indicators[static_cast<std::size_t>(k)]->zbname, zb.zbname))
        partner = k;
    if (partner < 0)
      continue;
    // The range covers the partner's leaf lines only, so the total line is not ranked among them.
    const std::string range =
        RangeText(Rect(dataLine_, dataPos_ + partner, dataLine_ + leaves - 1, dataPos_ + partner));
    const char *order = zb.CalcMethod == taskmodel::cmRankDesc ? "0" : "1";
    for (int leaf = 0; leaf < leaves; ++leaf) {
      const int line = dataLine_ + leaf;
      PutDataCell(*this, At(line, dataPos_ + z), 'I', 0,
                  At(line, dataPos_ + z).MainCell()->DataCell()->Len);
      At(line, dataPos_ + z).MainCell()->DataCell()->AutoSum = false;
      SetCellFormula(NameAt(line, dataPos_ + z), "RANK(" + NameAt(line, dataPos_ + partner) +
                                                     ",\"" + range + "\"," + order + ")");
      AddToOrder(NameAt(line, dataPos_ + z));
    }
  }
}

void TOlapListFactory::WriteSubtotals() {
  if (subtotalPos_ < 0 || zbs_ == 0)
    return;
  const int leaves = static_cast<int>(lines_.size());
  for (int leaf = 0; leaf < leaves; ++leaf) {
    const int line = dataLine_ + leaf;
    // Adds up the indicators of one line, leaving out cells that do not sum, such as ranks and
    // rates. A line with nothing to sum keeps an empty subtotal.
    const std::string list = CellListText(
        Rect(line, dataPos_, line, dataPos_ + zbs_ - 1), [](taskmodel::TMainCell &cell) {
          return cell.Kind == taskmodel::ckData && cell.DataCell()->IsAutoSum();
        });
    if (list.empty())
      continue;
    CopyNumberShape(line, dataPos_, line, subtotalPos_);
    SetCellFormula(NameAt(line, subtotalPos_), "SUM(" + list + ")");
    AddToOrder(NameAt(line, subtotalPos_));
  }
}

void TOlapListFactory::WriteTotals() {
  if (totalLine_ < 0 || lines_.empty())
    return;
  const int leaves = static_cast<int>(lines_.size());
  std::vector<int> positions;
  for (int z = 0; z < zbs_; ++z)
    positions.push_back(dataPos_ + z);
  // In a product list with totals last, the subtotal position gets a total over the lines as well.
  if (!nested_ && subtotalPos_ >= 0 && !olap_.ishjonTop)
    positions.push_back(subtotalPos_);
  for (int pos : positions) {
    int first = -1;
    std::string formula;
    if (nested_) {
      for (int leaf = leaves - 1; leaf >= 0; --leaf) {
        const int line = dataLine_ + leaf;
        if (!IsSummableAt(line, pos) ||
            std::binary_search(subtotalLines_.begin(), subtotalLines_.end(), line))
          continue;
        formula += (formula.empty() ? "" : "+") + NameAt(line, pos);
      }
    } else {
      const std::string list = CellListText(
          Rect(dataLine_, pos, dataLine_ + leaves - 1, pos), [](taskmodel::TMainCell &cell) {
            return cell.Kind == taskmodel::ckData && cell.DataCell()->IsAutoSum();
          });
      if (!list.empty())
        formula = "SUM(" + list + ")";
    }
    // The total takes the shape of the first line that sums; with none, the cell is left alone.
    for (int leaf = 0; leaf < leaves && first < 0; ++leaf)
      if (IsSummableAt(dataLine_ + leaf, pos))
        first = dataLine_ + leaf;
    if (formula.empty() || first < 0)
      continue;
    CopyNumberShape(first, pos, totalLine_, pos);
    SetCellFormula(NameAt(totalLine_, pos), formula);
    AddToOrder(NameAt(totalLine_, pos));
  }
  if (subtotalPos_ < 0 || zbs_ == 0)
    return;
  // The corner: the total line's indicator cells (the subtotal line's
  // leaf cells with RowIsZb), when every one of them sums.
  bool all = true;
  TGridRect beside;
  // The corner adds the cells beside it along a row in both layouts: the total line's indicator
  // cells, or the subtotal position's leaf cells with RowIsZb. One cell that does not sum drops
  // the corner formula, since the range would include it.
  if (!olap_.RowIsZb) {
    for (int z = 0; z < zbs_; ++z)
      all = all && IsSummableAt(totalLine_, dataPos_ + z);
    beside = Rect(totalLine_, dataPos_, totalLine_, dataPos_ + zbs_ - 1);
  } else {
    for (int leaf = 0; leaf < leaves; ++leaf)
      all = all && IsSummableAt(dataLine_ + leaf, subtotalPos_);
    beside = Rect(dataLine_, subtotalPos_, dataLine_ + leaves - 1, subtotalPos_);
  }
  if (!all)
    return;
  taskmodel::TCell &firstCell =
      olap_.RowIsZb ? At(dataLine_, subtotalPos_) : At(totalLine_, dataPos_);
  const taskmodel::TDataCell &shape = *firstCell.MainCell()->DataCell();
  PutDataCell(*this, At(totalLine_, subtotalPos_), shape.TypeLetter(), shape.Dec, shape.Len);
  SetCellFormula(NameAt(totalLine_, subtotalPos_), "SUM(" + RangeText(beside) + ")");
  AddToOrder(NameAt(totalLine_, subtotalPos_));
}

// Rates and percentages cannot be summed, so each such cell of the total line gets a one-cell area
// that calculates it directly, under the same filter option as the main area.
void TOlapListFactory::AddPercentTotals() {
  if (totalLine_ < 0)
    return;
  for (int z = 0; z < zbs_; ++z) {
    const TolapZb &zb = *olap_.Indicators[static_cast<std::size_t>(z)];
    if (zb.Flags != OLAP_GreateRate_LastYear && zb.Flags != OLAP_GreateRate_PreBBq &&
        zb.CalcMethod != taskmodel::cmPercent)
      continue;
    taskmodel::TCell &cell = At(totalLine_, dataPos_ + z);
    auto area = std::make_unique<taskmodel::TFXQ>(Report.get(), &Task);
    area->FxqRect = {cell.Col + 1, cell.Row + 1, cell.Col + 1, cell.Row + 1};
    // One empty condition stands where a leaf line would carry its dimension values.
    area->CalcConditions.Add(std::string());
    area->AddIndicator(zb.zbname, taskmodel::cmPercent);
    if (olap_.FilterOption() && area->FilterOption()) {
      area->FilterOption()->LoadFromText(olap_.FilterOption()->SaveToText());
      area->DeaultOption = false;
    }
    Report->AnalysisAreas.push_back(std::move(area));
  }
}

void TOlapListFactory::SizeLines() {
  taskmodel::TReport &report = *Report;
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      if (report.IsMainCellAt(r, c) && report.CellAt(r, c)->MainCell()->Kind == taskmodel::ckText)
        FitColumnWidth(*report.CellAt(r, c));
  // Without a text measure the widths fitted above are kept, and nothing below runs.
  if (!Measure)
    return;
  // Yields only the main cell of a merged block, and only non-empty text, so a merged heading is
  // measured once.
  auto textOf = [&](int r, int c) -> const taskmodel::TMainCell * {
    if (!report.IsMainCellAt(r, c))
      return nullptr;
    const taskmodel::TMainCell *main = report.CellAt(r, c)->MainCell();
    return main->Kind == taskmodel::ckText && !main->Text.empty() ? main : nullptr;
  };
  auto width = [&](const taskmodel::TMainCell &cell, int low, int high) {
    return std::clamp(TextWidthPadded(*Measure, cell.Font, cell.Text), low, high);
  };
  // The height is that of the tallest text wrapped at the present column widths, so widths must be
  // final first. A text of 3 lines gives three times GeneratedRowHeight.
  auto rowHeight = [&](int r) {
    int lines = 1;
    for (int c = 0; c < report.ColCount; ++c)
      if (const taskmodel::TMainCell *cell = textOf(r, c))
        lines = std::max(lines, LineCount(*Measure, cell->Font, cell->Text,
                                          report.ColWidths[static_cast<std::size_t>(c)]));
    return GeneratedRowHeight * lines;
  };
  if (!olap_.RowIsZb) {
    for (int c = 0; c < report.ColCount; ++c) {
      int w = 0;
      if (c < dims_) {
        // Starts below the caption line, so the slanted corner text does not widen the heading
        // column.
        for (int r = 1; r < report.RowCount; ++r)
          if (const taskmodel::TMainCell *cell = textOf(r, c))
            w = std::max(w, width(*cell, kListHeadingMin, kListHeadingMax));
      } else if (const taskmodel::TMainCell *cell = textOf(0, c)) {
        w = width(*cell, kListHeadingMin, kListIndicatorMax);
      } else {
        continue;
      }
      report.ColWidths[static_cast<std::size_t>(c)] = w;
    }
    for (int r = 0; r < report.RowCount; ++r)
      report.RowHeights[static_cast<std::size_t>(r)] = rowHeight(r);
    // The caption line needs a minimum height for the slanted corner header, more of it when
    // nested.
    report.RowHeights[0] = std::max(report.RowHeights[0], nested_ ? 80 : 40);
  } else {
    int w = 0;
    for (int r = dataPos_; r < dataPos_ + zbs_; ++r)
      if (const taskmodel::TMainCell *cell = textOf(r, 0))
        w = std::max(w, width(*cell, kListHeadingMin, kListHeadingMax));
    // May exceed the 240 limit applied above: the corner header needs 200 for two dimensions and
    // 290 for any other number.
    if (nested_)
      w = std::max(w, dims_ == 2 ? 200 : 290);
    report.ColWidths[0] = w;
    // The innermost dimension's row has one heading per line, so it sets the column widths;
    // without dimensions row 0 is used.
    const int headingRow = std::max(0, dims_ - 1);
    for (int c = 1; c < report.ColCount; ++c)
      if (const taskmodel::TMainCell *cell = textOf(headingRow, c))
        report.ColWidths[static_cast<std::size_t>(c)] =
            width(*cell, kListHeadingMin, kListIndicatorMax);
    report.RowHeights[static_cast<std::size_t>(headingRow)] = rowHeight(headingRow);
    if (!nested_)
      report.RowHeights[0] = std::max(report.RowHeights[0], 40);
  }
}

} // namespace analysis
