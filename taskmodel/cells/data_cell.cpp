/*
 * Checks, stores and shows the value of one report cell, and moves its settings to and from the
 * owner's property text. ParseInput turns typed text into the stored form without changing the
 * cell; SetInput checks and rounds a text, passes it to SetValue, which also renews DisplayedText,
 * and then tells the report. Extra settings sit in Exts, which the setters do not create just to
 * hold an empty value. Report() can be null, so most methods have a path without it. The last part
 * turns typed query text into condition formulas, which SetQueryInput has compiled before it
 * stores them.
 */
#include "taskmodel/cells/data_cell.h"

#include <algorithm>

#include "common/text/date_text.h"
#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/formula/function_catalogue.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/number_text.h"
#include "taskmodel/text/period_codes.h"

namespace taskmodel {

namespace {

// Indexed by the data type number, as kTypeCaptions is; both must follow the order of the type
// constants and have an entry for each number below DataTypeCount.
constexpr const char kTypeLetters[] = "INLCDMGX";
const char *const kTypeCaptions[] = {"整型",   "浮点型", "布尔型", "字符型",
                                     "日期型", "备注型", "图形型", ""};
// The position is the stored swoption number: 0 "false", 1 "true", 2 "auto". Reordering the words
// would change the meaning of saved cells.
constexpr std::string_view kSwOptionWords[] = {"false", "true", "auto"};

// gbk::SameText for the words of property values, which every cell reads
// and which are mostly spelt as they were written.
bool SamePropertyWord(std::string_view value, std::string_view word) {
  return value.size() == word.size() && (value == word || gbk::SameText(value, word));
}

// Only a text of exactly one character is a mark; a longer text that begins with the same
// character is an ordinary value.
bool IsMark(std::string_view text) {
  return text.size() == 1 && (text[0] == EvalErrorMark || text[0] == OutOfRangeMark);
}

std::string RemoveCommas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ',')
      out += c;
  return out;
}

// Only the upper end is limited: 12 becomes 8, while a negative count comes through unchanged,
// which ShownDecimals depends on.
int Decimals(int dec) {
  return std::min(dec, 8);
}

} // namespace

void LogicalWords(int index, std::string &trueWord, std::string &falseWord) {
  if (index < 0 || index >= static_cast<int>(LogicalDisplayPairs.size()))
    index = 0;
  std::string pair = LogicalDisplayPairs[static_cast<std::size_t>(index)];
  // CutFirstToken takes the part before the comma off pair, so what is left in pair is the false
  // word.
  trueWord = common::CutFirstToken(pair, ",");
  falseWord = pair;
}

char DataTypeLetter(std::uint8_t type) {
  return type < DataTypeCount ? kTypeLetters[type] : ' ';
}

std::string DataTypeCaption(std::uint8_t type) {
  return type < DataTypeCount ? kTypeCaptions[type] : std::string();
}

// Takes a mode's name or its number; a text that is neither reads as 0. A number is not checked
// for its range here, which FromText does.
int InputModeIndex(std::string_view text) {
  for (int i = 0; i < 4; ++i)
    if (text == InputModeNames[i])
      return i;
  return rtl::StrToIntDef(text, 0);
}

// --- Edit info -------------------------------------------------------------------

std::string TCellEditInfo::ToText() const {
  rtl::TStringList lines;
  lines.Add("input.mode=" + std::to_string(InputMode));
  lines.Add("input.box.button.arrange=" + common::ByteArrayToText(ButtonArrange, ","));
  lines.Add(std::string("input.onlyshowChecked=") + (OnlyShowChecked ? "true" : "false"));
  return lines.Text();
}

// Replaces all three settings, so nothing of the earlier state is left when a key is missing.
// OnlyShowChecked is true only for the exact word "true".
void TCellEditInfo::FromText(std::string_view text) {
  rtl::TStringList lines;
  lines.SetText(text);
  const int mode = InputModeIndex(lines.Values("input.mode"));
  // The range is tested before the cast to a byte, otherwise 256 would wrap to mode 0 instead of
  // falling back to imDropDown.
  InputMode = mode >= 0 && mode <= imDropDownCheck ? static_cast<std::uint8_t>(mode) : imDropDown;
  ButtonArrange = common::TextToByteArray(lines.Values("input.box.button.arrange"), ",");
  OnlyShowChecked = lines.Values("input.onlyshowChecked") == "true";
}

// --- Data cell ---------------------------------------------------------------------

TDataCell::TDataCell(IDataCellOwner *owner) : Owner(owner) {}

TDataCell::~TDataCell() = default;

const TDataCellExtras &TDataCell::Extras() const {
  return PartOrNone(Exts);
}

TDataCellExtras &TDataCell::EditExtras() {
  return EditPart(Exts);
}

void TDataCell::SetExtraText(std::string TDataCellExtras::*text, std::string_view value) {
  // An empty value is written only when extras exist, because only then can there be an old text
  // to clear.
  if (!value.empty() || Exts)
    (EditExtras().*text).assign(value);
}

// Copies one list of the extras; an empty list makes none.
static void AssignExtraList(TDataCell &cell, rtl::TStringList TDataCellExtras::*list,
                            const rtl::TStringList &from) {
  if (from.Count() > 0 || cell.Exts)
    (cell.EditExtras().*list).Assign(from);
}

// Copies the cell's type, format and input settings, not its content: ValueText, the formulas, the
// data range and the linked object stay as they are. DisplayedText is not renewed either and keeps
// the old format until SetValue or RefreshDisplay runs.
void TDataCell::Assign(const TDataCell &other) {
  SetExtraText(&TDataCellExtras::Prefix, other.Extras().Prefix);
  SetExtraText(&TDataCellExtras::Suffix, other.Extras().Suffix);
  DataType = other.DataType;
  Len = other.Len;
  Dec = other.Dec;
  Havesprt = other.Havesprt;
  AllowNull = other.AllowNull;
  autoGetPre = other.autoGetPre;
  LogicFormat = other.LogicFormat;
  DateFormat = other.DateFormat;
  IsUnitAdjust = other.IsUnitAdjust;
  AllowKey = other.AllowKey;
  CodeBound = other.CodeBound;
  CodeName = other.CodeName;
  CodeIndex = other.CodeIndex;
  CodeDisplayFormat = other.CodeDisplayFormat;
  OnlyAcceptLeaf = other.OnlyAcceptLeaf;
  EnumInput = other.EnumInput;
  AssignExtraList(*this, &TDataCellExtras::Enums, other.Extras().Enums);
  DetailName = other.DetailName;
  AssignExtraList(*this, &TDataCellExtras::Note, other.Extras().Note);
  SetExtraText(&TDataCellExtras::SubTreeCode, other.Extras().SubTreeCode);
  LastSelected = other.LastSelected;
  AutoSum = other.AutoSum;
  if (other.CellEdit) {
    // Each cell owns its edit info, so a new object is made. The copy goes through the text form
    // and therefore carries just what ToText writes.
    CellEdit = std::make_unique<TCellEditInfo>();
    CellEdit->FromText(other.CellEdit->ToText());
  } else {
    CellEdit.reset();
  }
}

bool TDataCell::IsUnitInfoField() const {
  // The type first: asking the report compares its name with the task's.
  if (DataType != dtChar && DataType != dtDate && DataType != dtLogical)
    return false;
  const IDataCellReport *report = Report();
  return report && report->IsUnitReport() && !(Owner && Owner->IsHeadTailCell());
}

std::string TDataCell::FieldName() const {
  if (!Owner)
    return std::string();
  std::string name = Owner->CellName();
  const IDataCellReport *report = Report();
  // The test for an empty name is needed because an unnamed cell would otherwise equal an unset
  // unit-name cell and be reported as USERNAME.
  if (report && report->IsUnitReport() && !name.empty() &&
      gbk::SameText(name, report->UnitNameCell()))
    return "USERNAME";
  return name;
}

std::string TDataCell::TitleOrFieldName() const {
  const std::string &title = Extras().DBFieldName;
  return title.empty() ? FieldName() : title;
}

// --- Values -------------------------------------------------------------------------

std::string TDataCell::Value() {
  IDataCellReport *report = Report();
  // A report without a table keeps its values in the property text, under the key CurrentBbq()
  // gives or under "Value" when that is empty. ValueText is not consulted then, and a stored error
  // mark reads as empty.
  if (report && report->KeepsNoTable() && Owner) {
    std::string bbq = report->CurrentBbq();
    std::string value = GetKeyValue(Owner->PropertyText(), bbq.empty() ? "Value" : bbq);
    return value.size() == 1 && value[0] == EvalErrorMark ? std::string() : value;
  }
  // The pending record has to be loaded before ValueText is read, or the caller would get the
  // value from before the load.
  if (report)
    report->LoadPendingRecord();
  return ValueText;
}

void TDataCell::SetValue(const std::string &text) {
  // Compared before ValueText is overwritten; the end of the method uses it to tell the report
  // about real changes only, except for document cells, which report an unchanged text as well.
  const bool differs = text != ValueText;
  if (ValueText.empty())
    DisplayedText.clear();
  IDataCellReport *report = Report();
  if (!IsMark(text)) {
    ValueText = text;
    DisplayedText = FormatValue(text);
    if (report && report->KeepsNoTable())
      StoreValueProperty();
  } else {
    // A mark changes what is shown but is not kept as a value: ValueText becomes empty. If it was
    // empty already, nothing else is to be done and the report is not told.
    DisplayedText = text[0] == EvalErrorMark ? EvalErrorText : OutOfRangeText;
    if (ValueText.empty())
      return;
    ValueText.clear();
    // The stored property follows the value, so the mark does not leave a
    // stale value behind in the cell.
    if (report && report->KeepsNoTable())
      StoreValueProperty();
  }
  if ((differs || DataType == dtDocument) && report)
    report->ValuesChanged();
}

void TDataCell::ClearValue() {
  SetValue(std::string());
  IDataCellReport *report = Report();
  if (report && report->KeepsNoTable() && Owner) {
    std::string bbq = report->CurrentBbq();
    SetKeyValue(Owner->EditPropertyText(), bbq.empty() ? "Value" : bbq, "");
  }
}

void TDataCell::RefreshDisplay() {
  // Reads through Value(), so a pending record or the property text is taken into account. An
  // error text on display is replaced as well, since SetValue keeps no mark in ValueText.
  DisplayedText = FormatValue(Value());
}

void TDataCell::StoreValueProperty() {
  if (!Owner)
    return;
  std::string &props = Owner->EditPropertyText();
  // "Value" is written in any case and the current bbq's key in addition, so Value() finds the
  // text whichever of the two keys it asks for.
  SetKeyValue(props, "Value", ValueText);
  const IDataCellReport *report = Report();
  std::string bbq = report ? report->CurrentBbq() : std::string();
  if (!bbq.empty())
    SetKeyValue(props, bbq, ValueText);
}

// --- Input ---------------------------------------------------------------------------

bool TDataCell::TakesSeveralCodes() const {
  return CellEdit &&
         (CellEdit->InputMode == imCheckBoxes || CellEdit->InputMode == imDropDownCheck);
}

std::string TDataCell::TranslateCodeInput(std::string_view input) const {
  const IDataCellReport *report = Report();
  const ICellCodeGroup *group = report ? report->CodeGroup(CodeName) : nullptr;
  // Without a code group the input is read as a code followed by a caption and cut at the first
  // blank, "01 North" giving "01". The appended blank makes sure there is one to cut at.
  if (!group)
    return common::TextBeforeFirst(std::string(input) + " ", " ");
  if (!TakesSeveralCodes())
    return group->CodeOfInput(input, CodeIndex, CodeDisplayFormat);
  common::TStringArray items = common::SplitToArray(input, ",");
  for (std::string &item : items)
    item = group->CodeOfInput(item, CodeIndex, CodeDisplayFormat);
  return common::JoinStringArray(items, ",");
}

// The cell itself is not changed. On false, normalised may still hold a text, for instance a
// rounded number that is too long, so callers must look at the result first.
bool TDataCell::ParseInput(std::string_view input, std::string &normalised) const {
  normalised.clear();
  // The texts shown for the two marks count as empty input, so confirming a cell that shows an
  // error does not store the error's wording as its value.
  if (input.empty() || input == EvalErrorText || input == OutOfRangeText)
    return true;
  switch (DataType) {
  case dtInteger:
  case dtNumeric: {
    // Group separators are taken out first, because a displayed number such as "1,234" comes back
    // with them when the cell is edited.
    std::string text = RemoveCommas(input);
    if (!rtl::IsFloatText(text, rtl::TFloatSyntax::Plain))
      return false;
    normalised = common::RoundDecimalText(rtl::Trim(text), Decimals(Dec));
    return static_cast<int>(normalised.size()) <= Len + (Dec > 0 ? 1 : 0);
  }
  case dtLogical: {
    // All word pairs are tried in order, not only the cell's own LogicFormat, so a word from
    // another format is understood too. The first pair that has the word decides.
    for (int i = 0; i < static_cast<int>(LogicalDisplayPairs.size()); ++i) {
      std::string trueWord, falseWord;
      LogicalWords(i, trueWord, falseWord);
      if (input == trueWord) {
        normalised = "T";
        return true;
      }
      if (input == falseWord) {
        normalised = "F";
        return true;
      }
    }
    // The stored words themselves stay what they are; anything else is
    // refused rather than taken as an empty value.
    normalised = std::string(input);
    return IsValidValue(normalised);
  }
  case dtDate:
    // The parts are read as written ("2024-1-5", "2024年1月5日", "20240105"),
    // never by running the digits together.
    normalised = common::NormalizeDateText(input);
    return IsValidValue(normalised);
  case dtChar: {
    std::string text = IsCodeCell() ? TranslateCodeInput(input) : std::string(input);
    // A text that is too long is shortened, not refused, and the check that follows sees the
    // shortened text; a code that lost its end can therefore fail there. The max keeps a negative
    // width from becoming a huge size_t.
    normalised = std::string(gbk::Cut(text, static_cast<std::size_t>(std::max(Len, 0))));
    return IsValidValue(normalised);
  }
  default:
    normalised = std::string(input);
    return IsValidValue(normalised);
  }
}

bool TDataCell::IsValidCode(const ICellCodeGroup &group, std::string_view text) const {
  std::string code = common::TextBeforeFirst(std::string(text) + " ", " ");
  // A group that accepts any code skips the list and leaf tests, but not the test for total codes
  // below.
  if (!group.AcceptsAnyCode()) {
    if (!group.HasCode(code))
      return false;
    if (OnlyAcceptLeaf && !group.IsLeafCode(code))
      return false;
  }
  const IDataCellReport *report = Report();
  // Total codes are refused only in cells that use the report's key code group itself. Groups are
  // compared by address, so the same code stays valid in a cell with another group.
  if (report && report->HasSubtotalRows() && report->KeyCodeGroup() == &group &&
      group.IsTotalCode(code))
    return false;
  return true;
}

// An empty text is valid for each type; AllowNull is not looked at here. When a text is refused
// with message still empty, the caller chooses the wording, as SetInput does by type.
bool TDataCell::IsValidValue(std::string_view text, std::string &message) const {
  message.clear();
  if (text.empty())
    return true;
  const IDataCellReport *report = Report();
  if (IsCodeCell() && report) {
    if (const ICellCodeGroup *group = report->CodeGroup(CodeName)) {
      bool valid = true;
      if (TakesSeveralCodes()) {
        for (const std::string &item : common::SplitToArray(text, ","))
          valid = valid && IsValidCode(*group, item);
      } else {
        valid = IsValidCode(*group, text);
      }
      if (!valid) {
        message = InvalidCodeText;
        return false;
      }
    }
  }
  // While the report is balancing, an integer cell may hold decimals and a numeric cell is not
  // held to its width, so only the number syntax is tested.
  const bool balancing = report && report->IsBalancing();
  switch (DataType) {
  case dtInteger: {
    if (balancing)
      return rtl::IsFloatText(text, rtl::TFloatSyntax::Plain);
    int value;
    return rtl::TryStrToInt(text, value);
  }
  case dtNumeric: {
    if (!rtl::IsFloatText(text, rtl::TFloatSyntax::Plain))
      return false;
    if (balancing)
      return true;
    std::string number = rtl::Trim(text);
    std::size_t point = number.find('.');
    std::string whole = number.substr(0, point);
    std::size_t decimals = point == std::string::npos ? 0 : number.size() - point - 1;
    // Len counts the decimals and the point too: Len 10 with Dec 2 leaves 10 - 2 - 1 = 7
    // characters before the point, so "1234567.89" just fits. The space for the decimals is kept
    // back even when the text has no point, and a sign counts as a character of the whole part.
    int maxWhole = (point != std::string::npos || Dec > 0) ? Len - Dec - 1 : Len;
    return static_cast<int>(whole.size()) <= maxWhole && static_cast<int>(decimals) <= Dec;
  }
  case dtLogical:
    return text == "T" || text == "F";
  case dtChar:
    // size() counts bytes, so in GBK text a Chinese character uses two of the width.
    if (static_cast<int>(text.size()) > Len) {
      message = ValueTooLongText;
      return false;
    }
    return true;
  case dtDate:
    // Stored dates are digits only. A date typed with separators has to go through ParseInput
    // first, which normalises it before asking here.
    return common::IsDigitsOnly(text) && IsValidDateBbq(text);
  default:
    return true;
  }
}

void TDataCell::SetQueryInput(const std::string &typed) {
  std::string text = rtl::Trim(typed);
  // An unchanged text returns early, so the condition is not built and compiled again.
  if (text == Extras().QueryText)
    return;
  if (!text.empty()) {
    IDataCellReport *report = Report();
    // A unit report's condition names the cell alone, other reports use the full name. Owner must
    // be set once a non-empty text gets here.
    std::string name = report && report->IsUnitReport() ? Owner->CellName() : Owner->FullName();
    std::string condition = BuildCellQueryCondition(name, text, TypeLetter());
    // The condition is built and compiled before anything is stored, so a refused text leaves the
    // former condition and query text together in place.
    if (condition.empty() || (report && !report->CompilesAsCondition(condition)))
      throw rtl::Exception(InvalidQueryText);
    SetExtraText(&TDataCellExtras::QueryCondition, condition);
  } else {
    SetExtraText(&TDataCellExtras::QueryCondition, {});
  }
  SetExtraText(&TDataCellExtras::QueryText, text);
}

void TDataCell::SetInput(const std::string &text) {
  IDataCellReport *report = Report();
  // In query mode the typed text is a search condition: it is neither checked against the data
  // type nor written to the value.
  if (report && report->IsQueryInputMode()) {
    SetQueryInput(text);
    return;
  }
  std::string message;
  // The exception is thrown before any change, so after a refused input the cell still has its old
  // value.
  if (!IsValidValue(text, message)) {
    if (message.empty())
      message = IsNumeric() ? InvalidNumberText : InvalidValueText;
    throw rtl::Exception(message);
  }
  const bool balancing = report && report->IsBalancing();
  // While balancing, the text typed into an adjustable cell goes to AdjustValue and ValueText
  // keeps the original figure; SheetText then shows AdjustValue.
  if (balancing && IsUnitAdjust) {
    SetExtraText(&TDataCellExtras::AdjustValue, text);
  } else {
    // An empty text bypasses the rounding, so a cleared numeric cell stays empty. For other
    // numbers the rounding brings the decimals that the check lets through while balancing back to
    // the cell's own.
    SetValue(IsNumeric() && !text.empty() ? common::RoundDecimalText(rtl::Trim(text), Decimals(Dec))
                                          : text);
  }
  // The order matters: dependents are repainted last, after NotifyCellModified and CellChanged
  // have had their chance to change values. CellChanged is left out while balancing.
  if (report) {
    report->NotifyCellModified(*this);
    if (!balancing)
      report->CellChanged(*this);
    report->RepaintDependents(*this);
  }
}

// --- Display ------------------------------------------------------------------------

std::string FormatCodeDisplay(std::string_view code, std::string_view caption, int format) {
  // A "~" in front of the caption is taken off before joining and put before the whole result:
  // code "01" with caption "~Sales" in format 4 gives "~01(Sales)".
  bool tilde = !caption.empty() && caption[0] == '~';
  std::string c(code);
  std::string t(tilde ? caption.substr(1) : caption);
  std::string text;
  switch (format) {
  case 0:
    text = c;
    break;
  case 1:
    text = t;
    break;
  case 2:
    text = c + " " + t;
    break;
  case 3:
    text = t + " " + c;
    break;
  case 4:
    text = c + "(" + t + ")";
    break;
  default:
    text = t + "(" + c + ")";
    break;
  }
  // In format 1 a code without a caption would show as blank; the code itself is shown instead.
  if (rtl::Trim(text).empty())
    text = c;
  return tilde ? "~" + text : text;
}

std::string TDataCell::CodeDisplayText(std::string_view code) const {
  const IDataCellReport *report = Report();
  const ICellCodeGroup *group = report ? report->CodeGroup(CodeName) : nullptr;
  if (!group)
    return std::string(code);
  return FormatCodeDisplay(code, group->Caption(code, CodeIndex), CodeDisplayFormat);
}

bool TDataCell::IsDataPageCell() const {
  const IDataCellReport *report = Report();
  if (!report || !report->IsUnitReport() || !Owner)
    return false;
  std::string name = report->DataPageCellName();
  return !name.empty() && gbk::SameText(Owner->CellName(), name);
}

int TDataCell::RoundedDecimals(bool balancingDecimals) const {
  // Integer cells get 0 here, before balancing is considered. An adjustable numeric cell takes the
  // report's ReservedDec() in place of its own Dec while the report is balancing with its balance
  // state on.
  if (DataType != dtNumeric)
    return 0;
  const IDataCellReport *report = Report();
  if (balancingDecimals && report && report->BalanceStateOn() && report->IsBalancing() &&
      IsUnitAdjust)
    return report->ReservedDec();
  return Dec;
}

// Gives -1 when there is no fixed number of decimals: for cells that are not numeric, for the data
// page cell and for a negative Dec. The count must come from the same calls as in
// FormatTypedValue, or it would not match the text shown.
int TDataCell::ShownDecimals() const {
  if (!IsNumeric() || IsDataPageCell())
    return -1;
  const int decimals = Decimals(RoundedDecimals(true));
  return decimals < 0 ? -1 : decimals;
}

std::string TDataCell::FormatTypedValue(std::string_view value, bool balancingDecimals) const {
  if (value.empty())
    return std::string();
  // Stands before the type switch, so a data page cell shows the fixed text whatever its type; an
  // empty value has already returned as empty.
  if (IsDataPageCell())
    return DataPageText;
  switch (DataType) {
  case dtInteger:
  case dtNumeric: {
    // A text that is no number is shown as it is, so unusual content stays visible and is not
    // rounded into something else.
    if (!rtl::IsFloatText(value, rtl::TFloatSyntax::Plain))
      return std::string(value);
    std::string text =
        common::RoundDecimalText(rtl::Trim(value), Decimals(RoundedDecimals(balancingDecimals)));
    return Havesprt ? common::AddGroupSeparators(text) : text;
  }
  case dtLogical: {
    std::string trueWord, falseWord;
    LogicalWords(LogicFormat, trueWord, falseWord);
    // Only "T" gives the true word; any other non-empty value shows the false one.
    return value == "T" ? trueWord : falseWord;
  }
  case dtDate:
    return FormatBbqDate(value, DateFormat < DateDisplayFormats.size()
                                    ? DateDisplayFormats[DateFormat]
                                    : "MM-DD-YYYY");
  default:
    if (!IsCodeCell())
      return std::string(value);
    // A single code is a list of one, so both cases take the same path. Each code is turned into
    // its display text on its own and the results are joined by commas again.
    common::TStringArray codes = common::SplitToArray(value, ",");
    for (std::string &code : codes)
      code = CodeDisplayText(code);
    return common::JoinStringArray(codes, ",");
  }
}

std::string TDataCell::FormatValue(std::string_view value) const {
  // The commas go first because SheetText passes in text that may already be formatted: "1,234"
  // must become "1234" again to count as a number.
  std::string text = IsNumeric() ? RemoveCommas(value) : std::string(value);
  text = FormatTypedValue(text, true);
  // An empty value gets neither prefix nor suffix, so an empty cell with a unit after it does not
  // show the bare unit.
  return text.empty() ? text : Extras().Prefix + text + Extras().Suffix;
}

std::string TDataCell::SheetText() {
  IDataCellReport *report = Report();
  if (report && IsNumeric()) {
    const bool balanced =
        report->IsDataReportKind() && gbk::SameText(report->DataSetName(), BalancedDataSetName);
    // Two situations need the adjusted figures: a data report on the balanced data set, and a
    // report being balanced at the moment. Other numeric cells go on to the plain DisplayedText
    // below.
    if (balanced || report->IsBalancing()) {
      std::string text;
      if (!IsUnitAdjust) {
        text = FormatTypedValue(Value(), false);
      } else {
        // In the balanced data set the cell's value is already the adjusted one; during balancing
        // the adjusted figure is still in AdjustValue.
        std::string source = balanced ? Value() : Extras().AdjustValue;
        if (!source.empty() && rtl::IsFloatText(source, rtl::TFloatSyntax::Plain))
          text = common::RoundDecimalText(rtl::Trim(source), Decimals(report->ReservedDec()));
        else
          text = source;
      }
      return FormatValue(text);
    }
  }
  // Without a table the value depends on the report's current bbq, and DisplayedText does not
  // follow when that changes. It is therefore rebuilt from the property text at each request.
  if (report && report->KeepsNoTable())
    RefreshDisplay();
  return DisplayedText;
}

// --- Ranges and conditions -----------------------------------------------------------

bool TDataCell::HasDataRange() const {
  const IDataCellReport *report = Report();
  return report && report->IsDataReportKind() && IsNumeric() && !Extras().dataRange.empty();
}

std::string TDataCell::RangeText() const {
  // "@" in the range text stands for the cell itself: for a cell whose full name is B2, "@>0"
  // becomes "B2>0".
  return common::ReplaceAllText(Extras().dataRange, "@", Owner ? Owner->FullName() : std::string());
}

bool TDataCell::IsValueInRange(std::string_view value) const {
  if (!HasDataRange() || value.empty())
    return true;
  // Only a number goes into the condition text.
  if (!rtl::IsFloatText(value, rtl::TFloatSyntax::Plain))
    return false;
  IDataCellReport *report = Report();
  // The value itself takes the place of "@", so it can be tested before it is stored: "@>0" with "
  // 5" compiles "5>0". A range text that does not compile sets no limit.
  std::string compiled =
      report->CompileFormula("", common::ReplaceAllText(Extras().dataRange, "@", rtl::Trim(value)));
  if (compiled.empty())
    return true;
  std::string result = report->EvaluateFormula(compiled);
  return !result.empty() && result[0] == 'T';
}

bool TDataCell::IsInRange() const {
  if (!HasDataRange())
    return true;
  IDataCellReport *report = Report();
  // Here the cell's name goes into the condition, so the evaluation is about the value the report
  // has for the cell, unlike in IsValueInRange.
  std::string compiled = report->CompileFormula("", RangeText());
  if (rtl::Trim(compiled).empty())
    return true;
  return report->EvaluateFormula(compiled) == "TRUE";
}

void TDataCell::SetMultiExp(const std::string &source) {
  if (source.empty()) {
    SetExtraText(&TDataCellExtras::MultiExpZz, {});
    SetExtraText(&TDataCellExtras::MultiExpHz, {});
    return;
  }
  IDataCellReport *report = Report();
  TDataCellExtras &extras = EditExtras();
  extras.MultiExpZz = source;
  // Without a report the source is still kept and the compiled text becomes empty, so no compiled
  // form of an earlier source stays beside the new one.
  extras.MultiExpHz = report ? report->CompileFormula(MultiExpCaption, source) : std::string();
}

bool TDataCell::EvalCalcCondition() {
  const bool was = ConditionHolds;
  IDataCellReport *report = Report();
  const std::string &condition = Extras().CalcConditionHz;
  // No condition, or no report to evaluate it, counts as holding. A result other than exactly
  // "TRUE", an empty one included, does not hold.
  ConditionHolds = condition.empty() || !report || report->EvaluateFormula(condition) == "TRUE";
  // The event marks the change from holding to not holding; a condition that stays false does not
  // raise it again at the next evaluation.
  if (was && !ConditionHolds && report)
    report->DataCellEvent(*this);
  return ConditionHolds;
}

bool TDataCell::IsSelfFormula() const {
  // Compiled formulas are tokens separated by \x01. The whole text is compared, so a formula that
  // uses the function beside another operand does not count. The constant is built once, at the
  // first call.
  static const std::string self = std::string("*\x01(\x01") + FuncNumberText(TFunc::Self) + "\x01)";
  return FormulaHz == self;
}

// --- Property text ------------------------------------------------------------------

void TDataCell::StoreProperties() {
  if (Owner)
    StoreProperties(Owner->EditPropertyText());
}

// Works on the text already in props, so keys that do not belong to the present data type are not
// touched. What is written here must be readable by TDataCellKeys, which uses the same key names
// and words.
void TDataCell::StoreProperties(std::string &props) {
  if (IsUnitInfoField())
    SetKeyBool(props, "CanSetZB", CanSetZB);
  if (IsNumeric()) {
    // A number above 2 is written as "auto", which keeps the index inside the word table.
    SetKeyValue(props, "swoption", kSwOptionWords[swoption <= 2 ? swoption : 2]);
    SetKeyValue(props, "dataRange", Extras().dataRange);
  }
  if ((DataType == dtLogical || DataType == dtChar) && CellEdit)
    SetKeyValue(props, "celledit", CellEdit->ToText());
  if (DataType == dtChar) {
    SetKeyBool(props, "input.isMultiExp", IsMultiExp);
    SetKeyValue(props, "input.multiExp.zz", Extras().MultiExpZz);
    SetKeyValue(props, "input.multiExp.hz", Extras().MultiExpHz);
    // A width above the width byte travels here; a narrower cell keeps a
    // key only as 0, so that the old width does not come back.
    if (Len > 254)
      SetKeyInt(props, "exSize", Len);
    else if (GetKeyInt(props, "exSize", 0) > 0)
      SetKeyInt(props, "exSize", 0);
  }
  SetKeyBool(props, "autoGetPre", autoGetPre);
  SetKeyBool(props, "IsOrderCell", IsOrderCell);
  // A linked object's text is written once it holds more than a new
  // object's, so that a cell read and written back keeps its bytes.
  if (const auto *group = dynamic_cast<const TGroupDefCell *>(LinkedObject.get())) {
    const std::string text = group->SaveToText();
    if (!GetKeyValue(props, "GroupDef").empty() || text != TGroupDefCell().SaveToText())
      SetKeyValue(props, "GroupDef", text);
  }
  // The cast gives null when there is no linked object or one of another class, so Kind is read
  // only from a real TZb.
  if (const auto *zb = dynamic_cast<const TZb *>(LinkedObject.get()); zb && zb->Kind == lkZb) {
    std::string text = GetKeyValue(props, "Linkzb");
    // WriteMethod starts from the stored text, not from an empty one. With Method 0 and no stored
    // text the key is not created.
    if (!text.empty() || zb->Method != 0) {
      zb->WriteMethod(text);
      SetKeyValue(props, "Linkzb", text);
    }
  }
  if (LinkedObject && LinkedObject->HasPropText()) {
    const std::string text = LinkedObject->SavePropText();
    // An empty text is written only over an existing one, which it has to clear; otherwise the
    // cell would gain a key it never had.
    if (!text.empty() || !GetKeyValue(props, LinkPropTextKey).empty())
      SetKeyValue(props, LinkPropTextKey, text);
  }
  if (DataType == dtDocument)
    SetKeyInt(props, "OLEFormat", OLEFormat);
}

void TDataCell::ApplyProperties() {
  if (Owner)
    ApplyProperties(KeyEntries(Owner->PropertyText()));
}

// Reads the keys without knowing the cell. Which of them count for the cell's type is decided in
// ApplyProperties, so one set of keys can be applied to several cells.
TDataCellKeys::TDataCellKeys(const common::TTextEntryIndex &props) {
  // Views of the values, so that keys that only set a flag copy nothing.
  std::string scratch;
  // scratch is shared by the calls that follow, so v has to be used up or copied before the next
  // View.
  std::string_view v = props.View("CanSetZB", scratch);
  // A missing CanSetZB means true, whereas a missing "input.isMultiExp" or "IsOrderCell" further
  // down means false.
  CanSetZB = v.empty() || SamePropertyWord(v, "true");
  v = props.View("swoption", scratch);
  // A missing or unknown word matches nothing and leaves SwOption as it was; ApplyProperties takes
  // a negative number as not given and keeps the cell's own setting.
  for (int i = 0; i < 3; ++i)
    if (SamePropertyWord(v, kSwOptionWords[i]))
      SwOption = i;
  DataRange = props.View("dataRange", scratch);
  FloatCellExp = props.View("FloatCellExp", scratch);
  v = props.View("celledit", scratch);
  if (!v.empty()) {
    CellEdit = std::make_unique<TCellEditInfo>();
    CellEdit->FromText(v);
  }
  IsMultiExp = props.View("input.isMultiExp", scratch) == "true";
  MultiExpZz = props.View("input.multiExp.zz", scratch);
  MultiExpHz = props.View("input.multiExp.hz", scratch);
  ExSize = GetKeyInt(props, "exSize", 0);
  // AutoGetPre stays unset when the key is missing, so that "not given" can be told from "false"
  // and the cell keeps what it has.
  v = props.View("autoGetPre", scratch);
  if (!v.empty())
    AutoGetPre = SamePropertyWord(v, "true");
  IsOrderCell = props.View("IsOrderCell", scratch) == "true";
  OLEFormat = static_cast<std::uint8_t>(GetKeyInt(props, "OLEFormat", 0));
  GroupDef = props.View("GroupDef", scratch);
  Linkzb = props.View("Linkzb", scratch);
  LinkProps = props.View(LinkPropTextKey, scratch);
}

void TDataCell::ApplyProperties(const common::TTextEntryIndex &props) {
  ApplyProperties(TDataCellKeys(props));
}

void TDataCell::ApplyProperties(const TDataCellKeys &keys) {
  if (!Owner)
    return;
  const IDataCellReport *report = Report();
  // IsUnitInfoField looks at DataType, so the type has to be set before the properties are
  // applied; the numeric and character branches below depend on it as well.
  CanSetZB = IsUnitInfoField() && keys.CanSetZB;
  if (IsNumeric()) {
    if (keys.SwOption >= 0)
      swoption = static_cast<std::uint8_t>(keys.SwOption);
    SetExtraText(&TDataCellExtras::dataRange, keys.DataRange);
  }
  // An empty expression is stored only when extras exist, to clear an old one; the test avoids
  // creating them for nothing.
  if (report && report->ReportKind() == 5 && (!keys.FloatCellExp.empty() || Exts))
    EditExtras().FloatCellExp.zzexp = keys.FloatCellExp;
  // The edit info is copied, not moved, because keys stays with its caller and the cell needs an
  // object of its own. Without the key the present CellEdit is kept.
  if ((DataType == dtLogical || DataType == dtChar) && keys.CellEdit)
    CellEdit = std::make_unique<TCellEditInfo>(*keys.CellEdit);
  if (DataType == dtChar) {
    IsMultiExp = keys.IsMultiExp;
    SetExtraText(&TDataCellExtras::MultiExpZz, keys.MultiExpZz);
    SetExtraText(&TDataCellExtras::MultiExpHz, keys.MultiExpHz);
    // exSize carries widths that do not fit the width byte: 300 replaces Len, while 0 or a missing
    // key leaves the width the cell already has.
    if (keys.ExSize > 0)
      Len = keys.ExSize;
  }
  if (keys.AutoGetPre)
    autoGetPre = *keys.AutoGetPre;
  IsOrderCell = keys.IsOrderCell;
  // The linked object must exist before this call; its text is only loaded into it, and no object
  // is created here. An empty text leaves it unchanged.
  if (auto *group = dynamic_cast<TGroupDefCell *>(LinkedObject.get());
      group && !keys.GroupDef.empty())
    group->LoadFromText(keys.GroupDef);
  if (auto *zb = dynamic_cast<TZb *>(LinkedObject.get()); zb && !keys.Linkzb.empty())
    zb->ReadMethod(keys.Linkzb);
  if (LinkedObject && LinkedObject->HasPropText() && !keys.LinkProps.empty()) {
    // A local copy, so keys stays unchanged whatever LoadPropText does with its argument.
    std::string text = keys.LinkProps;
    LinkedObject->LoadPropText(text);
  }
  if (DataType == dtDocument)
    OLEFormat = keys.OLEFormat;
}

// --- Query conditions ------------------------------------------------------------------

bool MakeTextLiteral(std::string_view text, std::string &literal) {
  // A double quote would end the literal early and let the rest be read as formula text, so such
  // input is refused, not escaped, and literal is left alone. The cast matters for GBK: as a
  // signed char, a byte from 0x80 up is negative and would pass for a control character.
  for (char c : text)
    if (c == '"' || static_cast<unsigned char>(c) < ' ')
      return false;
  literal = "\"" + std::string(text) + "\"";
  return true;
}

namespace {

bool IsOperatorChar(char c) {
  return c == '<' || c == '>' || c == '=';
}

// The leading run of "<", ">" and "="; false when it is no comparison.
bool SplitOperator(std::string_view text, std::string &op, std::string &rest) {
  // The whole run is taken before it is compared, so "=>5" gives the operator "=>", which is not
  // in the list, and is refused instead of being read as "=" followed by ">5".
  std::size_t n = 0;
  while (n < text.size() && IsOperatorChar(text[n]))
    ++n;
  op = std::string(text.substr(0, n));
  rest = rtl::Trim(text.substr(n));
  static const char *const kOperators[] = {"<", "<=", ">", ">=", "=", "<>"};
  for (const char *allowed : kOperators)
    if (op == allowed)
      return true;
  return false;
}

// A typed text without the double quotes around it, when it has both.
std::string_view Unquoted(std::string_view text) {
  // The size test keeps a lone double quote from serving as both the opening and the closing one.
  if (text.size() > 1 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

bool IsNumberLiteral(std::string_view text, bool integer) {
  // The character test is stricter than the number syntax alone: exponents, commas and inner
  // blanks are refused here. For an integer cell any point is refused, so "5.0" fails too.
  if (text.empty() || text.find_first_not_of("+-0123456789.") != std::string_view::npos)
    return false;
  if (integer && text.find('.') != std::string_view::npos)
    return false;
  return rtl::IsFloatText(text, rtl::TFloatSyntax::Plain);
}

// One interval "(a,b]", "[a,~)": "~", "-~" or nothing stands for an open
// side. Empty when a bound is no number.
std::string IntervalCondition(std::string_view name, std::string_view interval, bool integer) {
  // The caller has made sure of a bracket at each end, hence at least two characters. For a cell
  // B2, "[1,5)" gives "((B2>=1)&(B2<5))": a square bracket includes the bound, a round one leaves
  // it out.
  const bool lowClosed = interval.front() == '[';
  const bool highClosed = interval.back() == ']';
  std::string inner(interval.substr(1, interval.size() - 2));
  std::size_t comma = inner.find(',');
  if (comma == std::string::npos)
    return std::string();
  std::string low = rtl::Trim(inner.substr(0, comma));
  std::string high = rtl::Trim(inner.substr(comma + 1));
  auto open = [](const std::string &b) { return b.empty() || b == "~" || b == "-~"; };
  std::string lowPart, highPart;
  if (!open(low)) {
    if (!IsNumberLiteral(low, integer))
      return std::string();
    lowPart = "(" + std::string(name) + (lowClosed ? ">=" : ">") + low + ")";
  }
  if (!open(high)) {
    if (!IsNumberLiteral(high, integer))
      return std::string();
    highPart = "(" + std::string(name) + (highClosed ? "<=" : "<") + high + ")";
  }
  if (!lowPart.empty() && !highPart.empty())
    return "(" + lowPart + "&" + highPart + ")";
  // An interval open on both sides limits nothing and gives no condition, which SetQueryInput
  // reports as an invalid query.
  if (lowPart.empty() && highPart.empty())
    return std::string();
  // Exactly one part is non-empty here, so joining them yields that one: "[5,~)" gives
  // "((B2>=5))".
  return "(" + lowPart + highPart + ")";
}

std::string NumberCondition(std::string_view name, std::string_view text, bool integer) {
  const std::string f(name);
  // text[0] needs a non-empty text; BuildCellQueryCondition has already returned for an empty one.
  // The same holds for DateCondition and TextCondition.
  if (IsOperatorChar(text[0])) {
    std::string op, rest;
    if (!SplitOperator(text, op, rest) || !IsNumberLiteral(rest, integer))
      return std::string();
    // For a cell B2, "=5" gives "B2 = 5", the same condition as a bare "5" below, and ">5" gives
    // "B2>5".
    return op == "=" ? f + " = " + rest : f + op + rest;
  }
  if ((text.front() == '(' || text.front() == '[') && (text.back() == ')' || text.back() == ']')) {
    // Of several intervals the last one decides.
    std::size_t start = text.find_last_of("([");
    return IntervalCondition(name, text.substr(start), integer);
  }
  if (!IsNumberLiteral(text, integer))
    return std::string();
  return f + " = " + std::string(text);
}

std::string DateCondition(std::string_view name, std::string_view text) {
  std::string op = "=";
  std::string rest(text);
  // Without an operator the preset "=" stays and rest is the whole text; with one, SplitOperator
  // replaces both.
  if (IsOperatorChar(text[0]) && !SplitOperator(text, op, rest))
    return std::string();
  if (rest.empty())
    return std::string();
  std::string digits = common::IsDigitsOnly(rest) ? rest : common::NormalizeDateText(rest);
  if (!common::IsDigitsOnly(digits))
    return std::string();
  // The fixed width of 8 is what makes the three substr calls below valid. For a cell B2,
  // ">=20240105" becomes B2>=strtodate("2024-01-05").
  common::FixWidthLeft(digits, 8, '0');
  std::string date = digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
  return std::string(name) + op + "strtodate(\"" + date + "\")";
}

std::string TextCondition(std::string_view name, std::string_view text) {
  const std::string f(name);
  std::string literal;
  if (IsOperatorChar(text[0])) {
    std::string op, rest;
    // The quotes around the operand are optional: ="abc" and =abc give the same condition, since
    // Unquoted strips them and MakeTextLiteral puts them back.
    if (!SplitOperator(text, op, rest) || !MakeTextLiteral(Unquoted(rest), literal))
      return std::string();
    return f + op + literal;
  }
  // Quoted text asks for an exact match: "a*" in quotes compares with the two characters and is
  // not a pattern. This must therefore come before the wildcard test.
  if (text.size() > 1 && text.front() == '"' && text.back() == '"') {
    if (!MakeTextLiteral(Unquoted(text), literal))
      return std::string();
    return f + "=" + literal;
  }
  std::string pattern(text);
  // A plain word searches for its occurrence anywhere: abc on a cell B2 gives
  // WildMatch(B2,"*abc*"). A text with its own wildcards is used as typed, so a* finds only values
  // beginning with a.
  if (pattern.find_first_of("*?<>=") == std::string::npos)
    pattern = "*" + pattern + "*";
  if (pattern.find_first_of("*?") != std::string::npos) {
    if (!MakeTextLiteral(pattern, literal))
      return std::string();
    return "WildMatch(" + f + "," + literal + ")";
  }
  // A comparison sign inside the text is part of the value.
  if (!MakeTextLiteral(pattern, literal))
    return std::string();
  return f + "=" + literal;
}

} // namespace

// An empty result means either empty input or a text that makes no condition for the type;
// SetQueryInput rules out the first beforehand and raises an error for the second.
std::string BuildCellQueryCondition(std::string_view cellName, std::string_view input,
                                    char typeLetter) {
  std::string text = rtl::Trim(input);
  if (text.empty())
    return std::string();
  // Tested before the type, so it works for each type letter. Only this upper-case spelling
  // counts; in a character cell, "null" is searched for as a word.
  if (text == "NULL")
    return "blank(" + std::string(cellName) + ")";
  switch (typeLetter) {
  case 'N':
    return NumberCondition(cellName, text, false);
  case 'I':
    return NumberCondition(cellName, text, true);
  case 'L': {
    // The typed letter may be in either case, but words such as "TRUE" make no condition.
    std::string upper = gbk::UpperCase(text);
    if (upper == "T")
      return std::string(cellName) + "=TRUE";
    if (upper == "F")
      return std::string(cellName) + "=FALSE";
    return std::string();
  }
  case 'D':
    return DateCondition(cellName, text);
  case 'C':
    return TextCondition(cellName, text);
  // The remaining types cannot be queried by value; for them only NULL, handled above, gives a
  // condition.
  default:
    return std::string();
  }
}

} // namespace taskmodel
