// The rules of the publish-to-server wizard, without a window: an
// administrator logs in to the collection server, the server is asked
// whether it holds the open task (its GUID and structure hash), and a
// server task package (".WSK") built for the purpose is published into a
// chosen or new task group, or replaces the server's copy; chosen BI
// sources may be told of it.
//
// Settings: the task's use map (taskuseinf.ini) and the program's
// option.cfg keep "publish.server.url", ".user", ".ssl", ".savepass"; the
// password is kept only in the secret store, only while "记住密码" is
// ticked (a clear one found in either file is moved there). The address
// history is "connection.server.url1" to "…10" of option.cfg.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Qt's keyword macro "slots" would rename a member of the client's unit
// record in this library's Qt sources.
#pragma push_macro("slots")
#undef slots
#include "exchange/net/server_client.h"
#pragma pop_macro("slots")

namespace common {
class TStringMap;
}
namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
}

namespace exchange::tasks {

inline constexpr const char *PublishServerKey = "publish.server.";

struct TPublishServerSettings {
  std::string url, user, password;
  bool ssl = false, savePassword = false;
};

// One BI source of the server's list: the text before the first "," and
// the rest.
struct TPublishBidSource {
  std::string caption, detail;
};

// One source per non-empty CR LF line.
std::vector<TPublishBidSource> ParsePublishBidSources(const std::string &text);

class TTaskToServer {
public:
  TTaskToServer(taskmodel::TTask &task, bool withAnalysis);

  net::TRpServer Server;

  // What the server page starts with (option.cfg).
  TPublishServerSettings StartSettings() const;
  std::vector<std::string> UrlHistory() const;

  // The server page's "next": the message of a refused entry (false);
  // the server's own failures are raised. Afterwards TaskFound says which
  // page follows.
  bool ServerNext(const TPublishServerSettings &settings, std::string &message);
  bool TaskFound = false;
  net::TServerTaskInfo FoundTask;
  // The found task's group (caption and description), when listed.
  net::TServerTaskGroupInfo FoundGroup;
  const net::TServerTaskGroups &Groups() { return Server.GetTaskGroups(false, true); }
  // The group listed with that caption; nullptr when none.
  const net::TServerTaskGroupInfo *GroupOfCaption(const std::string &caption);

  // The BI sources: shown only when the server lists any.
  std::string BidsText;
  bool HasBids() const { return BidsText > " "; }
  // The BI box last used and the sources last chosen (task settings).
  bool StoredSelectBids() const;
  void StoreSelectBids(bool select);
  std::vector<std::string> StoredBids() const;
  // The BI page's "next": false with the message when none is ticked.
  bool BidsNext(const std::vector<std::string> &ticked, std::string &message);
  void ClearChosenBids() { chosenBids_.clear(); }

  // Publishing as new into the group typed or chosen; a new group is made
  // after `askCreate` agreed. False (nothing sent) with the message when
  // the name is empty, or without one when the group was not made.
  bool PublishAsNew(const std::string &groupText, const std::string &description,
                    const std::function<bool(const std::string &question)> &askCreate,
                    lib::IProgress *sink, std::string &message);
  // Publishing as an update of the task found.
  bool PublishUpdate(lib::IProgress *sink) { return Publish(sink, FoundTask.group, true); }
  // Packs the task into a private temporary file (removed afterwards) and
  // sends it; false when the packing was stopped before anything was sent.
  bool Publish(lib::IProgress *sink, const std::string &groupName, bool update);
  // Told when the packing begins (the window shows its progress page).
  std::function<void()> OnPublishing;

private:
  taskmodel::TTask &task_;
  bool withAnalysis_;
  std::string chosenBids_;
};

} // namespace exchange::tasks
