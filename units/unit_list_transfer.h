// Bulk work on an open unit list (user_list.h): its text form, read and
// written; units taken over from another task's list; the tidy-up that
// removes units not reachable from the root and recounts the due counts;
// emptying the list; and carrying the list's parent codes into the unit
// directory of the report data.
//
// Text form: one unit a line, fields separated by one TAB, GBK, lines
// ended by CR LF:
//   # | field    | content
//   1 | UserId   | code, trimmed
//   2 | UserName | name, trimmed
//   3 | Upid     | parent code, trimmed
//   4 | Btype    | "9" or "0"
//   5 | Tel1     |
//   6 | eMail    |
//   7 | Fax      |
//   8 | Tel2     |
//   9 | YSBHS    | due count as the numeric field holds it (right-aligned)
// An imported file may carry header lines naming its columns (any case, a
// leading "#" allowed); a column of another name keeps its place, so its
// values are skipped and the columns behind it stay where they are. Other
// lines beginning with "#" are comments; values beyond the columns are
// ignored.
//
// Every walk up or down parent codes keeps the codes it has met, so a loop
// of parent codes ends the walk as a broken chain. Packing first copies
// the whole list to "<name>_PACK.dbf" and ".cdx", so units removed by a
// tidy-up can be had back (the tidy-up copies before it prunes).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace units {

class TUserList;

inline constexpr const char *ImportAppendStartFailedText = "d4AppendStart fail";
inline constexpr const char *ImportAppendFailedText = "d4Append fail";
inline constexpr const char *NoUnitListInTaskText = "该任务中没有产生报表户列表！";
inline constexpr const char *SourceRootMissingText = "源任务根节点不存在！";
inline constexpr const char *PackFailedText = "报表户列表整理失败：";
inline constexpr const char *UnitListPackSuffix = "_PACK";
// "第" n "行的代码" code "超过" width "位，没有导入任何报表户！"
inline constexpr const char *ImportLineText = "第";
inline constexpr const char *ImportCodeTooLongText = "行的代码";
inline constexpr const char *ImportCodeWidthText = "超过";
inline constexpr const char *ImportNothingDoneText = "位，没有导入任何报表户！";
// "源任务的代码" code "超过" width "位，没有导入任何报表户！"
inline constexpr const char *SourceCodeTooLongText = "源任务的代码";

// The default columns of an import: an exported file reads back without a
// header.
std::vector<std::string> DefaultUnitListColumns();
// A header names each of "userid", "username", "upid" and "btype".
bool IsUnitListHeaderLine(std::string_view line);
// The header's column names, lower-cased, a leading "#" taken off.
std::vector<std::string> UnitListHeaderColumns(std::string_view line);

// The values of one import line, taken by the columns.
struct TUnitListLine {
  std::string UserId, UserName, Upid, Btype, Tel1, Email, Fax, Tel2;
};
TUnitListLine ReadUnitListLine(std::string_view line, const std::vector<std::string> &columns);

// The question before an existing unit is overwritten; asking stops once
// the user ticks "以后不再询问", the last answer standing from then on.
struct TOverwriteReply {
  bool Overwrite = false;
  bool DontAskAgain = false;
};
class TOverwriteQuestion {
public:
  // Shows the whole message; unset answers "忽略".
  std::function<TOverwriteReply(const std::string &message)> Ask;
  bool Asking = true;
  bool Answer = false;
  bool Confirm(const std::string &message);
};
// The editor's message about a unit that exists.
std::string UnitExistsQuestion(const std::string &text);

// What the bulk operations need of the editor: its open list, the root's
// code and how to ask before overwriting.
struct TUnitListBulk {
  TUserList &List;
  std::string RootCode;
  TOverwriteQuestion &Ask;
};

struct TUnitListImport {
  int Applied = 0; // data lines written
  int Added = 0;   // of which new units
};
// Reads the text lines under `defaultParent` (the parent of lines that
// name none). A code or parent code wider than the list's code field
// refuses the whole file before anything is written (it would be cut and
// meet another unit's code). A failing append ends the import at that
// line with ImportAppendStartFailedText / ImportAppendFailedText; earlier
// lines stay.
TUnitListImport ImportUnitListLines(TUnitListBulk &bulk, const std::vector<std::string> &lines,
                                    const std::string &defaultParent);
// The same from a file; an unreadable file raises and imports nothing.
TUnitListImport ImportUnitListFile(TUnitListBulk &bulk, const std::string &fileName,
                                   const std::string &defaultParent);

// Accepts the list's current record for export; unset accepts all.
using TUnitListExportFilter = std::function<bool(TUserList &)>;
// The editor's filter rule for exports: 0 accepts every unit, 2 the units
// without a record in the unit directory (period + code + type on
// "MainIndex"); without a directory no unit has reported.
TUnitListExportFilter UnitListExportFilter(int filter, taskmodel::TRpDataset *directory,
                                           const std::string &bbq, int unitCodeWidth);
// The current record's export line.
std::string UnitListExportLine(TUserList &list);
// The tree view's export: each chosen unit (code, type) and, for a summary
// unit, its descendants depth first (visited whether or not their
// parent's line is written).
std::vector<std::string>
ExportUnitListUnits(TUserList &list, const std::vector<std::pair<std::string, std::string>> &units,
                    const TUnitListExportFilter &accept);
// The list view's export: every unit in the selected tag's order.
std::vector<std::string> ExportUnitListAll(TUserList &list, const TUnitListExportFilter &accept);
// Writes the lines (replacing the file whole); their number.
int WriteUnitListText(const std::string &fileName, const std::vector<std::string> &lines);

// Takes over the units of another task's list (`sourceFile`, never
// created): its root's tree lands under the editor's root. Raises
// NoUnitListInTaskText for a missing file, SourceRootMissingText when the
// list has no root, SourceCodeTooLongText (nothing written) when a code is
// wider than the editor's list. The number of units written.
int ImportFromUnitListFile(TUnitListBulk &bulk, const std::string &sourceFile);

// The registered tasks to import units from, in registry order: all but
// the one of the open task's identity (GUID and main version).
std::vector<TTaskEntry> OtherRegisteredTasks(const TRpTaskRegMgr &registry, const std::string &guid,
                                             const std::string &mainVersion);
std::vector<TTaskEntry> OtherRegisteredTasks(const std::vector<TTaskEntry> &tasks,
                                             const std::string &guid,
                                             const std::string &mainVersion);
// The unit list file of a registered task.
std::string UnitListFileOfTask(const TTaskEntry &task);

// Walks up from the unit (code, type) through its parents: `visit` gets
// each parent code, nearest first, with whether it is a summary unit of
// the list, and ends the walk by answering true. The walk also ends at a
// parent that is no summary unit and at a parent code met before (a
// loop). True when `visit` ended it; the list's place is kept.
bool WalkUpParents(TUserList &list, const std::string &code, const std::string &type,
                   const std::function<bool(const std::string &parent, bool summary)> &visit);
// The codes of the summary units above the unit, nearest first.
std::vector<std::string> SummaryAncestors(TUserList &list, const std::string &code,
                                          const std::string &type);
// The unit (code, type) hangs below `ancestor` through summary units.
bool IsUnderUnit(TUserList &list, const std::string &ancestor, const std::string &code,
                 const std::string &type);
// `code` is the summary unit `start` or one of its summary ancestors.
bool IsSummaryAncestor(TUserList &list, const std::string &code, const std::string &start);
// Marks deleted every unit other than the root not under the root; their
// number.
int PruneUnreachable(TUserList &list, const std::string &rootCode);
// Each summary unit from `code` down gets the number of its direct
// children as due count.
void RecountDue(TUserList &list, const std::string &code);
// Removes the records marked deleted, with `backup` after a copy of the
// list (see above); nothing when there are none. Raises, changing
// nothing, when another program holds the list.
void PackUnitList(TUserList &list, bool backup = true);
// The refresh: a copy of the list, then prune, pack and recount; the
// number pruned. Without a root code nothing is done.
int TidyUnitList(TUserList &list, const std::string &rootCode);
// Marks deleted every unit (the refresh then puts a new root in).
void ClearAllUnits(TUserList &list);

// Gives each unit's record in the unit directory (period + code + type on
// "MainIndex") the list's parent code where it differs (any case); the
// number of records changed.
int FixParentsInDirectory(TUserList &list, taskmodel::TRpDataset &directory,
                          const std::vector<std::string> &periods, const std::string &rootCode,
                          int unitCodeWidth);

} // namespace units
