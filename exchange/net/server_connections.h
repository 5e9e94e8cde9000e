// Saved server connections (serverconnect.sys in the user's configuration
// folder, ServerConnectionsFile(): a head
// line with activeconnectionindex, then one line per connection with name,
// url, id and the password as DES hex text) and the code-group requests
// that go to the active connection's server.
//
// The file is distributed to installations (beside the program, taken over
// once into the user's folder) and written by the connection manager. A password
// that does not decipher is refused (the connection keeps an empty one and
// the list names it in Problems), never taken as it stands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace common {
class TStringMap;
}
namespace rtl {
class TStringList;
}

namespace exchange::net {

// The collection-server addresses the wizards offer, newest first: the
// option file's "connection.server.url1" to "…10", read up to the first
// missing key.
std::vector<std::string> ServerUrlHistory(const common::TStringMap &options);
// An address used: put on top when it is not listed yet, and the first ten
// written back.
void RememberServerUrl(common::TStringMap &options, const std::string &url);

class TRpServer;

class TServerConnection {
public:
  TServerConnection(std::string name, std::string url, std::string id, std::string pw);

  const std::string &Url() const { return url_; }
  const std::string &Name() const { return name_; }
  const std::string &Id() const { return id_; }
  const std::string &Password() const { return pw_; }
  void SetUrl(const std::string &url);
  void SetName(const std::string &name);
  void SetId(const std::string &id);
  void SetPassword(const std::string &pw);
  // Passed the connection test since its last change.
  bool Tested = false;
  // Same address, user and password, letters compared ignoring case.
  bool SameAccount(const TServerConnection &other) const;

private:
  std::string url_, name_, id_, pw_;
};

class TServerConnectionMgr {
public:
  int Count() const { return static_cast<int>(list_.size()); }
  // nullptr for an index out of range.
  TServerConnection *Items(int index) const;
  int IndexOf(const TServerConnection *connection) const;
  int IndexOfName(const std::string &name) const;
  TServerConnection *Add(std::unique_ptr<TServerConnection> connection);
  void Delete(int index);
  void Remove(TServerConnection *connection);
  void Clear();
  void LoadFromFile(const std::string &path);
  // The distributed file is never rewritten: edits last for the run only.
  void SaveToFile(const std::string &path) {}

  // Makes the connection active (nullptr: none), adding it when no
  // connection of its name is listed.
  void SetActive(TServerConnection *connection);
  bool HasActive() const { return active_ != nullptr; }
  bool IsActive(const TServerConnection *connection) const {
    return connection && connection == active_;
  }
  TServerConnection *Active() const { return active_; }
  // A usable active connection: an untested one is tested first; without
  // one the connection manager runs. May be nullptr.
  TServerConnection *ActiveConnection();

  // Passwords that did not decipher while loading, one text each.
  const std::vector<std::string> &Problems() const { return problems_; }

private:
  std::vector<std::unique_ptr<TServerConnection>> list_;
  TServerConnection *active_ = nullptr;
  std::vector<std::string> problems_;
};

// The user's serverconnect.sys; one an older installation left beside the
// program is taken over once.
std::string ServerConnectionsFile();
// The process-wide list, read from serverconnect.sys on first use.
TServerConnectionMgr &GetServerConnectionMgr();
std::unique_ptr<TServerConnection> MakeServerConnection(const std::string &name,
                                                        const std::string &url,
                                                        const std::string &id,
                                                        const std::string &pw);
// Fetches the server's "test.jsp"; false with the failure's text.
bool TestServerConnection(const TServerConnection &connection, std::string &error);
bool TestAndMarkConnection(TServerConnection &connection);
// Whether a connection is active; `activated` tells whether the user
// activated one in the connection manager during this run.
bool HasServerConnection(bool &activated);
void MarkConnectionActivated();

// Hooks of the windows: the connection manager dialog, and the wait window
// shown while a request runs. Empty hooks show nothing.
void SetConnectionManagerRunner(std::function<void()> run);
void SetConnectionWaitWindow(std::function<void(const std::string &text)> show,
                             std::function<void()> hide);

class TConnctionRequst {
public:
  TConnctionRequst();
  ~TConnctionRequst();

  // Binds to the connection (nullptr: none); true when it is another one.
  bool Bind(TServerConnection *connection);
  // Failures are swallowed: the caller sees whether the file exists.
  void DownloadCodeGroup(const std::string &code, const std::string &targetFile,
                         const std::string &topcode, bool includeself, bool recursive);
  // Failures leave the list as it was.
  void ListCodeGroups(rtl::TStringList &list);
  TRpServer &Server() { return *server_; }

private:
  bool BindActive();

  std::string url_, id_, pw_;
  std::unique_ptr<TRpServer> server_;
  TServerConnection *connection_ = nullptr;
};

TConnctionRequst &GetConnectionRequest(bool login);

} // namespace exchange::net
