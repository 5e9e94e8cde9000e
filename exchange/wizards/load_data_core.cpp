/*
 * Loads data packages from a folder, an FTP server or a mailbox into a load target. The usual
 * order is to connect where a server is involved, list the packages as items, and run the checked
 * ones; FTP and mail packages are fetched into a temporary local copy first. The runs meet in
 * LoadOne, which hands one file to the target and logs the outcome. They share the log lines, the
 * not-loaded list and the counter, which a run resets at its start and WriteLog afterwards turns
 * into the log file.
 */
#include "exchange/wizards/load_data_core.h"

#include <algorithm>
#include <ctime>

#include "common/files/folder_tree.h"
#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "exchange/access/task_access.h"
#include "exchange/load/load_host.h"
#include "exchange/load/package_loader.h"
#include "exchange/transports/ftp_client.h"
#include "exchange/transports/mail_client.h"
#include "exchange/transports/mail_message.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"

namespace exchange::wizards {

namespace {

constexpr const char *kRule = "---------------------------------------------------";

[[noreturn]] void Raise(const std::string &message) {
  throw rtl::Exception(message);
}

// A fetched package lands in a folder of its own under the private
// temporary folder, under its base name (the loader tells packages by
// their names); a remote or mailed name never picks the folder.
class TLocalCopy {
public:
  // Creates the folder and works out the file's path; the caller writes the file itself.
  // "/a/b/x.PAT" ends up as "x.PAT" inside the new folder.
  explicit TLocalCopy(const std::string &remoteName) {
    folder_ = common::ChangeFileExt(common::NewTempFileName(".dir"), "");
    fs::ForceDirectories(folder_);
    std::string name = remoteName;
    // Both slashes and the drive colon count as separators, so "C:x.PAT" also keeps just "x.PAT".
    const std::size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos)
      name = name.substr(cut + 1);
    name = rtl::Trim(name);
    // A name ending in a separator leaves nothing, and "." or ".." would mean a folder instead of
    // a file, so a fixed name stands in.
    if (name.empty() || name == "." || name == "..")
      name = "package";
    file_ = common::IncludeTrailingBackslash(folder_) + name;
  }
  // The copy goes with the object, so the object must live until the loader is done with the file.
  ~TLocalCopy() { fs::DeleteTree(folder_); }
  const std::string &File() const { return file_; }

private:
  std::string folder_, file_;
};

// The root "/" already ends in a slash and stays as it is; "/a" becomes "/a/". An empty folder
// stays empty.
std::string WithSlash(const std::string &folder) {
  return folder.size() > 1 ? folder + "/" : folder;
}

} // namespace

THostLoadTarget::THostLoadTarget() : host_(std::make_unique<load::TLoadDataHost>()) {}

// Deleting host_ needs the complete TLoadDataHost type, so the destructor is defined here and not
// left to be generated elsewhere.
THostLoadTarget::~THostLoadTarget() = default;

void THostLoadTarget::SetTask(ITask *task) {
  host_->SetTask(task);
}

void THostLoadTarget::SetWay(int way) {
  bool skip = false;
  int fixed = way;
  host_->QueryWay(fixed, skip);
  host_->SetWay(way);
}

bool THostLoadTarget::IsPackageFile(const std::string &fileName) {
  return host_->IsPackageFile(fileName);
}

void THostLoadTarget::ReleaseTasks() {
  host_->ReleaseTasks();
}

// Zero stands for an unknown time, both for input of 0 or less and for a time mktime cannot
// convert. The result depends on the machine's time zone: at UTC+8, 1970-01-02 08:00:00 gives
// 86400. Milliseconds are dropped.
std::int64_t SubmitSeconds(double localTime) {
  // The loader takes the file's time as seconds since 1970; ours is the
  // local wall-clock time of the file.
  if (localTime <= 0)
    return 0;
  int year, month, day, hour, min, sec, msec;
  rtl::DecodeDateTime(localTime, year, month, day, hour, min, sec, msec);
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = min;
  local.tm_sec = sec;
  // A negative value lets mktime find out itself whether daylight saving time applied at that
  // moment.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  return seconds == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(seconds);
}

bool THostLoadTarget::LoadPackageFile(lib::IProgress *progress, const std::string &fileName,
                                      bool datasetImport, double submitDate) {
  return host_->LoadPackageFile(progress, fileName, datasetImport, SubmitSeconds(submitDate));
}

// Collects the results the host holds at this moment, so it has to be called before another load
// replaces them. Without a target task or task entry, the caption and the summary flag keep their
// defaults.
TLoadOutcome THostLoadTarget::LastOutcome() const {
  TLoadOutcome outcome;
  if (ITask *target = host_->TargetTask())
    outcome.TargetCaption = target->GetTaskTitle();
  if (const load::TLoadTaskEntry *entry = host_->GetTaskEntry())
    outcome.SummaryTarget = entry->SummaryInstall;
  outcome.Loaded = host_->AcceptedUnits();
  outcome.LoadedMissing = host_->UnExistAcceptedUnits();
  outcome.Refused = host_->RefusedUnits();
  outcome.RefusedUnits = host_->RefusedList();
  return outcome;
}

// Recognises two forms of subject. In the first the name follows the marker, and ".PAT" is added
// when missing, so "plan" gives "plan.PAT". In the second the name stands before the marker and
// counts only if isPackage accepts it. An empty result means the mail is not taken for a package.
std::string MailPackageName(const std::string &subject,
                            const std::function<bool(const std::string &)> &isPackage) {
  static const std::string data = "QUILLMARK DATA";
  static const std::string network = "_cad@wick_data";
  std::size_t at = gbk::Find(subject, data);
  if (at != std::string::npos) {
    std::string name = rtl::Trim(subject.substr(at + data.size()));
    // The name is upper-cased for the test alone, so "plan.pat" passes and keeps its spelling.
    if (gbk::Find(gbk::UpperCase(name), ".PAT") == std::string::npos)
      name += ".PAT";
    return name;
  }
  at = gbk::Find(subject, network);
  if (at != std::string::npos) {
    const std::string name = rtl::Trim(subject.substr(0, at));
    if (isPackage && isPackage(name))
      return name;
  }
  return {};
}

// Server and user are part of the name so that passwords of different accounts do not overwrite
// each other. Reading and storing must pass exactly the same strings, or the password is not found
// again.
std::string LoadSecretName(const std::string &key, const std::string &server,
                           const std::string &user) {
  return key + "/" + server + "/" + user;
}

// The task may be null, which ListFolder allows for. The maps and the host are held by reference
// and must outlive this object. The stored way is just read here; the host is told a way by
// ChooseWay.
TLoadDataCore::TLoadDataCore(ITask *task, common::TStringMap &settings, common::TStringMap &option,
                             ILoadDataTarget &host)
    : task_(task), settings_(settings), option_(option), host_(host) {
  host_.SetTask(task_);
  way_ = StoredWay();
  logFile_ = common::ChangeFileExt(common::NewTempFileName(".tmp"), ".TXT");
}

// Destructors are noexcept by default, so an exception leaving this one would end the program.
TLoadDataCore::~TLoadDataCore() {
  // A server gone away by now must not stop the wizard's end.
  try {
    if (ftp_ && ftp_->Connected())
      ftp_->Quit();
    if (pop3_ && pop3_->Connected())
      pop3_->Quit();
  } catch (const std::exception &) {
  }
  // The log file lasts no longer than this object, so it must be shown or copied before then.
  fs::DeleteFile(logFile_);
}

// A stored number outside the known ways falls back to the folder way, so way_ starts out valid.
int TLoadDataCore::StoredWay() const {
  const int way = settings_.IntValueOf("loaddata.way", 0);
  return way >= lwFolder && way <= lwServer ? way : lwFolder;
}

// The check comes first, so a wrong number changes nothing; after it the member, the settings and
// the host agree on the way.
void TLoadDataCore::ChooseWay(int way) {
  if (way < lwFolder || way > lwServer)
    Raise("请指定装入数据的方式!");
  way_ = way;
  settings_.SetIntValue("loaddata.way", way);
  host_.SetWay(way);
}

// The folder used last wins over the system-wide setting.
std::string TLoadDataCore::DefaultFolder() const {
  const std::string stored = option_.ValueOf("loaddata.filepath");
  if (!stored.empty())
    return stored;
  return common::system::ReadSystemSetting("DataPackageDir");
}

// The folder is also an output: it comes back trimmed, or, for a data-set import with files given,
// replaced by the folder of the first file. RunFolder joins the folder with the captions returned
// here, so it needs this same value.
std::vector<TPackageItem> TLoadDataCore::ListFolder(std::string &folder) {
  folder = rtl::Trim(folder);
  if (DatasetImport && !ImportFiles.empty())
    folder = common::ExcludeTrailingBackslash(common::ExtractFilePath(ImportFiles.front()));
  if (folder.empty())
    Raise("请选择数据包的装入位置！");
  // Stored before the search, so a folder without packages is also offered again by DefaultFolder.
  option_.SetValue("loaddata.filepath", folder);
  std::vector<std::string> candidates;
  if (DatasetImport && !ImportFiles.empty()) {
    candidates = ImportFiles;
  } else {
    rtl::TStringList list;
    common::CollectDirEntries(folder, list, "", true, false, false);
    for (int i = 0; i < list.Count(); ++i)
      candidates.push_back(list[i]);
  }
  std::vector<TPackageItem> items;
  for (const std::string &file : candidates) {
    const std::string name = common::ExtractFileName(file);
    if (!fs::FileExists(file) || !host_.IsPackageFile(name))
      continue;
    // Text files are left out when there is no task to load into.
    if (!task_ && load::NameEndsWith(gbk::UpperCase(name), ".TXT"))
      continue;
    const double date = common::FileDateOf(file);
    // The -1 means that no mail belongs to the item; RunMail skips such items.
    items.push_back({name, rtl::DateTimeToStr(date), date, -1});
  }
  if (items.empty())
    Raise("指定的目录下没有数据包!");
  std::sort(items.begin(), items.end(),
            [](const TPackageItem &a, const TPackageItem &b) { return a.Caption < b.Caption; });
  return items;
}

// A password still lying in the map is first written to the secret store, and the result is then
// read from that store. Both cases therefore return through the same path.
std::string TLoadDataCore::ReadPassword(common::TStringMap &from, const std::string &key,
                                        const std::string &server, const std::string &user) const {
  const std::string name = LoadSecretName(key, server, user);
  const std::string clear = from.TakeValue(key);
  if (!clear.empty())
    common::system::WriteSecret(name, clear);
  return common::system::ReadSecret(name);
}

// The password goes to the secret store and not into the maps, where the key is taken out of both.
// With save off an empty string is written, so an earlier saved password does not remain in use.
void TLoadDataCore::StoreSecret(const std::string &key, const std::string &server,
                                const std::string &user, const std::string &password, bool save) {
  settings_.TakeValue(key);
  option_.TakeValue(key);
  common::system::WriteSecret(LoadSecretName(key, server, user), save ? password : "");
}

// One map supplies the whole set, picked by whether the settings hold a host. Taking single values
// from different maps could pair one server with another's user or password.
TFtpLoadValues TLoadDataCore::LoadFtpValues() const {
  common::TStringMap &from = settings_.ValueOf("loaddata.ftphost").empty() ? option_ : settings_;
  TFtpLoadValues v;
  v.Host = from.ValueOf("loaddata.ftphost");
  v.Port = from.ValueOf("loaddata.ftpport", "21");
  v.User = from.ValueOf("loaddata.ftpuser");
  v.SavePassword = from.BoolValueOf("loaddata.ftpsavepass", false);
  v.Password = ReadPassword(from, "loaddata.ftppass", v.Host, v.User);
  return v;
}

// Created on first use and then kept, so connecting, listing and loading work on the same session.
transports::TFTP &TLoadDataCore::Ftp() {
  if (!ftp_)
    ftp_ = std::make_unique<transports::TFTP>();
  return *ftp_;
}

// Checks the values, connects, and stores them only once the connection stands, so a failed try
// leaves the remembered server as it was.
void TLoadDataCore::ConnectFtp(const TFtpLoadValues &values) {
  const std::string host = rtl::Trim(values.Host);
  if (host.empty())
    Raise("FTP服务器地址不能为空。");
  const std::string portText = rtl::Trim(values.Port);
  if (portText.empty())
    Raise("FTP服务器端口号不能为空。");
  // Text that does not start with a number, or a number too large for an int, leaves 21 in place.
  // std::stoi stops at the first other character, so "2121x" gives 2121.
  int port = 21;
  try {
    port = std::stoi(portText);
  } catch (const std::exception &) {
  }
  // An empty user logs in as "anonymous", while the settings below keep it empty, so the form
  // shows again what was typed.
  const std::string user = rtl::Trim(values.User).empty() ? "anonymous" : rtl::Trim(values.User);
  const std::string password = rtl::Trim(values.Password);
  transports::TFTP &ftp = Ftp();
  try {
    ftp.Host = host;
    ftp.Port = port;
    ftp.User = user;
    ftp.Password = password;
    ftp.TimeoutSeconds = TimeoutSeconds;
    // A connection still open was made with the earlier values and has to be dropped before the
    // new ones can apply.
    if (ftp.Connected())
      ftp.Disconnect();
    ftp.Connect();
  } catch (const std::exception &) {
    Raise("FTP参数未设置好或服务器未启动。");
  }
  // Both maps get the same values, so LoadFtpValues finds them whichever map it picks.
  for (common::TStringMap *map : {&settings_, &option_}) {
    map->SetValue("loaddata.ftphost", host);
    map->SetIntValue("loaddata.ftpport", port);
    map->SetValue("loaddata.ftpuser", rtl::Trim(values.User));
    map->SetBoolValue("loaddata.ftpsavepass", values.SavePassword);
  }
  // The secret is named with the typed user, not "anonymous", because LoadFtpValues looks it up by
  // the stored user.
  StoreSecret("loaddata.ftppass", host, rtl::Trim(values.User), password, values.SavePassword);
}

std::string TLoadDataCore::FtpDir() const {
  return settings_.ValueOf("loaddata.ftpdir", "/");
}
bool TLoadDataCore::FtpSubDirs() const {
  return settings_.BoolValueOf("loaddata.ftpsubdir", false);
}
bool TLoadDataCore::FtpDelete() const {
  return settings_.BoolValueOf("loaddata.ftpdelete", false);
}

// Collects the full paths of the packages below dir, then asks the server for the time of each
// one. The choices are remembered after the listing went through; deleteAfter is merely stored
// here, and RunFtp does the deleting.
std::vector<TPackageItem> TLoadDataCore::ListFtp(const std::string &dir, bool subDirs,
                                                 bool deleteAfter,
                                                 const std::function<bool()> &stop) {
  transports::TFTP &ftp = Ftp();
  ftp.ChangeDir(dir);
  std::vector<std::string> paths;
  ftp.Walk(subDirs, [&](transports::TFTP &, const transports::TFtpFile &file) {
    // Throwing out of the callback is what breaks off the walk when the user stops it.
    if (stop && stop())
      throw rtl::ECancelException();
    if (file.IsFolder)
      return;
    // The host judges the bare name, but the path is kept: folder "/a" gives "/a/x.PAT", and the
    // root gives "/x.PAT".
    if (host_.IsPackageFile(file.Name))
      paths.push_back(WithSlash(file.Folder) + file.Name);
  });
  if (paths.empty())
    Raise("指定的目录下没有数据包!");
  std::sort(paths.begin(), paths.end());
  std::vector<TPackageItem> items;
  // RunFtp starts its not-loaded list from these paths, so they must come from the latest listing.
  ftpSkipped_.clear();
  for (const std::string &path : paths) {
    // One entry whose time the server gives malformed is left out and
    // listed as not loaded; the others are listed.
    double date = 0;
    try {
      date = ftp.GetFileTime(path);
    } catch (const rtl::Exception &e) {
      // Cancelling arrives as an exception too and must end the listing instead of counting as one
      // bad entry.
      if (lib::IsCancelException(e))
        throw;
      ftpSkipped_.push_back(path);
      continue;
    }
    items.push_back({path, rtl::DateTimeToStr(date), date, -1});
  }
  settings_.SetBoolValue("loaddata.ftpsubdir", subDirs);
  settings_.SetBoolValue("loaddata.ftpdelete", deleteAfter);
  settings_.SetValue("loaddata.ftpdir", dir);
  return items;
}

TPop3LoadValues TLoadDataCore::LoadPop3Values() const {
  // The map is picked as a whole by its host, as in LoadFtpValues.
  common::TStringMap &from = settings_.ValueOf("loaddata.pop3host").empty() ? option_ : settings_;
  TPop3LoadValues v;
  v.Host = from.ValueOf("loaddata.pop3host");
  v.Port = from.ValueOf("loaddata.pop3port", "110");
  v.User = from.ValueOf("loaddata.pop3user");
  v.SavePassword = from.BoolValueOf("loaddata.pop3savepass", false);
  v.DeleteData = from.BoolValueOf("loaddata.pop3deletedata", false);
  v.Password = ReadPassword(from, "loaddata.pop3pass", v.Host, v.User);
  return v;
}

transports::TPop3 &TLoadDataCore::Pop3() {
  if (!pop3_)
    pop3_ = std::make_unique<transports::TPop3>();
  return *pop3_;
}

// The client reports a failed connection or login through Failed, so it is asked after both steps,
// which also gives them separate messages. Values are stored after a successful login. The
// password is used untrimmed, as blanks may belong to it.
void TLoadDataCore::ConnectPop3(const TPop3LoadValues &values) {
  const std::string host = rtl::Trim(values.Host);
  if (host.empty())
    Raise("POP3服务器地址不能为空！");
  const std::string port = rtl::Trim(values.Port);
  if (port.empty())
    Raise("POP3服务器端口号不能为空！");
  const std::string user = rtl::Trim(values.User);
  if (user.empty())
    Raise("帐号名不能为空！");
  if (values.Password.empty())
    Raise("密码不能为空！");
  transports::TPop3 &pop = Pop3();
  pop.SetHost(host);
  pop.SetPort(port);
  pop.SetUser(user);
  pop.SetPassword(values.Password);
  pop.TimeoutSeconds = TimeoutSeconds;
  // An open session belongs to the earlier account and is ended before the new values are used.
  if (pop.Connected())
    pop.Quit();
  pop.Connect();
  if (pop.Failed())
    Raise("连接失败，可能是POP3服务器地址不正确！");
  pop.Login();
  if (pop.Failed())
    Raise("登录失败，用户名或密码不正确！");
  for (common::TStringMap *map : {&settings_, &option_}) {
    map->SetValue("loaddata.pop3host", host);
    map->SetValue("loaddata.pop3port", port);
    map->SetValue("loaddata.pop3user", user);
    map->SetBoolValue("loaddata.pop3savepass", values.SavePassword);
    map->SetBoolValue("loaddata.pop3deletedata", values.DeleteData);
  }
  StoreSecret("loaddata.pop3pass", host, user, values.Password, values.SavePassword);
}

// Turns the mails whose subject names a package into items that carry the mail's number. Numbers
// count from 0, while the message shown counts from 1. Without progress the scan cannot be
// cancelled here.
std::vector<TPackageItem> TLoadDataCore::ScanMailbox(lib::IProgress *progress) {
  transports::TPop3 &pop = Pop3();
  pop.Stat();
  const int count = pop.MessageCount();
  if (progress)
    progress->SetRange(0, count, 1, 0);
  std::vector<TPackageItem> items;
  for (int n = 0; n < count; ++n) {
    if (progress) {
      progress->SetMessage("正在扫描第" + std::to_string(n + 1) + "封邮件...");
      progress->CheckCancel();
    }
    transports::TMailInfo info;
    pop.GetMailInfo(n, true, info);
    const std::string name = MailPackageName(
        info.Subject, [this](const std::string &file) { return host_.IsPackageFile(file); });
    if (!name.empty()) {
      const double date = transports::ParseMailDate(info.Date);
      // A date that could not be parsed is 0; the list then shows the mail's own date text, and
      // SubmitSeconds later passes 0 on.
      items.push_back({name, date != 0 ? rtl::DateTimeToStr(date) : info.Date, date, n});
    }
    if (progress)
      progress->Step(0);
  }
  return items;
}

// shownName is what the log prints, since file may be a temporary copy. AddLog asks the host for
// its last outcome, so it must directly follow the load. The counter takes in successful loads and
// nothing else.
bool TLoadDataCore::LoadOne(const std::string &file, const std::string &shownName, double date,
                            lib::IProgress *second) {
  if (!host_.LoadPackageFile(second, file, DatasetImport, date))
    return false;
  AddLog(shownName);
  ++count_;
  return true;
}

void TLoadDataCore::AddLog(const std::string &packageName) {
  const TLoadOutcome outcome = host_.LastOutcome();
  log_.push_back(kRule);
  log_.push_back("从数据包：" + packageName);
  log_.push_back("共装入 " + std::to_string(outcome.Loaded) + " 户的数据");
  log_.push_back("到目的任务：" + outcome.TargetCaption);
  // The unit list matters just for a summary target; for others the entry ends with these four
  // lines.
  if (!outcome.SummaryTarget)
    return;
  // Units loaded although missing from the list take precedence: with 2 of those and 3 refused,
  // the refused ones are not listed.
  if (outcome.LoadedMissing > 0) {
    log_.push_back("其中不在报表户清单中的有 " + std::to_string(outcome.LoadedMissing) +
                   " 户,这些报表户已被装入.");
  } else if (outcome.Refused > 0) {
    log_.push_back("不在报表户清单中而被拒收的有:");
    log_.insert(log_.end(), outcome.RefusedUnits.begin(), outcome.RefusedUnits.end());
  }
}

// A package the host turns down with false is noted and the run goes on, but an exception ends the
// whole run. The lists and the counter are reset first, so WriteLog reports this run alone.
void TLoadDataCore::LoadFiles(const std::vector<std::pair<std::string, double>> &files,
                              lib::IProgress *progress, lib::IProgress *second) {
  if (progress) {
    progress->SetRange(0, static_cast<int>(files.size()), 1, 0);
    progress->SetPosition(0, 0);
  }
  log_.clear();
  notLoaded_.clear();
  count_ = 0;
  NotLoadedNote.clear();
  for (const auto &[file, date] : files) {
    if (progress)
      progress->SetDetail("正在读入数据包" + file + "...");
    try {
      if (!LoadOne(file, file, date, second))
        notLoaded_.push_back(file);
    } catch (const rtl::Exception &e) {
      // A cancel comes as an exception with the text "cancel" in any case; it is passed on with an
      // empty message so the caller has no error text to show.
      throw rtl::Exception(gbk::SameText(e.Message, "cancel") ? "" : e.Message);
    }
    if (progress) {
      progress->Step(0);
      progress->ProcessMessages();
    }
  }
  if (progress)
    progress->SetMessage("数据" + Verb + "完成。");
}

void TLoadDataCore::RunFolder(const std::string &folder, const std::vector<TPackageItem> &checked,
                              lib::IProgress *progress, lib::IProgress *second) {
  if (checked.empty())
    Raise("没有可以" + Verb + "的数据包！");
  std::vector<std::pair<std::string, double>> files;
  for (const TPackageItem &item : checked) {
    const std::string path = common::IncludeTrailingBackslash(folder) + item.Caption;
    // The time handed to the loader is the file's creation time, read anew here, not the date
    // shown in the list.
    files.emplace_back(path, common::FileCreationTime(path));
  }
  LoadFiles(files, progress, second);
  // LoadFiles clears the note at its start, so it has to be set after that call.
  if (!notLoaded_.empty())
    NotLoadedNote = "有" + std::to_string(notLoaded_.size()) + "个数据包没有被" + Verb +
                    "，具体请查看\"详细信息\"";
}

void TLoadDataCore::RunFtp(const std::vector<TPackageItem> &checked, bool deleteAfter,
                           lib::IProgress *progress, lib::IProgress *second) {
  if (checked.empty())
    Raise("没有可以装入的数据包！");
  transports::TFTP &ftp = Ftp();
  if (progress) {
    progress->SetRange(0, static_cast<int>(checked.size()), 1, 0);
    progress->SetMessage("正在从服务器上下载数据...");
  }
  log_.clear();
  // Entries that ListFtp had to leave out count as not loaded from the start, so the log names
  // them too.
  notLoaded_ = ftpSkipped_;
  count_ = 0;
  for (const TPackageItem &item : checked) {
    // Made anew in each pass, so the downloaded file is removed before the next one, also when the
    // pass ends early.
    const TLocalCopy local(item.Caption);
    if (progress) {
      progress->SetDetail("正在读入数据包" + item.Caption + "...");
      progress->CheckCancel();
    }
    // One entry that cannot be fetched (a name no local file can take, a
    // broken transfer) is listed as not loaded; the others load.
    double date = 0;
    try {
      ftp.Download(item.Caption, fs::ToNative(local.File()), true);
      date = ftp.GetFileTime(item.Caption);
    } catch (const rtl::Exception &e) {
      if (lib::IsCancelException(e))
        throw;
      if (progress)
        progress->SetDetail(e.Message);
      notLoaded_.push_back(item.Caption);
      continue;
    }
    // The load stands outside the try above: a failed fetch skips one package, while an exception
    // from the loader ends the run. The server's file is deleted only after its package was
    // loaded.
    if (LoadOne(local.File(), item.Caption, date, second)) {
      if (deleteAfter)
        ftp.DeleteFile(item.Caption);
    } else {
      notLoaded_.push_back(item.Caption);
    }
    if (progress) {
      progress->Step(0);
      progress->ProcessMessages();
    }
  }
  if (progress)
    progress->SetMessage("数据装入完成。");
}

// Saves the attachments and loads them one after another, collecting the mails to delete. If an
// exception ends the run early, no mail has been deleted.
void TLoadDataCore::RunMail(const std::vector<TPackageItem> &checked, bool deleteAfter,
                            lib::IProgress *progress, lib::IProgress *second) {
  if (checked.empty())
    Raise("没有可以装入的数据包！");
  transports::TPop3 &pop = Pop3();
  if (progress) {
    progress->SetRange(0, static_cast<int>(checked.size()), 1, 0);
    progress->SetMessage("正在读入数据...");
  }
  // A run ends with Quit, so a second run in the same wizard has to connect again, with the values
  // ConnectPop3 left in the client.
  if (!pop.Connected()) {
    pop.Connect();
    pop.Login();
  }
  log_.clear();
  notLoaded_.clear();
  count_ = 0;
  std::vector<int> toDelete;
  for (const TPackageItem &item : checked) {
    if (item.MessageNo < 0)
      continue;
    if (progress)
      progress->CheckCancel();
    // The subject names the package only for the log: the file is ours.
    const std::string caption = rtl::Trim(item.Caption);
    const TLocalCopy local(caption);
    pop.SaveAttachment(item.MessageNo, fs::ToNative(local.File()));
    if (progress)
      progress->SetDetail("正在读入数据包" + caption + "...");
    // A mail whose attachment cannot be taken (none, a broken message) is
    // listed as not loaded, as a package that failed is.
    if (fs::FileExists(local.File()) && LoadOne(local.File(), caption, item.Date, second)) {
      if (deleteAfter)
        toDelete.push_back(item.MessageNo);
    } else {
      notLoaded_.push_back(caption);
    }
    if (progress)
      progress->Step(0);
  }
  if (!toDelete.empty()) {
    if (progress)
      progress->SetMessage("正在删除邮件...");
    // Deleting waits until the loop above is done, as that still reads mails by number. With items
    // in ascending order the highest number goes first, so of 2 and 5, deleting 5 could not shift
    // 2.
    for (auto it = toDelete.rbegin(); it != toDelete.rend(); ++it)
      pop.DeleteMail(*it);
  }
  // A POP3 server carries out deletions when the session ends with QUIT; without it the marked
  // mails would stay.
  pop.Quit();
  if (progress)
    progress->SetMessage("数据装入完成。");
}

// Writes the summary of the last run to the log file and, with progress, shows it line by line.
// shown returns the lines on display, so text that was already there reaches the file as well.
void TLoadDataCore::WriteLog(lib::IProgress *progress,
                             const std::function<std::vector<std::string>()> &shown) {
  std::vector<std::string> added{kRule, "共处理了 " + std::to_string(count_) + " 个数据包。"};
  added.insert(added.end(), log_.begin(), log_.end());
  if (!notLoaded_.empty()) {
    added.push_back(kRule);
    added.push_back("有" + std::to_string(notLoaded_.size()) + "个数据包没有被装入，他们是：");
    added.insert(added.end(), notLoaded_.begin(), notLoaded_.end());
  }
  std::vector<std::string> all = shown ? shown() : std::vector<std::string>{};
  for (const std::string &line : added) {
    if (progress)
      progress->SetDetail(line);
  }
  // With both progress and shown, the new lines were just put on display, so the display is read
  // again; appending them too would write them twice. In the other cases they are added to
  // whatever was shown.
  if (!progress || !shown)
    all.insert(all.end(), added.begin(), added.end());
  else
    all = shown();
  rtl::TStringList lines;
  for (const std::string &line : all)
    lines.Add(line);
  lines.SaveToFile(logFile_);
}

} // namespace exchange::wizards
