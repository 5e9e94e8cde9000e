// What a report does with its check formulas (AuditItems, item 0 always the
// built-in non-empty-cells check) and what the task does with those of all
// its data reports: rebuilding the list from the report file's lines, new
// tags, preparing and expanding items for a run, tag prefixes, the audit
// hash, and moving items to and from audit files by tag prefix.
//
// Compiling, splitting at the comparison, batch expansion and the audit
// file format belong to the formula engine; it comes in through
// IAuditFormulaEngine and the audit file interfaces, so that this code
// needs nothing later than the task model.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"
#include "taskmodel/audits/report_audit_items.h"
#include "taskmodel/codes/code_group.h"

namespace taskmodel {

class TReport;

inline constexpr const char *AuditFileMissingText = "文件%s不存在";
// The code group whose conditions choose the task's tag prefix.
inline constexpr const char *AuditLevelCodeGroupName = "审核公式级次";

class IAuditFormulaEngine {
public:
  virtual ~IAuditFormulaEngine() = default;
  // The source holds a batch macro and stands for several formulas.
  virtual bool IsBatchFormula(std::string_view source) = 0;
  // The compiled form without messages; the byte 3 when it fails.
  virtual std::string CompileQuiet(TReport &report, std::string_view source) = 0;
  // Fills the item's two sides (lzz, rzz and their compiled lhz, rhz) from
  // its comparison; leaves them when it has none.
  virtual void SplitComparison(TReport &report, TAuditItem &item) = 0;
  // Appends the formulas a (batch) item stands for, each with its tag.
  virtual void ExpandItem(TReport &report, const TAuditItem &item, int index,
                          TAuditItemList &target) = 0;
  // Compiled as a check formula (batch macros expanded first); blank or the
  // byte 3 when it fails.
  virtual std::string CompileAuditFormula(TReport &report, std::string_view source) = 0;
};

// --- One report ----------------------------------------------------------------
std::unique_ptr<TAuditItem> MakeBuiltinAuditItem();
// Rebuilds AuditItems from the report file's lines: one item per non-empty
// line, NULL read as 0 on accounting and monthly tasks, a new tag for an
// item without one; then the built-in item at position 0. The report is no
// longer prepared.
void RebuildAuditItems(TReport &report, const rtl::TStringList &lines);
// The lines of every item but the first, for the report file.
void AuditItemLines(TReport &report, rtl::TStringList &lines);
// The task's prefix and the first free number from the item count + 1.
std::string NewAuditTag(const TReport &report);
// Once per rebuilt list: compiles and splits every plain item, and gives
// every batch item the expanded items of its tag as children.
void PrepareAudits(TReport &report, IAuditFormulaEngine &engine);
// Fills AuditItemsExpanded anew from every item in order.
void ExpandAudits(TReport &report, IAuditFormulaEngine &engine);
void ClearAudits(TReport &report);
// The items' distinct tag prefixes, stored as the report's
// "auditTagPreSet" when they differ from it.
std::string CollectTagPrefixes(TReport &report);
// The digest of the report's own check formulas (every item but the
// built-in one, TReportAuditHash); empty when it has none.
std::string ReportAuditHash(const TReport &report);
// Some item's source equals the text, ASCII case ignored.
bool HasAuditFormula(const TReport &report, std::string_view source);
// Removes every item of the tag (ASCII case ignored).
void RemoveAuditTag(TReport &report, std::string_view tag);
// Some item's tag is an audit id other than the built-in item's.
bool HasValidAuditId(const TReport &report);

// --- The data reports of a task -------------------------------------------------------
// Merges the reports' prefix sets (each collected anew) into taskSet, which
// is changed only when the result differs; returns the result.
std::string CollectAuditTagPreSet(const std::vector<TReport *> &dataReports, std::string &taskSet);
// The digest over (name, "auditHash") of every report; stored in taskHash
// when it differs.
std::string ComputeAuditHash(const std::vector<TReport *> &dataReports, std::string &taskHash);
void ClearAllAudits(const std::vector<TReport *> &dataReports);
// The first code of the group whose condition (column 1) holds on the
// unit-list report; when it is two characters long it becomes the task's
// tag prefix. True when the prefix changed.
bool TagPrefixFromCodes(const TCode &group, const std::string &unitReportName,
                        const TCodeEvaluator &evaluate, std::string &auditTagPre);

// The task's identity written into an audit file.
struct TAuditTaskIdentity {
  std::string TaskName;
  std::string Caption;
  std::string AuditHash;
  std::string Registration;
};

class IAuditFileWriter {
public:
  virtual ~IAuditFileWriter() = default;
  virtual void SetTaskIdentity(const TAuditTaskIdentity &identity) = 0;
  virtual void Add(const std::string &reportName, const TAuditItem &item) = 0;
  virtual void Write(const std::string &file, bool flag) = 0;
};

class IAuditFileReader {
public:
  virtual ~IAuditFileReader() = default;
  // Raises with the user's message when the file cannot be read.
  virtual void Read(const std::string &file) = 0;
  virtual std::vector<std::string> ReportNames() const = 0;
  // The items read for the report; the caller takes them.
  virtual std::vector<std::unique_ptr<TAuditItem>> TakeItems(const std::string &reportName) = 0;
};

// Writes the items whose tag prefix matches the filter, of every report
// with items whose prefix set matches it; nothing without a file name, data
// reports or a task prefix set that matches. Always false, as callers
// expect.
bool ExportAudits(const std::vector<TReport *> &dataReports, const std::string &taskPreSet,
                  const TAuditTaskIdentity &identity, IAuditFileWriter &writer,
                  const std::string &file, const std::string &filter, bool flag);
// Moves the file's items into the data reports of their names: items whose
// prefix does not match or whose formula the report has are passed over;
// an item replaces the report's items of its tag. With messages, items that
// do not compile add "report<TAB>kind<TAB>tag<TAB>formula". A missing file
// is told through `tell` unless quiet. Always false.
bool ImportAudits(const std::vector<TReport *> &dataReports, IAuditFileReader &reader,
                  IAuditFormulaEngine &engine, const std::string &file, const std::string &filter,
                  rtl::TStringList *messages, bool quiet,
                  const std::function<void(const std::string &)> &tell);

} // namespace taskmodel
