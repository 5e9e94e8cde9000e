/*
 * Reads and writes a report's binary definition. The stream has no field names, so
 * ReadReportFromStream and WriteReportToStream must pass through the same fields in the same
 * order. Both install ReadCellBlock and WriteCellBlock as the data-cell form while they run.
 * Reading first fills the raw lists, then ApplyExtProps and RebuildAuditItems turn them into
 * fields and items; writing first brings the lists up to date through RebuildFontNames and
 * StoreExtProps. The file functions at the end add loading, replacing and error texts.
 */
#include "taskmodel/report_files/report_file.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <variant>

#include <optional>

#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/report_files/report_file_rules.h"
#include "taskmodel/report_files/stream_blocks.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/property_text.h"

namespace taskmodel {

namespace {

// Kind byte.
constexpr std::uint8_t kKindCodeMask = 0x0F;
// Shares the kind byte with the type code in the low four bits. Without it the file has no
// extended block, and reading leaves the fields of that block as they were.
constexpr std::uint8_t kHasExtBlock = 0x40;
// The visible byte of a list sheet whose database structure must be kept.
constexpr std::uint8_t kKeepListStructureByte = 3;
// Report flags.
constexpr std::uint8_t rfSortByKeyCell = 0x01;
constexpr std::uint8_t rfDesignFlag = 0x02;
constexpr std::uint8_t rfPrintZero = 0x04;
// Set on every write and not looked at when reading.
constexpr std::uint8_t rfAlwaysSet = 0x08;
constexpr std::uint8_t rfIsAutoSum = 0x10;
constexpr std::uint8_t rfD2SubHJ = 0x20;
constexpr std::uint8_t rfNeedSubmit = 0x40;
constexpr std::uint8_t rfNeedHandRound = 0x80;
// Extended block flags.
constexpr std::uint8_t efHasNeedAdjust = 0x80;
constexpr std::uint8_t efHasGroup = 0x40;
// Data-cell flags.
constexpr std::uint8_t dfHavesprt = 0x01;
constexpr std::uint8_t dfAllowNull = 0x02;
constexpr std::uint8_t dfAutoSum = 0x04;
constexpr std::uint8_t dfUnitAdjust = 0x08;
constexpr std::uint8_t dfAllowKey = 0x10;
constexpr std::uint8_t dfOnlyAcceptLeaf = 0x20;
constexpr std::uint8_t dfFormulas = 0x40;
constexpr std::uint8_t dfLink = 0x80;
// Data-cell text flags.
constexpr std::uint8_t tfPrefix = 0x01;
constexpr std::uint8_t tfSuffix = 0x02;
constexpr std::uint8_t tfDefault = 0x04;
constexpr std::uint8_t tfCode = 0x08;
constexpr std::uint8_t tfEnums = 0x10;
constexpr std::uint8_t tfNote = 0x20;
constexpr std::uint8_t tfDetailName = 0x40;
constexpr std::uint8_t tfDBFieldName = 0x80;
// Code options.
constexpr std::uint8_t coIndexMask = 0x0F;
// Says that the sub-tree text follows. It shares its byte with the code index, which therefore has
// four bits, 0 to 15.
constexpr std::uint8_t coSubTree = 0x10;

constexpr std::int32_t kDefaultDataRowHeight = 30;
constexpr std::int32_t kButtonFaceColor = static_cast<std::int32_t>(0x8000000F);
// The width travels in one byte, so WriteCellBlock clamps it: 300 is stored as 255 and a negative
// width as 0.
constexpr std::uint8_t kMaxWidthByte = 255;
// Smallest stored sizes, for checking counts against the bytes left: a
// head/tail record (visible byte, name, rectangle, kind, layout, font and
// two borders).
constexpr int kMinHeadCellBytes = 1 + 1 + 16 + 1 + 1 + 2 + 2;

const char *const kDamagedHead = "报表:";
const char *const kDamagedTail = "无法打开,可能已被损坏";
const char *const kBadKindCodeText = "报表类型无效:";
const char *const kGridTooLargeText = "表格的行列数超出了文件的长度";

using TFlagBit = std::pair<bool, std::uint8_t>;

// Combines the bits whose condition is true: 0x01 on, 0x02 off and 0x04 on give 0x05.
std::uint8_t PackFlags(std::initializer_list<TFlagBit> bits) {
  std::uint8_t flags = 0;
  for (const auto &[on, bit] : bits)
    if (on)
      flags |= bit;
  return flags;
}

// Null when the report has no task or its task does not implement IReportFileTask, so callers need
// a fallback.
IReportFileTask *FileTaskOf(const TReport &report) {
  return dynamic_cast<IReportFileTask *>(report.Task);
}

// Tested by both the writer and the reader of a cell block, because a link object is stored for
// these kinds only. The report's Kind must therefore be known before its cells are read.
bool IsLinkReportKind(int kind) {
  return kind == rkList || kind == rkHoriList || kind == rkFloatCalc;
}

// --- Data-cell block ---------------------------------------------------------------

void WriteCellBlock(rtl::TStream &stream, TReport &report, TDataCell &cell) {
  WriteStreamInt(stream, cell.Id);
  WriteStreamByte(stream, cell.DataType);
  // Trimmed before the test, so a formula of blanks counts as none. One flag covers all four texts
  // below: if either the source or the compiled form is there, all four are written.
  const std::string formula = rtl::Trim(cell.FormulaZz);
  const std::string compiled = rtl::Trim(cell.FormulaHz);
  const bool formulas = !formula.empty() || !compiled.empty();
  const TLinkObj *link = cell.LinkedObject.get();
  const bool writeLink = link != nullptr && IsLinkReportKind(report.Kind);
  const std::uint8_t flags = PackFlags({{cell.Havesprt, dfHavesprt},
                                        {cell.AllowNull, dfAllowNull},
                                        {cell.IsAutoSum(), dfAutoSum},
                                        {cell.IsUnitAdjust, dfUnitAdjust},
                                        {cell.AllowKey, dfAllowKey},
                                        {cell.OnlyAcceptLeaf, dfOnlyAcceptLeaf},
                                        {formulas, dfFormulas},
                                        {writeLink, dfLink}});
  WriteStreamByte(stream, flags);
  if (formulas) {
    WriteStreamString(stream, formula);
    WriteStreamString(stream, compiled);
    WriteStreamString(stream, cell.Extras().CalcConditionzzexp);
    WriteStreamString(stream, cell.Extras().CalcConditionHz);
  }
  const bool code = cell.IsCodeCell();
  const TDataCellExtras &extras = cell.Extras();
  // A second flag byte tells which of the following parts are present; absent ones take no room in
  // the block.
  const std::uint8_t text = PackFlags({{!extras.Prefix.empty(), tfPrefix},
                                       {!extras.Suffix.empty(), tfSuffix},
                                       {!extras.DefaultValueZz.empty(), tfDefault},
                                       {code, tfCode},
                                       {cell.EnumInput, tfEnums},
                                       {extras.Note.Count() > 0, tfNote},
                                       {!cell.DetailName.empty(), tfDetailName},
                                       {!extras.DBFieldName.empty(), tfDBFieldName}});
  WriteStreamByte(stream, text);
  // When both are there they share one string: prefix A and suffix B go out as A, a tab, B. A
  // single one is stored without a tab, and the flags tell which it is.
  if ((text & tfPrefix) && (text & tfSuffix))
    WriteStreamString(stream, extras.Prefix + "\t" + extras.Suffix);
  else if (text & (tfPrefix | tfSuffix))
    WriteStreamString(stream, (text & tfPrefix) ? extras.Prefix : extras.Suffix);
  if (text & tfDefault) {
    WriteStreamString(stream, extras.DefaultValueZz);
    WriteStreamString(stream, extras.DefaultValueHz);
  }
  // Width, decimals and display form are stored only for the types that have them, with no flag of
  // their own. The reader makes the same tests on DataType, so a condition changed here must
  // change there too.
  if (cell.DataType == dtInteger || cell.DataType == dtNumeric || cell.DataType == dtChar)
    WriteStreamByte(
        stream, static_cast<std::uint8_t>(std::clamp<std::int32_t>(cell.Len, 0, kMaxWidthByte)));
  if (cell.DataType == dtNumeric)
    WriteStreamByte(stream, cell.Dec);
  if (cell.DataType == dtLogical)
    WriteStreamByte(stream, cell.LogicFormat);
  if (cell.DataType == dtDate)
    WriteStreamByte(stream, cell.DateFormat);
  if (code) {
    WriteStreamString(stream, cell.CodeName);
    WriteStreamByte(stream, cell.CodeDisplayFormat);
    // Code index 3 with a sub-tree text gives 0x13, and 0x03 without one.
    std::uint8_t options = cell.CodeIndex & coIndexMask;
    if (!extras.SubTreeCode.empty())
      options |= coSubTree;
    WriteStreamByte(stream, options);
    if (options & coSubTree)
      WriteStreamString(stream, extras.SubTreeCode);
  }
  if (text & tfEnums)
    WriteStreamStrings(stream, extras.Enums);
  if (text & tfNote)
    WriteStreamString(stream, extras.Note.Text());
  if (text & tfDetailName)
    WriteStreamString(stream, cell.DetailName);
  if (text & tfDBFieldName)
    WriteStreamString(stream, extras.DBFieldName);
  if (writeLink)
    WriteLinkObject(stream, link);
}

// `wideIntegers`: the task's "DbVersion" is 2.
void ReadCellBlock(rtl::TStream &stream, TReport &report, TDataCell &cell, bool wideIntegers) {
  cell.Id = ReadStreamInt(stream);
  cell.DataType = ReadStreamByte(stream);
  const std::uint8_t flags = ReadStreamByte(stream);
  cell.Havesprt = (flags & dfHavesprt) != 0;
  cell.AllowNull = (flags & dfAllowNull) != 0;
  cell.AutoSum = (flags & dfAutoSum) != 0;
  cell.IsUnitAdjust = (flags & dfUnitAdjust) != 0;
  cell.AllowKey = (flags & dfAllowKey) != 0;
  cell.OnlyAcceptLeaf = (flags & dfOnlyAcceptLeaf) != 0;
  // Texts are read in place; most of the extras' are empty.
  std::string scratch;
  // A clear bit leaves its fields untouched, here and below, so values the cell held before the
  // call would remain.
  if (flags & dfFormulas) {
    ReadStreamStringTo(stream, cell.FormulaZz);
    ReadStreamStringTo(stream, cell.FormulaHz);
    // Each view is handed over before the next read, which reuses scratch.
    cell.SetExtraText(&TDataCellExtras::CalcConditionzzexp, ReadStreamStringView(stream, scratch));
    cell.SetExtraText(&TDataCellExtras::CalcConditionHz, ReadStreamStringView(stream, scratch));
  }
  const std::uint8_t text = ReadStreamByte(stream);
  if ((text & tfPrefix) && (text & tfSuffix)) {
    const std::string_view both = ReadStreamStringView(stream, scratch);
    // Without a tab, find gives npos: substr then takes the whole text as the prefix, and the
    // suffix is empty.
    const std::size_t tab = both.find('\t');
    cell.SetExtraText(&TDataCellExtras::Prefix, both.substr(0, tab));
    cell.SetExtraText(&TDataCellExtras::Suffix,
                      tab == std::string_view::npos ? std::string_view() : both.substr(tab + 1));
  } else if (text & tfPrefix) {
    cell.SetExtraText(&TDataCellExtras::Prefix, ReadStreamStringView(stream, scratch));
  } else if (text & tfSuffix) {
    cell.SetExtraText(&TDataCellExtras::Suffix, ReadStreamStringView(stream, scratch));
  }
  if (text & tfDefault) {
    cell.SetExtraText(&TDataCellExtras::DefaultValueZz, ReadStreamStringView(stream, scratch));
    cell.SetExtraText(&TDataCellExtras::DefaultValueHz, ReadStreamStringView(stream, scratch));
  }
  if (cell.DataType == dtInteger || cell.DataType == dtNumeric || cell.DataType == dtChar)
    cell.Len = ReadStreamByte(stream);
  if (cell.DataType == dtNumeric)
    cell.Dec = ReadStreamByte(stream);
  if (cell.DataType == dtLogical)
    cell.LogicFormat = ReadStreamByte(stream);
  if (cell.DataType == dtDate)
    cell.DateFormat = ReadStreamByte(stream);
  // A cell becomes code bound through this bit alone; an empty CodeName does not undo it.
  if (text & tfCode) {
    cell.CodeBound = true;
    ReadStreamStringTo(stream, cell.CodeName);
    cell.CodeDisplayFormat = ReadStreamByte(stream);
    const std::uint8_t options = ReadStreamByte(stream);
    cell.CodeIndex = options & coIndexMask;
    if (options & coSubTree)
      cell.SetExtraText(&TDataCellExtras::SubTreeCode, ReadStreamStringView(stream, scratch));
  }
  if (text & tfEnums) {
    cell.EnumInput = true;
    ReadStreamStrings(stream, cell.EditExtras().Enums);
  }
  if (text & tfNote)
    cell.EditExtras().Note.SetText(ReadStreamStringView(stream, scratch));
  if (text & tfDetailName)
    ReadStreamStringTo(stream, cell.DetailName);
  if (text & tfDBFieldName)
    cell.SetExtraText(&TDataCellExtras::DBFieldName, ReadStreamStringView(stream, scratch));
  if ((flags & dfLink) && IsLinkReportKind(report.Kind))
    cell.LinkedObject = ReadLinkObject(stream);
  // Only character cells take codes.
  if (cell.CodeBound && cell.DataType != dtChar) {
    // Dropped only now because the code's bytes had to be read in any case, or the next cell would
    // start at the wrong place.
    cell.CodeBound = false;
    cell.CodeName.clear();
  }
  // Replaces the stored width: an integer cell saved with width 8 comes back with 10.
  if (wideIntegers && cell.DataType == dtInteger)
    cell.Len = 10;
}

// The file's block form stands in the report for the time of one read or
// write; what was installed before comes back on every way out.
class TCellBlockFormScope {
public:
  explicit TCellBlockFormScope(const TReport &report) : previous_(DataCellBlockIO()) {
    // Asked once per report, not once per cell: the task reads it from its
    // option text.
    const IReportFileTask *task = FileTaskOf(report);
    const bool wideIntegers = task && task->DbVersion() == 2;
    // The lambda is called long after this constructor has returned, so it keeps the flag by
    // value.
    SetDataCellBlockIO(
        {WriteCellBlock, [wideIntegers](rtl::TStream &stream, TReport &owner, TDataCell &cell) {
           ReadCellBlock(stream, owner, cell, wideIntegers);
         }});
  }
  ~TCellBlockFormScope() { SetDataCellBlockIO(std::move(previous_)); }
  // A copy would put the previous form back a second time, and the first time while the original
  // scope was still in use.
  TCellBlockFormScope(const TCellBlockFormScope &) = delete;
  TCellBlockFormScope &operator=(const TCellBlockFormScope &) = delete;

private:
  TDataCellBlockIO previous_;
};

// --- Extended properties -------------------------------------------------------------

std::string JoinedExtProps(const rtl::TStringList &props) {
  // The pieces are joined with nothing between them, since together they are one text.
  std::string text;
  for (int i = 0; i < props.Count(); ++i)
    text += props[i];
  return text;
}

// The print options among the extended properties: a missing key keeps
// the option, as does an empty text or flag.
void ReadReportPrintKeys(const common::TTextEntryIndex &keys, TPrintOption &print) {
  for (const TPrintOptionKey *key : ReportPrintOptionKeys()) {
    switch (key->Kind) {
    case TPrintKeyKind::Int: {
      // The present value is also the fallback given to GetKeyInt, which is how a missing key
      // keeps it.
      std::int32_t &value = print.*std::get<std::int32_t TPrintOption::*>(key->Field);
      value = GetKeyInt(keys, key->ReportKey, value);
      break;
    }
    case TPrintKeyKind::Bool: {
      const std::string text = GetKeyValue(keys, key->ReportKey);
      // The comparison is exact: "true" turns the option on, and other non-empty text turns it
      // off.
      if (!text.empty())
        print.*std::get<bool TPrintOption::*>(key->Field) = text == "true";
      break;
    }
    case TPrintKeyKind::Text: {
      const std::string text = GetKeyValue(keys, key->ReportKey);
      if (!text.empty())
        print.*std::get<std::string TPrintOption::*>(key->Field) = text;
      break;
    }
    default:
      SYS_ASSERT(false && "a report key of a kind the report file does not store");
    }
  }
}

void WriteReportPrintKeys(std::string &text, const TPrintOption &print) {
  // Walks the same table as ReadReportPrintKeys, so a key added there is both read and written. A
  // new kind of value needs a case in both switches.
  for (const TPrintOptionKey *key : ReportPrintOptionKeys()) {
    switch (key->Kind) {
    case TPrintKeyKind::Int:
      SetKeyInt(text, key->ReportKey, print.*std::get<std::int32_t TPrintOption::*>(key->Field));
      break;
    case TPrintKeyKind::Bool:
      SetKeyBool(text, key->ReportKey, print.*std::get<bool TPrintOption::*>(key->Field));
      break;
    case TPrintKeyKind::Text:
      SetKeyValue(text, key->ReportKey, print.*std::get<std::string TPrintOption::*>(key->Field));
      break;
    default:
      SYS_ASSERT(false && "a report key of a kind the report file does not store");
    }
  }
}

// Fixed and floating statistics tables keep their analysis text (filter
// option, sort areas, macros, the areas' own texts "fxq<n>") among the
// extended properties, and so do list queries and horizontal lists (filter
// option, returned rows, source table, subtotal rows).
bool IsListKind(const TReport &r) {
  return r.Kind == rkList || r.Kind == rkHoriList;
}

// Includes the test for AnalyseObj, because both callers use the object without asking again.
bool KeepsAnalysisText(const TReport &r) {
  return (r.Kind == rkFormatCalc || r.Kind == rkFloatCalc || IsListKind(r)) && r.AnalyseObj;
}

// Keys count from 1: the area at index 0 is stored under "fxq1".
std::string AreaTextKey(std::size_t index) {
  return "fxq" + std::to_string(index + 1);
}

void ApplyAnalysisText(TReport &r, const std::string &joined) {
  if (!KeepsAnalysisText(r))
    return;
  const std::string text = common::ReplaceAllText(joined, "\r\n", "");
  // A list that never had its text keeps a new list's settings.
  if (IsListKind(r) && GetKeyValue(text, "NeedAnalysefilter").empty())
    return;
  r.AnalyseObj->ReadFilterOption(text);
  // Texts are matched to areas by position, so the areas must have been read from the stream
  // already. A blank text leaves its area as the binary part set it.
  for (std::size_t n = 0; n < r.AnalysisAreas.size(); ++n) {
    const std::string area = GetKeyValue(text, AreaTextKey(n));
    if (!rtl::Trim(area).empty())
      LoadAreaText(*r.AnalysisAreas[n], area);
  }
}

// Written once the text had it or the object or an area holds more than a
// new one's.
void StoreAnalysisText(TReport &r, std::string &text) {
  if (!KeepsAnalysisText(r))
    return;
  std::string own, fresh;
  r.AnalyseObj->WriteFilterOption(own);
  // A new object of the same kind shows what the settings look like untouched. If none can be
  // made, `fresh` stays empty and whatever WriteFilterOption put into `own` counts as a change.
  if (std::unique_ptr<TanalyseObj> blank = CreateAnalysisObject(r.Kind, &r, nullptr))
    blank->WriteFilterOption(fresh);
  bool areas = false;
  for (const auto &area : r.AnalysisAreas)
    areas = areas || !area->DeaultOption;
  // An area back at its defaults still counts when the text holds an entry for it, since that
  // entry has to be overwritten.
  for (std::size_t n = 0; n < r.AnalysisAreas.size(); ++n)
    areas = areas || !GetKeyValue(text, AreaTextKey(n)).empty();
  // Once the text has the key it is rewritten even if the object equals a new one; otherwise the
  // old settings would come back on the next reading.
  if (GetKeyValue(text, "NeedAnalysefilter").empty() && own == fresh && !areas)
    return;
  r.AnalyseObj->WriteFilterOption(text);
  // The binary part carries the floating rows and columns; the text stays
  // one line.
  GetPropValue(text, "FloatRowCols");
  text = common::ReplaceAllText(text, "\r\n", "");
  for (std::size_t n = 0; n < r.AnalysisAreas.size(); ++n)
    SetKeyValue(text, AreaTextKey(n), AreaText(*r.AnalysisAreas[n]));
}

void ApplyExtProps(TReport &r) {
  const std::string text = JoinedExtProps(r.ExtProps);
  // Some thirty keys are read: the text is split once.
  const common::TTextEntryIndex keys = KeyEntries(text);
  TPrintOption &print = r.PrintOption;
  r.AdjustDatahead = GetKeyValue(keys, "AdjustDatahead");
  // Both lists are emptied before they are filled, so roots from an earlier reading do not stay.
  r.BalanceRoots.Clear();
  GetKeyList(keys, "BalanceRoots", r.BalanceRoots);
  r.DelayBalanceRoots.Clear();
  GetKeyList(keys, "DelayBalanceRoots", r.DelayBalanceRoots);
  r.dispcondition = GetKeyValue(keys, "dispcondition");
  ReadReportPrintKeys(keys, print);
  r.ColorRow = gbk::SameText(GetKeyValue(keys, "ColorRow"), "true");
  // Defaults to on: a blank text counts as true, whereas ColorRow just above needs an explicit
  // "true".
  const std::string planColors = GetKeyValue(keys, "useColorPlanColor");
  r.useColorPlanColor = rtl::Trim(planColors).empty() || gbk::SameText(planColors, "TRUE");
  r.AnalysisId = GetKeyValue(keys, "AnalysisId");
  // An empty text leaves AddProps as it was, unlike the plain assignments around it.
  const std::string addProps = GetKeyValue(keys, "addprops");
  if (!addProps.empty())
    r.AddProps = addProps;
  r.InitData = GetKeyValue(keys, "initdata");
  // StoreExtProps has the same branch for planar reports, so a key added to one needs its
  // counterpart in the other. hzneedxiaoji falls back to true, the other flags to false.
  if (r.IsPlanar()) {
    r.CodeDispMode = GetKeyByte(keys, "CodeDispOption.mode");
    r.CodeDispLevel = GetKeyInt(keys, "CodeDispOption.level", 0);
    r.AutoAddCode = GetKeyBool(keys, "AutoAddCode", false);
    r.AutoCopyPrior = GetKeyBool(keys, "AutoCopyPrior", false);
    r.AddUserMode = GetKeyByte(keys, "Code_AddUser_Option.mode");
    r.AddUserLevel = GetKeyInt(keys, "Code_AddUser_Option.level", 0);
    r.RowDisplayexp = GetKeyExpPair(keys, "RowDisplayexp");
    r.hzneedxiaoji = GetKeyBool(keys, "hzneedxiaoji", true);
  }
  r.auditTagPreSet = GetKeyValue(keys, "auditTagPreSet");
  r.auditHash = GetKeyValue(keys, "auditHash");
  r.MainKeyCells = GetKeyValue(keys, "D2mainindexdef");
  // StoreExtProps does not set these keys from the fields; what the file had for them stays in the
  // ExtProps text and is written back with it.
  for (std::size_t i = 0; i < StyleSequenceKeys.size(); ++i)
    r.StyleSequences[i].SetText(GetKeyValue(keys, StyleSequenceKeys[i]));
  ApplyAnalysisText(r, text);
}

void StoreExtProps(TReport &r, bool designer) {
  // Values never hold line breaks: the text is one line.
  std::string text;
  // Begins with the text as it was read and sets single keys in it, so keys this code does not
  // know survive a load and a save.
  for (int i = 0; i < r.ExtProps.Count(); ++i) {
    if (i > 0)
      text += "\r\n";
    text += r.ExtProps[i];
  }
  text = common::ReplaceAllText(text, "\r\n", "");
  const TPrintOption &print = r.PrintOption;
  SetKeyValue(text, "AdjustDatahead", r.AdjustDatahead);
  SetKeyList(text, "BalanceRoots", r.BalanceRoots);
  SetKeyList(text, "DelayBalanceRoots", r.DelayBalanceRoots);
  SetKeyValue(text, "dispcondition", r.dispcondition);
  WriteReportPrintKeys(text, print);
  SetKeyBool(text, "ColorRow", r.ColorRow);
  SetKeyBool(text, "useColorPlanColor", r.useColorPlanColor);
  SetKeyValue(text, "AnalysisId", r.AnalysisId);
  SetKeyValue(text, "addprops", r.AddProps);
  SetKeyValue(text, "initdata", r.InitData);
  if (r.IsPlanar()) {
    SetKeyByte(text, "CodeDispOption.mode", r.CodeDispMode);
    SetKeyInt(text, "CodeDispOption.level", r.CodeDispLevel);
    SetKeyBool(text, "AutoAddCode", r.AutoAddCode);
    SetKeyBool(text, "AutoCopyPrior", r.AutoCopyPrior);
    SetKeyByte(text, "Code_AddUser_Option.mode", r.AddUserMode);
    SetKeyInt(text, "Code_AddUser_Option.level", r.AddUserLevel);
    SetKeyExpPair(text, "RowDisplayexp", r.RowDisplayexp);
    SetKeyBool(text, "hzneedxiaoji", r.hzneedxiaoji);
  }
  SetKeyValue(text, "auditTagPreSet", r.auditTagPreSet);
  SetKeyValue(text, "auditHash", r.auditHash);
  // The designer writes the main key its clerk edited; the runtime keeps
  // the text as it was read (its own reports fill the key themselves).
  if (designer && (!r.MainKeyCells.empty() || !GetKeyValue(text, "D2mainindexdef").empty()))
    SetKeyValue(text, "D2mainindexdef", r.MainKeyCells);
  StoreAnalysisText(r, text);
  // However many strings were read, the list now holds one.
  r.ExtProps.Clear();
  r.ExtProps.Add(text);
}

// --- Font names and main cells ---------------------------------------------------------

template <class Visit> void ForEachMainCell(TReport &r, Visit visit) {
  // Head cells come first, then the grid row by row. The order matters, as RebuildFontNames
  // numbers the fonts by it. Grid positions that are not main cells are passed over.
  for (const auto &head : r.HeadCells)
    visit(*head->MainCell());
  for (int row = 0; row < r.RowCount; ++row)
    for (int col = 0; col < r.ColCount; ++col) {
      TCell *cell = r.CellAt(row, col);
      if (cell && cell->IsMaincell())
        visit(*cell->MainCell());
    }
}

// Adds a name at its first use, so the index of a font follows the visiting order. It has to run
// before the list is written, which happens ahead of the cells.
void RebuildFontNames(TReport &r) {
  r.FontNames.Clear();
  ForEachMainCell(r, [&r](TMainCell &main) {
    if (r.FontNames.IndexOf(main.Font.Name) < 0)
      r.FontNames.Add(main.Font.Name);
  });
}

// --- Grid --------------------------------------------------------------------------------

bool SizesWithinSheet(const std::vector<std::int32_t> &sizes) {
  // The sum is kept in 64 bits and tested after every addition, so a long list of large sizes
  // cannot overflow it.
  std::int64_t sum = 0;
  for (std::int32_t size : sizes) {
    // Negative sizes count by their amount. Widening comes before the minus because the smallest
    // 32-bit number has no positive 32-bit counterpart.
    sum += size < 0 ? -static_cast<std::int64_t>(size) : size;
    if (sum > MaxSheetCoordinate)
      return false;
  }
  return true;
}

bool WithinLimit(std::int64_t value, std::int64_t limit) {
  return value >= -limit && value <= limit;
}

// Width and height are tested besides the corners, since a rectangle from the negative corner
// limit to the positive one spans twice that limit. They are subtracted in 64 bits.
bool HeadCellWithinSheet(const TRect &rect) {
  return WithinLimit(rect.Left, MaxHeadCellCoordinate) &&
         WithinLimit(rect.Top, MaxHeadCellCoordinate) &&
         WithinLimit(rect.Right, MaxHeadCellCoordinate) &&
         WithinLimit(rect.Bottom, MaxHeadCellCoordinate) &&
         WithinLimit(std::int64_t{rect.Right} - rect.Left, MaxSheetCoordinate) &&
         WithinLimit(std::int64_t{rect.Bottom} - rect.Top, MaxSheetCoordinate);
}

void ReadGrid(TReport &r, rtl::TStream &stream) {
  std::uint8_t sizes[4];
  stream.ReadBuffer(sizes, sizeof sizes);
  // Both counts are 16 bits with the low byte first: the bytes 2C 01 mean 300 rows.
  const int rows = sizes[0] | sizes[1] << 8;
  const int cols = sizes[2] | sizes[3] << 8;
  // Sizes, origin and at least one byte per position must follow.
  const std::int64_t need = 4LL * (rows + cols) + 8 + static_cast<std::int64_t>(rows) * cols;
  // For 2 rows and 3 columns, 4 * 5 + 8 + 6 = 34 bytes must be left. Testing before SetGridSize
  // keeps damaged counts from creating a grid of up to 65535 by 65535 cells.
  if (need > stream.Size() - stream.Position())
    throw rtl::EReadError(kGridTooLargeText);
  r.SetGridSize(rows, cols);
  for (int i = 0; i < rows; ++i)
    r.RowHeights[i] = ReadStreamInt(stream);
  for (int i = 0; i < cols; ++i)
    r.ColWidths[i] = ReadStreamInt(stream);
  ReadIntPair(stream, r.GridOriginX, r.GridOriginY);
  // Sizes and origin have just been read and the head cells were loaded earlier, so everything the
  // check looks at is there, and a failure comes before any grid cell is read.
  CheckReportGeometry(r);
  // The heights just read are the defined ones, so no other height is waiting to be written in
  // place of the data row's.
  r.SavedDataRowHeight = 0;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col)
      r.CellAt(row, col)->LoadFromStream(stream);
}

void WriteGrid(TReport &r, rtl::TStream &stream) {
  rtl::WriteLE16(stream, r.RowCount);
  rtl::WriteLE16(stream, r.ColCount);
  // A SavedDataRowHeight above 0 is the height to store for the planar data row in place of its
  // present one: with 60 in RowHeights and 30 saved, 30 is written. An index of -1 matches no row.
  const int dataRow = r.IsPlanar() && r.SavedDataRowHeight > 0 ? r.DataRowIndex() : -1;
  for (int i = 0; i < r.RowCount; ++i)
    WriteStreamInt(stream, i == dataRow ? r.SavedDataRowHeight : r.RowHeights[i]);
  for (int i = 0; i < r.ColCount; ++i)
    WriteStreamInt(stream, r.ColWidths[i]);
  WriteIntPair(stream, r.GridOriginX, r.GridOriginY);
  for (int row = 0; row < r.RowCount; ++row)
    for (int col = 0; col < r.ColCount; ++col)
      r.CellAt(row, col)->SaveToStream(stream);
}

// Without a task the version comes from a plain IReportFileTask, so areas are read and written
// under the same default.
double TaskFileVersionOf(const TReport &r) {
  const IReportFileTask *task = FileTaskOf(r);
  return task ? task->TaskFileVersion() : IReportFileTask().TaskFileVersion();
}

std::string DamagedText(const std::string &name) {
  return kDamagedHead + name + kDamagedTail;
}

// For example, "c1.rpt" gives "C1"; a file name shorter than four bytes is kept whole.
std::string ReportNameOfPath(const std::string &path) {
  std::string file = common::ExtractFileName(path);
  // The name is the file name without its last four characters.
  if (file.size() >= 4)
    file.resize(file.size() - 4);
  return gbk::UpperCase(file);
}

} // namespace

// Raises rather than clips: row heights, column widths, the origin or a head rectangle beyond the
// limits end the reading.
void CheckReportGeometry(const TReport &r) {
  bool within = SizesWithinSheet(r.RowHeights) && SizesWithinSheet(r.ColWidths) &&
                WithinLimit(r.GridOriginX, MaxSheetCoordinate) &&
                WithinLimit(r.GridOriginY, MaxSheetCoordinate);
  for (const auto &head : r.HeadCells)
    within = within && HeadCellWithinSheet(head->HeadMainCell()->Rect);
  if (!within)
    throw rtl::EReadError(SheetGeometryTooLargeText);
}

// A report read with code 4 is written with 4 while its Kind is still rkFixed; after a change of
// kind the code is derived from the new one.
int KindCodeToWrite(const TReport &r) {
  // Codes 3 and 4 both mean a fixed table; a file keeps the one it had.
  if ((r.StoredKindCode == 3 || r.StoredKindCode == 4) && r.Kind == rkFixed &&
      !r.IsUnitReportName())
    return r.StoredKindCode;
  return ReportTypeCode(r.Kind, r.IsUnitReportName());
}

// --- Reading -----------------------------------------------------------------------------

void ReadReportFromStream(TReport &r, rtl::TStream &stream, const TReportFileRules &rules) {
  TCellBlockFormScope blockForm(r);
  r.DesignRef = ReadStreamString(stream);
  r.MaxCellUniqueId = ReadStreamInt(stream);
  const std::uint8_t kindByte = ReadStreamByte(stream);
  const int code = kindByte & kKindCodeMask;
  // The print block, the analysis object and the cells' links are all read according to the kind,
  // so a code without one has to end the reading here.
  const int kind = ReportKindOfCode(static_cast<std::uint8_t>(code));
  if (kind < 0)
    throw rtl::EReadError(kBadKindCodeText + std::to_string(code));
  r.Kind = static_cast<std::uint8_t>(kind);
  r.StoredKindCode = code;
  ReadIntPair(stream, r.FixCols, r.FixRows);
  r.viewRate = ReadStreamInt(stream);
  ReadStreamStrings(stream, r.ExtProps);
  r.Planar_DataRowHeight = ReadStreamInt(stream);
  // A stored height of 0 is replaced by the default of 30.
  if (r.Planar_DataRowHeight == 0)
    r.Planar_DataRowHeight = kDefaultDataRowHeight;
  r.DetailName = ReadStreamString(stream);
  r.Alias = ReadStreamString(stream);
  r.AuxKeyCells = ReadStreamString(stream);
  const std::uint8_t flags = ReadStreamByte(stream);
  r.SortByKeyCell = (flags & rfSortByKeyCell) != 0;
  r.DesignFlag = (flags & rfDesignFlag) != 0;
  r.PrintZero = (flags & rfPrintZero) != 0;
  r.IsAutoSum = (flags & rfIsAutoSum) != 0;
  r.D2SubHJ = (flags & rfD2SubHJ) != 0;
  r.NeedSubmit = (flags & rfNeedSubmit) != 0;
  r.NeedHandRound = (flags & rfNeedHandRound) != 0;
  if (kindByte & kHasExtBlock) {
    const std::uint8_t ext = ReadStreamByte(stream);
    // One byte carries two facts: 0 is hidden, 1 is visible, and 3 is visible with the list
    // structure to be kept.
    const std::uint8_t visible = ReadStreamByte(stream);
    r.IsVisible = visible != 0;
    r.KeepListStructure = visible == kKeepListStructureByte;
    r.PlanarGatherFilter = ReadStreamExpPair(stream);
    if (ext & efHasNeedAdjust)
      r.NeedAdjust = ReadStreamByte(stream) != 0;
    if (ext & efHasGroup) {
      r.Groupname = ReadStreamString(stream);
      ReadStreamStrings(stream, r.Specialcodelist);
    }
    // Filled in before the task is told, so an analysis report without a group is noted under the
    // default name.
    if (r.Groupname.empty())
      r.Groupname = AnalysisReportGroupName;
    if (r.IsAnalysisReport())
      if (IReportFileTask *task = FileTaskOf(r))
        task->NoteReportGroup(r.Groupname);
  }
  r.D2GatherType = ReadStreamByte(stream);
  r.D2HZCodeCellName = ReadStreamString(stream);
  ReadStreamStrings(stream, r.AuditLines);
  ReadPrintBlock(stream, r.Kind, r.PrintOption);
  ReadStreamStrings(stream, r.FontNames);
  r.Color = ReadStreamInt(stream);
  r.DataColorMode = ReadStreamByte(stream);
  r.LabelColorMode = ReadStreamByte(stream);
  const std::int32_t labelColor = ReadStreamInt(stream);
  const std::int32_t charColor = ReadStreamInt(stream);
  const std::int32_t numericColor = ReadStreamInt(stream);
  const std::int32_t dateColor = ReadStreamInt(stream);
  const std::int32_t logicalColor = ReadStreamInt(stream);
  // Five stored colours fill nine entries: numeric goes to 0 and 1, logical to 2, character to 3,
  // 5, 6 and 7, date to 4 and label to 8. The writer takes them back from 8, 3, 1, 4 and 2.
  r.ColorPlan = {numericColor, numericColor, logicalColor, charColor, dateColor,
                 charColor,    charColor,    charColor,    labelColor};
  // Label mode 0 means the button face colour, which then takes the place of the label colour just
  // read.
  r.LabelsButtonFace = r.LabelColorMode == 0;
  if (r.LabelsButtonFace)
    r.ColorPlan[8] = kButtonFaceColor;

  r.AnalyseObj = ReadAnalysisObject(stream, r.Kind, &r, nullptr);
  ReadPictureList(stream, r.Pictures);

  r.HeadCells.clear();
  const std::int32_t heads = ReadStreamInt(stream);
  // A head cell takes at least 24 bytes, so a count of 100 needs 2400 bytes left. The count is
  // tested before the loop starts creating cells.
  CheckStreamCount(stream, heads, kMinHeadCellBytes);
  for (std::int32_t i = 0; i < heads; ++i) {
    auto head = std::make_unique<THeadCell>(&r);
    head->LoadFromStream(stream);
    r.Labels().AddHeadCell(std::move(head));
  }
  ReadGrid(r, stream);

  r.AnalysisAreas.clear();
  // A count of 0 or below means no areas.
  const std::int64_t areasAt = stream.Position();
  // The count is only looked at here. ReadFxqItems reads it itself, so the position is set back
  // first; when there are no areas, the count has been consumed and reading goes on behind it.
  if (ReadStreamInt(stream) > 0) {
    stream.SetPosition(areasAt);
    ReadFxqItems(stream, TaskFileVersionOf(r), &r, nullptr, r.AnalysisAreas);
  }
  r.CalcOrder = ReadStreamString(stream);
  const std::string dependents = ReadStreamString(stream);
  // The part before the first tab goes to RelationshipRps and the rest to ExtraText. Text ending
  // in a tab and text without one give the same two values, so DependentsTab records which it was.
  const std::size_t tab = dependents.find('\t');
  r.RelationshipRps = dependents.substr(0, tab);
  r.ExtraText = tab == std::string::npos ? std::string() : dependents.substr(tab + 1);
  r.DependentsTab = tab != std::string::npos;
  // The design program repeats the list as a last text no one reads; only
  // whether it is there is kept.
  r.DependentsRepeated = stream.Position() < stream.Size();
  // Only the designer alters what was read; otherwise cell ids and head rectangles stay as stored.
  if (rules.Designer) {
    MakeCellIdsUnique(r);
    if (rules.Measure)
      RefitHeadCells(r, *rules.Measure);
  }

  // Comes after the whole stream, because ApplyAnalysisText needs the analysis object and the
  // areas.
  ApplyExtProps(r);
  RebuildAuditItems(r, r.AuditLines);
  // Keeps the items' lines as they are formatted right after loading. AuditLinesToWrite compares
  // with these and not with the file's lines, which may be formatted differently without any item
  // having changed.
  AuditItemLines(r, r.AuditLinesAsBuilt);
  r.RecordChanged = false;
  r.AfterLoad();
}

// --- Writing -----------------------------------------------------------------------------

namespace {

// The stored lines while the items are as loaded, else the items' own lines.
rtl::TStringList AuditLinesToWrite(TReport &r) {
  rtl::TStringList lines;
  AuditItemLines(r, lines);
  // Equal lines mean that the items were not touched, and the stored lines then go out as read,
  // including the empty ones for which RebuildAuditItems made no item.
  if (lines.Count() == r.AuditLinesAsBuilt.Count()) {
    bool same = true;
    for (int i = 0; same && i < lines.Count(); ++i)
      same = lines[i] == r.AuditLinesAsBuilt[i];
    if (same)
      return r.AuditLines;
  }
  return lines;
}

} // namespace

// Changes the report as well as the stream: FontNames and ExtProps are rebuilt, and under designer
// rules the report becomes visible, KeepOuterBorders runs and the head cells may be refitted.
void WriteReportToStream(TReport &r, rtl::TStream &stream, const TReportFileRules &rules) {
  TCellBlockFormScope blockForm(r);
  if (rules.Designer) {
    r.IsVisible = true;
    KeepOuterBorders(r);
    if (rules.Measure)
      RefitHeadCells(r, *rules.Measure);
  }
  RebuildFontNames(r);
  StoreExtProps(r, rules.Designer);
  WriteStreamString(stream, r.DesignRef);
  WriteStreamInt(stream, r.MaxCellUniqueId);
  // The extended block is always written, so code 1 goes out as 0x41.
  WriteStreamByte(stream, static_cast<std::uint8_t>(KindCodeToWrite(r) | kHasExtBlock));
  WriteIntPair(stream, r.FixCols, r.FixRows);
  WriteStreamInt(stream, r.viewRate);
  WriteStreamStrings(stream, r.ExtProps);
  WriteStreamInt(stream, r.Planar_DataRowHeight);
  WriteStreamString(stream, r.DetailName);
  WriteStreamString(stream, r.Alias);
  WriteStreamString(stream, r.AuxKeyCells);
  const std::uint8_t flags = PackFlags({{true, rfAlwaysSet},
                                        {r.SortByKeyCell, rfSortByKeyCell},
                                        {r.DesignFlag, rfDesignFlag},
                                        {r.PrintZero, rfPrintZero},
                                        {r.IsAutoSum, rfIsAutoSum},
                                        {r.D2SubHJ, rfD2SubHJ},
                                        {r.NeedSubmit, rfNeedSubmit},
                                        {r.NeedHandRound, rfNeedHandRound}});
  WriteStreamByte(stream, flags);
  // Both optional parts are announced, so NeedAdjust, Groupname and Specialcodelist must follow
  // without conditions, in the order the reader expects.
  WriteStreamByte(stream, efHasNeedAdjust | efHasGroup);
  WriteStreamByte(stream, !r.IsVisible                             ? 0
                          : r.KeepListStructure && !rules.Designer ? kKeepListStructureByte
                                                                   : 1);
  WriteStreamExpPair(stream, r.PlanarGatherFilter);
  WriteStreamByte(stream, r.NeedAdjust ? 1 : 0);
  WriteStreamString(stream, r.Groupname);
  WriteStreamStrings(stream, r.Specialcodelist);
  WriteStreamByte(stream, r.D2GatherType);
  WriteStreamString(stream, r.D2HZCodeCellName);
  WriteStreamStrings(stream, AuditLinesToWrite(r));
  WritePrintBlock(stream, r.Kind, r.PrintOption);
  WriteStreamStrings(stream, r.FontNames);
  WriteStreamInt(stream, r.Color);
  WriteStreamByte(stream, r.DataColorMode);
  WriteStreamByte(stream, r.LabelColorMode);
  // Label, character, numeric, date and logical colour, in the order they are read. Entry 3 speaks
  // for all the character entries and entry 1 for both numeric ones.
  for (int type : {8, 3, 1, 4, 2})
    WriteStreamInt(stream, r.ColorPlan[static_cast<std::size_t>(type)]);
  WriteAnalysisObject(stream, r.Kind, r.AnalyseObj.get(), &r);
  WritePictureList(stream, r.Pictures);
  WriteStreamInt(stream, static_cast<std::int32_t>(r.HeadCells.size()));
  for (const auto &head : r.HeadCells)
    head->SaveToStream(stream);
  WriteGrid(r, stream);
  WriteFxqItems(stream, TaskFileVersionOf(r), r.AnalysisAreas);
  WriteStreamString(stream, r.CalcOrder);
  // The runtime closes the list with its tab; the design program keeps the
  // form the file had.
  const bool tab = !rules.Designer || r.DependentsTab;
  WriteStreamString(stream, tab ? r.RelationshipRps + "\t" + r.ExtraText : r.RelationshipRps);
  // The reader takes whatever bytes are left after the dependents as a sign of this text, so a new
  // field added at the end of the format would be mistaken for it.
  if (rules.Designer && r.DependentsRepeated)
    WriteStreamString(stream, r.RelationshipRps);
}

// --- Files -------------------------------------------------------------------------------

void LoadReportFromFile(TReport &report, const std::string &path, const TReportFileRules &rules) {
  std::optional<std::string> bytes = fs::ReadFile(path);
  // A file that cannot be read gets the same damaged text as one that fails to parse, but without
  // a second line giving the cause.
  if (!bytes)
    throw rtl::EReadError(DamagedText(ReportNameOfPath(path)));
  LoadReportFromBuffer(report, path, *bytes, rules);
}

// Works on its own copy of the bytes, so what LoadReportFromBuffer gives back ends with this call.
void LoadReportFromBytes(TReport &report, const std::string &path, std::string bytes) {
  LoadReportFromBuffer(report, path, bytes);
}

void LoadReportFromBuffer(TReport &report, const std::string &path, std::string &bytes,
                          const TReportFileRules &rules) {
  const std::string name = ReportNameOfPath(path);
  // Set before the reading starts, so the report keeps this name even when the reading fails.
  report.Name = name;
  // The stream takes the bytes over, so a report file is read without a
  // copy, and gives them back however the reading ends.
  rtl::TMemoryStream stream(std::move(bytes));
  // Declared after the stream, so it is destroyed first, while the stream still holds the data;
  // this happens on an exception too.
  struct TGiveBack {
    rtl::TMemoryStream &Stream;
    std::string &Bytes;
    ~TGiveBack() { Bytes = Stream.TakeData(); }
  } giveBack{stream, bytes};
  try {
    ReadReportFromStream(report, stream, rules);
  } catch (const rtl::ECancelException &) {
    // Caught ahead of the general handler, so that a cancelled reading reaches the caller as such
    // and not as a damaged file.
    throw;
  } catch (const rtl::Exception &e) {
    throw rtl::EReadError(DamagedText(name) + "\r\n" + e.Message);
  }
}

// The report is written to memory first. If that raises, ReplaceFile is never reached and the
// existing file stays as it is.
void SaveReportToFile(TReport &report, const std::string &path, const TReportFileRules &rules) {
  rtl::TMemoryStream stream;
  WriteReportToStream(report, stream, rules);
  fs::ReplaceFile(path, std::string_view(stream.Memory(), static_cast<std::size_t>(stream.Size())));
}

bool PeekReportFileKind(const std::string &path, int &kind) {
  std::optional<std::string> bytes = fs::ReadFile(path);
  if (!bytes)
    return false;
  // The first string ends at its zero byte. With an empty one `end` is 0, the integer takes bytes
  // 1 to 4 and the kind byte is at 5, so at least 6 bytes are needed. `kind` is assigned only on
  // success.
  const std::size_t end = bytes->find('\0');
  // The design reference, MaxCellUniqueId, then the kind byte.
  if (end == std::string::npos || bytes->size() < end + 1 + 4 + 1)
    return false;
  const int found = ReportKindOfCode(
      static_cast<std::uint8_t>(static_cast<unsigned char>((*bytes)[end + 5]) & kKindCodeMask));
  if (found < 0)
    return false;
  kind = found;
  return true;
}

// Copies by writing and reading back under the default rules, so the source has its FontNames and
// ExtProps rebuilt as well. The report's name is not part of the stream.
void CopyReportDefinition(TReport &target, TReport &source) {
  rtl::TMemoryStream stream;
  WriteReportToStream(source, stream);
  stream.SetPosition(0);
  ReadReportFromStream(target, stream);
  // ReadGrid has reset the target's SavedDataRowHeight, so the source's saved height is set again,
  // both as the data row's height and as the saved one.
  if (source.IsPlanar()) {
    const int row = target.DataRowIndex();
    if (row >= 0 && source.SavedDataRowHeight > 0) {
      target.RowHeights[static_cast<std::size_t>(row)] = source.SavedDataRowHeight;
      target.SavedDataRowHeight = source.SavedDataRowHeight;
    }
  }
}

// Task folder T and name A give T\_Reports\float\A followed by FloatDefinitionExt.
std::string FloatDefinitionPath(const std::string &taskFolder, const std::string &name) {
  return common::IncludeTrailingBackslash(taskFolder) + "_Reports\\float\\" + name +
         FloatDefinitionExt;
}

void SaveFloatDefinition(TReport &report, const std::string &taskFolder) {
  const std::string path = FloatDefinitionPath(taskFolder, report.Name);
  // The folder is created first, since the float folder need not exist before the first definition
  // is saved.
  fs::ForceDirectories(common::ExtractFilePath(path));
  SaveReportToFile(report, path);
}

// --- Format limits -------------------------------------------------------------------------

namespace {

constexpr int kMaxFontSize = 255;
constexpr int kMaxFontIndex = 255;
// An index counted from 0: it points at the 255th item, the first one that travels joined.
constexpr int kLastPlainListItem = 254;

// Items from the 255th on travel joined by CR LF, so one holding CR LF
// comes back as several.
bool ListSplitsOnReading(const rtl::TStringList &list) {
  // A list of up to 254 items never enters the loop, whatever its texts hold.
  for (int i = kLastPlainListItem; i < list.Count(); ++i)
    if (list[i].find("\r\n") != std::string::npos)
      return true;
  return false;
}

} // namespace

// Only reports, and changes nothing in the report but FontNames, which is rebuilt so that the
// indexes tested below are those a save would use.
std::vector<std::string> ReportFileLimitWarnings(TReport &r) {
  std::vector<std::string> warnings;
  RebuildFontNames(r);
  ForEachMainCell(r, [&](TMainCell &main) {
    const std::string name = main.GetName();
    if (main.Font.Size > kMaxFontSize)
      warnings.push_back("表元" + name + "的字号" + std::to_string(main.Font.Size) +
                         "大于255,保存为20");
    // Index 255 still fits and the 257th name, at 256, does not. The default font is exempt from
    // the warning wherever it stands in the list.
    const int index = r.FontNames.IndexOf(main.Font.Name);
    if (main.Font.Name != DefaultCellFontName && index > kMaxFontIndex)
      warnings.push_back("表元" + name + "的字体" + main.Font.Name + "超出255种字体,保存为" +
                         r.FontNames[0]);
    if (TDataCell *data = main.Kind == ckData ? main.DataCell() : nullptr)
      if (data->EnumInput && ListSplitsOnReading(data->Extras().Enums))
        warnings.push_back("表元" + name + "的枚举项超过254项且含有换行,读回时将被拆开");
  });
  if (ListSplitsOnReading(r.AuditLines))
    warnings.push_back("审核公式超过254条且含有换行,读回时将被拆开");
  if (ListSplitsOnReading(r.Specialcodelist))
    warnings.push_back("特殊代码超过254项且含有换行,读回时将被拆开");
  for (const auto &area : r.AnalysisAreas)
    if (ListSplitsOnReading(area->CalcConditions))
      warnings.push_back("分析区" + area->exprpf + "的条件超过254项且含有换行,读回时将被拆开");
  return warnings;
}

} // namespace taskmodel
