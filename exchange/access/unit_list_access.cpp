#include "exchange/access/unit_list_access.h"

#include <algorithm>
#include <filesystem>

#include "exchange/access/net_task.h"
#include "exchange/access/report_access.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_utils.h"
#include "share/api/context/task_context.h"
#include "share/api/task/task.h"
#include "share/api/units/unit_records.h"
#include "units/record_helpers.h"

namespace exchange {

// --- The unit list ----------------------------------------------------------------

share::api::TRpDataset &TRpUserList::Table() {
  TRpSombrin *unit = task_.UnitReportObject();
  if (!unit)
    throw rtl::Exception("please open first!");
  return *unit->DataOfSet("").GetTable();
}

std::string TRpUserList::PeriodKey() {
  return units::PadBbqKey(task_.GetCurrentBbq());
}

bool TRpUserList::OnPeriod() {
  share::api::TRpDataset &table = Table();
  return !table.Eof() && units::PadBbqKey(table.GetFieldText(share::api::BbqField)) == PeriodKey();
}

std::string TRpUserList::Column(const char *name) {
  share::api::TRpDataset &table = Table();
  if (table.Eof() || !table.Fields().FieldByName(name))
    return std::string();
  return rtl::Trim(table.GetFieldText(name));
}

void TRpUserList::SetColumn(const char *name, const std::string &value) {
  share::api::TRpDataset &table = Table();
  if (table.Fields().FieldByName(name))
    table.SetFieldText(name, value);
}

int TRpUserList::GetYsbhs() {
  return rtl::StrToIntDef(Column("YSBHS"), 0);
}

int TRpUserList::Open(const std::string &, bool) {
  Table().SetTag(share::api::MainIndexTag);
  return 1;
}

void TRpUserList::ReplaceUpId(const std::string &oldUpId, const std::string &newUpId) {
  share::api::TRpDataset &table = Table();
  const int width = task_.GetUserIdLength();
  share::api::TRpPositionScope scope(table, share::api::TreeIndexTag);
  const std::string key = PeriodKey() + units::PadUnitCodeKey(oldUpId, width);
  std::vector<long> records;
  units::CollectKeyRecordNumbers(table, key, records);
  for (long recNo : records)
    if (table.GotoRecNo(recNo))
      share::api::RewriteCurrentRecord(table,
                                       [&] { table.SetFieldText(share::api::UpidField, newUpId); });
}

void TRpUserList::Append() {
  units::AppendUnitRecord(&Table(), task_.GetCurrentBbq(), std::string(), "0", std::string(),
                          std::string());
}

void TRpUserList::Post() {
  Table().Flush();
}

int TRpUserList::Delete() {
  Table().DeleteRecord();
  return 1;
}

bool TRpUserList::First() {
  return Table().Seek(PeriodKey());
}

bool TRpUserList::Last() {
  share::api::TRpDataset &table = Table();
  long last = -1;
  for (bool found = table.Seek(PeriodKey()); found; found = table.SeekNext(PeriodKey()))
    last = table.RecordNumber();
  return last > 0 && table.GotoRecNo(last);
}

int TRpUserList::Skip(int count) {
  int moved = 0;
  while (moved < count && Next())
    ++moved;
  while (moved > count && Prior())
    --moved;
  return moved;
}

bool TRpUserList::Next() {
  share::api::TRpDataset &table = Table();
  table.NextRecord();
  if (OnPeriod())
    return true;
  table.GoEof();
  return false;
}

bool TRpUserList::Prior() {
  share::api::TRpDataset &table = Table();
  long here = table.RecordNumber();
  if (table.Prior() == 0 || !OnPeriod()) {
    table.GotoRecNo(here);
    return false;
  }
  return true;
}

bool TRpUserList::Eof() {
  return !OnPeriod();
}

bool TRpUserList::Bof() {
  share::api::TRpDataset &table = Table();
  if (!OnPeriod())
    return true;
  long here = table.RecordNumber();
  bool first = table.Prior() == 0 || !OnPeriod();
  table.GotoRecNo(here);
  return first;
}

int TRpUserList::GetRecNo() {
  return static_cast<int>(Table().RecordNumber());
}

bool TRpUserList::GotoRecNo(int recNo) {
  return Table().GotoRecNo(recNo);
}

bool TRpUserList::Locate(const std::string &userId, const std::string &btype) {
  return units::SeekUnitRecord(Table(), task_.GetCurrentBbq(), userId, btype,
                               task_.GetUserIdLength());
}

void TRpUserList::ForEachChild(const std::string &upId, TUnitCallback callback, bool recurse,
                               std::int32_t data) {
  if (!callback)
    return;
  share::api::TRpDataset &table = Table();
  // The walk keeps a visited set, so a unit that is its own ancestor ends
  // it instead of recursing without end.
  std::vector<long> records;
  share::api::CollectChildUnitRecords(table, task_.GetCurrentBbq(), upId, recurse,
                                      task_.GetUserIdLength(), records);
  for (long recNo : records)
    if (table.GotoRecNo(recNo))
      callback(*this, data);
}

// --- Data sets ------------------------------------------------------------------------

namespace {

constexpr const char *kUserInfoName = "Userinfo.ini";

bool DataSetIsFixedName(const std::string &name) {
  return name == "main" || name == "main_ph" || name == "main_ss";
}

void DataSetWriteUserInfo(const std::string &path, const std::string &text) {
  fs::ReplaceFile(path, text);
}

} // namespace

TRpTaskDataSet::TRpTaskDataSet(const std::string &path) : path_(path) {
  while (!path_.empty() && path_.back() == '\\')
    path_.pop_back();
  std::size_t slash = path_.rfind('\\');
  name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (DataSetIsFixedName(name_))
    return;
  const std::string info = path_ + "\\" + kUserInfoName;
  if (!fs::FileExists(info))
    return;
  rtl::TStringList lines;
  lines.LoadFromFile(info);
  upId_ = lines.Values("UpId");
  userId_ = lines.Values("UserId");
  userName_ = lines.Values("UserName");
  sameUnit_ = lines.Values("SameBBH") == "true";
  if (sameUnit_) {
    linked_ = lines.Values("LinkedDataset");
    if (linked_.empty())
      linked_ = "main";
  }
}

TRpTaskDataSetMgr::TRpTaskDataSetMgr(TRpNetTask &task) : task_(task) {
  dataRoot_ = task_.GetTaskPath() + "\\data\\";
  std::vector<std::string> names;
  if (auto entries = fs::ListDir(dataRoot_))
    for (const fs::DirEntry &entry : *entries)
      if (entry.isDirectory)
        names.push_back(rtl::LowerCase(entry.name));
  for (const char *fixed : {"main_ss", "main_ph", "main"}) {
    auto found = std::find(names.begin(), names.end(), fixed);
    if (found != names.end()) {
      names.erase(found);
      names.insert(names.begin(), fixed);
    }
  }
  for (const std::string &name : names)
    sets_.push_back({name, std::make_unique<TRpTaskDataSet>(dataRoot_ + name)});
  // The task may be in another set than the first already.
  int current = IndexOf(task_.Task().DataSetName);
  current_ = current < 0 ? 0 : current;
}

TRpTaskDataSetMgr::~TRpTaskDataSetMgr() = default;

int TRpTaskDataSetMgr::IndexOf(const std::string &name) const {
  const std::string lower = rtl::LowerCase(name);
  for (std::size_t i = 0; i < sets_.size(); ++i)
    if (sets_[i].Name == lower)
      return static_cast<int>(i);
  return -1;
}

bool TRpTaskDataSetMgr::MakeFolder(const std::string &name) {
  if (name.empty() || IndexOf(name) >= 0)
    return false;
  return fs::ForceDirectories(dataRoot_ + name);
}

bool TRpTaskDataSetMgr::AddDataSet(const std::string &name, const std::string &userId,
                                   const std::string &userName, const std::string &upId) {
  if (!MakeFolder(name))
    return false;
  if (!DataSetIsFixedName(name))
    DataSetWriteUserInfo(dataRoot_ + name + "\\" + kUserInfoName,
                         "UpId=" + upId + "\r\nUserId=" + userId + "\r\nUserName=" + userName);
  sets_.push_back({rtl::LowerCase(name), std::make_unique<TRpTaskDataSet>(dataRoot_ + name)});
  return true;
}

bool TRpTaskDataSetMgr::AddSameUnitDataSet(const std::string &name,
                                           const std::string &linkedDataSet,
                                           const std::string &userId, const std::string &userName,
                                           const std::string &upId) {
  if (!MakeFolder(name))
    return false;
  DataSetWriteUserInfo(dataRoot_ + name + "\\" + kUserInfoName,
                       "UpId=" + upId + "\r\nUserId=" + userId + "\r\nUserName=" + userName +
                           "\r\nSameBBH=true\r\nLinkedDataset=" + linkedDataSet);
  sets_.push_back({rtl::LowerCase(name), std::make_unique<TRpTaskDataSet>(dataRoot_ + name)});
  return true;
}

ITaskDataset *TRpTaskDataSetMgr::GetDataSet(int index) {
  if (index < 0 || index >= GetCount())
    return nullptr;
  return sets_[static_cast<std::size_t>(index)].Set.get();
}

ITaskDataset *TRpTaskDataSetMgr::GetDataSetByName(const std::string &name) {
  return GetDataSet(IndexOf(name));
}

bool TRpTaskDataSetMgr::SelectDataSet(int index) {
  if (index == current_ || index < 0 || index >= GetCount())
    return false;
  if (!task_.SwitchDataSet(sets_[static_cast<std::size_t>(index)].Name))
    return false;
  current_ = index;
  return true;
}

bool TRpTaskDataSetMgr::SelectDataSetByName(const std::string &name) {
  int index = IndexOf(name);
  if (index >= 0)
    return SelectDataSet(index);
  if (!AddDataSet(name, {}, {}, {}))
    return false;
  return SelectDataSet(GetCount() - 1);
}

} // namespace exchange
