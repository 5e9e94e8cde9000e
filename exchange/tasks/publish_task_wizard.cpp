/*
 * Logs an administrator in to a collection server, looks the open task up there and publishes it
 * as a new task or over the server's copy. ServerNext has to come first: it sets up Server and
 * fills TaskFound, FoundTask, FoundGroup and BidsText, on which the later steps rely. BidsNext
 * leaves its choice in chosenBids_, and PublishAsNew and PublishUpdate both end in Publish, which
 * packs, sends and removes the package. Refused entries come back as false with a message, while
 * server failures pass through as exceptions.
 */
#include "exchange/tasks/publish_task_wizard.h"

#include <algorithm>

#include "common/files/temp_folders.h"
#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "common/text/text_routines.h"
#include "exchange/net/server_connections.h"
#include "exchange/tasks/task_server_package.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"

namespace exchange::tasks {

namespace {

constexpr const char *kPublishPassKey = "publish.server.pass";
constexpr const char *kPublishBidsKey = "bids";
constexpr const char *kPublishSelectBidsKey = "selectbids";
constexpr const char *kPublishClientType = "molv";

// The same key names serve the task's map and the program's options: "url" becomes
// "publish.server.url".
std::string PublishKey(const char *name) {
  return std::string(PublishServerKey) + name;
}

void PublishDetail(lib::IProgress *sink, const std::string &text) {
  if (sink)
    sink->SetDetail(text);
}

void PublishMessage(lib::IProgress *sink, const std::string &text) {
  if (sink)
    sink->SetMessage(text);
}

} // namespace

// Splits each line at its first comma only: "A,b,c" gives caption "A" and detail "b,c". A line
// without a comma becomes a detail with an empty caption.
std::vector<TPublishBidSource> ParsePublishBidSources(const std::string &text) {
  std::vector<TPublishBidSource> sources;
  for (const std::string &line : common::SplitToArray(text, "\r\n")) {
    if (line.empty())
      continue;
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos)
      sources.push_back({"", line});
    else
      sources.push_back({line.substr(0, comma), line.substr(comma + 1)});
  }
  return sources;
}

TTaskToServer::TTaskToServer(taskmodel::TTask &task, bool withAnalysis)
    : task_(task), withAnalysis_(withAnalysis) {}

TPublishServerSettings TTaskToServer::StartSettings() const {
  common::TStringMap &options = common::system::GetOptionConfig();
  // A password an older version kept in clear moves to the store.
  common::system::MigrateSecret(task_.TaskUseInfo(), kPublishPassKey);
  // Both maps are migrated whether or not saving is ticked, but only the value returned for the
  // program's options can reach the page.
  const std::string stored = common::system::MigrateSecret(options, kPublishPassKey);
  TPublishServerSettings s;
  s.url = options.ValueOf(PublishKey("url"));
  s.user = options.ValueOf(PublishKey("user"));
  s.ssl = options.BoolValueOf(PublishKey("ssl"), false);
  s.savePassword = options.BoolValueOf(PublishKey("savepass"), false);
  if (s.savePassword)
    s.password = stored;
  return s;
}

std::vector<std::string> TTaskToServer::UrlHistory() const {
  return net::ServerUrlHistory(common::system::GetOptionConfig());
}

bool TTaskToServer::ServerNext(const TPublishServerSettings &s, std::string &message) {
  const std::string url = rtl::Trim(s.url);
  if (url.empty()) {
    message = "服务器地址不能为空！";
    return false;
  }
  if (s.user.empty()) {
    message = "用户名不能为空！";
    return false;
  }
  Server.SetUrl(url);
  Server.SetSsl(s.ssl);
  // Logging in comes before any setting is written, so a login that raises leaves the remembered
  // address, user and password as they were.
  Server.LoginAdmin(s.user, s.password);

  common::TStringMap &options = common::system::GetOptionConfig();
  net::RememberServerUrl(options, url);
  for (common::TStringMap *map : {&task_.TaskUseInfo(), &options}) {
    map->SetValue(PublishKey("url"), url);
    map->SetValue(PublishKey("user"), s.user);
    map->SetBoolValue(PublishKey("ssl"), s.ssl);
    map->SetBoolValue(PublishKey("savepass"), s.savePassword);
    map->TakeValue(kPublishPassKey);
  }
  common::system::WriteSecret(kPublishPassKey, s.savePassword ? s.password : "");

  Server.GetTaskGroups(true, true);
  TaskFound =
      Server.LookupTask(task_.RegInfo.Guid, task_.Reports().StructureHash(), "", false, &FoundTask);
  BidsText = Server.ListBids();
  // The page can be passed again with another server, so a group found earlier is dropped first.
  // The match goes by the group's name, which the task record carries, not by its caption.
  FoundGroup = {};
  if (TaskFound)
    for (const net::TServerTaskGroupInfo &group : Groups())
      if (group.name == FoundTask.group)
        FoundGroup = group;
  return true;
}

// The pointer leads into the list that Groups() hands out, so look the group up again once that
// list has been fetched anew, as PublishAsNew does.
const net::TServerTaskGroupInfo *TTaskToServer::GroupOfCaption(const std::string &caption) {
  for (const net::TServerTaskGroupInfo &group : Groups())
    if (group.caption == caption)
      return &group;
  return nullptr;
}

bool TTaskToServer::StoredSelectBids() const {
  return task_.TaskUseInfo().BoolValueOf(kPublishSelectBidsKey, false);
}

void TTaskToServer::StoreSelectBids(bool select) {
  task_.TaskUseInfo().SetBoolValue(kPublishSelectBidsKey, select);
}

std::vector<std::string> TTaskToServer::StoredBids() const {
  return common::SplitToArray(task_.TaskUseInfo().ValueOf(kPublishBidsKey), ",");
}

bool TTaskToServer::BidsNext(const std::vector<std::string> &ticked, std::string &message) {
  // The choice is stored before it is checked, so ticking nothing also replaces the earlier one.
  // "A" and "B" are kept as "A,B", which StoredBids splits again.
  chosenBids_ = common::JoinStringArray(ticked, ",");
  task_.TaskUseInfo().SetValue(kPublishBidsKey, chosenBids_);
  if (ticked.empty()) {
    message = "请选择BI源!";
    return false;
  }
  return true;
}

bool TTaskToServer::PublishAsNew(const std::string &groupText, const std::string &description,
                                 const std::function<bool(const std::string &)> &askCreate,
                                 lib::IProgress *sink, std::string &message) {
  const std::string caption = rtl::Trim(groupText);
  if (caption.empty()) {
    message = "任务组的名字不能为空！\r\n请选择任务组，或填入新的任务组名。";
    return false;
  }
  const net::TServerTaskGroupInfo *group = GroupOfCaption(caption);
  if (!group) {
    if (!askCreate("您是否要创建新任务组：" + caption))
      return false;
    // The new group's name is taken from the list read again afterwards. If the caption is still
    // not listed, nothing is sent and the message stays unset.
    Server.CreateGroup(caption, description);
    Server.GetTaskGroups(true, true);
    group = GroupOfCaption(caption);
    if (!group)
      return false;
  }
  return Publish(sink, group->name, false);
}

// Returns false only for a stop noticed between packing and sending; any failure is rethrown after
// the package file is deleted.
bool TTaskToServer::Publish(lib::IProgress *sink, const std::string &groupName, bool update) {
  if (OnPublishing)
    OnPublishing();
  if (sink)
    sink->SetPosition(0, 0);
  PublishDetail(sink, "正在打包任务...");
  const std::string package = common::NewTempFileName(".tmp");
  try {
    BuildTaskPackage(task_, sink, withAnalysis_ ? kDefaultServerContent : 5, package);
    if (sink && sink->IsCancelled()) {
      fs::DeleteFile(package);
      return false;
    }
    PublishDetail(sink, "以上文件已打包！");
    PublishDetail(sink, "\r\n任务打包完成。");
    PublishMessage(sink, "任务打包完成！");
    if (sink)
      sink->SetPosition(0, 0);
    // The sink is only lent to Server for the send. It is taken back on success and on failure,
    // because Server can outlive it.
    Server.Progress = sink;
    PublishMessage(sink, update ? "正在更新任务..." : "正在发布任务...");
    common::TStringMap fields;
    fields.SetValue(kPublishBidsKey, chosenBids_);
    fields.SetValue("clientType", kPublishClientType);
    // An update passes the found task's id, a new task an empty one. The bids field carries
    // whatever BidsNext or ClearChosenBids last left in chosenBids_.
    Server.PublishTask(fields, groupName, false, false, true, update ? FoundTask.id : "", package);
  } catch (...) {
    Server.Progress = nullptr;
    fs::DeleteFile(package);
    throw;
  }
  Server.Progress = nullptr;
  fs::DeleteFile(package);
  PublishMessage(sink, update ? "任务更新成功！" : "发布任务完成！");
  PublishDetail(sink, update ? "\r\n任务已成功更新。" : "\r\n任务已成功发布。");
  if (sink)
    sink->SetPosition(sink->GetMax(0), 0);
  return true;
}

} // namespace exchange::tasks
