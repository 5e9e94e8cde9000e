// The report file "_Reports\<name>.RPF": the whole definition of one report
// (kind and options, audit lines, print settings, fonts, colours, the
// analysis object, pictures, head/tail cells, the grid with every cell and
// data cell, analysis areas, evaluation order, dependent reports). The
// saved definitions of floating tables ("_Reports\float\<name>.RP$") have
// the same form.
//
// Layout (numbers little-endian; string = bytes and NUL; list = count byte
// and strings, the 255th joining the rest by CR LF):
//   #   field                 form         condition
//   1   design reference      string       kept as read
//   2   MaxCellUniqueId       int32        kept as read
//   3   kind byte             byte         low 4 bits kind code; 0x40 ext
//                                          block present (always written)
//   4   FixRowCol             int32 x2     frozen columns, frozen rows
//   5   viewRate              int32
//   6   extended properties   list         one ";"/"=" text
//   7   Planar_DataRowHeight  int32        0 reads as 30
//   8-10 DetailName, Alias, aux key cells  strings
//   11  report flags          byte         0 SortByKeyCell, 1 design flag,
//                                          2 PrintZero, 3 always 1,
//                                          4 IsAutoSum, 5 D2SubHJ,
//                                          6 NeedSubmit, 7 NeedHandRound
//   12  extended block        below        kind byte bit 6
//   13  D2GatherType          byte
//   14  D2HZCodeCellName      string
//   15  audit lines           list         all items but the built-in one
//   16  print block           stream_blocks.h
//   17  font names            list
//   18  Color                 int32
//   19  colour plan           2 bytes, 5 int32: data and label modes;
//                                          label, character, numeric,
//                                          date, logical colours
//   20  analysis object       own form     kinds 3, 4, 5
//   21  pictures              int32 count, records
//   22  head/tail cells       int32 count, records (report_cell_records.cpp)
//   23  grid                  uint16 rows, uint16 cols, int32 per row,
//                                          int32 per column, int32 x2
//                                          origin, one record per position
//                                          row by row
//   24  analysis areas        int32 count; per area its name (task version
//                                          above 1.0) and its record
//   25  evaluation order      string
//   26  dependent reports     string       RelationshipRps TAB further text
//                                          (the design program's files
//                                          may lack the tab and repeat
//                                          RelationshipRps as a last text,
//                                          report_file_rules.h)
// Extended block: flags byte (0xC0 written), IsVisible byte, the gather
// filter (source, compiled), NeedAdjust byte when flags bit 7, Groupname
// and Specialcodelist when flags bit 6.
//
// The data-cell block inside every data cell's main-cell record is written
// and read here too (installed through SetDataCellBlockIO for the time of
// each read or write, the form installed before coming back afterwards):
//   id int32; type byte; cell flags (0 Havesprt, 1 AllowNull, 2 AutoSum of
//   numeric cells, 3 IsUnitAdjust, 4 AllowKey, 5 OnlyAcceptLeaf, 6 four
//   formula strings follow, 7 a link follows); the formula strings; text
//   flags (0 prefix, 1 suffix, 2 default value, 3 code binding, 4 enums,
//   5 note, 6 DetailName, 7 DBFieldName); prefix[TAB suffix]; default
//   (source, compiled); width byte (types 0, 1, 3; 255 for wider cells,
//   whose width travels in "exSize"); decimals (type 1); LogicFormat (2);
//   DateFormat (4); code group, display format, options byte (low 4 bits
//   index, bit 4 sub-tree text follows), sub-tree text; enums list; note
//   (lines each ended by CR LF); DetailName; DBFieldName; the link (report
//   kinds 3 to 5 only).
//
// Reading goes in file order: the font names before the cells that refer
// to them, the grid (sized first, then every position) and the head/tail
// cells, the extended properties applied to the members last, then
// AfterLoad. A damaged file raises rtl::EReadError (the loader adds the
// report's name); counts are checked against the bytes left before
// anything is made. Writing builds the whole file in memory; saving then
// replaces the file through a temporary file, so a failed save leaves the
// old file.
//
// Format limits are kept as stored files have them (a font size above 255
// is stored as 20, a font-name position above 255 as 0, list items from
// the 255th on that hold CR LF come back split); ReportFileLimitWarnings
// names every place where a report would lose something that way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/streams.h"
#include "taskmodel/report_files/report_file_rules.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {

inline constexpr const char *FloatDefinitionExt = ".RP$";

// What the report file needs of its task beyond IReportTask; a report's
// task may implement it besides. Without it the defaults hold.
class IReportFileTask {
public:
  virtual ~IReportFileTask() = default;
  // Analysis-area names are stored when this is above 1.0.
  virtual double TaskFileVersion() const { return 2.2; }
  // The task option "DbVersion"; with 2 every integer cell is 10 wide.
  virtual int DbVersion() const { return 1; }
  // An analysis report was read with a group the task may not list yet.
  virtual void NoteReportGroup(const std::string &name) { (void)name; }
};

// The type code the report is stored with (stream_blocks.h), keeping the
// code 3 or 4 a fixed table was read with.
int KindCodeToWrite(const TReport &report);

// Geometry read from a file, in unzoomed pixels. The grid's row heights
// together, its column widths together, its origin and the width and
// height of every head/tail cell stay within MaxSheetCoordinate; a
// head/tail cell's corners within MaxHeadCellCoordinate, which holds
// every place that aligning the cell to the grid can move it to. So the
// sums, differences and zoomed values of the sheet stay far inside int,
// and what the program writes reads again.
inline constexpr std::int64_t MaxSheetCoordinate = 10'000'000;
inline constexpr std::int64_t MaxHeadCellCoordinate = 4 * MaxSheetCoordinate;
inline constexpr const char *SheetGeometryTooLargeText =
    "表格的尺寸或表头表尾的位置超出了允许的范围";
// Raises EReadError with SheetGeometryTooLargeText when the report's
// geometry exceeds those limits; every reader of a definition calls it
// before the report is used.
void CheckReportGeometry(const TReport &report);

// A stream that ends early raises rtl::EReadError: nothing is taken as
// read from missing bytes.
void ReadReportFromStream(TReport &report, rtl::TStream &stream,
                          const TReportFileRules &rules = RuntimeReportFileRules);
void WriteReportToStream(TReport &report, rtl::TStream &stream,
                         const TReportFileRules &rules = RuntimeReportFileRules);

// Reads the whole file; the report's name becomes the file name without
// its extension, upper-cased. Raises "报表:<name>无法打开,可能已被损坏"
// with the reason on a second line.
void LoadReportFromFile(TReport &report, const std::string &path,
                        const TReportFileRules &rules = RuntimeReportFileRules);
// The same from the file's bytes, read already.
void LoadReportFromBytes(TReport &report, const std::string &path, std::string bytes);
// The same from bytes in a buffer kept for the next file: the buffer comes
// back, its contents unspecified.
void LoadReportFromBuffer(TReport &report, const std::string &path, std::string &bytes,
                          const TReportFileRules &rules = RuntimeReportFileRules);
// Writes the file through a temporary file renamed over it.
void SaveReportToFile(TReport &report, const std::string &path,
                      const TReportFileRules &rules = RuntimeReportFileRules);
// The report kind a file's head gives; false when it cannot be read.
bool PeekReportFileKind(const std::string &path, int &kind);
// This report becomes a copy of the source's definition; a variable-length
// source also gives its data row's stored height.
void CopyReportDefinition(TReport &target, TReport &source);
// "<task folder>_Reports\float\<name>.RP$": a floating table's saved
// definition.
std::string FloatDefinitionPath(const std::string &taskFolder, const std::string &name);
// Saves the report's definition there, making the folder when missing.
void SaveFloatDefinition(TReport &report, const std::string &taskFolder);

// The messages for what writing would store in a reduced form: font sizes
// above 255, font names past the 256th and list items with line breaks
// past the 254th. Empty when the report is stored whole.
std::vector<std::string> ReportFileLimitWarnings(TReport &report);

} // namespace taskmodel
