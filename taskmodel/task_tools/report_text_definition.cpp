/*
 * Saves a report as a text definition made of tagged sections, and reads back the sections that
 * follow its expression list. TAbstractReportSaver::WriteTo fixes the order of the sections and
 * asks hooks for their content, which TRpSave supplies from the report. Styles and borders are
 * counted before any cell is written, because cells refer to them by number. Picture bytes go to
 * files under the task folder while the text holds their ids. ReadReportTextSections parses into
 * locals first and then changes the report; it depends on the same key names and plan texts as the
 * writing half.
 */
#include "taskmodel/task_tools/report_text_definition.h"

#include <algorithm>

#include "common/crypto/md5.h"
#include "common/files/file_paths.h"
#include "common/files/stream_lines.h"
#include "common/text/name_value_text.h"
#include "common/text/string_map.h"
#include "common/text/text_escapes.h"
#include "common/text/text_routines.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/report_files/stream_blocks.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/task_text_definition.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/task_option_texts.h"

namespace taskmodel {

namespace {

// Indexed by the report's viewRate, so the order is part of the format: index 5 gives 100%.
constexpr const char *kViewRateNames[] = {"自适应", "25%",  "50%",  "75%",  "90%",
                                          "100%",   "120%", "150%", "200%", "400%"};
// A check formula holding this text is the built-in check and is left out.
constexpr const char *kBuiltinAuditText = "检查非空表元";
// Type letters whose cells write their size.
constexpr std::string_view kSizedTypeLetters = "ACDGILMNT";

// Orders texts without regard to case, so two style texts that differ just in case share one
// count. This has to agree with the SameText lookup in NumberOf, which finds the texts again.
struct TCaseLess {
  bool operator()(const std::string &a, const std::string &b) const {
    return rtl::CompareText(a, b) < 0;
  }
};

// The values 10, 20 and 30 give "10;20;30"; an empty vector gives an empty string.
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
  common::SetTextValue(attrs, name, value, " ", "=");
}

// Attributes are parted by blanks, which is why free texts such as the note are escaped before
// they are set. An item without sub-checks becomes one self-closing element; otherwise each
// sub-check is a line of parameters between the opening and closing tags.
std::string AuditElement(const TReportTextAudit &item) {
  std::string a;
  SetAuditAttr(a, "zz", item.Zz);
  SetAuditAttr(a, "hz", common::EscapeText(item.Hz));
  SetAuditAttr(a, "note", common::EscapeText(item.Note));
  SetAuditAttr(a, "kind", std::to_string(item.Kind));
  SetAuditAttr(a, "level", std::to_string(item.Level));
  SetAuditAttr(a, "inform", item.Inform ? "true" : "false");
  SetAuditAttr(a, "interrow", item.InterRow ? "true" : "false");
  SetAuditAttr(a, "lzz", item.Lzz);
  SetAuditAttr(a, "rzz", item.Rzz);
  SetAuditAttr(a, "lhz", common::EscapeText(item.Lhz));
  SetAuditAttr(a, "rhz", common::EscapeText(item.Rhz));
  SetAuditAttr(a, "refcells", common::EscapeText(item.RefCells));
  SetAuditAttr(a, "audittag", common::EscapeText(item.AuditTag));
  SetAuditAttr(a, "canEditAuditNote", item.CanEditAuditNote ? "true" : "false");
  SetAuditAttr(a, "infodetail", item.InfoDetail);
  SetAuditAttr(a, "lastupdate", item.LastUpdate);
  // Extra attributes are set last and under upper-case names, after the fixed ones.
  for (const auto &[name, value] : item.Extra)
    SetAuditAttr(a, rtl::UpperCase(name), value);
  if (item.SubChecks.empty())
    return "<item " + a + "/>";
  std::string out = "<item " + a + ">";
  for (const TReportTextSubCheck &sub : item.SubChecks) {
    std::string line;
    common::SetParamValue(line, "zz", sub.Zz);
    common::SetParamValue(line, "hz", common::EscapeText(sub.Hz));
    common::SetParamValue(line, "lzz", sub.Lzz);
    common::SetParamValue(line, "rzz", sub.Rzz);
    common::SetParamValue(line, "lhz", common::EscapeText(sub.Lhz));
    common::SetParamValue(line, "rhz", common::EscapeText(sub.Rhz));
    // The hash is taken over the sub-check's zz text as it stands, so it changes with any edit of
    // that text, even one of case or blanks.
    common::SetParamValue(line, "exphash", common::DigestToHex(common::Md5OfText(sub.Zz)));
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

// A one-character result means a data cell whose DataCell() is not null; WriteCellElement depends
// on this when it reads the size. The order of the tests counts: a cell that is linked is reported
// as linkrpt even when its kind is slant. Plain text cells give an empty string and get no type
// attribute.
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
  // The kind indexes the name table, so a kind past its end must leave before the lookup; nothing
  // is written for it.
  if (link.Kind >= LinkObjectKindNames.size())
    return;
  SetOptionLine(text, "obj.type", LinkObjectKindNames[link.Kind]);
  if (link.Kind == lkZb) {
    SetOptionLine(text, "obj.zb.name", static_cast<const TZb &>(link).Name);
    return;
  }
  // The kind decides the static casts below, so the link's real class has to match it. The range
  // test also needs the floating kinds to stay next to each other in the enumeration, from
  // lkFloatZb to lkSubCodeFloatZb.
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

// The folder under the task folder that holds the pictures of picture cells.
constexpr const char *kReportTextImageFolder = "\\_Resource\\image\\";

std::string ReportTextBool(bool value) {
  return value ? "true" : "false";
}

// A picture id that names a file of the picture folder, never one outside.
bool IsReportTextPictureId(std::string_view id) {
  return common::IsValidFileName(id) && id != "." && id != ".." &&
         std::none_of(id.begin(), id.end(),
                      [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

// The picture kind a stored picture file's first bytes show.
std::uint8_t ReportTextPictureKind(std::string_view bytes) {
  if (bytes.starts_with("BM"))
    return pkBitmap;
  if (bytes.starts_with("\xFF\xD8"))
    return pkJpeg;
  // The length is given because the signature starts with a zero byte: a plain literal would end
  // there, and the resulting empty prefix would match any data. Bytes with none of the three
  // signatures, empty data included, count as a metafile.
  if (bytes.starts_with(std::string_view("\0\0\1\0", 4)))
    return pkIcon;
  return pkMetafile;
}

// The initialisation the report's own options ask for, as text-definition
// plans: the codes of its code cell's group when it adds codes
// automatically (mode 1: above the level limit, mode 2: leaves only), and
// the copy of its character, date and memo cells from the prior period.
std::vector<std::string> ReportTextOptionPlans(const TReport &report) {
  // The texts are compared whole with the initdata bodies in ReadReportTextSections, so key order,
  // spelling and line breaks matter. A change here makes plans from files written earlier look
  // like plans of their own, and they would then be kept beside the generated ones.
  std::vector<std::string> plans;
  const std::string common = "when=,wNewUser\r\nwhenbbh=whenBasic\r\nrptchangedataexists=false\r\n";
  if (report.AutoAddCode) {
    const TDataCell *cell = report.KeyCodeCell && report.KeyCodeCell->Kind == ckData
                                ? report.KeyCodeCell->DataCell()
                                : nullptr;
    const auto *group = dynamic_cast<const TCode *>(report.KeyCodeGroup());
    std::string codes;
    // Without a code group the loop does not run and the plan is still added, with an empty code
    // list. In mode 1 with AddUserLevel 3, codes of levels 1 and 2 stay and those of level 3 or
    // deeper are skipped. Modes other than 1 and 2 keep each code.
    for (int i = 0; group && i < group->CodeCount(); ++i) {
      if ((report.AddUserMode == 1 && group->LevelOfIndex(i) >= report.AddUserLevel) ||
          (report.AddUserMode == 2 && !group->IsLeafIndex(i)))
        continue;
      codes += (codes.empty() ? "" : ",") + group->CodeAt(i);
    }
    const bool leafOnly = report.AddUserMode == 2 || (cell && cell->OnlyAcceptLeaf);
    plans.push_back("type=_codegroup\r\n" + common +
                    "cellid=" + (cell ? std::to_string(cell->Id) : std::string()) +
                    "\r\nsltbyexp=false\r\nfilter.zzexp=\r\nleafonly=" + ReportTextBool(leafOnly) +
                    "\r\ncodes=" + codes);
  }
  if (report.AutoCopyPrior) {
    std::string cells;
    for (const TDataCell *data : report.DataCells) {
      const char letter = data->TypeLetter();
      if (letter != 'C' && letter != 'D' && letter != 'M')
        continue;
      const std::string name = data->Owner ? data->Owner->CellName() : std::string();
      const bool key = std::any_of(report.KeyCellNames.begin(), report.KeyCellNames.end(),
                                   [&](const std::string &k) { return rtl::SameText(k, name); });
      // Each cell is copied onto itself, and a key cell is marked with a star. With A2 as a key
      // cell beside B2 the list reads "*A2>A2,B2>B2". Key names are compared without regard to
      // case.
      cells += (cells.empty() ? "" : ",") + std::string(key ? "*" : "") + name + ">" + name;
    }
    plans.push_back("type=outtable\r\n" + common + "othertask=\r\notherrpt=" + report.Name +
                    "\r\nsrcid=\r\nfrombbq.zzexp=-1\r\nsltexp.zzexp=\r\ncells=" + cells);
  }
  return plans;
}

} // namespace

// The code is the position in the table, so 1 gives "planar"; a code outside the table gives an
// empty string instead of reading past it.
std::string ReportTextTypeName(int typeCode) {
  static constexpr const char *kNames[] = {
      "basic",      "planar",           "RPType_FormatCal", "RPType_Cal",
      "xxb",        "RpType_QueryList", "RpType_HoriList",  "RpType_FloatFormatCal",
      "RpType_View"};
  if (typeCode < 0 || typeCode >= static_cast<int>(std::size(kNames)))
    return std::string();
  return kNames[typeCode];
}

// The text serves as the identity of a style: cells share a style number when their texts are
// equal apart from case. The letters are added in a fixed order, so a bold underlined font gives
// "BU" whichever flag was set first. PrepareStyles and the element writers must both build it
// here, or the lookup would miss.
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
  common::SetParamValue(text, "fn", cell.Font.Name);
  common::SetParamValue(text, "sz", std::to_string(cell.Font.Size));
  common::SetParamValue(text, "cl", std::to_string(cell.Font.Color));
  common::SetParamValue(text, "stl", letters);
  common::SetParamValue(text, "lo", std::to_string(cell.Flags));
  common::SetParamValue(text, "bkcl", std::to_string(cell.BkColor));
  return text;
}

// Like the style text, this is both the line written in the border list and the key by which a
// side finds its number. An index outside Borders raises through at().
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
    // All four sides are counted, even those WriteCellElement leaves out for cells inside the
    // grid, so such sides also weigh in the choice of the default. Head cells add to the styles
    // but not to the borders.
    for (int side = bdLeft; side <= bdBottom; ++side)
      ++borders[CellBorderText(*cell, side)];
  }
  for (THeadMainCell *cell : HeadMainCells())
    ++styles[CellStyleText(*cell)];
  auto choose = [](const std::map<std::string, int, TCaseLess> &counts, TTextCounts &out) {
    out = TTextCounts();
    auto best = counts.end();
    // The strict comparison keeps the earliest text on a tie. With counts a 3, b 5 and c 5, b
    // becomes the default, and a and c follow in sorted order as numbers 1 and 2.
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

// Zero stands for the default and also for a text that was not counted; the others are numbered
// from 1 in list order. Since WriteTo writes the default first, the number is also the zero-based
// line of the text within its section.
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
  // Spans, style and type are written only where they differ from the plain case. A cell two
  // columns wide and one row high in the default style gets w=2 but neither h nor stl.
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
  // Left and top are always worked out, while right and bottom are added when the cell reaches the
  // edge of the grid. With three numbers the third may be either, so a reader has to tell from the
  // cell's position.
  std::string borders = std::to_string(BorderNumber(CellBorderText(cell, bdLeft))) + "," +
                        std::to_string(BorderNumber(CellBorderText(cell, bdTop)));
  if (cell.EndCol() >= ColCount)
    borders += "," + std::to_string(BorderNumber(CellBorderText(cell, bdRight)));
  if (cell.EndRow() >= RowCount)
    borders += "," + std::to_string(BorderNumber(CellBorderText(cell, bdBottom)));
  // Only the exact pair "0,0" is left out. An edge cell whose sides are all default still writes
  // "0,0,0" or "0,0,0,0".
  if (borders != "0,0")
    line += " b=" + borders;
  WriteTaggedLines(*Stream, line + ">", CellBody(cell), "</cl>");
}

void TAbstractReportSaver::WriteHeadElement(THeadMainCell &cell) {
  const TRect &r = cell.Rect;
  // Head cells lie outside the grid, so they are placed by a rectangle: the width and height are
  // the differences of its edges. Left 10 and Right 110 give x=10 and w=100.
  std::string line = "<hd nm=" + cell.Name + " x=" + std::to_string(r.Left) +
                     " y=" + std::to_string(r.Top) + " w=" + std::to_string(r.Right - r.Left) +
                     " h=" + std::to_string(r.Bottom - r.Top);
  if (int style = StyleNumber(CellStyleText(cell)); style != 0)
    line += " stl=" + std::to_string(style);
  if (cell.Kind == ckData && cell.DataCell() != nullptr) {
    // The size here is Len and Dec for each type letter, without the fixed sizes DataCellSize uses
    // for grid cells.
    const TDataCell &data = *cell.DataCell();
    line += std::string(" t=") + data.TypeLetter() + " l=" + std::to_string(data.Len) + "." +
            std::to_string(data.Dec);
  } else if (cell.Kind == ckPicture) {
    line += " t=image l=";
  }
  WriteTaggedLines(*Stream, line + ">", HeadBody(cell), "</hd>");
}

void TAbstractReportSaver::WriteTo(rtl::TStream &stream, TReport &report) {
  // The hooks called below read these members instead of taking arguments, so they must be set
  // before the first hook runs. They are pointers to the caller's objects and are not cleared
  // afterwards; calling a hook outside WriteTo would use whatever the last run left.
  Report = &report;
  Stream = &stream;
  RowCount = report.RowCount;
  ColCount = report.ColCount;
  // Has to come before the style and border lists and before the body, since all of them use the
  // numbers settled here.
  PrepareStyles();

  WriteTaggedLines(stream, "<head>", HeadText(), "</head>");
  common::WriteStreamLine(stream, "");

  auto writeList = [&stream](std::string_view open, const TTextCounts &texts,
                             std::string_view close) {
    common::WriteStreamLine(stream, open);
    // The default is empty only when nothing was counted, and then the section consists of its two
    // tags.
    if (!texts.Default.empty())
      common::WriteStreamLine(stream, texts.Default);
    for (const auto &entry : texts.Texts)
      common::WriteStreamLine(stream, entry.first);
    common::WriteStreamLine(stream, close);
    common::WriteStreamLine(stream, "");
  };
  writeList("<style>", styles_, "</style>");
  writeList("<border>", borders_, "</border>");

  std::string options = OptionText();
  // An empty option text drops the section's tags, but the blank line after it is written all the
  // same.
  if (!options.empty())
    WriteTaggedLines(stream, "<option>", options, "</option>");
  common::WriteStreamLine(stream, "");

  common::WriteStreamLine(stream, "<audit>");
  for (const TReportTextAudit &item : AuditItems())
    if (item.Zz.find(kBuiltinAuditText) == std::string::npos)
      common::WriteStreamLine(stream, AuditElement(item));
  common::WriteStreamLine(stream, "</audit>");
  common::WriteStreamLine(stream, "");

  common::WriteStreamLine(stream, "<body rowCount=" + std::to_string(RowCount) +
                                      " colCount=" + std::to_string(ColCount) + ">");
  common::WriteStreamLine(stream, "<layout left=" + std::to_string(report.GridOriginX) +
                                      " top=" + std::to_string(report.GridOriginY) + ">");
  common::WriteStreamLine(stream, "colwidths=" + JoinInts(report.ColWidths));
  common::WriteStreamLine(stream, "rowheights=" + JoinInts(report.RowHeights));
  common::WriteStreamLine(stream, "</layout>");
  // Grid cells come before head cells. CellBody may also store picture files while it builds the
  // text, so writing the body can have effects beyond the stream.
  for (TMainCell *cell : GridMainCells())
    WriteCellElement(*cell);
  for (THeadMainCell *cell : HeadMainCells())
    WriteHeadElement(*cell);
  common::WriteStreamLine(stream, "</body>");
  common::WriteStreamLine(stream, "");

  common::WriteStreamLine(stream, "<exp>");
  // A hz text is written only together with its zz text, and escaped. A cell that has just a
  // default value therefore gives its name, tp, dv_zz and dv_hz, with no empty keys for the other
  // two expressions.
  for (TDataCell *data : FormulaDataCells()) {
    std::string params;
    common::SetParamValue(params, "tp", std::string(1, data->TypeLetter()));
    if (!data->FormulaZz.empty()) {
      common::SetParamValue(params, "zz", data->FormulaZz);
      common::SetParamValue(params, "hz", common::EscapeText(data->FormulaHz));
    }
    const TDataCellExtras &extras = data->Extras();
    if (!extras.CalcConditionzzexp.empty()) {
      common::SetParamValue(params, "cc_zz", extras.CalcConditionzzexp);
      common::SetParamValue(params, "cc_hz", common::EscapeText(extras.CalcConditionHz));
    }
    if (!extras.DefaultValueZz.empty()) {
      common::SetParamValue(params, "dv_zz", extras.DefaultValueZz);
      common::SetParamValue(params, "dv_hz", common::EscapeText(extras.DefaultValueHz));
    }
    const std::string name = data->Owner ? data->Owner->CellName() : std::string();
    common::WriteStreamLine(stream, "cl=" + name + ";" + params);
  }
  common::WriteStreamLine(stream, "</exp>");
  common::WriteStreamLine(stream, "");

  // These sections must follow the closing exp tag: ReadReportTextSections uses that line as the
  // point where its section parsing begins.
  FurtherSections();
}

void TAbstractReportSaver::SaveToFile(const std::string &path, TReport &report) {
  // The definition is built in memory first, so an exception in a hook is raised before the target
  // file is touched.
  rtl::TMemoryStream stream;
  WriteTo(stream, report);
  SaveTextDefinitionFile(path, stream);
}

// --- The report's saver ----------------------------------------------------------------

std::vector<TMainCell *> TRpSave::GridMainCells() {
  std::vector<TMainCell *> cells;
  // Walks row by row, left to right, and takes a merged cell once, at its main position; covered
  // positions fail the IsMaincell test.
  for (int row = 0; row < RowCount; ++row)
    for (int col = 0; col < ColCount; ++col)
      if (TCell *position = Report->CellAt(row, col); position && position->IsMaincell())
        if (TMainCell *cell = position->MainCell())
          cells.push_back(cell);
  return cells;
}

std::vector<THeadMainCell *> TRpSave::HeadMainCells() {
  std::vector<THeadMainCell *> cells;
  for (int i = 0; i < Report->Labels().HeadCellCount(); ++i)
    cells.push_back(Report->Labels().HeadCellAt(i)->HeadMainCell());
  return cells;
}

std::vector<TReportTextAudit> TRpSave::AuditItems() {
  // Audits is an optional callback; without one the audit section is written empty.
  return Audits ? Audits(*Report) : std::vector<TReportTextAudit>();
}

std::vector<TDataCell *> TRpSave::FormulaDataCells() {
  std::vector<TDataCell *> cells;
  // The three tests match the three expression pairs WriteTo writes. A new kind of expression
  // needs adding in both places, or cells that have nothing else would be missed.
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
  // The group is given only for analysis reports; for others the value passed is empty.
  SetOptionLine(head, "grp", report.IsAnalysisReport() ? report.Groupname : std::string());
  SetOptionLine(head, "hash", report.StructureHash());
  SetOptionLine(head, "type",
                ReportTextTypeName(ReportTypeCode(report.Kind, report.IsUnitReportName())));
  return head;
}

std::string TRpSave::OptionText() {
  TReport &report = *Report;
  common::TStringMap entries(";", "=");
  // The extended properties are entries parted by semicolons that may be spread over several
  // lines, so the line breaks are removed before parsing. An entry broken across two lines is
  // thereby joined again.
  entries.ParseText(common::ReplaceAllText(report.ExtProps.Text(), "\r\n", ""));
  std::string text = entries.JoinEntries(true, "\r\n");

  SetOptionLineInt(text, "MaxCellUniqueId", report.MaxCellUniqueId);
  SetEscapedIfAny(text, "FixRowCol",
                  "x=" + std::to_string(report.FixCols) + ";y=" + std::to_string(report.FixRows));
  // An index outside the name table leaves the key out.
  if (report.viewRate >= 0 && report.viewRate < static_cast<int>(std::size(kViewRateNames)))
    SetEscapedIfAny(text, "viewRate", kViewRateNames[report.viewRate]);
  SetEscapedIfAny(text, "addprops", common::FetchParamValue(entries.BuildText(), "addprops"));

  if (report.Kind == rkPlanar) {
    SetOptionLineInt(text, "Planar_DataRowHeight", report.Planar_DataRowHeight);
    rtl::TStringList keys;
    // Auxiliary keys come first, then main keys, and a name already in the list is not repeated.
    // With "B1;C1" as auxiliary and "A1;B1" as main keys the result is "B1,C1,A1".
    for (const std::string &list : {report.AuxKeyCells, report.MainKeyCells}) {
      rtl::TStringList names;
      names.SetCommaText(common::ReplaceAllText(list, ";", ","));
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
    // The expression is first set under the throwaway name f and then fetched by that name, which
    // leaves just the encoded value to store under the real key.
    std::string filter;
    SetKeyExpPair(filter, "f", report.PlanarGatherFilter);
    SetEscapedIfAny(text, "PlanarGatherFilter", common::FetchParamValue(filter, "f"));
    SetEscapedIfAny(text, "D2HZCodeCellName", report.D2HZCodeCellName);
    if (!keyList.empty() || !report.D2HZCodeCellName.empty())
      SetOptionLineBool(text, "D2KeyUnique", true);
    SetOptionLineBool(text, "autoaddcode.addcode", report.AutoAddCode);
    // Derived from the mode alone: mode 2 writes true even when codes are not added automatically.
    SetOptionLineBool(text, "autoaddcode.onlyleaf", report.AddUserMode == 2);
    SetOptionLineBool(text, "autoaddcode.copydata", report.AutoCopyPrior);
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
  // Data cell colours are looked up by data type, while the colour of fixed cells sits in slot 8
  // of the same plan.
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
  // The condition is compiled for its readable text only when there is one, so an empty condition
  // never reaches the compiler.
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
  // The edit settings are taken over key by key for types C and L. Sorting is turned off first so
  // that the keys stay in the order in which ToText gives them.
  if ((letter == 'C' || letter == 'L') && data.CellEdit) {
    common::TStringMap edit("\r\n", "=");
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
    SetEscapedIfAny(text, "FloatCellExp", common::FetchParamValue(pair, "f"));
  }
  if (data.IsDateTime)
    SetOptionLineBool(text, "IsDateTime", true);
  // The display format is written for document cells alone.
  if (data.DataType == dtDocument)
    SetOptionLineInt(text, "ole.displayFormat", data.OLEFormat);
  if (data.LinkedObject)
    SetLinkedObjectKeys(text, *data.LinkedObject);
  // A value of 2 writes no line at all, 1 writes true, and any other value writes false. Cells
  // that are not numeric get no line either.
  if (data.IsNumeric() && data.swoption != 2)
    SetOptionLine(text, "swoption", data.swoption == 1 ? "true" : "false");
}

std::string TRpSave::CellBody(TMainCell &cell) {
  // The cell's own properties come first and in their stored order, since sorting is off; the keys
  // derived from the cell's fields are set after them.
  common::TStringMap props(";", "=");
  props.SetSorted(false);
  props.ParseText(rtl::Trim(cell.Props.str()));
  std::string text = props.JoinEntries(false, "\r\n");

  if (cell.Position != nullptr && cell.Position->IsHeadCell()) {
    // The cast holds because the position says that it is a head cell. HeadBody uses this same
    // method, so these keys are how a head cell's body differs from that of a grid cell.
    auto &head = static_cast<THeadMainCell &>(cell);
    if (head.HoriAlignOption < std::size(HoriAlignOptionNames))
      SetOptionLine(text, "HoriAlignOption", HoriAlignOptionNames[head.HoriAlignOption]);
    // The key is the inverse of the field: a visible head cell writes false.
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
    // Building the body also writes the picture file. The id set above is what
    // ReadReportTextSections later searches for to load that file again.
    StorePicture(cell.PictureName);
    break;
  case ckSlant:
    // The count comes before the numbered entries, which start at 0: two lines and one label give
    // Bcount, B0, B1, Lcount and L0.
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
      common::SetParamValue(label, "Text", l.Text);
      common::SetParamValue(label, "HorzRate", rtl::FloatToStr(l.XRate));
      common::SetParamValue(label, "VertRate", rtl::FloatToStr(l.YRate));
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

// An empty task folder turns picture storing off, and an id the report does not hold is ignored.
// The match disregards case, but the file is named by the id as the cell spells it, which is also
// the spelling the reader uses to open it.
void TRpSave::StorePicture(const std::string &id) {
  if (TaskFolder.empty() || !IsReportTextPictureId(id))
    return;
  const auto picture = std::find_if(Report->Pictures.begin(), Report->Pictures.end(),
                                    [&](const TRPpicture &p) { return rtl::SameText(p.Name, id); });
  if (picture == Report->Pictures.end())
    return;
  const std::string folder = TaskFolder + kReportTextImageFolder;
  try {
    fs::ForceDirectories(folder);
    fs::ReplaceFile(folder + id, picture->Data);
  } catch (const rtl::Exception &) {
    // A picture that cannot be stored is passed over; the definition is
    // written all the same.
  }
}

void TRpSave::WriteAnalysisAreas() {
  const TFxqList &areas = Report->AnalysisAreas;
  if (areas.empty())
    return;
  const std::string unitReport = Report->Task ? Report->Task->UnitReportName() : std::string();
  common::WriteStreamLine(*Stream, "<fxqs count=" + std::to_string(areas.size()) + ">");
  for (const auto &area : areas) {
    // Area formulas read the source report (the unit list when none).
    TReport *source = Report->SiblingReport(area->exprpf.empty() ? unitReport : area->exprpf);
    if (source == nullptr)
      source = Report;
    // An empty expression is answered without compiling. The hz texts made here are for people
    // reading the file; ReadReportTextArea takes back only the zz texts, the conditions and the
    // method.
    const auto compile = [source](const std::string &zz) {
      return zz.empty() ? std::string() : common::EscapeText(source->CompileFormula("", zz));
    };
    const TRect &r = area->FxqRect;
    std::string attrs = "rect=" + std::to_string(r.Left) + "." + std::to_string(r.Top) + "." +
                        std::to_string(r.Right) + "." + std::to_string(r.Bottom);
    SetAuditAttr(attrs, "rowIsCondition", ReportTextBool(area->RowisCondition));
    SetAuditAttr(attrs, "expRpf", area->exprpf);
    // The spelling of this key is part of the format, as the reader asks for it letter by letter.
    SetAuditAttr(attrs, "DeaultOption", ReportTextBool(area->DeaultOption));
    common::WriteStreamLine(*Stream, "<fxq " + attrs + ">");
    rtl::TStringList conditions;
    for (int i = 0; i < area->CalcConditions.Count(); ++i) {
      std::string line;
      common::SetParamValue(line, "zz", area->CalcConditions[i]);
      if (const std::string hz = compile(area->CalcConditions[i]); !hz.empty())
        common::SetParamValue(line, "hz", hz);
      conditions.Add(line);
    }
    WriteTaggedLines(*Stream, "<calcConditions>", JoinStrings(conditions, "\r\n"),
                     "</calcConditions>");
    rtl::TStringList zbs;
    for (const auto &zb : area->Zbs) {
      std::string line;
      common::SetParamValue(line, "zz", zb->zbname);
      common::SetParamValue(line, "hz", compile(zb->zbname));
      if (!zb->ZbCondition.empty()) {
        common::SetParamValue(line, "conditionzz", zb->ZbCondition);
        common::SetParamValue(line, "conditionhz", compile(zb->ZbCondition));
      }
      common::SetParamValue(line, "method", std::to_string(zb->CalcMethod));
      zbs.Add(line);
    }
    WriteTaggedLines(*Stream, "<zbs>", JoinStrings(zbs, "\r\n"), "</zbs>");
    // An area without a filter still gets an option section, with an empty body.
    const TAnalysisFilterOption *filter = area->FilterOption();
    WriteTaggedLines(*Stream, "<option>", filter ? filter->SaveToOptionLines() : std::string(),
                     "</option>");
    common::WriteStreamLine(*Stream, "</fxq>");
  }
  common::WriteStreamLine(*Stream, "</fxqs>");
  common::WriteStreamLine(*Stream, "");
}

void TRpSave::WriteAnalyseSetup() {
  const TanalyseObj *object = Report->AnalyseObj.get();
  if (!Report->IsAnalysisReport() || object == nullptr)
    return;
  // The first line is fixed, so the body is never empty; the reader takes it out and drops it. The
  // filter's lines and the keys of the object's own class share one body, and the reader separates
  // them by removing the latter by name.
  std::string text = "needAnalyseFilter=true";
  if (const TAnalysisFilterOption *filter = object->FilterOption())
    if (const std::string lines = filter->SaveToOptionLines(); !lines.empty())
      text += "\r\n" + lines;
  if (const auto *list = dynamic_cast<const TanalyseListObj *>(object)) {
    SetOptionLineBool(text, "list.returnTop", list->ReturnTop);
    SetOptionLineInt(text, "list.returnCount", list->ReturnRecords);
    SetOptionLine(text, "list.rpf", list->PlanarRpf);
  } else if (const auto *floating = dynamic_cast<const TFloatFormatCal *>(object)) {
    std::string rowCols;
    for (std::int32_t n : floating->FloatRowCols)
      rowCols += (rowCols.empty() ? "" : ",") + std::to_string(n);
    SetOptionLine(text, "float.rowcols", rowCols);
  }
  WriteTaggedLines(*Stream, "<analyseSetup>", text, "</analyseSetup>");
  common::WriteStreamLine(*Stream, "");
}

void TRpSave::FurtherSections() {
  std::string print;
  WritePrintLayout(print, Report->Kind == rkPlanar, Report->PrintOption, Report->PrintZero);
  // The reader recognises this section by name and passes over it, so the print layout is not
  // restored from here.
  WriteTaggedLines(*Stream, "<print>", print, "</print>");
  common::WriteStreamLine(*Stream, "");
  WriteAnalysisAreas();
  WriteAnalyseSetup();
  // Each named text becomes a section under its own name, and the reader puts unrecognised
  // sections back into NamedTexts. A name equal to one of the built-in section names would
  // therefore not return there.
  for (const auto &[name, value] : Report->NamedTexts) {
    WriteTaggedLines(*Stream, "<" + name + ">", rtl::Trim(value), "</" + name + ">");
    common::WriteStreamLine(*Stream, "");
  }
  // The plans derived from the options are written before the stored ones below. On reading, those
  // equal to derived plans are dropped, so saving and loading repeatedly does not pile up copies.
  for (const std::string &plan : ReportTextOptionPlans(*Report)) {
    WriteTaggedLines(*Stream, "<initdata>", plan, "</initdata>");
    common::WriteStreamLine(*Stream, "");
  }
  if (const std::string sequence = Report->StyleSequences[0].GetText(); !sequence.empty()) {
    WriteTaggedLines(*Stream, "<styleExpSequence>", sequence, "</styleExpSequence>");
    common::WriteStreamLine(*Stream, "");
  }
  for (const std::string &plan : ParseInitData(Report->InitData)) {
    WriteTaggedLines(*Stream, "<initdata>", rtl::Trim(plan), "</initdata>");
    common::WriteStreamLine(*Stream, "");
  }
}

// Cuts off the file name and then a trailing _reports folder, compared without regard to case:
// C:\Task\_reports\a.txt gives C:\Task, while C:\Other\a.txt gives C:\Other. A path without a
// backslash gives an empty string, and then TRpSave stores no pictures.
std::string ReportTextTaskFolder(const std::string &path) {
  const std::size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos)
    return std::string();
  std::string folder = path.substr(0, slash);
  constexpr std::string_view kReports = "\\_reports";
  if (folder.size() >= kReports.size() &&
      rtl::SameText(std::string_view(folder).substr(folder.size() - kReports.size()), kReports))
    folder.resize(folder.size() - kReports.size());
  return folder;
}

std::vector<TReportTextAudit> ReportTextAudits(const TReport &report) {
  std::vector<TReportTextAudit> audits;
  for (int i = 0; i < report.AuditItems.Count(); ++i) {
    const TAuditItem &item = *report.AuditItems.At(i);
    // The reference is good only until the next emplace_back, which may move the elements, so it
    // is taken anew in each round. SubChecks and Extra are not filled here, so these items come
    // out as self-closing elements without extra attributes.
    TReportTextAudit &audit = audits.emplace_back();
    audit.Zz = item.zz;
    audit.Hz = item.hz;
    audit.Note = item.note;
    audit.Kind = item.kind ? 1 : 0;
    audit.Level = item.level;
    audit.Inform = item.inform;
    audit.InterRow = item.interrow;
    audit.Lzz = item.lzz;
    audit.Rzz = item.rzz;
    audit.Lhz = item.lhz;
    audit.Rhz = item.rhz;
    audit.RefCells = item.refcells;
    audit.AuditTag = item.audittag;
    audit.CanEditAuditNote = item.canEditAuditNote;
    audit.InfoDetail = item.infodetail;
    audit.LastUpdate = item.lastupdate;
  }
  return audits;
}

// The task folder has to be set before saving, because the pictures are stored while the cell
// bodies are built.
void ReportTextToFile(TReport &report, const std::string &path) {
  TRpSave saver;
  saver.Audits = ReportTextAudits;
  saver.TaskFolder = ReportTextTaskFolder(path);
  saver.SaveToFile(path, report);
}

// --- Reading the further sections -------------------------------------------------------

namespace {

// The lines of a text definition, and the sections after "</exp>" as
// (tag line, body lines).
struct TReportTextSection {
  std::string Open;
  std::string Name;
  std::vector<std::string> Body;
};

// Splits at CR LF pairs alone; a single line feed stays inside its line. Empty lines between
// others are kept, but a final line break adds no empty line: "a", an empty line and "b" give
// three entries with or without a break at the end.
std::vector<std::string> ReportTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos)
      end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Joins the half-open range from up to but not including to, so a section with no lines gives an
// empty string. No line break is added at the end, which the comparison of initdata plans counts
// on.
std::string JoinReportTextLines(const std::vector<std::string> &lines, std::size_t from,
                                std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i)
    text += (i > from ? "\r\n" : "") + lines[i];
  return text;
}

// The index of the line `close` from `from` on; raises when there is none.
std::size_t ReportTextClosingLine(const std::vector<std::string> &lines, std::size_t from,
                                  const std::string &close) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == close)
      return i;
  throw rtl::EReadError(std::string(ReportTextSectionOpenText) + close);
}

std::string ReportTextValue(std::string_view text, std::string_view name,
                            std::string_view lineSep) {
  std::string value;
  common::GetTextValue(text, name, value, lineSep, "=");
  return value;
}

// On entry at is the index of the opening fxq line, and on return that of its closing line, so the
// caller's loop increment goes on behind the area. The caller must have checked the start and end
// of the opening line.
std::unique_ptr<TFXQ> ReadReportTextArea(const std::vector<std::string> &lines, std::size_t &at,
                                         TReport &report, TTask *task) {
  const std::string &open = lines[at];
  const std::string attrs = open.substr(5, open.size() - 6); // "<fxq " ... ">"
  auto area = std::make_unique<TFXQ>(&report, task);
  const std::vector<std::string> rect =
      common::SplitToArray(ReportTextValue(attrs, "rect", " "), ".");
  int *edges[] = {&area->FxqRect.Left, &area->FxqRect.Top, &area->FxqRect.Right,
                  &area->FxqRect.Bottom};
  // Missing numbers leave the edges as the new area had them, surplus ones are ignored, and a part
  // that is not a number becomes 0.
  for (std::size_t i = 0; i < std::size(edges) && i < rect.size(); ++i)
    *edges[i] = rtl::StrToIntDef(rect[i], 0);
  // Anything but "false" counts as true, so an attribute that is absent turns the option on.
  area->RowisCondition = ReportTextValue(attrs, "rowIsCondition", " ") != "false";
  area->exprpf = ReportTextValue(attrs, "expRpf", " ");
  area->DeaultOption = ReportTextValue(attrs, "DeaultOption", " ") != "false";
  const std::size_t end = ReportTextClosingLine(lines, at + 1, "</fxq>");
  for (std::size_t i = at + 1; i < end; ++i) {
    const std::string &tag = lines[i];
    if (tag != "<calcConditions>" && tag != "<zbs>" && tag != "<option>")
      continue;
    // The closing tag is made from the opening one, so "<zbs>" looks for "</zbs>". The search is
    // not bounded by the area's own end; it raises when no such line follows.
    const std::size_t close = ReportTextClosingLine(lines, i + 1, "</" + tag.substr(1));
    for (std::size_t k = i + 1; k < close; ++k) {
      const std::string &line = lines[k];
      if (tag == "<calcConditions>") {
        area->CalcConditions.Add(ReportTextValue(line, "zz", ";"));
      } else if (tag == "<zbs>") {
        // A method that is absent or not a number falls back to cmSum.
        area->AddIndicator(ReportTextValue(line, "zz", ";"),
                           static_cast<std::uint8_t>(
                               rtl::StrToIntDef(ReportTextValue(line, "method", ";"), cmSum)))
            .ZbCondition = ReportTextValue(line, "conditionzz", ";");
      }
    }
    if (tag == "<option>")
      if (TAnalysisFilterOption *filter = area->FilterOption())
        filter->LoadFromOptionLines(JoinReportTextLines(lines, i + 1, close));
    // Continues at the closing tag, so the lines of this block are not looked at again as tags.
    i = close;
  }
  at = end;
  return area;
}

// The setup's own keys are taken out; the rest are the filter's lines.
void ReadReportTextSetup(std::string text, TanalyseObj &object) {
  const auto take = [&text](std::string_view name) {
    return common::TakeTextValue(text, name, "\r\n", "=");
  };
  take("needAnalyseFilter");
  if (auto *list = dynamic_cast<TanalyseListObj *>(&object)) {
    // Here only the exact word "true" turns the option on, so an absent key means false.
    list->ReturnTop = take("list.returnTop") == "true";
    list->ReturnRecords = rtl::StrToIntDef(take("list.returnCount"), 0);
    list->PlanarRpf = take("list.rpf");
  } else if (auto *floating = dynamic_cast<TFloatFormatCal *>(&object)) {
    // The old numbers are dropped first, so the list is replaced and not extended. Blank pieces
    // are skipped: "3,,5" gives 3 and 5.
    floating->FloatRowCols.clear();
    for (const std::string &n : common::SplitToArray(take("float.rowcols"), ","))
      if (!rtl::Trim(n).empty())
        floating->FloatRowCols.push_back(rtl::StrToIntDef(n, 0));
  }
  if (TAnalysisFilterOption *filter = object.FilterOption())
    filter->LoadFromOptionLines(text);
}

} // namespace

// The report's options and cells must be loaded before this call, since the derived plans are
// computed from them for comparison. Areas, named texts, the style sequence and the initialisation
// plans are replaced even when the text has none; pictures are only added, and the analysis setup
// changes only if its section is present.
void ReadReportTextSections(std::string_view text, TReport &report, const std::string &taskFolder) {
  const std::vector<std::string> lines = ReportTextLines(text);
  TTask *task = dynamic_cast<TTask *>(report.Task);
  std::vector<std::string> pictureIds;
  std::size_t at = 0;
  // Everything up to the closing exp line is searched for picture ids alone. They are unescaped to
  // get back the name used for the file.
  for (; at < lines.size() && lines[at] != "</exp>"; ++at)
    if (lines[at].starts_with("imageid="))
      pictureIds.push_back(common::UnescapeText(ReportTextValue(lines[at], "imageid", "\r\n")));

  // Everything is read before the report changes, so that a damaged text
  // leaves it as it was.
  TFxqList areas;
  std::vector<std::pair<std::string, std::string>> named;
  std::vector<std::string> plans;
  std::string sequence;
  bool hasSetup = false;
  std::string setup;
  // The first increment steps over the closing exp line. If that line was not found, at is already
  // past the end and no section is read.
  for (++at; at < lines.size(); ++at) {
    const std::string &open = lines[at];
    if (open.size() < 3 || open.front() != '<' || open.back() != '>')
      continue;
    // The name ends at the first blank or at the closing bracket, whichever comes first. For
    // "<fxqs count=2>" the blank is at 5, which leaves the 4 characters "fxqs"; for "<print>" the
    // bracket at 6 gives 5 characters.
    const std::string name = open.substr(1, std::min(open.find(' '), open.size() - 1) - 1);
    const std::size_t end = ReportTextClosingLine(lines, at + 1, "</" + name + ">");
    const std::string body = JoinReportTextLines(lines, at + 1, end);
    if (name == "fxqs") {
      // ReadReportTextArea moves i to the area's closing line, so nested lines are not tried as
      // areas of their own.
      for (std::size_t i = at + 1; i < end; ++i)
        if (lines[i].starts_with("<fxq ") && lines[i].ends_with(">"))
          areas.push_back(ReadReportTextArea(lines, i, report, task));
    } else if (name == "analyseSetup") {
      hasSetup = true;
      setup = body;
    } else if (name == "styleExpSequence") {
      sequence = body;
    } else if (name == "initdata") {
      // The plans the report's options give are written from them again.
      const std::vector<std::string> own = ReportTextOptionPlans(report);
      if (std::find(own.begin(), own.end(), body) == own.end())
        plans.push_back(body);
    } else if (name != "print") {
      named.emplace_back(name, body);
    }
    // Jumps to the closing tag so that lines inside a section body are never taken for the start
    // of another section.
    at = end;
  }

  std::vector<TRPpicture> pictures;
  for (const std::string &id : pictureIds) {
    // The first picture under a name wins: ids the report already holds, or that several cells
    // share, are not loaded again. Names are compared without regard to case.
    const auto held = [&](const TRPpicture &p) { return rtl::SameText(p.Name, id); };
    if (!IsReportTextPictureId(id) ||
        std::any_of(report.Pictures.begin(), report.Pictures.end(), held) ||
        std::any_of(pictures.begin(), pictures.end(), held))
      continue;
    const std::string path = taskFolder + kReportTextImageFolder + id;
    const std::int64_t size = fs::FileSize(path);
    // A negative size, or one above the limit, skips the picture before its bytes are read. As
    // with a file that cannot be read, the rest of the load goes on.
    if (size < 0 || size > kMaxReportTextPictureBytes)
      continue;
    if (std::optional<std::string> bytes = fs::ReadFile(path)) {
      TRPpicture picture;
      picture.Name = id;
      picture.Kind = ReportTextPictureKind(*bytes);
      picture.Data = std::move(*bytes);
      pictures.push_back(std::move(picture));
    }
  }

  report.AnalysisAreas = std::move(areas);
  if (hasSetup) {
    // An existing analysis object is kept and updated. When none exists and none can be created
    // for the report's kind, the setup is dropped.
    if (!report.AnalyseObj)
      report.AnalyseObj = CreateAnalysisObject(report.Kind, &report, task);
    if (report.AnalyseObj)
      ReadReportTextSetup(setup, *report.AnalyseObj);
  }
  report.NamedTexts = std::move(named);
  report.StyleSequences[0].SetText(sequence);
  // The report file writes the sequence from the extended properties.
  std::string props;
  // The lines are joined without a break, in the same way as OptionText reads them, and go back as
  // a single entry. Setting the key then stores the sequence as the object itself gives it, so
  // that both places agree.
  for (int i = 0; i < report.ExtProps.Count(); ++i)
    props += report.ExtProps[i];
  SetKeyValue(props, StyleSequenceKeys[0], report.StyleSequences[0].GetText());
  report.ExtProps.Clear();
  report.ExtProps.Add(props);
  report.InitData = InitDataText(plans);
  for (TRPpicture &picture : pictures)
    report.Pictures.push_back(std::move(picture));
}

} // namespace taskmodel
