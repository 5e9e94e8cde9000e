/*
 * Writes task options into name=value texts, reads the visibility conditions back, and labels and
 * checks period codes. The writers change the caller's text in place through setters that append
 * new names, so in a fresh text the order of calls is the order of the entries. WriteUnitIdAudits
 * and WritePrintLayout go through the SetOptionLine family, which fixes CR LF and "=" as
 * separators; section lists and visibility conditions use SetParamValue instead. FormatBbqLabel
 * and CheckBbqForKind both cut an 8-byte code into pieces of 4, 2 and 2 and then branch on the
 * kind. No state is kept between calls.
 */
#include "taskmodel/text/task_option_texts.h"

#include <algorithm>

#include "common/text/name_value_text.h"
#include "common/text/numeral_text.h"
#include "common/text/text_escapes.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/text/period_codes.h"

namespace taskmodel {

namespace {

constexpr std::string_view kOptionLineSep = "\r\n";

// Index i follows VisibilityKeys: i / 2 picks the pair, an even i its zz text and an odd one its
// hz text. So 5 gives CellEdit.hzexp, which matches "celledit.hz". There is no range check: i must
// be below 8, and the pairs here must stay in step with the keys.
std::string *VisibilityPartOf(TVisibilityExps &exps, std::size_t i) {
  static constexpr TExp TVisibilityExps::*kPairs[] = {
      &TVisibilityExps::RowVisible, &TVisibilityExps::ColVisible, &TVisibilityExps::CellEdit,
      &TVisibilityExps::CellVisible};
  TExp &exp = exps.*kPairs[i / 2];
  return i % 2 == 0 ? &exp.zzexp : &exp.hzexp;
}

bool IsLabelDigits(std::string_view piece) {
  return common::IsDigitsOnly(piece);
}

int LabelPieceInt(std::string_view piece) {
  // The fallback -1 lies below every lower bound used in this code, so a piece that is no number
  // fails the range tests.
  return rtl::StrToIntDef(piece, -1);
}

bool LabelPieceIn(std::string_view piece, int low, int high) {
  const int v = LabelPieceInt(piece);
  // Both ends of the range count as inside: month "12" passes for 1 to 12, "00" and "13" do not.
  return IsLabelDigits(piece) && v >= low && v <= high;
}

// Weeks of a year as the option pages count them: the week of 31 December.
int OptionPageWeeksInYear(int year) {
  // 364 and 365 are the day numbers of 31 December counted from zero. Integer division by 7 gives
  // 52 for both, so the result is 53 in either case.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return (leap ? 365 : 364) / 7 + 1;
}

std::string StripLeadingZeros(std::string_view digits) {
  std::size_t i = 0;
  // Stops before the last character, so "00000012" becomes "12" while a text of zeros keeps one
  // "0". Writing i + 1 on the left also keeps an empty text from wrapping the size below zero.
  while (i + 1 < digits.size() && digits[i] == '0')
    ++i;
  return std::string(digits.substr(i));
}

} // namespace

void SetOptionLine(std::string &text, std::string_view name, std::string_view value) {
  common::SetTextValue(text, name, value, kOptionLineSep, "=");
}

void SetOptionLineBool(std::string &text, std::string_view name, bool value) {
  common::SetTextBoolValue(text, name, value, kOptionLineSep, "=");
}

void SetOptionLineInt(std::string &text, std::string_view name, std::int64_t value) {
  common::SetTextIntValue(text, name, value, kOptionLineSep, "=");
}

void SetOptionLineFloat(std::string &text, std::string_view name, double value) {
  common::SetTextFloatValue(text, name, value, kOptionLineSep, "=");
}

void SetEscapedIfAny(std::string &text, std::string_view name, std::string_view value) {
  // An empty value does not clear anything: an entry of that name already in the text keeps its
  // old value.
  if (!value.empty())
    SetOptionLine(text, name, common::EscapeText(value));
}

std::string &VisibilityPart(TVisibilityExps &exps, std::size_t i) {
  return *VisibilityPartOf(exps, i);
}

const std::string &VisibilityPart(const TVisibilityExps &exps, std::size_t i) {
  // The cast lets both overloads share one lookup; nothing is written through it, and the caller
  // gets a const reference.
  return *VisibilityPartOf(const_cast<TVisibilityExps &>(exps), i);
}

void ReadVisibilityExps(std::string &text, TVisibilityExps &exps, bool take,
                        std::string_view separators) {
  // These defaults serve the plain reading, which ignores `separators`; with `take` both are
  // handed to SplitSeparators to be replaced.
  std::string lineSep = std::string(kOptionLineSep), pairSep = "=";
  if (take) {
    common::SplitSeparators(separators, lineSep, pairSep);
    if (pairSep.empty())
      pairSep = "=";
  }
  for (std::size_t i = 0; i < VisibilityKeys.size(); ++i) {
    // Declared inside the loop so that one key's text cannot carry over to the next. Each of the
    // eight parts is assigned, so conditions held in exps before the call are overwritten.
    std::string value;
    if (take)
      value = common::TakeTextValue(text, VisibilityKeys[i], lineSep, pairSep);
    else
      common::GetTextValue(text, VisibilityKeys[i], value, lineSep, pairSep);
    VisibilityPart(exps, i) = common::UnescapeText(value);
  }
}

void WriteVisibilityExps(std::string &text, const TVisibilityExps &exps) {
  for (std::size_t i = 0; i < VisibilityKeys.size(); ++i)
    common::SetParamValue(text, VisibilityKeys[i], common::EscapeText(VisibilityPart(exps, i)));
}

// The prefix must bring its own dot: "rowvisible." gives "rowvisible.zz" and "rowvisible.hz". The
// pair separator comes before the line separator here, the reverse of SetTextValue; both have the
// same type, so a swap would still compile.
void WriteZzHzPair(std::string &text, const TExp &exp, std::string_view prefix,
                   std::string_view pairSep, std::string_view lineSep) {
  const std::string name(prefix);
  common::SetTextValue(text, name + "zz", common::EscapeText(exp.zzexp), lineSep, pairSep);
  common::SetTextValue(text, name + "hz", common::EscapeText(exp.hzexp), lineSep, pairSep);
}

bool WriteUnitIdAudits(std::string &text, const TIDFormat &format) {
  SetEscapedIfAny(text, "upidAudit.hz", format.UpidCheckHz);
  SetEscapedIfAny(text, "upidAudit.zz", format.UpidCheckZz);
  SetEscapedIfAny(text, "upidAudit.note", format.UpidCheckNote);
  SetEscapedIfAny(text, "useridAudit.zz", format.UseridCheckZz);
  SetEscapedIfAny(text, "useridAudit.hz", format.UseridCheckHz);
  SetEscapedIfAny(text, "useridAudit.note", format.UseridCheckNote);
  SetEscapedIfAny(text, "useridAudit.conditionOfBase.hz", format.BaseConditionHz);
  SetEscapedIfAny(text, "useridAudit.conditionOfBase.zz", format.BaseConditionZz);
  // The count comes from its own field, not from the size of Sections, so the caller has to keep
  // the two in step.
  SetOptionLineInt(text, "useridFormat.count", format.SectionCount);
  SetOptionLineBool(text, "upidAudit.allowEdit", format.UpidAllowEdit);
  SetOptionLineBool(text, "useridAudit.isWarning", format.UseridCheckIsWarning);
  // The list is a name=value text of its own, so it is escaped as a whole to travel as a single
  // value.
  SetEscapedIfAny(text, "useridFormat.sections", WriteIdSections(format.Sections));
  SetOptionLineInt(text, "useridFormat.basiccount", format.BasicCount);
  SetOptionLineBool(text, "useridFormat.basicformatAsuserid", format.BasicFormatIsUserid);
  SetEscapedIfAny(text, "useridFormat.basicsections", WriteIdSections(format.BasicSections));
  return true;
}

std::string WriteIdSections(const std::vector<TIDSectionFormat> &sections) {
  std::string text;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const TIDSectionFormat &s = sections[i];
    // Numbers start at 1 and follow the position. A section with nothing to write still uses up
    // its number: an empty first section and a second of length 4 give just "2.len=4".
    const std::string n = rtl::IntToStr(static_cast<std::int64_t>(i + 1));
    auto set = [&](std::string_view key, std::string_view value) {
      common::SetParamValue(text, n + std::string(key), value);
    };
    if (s.IsCheckDigit)
      set(".isidc", "true");
    if (!s.CodeGroup.empty())
      set(".code", s.CodeGroup);
    if (!s.Note.empty())
      set(".note", s.Note);
    if (!s.Exp.empty())
      set(".exp", s.Exp);
    if (!s.CheckName.empty())
      set(".idCheckName", s.CheckName);
    if (s.Len > 0)
      set(".len", rtl::IntToStr(s.Len));
    // The zz text decides for both: a DefaultHz without it is not written, and with it the hz
    // entry is set even when empty. DefaultHz is escaped here and once more with the whole list in
    // WriteUnitIdAudits, so a reader must unescape it twice.
    if (!s.DefaultZz.empty()) {
      set(".defaultzz", s.DefaultZz);
      set(".defaulthz", common::EscapeText(s.DefaultHz));
    }
  }
  return text;
}

void WritePrintLayout(std::string &text, bool withRowsPerPage, const TPrintOption &option,
                      bool printZero) {
  static constexpr const char *kModes[] = {"proportional", "fillscreen", "autofit"};
  for (const TPrintOptionKey &key : PrintOptionKeys()) {
    if (key.TextKey.empty() || (key.PagingOnly && !withRowsPerPage))
      continue;
    const std::string_view name = key.TextKey;
    // Kind decides which member type is asked of Field, and std::get throws
    // std::bad_variant_access when they differ. A new table row must therefore pair them
    // correctly; PrintMode and PrintZero read no Field.
    switch (key.Kind) {
    case TPrintKeyKind::Int:
      SetOptionLineInt(text, name, option.*std::get<std::int32_t TPrintOption::*>(key.Field));
      break;
    case TPrintKeyKind::Bool:
      SetOptionLineBool(text, name, option.*std::get<bool TPrintOption::*>(key.Field));
      break;
    case TPrintKeyKind::Text:
      SetOptionLine(text, name, option.*std::get<std::string TPrintOption::*>(key.Field));
      break;
    case TPrintKeyKind::Float:
      SetOptionLineFloat(text, name, option.*std::get<double TPrintOption::*>(key.Field));
      break;
    case TPrintKeyKind::Percent:
      // Dividing by 100.0 keeps the fraction: 75 is written as 0.75, where integer division would
      // give 0.
      SetOptionLineFloat(text, name,
                         option.*std::get<std::int32_t TPrintOption::*>(key.Field) / 100.0);
      break;
    case TPrintKeyKind::BoolAsInt:
      SetOptionLineInt(text, name, option.*std::get<bool TPrintOption::*>(key.Field) ? 1 : 0);
      break;
    case TPrintKeyKind::Margins: {
      // The default margins come out as "left=20;top=20;right=20;bottom=20".
      const TRect &m = option.*std::get<TRect TPrintOption::*>(key.Field);
      SetOptionLine(text, name,
                    "left=" + rtl::IntToStr(m.Left) + ";top=" + rtl::IntToStr(m.Top) +
                        ";right=" + rtl::IntToStr(m.Right) + ";bottom=" + rtl::IntToStr(m.Bottom));
      break;
    }
    case TPrintKeyKind::Landscape:
      // Portrait writes nothing, so an entry of this name already in the text stays.
      if (option.*std::get<bool TPrintOption::*>(key.Field))
        SetOptionLine(text, name, "poLandscape");
      break;
    case TPrintKeyKind::PrintMode:
      // kModes must keep the order of PrintModeOf's results: 0 proportional, 1 fillscreen, 2
      // autofit.
      SetOptionLine(text, name, kModes[PrintModeOf(option)]);
      break;
    case TPrintKeyKind::PrintZero:
      SetOptionLineBool(text, name, printZero);
      break;
    }
  }
}

bool IsReservedWord(std::string_view word) {
  static constexpr const char *kWords[] = {
      "YEAR", "HALFYEAR", "JIDU", "JD",     "MONTH", "HALFMONTH", "XUN", "WEEK",
      "DAY",  "USERNAME", "NAME", "MC",     "DWMC",  "USERID",    "ID",  "DM",
      "DWDM", "5DAY",     "ABBQ", "UPTIME", "T1",    "T2",        "T3"};
  // The whole word has to match: "year" is reserved, "YEAR1" is not.
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [word](const char *w) { return gbk::SameText(word, w); });
}

std::string FormatBbqLabel(std::string_view code, int kind, int part) {
  std::string y, m, l;
  if (part == 0) {
    if (code.size() != 8)
      return std::string();
    y = std::string(code.substr(0, 4));
    m = std::string(code.substr(4, 2));
    l = std::string(code.substr(6, 2));
  } else if (part >= 1 && part <= 3) {
    // The single piece stands in for all three, so the digit tests below pass or fail on it alone;
    // the switch on part at the end picks the one wanted.
    y = m = l = std::string(code);
  } else {
    return std::string();
  }
  const bool yd = IsLabelDigits(y), md = IsLabelDigits(m), ld = IsLabelDigits(l);
  switch (kind) {
  case Pro_Type_year:
    if (yd)
      y += "年";
    m.clear();
    l.clear();
    break;
  case Pro_Type_month:
  case Pro_Type_quarter:
    // Pieces that are not digits are dropped here instead of kept: "2024----" as a month gives
    // "2024年". Leading zeros stay, so "202403--" as a quarter gives "2024年第03季度".
    y = yd ? y + "年" : std::string();
    if (!md)
      m.clear();
    else
      m = kind == Pro_Type_month ? m + "月" : "第" + m + "季度";
    l.clear();
    break;
  case Pro_Type_HalfYear:
    if (yd && md) {
      y += "年";
      // Compared as text, so the leading zero is needed: "01" is the first half, and other digits
      // read as the second.
      m = m == "01" ? "上半年" : "下半年";
      l.clear();
    }
    break;
  case Pro_Type_HalfMonth:
  case Pro_Type_10Days:
  case Pro_Type_Week:
  case Pro_Type_Day:
  case Pro_Type_5Days:
    if (yd && md && ld) {
      y += "年";
      m += "月";
      if (kind == Pro_Type_HalfMonth) {
        l = l == "01" ? "上半月" : "下半月";
      } else if (kind == Pro_Type_10Days) {
        l = l == "01" ? "上旬" : l == "02" ? "中旬" : "下旬";
      } else if (kind == Pro_Type_Week) {
        static constexpr const char *kWeeks[] = {"第一周", "第二周", "第三周", "第四周"};
        const int n = LabelPieceInt(l);
        // Numbers outside 1 to 4 take the fifth label, which also keeps the array index in range.
        l = n >= 1 && n <= 4 ? kWeeks[n - 1] : "第五周";
      } else if (kind == Pro_Type_Day) {
        l += "日";
      } else {
        const int n = LabelPieceInt(l);
        // Piece 3 covers days 11 to 15 (5 * 3 - 4 to 5 * 3); from 6 on, the span runs from the
        // 26th to the end of the month.
        l = n > 5 ? std::string("26日-月末")
                  : rtl::IntToStr(5 * n - 4) + "日-" + rtl::IntToStr(5 * n) + "日";
      }
    }
    break;
  case Pro_Type_Anny:
    if (IsLabelDigits(code))
      return "第" + StripLeadingZeros(code) + "期";
    break;
  case Pro_Type_YWeek:
    if (yd && md) {
      y += "年";
      m = "第" + m + "周";
      l.clear();
    }
    break;
  default:
    break;
  }
  switch (part) {
  case 1:
    return y;
  case 2:
    return m;
  case 3:
    return l;
  default:
    // Only part 0 gets here, as other values left earlier. Pieces no case changed join up to the
    // original code again.
    return y + m + l;
  }
}

bool CheckBbqForKind(std::string_view code, int kind) {
  if (code.size() != 8)
    return false;
  // Positions a kind does not use must hold dashes: "2024----" is a valid year, and "202404--" a
  // valid quarter but not a valid year.
  const std::string_view y = code.substr(0, 4), m = code.substr(4, 2), l = code.substr(6, 2);
  switch (kind) {
  case Pro_Type_year:
    return IsLabelDigits(y) && code.substr(4) == "----";
  case Pro_Type_month:
    return IsLabelDigits(y) && l == "--" && LabelPieceIn(m, 1, 12);
  case Pro_Type_quarter:
    return IsLabelDigits(y) && l == "--" && LabelPieceIn(m, 1, 4);
  case Pro_Type_HalfYear:
    return IsLabelDigits(y) && l == "--" && LabelPieceIn(m, 1, 2);
  case Pro_Type_HalfMonth:
    return IsLabelDigits(y) && LabelPieceIn(m, 1, 12) && LabelPieceIn(l, 1, 2);
  case Pro_Type_10Days:
    return IsLabelDigits(y) && LabelPieceIn(m, 1, 12) && LabelPieceIn(l, 1, 3);
  case Pro_Type_Week:
    return IsLabelDigits(y) && LabelPieceIn(m, 1, 12) && LabelPieceIn(l, 1, 5);
  case Pro_Type_Day:
    // The digit tests come first, so IsValidYmd sees only pieces made of digits.
    return IsLabelDigits(y) && IsLabelDigits(m) && IsLabelDigits(l) &&
           IsValidYmd(LabelPieceInt(y), LabelPieceInt(m), LabelPieceInt(l));
  case Pro_Type_Anny:
    return IsLabelDigits(y) && IsLabelDigits(m) && IsLabelDigits(l);
  case Pro_Type_YWeek:
    return IsLabelDigits(y) && l == "--" &&
           LabelPieceIn(m, 1, OptionPageWeeksInYear(LabelPieceInt(y)));
  default:
    // A kind without a case of its own passes on its length alone.
    return true;
  }
}

} // namespace taskmodel
