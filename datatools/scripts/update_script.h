// Update scripts ("任务对应关系脚本", *.script): how the data of a source
// task are carried into a destination task. The script owns its couples
// (one per destination report), a couple its sources (one per source
// report feeding it), a source its cell pairs (destination cell <- source
// cell, or "=" + a formula of the source report).
//
// Text forms. Written (and read):
//   <script> <header> source line, destination line </header>
//   <report> per couple: "destrpt=..;type=..;srcRptCount=n", then per
//            source "srcrpt=.." and its pair line </report>
//   <bbq> "copytype=n" [period pairs when n = 2] </bbq>
//   <user> "copytype=n" [filter and code formula when n = 1,
//          unit pairs when n = 2] </user> </script>
// one line each, CR LF. Lines of name=value items are ";"-joined, a value
// holding ";" or "=" or starting with a quote is quoted. A pair line holds
// "source>dest," per pair, an item holding "," or a quote quoted (the
// source may itself hold ">": the item splits at its last ">"). Read only:
// the tagged form that opens with "<head>".
//
// Stability: what is written reads back to a script that writes the same
// bytes. Texts are kept on one line (a line break inside a caption,
// formula or pair becomes a blank), pairs texts are written as their
// non-empty lines and read back with CR LF after each, and a source
// without pairs is an empty pair line that reads back as such.
//
// The folders of the header are never taken from a file: they are those
// of the installed tasks of the header's GUID and major version.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace datatools {

inline constexpr const char *ScriptDefinitionErrorText = "任务对应关系定义有错误！请重新定义！";
inline constexpr const char *IllegalScriptText = "非法任务升级脚本";
inline constexpr const char *ScriptEndMissingText = "任务对应关系脚本不完整，缺少结束标记！";
inline constexpr const char *ReportTypesDifferText = "两报表类型不匹配！";
inline constexpr const char *SameReportPairText = "已经有同样的报表对应存在！";
inline constexpr const char *ScriptHeadId = "{C2CB1038-D0D2-403C-A3D1-56035189F979}";

// Period and unit copy types.
inline constexpr int CopyAll = 0;
inline constexpr int CopyLatestOrFiltered = 1;
inline constexpr int CopyListed = 2;

struct TUpdateScriptHeader {
  std::string SourceGuid, SourceMajorVersion, SourceCaption, SourceFolder;
  std::string DestGuid, DestMajorVersion, DestCaption, DestFolder;
  bool operator==(const TUpdateScriptHeader &) const = default;
};

struct TCellCouple {
  std::string DestCell;
  // A field of the source report, or "=" + a formula text.
  std::string Source;
  bool IsFormula() const { return !Source.empty() && Source[0] == '='; }
  bool operator==(const TCellCouple &) const = default;
};

// "xxb" (the unit report), "basic" (fixed), "planar" (variable-length) or
// "error".
std::string ReportTypeWord(const taskmodel::TTask &task, const taskmodel::TReport &report);
// Equal type letters, or both of "IN", or both of "CM".
bool CompatibleTypes(char a, char b);
// A field name a pair may read or write: a data cell's, or a key field.
bool IsCopyableName(const taskmodel::TReport &report, std::string_view name);

class TReportCouple;
class TScriptLines;
class TUpdateScript;

class TReportSource {
public:
  TReportSource(TReportCouple &couple, std::string sourceReport)
      : couple_(&couple), sourceReport_(std::move(sourceReport)) {}

  const std::string &SourceReport() const { return sourceReport_; }
  const std::string &DestReport() const;
  TReportCouple &Couple() const { return *couple_; }
  bool IsFirst() const;
  const std::vector<TCellCouple> &Pairs() const { return pairs_; }
  // Adds the pair, or replaces the source of the destination cell's pair.
  void AddPair(const std::string &destCell, const std::string &source);
  void DeletePair(std::string_view destCell);
  const TCellCouple *PairOf(std::string_view destCell) const;
  void ClearPairs() { pairs_.clear(); }
  // Clears the pairs; a first source gets its key-field pairs again.
  void Clear();
  // How many pairs read the source cell (a formula counts once when it
  // names the cell); formulas are read on the source task's report.
  int UseCount(std::string_view cell) const;
  // The editor's mark of a finished source.
  bool IsComplete() const;
  // Before the source is written: pairs whose destination cell is no
  // copyable name of the destination report are removed, and their texts
  // ("目的表元<cell>不存在，对应<source>已删除") returned; a plain source
  // that is no copyable name of the source report raises.
  std::vector<std::string> Validate(const taskmodel::TReport &dest,
                                    const taskmodel::TReport &source);

private:
  friend class TReportCouple;
  TReportCouple *couple_;
  std::string sourceReport_;
  std::vector<TCellCouple> pairs_;
};

class TReportCouple {
public:
  TReportCouple(TUpdateScript &script, std::string destReport, std::string typeWord)
      : script_(&script), destReport_(std::move(destReport)), typeWord_(std::move(typeWord)) {}

  const std::string &DestReport() const { return destReport_; }
  const std::string &TypeWord() const { return typeWord_; }
  TUpdateScript &Script() const { return *script_; }
  const std::vector<std::unique_ptr<TReportSource>> &Sources() const { return sources_; }
  TReportSource *SourceByName(std::string_view name) const;
  // A source appended (the existing one when listed).
  TReportSource &AddSource(const std::string &name);
  void DeleteSource(std::string_view name);
  // The destination cell unmapped, then the pair added to the named
  // source; nothing when the report is no source of the couple.
  void MapCell(std::string_view sourceReport, const std::string &sourceCell,
               const std::string &destCell);
  void MapFormula(std::string_view sourceReport, const std::string &formula,
                  const std::string &destCell);
  void UnmapCell(std::string_view destCell);
  bool IsCellMapped(std::string_view destCell) const { return FindPair(destCell) != nullptr; }
  // The first pair of the destination cell in source order.
  const TCellCouple *FindPair(std::string_view destCell, std::string *sourceReport = nullptr) const;
  // BTYPE, OPTION, SHTAG; ISHJ for "planar"; USERID, UPID, USERNAME for
  // "xxb", each into the first source.
  void AddKeyPairs();
  std::unique_ptr<TReportCouple> Clone() const;
  void Assign(const TReportCouple &other);
  bool IsComplete() const;

private:
  TUpdateScript *script_;
  std::string destReport_;
  std::string typeWord_;
  std::vector<std::unique_ptr<TReportSource>> sources_;
};

class TUpdateScript {
public:
  TUpdateScript() = default;
  TUpdateScript(const TUpdateScript &) = delete;
  TUpdateScript &operator=(const TUpdateScript &) = delete;

  // The tasks the script maps between (not owned; either may be null).
  // The header takes their identity and folders.
  void SetTasks(taskmodel::TTask *source, taskmodel::TTask *dest);
  taskmodel::TTask *SourceTask() const { return source_; }
  taskmodel::TTask *DestTask() const { return dest_; }

  // Couples only; the rules and the header stay.
  void Clear() { couples_.clear(); }
  // Either form. Raises on a text it refuses; couples read before the
  // fault stay.
  void LoadFromText(std::string_view text);
  void LoadFromFile(const std::string &path);
  // The written form; with a destination task set, each source is
  // validated first. Pairs the validation dropped are listed in
  // DroppedPairs.
  std::string SaveToText();
  // Makes the folder and replaces the file whole.
  void SaveToFile(const std::string &path);
  const std::vector<std::string> &DroppedPairs() const { return dropped_; }

  const std::vector<std::unique_ptr<TReportCouple>> &Couples() const { return couples_; }
  TReportCouple *CoupleByDest(std::string_view destReport) const;
  // Raises ReportTypesDifferText or SameReportPairText; a new couple (with
  // its key-field pairs) is returned, nullptr when the source joined an
  // existing one.
  TReportCouple *AddReportPair(const std::string &sourceReport, const std::string &destReport,
                               const std::string &destType, const std::string &sourceType);
  void DeleteCouple(std::string_view destReport);
  std::unique_ptr<TReportCouple> CloneCouple(std::string_view destReport) const;
  void RestoreCouple(const TReportCouple &clone);
  // Mode 0 by name, 1 by short name, 2 by full title (an empty title
  // matches nothing).
  void AutoMapReports(int mode);
  // Mode 0 by serial number, 1 by title (each source cell once), 2 by
  // field name; mapped destination cells stay.
  void AutoMapCells(int mode);
  void AutoMapCouple(TReportCouple &couple, int mode);
  void AutoMapSource(TReportSource &source, int mode);
  bool IsComplete() const;
  int SourceCellUses(std::string_view sourceReport, std::string_view cell) const;
  // Whether a formula of the source report names the cell.
  bool FormulaNamesCell(std::string_view sourceReport, std::string_view formula,
                        std::string_view cell) const;

  TUpdateScriptHeader Header;
  int PeriodCopyType = CopyAll;
  std::string PeriodPairs; // source TAB destination per line
  int UnitCopyType = CopyAll;
  std::string UnitPairs; // see user_couple_form.h
  std::string UnitFilter;
  std::string UnitCodeFormula;
  std::string DataSetPairs; // source set TAB destination set per line
  bool CurrentUnitContext = false;
  // Asked before each unit is copied (source code, period and type, then
  // the destination's); false skips the unit. May be unset.
  std::function<bool(const std::string &, const std::string &, const std::string &,
                     const std::string &, const std::string &, const std::string &)>
      UnitVeto;

private:
  void ReadWrittenForm(TScriptLines &lines);
  void ReadHeadForm(TScriptLines &lines);
  const taskmodel::TReport *SourceReportNamed(std::string_view name) const;
  const taskmodel::TReport *DestReportNamed(std::string_view name) const;

  taskmodel::TTask *source_ = nullptr;
  taskmodel::TTask *dest_ = nullptr;
  std::vector<std::unique_ptr<TReportCouple>> couples_;
  std::vector<std::string> dropped_;
};

// The installed task's folder (trailing backslash) of the GUID and major
// version; empty when none is installed.
std::string InstalledTaskFolder(const std::string &guid, const std::string &majorVersion);

// Only the header of a script file, in either form; raises when it cannot
// be read.
TUpdateScriptHeader ReadUpdateScriptHeader(const std::string &path);
bool TryReadScriptHeader(const std::string &path, TUpdateScriptHeader &header);

} // namespace datatools
