// The collection-server client: one object per wizard or dialog run, owning
// its HTTP session and its login state, and the parser of the reply head
// every page answers with (<result>, <message>, <exception>, <option>, then
// a line <detail> and the payload).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/net/http_client.h"

namespace common {
class TStringMap;
}
namespace lib {
class IProgress;
}
namespace rtl {
class TMemoryStream;
class TStream;
} // namespace rtl

namespace exchange::net {

struct TServerTaskInfo {
  std::string id, group, caption, guid, majorVersion, minorVersion, publishDate, publisher;
  bool outofdate = false, canUploadSub = false;
  std::uint8_t BbqType = 0;
  bool hzhcanviewDoc = false, jchcanviewDoc = false, hzhcanPublishDoc = false,
       jchcanPublishDoc = false;
};
using TServerTasks = std::vector<TServerTaskInfo>;

struct TServerTaskGroupInfo {
  std::string name, caption, description;
  bool tasklevel = false;
};
using TServerTaskGroups = std::vector<TServerTaskGroupInfo>;

struct TServerDocGroup {
  std::string name, caption;
};
using TServerDocGroups = std::vector<TServerDocGroup>;

// Slots 1 to 8 are [0] to [7]. Qt's "slots" keyword is a macro: code
// built with Qt reads and writes them through Slot.
#pragma push_macro("slots")
#undef slots
struct TServerUserInfo {
  std::string slots[8];
  std::string &Slot(int n) { return slots[n - 1]; }
  const std::string &Slot(int n) const { return slots[n - 1]; }
};
#pragma pop_macro("slots")
struct TAccessBbhInfo {
  TServerUserInfo unit;
  bool readOnly = false;
};
using TAccessBbhInfos = std::vector<TAccessBbhInfo>;

struct TDownLoadDataParam {
  std::string downloadtype, taskid, bbq;
  bool zip = false;
  std::string date, userid, btype;
  bool recursive = false, includeself = false;
  std::string option, users, reports, targetFile, datasetname;
  bool includeUnsubmitBbh = false;
  std::string client;
};

class TServerResult {
public:
  // Reads a reply head from the stream's position; the stream is left at
  // the payload's first byte.
  void Parse(rtl::TStream &stream);
  bool IsOk() const { return result_ == "OK"; }
  const std::string &GetResult() const { return result_; }
  const std::string &GetMessage() const { return message_; }
  const std::string &GetException() const { return exception_; }
  const std::string &GetOption() const { return option_; }
  bool IsZipPayload() const;
  // Raises "服务器返回错误页面!" with the page's text when the stream holds
  // an HTML page instead of a reply head.
  static void CheckHtmlError(rtl::TStream &stream);
  void Clear();

private:
  std::string result_, message_, exception_, option_;
};

class TRpServer {
public:
  TRpServer();
  ~TRpServer();
  TRpServer(const TRpServer &) = delete;
  TRpServer &operator=(const TRpServer &) = delete;

  void SetUrl(const std::string &url);
  void SetSsl(bool ssl);
  const std::string &Url() const { return url_; }
  bool Ssl() const { return ssl_; }
  std::string GetBaseUrl() const;
  void ResetSession();
  bool IsAdmin() const { return LoginKind == "admin"; }
  bool IsUser() const { return LoginKind == "user"; }
  void Abort() { session_.Abort(); }
  THttpSession &Session() { return session_; }
  // Applies the proxy settings; runs at creation.
  void ApplyProxy();

  bool CreateGroup(const std::string &caption, const std::string &description);
  void DownloadData(const TDownLoadDataParam &param);
  void DownloadTask(const std::string &taskid, const std::string &targetFile,
                    const std::string &clientType, const std::string &file,
                    std::string *option = nullptr);
  bool LookupTask(const std::string &guid, const std::string &majorVersion,
                  const std::string &clientType, bool noTaskLevel, TServerTaskInfo *task);
  TServerTasks ListTasks(const std::string &group, const std::string &outofdate, bool checklogin,
                         const std::string &clientType);
  const TServerTaskGroups &ListGroups(bool checklogin);
  const TServerTaskGroups &GetTaskGroups(bool refresh, bool checklogin);
  TServerDocGroups ListDocGroups(const std::string &taskid, const std::string &bbq);
  bool LoginAdmin(const std::string &id, const std::string &pw);
  bool LoginTask(const std::string &taskid, const std::string &id, const std::string &pw,
                 const std::string &tp);
  bool LoginGroup(const std::string &group, const std::string &id, const std::string &pw,
                  const std::string &tp);
  void GetLoginInfo();
  void Logout();
  bool ListUsers(const std::string &userid, const std::string &btype, TServerUserInfo &unit);
  TAccessBbhInfos ListUnitsOfUser(const std::string &group, const std::string &taskid);
  std::vector<std::string> ListBbqs(const std::string &taskid, const std::string &userid,
                                    const std::string &btype);
  void UploadDocs(const std::string &taskid, const std::string &bbq, bool overwrite,
                  const std::vector<std::string> &files, const std::string &password,
                  const std::string &docgroup);
  void PublishTask(const common::TStringMap &fields, const std::string &group, bool renameData,
                   bool recalcAllData, bool writeCodeGroupToDb, const std::string &oldtask,
                   const std::string &packageFile);
  void UploadData(const std::string &taskid, const std::string &packageFile,
                  const std::string &page, const std::string &datasetname,
                  const std::string &clientType, const std::string &submittag);
  void RequestCodes(const std::string &page, const std::string &targetFile, const std::string &id,
                    const std::string &pwd, const std::string &op, const std::string &code,
                    bool listdata, bool zip, const std::string &topcode, bool includeself,
                    bool recursive);
  // Status "OK …", "FAIL …" or "EXCEPTION …"; raises only for a damaged
  // head or a target file that cannot be written.
  void RequestToFile(const std::string &page, const common::TStringMap &fields, std::string &status,
                     const std::string &sessionid, const std::string &targetFile,
                     std::string &message);
  void RequestText(const std::string &page, const common::TStringMap &fields, std::string &status,
                   std::string &text, std::string &message);
  std::string ListBids();

  // The reply of the last request and where its payload begins.
  const TServerResult &Result() const { return result_; }
  std::string Payload() const;

  // The most bytes a reply may inflate to, by what it can sensibly hold:
  // an answer or a short list (periods), a listing (tasks, units,
  // documents), a package or a file.
  static constexpr std::int64_t kAnswerReplyBytes = std::int64_t{1} << 20;
  static constexpr std::int64_t kListingReplyBytes = THttpSession::kMaxTextReplyBytes;
  static constexpr std::int64_t kFileReplyBytes = THttpSession::kMaxPackageReplyBytes;

  bool LoggedIn = false;
  lib::IProgress *Progress = nullptr;
  std::string GroupName, TaskId, LoginId, LoginKind, Password;
  std::string UserName, Title, Department;
  std::unique_ptr<common::TStringMap> LoginInfo;
  std::string DataSetName;
  std::string CurUnitId, CurUnitType;
  const TServerTasks &Tasks() const { return tasks_; }

private:
  // Sends the form to the page (a page with "://" as it is) and parses the
  // head; raises the message unless the result is "OK" (when checked). The
  // reply inflates to at most `most` bytes.
  void Request(const std::string &page, bool check = true, std::int64_t most = kAnswerReplyBytes);
  bool Login(const std::string &page, const std::string &idField, const std::string &idValue,
             const std::string &id, const std::string &pw, const std::string &tp);
  // Sends the task listing and keeps its <task> blocks.
  void ReadTasks();
  void WritePayload(const std::string &targetFile, bool inflate);
  void OnSending();
  void OnReceiving();
  void OnSendProgress(std::int64_t done, std::int64_t total);

  std::string url_;
  bool ssl_ = false;
  THttpSession session_;
  TServerResult result_;
  std::unique_ptr<rtl::TMemoryStream> buffer_;
  bool groupsRead_ = false;
  TServerTaskGroups groups_;
  TServerTasks tasks_;
};

// The period code as the server takes it: cut or padded with "-" to 8.
std::string ServerBbq(const std::string &bbq);

} // namespace exchange::net
