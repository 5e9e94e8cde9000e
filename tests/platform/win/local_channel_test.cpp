#include "platform/win/local_channel.h"

#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/channel_peer.h"

namespace win {
namespace {

using testsupport::ChannelPeer;
using testsupport::UniqueChannelKind;

TEST(ChannelPeer, Serve) {
  testsupport::ServeChannelPeerIfAsked();
}

TEST(LocalChannel, AnOtherProcessAnswersItsChannel) {
  const std::string kind = UniqueChannelKind("echo");
  ChannelPeer peer(kind, "ostrel");
  ASSERT_EQ(ListLocalChannels(kind), std::vector<std::string>{peer.Name()});
  EXPECT_EQ(SendLocalText(peer.Name(), "cmd=locate;param=\"fn=a;b\"", 5000),
            "got:cmd=locate;param=\"fn=a;b\"");
  const std::string big(100000, '\xB0');
  EXPECT_EQ(SendLocalText(peer.Name(), big, 5000), "got:" + big);
  EXPECT_EQ(SendLocalText(peer.Name(), "", 5000), "got:");
  // An answer that does not come in time is none.
  EXPECT_EQ(SendLocalText(peer.Name(), "hang", 200), std::nullopt);
}

TEST(LocalChannel, OnlyTheOwnerCanReachTheChannels) {
  const std::string folder = ChannelFolder();
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST(LocalChannel, NamesThatLeaveTheFolderAreRefused) {
  for (const char *name : {"../x.1", "a/b.1", "ostrel", "ostrel.", "ostrel.1x", ".1", "a b.1"})
    EXPECT_EQ(SendLocalText(name, "who", 100), std::nullopt) << name;
  EXPECT_THROW(TLocalChannel("../up", [](const std::string &) { return std::string(); }),
               rtl::Exception);
  // Nobody listening: no answer, at once.
  EXPECT_EQ(SendLocalText(UniqueChannelKind("none") + ".1", "who", 2000), std::nullopt);
}

TEST(LocalChannel, OwnChannelIsNotListed) {
  int argc = 1;
  char name[] = "channel-test";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const std::string kind = UniqueChannelKind("own");
  TLocalChannel channel(kind, [](const std::string &) { return std::string("me"); });
  EXPECT_EQ(channel.Name(), kind + "." + std::to_string(getpid()));
  EXPECT_TRUE(ListLocalChannels(kind).empty());
}

} // namespace
} // namespace win
