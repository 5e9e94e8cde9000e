// The text definition of a task ("Task.TSK", format 3.0): the tagged text
// a task package carries in place of the binary TASK.PRJ, beside one text
// definition per report (report_text_definition.h). Only written; nothing
// in the program reads it back.
//
// Layout: CR LF lines; sections, each followed by one empty line:
//   <head> name=value lines </head>
//   <calcItem> one ";" name=value line per calculated item </calcItem>
//   <relationTask> one line per related task </relationTask>
//   <option> name=value lines </option>   (tags only when there are lines)
//   <reports> <report> lines </report> ... </reports>
//   further sections: <Groups>, <customProperty>
//
// Life cycle: a saver is made for one write; Save (or SaveToFile) binds the
// task, asks the producers for each section in that order and writes them.
// The abstract saver fixes the layout; TTaskSave takes the sections from a
// TTask; a package maker derives from it to list only its own reports.
//
// Invariants: the login user and password are never written (the protected
// login text goes out with both empty; the task keeps its own). A failure
// raises to the caller; SaveToFile builds the whole text in memory first
// and a failed write leaves the old file (kept also as "<path>~.bak").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/streams.h"

namespace taskmodel {

class TTask;
class TRpfGroup;

inline constexpr const char *TaskTextDefinitionId = "{8442AED7-6E28-45F1-92BD-803EA6CBD3E0}";
inline constexpr const char *TextDefinitionVersion = "3.0";
inline constexpr const char *TaskTextDefinitionFileName = "Task.TSK";

// What the task definition lists of a report besides its name and kind;
// the report classes that hold these texts implement it.
class IReportListingTexts {
public:
  virtual ~IReportListingTexts() = default;
  virtual std::string ListingCaption() const = 0;
  virtual std::string ListingAlias() const = 0;
  // The report's group text.
  virtual std::string ListingGroup() const = 0;
};

// The type name of a report in text definitions: "xxb" for the task's
// unit-list report, else by kind "basic", "planar", "RPType_FormatCal",
// "RpType_QueryList", "RpType_HoriList", "RpType_FloatFormatCal",
// "RpType_View"; empty for another kind.
std::string TaskReportTypeName(int kind, bool isUnitListReport);

// A section as WriteSection lays it out: the name gets angle brackets
// unless it begins with "<"; the trimmed text goes between the opening and
// the closing tag unless it already begins with the opening tag (compared
// without case); one empty line follows.
void WriteTextSection(rtl::TStream &stream, std::string_view name, std::string_view text);

// The line `open`, the text as lines (none when empty), the line `close`.
void WriteTaggedLines(rtl::TStream &stream, std::string_view open, std::string_view text,
                      std::string_view close);

// Writes a text definition built in memory to the path: an existing file is
// first copied to "<path>~.bak", then replaced in one step. Raises with the
// system's message; the old file then stays.
void SaveTextDefinitionFile(const std::string &path, rtl::TMemoryStream &text);

// A report group as its property text: "Name", then the query options of
// kinds 2, 5, 3 and 4. The options write the same names, so those of kind 4
// stand plain, as readers of the form expect; every option is also kept
// under "<kind>." + name so that none is lost.
std::string ReportGroupText(const TRpfGroup &group);

struct TTaskTextCalcItem {
  std::string Name, Formula, Mode, Compiled, Group;
};

struct TTaskTextRelatedTask {
  std::string Guid, Alias, MajorVersion, Caption, BbqType;
};

struct TTaskTextReport {
  std::string Name, Type, Caption, Alias, Group, FileName;
};

class TAbstractTaskSaver {
public:
  virtual ~TAbstractTaskSaver() = default;

  void Save(rtl::TStream &stream, TTask &task);
  void SaveToFile(const std::string &path, TTask &task);

protected:
  virtual void Prepare(rtl::TStream &stream, TTask &task) {
    (void)stream;
    (void)task;
  }
  // The <option> section's lines; empty leaves the tags out.
  virtual std::string OptionText() = 0;
  // Fills the head text that begins with "ID" and "version".
  virtual void HeadValues(std::string &head) = 0;
  virtual std::vector<TTaskTextCalcItem> CalcItems() = 0;
  virtual std::vector<TTaskTextRelatedTask> RelatedTasks() = 0;
  virtual std::vector<TTaskTextReport> Reports() = 0;
  virtual void ExtraSections() {}

  void WriteSection(std::string_view name, std::string_view text);

  rtl::TStream *Stream = nullptr;
};

class TTaskSave : public TAbstractTaskSaver {
public:
  // The compiled form of a check or condition text on the unit-list report
  // (the formula engine's); the compiled entries are left out while it is
  // unset.
  std::function<std::string(std::string_view text)> CompileOnUnitReport;

protected:
  void Prepare(rtl::TStream &stream, TTask &task) override;
  std::string OptionText() override;
  void HeadValues(std::string &head) override;
  std::vector<TTaskTextCalcItem> CalcItems() override;
  std::vector<TTaskTextRelatedTask> RelatedTasks() override;
  // The data reports, then the other reports.
  std::vector<TTaskTextReport> Reports() override;
  void ExtraSections() override;

  // The report entry of a name of the task.
  TTaskTextReport ReportEntry(const std::string &name, int defaultKind) const;

  TTask *Task = nullptr;
};

} // namespace taskmodel
