/*
 * Takes a download from the collection server through its steps without a window. Prepare supplies
 * the starting values, UrlNext finds the task, LoginNext or UnitNext settles the acting unit and
 * lists its periods, and PeriodsNext and CheckUnitChoice test the choices. Run then fetches a
 * package for each ticked period and hands it to the load core. The order matters because the task
 * id, acting unit and password are left in members that later steps read, and one server object
 * serves them all. A refused step throws an exception carrying the message.
 */
#include "exchange/wizards/server_load.h"

#include "common/files/temp_folders.h"
#include "common/system/secret_store.h"
#include "common/text/string_map.h"
#include "exchange/access/task_access.h"
#include "exchange/net/server_client.h"
#include "exchange/net/server_connections.h"
#include "exchange/transports/package_transfer.h"
#include "exchange/wizards/load_data_core.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/temp.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace exchange::wizards {

namespace {

// Being noreturn lets PeriodsNext end in this call without a return value.
[[noreturn]] void ServerFail(const std::string &message) {
  throw rtl::Exception(message);
}

} // namespace

// UnitNext compares with this text to get the type back, so the wording must change in both places
// together.
std::string UnitTypeText(const std::string &type) {
  return type == "9" ? "汇总户" : "基层户";
}

TServerLoadCore::TServerLoadCore(TLoadDataCore &core) : core_(core) {}

// Defined here because the header only forward-declares TRpServer, and unique_ptr needs the
// complete type to delete it.
TServerLoadCore::~TServerLoadCore() = default;

// Created on first use and then kept, so the address and login set by one step are still there for
// the next.
net::TRpServer &TServerLoadCore::Server() {
  if (!server_)
    server_ = std::make_unique<net::TRpServer>();
  return *server_;
}

std::vector<std::string> TServerLoadCore::History() const {
  return net::ServerUrlHistory(core_.Option());
}

TServerLoadValues TServerLoadCore::Prepare() {
  Server();
  common::TStringMap &s = core_.Settings();
  TServerLoadValues v;
  v.Url = s.ValueOf("loaddata.serverurl");
  v.Ssl = s.BoolValueOf("loaddata.serverssl", false);
  // The address and its SSL flag are replaced as a pair, so a flag from the settings is not
  // combined with an address from the options.
  if (v.Url.empty()) {
    v.Url = core_.Option().ValueOf("loaddata.serverurl");
    v.Ssl = core_.Option().BoolValueOf("loaddata.serverssl", false);
  }
  v.UserId = s.ValueOf("loaddata.serveruserid");
  if (v.UserId.empty() && core_.Task())
    v.UserId = core_.Task()->GetOwnUserId();
  v.SavePassword = s.BoolValueOf("loaddata.serversavepass", false);
  // The secret's name contains the address and the user, so both must have their final values,
  // fallbacks included, before this line.
  const std::string secret = LoadSecretName("loaddata.serverpass", v.Url, v.UserId);
  // A password still held in the settings goes into the secret store first, so the ReadSecret
  // below returns it.
  const std::string clear = s.TakeValue("loaddata.serverpass");
  if (!clear.empty())
    common::system::WriteSecret(secret, clear);
  v.Password = common::system::ReadSecret(secret);
  v.DownDefault = s.BoolValueOf("loaddata.serverdowndefault", true);
  v.DownSelf = s.BoolValueOf("loaddata.serverdownself", false);
  v.DownChildren = s.BoolValueOf("loaddata.serverdownchildren", false);
  v.DownTime = s.BoolValueOf("loaddata.serverdowntime", false);
  v.TimeDate = s.FloatValueOf("loaddata.serverdowntimedate", 0);
  v.TimeTime = s.FloatValueOf("loaddata.serverdowntimetime", 0);
  v.DownCustom = s.BoolValueOf("loaddata.serverdowncustom", false);
  v.SelectedBbh = s.ValueOf("loaddata.serverselectedbbh");
  return v;
}

// Settings and options are written only after the lookup has succeeded; an address where the task
// is not found is not remembered. taskId_ set here is what the login, the period list and the
// download use.
void TServerLoadCore::UrlNext(const std::string &url, bool ssl) {
  ITask *task = core_.Task();
  if (!task)
    ServerFail("请确信任务已经打开！");
  const std::string address = rtl::Trim(url);
  if (address.empty())
    ServerFail("请输入服务器的URL地址！");
  net::TRpServer &server = Server();
  server.SetUrl(address);
  server.SetSsl(ssl);
  net::TServerTaskInfo found;
  if (!server.LookupTask(task->GetTaskGuid(), task->GetStructureHash(), "", false, &found))
    ServerFail("当前任务在服务器上不存在！");
  taskId_ = found.id;
  core_.Settings().SetValue("loaddata.serverurl", address);
  net::RememberServerUrl(core_.Option(), address);
  core_.Option().SetValue("loaddata.serverurl", address);
  core_.Settings().SetBoolValue("loaddata.serverssl", ssl);
  core_.Option().SetBoolValue("loaddata.serverssl", ssl);
}

std::vector<TServerPeriod> TServerLoadCore::Periods(const std::string &code,
                                                    const std::string &type) {
  const std::vector<std::string> codes = Server().ListBbqs(taskId_, code, type);
  ITask *task = core_.Task();
  // Both sides of the comparison below go through ServerBbq, so the local period and the server's
  // codes meet in the same form.
  const std::string current = task ? net::ServerBbq(task->GetCurrentBbq()) : std::string();
  std::vector<TServerPeriod> periods;
  for (const std::string &bbq : codes) {
    TServerPeriod p;
    p.Code = bbq;
    p.Caption = task ? task->GetBbqCaption(bbq) : bbq;
    if (p.Caption.empty())
      p.Caption = bbq;
    // Ticks the first period as well as the current one: for A, B, C with C current, A and C start
    // ticked. Without a task the current code is empty.
    p.Checked = periods.empty() || net::ServerBbq(bbq) == current;
    periods.push_back(p);
  }
  return periods;
}

TServerLogin TServerLoadCore::LoginNext(const std::string &userId, const std::string &password,
                                        bool save) {
  const std::string id = rtl::Trim(userId);
  if (id.empty())
    ServerFail("请输入单位代码！");
  net::TRpServer &server = Server();
  if (!server.LoginTask(taskId_, id, password, ""))
    ServerFail("登录任务失败！");
  if (server.IsAdmin())
    ServerFail("您是服务器管理员，不能进行下载数据！");
  // Kept in memory whether or not it is to be saved, because Run gives it to the server before
  // each download.
  Password = password;
  // Deferred until the login has proved useful: a user without units, or a unit whose period list
  // fails, leaves the settings as they were.
  const auto store = [&] {
    common::TStringMap &s = core_.Settings();
    s.SetValue("loaddata.serveruserid", id);
    s.TakeValue("loaddata.serverpass");
    s.SetBoolValue("loaddata.serversavepass", save);
    // Without saving, an empty text overwrites a password stored earlier. Prepare builds the same
    // name from the stored address and user id, so the parts here must match those.
    common::system::WriteSecret(LoadSecretName("loaddata.serverpass", server.Url(), id),
                                save ? password : "");
  };
  TServerLogin result;
  if (server.IsUser()) {
    // Slots 1 to 4 fill code, name, type and parent; the type is turned into its display text on
    // the way.
    for (const net::TAccessBbhInfo &info : server.ListUnitsOfUser("", taskId_))
      result.Units.push_back({info.unit.Slot(1), info.unit.Slot(2), UnitTypeText(info.unit.Slot(3)),
                              info.unit.Slot(4)});
    if (result.Units.empty())
      ServerFail("当前登录者:" + id + "没有对应的填报户,请在服务器上设置该帐号的相关权限！");
    store();
    // The empty case has thrown above, so exactly one unit is left here and index 0 is valid.
    if (result.Units.size() < 2) {
      result.SkipUnits = true;
      result.Periods = UnitNext(result.Units, 0);
    }
    return result;
  }
  // A unit login acts for itself: its id is the unit code and the kind reported by the server its
  // type.
  unitCode_ = id;
  unitType_ = server.LoginKind;
  result.Periods = Periods(unitCode_, unitType_);
  store();
  return result;
}

std::vector<TServerPeriod> TServerLoadCore::UnitNext(const std::vector<TServerUnit> &units,
                                                     int selected) {
  // An empty list is told apart from a missing selection, since any index would be out of range
  // for it.
  if (units.empty())
    ServerFail("服务器上没有数据可供下载或者您没有下载任何单位的数据的权限！");
  if (selected < 0 || selected >= static_cast<int>(units.size()))
    ServerFail("请选择您要装入哪个单位的数据！");
  unitCode_ = units[selected].Code;
  unitType_ = units[selected].TypeText == "汇总户" ? "9" : "0";
  return Periods(unitCode_, unitType_);
}

// The first ticked period settles the answer: only a summary unit, type "9", goes on to choosing
// subordinates. With none ticked it throws.
bool TServerLoadCore::PeriodsNext(const std::vector<TServerPeriod> &periods) {
  for (const TServerPeriod &p : periods)
    if (p.Checked)
      return unitType_ == "9";
  ServerFail("请选择要装入哪些报表期的数据！");
}

void TServerLoadCore::CheckUnitChoice(const TServerLoadValues &values) {
  if (values.DownCustom && rtl::Trim(values.SelectedBbh).empty())
    ServerFail("请指定下载那些单位的数据！");
  if (!rtl::Trim(values.Filter).empty() && FilterCompiles && !FilterCompiles(values.Filter))
    ServerFail("报表户过滤条件不正确！");
}

void TServerLoadCore::StoreUnitChoice(const TServerLoadValues &values) {
  common::TStringMap &s = core_.Settings();
  s.SetBoolValue("loaddata.serverdowndefault", values.DownDefault);
  s.SetBoolValue("loaddata.serverdownself", values.DownSelf);
  s.SetBoolValue("loaddata.serverdownchildren", values.DownChildren);
  s.SetBoolValue("loaddata.serverdowntime", values.DownTime);
  // Written as fixed text with six decimals, which Prepare reads back through FloatValueOf. The
  // filter is not stored, so it starts empty next time.
  s.SetValue("loaddata.serverdowntimedate", rtl::FloatToFixedText(values.TimeDate, 6));
  s.SetValue("loaddata.serverdowntimetime", rtl::FloatToFixedText(values.TimeTime, 6));
  s.SetBoolValue("loaddata.serverdowncustom", values.DownCustom);
  s.SetValue("loaddata.serverselectedbbh", values.SelectedBbh);
}

// Fills in a neutral value for the fields first, then overrides those the acting unit needs. A
// base unit "1001" asks for itself alone, users "1001,0"; a custom choice passes its text on as it
// stands.
void TServerLoadCore::MakeFields(const TServerLoadValues &values, const std::string &packageFile,
                                 common::TStringMap &fields) const {
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  fields.SetValue("downloadtype", "selected users");
  fields.SetValue("taskid", taskId_);
  fields.SetValue("bbq", "");
  fields.SetValue("zip", "false");
  fields.SetValue("date", "");
  fields.SetValue("userid", unitCode_);
  fields.SetValue("btype", unitType_);
  fields.SetValue("recursive", "false");
  fields.SetValue("includeself", "false");
  fields.SetValue("option", "");
  fields.SetValue("users", "");
  fields.SetValue("reports", "");
  fields.SetValue("fn", packageFile);
  fields.SetValue("bbhfilterexp", values.Filter);
  if (unitType_ != "9") {
    fields.SetValue("users", unitCode_ + ",0");
  } else if (values.DownCustom) {
    fields.SetValue("users", values.SelectedBbh);
  } else {
    // The recursive flag is the reverse of DownChildren. With the initial values, DownSelf and
    // DownChildren both false, the request carries includeself "false" and recursive "true". The
    // date limit applies in this branch only.
    fields.SetValue("downloadtype", "hzh");
    fields.SetValue("includeself", flag(values.DownSelf));
    fields.SetValue("recursive", flag(!values.DownChildren));
    if (values.DownTime)
      fields.SetValue("date",
                      rtl::DateToStr(values.TimeDate) + " " + rtl::TimeToStr(values.TimeTime));
  }
}

void TServerLoadCore::Run(const std::vector<TServerPeriod> &periods,
                          const TServerLoadValues &values, lib::IProgress *progress,
                          lib::IProgress *second) {
  net::TRpServer &server = Server();
  server.Progress = progress;
  const std::string package = common::NewTempFileName(".WDT");
  common::TStringMap fields("\r\n", "=");
  MakeFields(values, package, fields);
  // Called when an exception leaves the loop; the normal path deletes the package itself after
  // each load.
  const auto cleanup = [&] { fs::DeleteFile(package); };
  // The downloads go through the task's folder under the packages' private
  // folder, which another program of the user loading the same task would
  // empty or fill meanwhile: one load of a task at a time.
  fs::TTempNameLock loading("datapkg" + taskId_);
  try {
    for (const TServerPeriod &period : periods) {
      if (!period.Checked)
        continue;
      transports::ServerSupportsNewDownload(server, taskId_, fields);
      if (progress) {
        progress->SetMessage("正在从服务器下载 " + period.Caption + " 的数据...");
        progress->SetPosition(0, 0);
      }
      fields.SetValue("bbq", period.Code);
      // Removes the previous package so that the existence check after the download speaks for
      // this period alone.
      fs::DeleteFile(package);
      server.Password = Password;
      transports::TNewDownloadData download(server, fields, "", transports::GetDataPkgTempDir(),
                                            package, taskId_);
      download.PollMs = PollMs;
      download.Download(second);
      if (!fs::FileExists(package))
        ServerFail("数据下载失败!");
      if (progress)
        progress->SetMessage("正在装入 " + period.Caption + " 的数据...");
      // A false result leaves out the success line but does not end the run; the next ticked
      // period still follows.
      if (core_.LoadOne(package, period.Caption, 0, progress) && progress)
        progress->SetDetail("成功装入 " + period.Caption + " 的数据");
      fs::DeleteFile(package);
    }
  } catch (...) {
    cleanup();
    // The server object outlives this call while the progress belongs to the caller, so the
    // pointer is cleared on both ways out.
    server.Progress = nullptr;
    throw;
  }
  server.Progress = nullptr;
  if (progress)
    progress->SetMessage("装入数据完成。");
}

} // namespace exchange::wizards
