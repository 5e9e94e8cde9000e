// Report files (.RPF) written field by field from the file's layout table,
// without the system's own writer, so that reader tests do not take the
// writer's word for the format. Optional parts are std::optional: present
// ones set their flag bit, absent ones leave it clear. The property texts
// of the Canonical... helpers are the ones the system writes for a report
// or cell of default values, so a file built from them reads and writes
// back to the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/task_prj_builder.h"

namespace testsupport {

// Font entry: size; style bits 0-3, bit 4 black (colour not stored), bit 5
// the default font (index not stored); colour; font-name index.
struct RpfFont {
  std::uint8_t size = 12;
  std::uint8_t style = 0;
  std::int32_t color = 0;
  int nameIndex = -1; // -1: the default font
};

// Border entry: head byte bits 0-3 pen style, bit 4 width 1 (not stored),
// bit 5 colour 0 (not stored); width; colour.
struct RpfBorder {
  std::uint8_t style = 5;
  std::uint8_t width = 0;
  std::int32_t color = 0;
};

struct RpfCode {
  std::string name;
  std::uint8_t displayFormat = 0;
  std::uint8_t index = 0;
  std::optional<std::string> subTree;
};

struct RpfDataBlock {
  std::int32_t id = 0;
  std::uint8_t type = 0;
  // Bits 0-5 as given; bits 6 and 7 follow the formulas and the link.
  std::uint8_t flags = 0x08;
  std::optional<std::array<std::string, 4>> formulas;
  std::optional<std::string> prefix, suffix;
  std::optional<std::pair<std::string, std::string>> defaultValue;
  std::uint8_t width = 10, decimals = 2, logicFormat = 0, dateFormat = 0;
  std::optional<RpfCode> code;
  std::optional<std::vector<std::string>> enums;
  std::optional<std::string> note, detailName, dbFieldName;
  // The link's kind byte and record, as bytes.
  std::optional<std::string> link;
};

struct RpfMainCell {
  std::uint8_t kind = 1; // label
  std::string props;
  std::uint8_t layout = 15;
  std::string text;
  RpfFont font;
  RpfBorder left, right, top, bottom;
  RpfDataBlock data;
  std::string pictureName;
};

// A grid position: the flags byte and, for a main position (flags 2 and
// 8), its main-cell record. Borders right and bottom follow flags 64, 16.
struct RpfPosition {
  std::uint8_t flags = 15;
  RpfMainCell main;
};

struct RpfHeadCell {
  std::uint8_t visible = 1;
  std::string name;
  std::array<std::int32_t, 4> rect{0, 0, 100, 20};
  RpfMainCell main;
};

struct RpfFields {
  std::string designRef;
  std::int32_t maxCellUniqueId = -1;
  std::uint8_t kindCode = 0;
  bool extBlock = true;
  std::int32_t fixCols = 0, fixRows = 0;
  std::int32_t viewRate = 5;
  std::vector<std::string> extProps;
  std::int32_t dataRowHeight = 30;
  std::string detailName, alias, auxKeyCells;
  std::uint8_t reportFlags = 0x08;
  // Extended block.
  std::uint8_t extFlags = 0xC0;
  std::uint8_t visible = 1;
  std::string filterZz, filterHz;
  std::uint8_t needAdjust = 1;
  std::string group = "分析报表";
  std::vector<std::string> specialCodes;
  std::uint8_t gatherType = 0;
  std::string codeCellName;
  std::vector<std::string> auditLines;
  // Print block.
  std::uint8_t printFlags = 0x3B;
  std::array<std::int32_t, 4> margins{20, 20, 20, 20};
  std::int32_t printRate = 100, previewRate = 100;
  std::int32_t rowsPerPage = 0;
  std::uint8_t sumOnPerPage = 1;
  std::vector<std::string> fontNames;
  std::int32_t color = 0xFFFFFF;
  std::uint8_t dataColorMode = 0, labelColorMode = 0;
  // Label, character, numeric, date, logical.
  std::array<std::int32_t, 5> colors{static_cast<std::int32_t>(0x8000000F), 0xFFFFFF, 0xFFFF80,
                                     0xE4FFBF, 0x99FF80};
  std::string analysisObject;        // bytes
  std::vector<std::string> pictures; // each picture's bytes
  std::vector<RpfHeadCell> heads;
  std::uint16_t rows = 0, cols = 0;
  std::vector<std::int32_t> heights, widths; // default 24 and 72
  std::int32_t originX = 0, originY = 0;
  std::vector<RpfPosition> positions;    // row by row; missing ones are labels
  std::optional<std::int32_t> areaCount; // default: the number of areas
  std::vector<std::string> areas;        // each area's name and record bytes
  std::string calcOrder;
  std::string dependents = "\t";
};

class RpfWriter : public PrjWriter {
public:
  void Short(std::uint16_t v) {
    Byte(static_cast<std::uint8_t>(v));
    Byte(static_cast<std::uint8_t>(v >> 8));
  }
  void Font(const RpfFont &f) {
    Byte(f.size);
    std::uint8_t style = f.style & 0x0F;
    if (f.color == 0)
      style |= 0x10;
    if (f.nameIndex < 0)
      style |= 0x20;
    Byte(style);
    if (f.color != 0)
      Int(f.color);
    if (f.nameIndex >= 0)
      Byte(static_cast<std::uint8_t>(f.nameIndex));
  }
  void Border(const RpfBorder &b) {
    std::uint8_t head = b.style & 0x0F;
    if (b.width == 1)
      head |= 0x10;
    if (b.color == 0)
      head |= 0x20;
    Byte(head);
    if (b.width != 1)
      Byte(b.width);
    if (b.color != 0)
      Int(b.color);
  }
  void Data(const RpfDataBlock &d) {
    Int(d.id);
    Byte(d.type);
    std::uint8_t flags = d.flags & 0x3F;
    if (d.formulas)
      flags |= 0x40;
    if (d.link)
      flags |= 0x80;
    Byte(flags);
    if (d.formulas)
      for (const auto &s : *d.formulas)
        Str(s);
    std::uint8_t text = 0;
    if (d.prefix)
      text |= 0x01;
    if (d.suffix)
      text |= 0x02;
    if (d.defaultValue)
      text |= 0x04;
    if (d.code)
      text |= 0x08;
    if (d.enums)
      text |= 0x10;
    if (d.note)
      text |= 0x20;
    if (d.detailName)
      text |= 0x40;
    if (d.dbFieldName)
      text |= 0x80;
    Byte(text);
    if (d.prefix && d.suffix)
      Str(*d.prefix + "\t" + *d.suffix);
    else if (d.prefix || d.suffix)
      Str(d.prefix ? *d.prefix : *d.suffix);
    if (d.defaultValue) {
      Str(d.defaultValue->first);
      Str(d.defaultValue->second);
    }
    if (d.type == 0 || d.type == 1 || d.type == 3)
      Byte(d.width);
    if (d.type == 1)
      Byte(d.decimals);
    if (d.type == 2)
      Byte(d.logicFormat);
    if (d.type == 4)
      Byte(d.dateFormat);
    if (d.code) {
      Str(d.code->name);
      Byte(d.code->displayFormat);
      Byte(static_cast<std::uint8_t>((d.code->index & 0x0F) | (d.code->subTree ? 0x10 : 0)));
      if (d.code->subTree)
        Str(*d.code->subTree);
    }
    if (d.enums)
      List(*d.enums);
    if (d.note)
      Str(*d.note);
    if (d.detailName)
      Str(*d.detailName);
    if (d.dbFieldName)
      Str(*d.dbFieldName);
    if (d.link)
      bytes += *d.link;
  }
  void Main(const RpfMainCell &m, std::uint8_t positionFlags) {
    Byte(static_cast<std::uint8_t>((m.kind & 7) | 0x80));
    Str(m.props);
    Byte(m.layout);
    if (m.kind == 1)
      Str(m.text);
    Font(m.font);
    Border(m.left);
    if (positionFlags & 64)
      Border(m.right);
    Border(m.top);
    if (positionFlags & 16)
      Border(m.bottom);
    if (m.kind == 4) {
      Byte(0); // no slant lines
      Byte(0); // no slant labels
    }
    if (m.kind == 0)
      Data(m.data);
    if (m.kind == 3)
      Str(m.pictureName);
  }
};

inline std::string BuildRpf(const RpfFields &f) {
  RpfWriter w;
  w.Str(f.designRef);
  w.Int(f.maxCellUniqueId);
  w.Byte(static_cast<std::uint8_t>(f.kindCode | (f.extBlock ? 0x40 : 0)));
  w.Int(f.fixCols);
  w.Int(f.fixRows);
  w.Int(f.viewRate);
  w.List(f.extProps);
  w.Int(f.dataRowHeight);
  w.Str(f.detailName);
  w.Str(f.alias);
  w.Str(f.auxKeyCells);
  w.Byte(f.reportFlags);
  if (f.extBlock) {
    w.Byte(f.extFlags);
    w.Byte(f.visible);
    w.Str(f.filterZz);
    w.Str(f.filterHz);
    if (f.extFlags & 0x80)
      w.Byte(f.needAdjust);
    if (f.extFlags & 0x40) {
      w.Str(f.group);
      w.List(f.specialCodes);
    }
  }
  w.Byte(f.gatherType);
  w.Str(f.codeCellName);
  w.List(f.auditLines);
  w.Byte(f.printFlags);
  for (std::int32_t m : f.margins)
    w.Int(m);
  w.Int(f.printRate);
  w.Int(f.previewRate);
  const int kind = f.kindCode == 1 ? 1 : f.kindCode == 5 ? 3 : -1;
  if (kind == 1 || kind == 3) {
    w.Int(f.rowsPerPage);
    w.Byte(f.sumOnPerPage);
  }
  w.List(f.fontNames);
  w.Int(f.color);
  w.Byte(f.dataColorMode);
  w.Byte(f.labelColorMode);
  for (std::int32_t c : f.colors)
    w.Int(c);
  w.bytes += f.analysisObject;
  w.Int(static_cast<std::int32_t>(f.pictures.size()));
  for (const auto &p : f.pictures)
    w.bytes += p;
  w.Int(static_cast<std::int32_t>(f.heads.size()));
  for (const auto &h : f.heads) {
    w.Byte(h.visible);
    w.Str(h.name);
    for (std::int32_t v : h.rect)
      w.Int(v);
    w.Main(h.main, 0);
  }
  w.Short(f.rows);
  w.Short(f.cols);
  for (int i = 0; i < f.rows; ++i)
    w.Int(i < static_cast<int>(f.heights.size()) ? f.heights[i] : 24);
  for (int i = 0; i < f.cols; ++i)
    w.Int(i < static_cast<int>(f.widths.size()) ? f.widths[i] : 72);
  w.Int(f.originX);
  w.Int(f.originY);
  for (std::size_t i = 0; i < static_cast<std::size_t>(f.rows) * f.cols; ++i) {
    RpfPosition p = i < f.positions.size() ? f.positions[i] : RpfPosition{};
    w.Byte(p.flags);
    if ((p.flags & 10) == 10)
      w.Main(p.main, p.flags);
  }
  w.Int(f.areaCount.value_or(static_cast<std::int32_t>(f.areas.size())));
  for (const auto &a : f.areas)
    w.bytes += a;
  w.Str(f.calcOrder);
  w.Str(f.dependents);
  return w.bytes;
}

// --- Property texts as the system writes them for default values -----------

inline std::string CanonicalCellStyleProps() {
  return "Pc=16777215;bkColor=16777215;bkColorExp=;bkColorHzExp=;fontColorExp=;"
         "fontColorHzExp=;nonVisibleExp=;nonVisibleHzExp=;nonVisibleTextExp=;"
         "nonVisibleTextHzExp=";
}

// Of a label without text (pictures too), which may stand for the rows of a
// variable-length report.
inline std::string CanonicalBlankLabelProps() {
  return "LinkedPlanar_NeedHj=true;LinkedPlanar_SortByKeyCell=false;"
         "LinkedPlanar_PrintRowcount=0;LinkedPlanar=;" +
         CanonicalCellStyleProps();
}

// Of a data cell of the type; cells of the unit list's character, date and
// logical fields have the key "CanSetZB".
inline std::string CanonicalDataCellProps(std::uint8_t type, bool unitList = false) {
  std::string props;
  if (unitList && (type == 2 || type == 3 || type == 4))
    props += "CanSetZB=true;";
  if (type == 0 || type == 1)
    props += "swoption=auto;dataRange=;";
  if (type == 3)
    props += "input.isMultiExp=false;input.multiExp.zz=;input.multiExp.hz=;";
  props += "autoGetPre=true;IsOrderCell=false;";
  if (type == 7)
    props += "OLEFormat=0;";
  return props + CanonicalCellStyleProps();
}

inline std::string CanonicalHeadCellProps() {
  return "HoriAlignOption=alignmaManual;DisplayCondition=\"zzexp=;hzexp=\";" +
         CanonicalCellStyleProps();
}

// The extended properties of a report of default values.
inline std::string CanonicalExtProps(bool planar) {
  std::string text = "AdjustDatahead=;BalanceRoots=;DelayBalanceRoots=;dispcondition=;"
                     "FloatRowCount=30;FloatColCount=8;FixRowCount=0;FixColCount=0;"
                     "MultiPage=false;PageType=9;PageSizex=2100;PageSizey=2970;PrinterName=;"
                     "ColorRow=false;useColorPlanColor=true;AnalysisId=;addprops=;initdata=;";
  if (planar)
    text += "CodeDispOption.mode=0;CodeDispOption.level=0;AutoAddCode=false;"
            "AutoCopyPrior=false;Code_AddUser_Option.mode=0;Code_AddUser_Option.level=0;"
            "RowDisplayexp=\"zzexp=;hzexp=\";hzneedxiaoji=true;";
  return text + "auditTagPreSet=;auditHash=";
}

} // namespace testsupport
