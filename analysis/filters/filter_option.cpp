/*
 * Turns an analysis option's choices of periods, units, unit types and rows into stored text and
 * back, and expands the period choice into period codes. Enumerations travel as words: the word
 * tables are indexed by the enum values, so writing looks up by index and reading searches for the
 * index. Two stored forms carry the same choices, one nested name=value text and one set of dotted
 * lines, and a new field has to be added to the writer and reader of both. A period choice first
 * produces candidate codes, through the special spans where needed, and then keeps those found in
 * the task's period list. Comparison and display work on the choice itself and need no period
 * list.
 */
#include "analysis/filters/filter_option.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "analysis/sheets/report_utils.h"
#include "common/text/text_escapes.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/period_codes.h"

namespace analysis {

namespace {

// The position of a word is its enum value, so the order must follow the bs constants. bsNone (4)
// lies one past the end and has no word.
constexpr std::array<const char *, 4> kSelectWords = {"bsAlwaysCurrent", "bsAllBBQ", "bsFixBBQ",
                                                      "bsCustomBBQ"};
// Stored spellings are part of the format: correcting "cbFromtoCurent" here would make existing
// texts read as cbNone.
constexpr std::array<const char *, 4> kCustomWords = {"cbFromtoCurent", "cbSpecial", "cbFromto",
                                                      "cbSameBBQ"};
constexpr std::array<const char *, 10> kSpecialWords = {
    "sbThisYear",      "sbThisMonth",    "sbThisQuarter",    "sbPreBbq",        "sbPreQuarter",
    "sbFirstHalfYear", "sbLastHalfYear", "sbFirstHalfMonth", "sbLastHalfMonth", "sbThis10days"};
// Runs parallel to kSpecialWords: entry 3 is "上期" because sbPreBbq is 3. Both tables must be
// extended together.
constexpr std::array<const char *, 10> kSpecialDisplay = {
    "本年度", "本月", "本季度", "上期", "上季度", "上半年", "下半年", "上半月", "下半月", "本旬"};
constexpr std::array<const char *, 5> kRangeWords = {
    "brAllBBH", "brSelected", "brSubNodesOfCurrentNode", "brAllsubNodesofCurrentNode",
    "brDirectNodeofRoot"};
constexpr std::array<const char *, 5> kRangeDisplay = {
    "全部报表户", "选择的报表户", "当前节点直接下级", "当前节点全部下级", "根节点直接下级"};
constexpr std::array<const char *, 3> kTypeWords = {"boBasicUser", "boHzUser", "BoAllUser"};
constexpr std::array<const char *, 3> kTypeDisplay = {"基本户", "汇总户", "全部"};
constexpr std::array<const char *, 3> kPlanarWords = {"poSingle", "poSum", "poAll"};
constexpr std::array<const char *, 3> kPlanarDisplay = {"基本数据", "合计数据", "全部"};

// Gives the table position of an exactly matching word, case included, or -1. An empty text also
// gives -1, since no table holds an empty word, so a missing item and an unknown word are treated
// alike.
template <std::size_t N>
int WordIndex(const std::array<const char *, N> &words, std::string_view w) {
  for (std::size_t i = 0; i < N; ++i)
    if (w == words[i])
      return static_cast<int>(i);
  return -1;
}

// An index outside the table gives an empty text. That lets a "none" value survive the dotted
// lines: cbNone (4) is written as "bbq.custom=", and the empty word is read back as cbNone.
template <std::size_t N> std::string WordAt(const std::array<const char *, N> &words, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < N ? words[static_cast<std::size_t>(i)] : "";
}

// The word read into the field; an unknown word leaves it.
template <std::size_t N>
void ReadWord(const std::array<const char *, N> &words, std::string_view word,
              std::uint8_t &field) {
  if (const int i = WordIndex(words, word); i >= 0)
    field = static_cast<std::uint8_t>(i);
}

std::vector<std::string> SplitList(std::string_view text, char sep) {
  std::vector<std::string> out;
  // Without this check an empty text would give one empty item, and a fixed choice without periods
  // would load as a list holding one empty code.
  if (text.empty())
    return out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    // Empty items between separators are kept: "a,,b" gives three items, the second one empty.
    out.emplace_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
    if (at == std::string_view::npos)
      break;
    start = at + 1;
  }
  return out;
}

std::string JoinList(const std::vector<std::string> &items, std::string_view sep) {
  std::string out;
  for (const std::string &item : items) {
    if (!out.empty())
      out += sep;
    out += item;
  }
  return out;
}

// The codes of `kind` inside the coarser period `code` of `coarse`.
std::vector<std::string> Within(int coarse, const std::string &code, int kind) {
  // The helpers below report failure as an empty code. Stopping here lets callers chain them
  // without checking each step.
  if (code.empty())
    return {};
  // A period of the wanted kind is its own expansion, for example "this month" in a monthly task.
  if (coarse == kind)
    return {code};
  // A span cannot be listed in periods that are not finer than itself, so "this month" in a yearly
  // task gives nothing.
  if (!taskmodel::IsFinerKind(coarse, kind))
    return {};
  rtl::TStringList list;
  taskmodel::ExpandBbqToFinerKind(coarse, kind, code, list);
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i)
    out.push_back(list[i]);
  return out;
}

std::string CoarserOf(int kind, int coarse, const std::string &code) {
  return kind == coarse ? code : taskmodel::BbqToCoarserKind(kind, coarse, code);
}

// Turns the success flag of MakeBbq into the empty-code convention that Within understands.
std::string MadeBbq(int kind, int year, int part, int sub) {
  std::string code;
  return taskmodel::MakeBbq(kind, year, part, sub, code) ? code : std::string();
}

} // namespace

// Takes a copy of the task's kind, current period and list, so later changes to the task do not
// reach an environment already made.
TPeriodEnv PeriodEnvOf(const taskmodel::TTask &task) {
  TPeriodEnv env;
  env.Kind = task.BbqKind;
  env.Current = task.Context().CurrentBbq;
  for (int i = 0; i < task.BbqList.Count(); ++i)
    env.List.push_back(task.BbqList[i]);
  return env;
}

// Most spans work in two steps: find the coarser period that holds the current one, then expand it
// back into `kind`. In a monthly task standing in May, sbThisQuarter goes to the second quarter
// and returns April, May and June.
std::vector<std::string> SpecialSpanPeriods(int kind, const std::string &current,
                                            std::uint8_t span) {
  using namespace taskmodel;
  int year = -1, part = -1, sub = -1;
  // Also serves as the validity check: a current period that does not fit the kind ends here with
  // no periods.
  if (!SplitBbq(current, kind, year, part, sub))
    return {};
  switch (span) {
  case sbThisYear:
    return Within(Pro_Type_year, CoarserOf(kind, Pro_Type_year, current), kind);
  case sbThisMonth:
    return Within(Pro_Type_month, CoarserOf(kind, Pro_Type_month, current), kind);
  case sbThisQuarter:
    return Within(Pro_Type_quarter, CoarserOf(kind, Pro_Type_quarter, current), kind);
  case sbPreBbq: {
    std::string before = BbqShiftBack(current, kind, 1);
    return before.empty() ? std::vector<std::string>{} : std::vector<std::string>{before};
  }
  // The step back is taken on the quarter, not on the current period. From May it goes to the
  // second quarter, then the first, and expands to January through March.
  case sbPreQuarter: {
    const std::string quarter = CoarserOf(kind, Pro_Type_quarter, current);
    return Within(Pro_Type_quarter, BbqShiftBack(quarter, Pro_Type_quarter, 1), kind);
  }
  // The span picks the half, not the current period: in May, sbLastHalfYear still means July to
  // December of the same year.
  case sbFirstHalfYear:
  case sbLastHalfYear:
    return Within(Pro_Type_HalfYear,
                  MadeBbq(Pro_Type_HalfYear, year, span == sbFirstHalfYear ? 1 : 2, 0), kind);
  case sbFirstHalfMonth:
  // The current code may be finer than a month, so it is first raised to its month. Splitting that
  // month gives the year and month from which the half, 1 or 2, is built.
  case sbLastHalfMonth: {
    const std::string month = CoarserOf(kind, Pro_Type_month, current);
    int y = -1, m = -1, s = -1;
    if (!SplitBbq(month, Pro_Type_month, y, m, s))
      return {};
    return Within(Pro_Type_HalfMonth,
                  MadeBbq(Pro_Type_HalfMonth, y, m, span == sbFirstHalfMonth ? 1 : 2), kind);
  }
  case sbThis10days:
    return Within(Pro_Type_10Days, CoarserOf(kind, Pro_Type_10Days, current), kind);
  // sbNone, or a value outside the enum, selects no periods.
  default:
    return {};
  }
}

// --- Period choice ---------------------------------------------------------------------

void TBBQOption::SaveToText(std::string &text) const {
  // A choice read as "none" is written as the current period: the
  // nearest choice a reader knows.
  taskmodel::SetKeyValue(text, "BBQSelectOption",
                         SelectOption < kSelectWords.size() ? kSelectWords[SelectOption]
                                                            : kSelectWords[bsAlwaysCurrent]);
  // Only the parameters of the active choice are written; values left over from another choice do
  // not reach the text.
  if (SelectOption == bsFixBBQ)
    taskmodel::SetKeyValue(text, "BBQS", JoinList(FixedPeriods, ","));
  if (SelectOption == bsCustomBBQ) {
    taskmodel::SetKeyValue(text, "CustomBBQOption", WordAt(kCustomWords, CustomOption));
    taskmodel::SetKeyValue(text, "SpecialBBQption", WordAt(kSpecialWords, SpecialOption));
    taskmodel::SetKeyInt(text, "PreBBQi", PreBBQi);
    taskmodel::SetKeyValue(text, "FromBBQ", FromBBQ);
    taskmodel::SetKeyValue(text, "ToBBQ", ToBBQ);
  }
}

void TBBQOption::LoadFromText(std::string_view text) {
  // A missing or unknown word becomes bsNone, for which PeriodList returns nothing, instead of
  // silently selecting some periods.
  const int select = WordIndex(kSelectWords, taskmodel::GetKeyValue(text, "BBQSelectOption"));
  SelectOption = static_cast<std::uint8_t>(select < 0 ? int(bsNone) : select);
  // Parameters are read only for the choice they belong to. Those of other choices keep their
  // earlier values, which PeriodList and SameAs ignore.
  if (SelectOption == bsFixBBQ)
    FixedPeriods = SplitList(taskmodel::GetKeyValue(text, "BBQS"), ',');
  if (SelectOption == bsCustomBBQ) {
    const int custom = WordIndex(kCustomWords, taskmodel::GetKeyValue(text, "CustomBBQOption"));
    CustomOption = static_cast<std::uint8_t>(custom < 0 ? int(cbNone) : custom);
    const int special = WordIndex(kSpecialWords, taskmodel::GetKeyValue(text, "SpecialBBQption"));
    SpecialOption = static_cast<std::uint8_t>(special < 0 ? int(sbNone) : special);
    // Text that is not a number counts as one period back, which differs from the field's initial
    // value of 0.
    PreBBQi = rtl::StrToRoundedIntDef(taskmodel::GetKeyValue(text, "PreBBQi"), 1);
    FromBBQ = taskmodel::GetKeyValue(text, "FromBBQ");
    ToBBQ = taskmodel::GetKeyValue(text, "ToBBQ");
  }
}

// Works in two stages: the switch collects candidate codes, then the loop at the end drops those
// the task's list does not hold. Even the current period disappears when it is not in env.List.
std::vector<std::string> TBBQOption::PeriodList(const TPeriodEnv &env) const {
  std::vector<std::string> codes;
  switch (SelectOption) {
  case bsAlwaysCurrent:
    codes.push_back(env.Current);
    break;
  case bsAllBBQ:
    codes = env.List;
    break;
  case bsFixBBQ:
    codes = FixedPeriods;
    break;
  case bsCustomBBQ:
    switch (CustomOption) {
    case cbFromtoCurent:
      // Counts down so that the oldest period comes first: PreBBQi = 2 gives n = 2, 1, 0, up to
      // three codes. Shifts that yield no code are skipped, and a negative PreBBQi gives no
      // periods.
      for (int n = PreBBQi; n >= 0; --n)
        if (std::string code = taskmodel::BbqShiftBack(env.Current, env.Kind, n); !code.empty())
          codes.push_back(std::move(code));
      break;
    case cbSpecial:
      codes = SpecialSpanPeriods(env.Kind, env.Current, SpecialOption);
      break;
    case cbFromto:
      // The ends are compared as text, which relies on codes of one kind sorting by time; both
      // must therefore be valid for env.Kind. Equal ends give one period, reversed ends none.
      if (!(ToBBQ < FromBBQ) && taskmodel::IsValidBbq(FromBBQ, env.Kind) &&
          taskmodel::IsValidBbq(ToBBQ, env.Kind)) {
        // Bounded by the span itself: each step moves one period on.
        for (std::string code = FromBBQ; !code.empty() && code <= ToBBQ;
             code = taskmodel::BbqAfter(code, env.Kind, 1))
          codes.push_back(code);
      }
      break;
    case cbSameBBQ:
      codes = SamePeriodEachYear(env);
      break;
    default:
      break;
    }
    break;
  default:
    break;
  }
  // Keeps the order of the candidates, not that of env.List, and keeps repeated codes. Each code
  // is moved only after it has been found.
  std::vector<std::string> known;
  for (std::string &code : codes)
    if (std::find(env.List.begin(), env.List.end(), code) != env.List.end())
      known.push_back(std::move(code));
  return known;
}

// Describes the choice as stored, without the task's list, so it can name periods that PeriodList
// would drop.
std::string TBBQOption::DisplayText(int kind) const {
  switch (SelectOption) {
  case bsAlwaysCurrent:
    return "当前报表期";
  case bsAllBBQ:
    return "所有报表期";
  // Only the first period is named: with periods A, B and C the text is "指定报表期:", the caption of
  // A, then "...等". An empty list leaves the bare label.
  case bsFixBBQ: {
    std::string text = "指定报表期";
    if (!FixedPeriods.empty())
      text += ":" + taskmodel::BbqCaption(FixedPeriods.front(), kind);
    if (FixedPeriods.size() > 1)
      text += "...等";
    return text;
  }
  case bsCustomBBQ:
    switch (CustomOption) {
    case cbFromtoCurent:
      return "从上" + std::to_string(PreBBQi) + "期到如今";
    case cbSpecial:
      return WordAt(kSpecialDisplay, SpecialOption);
    case cbFromto:
      return "从" + taskmodel::BbqCaption(FromBBQ, kind) + "到" +
             taskmodel::BbqCaption(ToBBQ, kind);
    // cbSameBBQ and cbNone have no display text here.
    default:
      return std::string();
    }
  default:
    return std::string();
  }
}

// Compares only the fields the active choice uses, so leftovers of an earlier choice do not make
// two options differ.
bool TBBQOption::SameAs(const TBBQOption &other) const {
  if (SelectOption != other.SelectOption)
    return false;
  if (SelectOption == bsFixBBQ) {
    // Sorted copies make the order of picking irrelevant, while the stored lists stay as they are.
    // Repeats still count: A, A, B differs from A, B.
    std::vector<std::string> a = FixedPeriods, b = other.FixedPeriods;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
  }
  // The current period, all periods and "none" have no parameters, so equal choices are enough.
  if (SelectOption != bsCustomBBQ)
    return true;
  if (CustomOption != other.CustomOption)
    return false;
  switch (CustomOption) {
  case cbFromtoCurent:
    return PreBBQi == other.PreBBQi;
  case cbSpecial:
    return SpecialOption == other.SpecialOption;
  case cbFromto:
    return FromBBQ == other.FromBBQ && ToBBQ == other.ToBBQ;
  default:
    return true;
  }
}

// --- Whole option ----------------------------------------------------------------------

void TFilterOption::Reset() {
  // A fresh object also clears the fixed periods and range ends, which loading a different choice
  // would leave in place.
  BBQOption = TBBQOption();
  FilterName.clear();
  FilterExp = taskmodel::TExp();
  BBhRange = brAllBBH;
  BtypeOption = boBasicUser;
  PlanarOption = poSingle;
}

// Assign copies through this text and LoadFromText, so a field that is not written here is not
// copied either. A period choice of bsNone arrives in the copy as bsAlwaysCurrent.
std::string TFilterOption::SaveToText() const {
  std::string text;
  std::string periods;
  // The period items are gathered in their own text and stored as a single value, which keeps
  // their names apart from the outer ones. The filter's name and condition are nested the same way
  // below.
  BBQOption.SaveToText(periods);
  taskmodel::SetKeyValue(text, "BBQOption", periods);
  std::string filter;
  taskmodel::SetKeyValue(filter, "name", FilterName);
  taskmodel::SetKeyExpPair(filter, "exp", FilterExp);
  taskmodel::SetKeyValue(text, "Filter", filter);
  taskmodel::SetKeyValue(text, "BBhRange", WordAt(kRangeWords, BBhRange));
  taskmodel::SetKeyValue(text, "BtypeOption", WordAt(kTypeWords, BtypeOption));
  taskmodel::SetKeyValue(text, "PlanarOption", WordAt(kPlanarWords, PlanarOption));
  taskmodel::SetKeyBool(text, "IncludeMultiRow", IncludeMultiRow);
  return text;
}

void TFilterOption::LoadFromText(const std::string &text) {
  BBQOption.LoadFromText(taskmodel::GetKeyValue(text, "BBQOption"));
  const std::string filter = taskmodel::GetKeyValue(text, "Filter");
  FilterName = taskmodel::GetKeyValue(filter, "name");
  FilterExp = taskmodel::GetKeyExpPair(filter, "exp");
  // An unknown word keeps the present value, so the result depends on what the option held before;
  // a newly made option falls back to its defaults.
  ReadWord(kRangeWords, taskmodel::GetKeyValue(text, "BBhRange"), BBhRange);
  ReadWord(kTypeWords, taskmodel::GetKeyValue(text, "BtypeOption"), BtypeOption);
  ReadWord(kPlanarWords, taskmodel::GetKeyValue(text, "PlanarOption"), PlanarOption);
  IncludeMultiRow = taskmodel::GetKeyBool(text, "IncludeMultiRow", false);
}

// The text definition's lines: the same words under dotted names, the
// condition escaped onto its line.
std::string TFilterOption::SaveToOptionLines() const {
  std::vector<std::string> lines;
  auto add = [&lines](const std::string &name, const std::string &value) {
    lines.push_back(name + "=" + value);
  };
  const TBBQOption &b = BBQOption;
  // Same fallback as in TBBQOption::SaveToText: bsNone (4) is written with the word at index 0,
  // bsAlwaysCurrent.
  add("bbq.option", WordAt(kSelectWords, b.SelectOption < 4 ? b.SelectOption : 0));
  if (b.SelectOption == bsFixBBQ)
    add("bbq.bbqs", JoinList(b.FixedPeriods, ","));
  if (b.SelectOption == bsCustomBBQ) {
    add("bbq.custom", WordAt(kCustomWords, b.CustomOption));
    add("bbq.special", WordAt(kSpecialWords, b.SpecialOption));
    add("bbq.pre", std::to_string(b.PreBBQi));
    add("bbq.from", b.FromBBQ);
    add("bbq.to", b.ToBBQ);
  }
  // An empty name or condition gets no line; the reader takes a missing line as empty, so nothing
  // is lost. Escaping keeps a line break inside the value from splitting the line.
  if (!FilterName.empty())
    add("filter.name", common::EscapeText(FilterName));
  if (!FilterExp.zzexp.empty())
    add("filter.exp", common::EscapeText(FilterExp.zzexp));
  add("bbh.range", WordAt(kRangeWords, BBhRange));
  add("btype.option", WordAt(kTypeWords, BtypeOption));
  add("planar.option", WordAt(kPlanarWords, PlanarOption));
  add("planar.multirow", IncludeMultiRow ? "true" : "false");
  // The separator stands between lines only, so the text does not end in a line break.
  return JoinList(lines, "\r\n");
}

// Collects all lines by name first, so their order does not matter and the last line wins when a
// name repeats.
void TFilterOption::LoadFromOptionLines(const std::string &text) {
  std::map<std::string, std::string> items;
  for (std::string line : SplitList(text, '\n')) {
    // Splitting at "\n" leaves the "\r" of a "\r\n" ending, which would otherwise become part of
    // the value and stop words from matching.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Cuts at the first "=", so a condition may contain more of them: "filter.exp=a=b" gives the
    // value "a=b". Lines without "=" are ignored.
    if (const std::size_t eq = line.find('='); eq != std::string::npos)
      items[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // A missing name gives an empty text, which the code below turns into "none", a default, or an
  // unchanged field.
  auto item = [&items](const char *name) {
    auto it = items.find(name);
    return it == items.end() ? std::string() : it->second;
  };
  TBBQOption &b = BBQOption;
  const int select = WordIndex(kSelectWords, item("bbq.option"));
  b.SelectOption = static_cast<std::uint8_t>(select < 0 ? int(bsNone) : select);
  if (b.SelectOption == bsFixBBQ)
    b.FixedPeriods = SplitList(item("bbq.bbqs"), ',');
  if (b.SelectOption == bsCustomBBQ) {
    const int custom = WordIndex(kCustomWords, item("bbq.custom"));
    b.CustomOption = static_cast<std::uint8_t>(custom < 0 ? int(cbNone) : custom);
    const int special = WordIndex(kSpecialWords, item("bbq.special"));
    b.SpecialOption = static_cast<std::uint8_t>(special < 0 ? int(sbNone) : special);
    b.PreBBQi = rtl::StrToRoundedIntDef(item("bbq.pre"), 1);
    b.FromBBQ = item("bbq.from");
    b.ToBBQ = item("bbq.to");
  }
  // Assigned even when the line is absent, so loading clears an earlier name; the condition on the
  // next line behaves the same.
  FilterName = common::UnescapeText(item("filter.name"));
  FilterExp = taskmodel::TExp{common::UnescapeText(item("filter.exp")), std::string()};
  ReadWord(kRangeWords, item("bbh.range"), BBhRange);
  ReadWord(kTypeWords, item("btype.option"), BtypeOption);
  ReadWord(kPlanarWords, item("planar.option"), PlanarOption);
  // Exactly "true" switches it on; a missing line or any other spelling means false.
  IncludeMultiRow = item("planar.multirow") == "true";
}

std::string TFilterOption::BbqOptionText(const TPeriodEnv &env) const {
  const std::vector<std::string> periods = PeriodList(env);
  if (periods.empty())
    return std::string();
  if (periods.size() == 1)
    return taskmodel::BbqCaption(periods.front(), env.Kind);
  // First and last follow the order of the choice, so fixed periods stored out of order show that
  // way, and gaps between them are not visible.
  return taskmodel::BbqCaption(periods.front(), env.Kind) + "--" +
         taskmodel::BbqCaption(periods.back(), env.Kind);
}

std::string TFilterOption::RangeText() const {
  return RangeDisplayWord(BBhRange);
}
std::string TFilterOption::UnitTypeText() const {
  return UnitTypeDisplayWord(BtypeOption);
}
std::string TFilterOption::PlanarText() const {
  return WordAt(kPlanarDisplay, PlanarOption);
}

// The filter's name is left out: two options with the same condition text but different names
// count as equal.
bool TFilterOption::SameAs(const TFilterOption &other, bool sourceIsPlanar) const {
  if (!BBQOption.SameAs(other.BBQOption) || FilterExp.zzexp != other.FilterExp.zzexp ||
      BBhRange != other.BBhRange || BtypeOption != other.BtypeOption)
    return false;
  return !sourceIsPlanar ||
         (PlanarOption == other.PlanarOption && IncludeMultiRow == other.IncludeMultiRow);
}

std::string RangeWord(std::uint8_t range) {
  return WordAt(kRangeWords, range);
}
std::string RangeDisplayWord(std::uint8_t range) {
  return WordAt(kRangeDisplay, range);
}
std::string UnitTypeDisplayWord(std::uint8_t type) {
  return WordAt(kTypeDisplay, type);
}

void InstallFilterOptions() {
  // The factory makes a separate option for each analysis object. The option keeps only a plain
  // pointer to that object and does not own it.
  taskmodel::RegisterAnalysisFilterFactory(
      [](taskmodel::TanalyseObj &object) { return std::make_unique<TFilterOption>(&object); });
}

} // namespace analysis
