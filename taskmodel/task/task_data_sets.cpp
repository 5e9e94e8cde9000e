/*
 * Switches an opened task between its data sets and keeps its period list in step with the file.
 * The current set is just the task's DataSetName: the path object derives the set's folder from
 * it, so a switch closes tables under the old name, changes the name, then opens them under the
 * new one. The period list is compared by bytes with what was last read or written, which decides
 * whether closing has to write it.
 */
#include "taskmodel/task/task_data_sets.h"

#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

TTaskDataSets::TTaskDataSets(TTask &task) : task_(task) {}

TTaskDataSets::~TTaskDataSets() = default;

bool TTaskDataSets::IsMainDataSetName(const std::string &name) {
  return rtl::SameText(name, MainDataSetName);
}

bool TTaskDataSets::IsFolderDataSetName(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  // The second byte of a Chinese character may be '\' or '|': only whole
  // characters are looked at.
  for (std::size_t i = 0; i < name.size(); i += gbk::CharLen(name, i))
    if (gbk::CharLen(name, i) == 1 &&
        std::string_view("/\\:*?\"<>|").find(name[i]) != std::string_view::npos)
      return false;
  return true;
}

void TTaskDataSets::CloseReportTables(const std::vector<TTaskReport *> &reports) {
  // A table that refuses to close may hold writes not yet on disk, so the
  // switch stops there rather than going on without them; what was closed
  // is opened again where it was.
  std::vector<TTaskReport *> closed;
  // The reopening below relies on DataSetName still naming the old set, so a caller closing
  // several reports changes the name only afterwards. The report that failed is not in `closed`
  // and is left as it is.
  for (TTaskReport *report : reports) {
    try {
      report->CloseTable();
    } catch (const rtl::Exception &e) {
      for (TTaskReport *again : closed)
        again->OpenTable(task_.Paths().DataSetPath());
      throw rtl::Exception(CloseTableFailedText + report->Name() + "\r\n" + e.Message);
    }
    closed.push_back(report);
  }
}

std::string TTaskDataSets::UserInfoValue(const std::string &set, std::string_view name) const {
  std::string path = task_.Paths().UserInfoPath(set);
  if (!fs::FileExists(path))
    return std::string();
  rtl::TStringList lines;
  lines.LoadFromFile(path);
  return lines.Values(name);
}

bool TTaskDataSets::IsSameUnitSetName(const std::string &set) const {
  // The main set is ruled out before its file is read, whatever that file says. The value must be
  // exactly "true"; "True" does not count.
  return !IsMainDataSetName(set) && UserInfoValue(set, "SameBBH") == "true";
}

void TTaskDataSets::SelectDataSet(const std::string &set) {
  if (IsSameUnitSetName(set)) {
    SelectSameUnitSet(set);
    return;
  }
  std::vector<TTaskReport *> reports = task_.Reports().LoadedDataReports();
  CloseReportTables(reports);
  ClearSameUnitSets();
  const std::string previous = task_.DataSetName;
  task_.DataSetName = set;
  try {
    OpenSetTables(reports);
  } catch (const rtl::Exception &) {
    // A table of the new set that cannot be opened would leave the reports
    // reading two sets: every report goes back to the set it came from.
    for (TTaskReport *report : reports)
      report->CloseTable();
    task_.DataSetName = previous;
    OpenSetTables(reports);
    throw;
  }
  // The own unit is loaded only once the tables are open, so a rolled-back switch leaves it alone.
  // A set without a UserId of its own takes the main set's.
  task_.RegInfo.LoadOwnUnit(task_.Paths().UserInfoPath(set));
  if (task_.RegInfo.UserId.empty())
    task_.RegInfo.LoadOwnUnit(task_.Paths().MainUserInfoPath());
}

void TTaskDataSets::OpenSetTables(const std::vector<TTaskReport *> &reports) {
  std::string mainFolder = task_.Paths().DataRootPath() + MainDataSetName + "\\";
  bool taxOffice = IsTaxOfficeSetName(task_.DataSetName);
  for (TTaskReport *report : reports) {
    report->OpenTable(task_.Paths().DataSetPath());
    if (taxOffice)
      report->OpenMainSetTable(mainFolder);
  }
}

std::string TTaskDataSets::LinkedDataSetOf(const std::string &set) const {
  std::string linked = UserInfoValue(set, "LinkedDataset");
  return linked.empty() ? std::string(MainDataSetName) : linked;
}

void TTaskDataSets::SelectSameUnitSet(const std::string &set) {
  const std::string linked = LinkedDataSetOf(set);
  if (!fs::DirectoryExists(task_.Paths().DataRootPath() + linked))
    return;
  ClearSameUnitSets();
  TTaskReport *unitReport = task_.Reports().UnitReport();
  bool unitTableOpen = true;
  // With "main" current and a set linked to "main", the data reports already read the right folder
  // and only the unit list moves. From any other set, another comparison set on "main" included,
  // all tables are closed and the data reports reopened.
  if (!rtl::SameText(task_.DataSetName, linked)) {
    std::vector<TTaskReport *> reports = task_.Reports().LoadedDataReports();
    CloseReportTables(reports);
    // Set for a moment only, so that DataSetPath gives the linked folder while the data reports
    // open.
    task_.DataSetName = linked;
    for (TTaskReport *report : reports)
      if (report != unitReport)
        report->OpenTable(task_.Paths().DataSetPath());
    unitTableOpen = false;
  }
  // The data reports read the linked set; the unit list comes from the
  // comparison set's own folder.
  task_.DataSetName = set;
  task_.RegInfo.LoadOwnUnit(task_.Paths().UserInfoPath(set));
  if (unitReport == nullptr)
    return;
  if (unitTableOpen)
    CloseReportTables({unitReport});
  unitReport->OpenTable(task_.Paths().DataSetPath());
}

void TTaskDataSets::SwitchDataSetQuietly(const std::string &set) {
  if (task_.DataSetName == set)
    return;
  // A name in DataReports may stand without a report object, hence the null test.
  for (int i = 0; i < task_.DataReports.Count(); ++i)
    if (task_.DataReports.Report(i) != nullptr)
      task_.DataReports.Report(i)->CloseTable();
  ClearSameUnitSets();
  task_.DataSetName = set;
}

void TTaskDataSets::SetTableEngine(xbase::Code4 *engine) {
  if (engine == tableEngine_)
    return;
  // The cache holds a reference to the old engine, so it goes before the engine is replaced.
  sameUnitSets_.reset();
  tableEngine_ = engine;
  if (engine)
    sameUnitSets_ = std::make_unique<TSameBBHDataSetMgr>(task_, *engine);
}

void TTaskDataSets::ClearSameUnitSets() {
  if (sameUnitSets_)
    sameUnitSets_->Clear();
}

void TTaskDataSets::LoadBbqList() {
  task_.BbqList.Clear();
  bbqListBytes_.reset();
  std::optional<std::string> bytes = ReadBbqListFile(task_.Paths().BbqListPath());
  if (!bytes)
    return;
  // The text is taken before the bytes are moved away.
  task_.BbqList.SetText(*bytes);
  bbqListBytes_ = std::move(bytes);
}

std::optional<std::string> ReadBbqListFile(const std::string &path) {
  if (!fs::FileExists(path))
    return std::nullopt;
  rtl::TFileStream file(path, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  // An empty file gives an empty string, not nullopt, so callers can tell it from a missing one.
  std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
  if (!bytes.empty())
    file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

void TTaskDataSets::SaveBbqList() const {
  if (!fs::DirectoryExists(task_.Paths().DataRootPath()))
    return;
  std::string bytes = task_.BbqList.Text();
  rtl::SaveFileAtomic(task_.Paths().BbqListPath(), bytes);
  // Reached only after the write succeeded; a failed one keeps the old bytes, and the next
  // SaveBbqListIfChanged tries again.
  bbqListBytes_ = std::move(bytes);
}

void TTaskDataSets::SaveBbqListIfChanged() const {
  const std::string bytes = task_.BbqList.Text();
  // No file and an empty list: nothing is written. No file and one period, or a list emptied since
  // a non-empty file was read: written.
  if (bbqListBytes_ ? *bbqListBytes_ == bytes : bytes.empty())
    return;
  SaveBbqList();
}

} // namespace taskmodel
