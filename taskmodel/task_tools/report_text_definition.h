// The text definition of a report ("_Reports\<name>.WPF", version 3.0): one
// tagged text with the report's head data, styles and borders, options,
// check formulas, the whole grid with every cell and head/tail cell, the
// formulas of its data cells, its print settings and the further sections:
// analysis areas, analysis setup, named texts, style expression sequence
// and initialisation plans. A task package carries it beside the task's
// text definition (task_text_definition.h); the pictures of picture cells
// go beside it as "<task folder>\_Resource\image\<picture id>". The
// further sections and the pictures are read back into a report
// (ReadReportTextSections); the rest is only written.
//
// Layout: CR LF lines; sections, each followed by one empty line:
//   <head> lines </head>
//   <style> default style, other styles in sorted order </style>
//   <border> default border, other borders in sorted order </border>
//   <option> lines </option>            (tags only when there are lines)
//   <audit> one <item .../> per check formula </audit>
//   <body rowCount=.. colCount=..> <layout> <cl ...> ... <hd ...> ... </body>
//   <exp> one line per data cell with formulas </exp>
//   <print> lines </print>
//   <fxqs count=..> <fxq rect=l.t.r.b rowIsCondition=.. expRpf=..
//     DeaultOption=..> <calcConditions>..</calcConditions> <zbs>..</zbs>
//     <option>..</option> </fxq> ... </fxqs>   (when there are areas)
//   <analyseSetup> lines </analyseSetup>     (analysis object's setup)
//   <NAME> value </NAME>                      (one per named text)
//   <styleExpSequence> text </styleExpSequence>
//   <initdata> plan text </initdata>          (one per plan)
// A style or border is written once; cells name it by its 1-based place in
// the sorted list without the default, 0 standing for the default (the most
// frequent text, the first in sorted order among equals).
//
// Life cycle: a saver is made for one write. WriteTo collects the styles,
// then writes the sections in that order; the abstract saver fixes the
// layout and TRpSave takes the data from a TReport. The report is only
// read: cells write their property texts as they hold them.
//
// A failure raises to the caller; SaveToFile builds the whole text in
// memory first and a failed write leaves the old file (kept also as
// "<path>~.bak").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/streams.h"

namespace taskmodel {

class TReport;
class TMainCell;
class THeadMainCell;
class TDataCell;

inline constexpr const char *ReportTextDefinitionId = "{118718B4-3B72-4490-929C-AA72F78729E5}";
inline constexpr const char *ReportTextDefinitionExt = ".WPF";

// One sub-check of a check formula.
struct TReportTextSubCheck {
  std::string Zz, Hz, Lzz, Rzz, Lhz, Rhz;
};

// One check formula as the text definition writes it (the formula engine's
// items give them).
struct TReportTextAudit {
  std::string Zz, Hz, Note;
  int Kind = 0;
  int Level = 1;
  bool Inform = false;
  bool InterRow = false;
  std::string Lzz, Rzz, Lhz, Rhz;
  std::string RefCells, AuditTag;
  bool CanEditAuditNote = false;
  std::string InfoDetail, LastUpdate;
  // Further properties, written under their upper-cased names.
  std::vector<std::pair<std::string, std::string>> Extra;
  std::vector<TReportTextSubCheck> SubChecks;
};

// The type name of a report by its stored type code: 0 "basic", 1
// "planar", 2 "RPType_FormatCal", 3 "RPType_Cal", 4 "xxb", 5
// "RpType_QueryList", 6 "RpType_HoriList", 7 "RpType_FloatFormatCal", 8
// "RpType_View"; empty for another code.
std::string ReportTextTypeName(int typeCode);

// A cell's style text: "fn=..;sz=..;cl=..;stl=<BIUS letters>;lo=<layout
// bits>;bkcl=<background>".
std::string CellStyleText(const TMainCell &cell);
// A border's text: "cl=<colour>;stl=<pen style>;w=<width>".
std::string CellBorderText(const TMainCell &cell, int side);

class TAbstractReportSaver {
public:
  virtual ~TAbstractReportSaver() = default;

  void WriteTo(rtl::TStream &stream, TReport &report);
  void SaveToFile(const std::string &path, TReport &report);

protected:
  // The grid's main cells row by row, left to right; the head/tail cells in
  // list order.
  virtual std::vector<TMainCell *> GridMainCells() = 0;
  virtual std::vector<THeadMainCell *> HeadMainCells() = 0;
  virtual std::vector<TReportTextAudit> AuditItems() = 0;
  virtual std::vector<TDataCell *> FormulaDataCells() = 0;
  virtual std::string HeadText() = 0;
  virtual std::string OptionText() = 0;
  // The lines inside a cell element.
  virtual std::string CellBody(TMainCell &cell) = 0;
  virtual std::string HeadBody(THeadMainCell &cell) = 0;
  // Sections after <exp>.
  virtual void FurtherSections() {}

  // The style number of a text: 0 for the default, else its place.
  int StyleNumber(const std::string &style) const;
  int BorderNumber(const std::string &border) const;

  TReport *Report = nullptr;
  rtl::TStream *Stream = nullptr;
  int RowCount = 0;
  int ColCount = 0;

private:
  struct TTextCounts {
    std::vector<std::pair<std::string, int>> Texts; // sorted, without the default
    std::string Default;
  };
  void PrepareStyles();
  static int NumberOf(const TTextCounts &texts, const std::string &text);
  void WriteCellElement(TMainCell &cell);
  void WriteHeadElement(THeadMainCell &cell);

  TTextCounts styles_;
  TTextCounts borders_;
};

class TRpSave : public TAbstractReportSaver {
public:
  // The report's check formulas in their grouped order; none while unset.
  std::function<std::vector<TReportTextAudit>(const TReport &)> Audits;
  // The task folder whose "_Resource\image\" receives the pictures of
  // picture cells; empty: they are not stored. A picture that cannot be
  // stored is passed over.
  std::string TaskFolder;

protected:
  std::vector<TMainCell *> GridMainCells() override;
  std::vector<THeadMainCell *> HeadMainCells() override;
  std::vector<TReportTextAudit> AuditItems() override;
  std::vector<TDataCell *> FormulaDataCells() override;
  std::string HeadText() override;
  std::string OptionText() override;
  std::string CellBody(TMainCell &cell) override;
  std::string HeadBody(THeadMainCell &cell) override;
  void FurtherSections() override;

  void DataCellKeys(TDataCell &data, std::string &text);

private:
  void StorePicture(const std::string &id);
  void WriteAnalysisAreas();
  void WriteAnalyseSetup();
};

// The task folder of a text definition's path: the path's folder, without
// a last "_Reports" (any case).
std::string ReportTextTaskFolder(const std::string &path);

// The most bytes a picture file read back may hold.
inline constexpr std::int64_t kMaxReportTextPictureBytes = 64 * 1024 * 1024;
inline constexpr const char *ReportTextSectionOpenText = "报表定义文本不完整：缺少";

// Reads the further sections of a text definition (after "</exp>") into
// the report: its analysis areas, the setup of its analysis object (made
// for the report's kind when it has none), its named texts, its first
// style expression sequence and its initialisation plans, each replacing
// what the report held; and the pictures its picture cells name, from
// "<taskFolder>\_Resource\image\", for those the report lacks (a picture
// name that would leave that folder, or a missing file, is passed over).
// A section without its closing tag raises rtl::EReadError
// (ReportTextSectionOpenText and the tag) and leaves the report as it was.
void ReadReportTextSections(std::string_view text, TReport &report, const std::string &taskFolder);

// The report's check formulas as its text definition writes them, in the
// report's order.
std::vector<TReportTextAudit> ReportTextAudits(const TReport &report);

// Writes the report's text definition to the path with a TRpSave (its
// check formulas from ReportTextAudits), and
// the pictures into the path's task folder; raises to the caller (the
// package is then not built).
void ReportTextToFile(TReport &report, const std::string &path);

} // namespace taskmodel
