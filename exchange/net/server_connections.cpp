/*
 * Keeps the list of known server connections and the active one, tests whether a server answers,
 * and runs code-group downloads against the active connection. The manager is built from the
 * settings file on first use. Its ActiveConnection tests a connection not yet marked Tested and
 * turns to the connection manager window when there is none or the test fails. The request object
 * copies address and login from the connection it is bound to, then works through its own server
 * client. Windows are reached only through callbacks, which have to be set beforehand; without
 * them the code runs silently.
 */
#include "exchange/net/server_connections.h"

#include <algorithm>

#include "common/crypto/des_cipher.h"
#include "common/files/file_texts.h"
#include "common/files/temp_folders.h"
#include "common/system/system_info.h"
#include "common/system/user_folders.h"
#include "common/text/name_value_text.h"
#include "common/text/string_map.h"
#include "exchange/net/http_client.h"
#include "exchange/net/reply_lines.h"
#include "exchange/net/server_client.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"

namespace exchange::net {

namespace {

// Calling an empty std::function throws, so each of these hooks is checked before use.
std::function<void()> managerRunner;
std::function<void(const std::string &)> waitShow;
std::function<void()> waitHide;
// Set by MarkConnectionActivated and not reset here, so it holds until the process ends.
bool connectionActivated = false;

// Shows the wait window for as long as it lives.
class TConnectionWait {
public:
  explicit TConnectionWait(const std::string &text) {
    if (waitShow)
      waitShow(text);
  }
  // Hiding in the destructor closes the window on early returns and exceptions too.
  ~TConnectionWait() {
    if (waitHide)
      waitHide();
  }
};

} // namespace

TServerConnection::TServerConnection(std::string name, std::string url, std::string id,
                                     std::string pw)
    : url_(std::move(url)), name_(std::move(name)), id_(std::move(id)), pw_(std::move(pw)) {
  // Reads the member, because the parameter url has already been moved from.
  if (name_.empty())
    name_ = url_;
}

// Like the other setters, compares before assigning: a real change clears Tested, so the next
// ActiveConnection tests the server again, while setting the same value keeps the earlier result.
void TServerConnection::SetUrl(const std::string &url) {
  if (url != url_)
    Tested = false;
  url_ = url;
}

void TServerConnection::SetName(const std::string &name) {
  if (name != name_)
    Tested = false;
  name_ = name;
}

void TServerConnection::SetId(const std::string &id) {
  if (id != id_)
    Tested = false;
  id_ = id;
}

void TServerConnection::SetPassword(const std::string &pw) {
  if (pw != pw_)
    Tested = false;
  pw_ = pw;
}

// The name plays no part: two entries with different names can be the same account.
bool TServerConnection::SameAccount(const TServerConnection &other) const {
  return gbk::SameText(url_, other.url_) && gbk::SameText(id_, other.id_) &&
         gbk::SameText(pw_, other.pw_);
}

// An index out of range gives null, so the -1 of a failed IndexOf or IndexOfName can be passed
// straight in.
TServerConnection *TServerConnectionMgr::Items(int index) const {
  return index >= 0 && index < Count() ? list_[static_cast<std::size_t>(index)].get() : nullptr;
}

int TServerConnectionMgr::IndexOf(const TServerConnection *connection) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i) == connection)
      return i;
  return -1;
}

int TServerConnectionMgr::IndexOfName(const std::string &name) const {
  for (int i = 0; i < Count(); ++i)
    if (gbk::SameText(Items(i)->Name(), name))
      return i;
  return -1;
}

// The list takes ownership. The returned pointer stays valid while the list grows, since the
// vector moves only the unique_ptrs, and dies with Delete or Clear.
TServerConnection *TServerConnectionMgr::Add(std::unique_ptr<TServerConnection> connection) {
  list_.push_back(std::move(connection));
  return list_.back().get();
}

void TServerConnectionMgr::Delete(int index) {
  if (index < 0 || index >= Count())
    return;
  // Must come before the erase, which destroys the object active_ would still point to.
  if (active_ == Items(index))
    active_ = nullptr;
  list_.erase(list_.begin() + index);
}

void TServerConnectionMgr::Remove(TServerConnection *connection) {
  // A connection that is not in the list gives -1, which Delete ignores.
  Delete(IndexOf(connection));
}

void TServerConnectionMgr::Clear() {
  active_ = nullptr;
  list_.clear();
}

// The first line holds activeconnectionindex, each further line one connection. Replaces the list
// and the problems of an earlier load; an empty file leaves no connections and none active.
void TServerConnectionMgr::LoadFromFile(const std::string &path) {
  Clear();
  problems_.clear();
  const std::string text = common::LoadFileText(path);
  std::vector<std::string> lines;
  // A final line break adds no empty line: "a\nb\n" gives two lines, as start then equals the
  // text's size.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.empty())
    return;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    const std::string url = common::FetchParamValue(line, "url");
    const std::string name = common::FetchParamValue(line, "name");
    const std::string hex = common::FetchParamValue(line, "pw");
    std::string pw;
    if (!hex.empty()) {
      // A password that cannot be decrypted costs only the password: the connection is still added
      // with an empty one and the problem noted. Dropping the entry would shift the positions that
      // the active index counts.
      try {
        pw = common::DecryptHexText(hex);
      } catch (const rtl::Exception &) {
        problems_.push_back("连接" + (name.empty() ? url : name) +
                            "的密码无法解密,请重新输入密码!");
      }
    }
    Add(MakeServerConnection(name, url, common::FetchParamValue(line, "id"), pw));
  }
  // The index counts connections from 0, so 0 means lines[1]. A missing, unreadable or
  // out-of-range value leaves none active.
  std::int64_t index = -1;
  if (ParseInt64(TrimBlanks(common::FetchParamValue(lines[0], "activeconnectionindex")), index) &&
      index >= 0 && index < Count())
    active_ = Items(static_cast<int>(index));
}

// Keeps active_ pointing into the list. A connection from outside is matched by name: an entry of
// that name becomes active as it stands, otherwise a copy is added and activated. The caller keeps
// its own object; null clears the choice.
void TServerConnectionMgr::SetActive(TServerConnection *connection) {
  if (connection == active_)
    return;
  if (connection && IndexOf(connection) < 0 && IndexOfName(connection->Name()) < 0)
    Add(std::make_unique<TServerConnection>(*connection));
  active_ =
      connection && IndexOf(connection) < 0 ? Items(IndexOfName(connection->Name())) : connection;
}

// May block on the network and open the manager window. The runner can change active_, so it is
// read again afterwards; the result may be null, or a connection whose test failed.
TServerConnection *TServerConnectionMgr::ActiveConnection() {
  if (!active_ || (!active_->Tested && !TestAndMarkConnection(*active_))) {
    if (managerRunner)
      managerRunner();
  }
  return active_;
}

std::string ServerConnectionsFile() {
  return common::system::UserSettingsFile("serverconnect.sys");
}

TServerConnectionMgr &GetServerConnectionMgr() {
  static TServerConnectionMgr manager = [] {
    TServerConnectionMgr loaded;
    const std::string file = ServerConnectionsFile();
    if (fs::FileExists(file))
      loaded.LoadFromFile(file);
    // The active pointer survives the return, because the connections live on the heap and do not
    // move with the list.
    return loaded;
  }();
  return manager;
}

std::unique_ptr<TServerConnection> MakeServerConnection(const std::string &name,
                                                        const std::string &url,
                                                        const std::string &id,
                                                        const std::string &pw) {
  return std::make_unique<TServerConnection>(name, url, id, pw);
}

bool TestServerConnection(const TServerConnection &connection, std::string &error) {
  TConnectionWait wait("正在连接服务器......");
  std::string url = connection.Url();
  const std::string lower = gbk::UpperCase(url);
  if (!lower.starts_with("HTTP://") && !lower.starts_with("HTTPS://"))
    url = "http://" + url;
  if (url.empty() || url.back() != '/')
    url += '/';
  try {
    THttpSession session;
    session.GetText(url + "test.jsp");
    return true;
  } catch (const std::exception &e) {
    error = e.what();
    return false;
  }
}

bool TestAndMarkConnection(TServerConnection &connection) {
  std::string error;
  connection.Tested = TestServerConnection(connection, error);
  return connection.Tested;
}

// activated is filled in whatever the return value.
bool HasServerConnection(bool &activated) {
  activated = connectionActivated;
  return GetServerConnectionMgr().HasActive();
}

void MarkConnectionActivated() {
  connectionActivated = true;
}

void SetConnectionManagerRunner(std::function<void()> run) {
  managerRunner = std::move(run);
}

void SetConnectionWaitWindow(std::function<void(const std::string &)> show,
                             std::function<void()> hide) {
  waitShow = std::move(show);
  waitHide = std::move(hide);
}

// --- Code-group requests ----------------------------------------------------------

TConnctionRequst::TConnctionRequst() : server_(std::make_unique<TRpServer>()) {}

TConnctionRequst::~TConnctionRequst() = default;

// Returns whether another connection object was bound. Address and login are copied even for the
// same object, so edits made since are picked up. Null leaves the previous copies in place, which
// is why callers check connection_ first.
bool TConnctionRequst::Bind(TServerConnection *connection) {
  const bool changed = connection != connection_;
  connection_ = connection;
  if (connection) {
    server_->SetUrl(connection->Url());
    url_ = connection->Url();
    id_ = connection->Id();
    pw_ = connection->Password();
  }
  return changed;
}

bool TConnctionRequst::BindActive() {
  Bind(GetServerConnectionMgr().ActiveConnection());
  return connection_ != nullptr;
}

void TConnctionRequst::DownloadCodeGroup(const std::string &code, const std::string &targetFile,
                                         const std::string &topcode, bool includeself,
                                         bool recursive) {
  if (!BindActive())
    return;
  char text[256];
  // snprintf cuts a long code to fit the buffer.
  std::snprintf(text, sizeof text, "正在下载代码组:%s......", code.c_str());
  TConnectionWait wait(text);
  // An old file must go first: the errors below are swallowed, so the file's presence is the
  // caller's only sign of success.
  fs::DeleteFile(targetFile);
  try {
    server_->RequestCodes("client/listcodes.do", targetFile, id_, pw_, "list", code, true, true,
                          topcode, includeself, recursive);
  } catch (const std::exception &) {
    // the caller sees that no file came
  }
}

void TConnctionRequst::ListCodeGroups(rtl::TStringList &list) {
  if (!BindActive())
    return;
  const std::string file = common::NewTempFileName(".tmp");
  TConnectionWait wait("正在下载代码组名字列表......");
  try {
    // Asks for the reply unzipped, as the file is loaded directly as lines of text.
    server_->RequestCodes("client/listcodes.do", file, id_, pw_, "listall", "", false, false, "",
                          false, false);
    if (fs::FileExists(file))
      list.LoadFromFile(file);
  } catch (const std::exception &) {
    // the list stays as it was
  }
  // Reached after success and failure alike, so the temporary file does not stay behind.
  fs::DeleteFile(file);
}

// One shared object: each call rebinds it, also for holders of an earlier reference. With login
// the active connection is tested and the manager may open; without it the active one is bound as
// it is, possibly null, with no network access.
TConnctionRequst &GetConnectionRequest(bool login) {
  static TConnctionRequst request;
  if (login)
    request.Bind(GetServerConnectionMgr().ActiveConnection());
  else
    request.Bind(GetServerConnectionMgr().Active());
  return request;
}

namespace {

constexpr int kServerUrlHistorySize = 10;

std::string ServerUrlKey(int n) {
  return "connection.server.url" + std::to_string(n);
}

} // namespace

// Keys count from 1 and reading stops at the first gap, so entries beyond a missing number are not
// seen.
std::vector<std::string> ServerUrlHistory(const common::TStringMap &options) {
  std::vector<std::string> urls;
  for (int n = 1; n <= kServerUrlHistorySize && options.HasName(ServerUrlKey(n)); ++n)
    urls.push_back(options.ValueOf(ServerUrlKey(n)));
  return urls;
}

// A new address goes to the front; a known one keeps its place. With ten stored, an eleventh moves
// them down by one and the last is dropped, because writing stops at key 10.
void RememberServerUrl(common::TStringMap &options, const std::string &url) {
  std::vector<std::string> urls = ServerUrlHistory(options);
  if (std::find(urls.begin(), urls.end(), url) == urls.end())
    urls.insert(urls.begin(), url);
  for (int n = 1; n <= kServerUrlHistorySize && n <= static_cast<int>(urls.size()); ++n)
    options.SetValue(ServerUrlKey(n), urls[static_cast<std::size_t>(n - 1)]);
}

} // namespace exchange::net
