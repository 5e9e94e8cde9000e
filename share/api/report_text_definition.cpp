#include "share/api/report_text_definition.h"

#include "common/crypto/md5.h"
#include "common/files/stream_lines.h"
#include "common/text/name_value_text.h"
#include "common/text/string_map.h"
#include "common/text/text_helpers.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_utils.h"
#include "share/api/analysis_link_objects.h"
#include "share/api/key_value_text.h"
#include "share/api/report.h"
#include "share/api/report_constants.h"
#include "share/api/report_links.h"
#include "share/api/sheet_cell.h"
#include "share/api/stream_blocks.h"
#include "share/api/task_indicators.h"
#include "share/api/task_option_texts.h"
#include "share/api/task_text_definition.h"

namespace shareapi {

namespace {

constexpr const char *kViewRateNames[] = {"自适应", "25%",  "50%",  "75%",  "90%",
                                          "100%",   "120%", "150%", "200%", "400%"};
// A check formula holding this text is the built-in check and is left out.
constexpr const char *kBuiltinAuditText = "检查非空表元";
// Type letters whose cells write their size.
constexpr std::string_view kSizedTypeLetters = "ACDGILMNT";

struct TCaseLess {
  bool operator()(const std::string &a, const std::string &b) const {
    return rtl::CompareText(a, b) < 0;
  }
};

std::string JoinInts(const std::vector<std::int32_t> &values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0)
      out += ';';
    out += std::to_string(values[i]);
  }
  return out;
}

// Blank-separated attributes of an audit element.
void SetAuditAttr(std::string &attrs, std::string_view name, std::string_view value) {
  SetTextValue(attrs, name, value, " ", "=");
}

std::string AuditElement(const TReportTextAudit &item) {
  std::string a;
  SetAuditAttr(a, "zz", item.Zz);
  SetAuditAttr(a, "hz", EscapeText(item.Hz));
  SetAuditAttr(a, "note", EscapeText(item.Note));
  SetAuditAttr(a, "kind", std::to_string(item.Kind));
  SetAuditAttr(a, "level", std::to_string(item.Level));
  SetAuditAttr(a, "inform", item.Inform ? "true" : "false");
  SetAuditAttr(a, "interrow", item.InterRow ? "true" : "false");
  SetAuditAttr(a, "lzz", item.Lzz);
  SetAuditAttr(a, "rzz", item.Rzz);
  SetAuditAttr(a, "lhz", EscapeText(item.Lhz));
  SetAuditAttr(a, "rhz", EscapeText(item.Rhz));
  SetAuditAttr(a, "refcells", EscapeText(item.RefCells));
  SetAuditAttr(a, "audittag", EscapeText(item.AuditTag));
  SetAuditAttr(a, "canEditAuditNote", item.CanEditAuditNote ? "true" : "false");
  SetAuditAttr(a, "infodetail", item.InfoDetail);
  SetAuditAttr(a, "lastupdate", item.LastUpdate);
  for (const auto &[name, value] : item.Extra)
    SetAuditAttr(a, rtl::UpperCase(name), value);
  if (item.SubChecks.empty())
    return "<item " + a + "/>";
  std::string out = "<item " + a + ">";
  for (const TReportTextSubCheck &sub : item.SubChecks) {
    std::string line;
    SetParamValue(line, "zz", sub.Zz);
    SetParamValue(line, "hz", EscapeText(sub.Hz));
    SetParamValue(line, "lzz", sub.Lzz);
    SetParamValue(line, "rzz", sub.Rzz);
    SetParamValue(line, "lhz", EscapeText(sub.Lhz));
    SetParamValue(line, "rhz", EscapeText(sub.Rhz));
    SetParamValue(line, "exphash", DigestToHex(Md5OfText(sub.Zz)));
    out += "\r\n" + line;
  }
  return out + "\r\n</item>";
}

// "<width>.<decimals>" of a data cell as the cell element gives its size.
std::string DataCellSize(const TDataCell &data) {
  switch (data.TypeLetter()) {
  case 'N':
    return std::to_string(data.Len) + "." + std::to_string(data.Dec);
  case 'D':
    return "12.0";
  case 'L':
    return "8.0";
  default:
    return std::to_string(data.Len) + ".0";
  }
}

std::string CellTypeText(TMainCell &cell) {
  if (cell.Kind == ckData && cell.DataCell() != nullptr)
    return std::string(1, cell.DataCell()->TypeLetter());
  if (cell.Kind == ckPicture)
    return "image";
  if (cell.Link && cell.Link->IsLinked())
    return "linkrpt";
  if (cell.Kind == ckSlant)
    return "bias";
  return std::string();
}

void SetLinkedObjectKeys(std::string &text, const TLinkObj &link) {
  if (link.Kind >= LinkObjectKindNames.size())
    return;
  SetOptionLine(text, "obj.type", LinkObjectKindNames[link.Kind]);
  if (link.Kind == lkZb) {
    SetOptionLine(text, "obj.zb.name", static_cast<const TZb &>(link).Name);
    return;
  }
  if (link.Kind < lkFloatZb || link.Kind > lkSubCodeFloatZb)
    return;
  const auto &floating = static_cast<const TFloatZb &>(link);
  WriteZzHzPair(text, floating.Basis, "obj.floatZb.floatSeed", "=", "\r\n");
  WriteZzHzPair(text, floating.Display, "obj.floatZb.displayStr", "=", "\r\n");
  WriteZzHzPair(text, floating.Filter, "obj.floatZb.selectCondition", "=", "\r\n");
  if (link.Kind == lkSubNodeFloatZb)
    WriteZzHzPair(text, static_cast<const TSubNodeFloatZb &>(link).ParentNode,
                  "obj.floatZb.parentNode", "=", "\r\n");
  if (link.Kind == lkSubCodeFloatZb) {
    const auto &byCode = static_cast<const TSubCodeFloatZb &>(link);
    SetOptionLine(text, "obj.floatZb.codeGroup", byCode.CodeGroup);
    SetOptionLineInt(text, "obj.floatZb.codeFormat", byCode.CodeFormat);
  }
}

TrpfPrintOption ReportTextPrintOption(const TReport &report) {
  TrpfPrintOption o;
  o.ColorPrint = false;
  CopyReportPrintOption(report, o);
  return o;
}

} // namespace

std::string ReportTextTypeName(int typeCode) {
  static constexpr const char *kNames[] = {
      "basic",      "planar",           "RPType_FormatCal", "RPType_Cal",
      "xxb",        "RpType_QueryList", "RpType_HoriList",  "RpType_FloatFormatCal",
      "RpType_View"};
  if (typeCode < 0 || typeCode >= static_cast<int>(std::size(kNames)))
    return std::string();
  return kNames[typeCode];
}

std::string CellStyleText(const TMainCell &cell) {
  std::string letters;
  if (cell.Font.Style & fsBold)
    letters += 'B';
  if (cell.Font.Style & fsItalic)
    letters += 'I';
  if (cell.Font.Style & fsUnderline)
    letters += 'U';
  if (cell.Font.Style & fsStrikeOut)
    letters += 'S';
  std::string text;
  SetParamValue(text, "fn", cell.Font.Name);
  SetParamValue(text, "sz", std::to_string(cell.Font.Size));
  SetParamValue(text, "cl", std::to_string(cell.Font.Color));
  SetParamValue(text, "stl", letters);
  SetParamValue(text, "lo", std::to_string(cell.Flags));
  SetParamValue(text, "bkcl", std::to_string(cell.BkColor));
  return text;
}

std::string CellBorderText(const TMainCell &cell, int side) {
  const TLineRecord &line = cell.Borders.at(static_cast<std::size_t>(side));
  return "cl=" + std::to_string(line.Color) + ";stl=" + std::to_string(line.Style) +
         ";w=" + std::to_string(line.Width);
}

// --- The abstract saver ----------------------------------------------------------

void TAbstractReportSaver::PrepareStyles() {
  // Counted in the case-insensitive sorted order, so that the first of the
  // highest counts is the default.
  std::map<std::string, int, TCaseLess> styles;
  std::map<std::string, int, TCaseLess> borders;
  for (TMainCell *cell : GridMainCells()) {
    ++styles[CellStyleText(*cell)];
    for (int side = bdLeft; side <= bdBottom; ++side)
      ++borders[CellBorderText(*cell, side)];
  }
  for (THeadMainCell *cell : HeadMainCells())
    ++styles[CellStyleText(*cell)];
  auto choose = [](const std::map<std::string, int, TCaseLess> &counts, TTextCounts &out) {
    out = TTextCounts();
    auto best = counts.end();
    for (auto it = counts.begin(); it != counts.end(); ++it)
      if (best == counts.end() || it->second > best->second)
        best = it;
    if (best == counts.end())
      return;
    out.Default = best->first;
    for (auto it = counts.begin(); it != counts.end(); ++it)
      if (it != best)
        out.Texts.push_back(*it);
  };
  choose(styles, styles_);
  choose(borders, borders_);
}

int TAbstractReportSaver::NumberOf(const TTextCounts &texts, const std::string &text) {
  if (rtl::SameText(text, texts.Default))
    return 0;
  for (std::size_t i = 0; i < texts.Texts.size(); ++i)
    if (rtl::SameText(texts.Texts[i].first, text))
      return static_cast<int>(i) + 1;
  return 0;
}

int TAbstractReportSaver::StyleNumber(const std::string &style) const {
  return NumberOf(styles_, style);
}

int TAbstractReportSaver::BorderNumber(const std::string &border) const {
  return NumberOf(borders_, border);
}

void TAbstractReportSaver::WriteCellElement(TMainCell &cell) {
  const TCellRange range = cell.CellRange();
  std::string line = "<cl r=" + std::to_string(range.Row) + " c=" + std::to_string(range.Col);
  if (range.ColSpan > 1)
    line += " w=" + std::to_string(range.ColSpan);
  if (range.RowSpan > 1)
    line += " h=" + std::to_string(range.RowSpan);
  if (int style = StyleNumber(CellStyleText(cell)); style != 0)
    line += " stl=" + std::to_string(style);
  const std::string type = CellTypeText(cell);
  if (!type.empty()) {
    line += " t=" + type;
    if (type.size() == 1 && kSizedTypeLetters.find(type[0]) != std::string_view::npos)
      line += " l=" + DataCellSize(*cell.DataCell());
  }
  std::string borders = std::to_string(BorderNumber(CellBorderText(cell, bdLeft))) + "," +
                        std::to_string(BorderNumber(CellBorderText(cell, bdTop)));
  if (cell.EndCol() >= ColCount)
    borders += "," + std::to_string(BorderNumber(CellBorderText(cell, bdRight)));
  if (cell.EndRow() >= RowCount)
    borders += "," + std::to_string(BorderNumber(CellBorderText(cell, bdBottom)));
  if (borders != "0,0")
    line += " b=" + borders;
  WriteTaggedLines(*Stream, line + ">", CellBody(cell), "</cl>");
}

void TAbstractReportSaver::WriteHeadElement(THeadMainCell &cell) {
  const TRect &r = cell.Rect;
  std::string line = "<hd nm=" + cell.Name + " x=" + std::to_string(r.Left) +
                     " y=" + std::to_string(r.Top) + " w=" + std::to_string(r.Right - r.Left) +
                     " h=" + std::to_string(r.Bottom - r.Top);
  if (int style = StyleNumber(CellStyleText(cell)); style != 0)
    line += " stl=" + std::to_string(style);
  if (cell.Kind == ckData && cell.DataCell() != nullptr) {
    const TDataCell &data = *cell.DataCell();
    line += std::string(" t=") + data.TypeLetter() + " l=" + std::to_string(data.Len) + "." +
            std::to_string(data.Dec);
  } else if (cell.Kind == ckPicture) {
    line += " t=image l=";
  }
  WriteTaggedLines(*Stream, line + ">", HeadBody(cell), "</hd>");
}

void TAbstractReportSaver::WriteTo(rtl::TStream &stream, TReport &report) {
  Report = &report;
  Stream = &stream;
  RowCount = report.RowCount;
  ColCount = report.ColCount;
  PrepareStyles();

  WriteTaggedLines(stream, "<head>", HeadText(), "</head>");
  WriteStreamLine(stream, "");

  auto writeList = [&stream](std::string_view open, const TTextCounts &texts,
                             std::string_view close) {
    WriteStreamLine(stream, open);
    if (!texts.Default.empty())
      WriteStreamLine(stream, texts.Default);
    for (const auto &entry : texts.Texts)
      WriteStreamLine(stream, entry.first);
    WriteStreamLine(stream, close);
    WriteStreamLine(stream, "");
  };
  writeList("<style>", styles_, "</style>");
  writeList("<border>", borders_, "</border>");

  std::string options = OptionText();
  if (!options.empty())
    WriteTaggedLines(stream, "<option>", options, "</option>");
  WriteStreamLine(stream, "");

  WriteStreamLine(stream, "<audit>");
  for (const TReportTextAudit &item : AuditItems())
    if (item.Zz.find(kBuiltinAuditText) == std::string::npos)
      WriteStreamLine(stream, AuditElement(item));
  WriteStreamLine(stream, "</audit>");
  WriteStreamLine(stream, "");

  WriteStreamLine(stream, "<body rowCount=" + std::to_string(RowCount) +
                              " colCount=" + std::to_string(ColCount) + ">");
  WriteStreamLine(stream, "<layout left=" + std::to_string(report.GridOriginX) +
                              " top=" + std::to_string(report.GridOriginY) + ">");
  WriteStreamLine(stream, "colwidths=" + JoinInts(report.ColWidths));
  WriteStreamLine(stream, "rowheights=" + JoinInts(report.RowHeights));
  WriteStreamLine(stream, "</layout>");
  for (TMainCell *cell : GridMainCells())
    WriteCellElement(*cell);
  for (THeadMainCell *cell : HeadMainCells())
    WriteHeadElement(*cell);
  WriteStreamLine(stream, "</body>");
  WriteStreamLine(stream, "");

  WriteStreamLine(stream, "<exp>");
  for (TDataCell *data : FormulaDataCells()) {
    std::string params;
    SetParamValue(params, "tp", std::string(1, data->TypeLetter()));
    if (!data->FormulaZz.empty()) {
      SetParamValue(params, "zz", data->FormulaZz);
      SetParamValue(params, "hz", EscapeText(data->FormulaHz));
    }
    const TDataCellExtras &extras = data->Extras();
    if (!extras.CalcConditionzzexp.empty()) {
      SetParamValue(params, "cc_zz", extras.CalcConditionzzexp);
      SetParamValue(params, "cc_hz", EscapeText(extras.CalcConditionHz));
    }
    if (!extras.DefaultValueZz.empty()) {
      SetParamValue(params, "dv_zz", extras.DefaultValueZz);
      SetParamValue(params, "dv_hz", EscapeText(extras.DefaultValueHz));
    }
    const std::string name = data->Owner ? data->Owner->CellName() : std::string();
    WriteStreamLine(stream, "cl=" + name + ";" + params);
  }
  WriteStreamLine(stream, "</exp>");
  WriteStreamLine(stream, "");

  FurtherSections();
}

void TAbstractReportSaver::SaveToFile(const std::string &path, TReport &report) {
  rtl::TMemoryStream stream;
  WriteTo(stream, report);
  SaveTextDefinitionFile(path, stream);
}

// --- The report's saver ----------------------------------------------------------------

std::vector<TMainCell *> TRpSave::GridMainCells() {
  std::vector<TMainCell *> cells;
  for (int row = 0; row < RowCount; ++row)
    for (int col = 0; col < ColCount; ++col)
      if (TCell *position = Report->CellAt(row, col); position && position->IsMaincell())
        if (TMainCell *cell = position->MainCell())
          cells.push_back(cell);
  return cells;
}

std::vector<THeadMainCell *> TRpSave::HeadMainCells() {
  std::vector<THeadMainCell *> cells;
  for (int i = 0; i < Report->HeadCellCount(); ++i)
    cells.push_back(Report->HeadCellAt(i)->HeadMainCell());
  return cells;
}

std::vector<TReportTextAudit> TRpSave::AuditItems() {
  return Audits ? Audits(*Report) : std::vector<TReportTextAudit>();
}

std::vector<TDataCell *> TRpSave::FormulaDataCells() {
  std::vector<TDataCell *> cells;
  for (TDataCell *data : Report->DataCells)
    if (!data->FormulaZz.empty() || !data->Extras().CalcConditionzzexp.empty() ||
        !data->Extras().DefaultValueZz.empty())
      cells.push_back(data);
  return cells;
}

std::string TRpSave::HeadText() {
  const TReport &report = *Report;
  std::string head;
  SetOptionLine(head, "ID", ReportTextDefinitionId);
  SetOptionLine(head, "version", TextDefinitionVersion);
  SetOptionLine(head, "name", report.Name);
  SetOptionLine(head, "caption", report.DetailName);
  SetOptionLine(head, "alias", report.Alias);
  SetOptionLine(head, "grp", report.IsAnalysisReport() ? report.Groupname : std::string());
  SetOptionLine(head, "hash", report.StructureHash());
  SetOptionLine(head, "type",
                ReportTextTypeName(ReportTypeCode(report.Kind, report.IsUnitReportName())));
  return head;
}

std::string TRpSave::OptionText() {
  TReport &report = *Report;
  TStringMap entries(";", "=");
  entries.ParseText(ReplaceAllText(report.ExtProps.Text(), "\r\n", ""));
  std::string text = entries.JoinEntries(true, "\r\n");

  SetOptionLineInt(text, "MaxCellUniqueId", report.MaxCellUniqueId);
  SetEscapedIfAny(text, "FixRowCol",
                  "x=" + std::to_string(report.FixCols) + ";y=" + std::to_string(report.FixRows));
  if (report.viewRate >= 0 && report.viewRate < static_cast<int>(std::size(kViewRateNames)))
    SetEscapedIfAny(text, "viewRate", kViewRateNames[report.viewRate]);
  SetEscapedIfAny(text, "addprops", FetchParamValue(entries.BuildText(), "addprops"));

  if (report.Kind == rkPlanar) {
    SetOptionLineInt(text, "Planar_DataRowHeight", report.Planar_DataRowHeight);
    rtl::TStringList keys;
    for (const std::string &list : {report.AuxKeyCells, report.MainKeyCells}) {
      rtl::TStringList names;
      names.SetCommaText(ReplaceAllText(list, ";", ","));
      for (int i = 0; i < names.Count(); ++i) {
        std::string name = rtl::Trim(names[i]);
        if (!name.empty() && keys.IndexOf(name) < 0)
          keys.Add(name);
      }
    }
    const std::string keyList = JoinStrings(keys, ",");
    SetEscapedIfAny(text, "D2KeyCells", keyList);
    SetOptionLineBool(text, "SortByKeyCell", report.SortByKeyCell);
    SetOptionLineBool(text, "D2SubHJ", report.D2SubHJ);
    std::string filter;
    SetKeyExpPair(filter, "f", report.PlanarGatherFilter);
    SetEscapedIfAny(text, "PlanarGatherFilter", FetchParamValue(filter, "f"));
    SetEscapedIfAny(text, "D2HZCodeCellName", report.D2HZCodeCellName);
    if (!keyList.empty() || !report.D2HZCodeCellName.empty())
      SetOptionLineBool(text, "D2KeyUnique", true);
    SetEscapedIfAny(text, "Specialcodelist", JoinStrings(report.Specialcodelist, ","));
  }

  SetEscapedIfAny(text, "DetailName ", report.DetailName);
  SetEscapedIfAny(text, "Alias", report.Alias);
  SetOptionLineBool(text, "IsAutoSum", report.IsAutoSum);
  SetOptionLineBool(text, "NeedSubmit", report.NeedSubmit);
  SetOptionLineBool(text, "NeedHandRound", report.NeedHandRound);
  SetOptionLineBool(text, "IsVisible", report.IsVisible);
  SetOptionLineBool(text, "NeedAdjust", report.NeedAdjust);
  SetEscapedIfAny(text, "Groupname", report.Groupname);
  SetEscapedIfAny(text, "Specialcodelist", report.Specialcodelist.Text());
  SetOptionLineInt(text, "D2GatherType", report.D2GatherType);
  SetOptionLineInt(text, "Color", report.Color);
  const auto &plan = report.ColorPlan;
  SetEscapedIfAny(text, "ColorPlan",
                  "DataCellmode=" + std::to_string(report.DataColorMode) +
                      ";FixCellMode=" + std::to_string(report.LabelColorMode) + ";FixCell=" +
                      std::to_string(plan[8]) + ";CharCell=" + std::to_string(plan[dtChar]) +
                      ";NumColor=" + std::to_string(plan[dtNumeric]) +
                      ";DateCell=" + std::to_string(plan[dtDate]) +
                      ";LogicCell=" + std::to_string(plan[dtLogical]));
  SetEscapedIfAny(text, "RelationshipRps", report.RelationshipRps);
  SetEscapedIfAny(text, "dispcondition.zz", report.dispcondition);
  if (!report.dispcondition.empty())
    SetEscapedIfAny(text, "dispcondition.hz",
                    report.CompileFormula("显示条件", report.dispcondition));
  return text;
}

void TRpSave::DataCellKeys(TDataCell &data, std::string &text) {
  SetOptionLineInt(text, "id", data.Id);
  SetOptionLineBool(text, "Havesprt", data.Havesprt);
  SetOptionLineBool(text, "AllowNull", data.AllowNull);
  SetOptionLineBool(text, "autoGetPre", data.autoGetPre);
  SetOptionLineBool(text, "isAutoSum", data.IsAutoSum());
  SetOptionLineBool(text, "IsUnitAdjust", data.IsUnitAdjust);
  const TDataCellExtras &extras = data.Extras();
  SetEscapedIfAny(text, "Prefix", extras.Prefix);
  SetEscapedIfAny(text, "Suffix", extras.Suffix);
  SetEscapedIfAny(text, "Note", extras.Note.Text());
  SetEscapedIfAny(text, "DetailName", data.DetailName);
  SetEscapedIfAny(text, "DBFieldName", extras.DBFieldName);
  const char letter = data.TypeLetter();
  if (letter == 'L')
    SetOptionLineInt(text, "LogicFormat", data.LogicFormat);
  if (letter == 'D')
    SetOptionLineInt(text, "DateFormat", data.DateFormat);
  if ((letter == 'C' || letter == 'L') && data.CellEdit) {
    TStringMap edit("\r\n", "=");
    edit.SetSorted(false);
    edit.ParseText(data.CellEdit->ToText());
    for (int i = 0; i < edit.GetCount(); ++i)
      SetOptionLine(text, edit.NameAt(i), edit.ValueAt(i));
  }
  if (data.IsCodeCell()) {
    SetOptionLine(text, "input.type", "code");
    SetEscapedIfAny(text, "input.CodeName", data.CodeName);
    SetOptionLineInt(text, "input.codeDisplayFormat", data.CodeDisplayFormat);
    SetOptionLineInt(text, "input.codeIndex", data.CodeIndex);
    SetOptionLineBool(text, "input.onlyAcceptLeaf", data.OnlyAcceptLeaf);
    SetEscapedIfAny(text, "input.SubTreeCode", extras.SubTreeCode);
  }
  if (data.EnumInput) {
    SetOptionLine(text, "input.type", "enum");
    SetEscapedIfAny(text, "input.enums", extras.Enums.Text());
    SetOptionLineBool(text, "input.allowkey", data.AllowKey);
    SetOptionLineBool(text, "input.isMultiExp", data.IsMultiExp);
    SetEscapedIfAny(text, "input.multiExp.zz", data.Extras().MultiExpZz);
    SetEscapedIfAny(text, "input.multiExp.hz", data.Extras().MultiExpHz);
  }
  if (!data.Extras().FloatCellExp.zzexp.empty()) {
    std::string pair;
    SetKeyExpPair(pair, "f", data.Extras().FloatCellExp);
    SetEscapedIfAny(text, "FloatCellExp", FetchParamValue(pair, "f"));
  }
  if (data.IsDateTime)
    SetOptionLineBool(text, "IsDateTime", true);
  if (data.DataType == dtDocument)
    SetOptionLineInt(text, "ole.displayFormat", data.OLEFormat);
  if (data.LinkedObject)
    SetLinkedObjectKeys(text, *data.LinkedObject);
  if (data.IsNumeric() && data.swoption != 2)
    SetOptionLine(text, "swoption", data.swoption == 1 ? "true" : "false");
}

std::string TRpSave::CellBody(TMainCell &cell) {
  TStringMap props(";", "=");
  props.SetSorted(false);
  props.ParseText(rtl::Trim(cell.Props.str()));
  std::string text = props.JoinEntries(false, "\r\n");

  if (cell.Position != nullptr && cell.Position->IsHeadCell()) {
    auto &head = static_cast<THeadMainCell &>(cell);
    if (head.HoriAlignOption < std::size(HoriAlignOptionNames))
      SetOptionLine(text, "HoriAlignOption", HoriAlignOptionNames[head.HoriAlignOption]);
    SetOptionLine(text, "IsVirtual", head.Visible ? "false" : "true");
  }

  switch (cell.Kind) {
  case ckData:
    if (TDataCell *data = cell.DataCell())
      DataCellKeys(*data, text);
    break;
  case ckText:
  case ckBlank:
    SetEscapedIfAny(text, "Text", cell.Text);
    if (cell.Link && cell.Link->IsLinked()) {
      SetOptionLine(text, "linkedrpt.name", cell.Link->LinkedReportName);
      SetOptionLineBool(text, "linkedrpt.needHj", cell.Link->NeedHj);
      SetOptionLineBool(text, "linkedrpt.sortByKeyCell", cell.Link->SortByKeyCell);
      SetOptionLineInt(text, "linkedrpt.printRowCount", cell.Link->PrintRowCount);
    }
    break;
  case ckPicture:
    SetEscapedIfAny(text, "imageid", cell.PictureName);
    break;
  case ckSlant:
    SetOptionLineInt(text, "Bcount", static_cast<std::int64_t>(cell.SlantLines.size()));
    for (std::size_t i = 0; i < cell.SlantLines.size(); ++i) {
      const TSlantLine &s = cell.SlantLines[i];
      SetEscapedIfAny(
          text, "B" + std::to_string(i),
          "Scrip=" + std::to_string(s.Position) + ";cl=" + std::to_string(s.Line.Color) +
              ";stl=" + std::to_string(s.Line.Style) + ";w=" + std::to_string(s.Line.Width));
    }
    SetOptionLineInt(text, "Lcount", static_cast<std::int64_t>(cell.SlantLabels.size()));
    for (std::size_t i = 0; i < cell.SlantLabels.size(); ++i) {
      const TBiasLabelInfo &l = cell.SlantLabels[i];
      std::string label;
      SetParamValue(label, "Text", l.Text);
      SetParamValue(label, "HorzRate", rtl::FloatToStr(l.XRate));
      SetParamValue(label, "VertRate", rtl::FloatToStr(l.YRate));
      SetEscapedIfAny(text, "L" + std::to_string(i), label);
    }
    break;
  default:
    break;
  }
  return text;
}

std::string TRpSave::HeadBody(THeadMainCell &cell) {
  return CellBody(cell);
}

void TRpSave::FurtherSections() {
  std::string print;
  WritePrintLayout(print, Report->Kind == rkPlanar, ReportTextPrintOption(*Report));
  WriteTaggedLines(*Stream, "<print>", print, "</print>");
  WriteStreamLine(*Stream, "");
}

void ReportTextToFile(TReport &report, const std::string &path) {
  TRpSave saver;
  saver.SaveToFile(path, report);
}

} // namespace shareapi
