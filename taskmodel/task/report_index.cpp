/*
 * Keeps two lists of a task, each stored in an INI file: the report index (name, kind, group,
 * captions) and the history, which holds report names under a time. Names are matched by their GBK
 * upper case throughout. Loading parses the whole file before it changes the list, so a damaged
 * file raises and leaves memory as it was; what is read is then merged into the entries present.
 * Saving builds the complete text in a scratch file first and then replaces the target, so removed
 * entries leave no old sections behind. FilePath needs a task in both lists.
 */
#include "taskmodel/task/report_index.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "common/files/file_paths.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/report_files/stream_blocks.h"

namespace taskmodel {
namespace {

constexpr const char *IndexFileName = "_Resource\\analyse.conf";
constexpr const char *HistoryFileName = "his.sys";

// The kind each "type" 0..8 reads back as; types are written as report
// files store kinds.
constexpr std::array<std::uint8_t, 9> KindOfType = {0, 1, 2, 0, 0, 3, 4, 5, 6};
constexpr std::uint8_t KindCount = 8;

// Kinds 2 to 6 are the ones written to the index file; 0, 1 and 7 are held in memory only.
bool IsStoredAnalysisKind(std::uint8_t kind) {
  return kind >= 2 && kind <= 6;
}

[[noreturn]] void RaiseDamaged(const std::string &path, const std::string &what) {
  throw EReportIndexError("文件已损坏:" + fs::ShownPath(path) + " (" + what + ")");
}

// Raises when the file is there but cannot be read: TIniFile would read it
// as empty, and the caller would take that for "nothing stored".
void CheckReadable(const std::string &path) {
  // An absent file passes, as it simply means that nothing is stored yet.
  if (fs::FileExists(path) && !fs::ReadFile(path))
    RaiseDamaged(path, "不能读取");
}

// Section names of the INI file in file order.
std::vector<std::string> SectionsOf(rtl::TIniFile &ini) {
  rtl::TStringList list;
  ini.ReadSections(list);
  std::vector<std::string> sections;
  for (int i = 0; i < list.Count(); ++i)
    sections.push_back(list[i]);
  return sections;
}

// Builds the INI text in a private temporary file through fill and gives
// its bytes; the scratch file never outlives the call.
template <class Fill> std::string IniText(const std::string &path, Fill fill) {
  const std::string scratch = fs::MakeTempFile("ini", ".tmp");
  try {
    {
      // The inner block destroys the INI object before the file is read back, so that nothing it
      // still holds is missing from the text.
      rtl::TIniFile ini(scratch);
      fill(ini);
    }
    std::optional<std::string> text = fs::ReadFile(scratch);
    if (!text)
      throw EReportIndexError("can not create file :" + path);
    fs::DeleteFile(scratch);
    return std::move(*text);
  } catch (...) {
    // Also reached by the throw above when the scratch file cannot be read. The path parameter
    // serves only that message; the target is not touched here.
    fs::DeleteFile(scratch);
    throw;
  }
}

// Puts the text in place of the target in one rename.
void ReplaceIndexFile(const std::string &path, const std::string &text) {
  // The folder may not exist at the first save, so it is made before the rename; a bare file name
  // has no folder part and skips this.
  const std::string folder = common::ExtractFilePath(path);
  if (!folder.empty())
    fs::ForceDirectories(folder);
  fs::ReplaceFile(path, text);
}

} // namespace

// --- TReportInfo -------------------------------------------------------------

bool TReportInfo::IsOpen() const {
  return Owner->Task() != nullptr && Owner->Task()->IsReportOpen(Name);
}

// Gives -1 for a kind of 8 or more, a value LoadFromFile would refuse as damage. FileText does not
// meet that case, since it writes kinds 2 to 6 only.
int TReportInfo::FileTypeCode() const {
  if (Kind >= KindCount)
    return -1;
  return ReportTypeCode(Kind, Owner->Task() != nullptr && Owner->Task()->IsUnitListReport(Name));
}

// --- TReportInfos ------------------------------------------------------------

TReportInfo &TReportInfos::SetInfo(std::uint8_t kind, const std::string &name, bool visible,
                                   const std::string &group, const std::string &alias,
                                   const std::string &caption) {
  // A known name keeps its entry and its place in the list, and all its values are replaced,
  // including the spelling of the name. Entries are held by pointer, so a TReportInfo address
  // survives growth and sorting and ends only when the entry is removed.
  TReportInfo *info = Find(name);
  if (info == nullptr)
    info = entries_.emplace_back(std::make_unique<TReportInfo>(this)).get();
  info->Kind = kind;
  info->Name = name;
  info->Visible = visible;
  // Kinds 0 and 1 may have an empty group; from kind 2 on an empty one becomes the analysis
  // caption, which the next save then writes out.
  info->Group = (kind >= 2 && group.empty()) ? std::string(AnalysisGroupCaption) : group;
  info->Alias = alias;
  info->Caption = caption;
  return *info;
}

TReportInfo &TReportInfos::AddReport(const TReportInfoSource &report) {
  // A temporary report is listed as dynamic analysis whatever its own kind says.
  const std::uint8_t kind = report.Temporary ? DynamicAnalysisKind : report.Kind;
  return SetInfo(kind, report.Name, report.Visible, report.GroupCaption, report.Alias,
                 report.Caption);
}

void TReportInfos::AddReports(const std::vector<TReportInfoSource> &reports) {
  for (const TReportInfoSource &report : reports)
    AddReport(report);
}

int TReportInfos::IndexOf(std::string_view name) const {
  const std::string key = gbk::UpperCase(name);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (gbk::UpperCase(entries_[i]->Name) == key)
      return static_cast<int>(i);
  return -1;
}

TReportInfo *TReportInfos::Find(std::string_view name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : entries_[static_cast<std::size_t>(i)].get();
}

// Frees the entry, so pointers from Find or EntriesOfGroup to it end here; an unknown name changes
// nothing.
void TReportInfos::Remove(std::string_view name) {
  const int i = IndexOf(name);
  if (i >= 0)
    entries_.erase(entries_.begin() + i);
}

std::vector<TReportInfo *> TReportInfos::EntriesOfGroup(std::string_view group) const {
  std::vector<TReportInfo *> found;
  for (const auto &info : entries_)
    if (gbk::UpperCase(info->Group) == gbk::UpperCase(group))
      found.push_back(info.get());
  return found;
}

namespace {

bool HoldsName(const std::vector<std::string> &names, std::string_view name) {
  const std::string key = gbk::UpperCase(name);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string &n) { return gbk::UpperCase(n) == key; });
}

} // namespace

// Appends in index order and skips a name already in the list in any case, so calling it twice
// adds nothing more.
void TReportInfos::AddAnalysisNames(std::vector<std::string> &names) const {
  for (const auto &info : entries_)
    if (IsStoredAnalysisKind(info->Kind) && !HoldsName(names, info->Name))
      names.push_back(info->Name);
}

void TReportInfos::RemoveAnalysisNames(std::vector<std::string> &names) const {
  // A name the index does not know stays in the list, as its kind cannot be told.
  std::erase_if(names, [&](const std::string &name) {
    const TReportInfo *info = Find(name);
    return info != nullptr && info->IsStatKind();
  });
}

// Entries missing from the list get position -1 and so come first, in their old order, because the
// sort is stable. With entries A, B, C, D and names D, B the positions are -1, 1, -1, 0, which
// gives A, C, D, B.
void TReportInfos::SortByList(const std::vector<std::string> &names) {
  std::vector<std::string> keys;
  for (const std::string &name : names)
    keys.push_back(gbk::UpperCase(name));
  auto position = [&](const TReportInfo &info) {
    const auto it = std::find(keys.begin(), keys.end(), gbk::UpperCase(info.Name));
    return it == keys.end() ? -1 : static_cast<int>(it - keys.begin());
  };
  std::stable_sort(entries_.begin(), entries_.end(),
                   [&](const auto &a, const auto &b) { return position(*a) < position(*b); });
}

std::string TReportInfos::FilePath() const {
  return task_->TaskFolder() + IndexFileName;
}

// Entries the file does not name stay as they are. When two sections carry the same name in any
// case, the later one wins, since they are applied in file order.
void TReportInfos::LoadFromFile(const std::string &path) {
  CheckReadable(path);
  struct Entry {
    std::uint8_t kind;
    std::string name, caption, alias, group;
    bool visible;
  };
  std::vector<Entry> read;
  rtl::TIniFile ini(path);
  for (const std::string &section : SectionsOf(ini)) {
    Entry e;
    e.caption = ini.ReadString(section, "caption", "");
    e.alias = ini.ReadString(section, "alias", "");
    e.group = ini.ReadString(section, "group", "");
    e.visible = ini.ReadBool(section, "visible", true);
    e.name = ini.ReadString(section, "name", "");
    // The default of -1 makes a missing type fail the range check below, just like a wrong one.
    const int type = ini.ReadInteger(section, "type", -1);
    // The runtime never writes a section without these; guessing a kind
    // would put a report in the wrong lists.
    if (e.name.empty())
      RaiseDamaged(path, "[" + section + "] name");
    if (type < 0 || type >= static_cast<int>(KindOfType.size()))
      RaiseDamaged(path, "[" + section + "] type");
    // Types and kinds are numbered differently: type 5 becomes kind 3 and type 8 kind 6, while
    // types 3 and 4 both become kind 0.
    e.kind = KindOfType[static_cast<std::size_t>(type)];
    read.push_back(std::move(e));
  }
  for (const Entry &e : read)
    SetInfo(e.kind, e.name, e.visible, e.group, e.alias, e.caption);
}

std::string TReportInfos::FileText() const {
  // Works without a task too: the path is used only in an error message, so the bare file name
  // will do.
  return IniText(task_ ? FilePath() : std::string(IndexFileName), [&](rtl::TIniFile &ini) {
    for (const auto &info : entries_) {
      if (!IsStoredAnalysisKind(info->Kind))
        continue;
      // The section is named after the report, but the name is stored as a value as well, and
      // loading goes by that value.
      ini.WriteString(info->Name, "name", info->Name);
      ini.WriteString(info->Name, "caption", info->Caption);
      ini.WriteString(info->Name, "alias", info->Alias);
      ini.WriteInteger(info->Name, "type", info->FileTypeCode());
      ini.WriteString(info->Name, "group", info->Group);
      ini.WriteBool(info->Name, "visible", info->Visible);
    }
  });
}

void TReportInfos::SaveToFile(const std::string &path) const {
  ReplaceIndexFile(path, FileText());
}

// --- TReportHistory ----------------------------------------------------------

void TReportHistory::AddName(const std::string &name) {
  if (!HoldsName(names_, name))
    names_.push_back(name);
}

bool TReportHistory::RemoveName(std::string_view name) {
  const std::string key = gbk::UpperCase(name);
  return std::erase_if(names_, [&](const std::string &n) { return gbk::UpperCase(n) == key; }) > 0;
}

// --- TReportHistories --------------------------------------------------------

void TReportHistories::SetMaxItems(int n) {
  // The limit is at least 1 because Find returns the item it has just appended after trimming;
  // with 0 that item would already be freed.
  maxItems_ = std::max(n, 1);
  Trim();
}

// Drops from the front, where the items added first stand, whatever their times. With 5 items and
// a limit of 3, items 0 and 1 go.
void TReportHistories::Trim() {
  const auto limit = static_cast<std::size_t>(maxItems_);
  if (items_.size() > limit)
    items_.erase(items_.begin(), items_.end() - static_cast<std::ptrdiff_t>(limit));
}

void TReportHistories::Delete(int i) {
  if (i < 0 || i >= Count())
    throw std::out_of_range("report history item");
  items_.erase(items_.begin() + i);
}

// Times must be equal exactly, with no tolerance. Creating an item can push out the first one, so
// pointers from earlier calls may end here.
TReportHistory *TReportHistories::Find(rtl::TDateTime time, bool create) {
  for (const auto &item : items_)
    if (item->Time() == time)
      return item.get();
  if (!create)
    return nullptr;
  TReportHistory *item = items_.emplace_back(std::make_unique<TReportHistory>(time)).get();
  Trim(); // keeps at least one item, so the new one stays
  return item;
}

void TReportHistories::AddReportTo(rtl::TDateTime time, const std::string &name) {
  Find(time, true)->AddName(name);
}

std::string TReportHistories::FilePath() const {
  return task_->TaskFolder() + HistoryFileName;
}

// Sections are collected first and applied after the loop, so a bad time in the last one still
// leaves the history unchanged.
void TReportHistories::Load() {
  const std::string path = FilePath();
  CheckReadable(path);
  rtl::TIniFile ini(path);
  struct Item {
    rtl::TDateTime time;
    std::vector<std::string> names;
  };
  std::vector<Item> read;
  for (const std::string &section : SectionsOf(ini)) {
    if (!ini.ValueExists(section, "time"))
      continue; // [option]
    Item item{};
    // A time that does not parse, or is zero or negative, counts as damage, not as an item to
    // skip.
    if (!rtl::TryStrToDateTime(ini.ReadString(section, "time", ""), item.time) || item.time <= 0)
      RaiseDamaged(path, "[" + section + "] time");
    const std::string reports = ini.ReadString(section, "reports", "");
    std::size_t start = 0;
    // Empty parts are passed over: "A,,B" gives A at 0, nothing at 2 and B at 3, then start
    // becomes 5, past the size of 4, and the loop ends. An empty string gives no names.
    while (start <= reports.size() && !reports.empty()) {
      std::size_t comma = reports.find(',', start); // ',' is never a GBK trail byte
      if (comma == std::string::npos)
        comma = reports.size();
      if (comma > start)
        item.names.push_back(reports.substr(start, comma - start));
      start = comma + 1;
    }
    read.push_back(std::move(item));
  }
  // Set before the items go in, so they are trimmed by the file's limit and not by the previous
  // one; without a stored value the present limit stays.
  SetMaxItems(ini.ReadInteger("option", "maxItem", maxItems_));
  for (const Item &item : read) {
    TReportHistory *history = Find(item.time, true);
    for (const std::string &name : item.names)
      history->AddName(name);
  }
  // Empty stands for "no file yet". A snapshot is never empty, as it starts with the limit, so the
  // two cannot be confused.
  stored_ = fs::FileExists(path) ? Snapshot() : std::string();
}

// A text used only for comparison in memory. A limit of 10 and one item with names A and B give
// "10", a line break, the raw bytes of the time, then A and B, each after a tab; raw bytes make
// even the smallest time difference show.
std::string TReportHistories::Snapshot() const {
  std::string text = std::to_string(maxItems_);
  for (const auto &item : items_) {
    const rtl::TDateTime time = item->Time();
    text += '\n';
    text.append(reinterpret_cast<const char *>(&time), sizeof time);
    for (int n = 0; n < item->NameCount(); ++n)
      text += '\t' + item->NameAt(n);
  }
  return text;
}

// Writes when nothing was stored, when limit, items or names differ from the last load or save, or
// when the file has since disappeared.
void TReportHistories::SaveIfChanged() const {
  if (stored_.empty() || stored_ != Snapshot() || !fs::FileExists(FilePath()))
    Save();
}

void TReportHistories::Save() const {
  const std::string path = FilePath();
  // The text is complete before the replacement starts, so a failure while building it leaves the
  // old file in place.
  ReplaceIndexFile(path, IniText(path, [&](rtl::TIniFile &ini) {
                     ini.WriteInteger("option", "maxItem", maxItems_);
                     for (std::size_t i = 0; i < items_.size(); ++i) {
                       // Sections are numbered afresh from item0 at each save, so the number is
                       // only a position and loading identifies items by their time.
                       const std::string section = "item" + std::to_string(i);
                       ini.WriteDateTime(section, "time", items_[i]->Time());
                       std::string reports;
                       for (int n = 0; n < items_[i]->NameCount(); ++n)
                         reports += (n == 0 ? "" : ",") + items_[i]->NameAt(n);
                       ini.WriteString(section, "reports", reports);
                     }
                   }));
  // Updated only after the file is in place: a save that raises keeps the old snapshot, and the
  // next SaveIfChanged still sees the change.
  stored_ = Snapshot();
}

} // namespace taskmodel
