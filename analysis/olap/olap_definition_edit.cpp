/*
 * Keeps working copies of an analysis's indicators, dimensions and axis layout, and leaves the
 * analysis itself unchanged until Confirm accepts the edit. The constructor fills the copies;
 * adding, deleting and moving then act on Indicators, Dimensions, Top and Left. Axis items point
 * straight at the objects owned by Dimensions, so adding or deleting a dimension rebuilds the
 * layout. Confirm pairs rank indicators with plain ones, checks the axes and calls WriteBack,
 * which replaces the analysis's lists and turns the pointers into "zb" and "olap<n>" entries.
 */
#include "analysis/olap/olap_definition_edit.h"

#include <algorithm>

#include "analysis/areas/indicator_rules.h"
#include "analysis/olap/olap_definition.h"
#include "analysis/olap/olap_indicator_edit.h"
#include "analysis/olap/olap_presets.h"
#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"

namespace analysis {

namespace {

// "[报表期]" and "报表期" are one dimension.
std::string BareOlapWord(const std::string &expression) {
  const std::string trimmed = rtl::Trim(expression);
  // The size test leaves a bare "[]" as it is, so brackets are only taken off when something
  // stands between them.
  if (trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']')
    return trimmed.substr(1, trimmed.size() - 2);
  return trimmed;
}

bool IsOneOf(const std::string &expression, std::initializer_list<const char *> words) {
  const std::string bare = BareOlapWord(expression);
  for (const char *word : words)
    if (bare == word)
      return true;
  return false;
}

bool IsRankMethod(int method) {
  // Goes by the method's display name, so renaming a method or changing the rank word changes
  // which indicators count as ranks.
  return MethodNameOfIndex(method).find(OlapRankWord) != std::string::npos;
}

template <typename T> void MoveEntry(std::vector<T> &list, int from, int to) {
  const int count = static_cast<int>(list.size());
  // The target is the final position, counted after the removal: moving 0 to 2 in A, B, C gives B,
  // C, A. An index outside the list leaves it unchanged.
  if (from < 0 || from >= count || to < 0 || to >= count || from == to)
    return;
  T moved = std::move(list[static_cast<std::size_t>(from)]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(moved));
}

// The data cells of a report a dimension can be cut by: text, date and
// logical cells of the grid; the unit-list report's only while they may
// serve as analysis indicators ("设为分析指标").
void AddFieldChoices(taskmodel::TReport &report, std::vector<TOlapDimensionChoice> &choices) {
  for (taskmodel::TDataCell *cell : report.DataCells) {
    if (!cell || !cell->Owner || cell->Owner->IsHeadTailCell())
      continue;
    const char letter = cell->TypeLetter();
    if (letter != 'C' && letter != 'D' && letter != 'L')
      continue;
    if (report.IsUnitReportName() && !cell->CanSetZB)
      continue;
    const std::string fullName = cell->Owner->FullName();
    const std::string title = rtl::Trim(cell->DetailName);
    // The detail name serves as caption, with the full cell name standing in when it is blank; the
    // expression is the full name either way.
    choices.push_back({title.empty() ? fullName : title, fullName});
  }
}

} // namespace

TOlapDefinitionEdit::TOlapDefinitionEdit(calc::TTaskCalc &calc, TOlapAnalyseObj &analysis,
                                         bool isNew, taskmodel::TReport *current)
    : calc_(calc), analysis_(analysis), isNew_(isNew) {
  // The sources read only the task and the analysis, but the layout further down needs Dimensions
  // filled first, because its items point into that list.
  FillSources(current);
  for (const auto &indicator : analysis.Indicators) {
    auto copy = std::make_unique<TolapZb>();
    copy->Assign(*indicator);
    Indicators.push_back(std::move(copy));
  }
  for (const auto &dimension : analysis.Dimensions) {
    auto copy = std::make_unique<TOLAP>(&analysis, dimension->Name, dimension->Caption);
    copy->Assign(*dimension);
    Dimensions.push_back(std::move(copy));
  }
  if (isNew)
    ResetLayout();
  else
    ReadLayout();
  Title = analysis.Title;
  Needhj = analysis.Needhj;
  Needxj = analysis.Needxj;
  TotalsLast = !analysis.ishjonTop;
  AutoNameCell = analysis.AutoNameCell;
  RowIsZb = analysis.RowIsZb;
  ZbBiasName = analysis.ZbDisplayName();
  Fullspan = analysis.fullspan;
  // Values above 2 fall back to 2, the same default a fresh analysis has.
  ZbHoriAlign = analysis.zbHoriAlign <= 2 ? analysis.zbHoriAlign : 2;
}

TOlapDefinitionEdit::~TOlapDefinitionEdit() = default;

void TOlapDefinitionEdit::FillSources(taskmodel::TReport *current) {
  taskmodel::TTask &task = calc_.Task();
  // This entry goes in unconditionally, even if its report is null, so sources_ is never empty and
  // front() may be used everywhere. The later entries always have a report.
  sources_.push_back({OlapAllReportsCaption, taskmodel::FileReportOf(task, task.UnitReportName)});
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (report && report->Kind == taskmodel::rkPlanar)
      sources_.push_back({report->Name + " (" + report->DetailName + ")", report});
  }
  // A new analysis starts from the report passed in, an existing one from its own source. If that
  // report is not among the planar ones, index 0 stays selected.
  taskmodel::TReport *wanted = isNew_ ? current : analysis_.SourceRpt();
  SourceIndex = 0;
  for (std::size_t i = 1; i < sources_.size(); ++i)
    if (sources_[i].Report == wanted)
      SourceIndex = static_cast<int>(i);
}

taskmodel::TReport *TOlapDefinitionEdit::SourceReport() const {
  // An index outside the list counts as the first entry. The result can still be null, which
  // WriteBack stores as an empty source name.
  if (SourceIndex < 0 || SourceIndex >= static_cast<int>(sources_.size()))
    return sources_.front().Report;
  return sources_[static_cast<std::size_t>(SourceIndex)].Report;
}

taskmodel::TReport *TOlapDefinitionEdit::PickReport() const {
  // With a specific source chosen, that report is used. Otherwise the task's second data report is
  // preferred, and the first source entry is the last resort, which may be null.
  if (SourceIndex > 0)
    return SourceReport();
  taskmodel::TTask &task = calc_.Task();
  if (task.DataReports.Count() > 1)
    if (taskmodel::TReport *second = taskmodel::FileReportOf(task, task.DataReports.Name(1)))
      return second;
  return sources_.front().Report;
}

// --- Indicators --------------------------------------------------------------------

void TOlapDefinitionEdit::AddIndicator(std::unique_ptr<TolapZb> indicator) {
  Indicators.push_back(std::move(indicator));
  PlaceIndicatorItem();
}

void TOlapDefinitionEdit::AddCalcItemIndicator(const std::string &name) {
  auto indicator = std::make_unique<TolapZb>();
  // The percent signs wrap the item's name in the expression, while the caption stays bare: name
  // "A" gives expression "%A%" and caption "A". The method keeps its default of 0.
  indicator->zbname = "%" + name + "%";
  indicator->ZbCaption = name;
  AddIndicator(std::move(indicator));
}

void TOlapDefinitionEdit::DeleteIndicator(int index) {
  if (index < 0 || index >= static_cast<int>(Indicators.size()))
    return;
  Indicators.erase(Indicators.begin() + index);
  // Deleting the last indicator, or going down to one in a cross layout, leaves the indicator item
  // without a purpose, so it is taken off the axes.
  RemoveIndicatorItemIfNeeded();
}

void TOlapDefinitionEdit::MoveIndicator(int from, int to) {
  MoveEntry(Indicators, from, to);
}

void TOlapDefinitionEdit::SetComparisonOfAll(int bit, bool on) {
  // Bits 0 to 3 match the comparison flags 1, 2, 4 and 8. Switching bit 2 off uses mask 4, so
  // flags of 5 become 1 and the other comparisons are kept.
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  for (auto &indicator : Indicators)
    indicator->Flags =
        static_cast<std::uint8_t>(on ? indicator->Flags | mask : indicator->Flags & ~mask);
}

// --- Dimensions --------------------------------------------------------------------

std::vector<TOlapDimensionChoice> TOlapDefinitionEdit::DimensionChoices() const {
  std::vector<TOlapDimensionChoice> choices;
  for (const char *word : {OlapIntervalDimensionCaption, "下级单位", "报表期", "历年同期"})
    choices.push_back({word, word});
  // An entry with empty texts separates the groups: special words, unit-list fields, then the
  // fields of the chosen source.
  choices.push_back({});
  if (taskmodel::TReport *units = sources_.front().Report)
    AddFieldChoices(*units, choices);
  if (SourceIndex > 0) {
    choices.push_back({});
    AddFieldChoices(*SourceReport(), choices);
  }
  return choices;
}

std::string TOlapDefinitionEdit::AddDimension(const std::string &expression,
                                              const std::string &caption) {
  for (const auto &dimension : Dimensions)
    if (BareOlapWord(dimension->Name) == BareOlapWord(expression))
      return caption + "已存在!";
  if (static_cast<int>(Dimensions.size()) >= OlapMaxDimensions)
    return OlapDimensionLimitText;
  bool specialListed = false;
  for (const auto &dimension : Dimensions)
    specialListed = specialListed || IsOneOf(dimension->Name, {"下级单位", "报表期", "历年同期"});
  // "下级单位" and "报表期" are accepted only into an empty list. "历年同期" may follow ordinary dimensions,
  // but once any of the three is listed, no further dimension passes this check.
  const bool alone = IsOneOf(expression, {"下级单位", "报表期"});
  if ((alone && !Dimensions.empty()) || (!alone && specialListed))
    return OlapSpecialDimensionText;
  Dimensions.push_back(std::make_unique<TOLAP>(&analysis_, expression, caption));
  ResetLayout();
  return {};
}

std::unique_ptr<TOLAP> TOlapDefinitionEdit::NewIntervalDimension(std::string &refusal) {
  if (static_cast<int>(Dimensions.size()) >= OlapMaxDimensions) {
    refusal = OlapDimensionLimitText;
    return nullptr;
  }
  refusal.clear();
  // The new dimension is not listed yet: it belongs to the caller, with "0" as a starting
  // expression, until TakeIntervalDimension accepts it.
  return std::make_unique<TOLAP>(&analysis_, "0", OlapIntervalDimensionName);
}

bool TOlapDefinitionEdit::TakeIntervalDimension(std::unique_ptr<TOLAP> &dimension) {
  for (const auto &listed : Dimensions)
    if (BareOlapWord(listed->Name) == BareOlapWord(dimension->Name))
      return false;
  Dimensions.push_back(std::move(dimension));
  ResetLayout();
  return true;
}

void TOlapDefinitionEdit::DeleteDimension(int index) {
  if (index < 0 || index >= static_cast<int>(Dimensions.size()))
    return;
  Dimensions.erase(Dimensions.begin() + index);
  // The axis items still point at the erased dimension, so the layout must be rebuilt before
  // anything reads it. Any arrangement made by hand is lost.
  ResetLayout();
}

void TOlapDefinitionEdit::MoveDimension(int from, int to) {
  // Only the owning pointers change places, so the axis items remain valid and the layout looks
  // the same; the number AxisEntry gives each dimension does change.
  MoveEntry(Dimensions, from, to);
}

// --- Layout ------------------------------------------------------------------------

void TOlapDefinitionEdit::ResetLayout() {
  // The starting arrangement has the indicators alone on top and the dimensions on the left in
  // list order, which is not a cross layout.
  Top.assign(1, TOlapAxisItem{true, nullptr});
  Left.clear();
  for (const auto &dimension : Dimensions)
    Left.push_back({false, dimension.get()});
}

void TOlapDefinitionEdit::ReadLayout() {
  std::vector<std::string> top = analysis_.TopAxis, left = analysis_.LeftAxis;
  // Without stored axes, RowIsZb decides which side holds the indicators: set, they go left and
  // the first dimension goes on top.
  if (top.empty() && left.empty()) {
    left = {analysis_.RowIsZb ? "zb" : "olap0"};
    top = {analysis_.RowIsZb ? "olap0" : "zb"};
  }
  const auto read = [this](const std::vector<std::string> &entries,
                           std::vector<TOlapAxisItem> &axis) {
    axis.clear();
    for (const std::string &entry : entries) {
      const std::string lower = rtl::LowerCase(rtl::Trim(entry));
      if (lower == "zb") {
        axis.push_back({true, nullptr});
        continue;
      }
      if (lower.rfind("olap", 0) != 0)
        continue;
      int n = -1;
      // The digits after "olap" index Dimensions, so "olap1" is the second one. Entries with no
      // valid number or beyond the list are dropped, including the "olap0" that WriteBack stores
      // as a placeholder when there are no dimensions.
      if (!rtl::TryDigitsToInt(lower.substr(4), n) || n < 0 ||
          n >= static_cast<int>(Dimensions.size()))
        continue;
      axis.push_back({false, Dimensions[static_cast<std::size_t>(n)].get()});
    }
  };
  read(top, Top);
  read(left, Left);
}

bool TOlapDefinitionEdit::IsCrossLayout() const {
  const auto holds = [](const std::vector<TOlapAxisItem> &axis, bool indicator) {
    return std::any_of(axis.begin(), axis.end(), [indicator](const TOlapAxisItem &item) {
      return item.Indicator == indicator;
    });
  };
  // A layout is cross when one axis mixes the indicator item with dimensions, or when both axes
  // carry dimensions. Top {zb} with Left {olap0, olap1} is not; moving olap1 to the top makes it
  // so.
  return (holds(Left, true) && holds(Left, false)) || (holds(Top, true) && holds(Top, false)) ||
         (holds(Left, false) && holds(Top, false));
}

void TOlapDefinitionEdit::Rotate() {
  std::swap(Top, Left);
}

void TOlapDefinitionEdit::MoveAxisItem(bool fromTop, int from, bool toTop, int to) {
  std::vector<TOlapAxisItem> &source = fromTop ? Top : Left;
  std::vector<TOlapAxisItem> &target = toTop ? Top : Left;
  if (from < 0 || from >= static_cast<int>(source.size()))
    return;
  if (&source == &target) {
    // Within one axis a negative target means the last place, while a target past the end changes
    // nothing. Across axes, both append.
    MoveEntry(source, from, to < 0 ? static_cast<int>(source.size()) - 1 : to);
  } else {
    const TOlapAxisItem item = source[static_cast<std::size_t>(from)];
    source.erase(source.begin() + from);
    if (to < 0 || to > static_cast<int>(target.size()))
      target.push_back(item);
    else
      target.insert(target.begin() + to, item);
  }
  // A single indicator needs an item only outside a cross layout, so it is removed and placed
  // anew. Dragging zb from Top {zb} to Left {olap0} first gives a mixed left axis; the item is
  // removed, the layout is no longer cross, and zb returns to the empty top.
  if (Indicators.size() == 1) {
    RemoveIndicatorItemIfNeeded();
    PlaceIndicatorItem();
  }
}

std::string TOlapDefinitionEdit::PositionText(bool top, int index) {
  // Positions are shown from 1, as rows on top and columns on the left: index 0 gives "第1行" or
  // "第1列".
  return "第" + std::to_string(index + 1) + (top ? "行" : "列");
}

bool TOlapDefinitionEdit::HoldsIndicatorItem() const {
  const auto indicator = [](const TOlapAxisItem &item) { return item.Indicator; };
  return std::any_of(Top.begin(), Top.end(), indicator) ||
         std::any_of(Left.begin(), Left.end(), indicator);
}

void TOlapDefinitionEdit::RemoveIndicatorItemIfNeeded() {
  if (!Indicators.empty() && !(Indicators.size() == 1 && IsCrossLayout()))
    return;
  const auto indicator = [](const TOlapAxisItem &item) { return item.Indicator; };
  std::erase_if(Top, indicator);
  std::erase_if(Left, indicator);
}

void TOlapDefinitionEdit::PlaceIndicatorItem() {
  if (Indicators.empty() || Indicators.size() > 2 || HoldsIndicatorItem())
    return;
  if (Indicators.size() == 1 && IsCrossLayout())
    return;
  // An empty top axis is filled first; otherwise the item goes to the front of the left axis,
  // where it cannot end up between dimensions.
  std::vector<TOlapAxisItem> &axis = Top.empty() ? Top : Left;
  axis.insert(axis.begin(), TOlapAxisItem{true, nullptr});
}

// --- Confirming --------------------------------------------------------------------

std::string TOlapDefinitionEdit::AxisEntry(const TOlapAxisItem &item) const {
  if (item.Indicator)
    return "zb";
  // Matches by object identity, so the number is the dimension's current place in the list,
  // whatever it was when the layout was read.
  for (std::size_t i = 0; i < Dimensions.size(); ++i)
    if (Dimensions[i].get() == item.Dimension)
      return "olap" + std::to_string(i);
  return {};
}

TOlapDefinitionEdit::TConfirm
TOlapDefinitionEdit::Confirm(const std::function<bool(const std::string &question)> &ask) {
  if (Indicators.empty())
    return {false, OlapNoIndicatorText};
  for (std::size_t i = 0; i < Indicators.size(); ++i) {
    // The reference is to the indicator object and not to its slot, so it survives the insertion
    // below.
    TolapZb &rank = *Indicators[i];
    if (!IsRankMethod(rank.CalcMethod))
      continue;
    const bool paired = std::any_of(Indicators.begin(), Indicators.end(), [&rank](const auto &z) {
      return !IsRankMethod(z->CalcMethod) && rtl::SameText(z->zbname, rank.zbname);
    });
    if (paired)
      continue;
    // Declining stops the confirmation before anything is written to the analysis; plain
    // indicators added for earlier ranks stay in the working list.
    if (!ask("排名指标" + rank.ZbCaption + "未找到对应指标!要系统自动添加吗?"))
      return {};
    auto plain = std::make_unique<TolapZb>();
    plain->zbname = rank.zbname;
    plain->ZbCaption = rank.ZbCaption;
    // Repeats, because a caption may end in the rank word more than once.
    while (common::EndsWith(plain->ZbCaption, OlapRankWord))
      plain->ZbCaption = common::StripSuffix(plain->ZbCaption, OlapRankWord);
    Indicators.insert(Indicators.begin() + static_cast<std::ptrdiff_t>(i), std::move(plain));
    // The insertion pushed the rank one place on; this steps onto it so that the loop continues
    // with the entry after it.
    ++i;
  }
  if (!Dimensions.empty()) {
    std::string refusal;
    if (Left.empty())
      refusal = "左轴不能为空";
    // Tested second, so when both axes are empty the message about the top axis is the one
    // returned.
    if (Top.empty())
      refusal = "顶轴不能为空";
    if (!refusal.empty())
      return {false, refusal};
    for (const auto &[axis, name] : {std::pair{&Top, "顶轴"}, std::pair{&Left, "左轴"}})
      for (std::size_t i = 1; i + 1 < axis->size(); ++i)
        if ((*axis)[i].Indicator)
          return {false, std::string(name) + "指标不能在维的中间"};
  }
  WriteBack();
  return {true, {}};
}

void TOlapDefinitionEdit::WriteBack() {
  TOlapAnalyseObj &a = analysis_;
  a.ClearIndicators();
  for (const auto &indicator : Indicators)
    a.AddIndicator(indicator->zbname, indicator->ZbCaption, indicator->CalcMethod)
        .Assign(*indicator);
  a.Title = Title;
  taskmodel::TReport *source = SourceReport();
  a.SourceRptName = source ? source->Name : std::string();
  a.Needxj = Needxj;
  a.Needhj = Needhj;
  a.ishjonTop = !TotalsLast;
  a.AutoNameCell = AutoNameCell;
  a.RowIsZb = RowIsZb;
  a.ZbBiasDispName = ZbBiasName;
  a.fullspan = Fullspan;
  a.zbHoriAlign = static_cast<std::uint8_t>(ZbHoriAlign);

  const bool cross = IsCrossLayout();
  a.TopAxis.clear();
  a.LeftAxis.clear();
  std::vector<TOLAP *> order;
  if (Dimensions.empty()) {
    // With no dimensions an axis can hold nothing but the indicator item, so a non-empty left axis
    // means the indicators are there.
    const bool leftHolds = !Left.empty();
    a.LeftAxis = {leftHolds ? "zb" : "olap0"};
    a.TopAxis = {leftHolds ? "olap0" : "zb"};
  } else {
    for (const TOlapAxisItem &item : Top)
      a.TopAxis.push_back(AxisEntry(item));
    for (const TOlapAxisItem &item : Left)
      a.LeftAxis.push_back(AxisEntry(item));
  }
  // Outside a cross layout the axes decide and override the value copied above: Top {zb} gives
  // false, Top {olap0} with Left {zb} gives true.
  if (!cross)
    a.RowIsZb = a.TopAxis.empty() || a.TopAxis.front() != "zb";
  if (cross || Dimensions.empty()) {
    for (const auto &dimension : Dimensions)
      order.push_back(dimension.get());
  } else {
    // Here one axis holds the dimensions, and its order becomes the order of the stored list. With
    // dimensions A, B and Left showing B, A, the list is written as B, A and LeftAxis is
    // renumbered to olap0, olap1. A cross layout keeps the list order, and its entries refer to it
    // by number.
    const bool onTop = !Top.empty() && !Top.front().Indicator;
    for (const TOlapAxisItem &item : onTop ? Top : Left)
      if (!item.Indicator)
        order.push_back(item.Dimension);
    std::vector<std::string> &rewritten = onTop ? a.TopAxis : a.LeftAxis;
    rewritten.clear();
    for (std::size_t i = 0; i < order.size(); ++i)
      rewritten.push_back("olap" + std::to_string(i));
    if (rewritten.empty())
      rewritten.push_back("olap0");
  }
  // The pointers in order lead to the working copies, not to the analysis's own dimensions, so
  // clearing those first does not invalidate them.
  a.ClearDimensions();
  for (TOLAP *dimension : order) {
    TOLAP &copy = a.AddDimension(dimension->Name, dimension->Caption);
    copy.Assign(*dimension);
    copy.Owner = &a;
  }

  if (AutoNameCell) {
    taskmodel::TTask &task = calc_.Task();
    taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
    for (const auto &indicator : a.Indicators) {
      // A rank shares its expression with a plain indicator, so skipping it lets the plain caption
      // name the cell.
      if (!units || IsRankMethod(indicator->CalcMethod))
        continue;
      taskmodel::TDataCell *cell = units->DataCellByRef(indicator->zbname);
      // The cell must belong to the unit-list report itself, and the report is marked as changed
      // only when the name really differs.
      if (cell && cell->Report() == static_cast<taskmodel::IDataCellReport *>(units) &&
          cell->DetailName != indicator->ZbCaption) {
        cell->DetailName = indicator->ZbCaption;
        units->DefinitionChanged = true;
      }
    }
  }
}

} // namespace analysis
