/*
 * Carries a report's check formulas through their forms: lines of the report file, the items
 * parsed from them, and the expansions that batch items stand for. RebuildAuditItems makes the
 * items and marks the report unprepared; ExpandAudits has to fill AuditItemsExpanded before
 * PrepareAudits, which compiles the items and links the expansions to them as children. Position 0
 * is kept for the built-in item, so the line writer and the hash start at 1. The task-wide
 * functions below apply such steps to a list of data reports.
 */
#include "taskmodel/report_files/report_audits.h"

#include <algorithm>

#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/report_files/report_structure_hash.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {
namespace {

// The built-in item is recognised by its source, as the engine does.
constexpr const char *kNonEmptyCheckStart = "检查非空";

std::vector<std::string> AuditTagsOf(const TAuditItemList &list) {
  std::vector<std::string> tags;
  for (int i = 0; i < list.Count(); ++i)
    tags.push_back(list.At(i)->audittag);
  return tags;
}

bool IsAccountingMonthly(const TReport &report) {
  return report.Task && report.Task->IsAccountingMonthlyTask();
}

// Fills in only what is still empty, so an item that already has its compiled form or its two
// sides keeps them.
void PrepareAuditItem(TReport &report, TAuditItem &item, IAuditFormulaEngine &engine) {
  if (item.zz.starts_with(kNonEmptyCheckStart))
    return;
  // A failed compilation leaves the byte 3 in hz, which is not empty, so the same source is not
  // compiled again on a later pass.
  if (item.hz.empty() && !item.zz.empty()) {
    item.hz = engine.CompileQuiet(report, item.zz);
    // The pass in RebuildAuditItems ran before this compiled text existed, so NULL has to be
    // turned to 0 once more.
    if (IsAccountingMonthly(report))
      item.NullToZero();
  }
  if (item.lzz.empty() && item.rzz.empty())
    engine.SplitComparison(report, item);
}

} // namespace

// LineNumber 0 sets this item apart from parsed ones, whose numbers start at 1.
std::unique_ptr<TAuditItem> MakeBuiltinAuditItem() {
  auto item = std::make_unique<TAuditItem>();
  item->zz = BuiltinAuditFormula;
  item->hz = BuiltinAuditCompiled;
  item->kind = false;
  item->level = 1;
  item->note = BuiltinAuditNote;
  item->SetTag(BuiltinAuditId);
  item->LineNumber = 0;
  item->inform = false;
  return item;
}

// The parsed items are appended first and the built-in one goes in last, so Count() inside the
// loop is the number of parsed items so far.
void RebuildAuditItems(TReport &report, const rtl::TStringList &lines) {
  report.AuditItems.Clear();
  report.AuditPrepared = false;
  const bool nullIsZero = IsAccountingMonthly(report);
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines[i].empty())
      continue;
    auto item = std::make_unique<TAuditItem>();
    item->LineNumber = i + 1;
    ParseAuditLine(lines[i], *item);
    if (nullIsZero)
      item->NullToZero();
    // The item is not in the list yet. With two items before it, the search for a free number
    // starts at 3.
    if (item->audittag.empty())
      item->SetTag(NewAuditTag(report));
    report.AuditItems.Add(std::move(item));
  }
  // Inserting at the front moves the parsed items up by one, so the first formula of the file ends
  // at index 1.
  report.AuditItems.Insert(0, MakeBuiltinAuditItem());
}

void AuditItemLines(TReport &report, rtl::TStringList &lines) {
  lines.Clear();
  for (int i = 1; i < report.AuditItems.Count(); ++i)
    lines.Add(FormatAuditLine(*report.AuditItems.At(i)));
}

std::string NewAuditTag(const TReport &report) {
  const std::string prefix =
      TaskAuditTagPrefix(report.Task ? report.Task->AuditTagPre() : std::string());
  return NewAuditTag(prefix, report.AuditItems.Count(), AuditTagsOf(report.AuditItems));
}

// Children hold pointers to entries of AuditItemsExpanded. That list must be filled before this
// runs, and a refill afterwards needs AuditPrepared cleared so that the links are made anew.
void PrepareAudits(TReport &report, IAuditFormulaEngine &engine) {
  if (report.AuditPrepared)
    return;
  TAuditItemList &items = report.AuditItems;
  // The loop below only appends children, so without this a second preparation would list them
  // twice.
  for (int i = 0; i < items.Count(); ++i)
    items.At(i)->Children.clear();
  const TAuditItemList &expanded = report.AuditItemsExpanded;
  for (int i = 0; i < items.Count(); ++i) {
    TAuditItem &item = *items.At(i);
    // A batch item is not compiled itself; its expansions are compiled in its place.
    if (!engine.IsBatchFormula(item.zz)) {
      PrepareAuditItem(report, item, engine);
      continue;
    }
    // The expansions of a batch item follow one another under its tag.
    for (int k = expanded.IndexOfTag(item.audittag);
         k >= 0 && k < expanded.Count() && gbk::SameText(expanded.At(k)->audittag, item.audittag);
         ++k) {
      PrepareAuditItem(report, *expanded.At(k), engine);
      item.Children.push_back(expanded.At(k));
    }
  }
  report.AuditPrepared = true;
}

// Items are expanded one after another in list order, which keeps the expansions of one item
// together; PrepareAudits relies on that when it stops at the first different tag.
void ExpandAudits(TReport &report, IAuditFormulaEngine &engine) {
  report.AuditItemsExpanded.Clear();
  for (int i = 0; i < report.AuditItems.Count(); ++i)
    engine.ExpandItem(report, *report.AuditItems.At(i), i, report.AuditItemsExpanded);
}

void ClearAudits(TReport &report) {
  // The children of the defined items point into the expanded list.
  for (int i = 0; i < report.AuditItems.Count(); ++i)
    report.AuditItems.At(i)->Children.clear();
  report.AuditItemsExpanded.Clear();
  report.AuditItems.Clear();
  report.AuditPrepared = false;
}

std::string CollectTagPrefixes(TReport &report) {
  std::string set = CollectTagPrefixes(AuditTagsOf(report.AuditItems));
  if (set != report.auditTagPreSet)
    report.auditTagPreSet = set;
  return set;
}

std::string ReportAuditHash(const TReport &report) {
  if (report.AuditItems.Count() <= 1)
    return std::string();
  TReportAuditHash hash;
  for (int i = 1; i < report.AuditItems.Count(); ++i) {
    const TAuditItem &item = *report.AuditItems.At(i);
    // The level as the file keeps it, so a sheet read back hashes alike.
    const int level = item.kind ? 0 : item.level >= 1 && item.level <= 5 ? item.level : 1;
    // The level entering the hash is 0 when kind is set, whatever the item holds. Otherwise 3
    // stays 3, while 7 or 0 enters as 1.
    hash.AddItem(item.TagPrefix, item.audittag, item.zz, item.note, level, item.kind ? 1 : 0,
                 item.canEditAuditNote, item.infodetail, item.refcells);
  }
  return hash.GetHash();
}

bool HasAuditFormula(const TReport &report, std::string_view source) {
  for (int i = 0; i < report.AuditItems.Count(); ++i)
    if (gbk::SameText(report.AuditItems.At(i)->zz, source))
      return true;
  return false;
}

// Runs from the end down, so a deletion does not shift the items still to be looked at.
void RemoveAuditTag(TReport &report, std::string_view tag) {
  for (int i = report.AuditItems.Count() - 1; i >= 0; --i)
    if (gbk::SameText(report.AuditItems.At(i)->audittag, tag))
      report.AuditItems.Delete(i);
}

bool HasValidAuditId(const TReport &report) {
  return HasValidAuditId(AuditTagsOf(report.AuditItems));
}

// Collecting also refreshes auditTagPreSet of every report passed in, not only the task's set.
std::string CollectAuditTagPreSet(const std::vector<TReport *> &dataReports, std::string &taskSet) {
  std::string set;
  for (TReport *report : dataReports)
    set = MergePrefixLists(set, CollectTagPrefixes(*report));
  if (set != taskSet)
    taskSet = set;
  return set;
}

// Takes each report's stored auditHash without computing it again, so those must be current before
// the call.
std::string ComputeAuditHash(const std::vector<TReport *> &dataReports, std::string &taskHash) {
  TTaskAuditHash hash;
  for (const TReport *report : dataReports)
    hash.AddReport(report->Name, report->auditHash);
  std::string digest = hash.GetHash();
  if (digest != taskHash)
    taskHash = digest;
  return digest;
}

void ClearAllAudits(const std::vector<TReport *> &dataReports) {
  for (TReport *report : dataReports)
    ClearAudits(*report);
}

// Only the first code whose condition holds is considered. If it is not two bytes long, or is
// already the prefix, the search ends with false and later codes are not tried.
bool TagPrefixFromCodes(const TCode &group, const std::string &unitReportName,
                        const TCodeEvaluator &evaluate, std::string &auditTagPre) {
  for (int i = 0; i < group.CodeCount(); ++i) {
    const std::string result = evaluate(unitReportName, group.FieldAt(i, 1));
    // "T" must match exactly, while "true" is accepted in any ASCII case.
    if (result != "T" && !gbk::SameText(result, "true"))
      continue;
    const std::string code = group.CodeAt(i);
    if (code.size() != 2 || code == auditTagPre)
      return false;
    auditTagPre = code;
    return true;
  }
  return false;
}

// The filter narrows in three steps: the task's prefix set, each report's set, then each item's
// own prefix. The first two are used as stored, so they have to be collected beforehand.
bool ExportAudits(const std::vector<TReport *> &dataReports, const std::string &taskPreSet,
                  const TAuditTaskIdentity &identity, IAuditFileWriter &writer,
                  const std::string &file, const std::string &filter, bool flag) {
  if (file.empty() || dataReports.empty() || !PrefixMatches(taskPreSet, filter))
    return false;
  writer.SetTaskIdentity(identity);
  for (const TReport *report : dataReports) {
    if (report->AuditItems.Count() == 0 || !PrefixMatches(report->auditTagPreSet, filter))
      continue;
    // Starts at 0, so the built-in item is written too when its prefix matches.
    for (int i = 0; i < report->AuditItems.Count(); ++i) {
      const TAuditItem &item = *report->AuditItems.At(i);
      if (PrefixMatches(item.TagPrefix, filter))
        writer.Add(report->Name, item);
    }
  }
  writer.Write(file, flag);
  return false;
}

bool ImportAudits(const std::vector<TReport *> &dataReports, IAuditFileReader &reader,
                  IAuditFormulaEngine &engine, const std::string &file, const std::string &filter,
                  rtl::TStringList *messages, bool quiet,
                  const std::function<void(const std::string &)> &tell) {
  if (!fs::FileExists(file)) {
    if (!quiet && tell)
      tell(common::ReplaceAllText(AuditFileMissingText, "%s", file));
    return false;
  }
  reader.Read(file);
  for (const std::string &name : reader.ReportNames()) {
    auto found = std::find_if(dataReports.begin(), dataReports.end(),
                              [&](const TReport *r) { return gbk::SameText(r->Name, name); });
    if (found == dataReports.end())
      continue;
    TReport &report = **found;
    // The vector owns the items taken from the reader; those passed over are destroyed with it,
    // the others are moved into the report.
    for (std::unique_ptr<TAuditItem> &item : reader.TakeItems(name)) {
      if (!PrefixMatches(item->TagPrefix, filter) || HasAuditFormula(report, item->zz))
        continue;
      // The compiled text serves the message list alone: an item that does not compile is reported
      // and still added.
      if (messages && rtl::Trim(engine.CompileAuditFormula(report, item->zz)).empty())
        messages->Add(report.Name + '\t' + (item->kind ? "1" : "0") + '\t' + item->audittag + '\t' +
                      item->zz);
      // Comes after the tests above, so an item that is passed over does not remove the report's
      // item of the same tag.
      RemoveAuditTag(report, item->audittag);
      report.AuditItems.Add(std::move(item));
    }
  }
  return false;
}

} // namespace taskmodel
