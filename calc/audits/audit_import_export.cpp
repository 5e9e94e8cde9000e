/*
 * Writes checks grouped by report to a tagged text and reads them back. The text has a head of
 * name=value pairs about the task, then a block per report with one item line for each check.
 * ParseText creates the checks and keeps them in read_, while list_ only points at them; TakeItems
 * then moves them to the caller, report by report.
 */
#include "calc/audits/audit_import_export.h"

#include <cmath>

#include "common/files/stream_lines.h"
#include "common/text/name_value_text.h"
#include "common/text/text_loader.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/quoted_str.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace {

constexpr std::string_view kHeadLineSep = "\r\n\t";
constexpr std::string_view kHeadPairSep = "=";
constexpr const char *kHeadOpen = "<head>";
constexpr const char *kHeadClose = "</head>";
constexpr const char *kReportClose = "</rpt>";
constexpr const char *kItemOpen = "<item>";
constexpr const char *kItemClose = "</item>";

// The attribute text of a report block's opening line. A name that the
// blank-separated attribute reader would cut is quoted.
std::string ReportAttrText(const std::string &name) {
  std::string attr;
  // A bare name ending in a slash, such as A/, would put the slash right before the tag's closing
  // bracket, so that name is written as name="A/".
  common::SetTextValueSeps(attr, "name", name, common::TTextLoader::kAttrSeparators);
  if (attr.back() == '/')
    attr = "name=" + rtl::AnsiQuotedStr(name, '"');
  return attr;
}

// Unreadable text counts as 0 and other values are rounded, so 2.6 gives 3. Infinite, NaN or huge
// values also give 0: the limit of 2e9 lies below the largest 32-bit int, 2147483647, so the cast
// cannot overflow.
int RoundedEntry(const common::TTextEntryIndex &entries, std::string_view name) {
  const double value = rtl::StrToFloatDef(entries.Fetch(name), 0);
  return std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(std::lround(value)) : 0;
}

} // namespace

// Appends the check to the group of its report, opening a group when the name is new, and returns
// the group's index, or -1 for an empty name or a null check. Names match without regard to case
// and the first spelling is kept. Only the pointer is stored, so the check must outlive its use
// here.
int TFormatAuditLIst::AddItem(const std::string &reportName, const taskmodel::TAuditItem *item) {
  if (reportName.empty() || item == nullptr)
    return -1;
  const int index = IndexOfReport(reportName);
  if (index >= 0) {
    reports_[static_cast<std::size_t>(index)].Items.push_back(item);
    return index;
  }
  reports_.push_back({reportName, {item}});
  return ReportCount() - 1;
}

std::string TFormatAuditLIst::ReportName(int index) const {
  if (index < 0 || index >= ReportCount())
    return {};
  return reports_[static_cast<std::size_t>(index)].Name;
}

int TFormatAuditLIst::IndexOfReport(const std::string &name) const {
  for (std::size_t i = 0; i < reports_.size(); ++i)
    if (gbk::SameText(reports_[i].Name, name))
      return static_cast<int>(i);
  return -1;
}

// Null when the report has no group. The result points into reports_, so an AddItem that opens a
// new group may invalidate it.
const std::vector<const taskmodel::TAuditItem *> *
TFormatAuditLIst::ItemsOf(const std::string &name) const {
  const int index = IndexOfReport(name);
  return index < 0 ? nullptr : &reports_[static_cast<std::size_t>(index)].Items;
}

std::string FormatAuditExchangeItem(const taskmodel::TAuditItem &item) {
  std::string text;
  common::SetParamValue(text, "auditTag", item.audittag);
  common::SetParamValue(text, "zzExp", item.zz);
  common::SetParamValue(text, "prompt", item.note);
  common::SetParamValue(text, "kind", item.kind ? "1" : "0");
  common::SetParamValue(text, "level", std::to_string(item.level));
  common::SetParamValue(text, "canEditNote", item.canEditAuditNote ? "true" : "false");
  common::SetParamValue(text, "detail", item.infodetail);
  common::SetParamValue(text, "refCells", item.refcells);
  return text;
}

std::unique_ptr<taskmodel::TAuditItem> ParseAuditExchangeItem(const std::string &reportName,
                                                              const std::string &text) {
  const common::TTextEntryIndex entries(text, ";", "=");
  auto item = std::make_unique<taskmodel::TAuditItem>();
  item->ReportName = reportName;
  item->SetTag(entries.Fetch("auditTag"));
  item->zz = entries.Fetch("zzExp");
  item->note = entries.Fetch("prompt");
  // Any number that does not round to 0 turns kind on: the written 1 and 0 come back as true and
  // false, while 0.4 reads as false.
  item->kind = RoundedEntry(entries, "kind") != 0;
  item->level = RoundedEntry(entries, "level");
  item->canEditAuditNote = gbk::SameText(entries.Fetch("canEditNote"), "true");
  item->infodetail = entries.Fetch("detail");
  item->refcells = entries.Fetch("refCells");
  return item;
}

void TAuditImportExport::SetHead(const std::string &id, const std::string &caption,
                                 const std::string &guid, const std::string &mainVersion,
                                 const std::string &auditHash) {
  id_ = id;
  caption_ = caption;
  guid_ = guid;
  mainVersion_ = mainVersion;
  auditHash_ = auditHash;
}

void TAuditImportExport::SetTaskIdentity(const taskmodel::TAuditTaskIdentity &identity) {
  SetId(identity.Registration);
  SetCaption(identity.Caption);
  SetAuditHash(identity.AuditHash);
}

std::string TAuditImportExport::FormatText() const {
  rtl::TMemoryStream out;
  common::WriteStreamLine(out, kHeadOpen);
  std::string head;
  common::SetTextValue(head, "id", id_, kHeadLineSep, kHeadPairSep);
  common::SetTextValue(head, "caption", caption_, kHeadLineSep, kHeadPairSep);
  common::SetTextValue(head, "guid", guid_, kHeadLineSep, kHeadPairSep);
  common::SetTextValue(head, "mainVersion", mainVersion_, kHeadLineSep, kHeadPairSep);
  common::SetTextValue(head, "auditHash", auditHash_, kHeadLineSep, kHeadPairSep);
  common::WriteStreamLine(out, "\t" + head);
  common::WriteStreamLine(out, kHeadClose);
  for (int i = 0; i < list_.ReportCount(); ++i) {
    const std::string name = list_.ReportName(i);
    const auto *items = list_.ItemsOf(name);
    if (name.empty() || items == nullptr)
      continue;
    common::WriteStreamLine(out, "<rpt " + ReportAttrText(name) + ">");
    for (const taskmodel::TAuditItem *item : *items)
      if (item != nullptr)
        common::WriteStreamLine(out, std::string("\t") + kItemOpen +
                                         FormatAuditExchangeItem(*item) + kItemClose);
    common::WriteStreamLine(out, kReportClose);
  }
  return out.DataString();
}

// An existing file is kept, and no error is raised, unless overwrite is set or AskOverwrite is
// assigned and answers yes.
void TAuditImportExport::SaveToFile(const std::string &fileName, bool overwrite) {
  if (fs::FileExists(fileName) && !overwrite &&
      !(AskOverwrite && AskOverwrite(common::ReplaceAllText(AuditFileExistsText, "%s", fileName))))
    return;
  rtl::TMemoryStream(FormatText()).SaveToFile(fileName);
}

void TAuditImportExport::LoadFromFile(const std::string &fileName) {
  if (!fs::FileExists(fileName))
    return;
  rtl::TMemoryStream file;
  file.LoadFromFile(fileName);
  ParseText(file.DataString());
}

// Adds to what is already loaded: the head values are replaced, but checks are appended to read_
// and list_.
void TAuditImportExport::ParseText(std::string bytes) {
  rtl::TMemoryStream in(std::move(bytes));
  common::SkipToLine(in, kHeadOpen);
  std::string head = common::ReadLinesUntil(in, kHeadClose, false);
  // The first pair's line starts with the TAB that the separator gives the
  // others.
  if (!head.empty() && head.front() == '\t')
    head.erase(0, 1);
  const common::TTextEntryIndex headEntries(head, kHeadLineSep, kHeadPairSep);
  SetHead(headEntries.Fetch("id"), headEntries.Fetch("caption"), headEntries.Fetch("guid"),
          headEntries.Fetch("mainVersion"), headEntries.Fetch("auditHash"));

  while (in.Position() < in.Size()) {
    const std::string line = common::ReadStreamLine(in);
    if (!common::TTextLoader::IsTag(line, "<rpt>"))
      continue;
    const std::string name =
        common::TTextLoader::ReadAttr(common::TTextLoader::GetAttrText(line), "name", "");
    if (name.empty())
      continue;
    // The block is cut out first so that the search for items cannot run past this report's
    // closing line into the next report.
    rtl::TMemoryStream block(common::ReadLinesUntil(in, kReportClose, false));
    while (block.Position() < block.Size()) {
      common::ReadUntilText(block, kItemOpen);
      const std::string text = common::ReadUntilText(block, kItemClose);
      if (text.empty())
        continue;
      // read_ owns the check before list_ points at it. Growing read_ moves only the unique_ptrs,
      // so addresses already in list_ stay valid.
      read_.push_back(ParseAuditExchangeItem(name, text));
      list_.AddItem(name, read_.back().get());
    }
  }
}

std::vector<std::string> TAuditImportExport::ReportNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < list_.ReportCount(); ++i)
    names.push_back(list_.ReportName(i));
  return names;
}

// Moves ownership of the report's parsed checks to the caller, in list order. A moved slot in
// read_ is left null, so a second call for the same report returns nothing. list_ still points at
// the taken checks, so they must stay alive as long as FormatText may run on this object.
std::vector<std::unique_ptr<taskmodel::TAuditItem>>
TAuditImportExport::TakeItems(const std::string &reportName) {
  std::vector<std::unique_ptr<taskmodel::TAuditItem>> taken;
  const auto *items = list_.ItemsOf(reportName);
  if (items == nullptr)
    return taken;
  for (const taskmodel::TAuditItem *item : *items)
    for (auto &owned : read_)
      if (owned.get() == item)
        taken.push_back(std::move(owned));
  return taken;
}

} // namespace calc
