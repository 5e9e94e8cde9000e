/*
 * Submits data packages to the server and fetches them from it, choosing the route by a check
 * request first. Where the server lacks the newer pages, Submit and Download hand over to the
 * server client's own single calls. Otherwise an upload sends a small package whole or a large one
 * through TFilePakagePorcess, submits it with Upload and polls in WaitForResult. A download asks
 * for the package, polls in WaitForPackage and, when it comes in pieces, fetches and merges them
 * through transfer_. The piece size from the check and the guids from the replies link these
 * steps. A broken piece upload leaves its folder, an info file and a stored secret for
 * ContinueUpload.
 */
#include "exchange/transports/package_transfer.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "common/files/folder_tree.h"
#include "common/system/secret_store.h"
#include "common/text/string_map.h"
#include "exchange/net/server_client.h"
#include "exchange/transports/package_split.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"

namespace exchange::transports {

namespace {

// Names the entry in the resume map and also ends the secret's name, so changing it would lose
// passwords already stored.
constexpr const char *kResumePassword = "server.loginpassword";

// "ok done" gives "OK". Without a blank, find returns npos and the whole status is the word.
std::string PtFirstWord(const std::string &status) {
  return gbk::UpperCase(status.substr(0, status.find(' ')));
}

std::string PtRest(const std::string &status) {
  const auto blank = status.find(' ');
  return blank == std::string::npos ? std::string() : status.substr(blank + 1);
}

std::int64_t PtNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One secret for each piece set. SaveResumeInfo, LoadResumeInfo and ContinueUpload must build the
// name in the same way to meet the same entry.
std::string PtSecretName(const std::string &guid) {
  return "datapkg." + guid + "." + kResumePassword;
}

// The wait is rounded up to slices of 20 ms: 50 ms takes three of them, and 0 returns at once.
void PtPause(lib::IProgress *progress, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (progress)
      progress->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The check request shared by uploads and downloads: true for the ".do"
// pages, false for a server that lacks them.
bool PtCheck(net::TRpServer &server, const std::string &page, common::TStringMap &fields,
             common::TStringMap &reply, std::int64_t &pieceSize, const char *failText) {
  std::string status, text, message;
  server.RequestText(page, fields, status, text, message);
  const std::string word = PtFirstWord(status);
  // Two levels must agree: the request's status word and then the status entry within the message,
  // which must be exactly "OK".
  if (word == "OK") {
    reply.Clear();
    reply.ParseText(message);
    if (reply.ValueOf("status") != "OK")
      throw rtl::Exception(reply.ValueOf("msg").empty() ? std::string(failText)
                                                        : reply.ValueOf("msg"));
    // Without this entry pieceSize keeps the value the caller had.
    if (reply.HasName("datafilemaxsize")) {
      // Read as a floating number and then bounded: the negated comparison also refuses NaN, and
      // the limit of 9.0e18 keeps llround within 64 bits. So 0.5 is refused and 1.4 becomes 1.
      const double size = reply.FloatValueOf("datafilemaxsize", 0);
      // A piece size of 0 or less would divide by zero or never end.
      if (!(size >= 1) || size > 9.0e18)
        throw rtl::Exception("服务器返回的分包大小无效:" + reply.ValueOf("datafilemaxsize"));
      pieceSize = std::llround(size);
    }
    return true;
  }
  // Not an error: the callers take false as the sign to use the other route.
  if (word == "FAIL")
    return false;
  // Here the rest of the status is itself name=value text that holds the message.
  if (word == "EXCEPTION") {
    common::TStringMap rest("\r\n", "=");
    rest.ParseText(PtRest(status));
    throw rtl::Exception(rest.ValueOf("msg"));
  }
  throw rtl::Exception(failText);
}

} // namespace

std::string GetDataPkgTempDir() {
  return common::GetAppTempDir() + "datapkg";
}

// The info file lies among the piece files, whose names are bare numbers, so the two can't
// collide.
std::string GetPackageInfoFile(const std::string &folder) {
  return common::IncludeTrailingBackslash(folder) + "info.txt";
}

// Keeps only folders, since a piece set is a folder; loose files are passed over.
void ListDataPkgTempFolders(rtl::TStringList &list) {
  list.Clear();
  rtl::TStringList entries;
  common::ListFolder(GetDataPkgTempDir(), "", entries);
  for (int i = 0; i < entries.Count(); ++i)
    if (fs::DirectoryExists(entries[i]))
      list.Add(entries[i]);
}

// Builds an upload object only to run its check; the file name stays empty because nothing is
// sent.
bool ServerSupportsNewUpload(net::TRpServer &server, const std::string &taskId,
                             const common::TStringMap &fields) {
  return TNewUploadData(server, fields, "", GetDataPkgTempDir(), "", taskId).CheckUser();
}

// Building the download object also sets the server's Progress to null, so a caller that had set
// one must set it again.
bool ServerSupportsNewDownload(net::TRpServer &server, const std::string &taskId,
                               const common::TStringMap &fields) {
  return TNewDownloadData(server, fields, "", GetDataPkgTempDir(), "", taskId).CheckUser();
}

// Fills the map for a resumed upload. The password is kept in the secret store and joins the map
// only in memory.
void LoadResumeInfo(const std::string &folder, common::TStringMap &map) {
  const std::string file = GetPackageInfoFile(folder);
  map.LoadFromFile(file);
  const std::string guid = map.ValueOf("guid");
  if (map.HasName(kResumePassword)) {
    // A password found in the file is moved to the store first and the file is saved without it
    // afterwards, so a failure between the two steps doesn't lose it.
    const std::string password = map.TakeValue(kResumePassword);
    if (!password.empty())
      common::system::WriteSecret(PtSecretName(guid), password);
    map.SaveToFile(file);
  }
  // Must come after the save above, or the password would be written back to the file.
  map.SetValue(kResumePassword, common::system::ReadSecret(PtSecretName(guid)));
}

// --- Upload ----------------------------------------------------------------------

TNewUploadData::TNewUploadData(net::TRpServer &server, const common::TStringMap &fields,
                               std::string dataSetName, std::string baseFolder,
                               std::string packageFile, std::string taskId)
    : request_(std::make_unique<common::TStringMap>("\r\n", "=")),
      check_(std::make_unique<common::TStringMap>("\r\n", "=")), server_(server),
      taskId_(std::move(taskId)), dataSetName_(std::move(dataSetName)),
      packageFile_(std::move(packageFile)), baseFolder_(std::move(baseFolder)) {
  request_->MergeFrom(fields);
}

TNewUploadData::~TNewUploadData() = default;

// The fields that the piece, submit and query requests share. An empty data set name falls back to
// the server's.
void TNewUploadData::AddCommonFields(common::TStringMap &map) const {
  map.SetValue("taskid", taskId_);
  map.SetValue("datasetname", dataSetName_.empty() ? server_.DataSetName : dataSetName_);
  map.SetValue("submittag", request_->ValueOf("submittag"));
  map.SetValue("clientType", request_->ValueOf("clientType"));
  map.SetValue("isswphdata", request_->ValueOf("isswphdata"));
  map.SetValue("curbbhid", server_.CurUnitId);
  map.SetValue("curbbhtype", server_.CurUnitType);
}

// True means the newer pages are used. A "plugin" client skips the request, so pieceSize_ and
// check_ stay as they were.
bool TNewUploadData::CheckUser() {
  if (request_->ValueOf("client") == "plugin")
    return true;
  request_->SetValue("taskid", taskId_);
  request_->SetValue("datasetname", dataSetName_.empty() ? server_.DataSetName : dataSetName_);
  return PtCheck(server_, "client/uploaddata.do?act=checkuser", *request_, *check_, pieceSize_,
                 "校验用户是否合法上报时出错!");
}

void TNewUploadData::Pause(lib::IProgress *progress) const {
  PtPause(progress, PollMs);
}

// Connects the piece loop to the server client: the loop knows only the callback, and this adds
// the common fields and the page.
bool TNewUploadData::RunPieces(TFilePakagePorcess &transfer, lib::IProgress *progress) {
  transfer.PollMs = PollMs;
  transfer.WaitLimitMs = WaitLimitMs;
  transfer.OnSend = [this](const std::string &pieceFile, common::TStringMap &fields,
                           std::string &status, std::string &reply) {
    common::TStringMap map("\r\n", "=");
    AddCommonFields(map);
    map.MergeFrom(fields);
    // A question comes with an empty file name and must not carry a file entry.
    if (!pieceFile.empty())
      map.SetValue("fn", pieceFile);
    std::string text;
    // The act that the loop put into its fields, "upload" or "query", also selects the action in
    // the address. The loop reads the message part as its reply.
    server_.RequestText("client/uploadfile.do?act=" + fields.ValueOf("act"), map, status, text,
                        reply);
  };
  return transfer.UploadPieces(progress);
}

// False says that the other route was used, with its outcome left in the server's result; it
// doesn't mean failure. Failures on the newer route are exceptions.
bool TNewUploadData::Submit(lib::IProgress *progress) {
  if (!CheckUser()) {
    server_.Progress = progress;
    server_.UploadData(taskId_, packageFile_, "", dataSetName_, request_->ValueOf("clientType"),
                       request_->ValueOf("submittag"));
    if (progress)
      progress->SetDetail(server_.Result().GetMessage());
    return false;
  }
  // A package of exactly pieceSize_ bytes still goes whole; with a size of 1000, one of 1001 bytes
  // is cut into two pieces.
  const bool pieces = fs::FileSize(packageFile_) > pieceSize_;
  if (pieces) {
    TFilePakagePorcess transfer("", pieceSize_, packageFile_, baseFolder_);
    transfer.Split(progress);
    bool done = false;
    try {
      done = RunPieces(transfer, progress);
    } catch (...) {
      // Saved for a cancel as well as for an error, so both can be continued later.
      SaveResumeInfo(transfer);
      throw;
    }
    if (!done) {
      SaveResumeInfo(transfer);
      throw rtl::Exception("拆分包上传失败!" + (transfer.LastError().empty()
                                                    ? std::string()
                                                    : "\r\n" + transfer.LastError()));
    }
    // Read after the transfer, because the server may have replaced the guid in its replies.
    pieceSetGuid_ = transfer.Guid();
    // Reached only when the server has joined the set, so the local pieces are no longer needed.
    transfer.GetTotal().DeleteFolder();
  }
  Upload(progress, pieces);
  // Only a package sent whole can lack the progress guid here, as Upload throws when pieces come
  // back without one.
  if (!progressGuid_.empty())
    WaitForResult(progress);
  return true;
}

// Continues from the piece files left in the set's folder and doesn't split again, so piece size
// and count must come from the saved info. If it fails during the transfer, folder, info file and
// secret stay for another try.
bool TNewUploadData::ContinueUpload(const std::string &pieceSetGuid, lib::IProgress *progress) {
  if (!CheckUser())
    throw rtl::Exception("服务器不支持不能续传!");
  const std::int64_t size = request_->IntValueOf("datafilemaxsize", 0);
  TFilePakagePorcess transfer(pieceSetGuid, size, packageFile_, baseFolder_);
  transfer.GetTotal().count = request_->IntValueOf("total", 0);
  // The pieces are enough to go on, so a package file that is gone gives a total of 0 instead of
  // an error.
  transfer.GetTotal().totalSize = fs::FileExists(packageFile_) ? fs::FileSize(packageFile_) : 0;
  if (!RunPieces(transfer, progress))
    throw rtl::Exception("拆分包上传失败!");
  pieceSetGuid_ = transfer.Guid();
  transfer.GetTotal().DeleteFolder();
  // Overwrites the stored password once the pieces have arrived, as this set can't be resumed
  // again.
  common::system::WriteSecret(PtSecretName(pieceSetGuid), "");
  Upload(progress, true);
  if (!progressGuid_.empty())
    WaitForResult(progress);
  return true;
}

// Submits what the server needs to find the data: the guid of a joined set, or the file itself.
void TNewUploadData::Upload(lib::IProgress *progress, bool pieces) {
  common::TStringMap map("\r\n", "=");
  AddCommonFields(map);
  if (pieces)
    map.SetValue("pkgguid", pieceSetGuid_);
  else
    map.SetValue("fn", packageFile_);
  std::string status, text, message;
  server_.RequestText("client/uploaddata.do?act=upload", map, status, text, message);
  common::TStringMap reply("\r\n", "=");
  reply.ParseText(message);
  // Taken before the status is checked, so the time is kept even when the request then throws.
  if (!reply.ValueOf("submittime").empty())
    submitTime_ = reply.ValueOf("submittime");
  // Overwritten even with an empty value, so a guid from an earlier call can't start a wait.
  progressGuid_ = reply.ValueOf("progressguid");
  // The most specific text wins: the msg entry, then the raw message, then a fixed sentence.
  if (!status.starts_with("OK"))
    throw rtl::Exception(!reply.ValueOf("msg").empty() ? reply.ValueOf("msg")
                         : !message.empty()            ? message
                                                       : std::string("上报数据出错!"));
  if (progress && !reply.ValueOf("msg").empty())
    progress->SetDetail(reply.ValueOf("msg"));
  if (pieces && progressGuid_.empty())
    throw rtl::Exception("上报数据返回progressguid为空\r\n" + message);
}

// Polls until the server names a final state. True is the only normal return; failure, cancel and
// timeout are exceptions.
bool TNewUploadData::WaitForResult(lib::IProgress *progress) {
  if (progress)
    progress->SetMessage("正在查询数据上报的情况.......");
  std::int64_t lastStep = PtNowMs();
  std::string lastPos;
  for (;;) {
    common::TStringMap map("\r\n", "=");
    AddCommonFields(map);
    map.SetValue("progressguid", progressGuid_);
    // A cancel is only passed on here. The loop goes on until the server confirms it with CANCEL
    // or ends in another state, so a submit that finishes first still counts as a success.
    map.SetValue("cancel", progress && progress->IsCancelled() ? "true" : "false");
    std::string status, text, message;
    server_.RequestText("client/uploaddata.do?act=query", map, status, text, message);
    common::TStringMap reply("\r\n", "=");
    reply.ParseText(message);
    if (!status.starts_with("OK"))
      throw rtl::Exception(reply.ValueOf("msg").empty() ? PtRest(status) : reply.ValueOf("msg"));
    if (!reply.ValueOf("submittime").empty())
      submitTime_ = reply.ValueOf("submittime");
    const std::string state = reply.ValueOf("status");
    if (progress) {
      const auto max = reply.IntValueOf("max", 0);
      const auto pos = reply.IntValueOf("pos", 0);
      if (max != progress->GetMax(0))
        progress->SetRange(0, max, 1, 0);
      if (pos != progress->GetPosition(0))
        progress->SetPosition(pos, 0);
      progress->SetDetail(reply.ValueOf("log"));
    }
    if (state.starts_with("OK")) {
      if (progress) {
        if (!text.empty())
          progress->SetDetail(text);
        // Set after the text, so that the msg entry is the detail left showing.
        progress->SetDetail(reply.ValueOf("msg"));
        progress->SetMessage("数据上报成功!");
      }
      return true;
    }
    if (state.starts_with("EXCEPTION")) {
      if (progress) {
        if (!text.empty())
          progress->SetDetail(text);
        progress->SetDetail(reply.ValueOf("msg"));
        progress->SetMessage("数据上报异常终止，请查看详情！");
      }
      throw rtl::Exception("数据上报异常终止，请查看详情！");
    }
    if (state.starts_with("CANCEL"))
      throw lib::ECancelException();
    // An unknown state ends the loop at once instead of polling to the time limit, and only its
    // first 64 bytes are shown.
    if (!state.starts_with("PROCESSING"))
      throw rtl::Exception("数据上报返回未知的状态:" + state.substr(0, 64));
    // The limit counts from the last change of position, so a long job may run on while it moves.
    if (reply.ValueOf("pos") != lastPos) {
      lastPos = reply.ValueOf("pos");
      lastStep = PtNowMs();
    } else if (PtNowMs() - lastStep > WaitLimitMs) {
      throw rtl::Exception("查询数据上报的情况超时!");
    }
    Pause(progress);
  }
}

// Writes what ContinueUpload needs to go on with the set.
void TNewUploadData::SaveResumeInfo(TFilePakagePorcess &transfer) {
  common::TStringMap map("\r\n", "=");
  map.MergeFrom(*request_);
  map.SetValue("taskid", taskId_);
  // Saved under the name the check reply uses; ContinueUpload reads it back as the piece size.
  map.SetValue("datafilemaxsize", std::to_string(pieceSize_));
  map.SetValue("datasetname", dataSetName_);
  map.SetValue("server.serverurl", server_.GetBaseUrl());
  map.SetValue("server.loginid", server_.LoginId);
  map.SetValue("guid", transfer.Guid());
  map.SetValue("total", std::to_string(transfer.GetTotal().count));
  map.SetValue("datetime", rtl::DateTimeToStr(rtl::Now()));
  // The merged request fields may hold a password, so it is taken out before the map is saved; the
  // server's password goes to the secret store instead.
  map.TakeValue(kResumePassword);
  common::system::WriteSecret(PtSecretName(transfer.Guid()), server_.Password);
  map.SaveToFile(GetPackageInfoFile(transfer.GetTotal().ForceFolder()));
}

// --- Download ----------------------------------------------------------------------

TNewDownloadData::TNewDownloadData(net::TRpServer &server, const common::TStringMap &fields,
                                   std::string dataSetName, std::string baseFolder,
                                   std::string targetFile, std::string taskId)
    : request_(std::make_unique<common::TStringMap>("\r\n", "=")),
      check_(std::make_unique<common::TStringMap>("\r\n", "=")), server_(server),
      taskId_(std::move(taskId)), dataSetName_(std::move(dataSetName)),
      targetFile_(std::move(targetFile)), baseFolder_(std::move(baseFolder)) {
  // Works on an own map, so the changes below don't reach the caller's fields.
  request_->MergeFrom(fields);
  request_->TakeValue("fn");
  request_->SetValue("taskid", taskId_);
  if (!request_->HasName("datasetname"))
    request_->SetValue("datasetname", dataSetName_);
  // Detaches the progress from the server client; Download attaches it again only for the other
  // route.
  server_.Progress = nullptr;
}

TNewDownloadData::~TNewDownloadData() = default;

void TNewDownloadData::Pause(lib::IProgress *progress) const {
  PtPause(progress, PollMs);
}

bool TNewDownloadData::CheckUser() {
  if (request_->ValueOf("client") == "plugin")
    return true;
  common::TStringMap map("\r\n", "=");
  // The fallback name goes into a copy, so request_ keeps its empty name and Download can still
  // apply its own order of fallbacks.
  map.MergeFrom(*request_);
  if (map.ValueOf("datasetname").empty())
    map.SetValue("datasetname", server_.DataSetName);
  return PtCheck(server_, "client/downloaddata.do?act=checkdownload", map, *check_, pieceSize_,
                 "校验用户是否合法下载时出错!");
}

// Writes beside the target and renames afterwards, so a write that breaks off never leaves a half
// file under the target's name.
void TNewDownloadData::WriteTarget(const std::string &payload) {
  const std::string partial = targetFile_ + ".part";
  {
    // The block closes the file, which must happen before the rename.
    rtl::TFileStream file(partial, rtl::fmCreate);
    file.WriteBuffer(payload.data(), static_cast<std::int64_t>(payload.size()));
  }
  fs::DeleteFile(targetFile_);
  if (!fs::RenameFile(partial, targetFile_)) {
    fs::DeleteFile(partial);
    throw rtl::Exception("移动数据包文件失败!");
  }
}

// Ends in one of three ways: the server client's own download, data that came whole with a reply,
// or pieces fetched and merged.
void TNewDownloadData::Download(lib::IProgress *progress) {
  if (!CheckUser()) {
    server_.Progress = progress;
    net::TDownLoadDataParam p;
    p.downloadtype = request_->ValueOf("downloadtype");
    p.taskid = request_->ValueOf("taskid");
    p.bbq = request_->ValueOf("bbq");
    p.zip = request_->BoolValueOf("zip", false);
    p.date = request_->ValueOf("date");
    p.userid = request_->ValueOf("userid");
    p.btype = request_->ValueOf("btype");
    p.recursive = request_->BoolValueOf("recursive", false);
    p.includeself = request_->BoolValueOf("includeself", false);
    p.option = request_->ValueOf("option");
    p.users = request_->ValueOf("users");
    p.reports = request_->ValueOf("reports");
    p.targetFile = targetFile_;
    p.datasetname = request_->ValueOf("datasetname");
    p.includeUnsubmitBbh = request_->BoolValueOf("includeUnsubmitBbh", false);
    p.client = request_->ValueOf("client");
    server_.DownloadData(p);
    if (progress)
      progress->SetDetail(server_.Result().GetMessage());
    return;
  }
  common::TStringMap map("\r\n", "=");
  map.MergeFrom(*request_);
  // The object's own name comes first, then the server's, then "main".
  if (map.ValueOf("datasetname").empty())
    map.SetValue("datasetname", !dataSetName_.empty()          ? dataSetName_
                                : !server_.DataSetName.empty() ? server_.DataSetName
                                                               : std::string("main"));
  // Both guids go out empty, and the reply must supply them for the questions that follow.
  map.SetValue("progressguid", "");
  map.SetValue("guid", "");
  std::string status, text, message;
  server_.RequestText("client/downloaddata.do?act=download", map, status, text, message);
  if (!status.starts_with("OK"))
    throw rtl::Exception(status + "client/downloaddata.do?act=download");
  common::TStringMap reply("\r\n", "=");
  reply.ParseText(message);
  progressGuid_ = reply.ValueOf("progressguid");
  packageGuid_ = reply.ValueOf("guid");
  if (progressGuid_.empty())
    throw rtl::Exception("下载数据返回progressguid为空\r\n" + message);
  if (packageGuid_.empty())
    throw rtl::Exception("下载数据返回guid为空\r\n" + message);
  // The old file must go before the wait, because the existence of the target is later taken as
  // the sign that the package has arrived.
  fs::DeleteFile(targetFile_);
  // A small package may come with this very reply, and then there is nothing to wait for.
  if (reply.BoolValueOf("hasdata", false) && !reply.BoolValueOf("splitpkg", false)) {
    WriteTarget(text);
    return;
  }
  try {
    WaitForPackage(progress);
  } catch (const rtl::Exception &e) {
    // A cancel passes unchanged, so callers can still tell it from an error; other messages get a
    // prefix that names the step.
    if (lib::IsCancelException(e))
      throw;
    throw rtl::Exception("查询数据打包状态完毕!" + e.Message);
  }
  // WaitForPackage either wrote the target or prepared transfer_; only in the second case are
  // there pieces to fetch.
  if (fs::FileExists(targetFile_) || !transfer_)
    return;
  auto &transfer = *transfer_;
  transfer.PollMs = PollMs;
  transfer.WaitLimitMs = PieceWaitLimitMs;
  transfer.OnFetch = [this](common::TStringMap &fields, std::string &payload, std::string &status,
                            std::string &reply) {
    // The text part of the answer is the piece file itself, and the message part is the loop's
    // reply.
    server_.RequestText("client/downloadfile.do?act=download", fields, status, payload, reply);
  };
  // On failure the pieces fetched so far stay in their folder, since it is deleted only after the
  // merge.
  if (!transfer.DownloadPieces(progress))
    throw rtl::Exception("下载分包失败!" + (transfer.LastError().empty()
                                                ? std::string()
                                                : "\r\n" + transfer.LastError()));
  transfer.Merge(progress);
  transfer.GetTotal().DeleteFolder();
}

bool TNewDownloadData::WaitForPackage(lib::IProgress *progress) {
  if (progress)
    progress->SetMessage("正在查询数据打包的情况.......");
  // The limit covers the whole wait from here on and is not restarted by progress, unlike in
  // WaitForResult.
  const std::int64_t started = PtNowMs();
  for (;;) {
    common::TStringMap map("\r\n", "=");
    map.SetValue("taskid", taskId_);
    map.SetValue("progressguid", progressGuid_);
    map.SetValue("guid", packageGuid_);
    const bool cancelled = progress && progress->IsCancelled();
    map.SetValue("cancel", cancelled ? "true" : "false");
    std::string status, text, message;
    server_.RequestText("client/downloaddata.do?act=query", map, status, text, message);
    if (!status.starts_with("OK"))
      throw rtl::Exception(status + "client/downloaddata.do?act=query");
    common::TStringMap reply("\r\n", "=");
    reply.ParseText(message);
    const std::string state = reply.ValueOf("status");
    // The bar shows only that something moves: each answer advances it one step, and at 100 it
    // starts over from 0.
    const auto showProgress = [&] {
      if (!progress)
        return;
      progress->SetRange(0, 100, 1, 0);
      if (progress->GetPosition(0) == 100)
        progress->SetPosition(0, 0);
      progress->Step(0);
      if (!reply.ValueOf("log").empty())
        progress->SetDetail(reply.ValueOf("log"));
      if (!reply.ValueOf("msg").empty())
        progress->SetDetail(reply.ValueOf("msg"));
    };
    if (state.starts_with("OK")) {
      showProgress();
      if (progress)
        progress->SetMessage("数据打包完成!");
      // Data that is absent from the reply, or marked as split, has to be fetched as pieces.
      if (!reply.BoolValueOf("hasdata", false) || reply.BoolValueOf("splitpkg", false)) {
        std::int64_t total = 0, count = 0;
        // strtoll gives 0 for text without digits, so the check below also covers missing entries:
        // 3 pieces with 0 bytes are refused, while 0 and 0 pass and leave nothing to fetch.
        total = std::strtoll(reply.ValueOf("totalsize").c_str(), nullptr, 10);
        count = std::strtoll(reply.ValueOf("total").c_str(), nullptr, 10);
        if (total < 0 || count < 0 || (count > 0 && total <= 0))
          throw rtl::Exception("服务器返回的分包信息无效!");
        // The constructor throws unless the server's guid has the braced form, before any folder
        // is named after it.
        transfer_ = std::make_unique<TFilePakagePorcess>(packageGuid_, pieceSize_, targetFile_,
                                                         baseFolder_);
        // The piece loop and Merge take the size and count from here, so they must be set before
        // either runs.
        transfer_->GetTotal().totalSize = total;
        transfer_->GetTotal().count = count;
      } else {
        fs::DeleteFile(targetFile_);
        if (!text.empty())
          WriteTarget(text);
        if (progress)
          progress->SetMessage("数据包下载完成!");
      }
      return true;
    }
    if (state.starts_with("EXCEPTION")) {
      showProgress();
      if (progress) {
        if (!text.empty())
          progress->SetDetail(text);
        progress->SetDetail(reply.ValueOf("msg"));
        progress->SetMessage("数据打包终止!");
      }
      throw rtl::Exception(reply.ValueOf("msg").empty() ? std::string("数据打包终止!")
                                                        : reply.ValueOf("msg"));
    }
    // One request with the cancel flag is enough; the loop doesn't wait for the server to confirm.
    // A package that is already finished was accepted further up.
    if (state.starts_with("CANCEL") || cancelled)
      throw lib::ECancelException();
    if (!state.starts_with("PROCESSING"))
      throw rtl::Exception("数据打包返回未知的状态:" + state.substr(0, 64));
    showProgress();
    // Tested after the answer was handled, so a package that becomes ready at the last moment is
    // still taken.
    if (PtNowMs() - started > WaitLimitMs)
      throw rtl::Exception("查询数据打包的情况超时!");
    Pause(progress);
  }
}

} // namespace exchange::transports
