// System macros of label texts and formulas ("%YEAR%", "%DWMC%", ...) and
// the resolution of names used in labels: cells, calculated items, macros.
#include "taskmodel/context/task_context.h"

#include <algorithm>
#include <array>

#include "platform/rtl/text_case.h"
#include "taskmodel/text/period_codes.h"

namespace taskmodel {

namespace {

constexpr std::array<const char *, 11> kChineseNumerals = {"零", "一", "二", "三", "四", "五",
                                                           "六", "七", "八", "九", "十"};

// 0-99 as an all-digits text; -1 otherwise.
int MacroNumber(std::string_view digits) {
  // The two-digit limit keeps the result at 99 or below, so the sum cannot overflow, and a longer
  // code counts as no number.
  if (digits.empty() || digits.size() > 2)
    return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// 0-10 as one numeral; the digits as they are otherwise.
std::string SmallNumeral(std::string_view digits) {
  const int n = MacroNumber(digits);
  // The -1 of MacroNumber has to be ruled out before the cast, which would turn it into a huge
  // index.
  return n >= 0 && n <= 10 ? kChineseNumerals[static_cast<std::size_t>(n)] : std::string(digits);
}

std::string MonthNumeral(std::string_view digits) {
  const int n = MacroNumber(digits);
  // 11 and 12 are ten followed by the unit: "12" gives "十" and then entry 2, "二". The other
  // months, "10" and "00" included, go through SmallNumeral.
  if (n == 11 || n == 12)
    return std::string(kChineseNumerals[10]) + kChineseNumerals[static_cast<std::size_t>(n - 10)];
  return SmallNumeral(digits);
}

std::string DayNumeral(std::string_view digits) {
  const int n = MacroNumber(digits);
  if (n < 1 || n > 31)
    return std::string(digits);
  if (n <= 10)
    return kChineseNumerals[static_cast<std::size_t>(n)];
  // From 10 to 19 the ten stands without a leading "一", and a zero unit is dropped: 15 gives "十五",
  // 20 gives "二十", 31 gives "三十一".
  const std::string tens = n < 20 ? "" : kChineseNumerals[static_cast<std::size_t>(n / 10)];
  const std::string units = n % 10 == 0 ? "" : kChineseNumerals[static_cast<std::size_t>(n % 10)];
  return tens + kChineseNumerals[10] + units;
}

// Each digit as a numeral, "0" as "〇"; the first character that is no
// digit ends the conversion and the rest stays as it is.
std::string YearNumerals(std::string_view year) {
  std::string out;
  std::size_t i = 0;
  // "2024" gives "二〇二四". The zero is set here because entry 0 of the table is "零", the form used
  // for single numbers.
  for (; i < year.size() && year[i] >= '0' && year[i] <= '9'; ++i)
    out += year[i] == '0' ? "〇" : kChineseNumerals[static_cast<std::size_t>(year[i] - '0')];
  out.append(year.substr(i));
  return out;
}

// Indexed by the five-day code less one, so code "03" reads entry 2, "11日-15日".
constexpr std::array<const char *, 6> kFiveDayTexts = {"1日-5日",   "6日-10日",  "11日-15日",
                                                       "16日-20日", "21日-25日", "26日-月末"};

bool HasLowerCase(std::string_view token) {
  for (char c : token)
    if (c >= 'a' && c <= 'z')
      return true;
  return false;
}

// The macro a token stands for under the period kind.
std::string MacroOfToken(const std::string &upper, int kind) {
  if (upper == "DM" || upper == "DWDM" || upper == "ID")
    return "USERID";
  if (upper == "MC" || upper == "DWMC" || upper == "NAME")
    return "USERNAME";
  // Under this kind any token but the two unit macros, even an unknown one, reads as BBQ, so none
  // of the period parts below is reached.
  if (kind == Pro_Type_Anny)
    return upper == "USERID" || upper == "USERNAME" ? upper : "BBQ";
  if (upper == "T1")
    return "YEAR";
  // T1, T2 and T3 name the parts of the period code by position, so one label text serves several
  // period kinds. A kind without such a part gets the token back unchanged.
  if (upper == "T2") {
    if (IsMonthPartKind(kind))
      return "MONTH";
    return kind == Pro_Type_quarter ? "JIDU" : kind == Pro_Type_HalfYear ? "HALFYEAR" : upper;
  }
  if (upper == "T3") {
    switch (kind) {
    case Pro_Type_HalfMonth:
      return "HALFMONTH";
    case Pro_Type_10Days:
      return "XUN";
    case Pro_Type_Week:
      return "WEEK";
    case Pro_Type_Day:
      return "DAY";
    case Pro_Type_5Days:
      return "5DAY";
    default:
      return upper;
    }
  }
  return upper;
}

// Kept apart from the name lookup because the two failures differ: a known macro that does not fit
// the period kind expands to nothing, while an unknown name stays in the text.
bool MacroApplies(const std::string &macro, int kind) {
  if (macro == "YEAR")
    return kind != Pro_Type_Anny;
  if (macro == "HALFYEAR")
    return kind == Pro_Type_HalfYear;
  if (macro == "JIDU")
    return kind == Pro_Type_quarter;
  if (macro == "MONTH")
    return IsMonthPartKind(kind);
  if (macro == "HALFMONTH")
    return kind == Pro_Type_HalfMonth;
  if (macro == "XUN")
    return kind == Pro_Type_10Days;
  if (macro == "WEEK")
    return kind == Pro_Type_Week;
  if (macro == "DAY")
    return kind == Pro_Type_Day;
  if (macro == "5DAY")
    return kind == Pro_Type_5Days;
  // Names that are not tied to one period kind, such as USERID or BBQ, apply everywhere.
  return true;
}

} // namespace

std::string TTaskContext::SystemMacroValue(std::string_view cellAbbq,
                                           std::string_view token) const {
  std::string name(token);
  // Accepts the name with or without its percent signs: "%YEAR%" becomes "YEAR", while a bare
  // "YEAR" stays as it is.
  if (name.size() > 2 && name[0] == '%')
    name = name.substr(1, name.size() - 2);
  // The case of the token chooses the form, so it must be read before UpperCase removes it. For
  // 2024, "YEAR" gives "二〇二四" and "year" gives "2024"; one lower-case letter is enough for digits.
  const bool upper = !HasLowerCase(name);
  const int kind = host_.BbqKind();
  const std::string macro = MacroOfToken(rtl::UpperCase(name), kind);
  if (std::find(ReservedNames.begin(), ReservedNames.end(), macro) == ReservedNames.end())
    return "%" + name + "%";
  if (!MacroApplies(macro, kind))
    return {};

  const std::string_view bbq = CurrentBbq;
  const std::string_view yyyy = bbq.substr(0, std::min<std::size_t>(4, bbq.size()));
  // The size tests matter because substr throws when it starts past the end. "202403" gives
  // "2024", "03" and an empty third part.
  const std::string_view mm = bbq.size() > 4 ? bbq.substr(4, 2) : std::string_view();
  const std::string_view nn = bbq.size() > 6 ? bbq.substr(6, 2) : std::string_view();
  const IUnitTable *table = UnitTable();
  // Without a unit table the record macros read as empty text.
  const auto recordField = [&](const char *field) {
    return table ? table->FieldText(field) : std::string();
  };

  if (macro == "YEAR")
    return upper ? YearNumerals(yyyy) : std::string(yyyy);
  if (macro == "HALFYEAR")
    return mm == "01" ? "上" : "下";
  if (macro == "JIDU")
    return upper ? SmallNumeral(mm) : std::string(mm);
  if (macro == "MONTH")
    return upper ? MonthNumeral(mm) : std::string(mm);
  if (macro == "HALFMONTH")
    return nn == "01" ? "上" : "下";
  if (macro == "XUN")
    return nn == "01" ? "上" : nn == "02" ? "中" : "下";
  if (macro == "WEEK")
    return upper ? SmallNumeral(nn) : std::string(nn);
  if (macro == "DAY")
    return upper ? DayNumeral(nn) : std::string(nn);
  if (macro == "USERNAME")
    return ValuesInCells ? CurrentUnitName() : recordField(UnitNameField);
  if (macro == "USERID")
    return ValuesInCells ? CurrentUnitId : recordField(UnitIdField);
  if (macro == "5DAY") {
    const int n = MacroNumber(nn);
    // A code outside 1 to 6 is shown as it is, which also keeps the index inside the table.
    return n >= 1 && n <= 6 ? kFiveDayTexts[static_cast<std::size_t>(n - 1)] : std::string(nn);
  }
  if (macro == "ABBQ")
    return std::string(cellAbbq);
  std::string code = ValuesInCells ? CurrentBbq : recordField(BbqField);
  // Drops one leading zero and no more, so "0103" becomes "103".
  if (!code.empty() && code[0] == '0')
    code.erase(0, 1);
  return code;
}

// The order of the lookups sets the precedence: a cell of the report hides a calculated item of
// the same name, and both hide a system macro.
std::string TTaskContext::ResolveReference(IContextReport &report, std::string_view cellAbbq,
                                           std::string_view name) {
  if (std::optional<std::string> text = report.CellReferenceText(name))
    return *text;
  if (std::optional<std::string> compiled = host_.CalcItemCompiled(name)) {
    IContextReport *unitReport = UnitReport();
    // A calculated item that cannot be evaluated yields empty text; its name is not tried as a
    // macro afterwards.
    if (!engine_ || !unitReport || compiled->empty())
      return {};
    // Evaluation runs on the unit report, even when the name was looked up for another report.
    const std::string result = engine_->Evaluate(*unitReport, *compiled);
    // The first byte of the compiled formula is handed on as the type letter, which needs the test
    // for empty text above.
    return engine_->FormatResult(*unitReport, (*compiled)[0], result);
  }
  return SystemMacroValue(cellAbbq, name);
}

std::string TTaskContext::ResolveUnitReportReference(std::string_view cellAbbq,
                                                     std::string_view name) {
  IContextReport *report = UnitReport();
  // Without a unit report there are no cells to look up, and only the system macros can still
  // resolve.
  return report ? ResolveReference(*report, cellAbbq, name) : SystemMacroValue(cellAbbq, name);
}

std::string TTaskContext::ExpandLabelMacros(std::string_view text, std::string_view cellAbbq) {
  std::string out(text);
  if (out.find('%') == std::string::npos)
    return out;
  static constexpr std::string_view kPeriodTitle = "%t1%年%t2%月";
  // The year-month phrase is replaced as a whole by the title of the selection. This has to come
  // before the general loop, which would expand its two macros one by one.
  if (IsSelectiveSumView()) {
    const std::string lower = rtl::LowerCase(out);
    if (lower.find(kPeriodTitle) != std::string::npos) {
      const std::string title = SelectiveSumTitle();
      out.clear();
      std::size_t from = 0;
      for (std::size_t at; (at = lower.find(kPeriodTitle, from)) != std::string::npos;
           from = at + kPeriodTitle.size())
        out += lower.substr(from, at - from) + title;
      out += lower.substr(from);
    }
  }
  // Each pass replaces one name together with both its percent signs.
  for (std::size_t open = out.find('%'); open != std::string::npos; open = out.find('%', open)) {
    const std::size_t close = out.find('%', open + 1);
    // A percent sign without a partner ends the loop and stays in the text, as in "100%".
    if (close == std::string::npos)
      break;
    const std::string name = out.substr(open + 1, close - open - 1);
    const std::string value = ResolveUnitReportReference(cellAbbq, name);
    out.replace(open, close - open + 1, value);
    // Continues behind the inserted value. A value that itself holds percent signs, such as an
    // unknown name handed back as "%name%", would otherwise be expanded again without end.
    open += value.size();
  }
  return out;
}

} // namespace taskmodel
