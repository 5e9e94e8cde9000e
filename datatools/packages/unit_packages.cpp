/*
 * Decides which unit records go into which data package, names the files and drives the packer.
 * Both split functions read the current period's units into a TPackUnitTree, choose record numbers
 * from it and pass them to one TPackageWriter, whose outcome CountPackage adds to the result.
 * SplitDataByUnit goes down from the own unit to its children, while SplitDataByQuery climbs from
 * listed units to the top unit above each. QueryUnitCodes supplies codes for the second from a
 * list query's table. A stop ends the loop and keeps the packages already written.
 */
#include "datatools/packages/unit_packages.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "exchange/access/task_access.h"
#include "exchange/packages/tax_text.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/tables/report_table.h"

namespace datatools {

namespace {

// One unit record of the period in the unit report.
struct TPackUnit {
  // Code, type and parent code are trimmed when read, so lookups must pass trimmed codes. Type "9"
  // marks a summary unit and "0" a base unit; the same code may occur once with each.
  std::string Code;
  std::string Type;
  std::string UpId;
  std::string Name;
  int Record = 0;
};

// The period's units with their children, read in one pass.
class TPackUnitTree {
public:
  TPackUnitTree(exchange::IRpReportData &units, const std::string &bbq) {
    for (bool more = units.First(); more; more = units.Next()) {
      if (units.GetBbq() != bbq)
        continue;
      TPackUnit unit{rtl::Trim(units.GetUserId()), rtl::Trim(units.GetBType()),
                     rtl::Trim(units.GetUpId()), units.GetUserName(), units.GetRecNo()};
      // If a code and type occur twice in the period, Find returns the later record, while all_
      // and the child lists keep both.
      byKey_[{unit.Code, unit.Type}] = all_.size();
      all_.push_back(std::move(unit));
    }
    // The lists hold indexes into all_, filled once it is complete. all_ must not change
    // afterwards, because Find and ChildrenOf hand out pointers into it.
    for (std::size_t i = 0; i < all_.size(); ++i)
      children_[all_[i].UpId].push_back(i);
    // Sorting by code, then type, makes the order of packages independent of the order of records
    // in the table.
    for (auto &[parent, list] : children_)
      std::sort(list.begin(), list.end(), [this](std::size_t a, std::size_t b) {
        return std::tie(all_[a].Code, all_[a].Type) < std::tie(all_[b].Code, all_[b].Type);
      });
  }

  const TPackUnit *Find(const std::string &code, const char *type) const {
    const auto at = byKey_.find({code, type});
    return at == byKey_.end() ? nullptr : &all_[at->second];
  }
  // The units whose parent is the code, a summary unit of that code itself
  // left out (a unit is never its own child).
  std::vector<const TPackUnit *> ChildrenOf(const std::string &code) const {
    std::vector<const TPackUnit *> list;
    const auto at = children_.find(code);
    if (at != children_.end())
      for (std::size_t i : at->second)
        if (!(all_[i].Code == code && all_[i].Type == "9"))
          list.push_back(&all_[i]);
    return list;
  }
  // Every record below the summary unit, each unit once.
  std::vector<int> DescendantRecords(const std::string &code) const {
    std::vector<int> records;
    // The start code counts as passed, so a circle leading back to it neither adds its record nor
    // walks it again. With 110 (summary) under 100, and base units 111 and 112 under 110, the call
    // for 100 returns the records of 110, 111 and 112.
    std::set<std::string> passed{code};
    std::vector<std::string> open{code};
    while (!open.empty()) {
      const std::string parent = open.back();
      open.pop_back();
      for (const TPackUnit *child : ChildrenOf(parent)) {
        if (child->Type == "9") {
          // A summary unit met again is skipped with its record, which is what ends the walk on
          // circular parent codes.
          if (!passed.insert(child->Code).second)
            continue;
          open.push_back(child->Code);
        }
        records.push_back(child->Record);
      }
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
  }

private:
  std::vector<TPackUnit> all_;
  std::map<std::pair<std::string, std::string>, std::size_t> byKey_;
  std::map<std::string, std::vector<std::size_t>> children_;
};

// An empty folder gives the bare name, and a folder already ending in a separator gets no second
// one.
std::string JoinedPath(const std::string &folder, const std::string &name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/')
    return folder + name;
  return folder + "\\" + name;
}

// One packer for the whole split, so that "以后不再询问" holds for every
// package. The packer ends quietly both when the user stops it (the last
// button of its question) and when it admitted no unit of a package.
class TPackageWriter {
public:
  enum TOutcome { Written, NothingPacked, Stopped };

  // The job is held by reference and the question handler captures this, so the job must outlive
  // the writer and the writer must stay where it was built.
  explicit TPackageWriter(const TUnitPackagesJob &job) : job_(job) {
    packer_.Ask = [this](const std::string &question, const std::vector<std::string> &buttons,
                         bool &dontAsk) {
      const int answer = job_.Ask ? job_.Ask(question, buttons, dontAsk) : 0;
      // Answers count from 1, so with three buttons 3 means stop; 0, also used when the job has no
      // handler, does not. Once set, the flag survives later questions about the same package.
      stopAnswered_ = stopAnswered_ || (answer != 0 && answer == static_cast<int>(buttons.size()));
      return answer;
    };
  }

  TOutcome Write(const std::vector<int> &records, const std::string &file,
                 std::vector<std::pair<std::string, std::string>> head = {}) {
    // Cleared for each package, or an earlier answer would be taken for this one's.
    stopAnswered_ = false;
    // Replaced each time, so without a head argument the values of the previous package are
    // dropped.
    packer_.HeadValues = std::move(head);
    packer_.SetTask(job_.Task);
    packer_.SetUploadOption(exchange::packages::upSelected);
    packer_.PrepareUnits(records);
    try {
      packer_.MakePackage(records, job_.Progress, file);
    } catch (const rtl::Exception &e) {
      // An empty message is the packer's quiet end, and the recorded answer tells a stop from a
      // package without admitted units. An exception with a message is a real failure and ends the
      // whole split.
      if (!e.Message.empty())
        throw;
      return stopAnswered_ ? Stopped : NothingPacked;
    }
    return Written;
  }

private:
  const TUnitPackagesJob &job_;
  exchange::packages::TDefaultCustomSubmit packer_;
  bool stopAnswered_ = false;
};

// Counts one package's outcome; false when the split ends.
bool CountPackage(TPackageWriter::TOutcome outcome, const std::string &code,
                  TUnitPackagesResult &result) {
  if (outcome == TPackageWriter::Written)
    ++result.Written;
  else if (outcome == TPackageWriter::NothingPacked)
    result.Empty.push_back(code);
  result.Stopped = outcome == TPackageWriter::Stopped;
  return !result.Stopped;
}

TPackageNaming NamingOf(exchange::ITask &task) {
  return PackageNamingOf(task.GetBoolOption("IsSDMSReport"), exchange::packages::GetTaskTag(task),
                         task.GetCurrentBbq());
}

} // namespace

std::string SafeNamePart(std::string_view code) {
  std::string out(code);
  // Steps by whole characters, because the second byte of a GBK character can equal "\" or "|" and
  // replacing it would corrupt the character. "A/1:2" becomes "A_1_2".
  for (std::size_t i = 0; i < out.size(); i += gbk::CharLen(out, i)) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c < 0x20 || std::string_view("/\\:*?|\"<>").find(out[i]) != std::string_view::npos)
      out[i] = '_';
  }
  // The search also fails for an empty string. Dots alone must go because ".." as a folder name
  // would lead to the parent folder.
  if (out.find_first_not_of('.') == std::string::npos)
    return "_";
  return out;
}

std::string TPackageNaming::FileName(std::string_view code) const {
  return Prefix + SafeNamePart(code) + Suffix;
}

TPackageNaming PackageNamingOf(bool sdmsTask, std::string_view tag, std::string_view period) {
  const std::string bbq(period);
  const std::string letters(tag.substr(0, std::min<std::size_t>(2, tag.size())));
  const std::string head = SafeNamePart(tag);
  // Positions count from 0, so part(2, 4) is period characters 3 to 6: "2403" of "20240312". The
  // length test returns an empty part for a short period, where substr could throw.
  auto part = [&bbq](std::size_t from, std::size_t count) {
    return from < bbq.size() ? bbq.substr(from, count) : std::string();
  };
  // A tag of a single letter matches none of the pairs and takes this form too. Tag "AB" with
  // period "20240312" and code 110 gives "AB20240312(110).PAT".
  if (sdmsTask ||
      (!tag.empty() && letters != "DB" && letters != "FP" && letters != "HG" && letters != "JS" &&
       letters != "KT" && letters != "PG" && letters != "WB" && letters != "XB"))
    return {head + bbq + "(", ").PAT"};
  if (tag.empty())
    return {bbq + "(", ").PAT"};
  if (letters == "PG")
    return {head + part(2, 2), ".txt"};
  if (letters == "WB" || letters == "XB") {
    const std::string digits = part(6, 2);
    // Text that is not a number becomes 0 and is refused by the range check below.
    int n = rtl::StrToIntDef(digits, 0);
    // The cap comes before the range check, so 30 passes as 6 for "WB" but raises for "XB". With
    // period "20240312" the number is 12: "WB" gets F after "2403", "XB" gets L.
    if (letters == "WB")
      n = std::min(n, 6);
    if (n < 1 || n > 26)
      throw rtl::Exception("报表期" + bbq + "的第7-8位\"" + digits +
                           "\"不是1到26的序号,无法生成数据包文件名!");
    return {head + part(2, 4) + std::string(1, static_cast<char>('A' + n - 1)), ".txt"};
  }
  return {head + part(2, 4), ".txt"};
}

std::string UnitPackagesDoneText(const TUnitPackagesResult &result) {
  std::string text = "成功生成" + rtl::IntToStr(result.Written) + "个数据包!";
  if (!result.Empty.empty()) {
    text += "\r\n以下单位没有可打包的报表户,未生成数据包:";
    for (const std::string &code : result.Empty)
      text += "\r\n" + code;
  }
  if (result.Stopped)
    text += "\r\n生成数据包已中止.";
  return text;
}

TUnitPackagesResult SplitDataByUnit(const TUnitPackagesJob &job) {
  exchange::ITask &task = *job.Task;
  // Naming is worked out first, so a period that cannot be named raises before a package is
  // written.
  const TPackageNaming naming = NamingOf(task);
  const TPackUnitTree tree(*task.GetUnitReport()->GetData(), task.GetCurrentBbq());
  TPackageWriter writer(job);
  TUnitPackagesResult result;
  for (const TPackUnit *child : tree.ChildrenOf(rtl::Trim(task.GetOwnUserId()))) {
    const std::vector<int> records =
        child->Type == "9" ? tree.DescendantRecords(child->Code) : std::vector<int>{child->Record};
    // A summary unit with nothing below it is reported as empty without calling the packer.
    if (records.empty()) {
      result.Empty.push_back(child->Code);
      continue;
    }
    if (!CountPackage(writer.Write(records, JoinedPath(job.Folder, naming.FileName(child->Code))),
                      child->Code, result))
      break;
  }
  return result;
}

TUnitPackagesResult SplitDataByQuery(const TUnitPackagesJob &job,
                                     const std::vector<std::string> &codes,
                                     const std::string &reportName) {
  exchange::ITask &task = *job.Task;
  const TPackageNaming naming = NamingOf(task);
  const TPackUnitTree tree(*task.GetUnitReport()->GetData(), task.GetCurrentBbq());
  const std::string own = rtl::Trim(task.GetOwnUserId());
  // The top-level unit under the own unit, climbing parent codes through
  // summary units; none when the chain breaks or runs in a circle.
  auto topOf = [&](const TPackUnit *unit) -> const TPackUnit * {
    // A unit directly under the own unit is its own top. Otherwise each step needs a summary unit
    // as parent; an empty or "--" parent code, a code seen before or a missing parent gives no
    // top, and the unit is left out.
    std::set<std::string> passed;
    while (unit->UpId != own) {
      if (unit->UpId.empty() || unit->UpId == "--" || !passed.insert(unit->UpId).second)
        return nullptr;
      unit = tree.Find(unit->UpId, "9");
      if (!unit)
        return nullptr;
    }
    return unit;
  };
  struct TGroup {
    const TPackUnit *Top;
    std::vector<int> Records;
  };
  std::vector<TGroup> groups;
  for (const std::string &code : codes) {
    // Only base units are looked up, so summary units in the query's rows contribute nothing.
    const TPackUnit *unit = tree.Find(rtl::Trim(code), "0");
    const TPackUnit *top = unit ? topOf(unit) : nullptr;
    if (!top)
      continue;
    // Comparing pointers is enough, since the tops point into the one tree. Groups keep the order
    // of first appearance: with 111 and 112 below 110, and base unit 120 directly under the own
    // unit, the codes 111, 120, 112 give 110 with two records, then 120 with one.
    auto at = std::find_if(groups.begin(), groups.end(),
                           [top](const TGroup &group) { return group.Top == top; });
    if (at == groups.end())
      at = groups.insert(groups.end(), TGroup{top, {}});
    // A list query may show a unit on several rows; its record is packed once.
    if (std::find(at->Records.begin(), at->Records.end(), unit->Record) == at->Records.end())
      at->Records.push_back(unit->Record);
  }
  TPackageWriter writer(job);
  TUnitPackagesResult result;
  for (const TGroup &group : groups) {
    const std::string folder = JoinedPath(job.Folder, SafeNamePart(group.Top->Code));
    fs::ForceDirectories(folder);
    const std::string file =
        JoinedPath(folder, SafeNamePart(reportName) + "_" + naming.FileName(group.Top->Code));
    // The head names the group's unit as the package's unit. The parent "--" is the same mark that
    // ends the climb above, so the unit stands as a root.
    const TPackageWriter::TOutcome outcome = writer.Write(group.Records, file,
                                                          {{"userid", group.Top->Code},
                                                           {"username", group.Top->Name},
                                                           {"btype", group.Top->Type},
                                                           {"upid", "--"}});
    if (!CountPackage(outcome, group.Top->Code, result))
      break;
  }
  return result;
}

std::vector<std::string> QueryUnitCodes(const taskmodel::TReport &report,
                                        taskmodel::TReportTable *table) {
  // Checked before the table, so a report without the cell raises even when no table is open.
  taskmodel::TDataCell *cell = sheet::model::UnitCodeCellOf(report);
  if (!cell)
    throw rtl::Exception(NoUnitCodeCellText);
  std::vector<std::string> codes;
  if (!table || !table->IsOpen())
    return codes;
  taskmodel::TRpDataset &rows = table->Table();
  // The loop below moves the table's own position, which is why a position scope is held around
  // it.
  taskmodel::TRpPositionScope keep(rows);
  for (rows.First(); !rows.Eof(); rows.Next())
    codes.push_back(rtl::Trim(rows.GetFieldText(cell->FieldName())));
  return codes;
}

} // namespace datatools
