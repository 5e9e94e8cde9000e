// A second process that answers on a local message channel, for the tests
// of the programs' channel: the test executable starts itself again with
// only the peer test selected (ServeChannelPeerIfAsked, which each test
// executable that uses ChannelPeer runs in a test named ChannelPeer.Serve).
//
// The peer answers "stop" with "bye" and ends; the instance protocol's
// "who" request ("cmd=who;param=") with the word it was given; "hang" after
// 1.5 seconds; anything else with "got:" and the request.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/win/local_channel.h"

namespace testsupport {

inline constexpr const char *kChannelPeerKind = "CHANNEL_PEER_KIND";
inline constexpr const char *kChannelPeerWord = "CHANNEL_PEER_WORD";

inline void ServeChannelPeerIfAsked() {
  const char *kind = std::getenv(kChannelPeerKind);
  if (!kind)
    GTEST_SKIP() << "only run as the peer of the channel tests";
  const char *word = std::getenv(kChannelPeerWord);
  const std::string answer = word ? word : "";
  int argc = 1;
  char name[] = "channel-peer";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  win::TLocalChannel channel(kind, [&app, &answer](const std::string &request) -> std::string {
    if (request == "stop") {
      app.quit();
      return "bye";
    }
    if (request == "cmd=who;param=")
      return answer;
    if (request == "hang")
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return "got:" + request;
  });
  app.exec();
}

// A kind no other test process uses.
inline std::string UniqueChannelKind(const char *base) {
  return std::string(base) + "-" + std::to_string(getpid());
}

// Starts the peer and waits until its channel is there; stops it when
// destroyed.
class ChannelPeer {
public:
  ChannelPeer(const std::string &kind, const std::string &word) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChannelPeerKind, QString::fromStdString(kind));
    env.insert(kChannelPeerWord, QString::fromStdString(word));
    process_.setProcessEnvironment(env);
    process_.start("/proc/self/exe", {"--gtest_filter=ChannelPeer.Serve"});
    process_.waitForStarted();
    name_ = kind + "." + std::to_string(process_.processId());
    for (int i = 0; i < 400 && !Listening(kind); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~ChannelPeer() {
    win::SendLocalText(name_, "stop", 2000);
    if (!process_.waitForFinished(5000))
      process_.kill();
  }
  ChannelPeer(const ChannelPeer &) = delete;
  ChannelPeer &operator=(const ChannelPeer &) = delete;

  const std::string &Name() const { return name_; }

private:
  bool Listening(const std::string &kind) const {
    for (const std::string &n : win::ListLocalChannels(kind))
      if (n == name_)
        return true;
    return false;
  }

  std::string name_;
  QProcess process_;
};

} // namespace testsupport
