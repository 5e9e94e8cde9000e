// Analysis objects: what an analysis report (kinds 2 to 6) computes, and
// the part of it that the report's file carries.
//
// Every object belongs to a report (and its task) or, for objects made for
// a task alone, to the task. Its filter option is supplied by the analysis
// subsystem through a registered factory; without one the object has none,
// and the filter-option texts are then left alone.
//
// Binary parts in the report file, by report kind: 2 fixed statistics
// table and 6 view, none; 3 list query, a reserved byte, three reserved
// strings, SortZbs (string), Descending (byte), a reserved byte; 4
// horizontal list, TotalBlock (byte), KeyCell (string), FirstBlockCol
// (integer), then the list-query part; 5 floating table, the count of
// FloatRowCols and each number (integers). Reserved fields and boolean
// bytes are kept as read, so a part read and written back unchanged gives
// the same bytes. Readers raise rtl::EReadError on a short or damaged part
// and leave the object as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

class TReport;
class TTask;
class TanalyseObj;

inline constexpr const char *AnalysisOwnerMissingText = "my father is nil!";

// The filter option of an analysis object: which units, periods and unit
// types the analysis reads.
class TAnalysisFilterOption {
public:
  virtual ~TAnalysisFilterOption() = default;
  // Back to the empty state; the multi-row flag keeps its value.
  virtual void Reset() = 0;
  virtual std::string SaveToText() const = 0;
  virtual void LoadFromText(const std::string &text) = 0;
  // The filter as a report's text definition carries it: CR LF name=value
  // lines ("bbq.option", "bbh.range", ...). The analysis subsystem's filter
  // gives and takes them; by default there are none.
  virtual std::string SaveToOptionLines() const { return std::string(); }
  virtual void LoadFromOptionLines(const std::string &lines) { (void)lines; }
};

using TAnalysisFilterFactory =
    std::function<std::unique_ptr<TAnalysisFilterOption>(TanalyseObj &object)>;
// The analysis subsystem registers its filter option at start-up; an empty
// factory takes it away again.
void RegisterAnalysisFilterFactory(TAnalysisFilterFactory factory);

class TanalyseObj {
public:
  // The owner is the report, with its task, or the task alone; with
  // neither raises AnalysisOwnerMissingText.
  TanalyseObj(TReport *report, TTask *task);
  virtual ~TanalyseObj();
  TanalyseObj(const TanalyseObj &) = delete;
  TanalyseObj &operator=(const TanalyseObj &) = delete;

  virtual void ResetFilter();
  virtual void WriteToStream(rtl::TStream &stream) const = 0;
  virtual void ReadFromStream(rtl::TStream &stream) = 0;
  // Sets "NeedAnalysefilter" and "Analysefilter" in a key=value text.
  virtual void WriteFilterOption(std::string &text) const;
  // Loads "Analysefilter" when "NeedAnalysefilter" is true.
  virtual void ReadFilterOption(const std::string &text);

  // The report's stored analysis text, its lines joined without separator.
  void LoadFromLines(const rtl::TStringList &lines);

  TReport *Report() const { return report_; }
  TTask *Task() const { return task_; }
  TAnalysisFilterOption *FilterOption() const { return filterOption_.get(); }

private:
  TReport *report_;
  TTask *task_;
  std::unique_ptr<TAnalysisFilterOption> filterOption_;
};

// Joins the lines without their CR LF, lets the object write its filter
// option into the text, and leaves that one line in the list.
void SaveFilterOptionToLines(const TanalyseObj &object, rtl::TStringList &lines);

// A formula macro of a fixed or floating statistics table: "$name" in an
// area's formulas stands for exp.
struct TFXQMacro {
  std::string name;
  std::string exp;
  std::string note;
};
using TFXQMacros = std::vector<TFXQMacro>;
// The macros as "count" and "m0".. items of a name=value text; reading
// appends them.
std::string MacrosText(const TFXQMacros &macros);
void AppendMacrosFromText(const std::string &text, TFXQMacros &macros);

// Kind 6.
class TViewanalyse : public TanalyseObj {
public:
  using TanalyseObj::TanalyseObj;
  void WriteToStream(rtl::TStream &) const override {}
  void ReadFromStream(rtl::TStream &) override {}
};

// One sort area of a fixed statistics table: the rows (SortedByRow: the
// columns) of the rectangle, 0-based grid columns and rows with both ends
// inside, are shown in the order of the key columns (rows).
struct TSortKeyItem {
  std::int32_t Col = 0;
  bool descending = false;
};
struct TSortinforItem {
  TRect CellRect;
  std::vector<TSortKeyItem> Keys;
  bool SortedByRow = false;
};

// Kind 2.
class TFormatCal : public TanalyseObj {
public:
  using TanalyseObj::TanalyseObj;
  void WriteToStream(rtl::TStream &) const override {}
  void ReadFromStream(rtl::TStream &) override {}
  // The filter option, then "SortItemCount" and "SortItem<i>" (written
  // when there are areas or the text had the count already), then
  // "FXQMacros" (when there are macros or the text had them). The areas'
  // texts "fxq<n>" are the report's (report file).
  void WriteFilterOption(std::string &text) const override;
  void ReadFilterOption(const std::string &text) override;

  TFXQMacros Macros;
  std::vector<TSortinforItem> SortItems;

private:
  void WriteSortItems(std::string &text) const;
};

// Kind 5. Reading appends the stored numbers to FloatRowCols. Its text:
// the filter option, then "FloatRowCols" as a line of its own (every
// number followed by ","; read only at a line start, so a report's joined
// text leaves the list to the binary part), then "FXQMacros".
class TFloatFormatCal : public TanalyseObj {
public:
  using TanalyseObj::TanalyseObj;
  void WriteToStream(rtl::TStream &stream) const override;
  void ReadFromStream(rtl::TStream &stream) override;
  void WriteFilterOption(std::string &text) const override;
  void ReadFilterOption(const std::string &text) override;

  std::vector<std::int32_t> FloatRowCols;
  TFXQMacros Macros;
};

// Base of kinds 3 and 4. The indicators are not kept here: they are the
// indicators linked to the report's data cells, collected afresh by the
// analysis subsystem before each check or run.
class TanalyseListObj : public TanalyseObj {
public:
  using TanalyseObj::TanalyseObj;
  void WriteToStream(rtl::TStream &stream) const override;
  void ReadFromStream(rtl::TStream &stream) override;
  // The filter option, then ReturnTop, ReturnRecords, PlanarRpf,
  // OnlyxjRow, DisplayReturnRecords, DisplayReturnRecordsLimit and
  // IgnoreGroupNullRow; missing items read as false, 0 and empty.
  void WriteFilterOption(std::string &text) const override;
  void ReadFilterOption(const std::string &text) override;
  // Takes the other object's binary part, text, title and filter.
  void AssignFrom(const TanalyseListObj &other);

  std::string Title;   // empty: a generated name
  std::string SortZbs; // sort indicators separated by ";"
  bool Descending = false;
  // Only the first ReturnRecords rows are returned.
  bool ReturnTop = false;
  std::int32_t ReturnRecords = 50;
  // false: a group with fewer rows than the limit is not shown.
  bool DisplayReturnRecords = true;
  std::int32_t DisplayReturnRecordsLimit = 0;
  std::string PlanarRpf;          // the variable-length source report; empty: not fixed
  bool OnlyxjRow = false;         // only subtotal rows are listed
  bool IgnoreGroupNullRow = true; // groups without data give no row

private:
  struct TStoredListPart {
    std::uint8_t reservedFirst = 0;
    std::string reservedTexts[3];
    std::uint8_t descendingByte = 0;
    std::uint8_t reservedLast = 0;
  };
  TStoredListPart stored_;
};

class TListQuery : public TanalyseListObj {
public:
  using TanalyseListObj::TanalyseListObj;
  // The other list query's settings and working switches.
  void Assign(const TListQuery &other);

  // Working settings of the query-list wizard and builder, not stored.
  bool NeedSerial = false;    // a "序号" column
  bool NeedRowNumber = false; // a "行次" column
  bool NeedTotalRow = false;
  bool Redefined = false;
};

class THoriList : public TanalyseListObj {
public:
  using TanalyseListObj::TanalyseListObj;
  void WriteToStream(rtl::TStream &stream) const override;
  void ReadFromStream(rtl::TStream &stream) override;

  std::string Caption = "横向列表"; // not stored
  bool TotalBlock = true;
  std::string KeyCell = "B1";
  std::int32_t FirstBlockCol = 2;

private:
  std::uint8_t totalBlockByte_ = 1;
};

// The class of a report kind, made on the report; nullptr for kinds that
// have no analysis object.
std::unique_ptr<TanalyseObj> CreateAnalysisObject(int kind, TReport *report, TTask *task);
// Only reports of kinds 3, 4 and 5 write an object, and they always do:
// one that has lost its object writes a new one's part (made on `report`),
// since the reader of those kinds expects it.
void WriteAnalysisObject(rtl::TStream &stream, int kind, const TanalyseObj *object,
                         TReport *report);
// Makes the object of an analysis report's kind and lets it read itself.
std::unique_ptr<TanalyseObj> ReadAnalysisObject(rtl::TStream &stream, int kind, TReport *report,
                                                TTask *task);

// The byte a stored boolean is written as: the byte read while it still
// means the value, otherwise 1 or 0.
inline std::uint8_t StoredBoolByte(bool value, std::uint8_t stored) {
  return (stored != 0) == value ? stored : static_cast<std::uint8_t>(value ? 1 : 0);
}

} // namespace taskmodel
