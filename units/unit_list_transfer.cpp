/*
 * Brings units into a task's unit list from tab-separated text or from another task's list file,
 * writes them out as text, and tidies the tree they form. Both imports check the width of all
 * codes before the first write, then go unit by unit and ask through TOverwriteQuestion before
 * replacing one. Units are found by code and type but joined by parent code alone, so the walks up
 * and the recount down remember the codes they have met. Neither import nor pruning recounts the
 * due counts; TidyUnitList prunes, packs and recounts in that order. The functions share the
 * list's current record, so its position matters between calls.
 */
#include "units/list/unit_list_transfer.h"

#include <set>
#include <tuple>

#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/engine_error.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/units/unit_records.h"
#include "units/record_helpers.h"
#include "units/list/user_list.h"

namespace units {

namespace unit_list_transfer_detail {

constexpr const char *kSummaryType = "9";

// Empty values are kept so that later ones stay in their columns: "a\t\tb" gives "a", "" and "b".
// An empty line gives one empty value, so the result is never empty.
std::vector<std::string> SplitAtTabs(std::string_view line) {
  std::vector<std::string> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    values.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos)
      return values;
    start = tab + 1;
  }
}

// Writes the current record of the list (new or existing) from the line.
void WriteUnitListLine(TUserList &list, const TUnitListLine &v) {
  // The due count is not among the values of a text line, so it is not written here.
  list.SetUpid(v.Upid);
  list.SetUserId(v.UserId);
  list.SetUserName(v.UserName);
  list.SetEmail(v.Email);
  list.SetTel1(v.Tel1);
  list.SetTel2(v.Tel2);
  list.SetFax(v.Fax);
  list.SetBtype(v.Btype);
}

// Deletes the current record for good (written and unlocked).
void DeleteUnitListRecord(TUserList &list) {
  // The record is only marked as deleted and keeps its number until PackUnitList removes it, so
  // record numbers collected beforehand stay valid through a series of deletions.
  taskmodel::TRpDataset &table = list.Table();
  list.Delete();
  xbase::CheckEngineResult(table.Engine(), table.Handle()->FlushRecord());
  table.Unlock();
}

// Goes by record number instead of the selected tag and leaves the table on the record where it
// stopped. Callers have to position the list again afterwards.
bool UnitListHasDeletedRecords(TUserList &list) {
  xbase::Data4 &data = *list.Table().Handle();
  const long count = data.RecCount();
  for (long n = 1; n <= count; ++n) {
    xbase::CheckEngineResult(data.Engine(), data.Go(n));
    if (data.Deleted())
      return true;
  }
  return false;
}

// The current source unit into the target's current record.
void CopyUnitFields(TUserList &source, TUserList &target, const std::string &rootCode) {
  // The source's own root becomes an ordinary unit below the target's root: with source root "A"
  // and target root "B", A's parent "--" turns into "B", while A's children keep "A" as parent. A
  // unit that bears the root's code itself keeps "--".
  std::string upid = source.GetUpid();
  if (upid == OwnUnitParentCode && source.GetUserId() != rootCode)
    upid = rootCode;
  target.SetUpid(upid);
  target.SetUserId(source.GetUserId());
  target.SetUserName(source.GetUserName());
  target.SetBtype(source.GetBtype());
  target.SetEmail(source.GetEmail());
  target.SetFax(source.GetFax());
  target.SetTel1(source.GetTel1());
  target.SetTel2(source.GetTel2());
  target.SetYsbhs(source.GetYsbhs());
}

// Handles one parsed line: fills in the default parent and type, drops lines that cannot become a
// unit, then overwrites the unit with the same code and type or appends a new one. A summary unit
// that names itself as parent or bears the root's code is dropped, since it would close a loop or
// replace the root. Dropped lines are not counted in the result.
void ImportUnitListLine(TUnitListBulk &bulk, TUnitListLine v, const std::string &defaultParent,
                        TUnitListImport &result) {
  TUserList &list = bulk.List;
  if (v.Upid.empty())
    v.Upid = defaultParent;
  if (v.Btype.empty())
    v.Btype = "0";
  const bool summary = rtl::TrimRight(v.Btype) == kSummaryType;
  // A code or name of blanks and control bytes is no code: the unit it
  // made could not be found or written back.
  if (rtl::Trim(v.UserId).empty() || rtl::Trim(v.UserName).empty() ||
      (v.UserId == v.Upid && summary) || (v.UserId == rtl::TrimRight(bulk.RootCode) && summary))
    return;
  // A summary unit at or above the default parent is left as it is. If P lies under S and the line
  // for S has no parent, S would be hung under P and the two would form a loop. The check restores
  // the list's place, so the question below still reads the name of the unit found.
  if (list.Locate(v.UserId, v.Btype)) {
    if (summary && IsSummaryAncestor(list, v.UserId, defaultParent))
      return;
    if (!bulk.Ask.Confirm(UnitExistsQuestion(list.GetUserName())))
      return;
    // The question runs the caller's code, which may move the list, so the unit is located again
    // before its record is rewritten.
    list.Locate(v.UserId, v.Btype);
    ++result.Applied;
    taskmodel::TRpDataset &table = list.Table();
    // Blanking first clears what the line does not carry, so nothing of the old unit survives, its
    // due count included.
    taskmodel::RewriteCurrentRecord(table, [&] {
      xbase::CheckEngineResult(table.Engine(), table.Handle()->Blank());
      WriteUnitListLine(list, v);
    });
    return;
  }
  try {
    list.Append();
  } catch (const rtl::Exception &) {
    throw rtl::Exception(ImportAppendStartFailedText);
  }
  // Added counts new units only, Applied counts overwritten ones as well. If Post fails, the
  // exception discards both counts.
  ++result.Added;
  ++result.Applied;
  WriteUnitListLine(list, v);
  try {
    list.Post();
  } catch (const rtl::Exception &) {
    throw rtl::Exception(ImportAppendFailedText);
  }
}

// Restores the list's tag and record when it goes.
class TUnitListPlace {
public:
  explicit TUnitListPlace(TUserList &list) : keep_(list.Table()) {}

private:
  taskmodel::TRpPositionScope keep_;
};

} // namespace unit_list_transfer_detail

using namespace unit_list_transfer_detail;

// The order matches the first eight values of UnitListExportLine, so exported lines read back
// without a header line. Their ninth value, the due count, has no column here and is ignored.
std::vector<std::string> DefaultUnitListColumns() {
  return {"userid", "username", "upid", "btype", "tel1", "email", "fax", "tel2"};
}

// The four names may stand anywhere in the line and in any case, so a header that starts with "#"
// is recognised too.
bool IsUnitListHeaderLine(std::string_view line) {
  const std::string lower = gbk::LowerCase(line);
  for (const char *name : {"userid", "username", "upid", "btype"})
    if (lower.find(name) == std::string::npos)
      return false;
  return true;
}

// Gives the column names in lower case without a leading "#": "#UserID\tUserName" becomes "userid"
// and "username". Unknown and empty names stay in the list to hold their position.
std::vector<std::string> UnitListHeaderColumns(std::string_view line) {
  std::vector<std::string> columns;
  for (std::string name : SplitAtTabs(line)) {
    name = rtl::Trim(name);
    if (!name.empty() && name.front() == '#')
      name = rtl::Trim(name.substr(1));
    columns.push_back(gbk::LowerCase(name));
  }
  return columns;
}

TUnitListLine ReadUnitListLine(std::string_view line, const std::vector<std::string> &columns) {
  TUnitListLine v;
  // Pairs each column name with the field of v it fills. A line with fewer values than columns
  // leaves the remaining fields empty, and if a name occurs twice the later value wins.
  const std::pair<const char *, std::string *> known[] = {
      {"userid", &v.UserId}, {"username", &v.UserName}, {"upid", &v.Upid}, {"btype", &v.Btype},
      {"tel1", &v.Tel1},     {"email", &v.Email},       {"fax", &v.Fax},   {"tel2", &v.Tel2}};
  const std::vector<std::string> values = SplitAtTabs(line);
  // A column of an unknown name keeps its value, so the ones behind it
  // stay in their columns.
  for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i)
    for (const auto &[name, field] : known)
      if (columns[i] == name)
        *field = values[i];
  return v;
}

// Once a reply says not to ask again, its answer holds for every later call on this object. A "no"
// given that way makes an import skip all further units that exist already. Without an Ask handler
// a default-made reply decides.
bool TOverwriteQuestion::Confirm(const std::string &message) {
  if (Asking) {
    const TOverwriteReply reply = Ask ? Ask(message) : TOverwriteReply{};
    Answer = reply.Overwrite;
    if (reply.DontAskAgain)
      Asking = false;
  }
  return Answer;
}

std::string UnitExistsQuestion(const std::string &text) {
  return "用户：\"" + text + "\"存在，是否覆盖此用户？";
}

TUnitListImport ImportUnitListLines(TUnitListBulk &bulk, const std::vector<std::string> &lines,
                                    const std::string &defaultParent) {
  // The data lines by their values, read whole before anything is written.
  std::vector<TUnitListLine> units;
  // These columns apply until a header line replaces them. Each header counts for the lines after
  // it, so the layout may change within one text.
  std::vector<std::string> columns = DefaultUnitListColumns();
  // Padding an empty code yields the full width of the code field, the limit that the size of each
  // code is held against.
  const std::size_t width = bulk.List.PadCode("").size();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string line = rtl::TrimRight(lines[n]);
    // Has to come before the test for "#", or a header that starts with "#" would be skipped as a
    // remark.
    if (IsUnitListHeaderLine(line)) {
      columns = UnitListHeaderColumns(line);
      continue;
    }
    // A blank line gets past this test and becomes a unit with an empty code, which
    // ImportUnitListLine drops.
    if (!line.empty() && line.front() == '#')
      continue;
    units.push_back(ReadUnitListLine(line, columns));
    // A code the list cannot hold would be cut and meet another unit's.
    for (const std::string *code : {&units.back().UserId, &units.back().Upid})
      if (code->size() > width)
        throw rtl::Exception(ImportLineText + std::to_string(n + 1) + ImportCodeTooLongText +
                             *code + ImportCodeWidthText + std::to_string(width) +
                             ImportNothingDoneText);
  }
  TUnitListImport result;
  xbase::Code4 &engine = bulk.List.Table().Engine();
  // The engine's error code is cleared on success and on failure alike, so that later work on the
  // same engine does not meet an error left by this import. Units written before a failure are not
  // taken back here.
  try {
    bulk.List.SelectNameTag();
    for (const TUnitListLine &unit : units)
      ImportUnitListLine(bulk, unit, rtl::Trim(defaultParent), result);
  } catch (...) {
    engine.ErrorCodeSet(0);
    throw;
  }
  engine.ErrorCodeSet(0);
  return result;
}

TUnitListImport ImportUnitListFile(TUnitListBulk &bulk, const std::string &fileName,
                                   const std::string &defaultParent) {
  rtl::TStringList lines;
  lines.LoadFromFile(fileName);
  std::vector<std::string> items;
  for (int i = 0; i < lines.Count(); ++i)
    items.push_back(lines[i]);
  return ImportUnitListLines(bulk, items, defaultParent);
}

// Filter 2 keeps the units that have no record of the period in the directory; any other value
// gives an empty filter, which the export functions take as accepting everything. With the
// directory missing or closed each unit passes. The filter holds only the pointer, so the
// directory must outlive it.
TUnitListExportFilter UnitListExportFilter(int filter, taskmodel::TRpDataset *directory,
                                           const std::string &bbq, int unitCodeWidth) {
  if (filter != 2)
    return {};
  return [directory, bbq, unitCodeWidth](TUserList &list) {
    if (!directory || !directory->Active())
      return true;
    // The seek needs the main index; the scope puts the directory's own place back after each
    // unit.
    taskmodel::TRpPositionScope keep(*directory, taskmodel::MainIndexTag);
    return !SeekUnitRecord(*directory, bbq, list.GetUserId(), list.GetBtype(), unitCodeWidth);
  };
}

std::string UnitListExportLine(TUserList &list) {
  // The due count as the numeric field holds it, right-aligned.
  const std::string due = rtl::TrimRight(xbase::f4str(list.Table().Handle()->Field("YSBHS")));
  return list.GetUserId() + "\t" + list.GetUserName() + "\t" + list.GetUpid() + "\t" +
         list.GetBtype() + "\t" + list.GetTel1() + "\t" + list.GetEmail() + "\t" + list.GetFax() +
         "\t" + list.GetTel2() + "\t" + due;
}

// Writes each chosen unit and, for a summary unit, the children reported by ForEachChild. The
// filter judges each unit on its own, so a rejected summary unit still has its children tested. A
// child that is chosen along with its parent is written twice, and a unit no longer in the list is
// skipped.
std::vector<std::string>
ExportUnitListUnits(TUserList &list, const std::vector<std::pair<std::string, std::string>> &units,
                    const TUnitListExportFilter &accept) {
  std::vector<std::string> lines;
  auto take = [&](TUserList &at) {
    if (!accept || accept(at))
      lines.push_back(UnitListExportLine(at));
  };
  for (const auto &[code, type] : units) {
    const std::string c = rtl::TrimRight(code), t = rtl::TrimRight(type);
    if (!list.Locate(c, t))
      continue;
    take(list);
    if (t == kSummaryType)
      list.ForEachChild(c, take, true);
  }
  return lines;
}

// Selects no tag itself, so the lines come in the order of the tag the caller has set.
std::vector<std::string> ExportUnitListAll(TUserList &list, const TUnitListExportFilter &accept) {
  std::vector<std::string> lines;
  for (bool more = list.First(); more && !list.Eof(); more = list.Next())
    if (!list.Table().Handle()->Deleted() && (!accept || accept(list)))
      lines.push_back(UnitListExportLine(list));
  return lines;
}

int WriteUnitListText(const std::string &fileName, const std::vector<std::string> &lines) {
  rtl::TStringList text;
  for (const std::string &line : lines)
    text.Add(line);
  text.SaveToFile(fileName);
  return static_cast<int>(lines.size());
}

// Merges another task's list into the target and returns the number of units added or overwritten.
// The source must have a summary unit with the parent "--", otherwise nothing is imported.
int ImportFromUnitListFile(TUnitListBulk &bulk, const std::string &sourceFile) {
  if (!fs::FileExists(sourceFile))
    throw rtl::Exception(NoUnitListInTaskText);
  TUserList &target = bulk.List;
  const std::string root = rtl::TrimRight(bulk.RootCode);
  TUserList source(target.CodeWidth, &target.Table().Engine());
  source.Open(sourceFile, false);
  // The parent key is as wide as the source's own field.
  source.SelectUpidTag();
  if (!source.Seek(source.PadCode(OwnUnitParentCode)) || source.GetBtype() != kSummaryType)
    throw rtl::Exception(SourceRootMissingText);
  source.SelectNameTag();
  target.SelectNameTag();
  // A code the target cannot hold would be cut and meet another unit's.
  const std::size_t width = target.PadCode("").size();
  for (bool more = source.First(); more && !source.Eof(); more = source.Next())
    for (const std::string &code : {source.GetUserId(), source.GetUpid()})
      if (code.size() > width)
        throw rtl::Exception(SourceCodeTooLongText + code + ImportCodeWidthText +
                             std::to_string(width) + ImportNothingDoneText);
  int count = 0;
  for (bool more = source.First(); more && !source.Eof(); more = source.Next()) {
    const std::string code = source.GetUserId(), type = source.GetBtype();
    // Only the summary unit with the root's code is passed over. A base unit with the same code is
    // a different key and is imported.
    if ((code == root && type == kSummaryType) || code.empty())
      continue;
    if (!target.Locate(code, type)) {
      target.Append();
      CopyUnitFields(source, target, root);
      target.Post();
      ++count;
    } else if (bulk.Ask.Confirm(UnitExistsQuestion(source.GetUserName() + "(" + code + ")"))) {
      // Located again because the question may have moved the target. No blanking is needed here,
      // since CopyUnitFields also sets the due count.
      target.Locate(code, type);
      taskmodel::RewriteCurrentRecord(target.Table(),
                                       [&] { CopyUnitFields(source, target, root); });
      ++count;
    }
  }
  return count;
}

// An entry is left out only if both values match, so another main version of the same task remains
// in the result.
std::vector<TTaskEntry> OtherRegisteredTasks(const std::vector<TTaskEntry> &tasks,
                                             const std::string &guid,
                                             const std::string &mainVersion) {
  std::vector<TTaskEntry> others;
  for (const TTaskEntry &entry : tasks)
    if (!(entry.Guid == guid && entry.MainVersion == mainVersion))
      others.push_back(entry);
  return others;
}

std::vector<TTaskEntry> OtherRegisteredTasks(const TRpTaskRegMgr &registry, const std::string &guid,
                                             const std::string &mainVersion) {
  std::vector<TTaskEntry> tasks;
  for (int i = 0; i < registry.Count(); ++i)
    tasks.push_back(registry.GetItem(i));
  return OtherRegisteredTasks(tasks, guid, mainVersion);
}

std::string UnitListFileOfTask(const TTaskEntry &task) {
  // A GBK character may have the backslash's byte value as its second byte, so a plain byte search
  // could cut the path inside a character.
  const std::size_t slash = gbk::FindLast(task.FileName, '\\');
  const std::string folder =
      slash == std::string::npos ? std::string() : task.FileName.substr(0, slash);
  return folder + "\\userlist\\userlist.Dbf";
}

// Passes the parent codes above a unit to visit, nearest first, until visit returns true, which is
// also the result. For c under b under root a, the calls are (b, true), (a, true) and ("--",
// false). The flag says whether the parent has a summary record; the first one without it is still
// visited and ends the walk. An unknown unit gives false with no call. The next step reads the
// record the list stands on, so visit must not move the list.
bool WalkUpParents(TUserList &list, const std::string &code, const std::string &type,
                   const std::function<bool(const std::string &parent, bool summary)> &visit) {
  TUnitListPlace keep(list);
  std::set<std::string> met;
  for (bool found = list.Locate(rtl::Trim(code), type); found;) {
    const std::string parent = rtl::TrimRight(list.GetUpid());
    // A chain that comes back to a code it has met is broken.
    if (!met.insert(parent).second)
      return false;
    found = !parent.empty() && parent != OwnUnitParentCode && list.Locate(parent, kSummaryType);
    if (visit(parent, found))
      return true;
  }
  return false;
}

// For c under b under root a this gives b, a. Since the visitor never returns true, the walk runs
// to the top of the chain.
std::vector<std::string> SummaryAncestors(TUserList &list, const std::string &code,
                                          const std::string &type) {
  std::vector<std::string> chain;
  WalkUpParents(list, code, type, [&chain](const std::string &parent, bool summary) {
    if (summary)
      chain.push_back(parent);
    return false;
  });
  return chain;
}

// The parent code alone decides: a unit that names the ancestor as parent counts as under it even
// if the ancestor has no record of its own.
bool IsUnderUnit(TUserList &list, const std::string &ancestor, const std::string &code,
                 const std::string &type) {
  const std::string top = rtl::Trim(ancestor);
  return WalkUpParents(list, code, type,
                       [&top](const std::string &parent, bool) { return parent == top; });
}

// Unlike IsUnderUnit, this counts the start itself as its own ancestor, and the wanted unit must
// exist as a summary unit.
bool IsSummaryAncestor(TUserList &list, const std::string &code, const std::string &start) {
  const std::string wanted = rtl::TrimRight(code);
  if (rtl::TrimRight(start) == wanted) {
    TUnitListPlace keep(list);
    if (list.Locate(start, kSummaryType))
      return true;
  }
  return WalkUpParents(
      list, start, kSummaryType,
      [&wanted](const std::string &parent, bool summary) { return summary && parent == wanted; });
}

namespace unit_list_transfer_detail {

// The units other than the root not under the root, by record number.
std::vector<long> UnreachableUnits(TUserList &list, const std::string &root) {
  list.SelectNameTag();
  // The units are copied out first, because each IsUnderUnit call moves the list while it climbs.
  std::vector<std::tuple<long, std::string, std::string>> units;
  for (bool more = list.First(); more && !list.Eof(); more = list.Next())
    units.emplace_back(list.RecNo(), list.GetUserId(), list.GetBtype());
  std::vector<long> records;
  for (const auto &[recNo, code, type] : units)
    if (code != root && !IsUnderUnit(list, root, code, type))
      records.push_back(recNo);
  return records;
}

// Must run before the list is packed, as packing renumbers the records. A number that can no
// longer be reached is passed over and not counted.
int DeleteUnitListRecords(TUserList &list, const std::vector<long> &records) {
  int deleted = 0;
  for (long recNo : records)
    if (list.GotoRecNo(recNo)) {
      DeleteUnitListRecord(list);
      ++deleted;
    }
  return deleted;
}

} // namespace unit_list_transfer_detail

// Only marks the records as deleted; the file keeps them until PackUnitList runs.
int PruneUnreachable(TUserList &list, const std::string &rootCode) {
  return DeleteUnitListRecords(list, UnreachableUnits(list, rtl::TrimRight(rootCode)));
}

// Sets the due count of the given unit and of each summary unit below it to its number of direct
// children, base and summary alike. If the root has S and one base unit, and S has three base
// units, the root gets 2 and S gets 3. The set of counted codes ends loops.
void RecountDue(TUserList &list, const std::string &code) {
  std::set<std::string> counted;
  std::vector<std::string> todo{rtl::TrimRight(code)};
  while (!todo.empty()) {
    const std::string at = todo.back();
    todo.pop_back();
    if (!counted.insert(at).second)
      continue;
    int children = 0;
    std::vector<std::string> summaries;
    list.ForEachChild(
        at,
        [&](TUserList &child) {
          ++children;
          if (child.GetBtype() == kSummaryType && child.GetUserId() != at)
            summaries.push_back(child.GetUserId());
        },
        false);
    // The rewrite waits until ForEachChild has finished, since Locate moves the list. A code
    // without a summary record gets no count, but its children are still followed.
    if (list.Locate(at, kSummaryType))
      taskmodel::RewriteCurrentRecord(list.Table(), [&] { list.SetYsbhs(children); });
    // Added in reverse, so that the first child is the next one taken from the back.
    todo.insert(todo.end(), summaries.rbegin(), summaries.rend());
  }
}

void PackUnitList(TUserList &list, bool backup) {
  taskmodel::TRpDataset &table = list.Table();
  const std::string tag = table.TagName();
  if (UnitListHasDeletedRecords(list)) {
    // Pending changes must be in the file before it is copied.
    table.Flush();
    if (backup)
      CopyUserListBeside(list.FileName(), UnitListPackSuffix);
    // The engine's error code is cleared before the throw so that it does not disturb later calls
    // on the same engine.
    if (table.Handle()->Pack() != 0) {
      table.Engine().ErrorCodeSet(0);
      throw rtl::Exception(PackFailedText + list.FileName() + FileInUseTail);
    }
  }
  // Packing changes record numbers, so the old place cannot be kept: the tag is selected again and
  // the list goes to its first record, even if there was nothing to pack.
  table.SetTag(tag);
  table.First();
}

int TidyUnitList(TUserList &list, const std::string &rootCode) {
  const std::string root = rtl::TrimRight(rootCode);
  // Without a root every unit would count as unreachable.
  if (root.empty())
    return 0;
  // Found before anything is deleted, so that the copy is made only when there is something to
  // remove.
  const std::vector<long> unreachable = UnreachableUnits(list, root);
  // The copy holds the pruned units still live.
  if (!unreachable.empty() || UnitListHasDeletedRecords(list)) {
    list.Table().Flush();
    CopyUserListBeside(list.FileName(), UnitListPackSuffix);
  }
  const int pruned = DeleteUnitListRecords(list, unreachable);
  // No second copy is made here: by now the pruned units are marked as deleted, and the copy above
  // was taken while they were live.
  PackUnitList(list, false);
  RecountDue(list, root);
  return pruned;
}

void ClearAllUnits(TUserList &list) {
  list.SelectNameTag();
  // Record numbers are gathered first so that deleting does not disturb the walk through the list.
  std::vector<long> records;
  for (bool more = list.First(); more && !list.Eof(); more = list.Next())
    if (list.GetUserId() != OwnUnitParentCode)
      records.push_back(list.RecNo());
  for (long recNo : records)
    if (list.GotoRecNo(recNo))
      DeleteUnitListRecord(list);
}

// Gives the directory's records the parent codes of the unit list, period by period. The list is
// read once up front and its root is left out. A unit without a record in a period is skipped. The
// result counts records, so one unit corrected in three periods counts as 3.
int FixParentsInDirectory(TUserList &list, taskmodel::TRpDataset &directory,
                          const std::vector<std::string> &periods, const std::string &rootCode,
                          int unitCodeWidth) {
  const std::string root = rtl::TrimRight(rootCode);
  struct TListed {
    std::string code, type, upid;
  };
  std::vector<TListed> units;
  list.SelectNameTag();
  for (bool more = list.First(); more && !list.Eof(); more = list.Next()) {
    TListed unit{list.GetUserId(), list.GetBtype(), list.GetUpid()};
    if (!unit.code.empty() && !(unit.code == root && unit.type == kSummaryType))
      units.push_back(std::move(unit));
  }
  int changed = 0;
  taskmodel::TRpPositionScope keep(directory, taskmodel::MainIndexTag);
  for (const std::string &bbq : periods)
    for (const TListed &unit : units) {
      if (!SeekUnitRecord(directory, bbq, unit.code, unit.type, unitCodeWidth) ||
          gbk::SameText(rtl::TrimRight(GetRecordUpid(directory)), unit.upid))
        continue;
      taskmodel::RewriteCurrentRecord(directory, [&] { SetRecordUpid(directory, unit.upid); });
      ++changed;
    }
  if (changed > 0)
    directory.Flush();
  return changed;
}

} // namespace units
