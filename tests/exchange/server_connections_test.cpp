/*
 * Checks the list of server connections loaded from a settings file, and the requests that go out
 * through one of them. Tests either write file text into a temporary directory and load a manager
 * from it, or build a connection straight to a collection-server child process shared by the
 * suite. Some state outlives a test: the wait-window and manager-runner hooks and the manager from
 * GetServerConnectionMgr are global, so the tests that touch them reset them at their end.
 */
#include "exchange/net/server_connections.h"

#include <gtest/gtest.h>

#include "common/crypto/des_cipher.h"
#include "exchange/net/server_client.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/string_list.h"
#include "tests/exchange/server_double.h"
#include "tests/support/temp_dir.h"

namespace {

using exchange::net::TServerConnectionMgr;

class ServerConnectionsTest : public ::testing::Test {
protected:
  // The child starts on the first call and then serves later tests in the same process, so server
  // state carries over.
  static testsupport::ServerDouble &Double() {
    static testsupport::ServerDouble server;
    return server;
  }
  // Loopback requests must not go through a proxy named in the environment.
  void SetUp() override { setenv("no_proxy", "127.0.0.1", 1); }
  // Overwrites the same file on each call, so one test can load several texts in turn.
  TServerConnectionMgr Load(const std::string &text) {
    testsupport::WriteFileBytes(dir_.file("serverconnect.sys"), text);
    TServerConnectionMgr manager;
    manager.LoadFromFile(fs::FromNative(dir_.file("serverconnect.sys")));
    return manager;
  }
  testsupport::TempDir dir_;
};

TEST_F(ServerConnectionsTest, TheFileGivesConnectionsTheActiveOneAndRefusesBadPasswords) {
  const std::string hex = common::EncryptToHexText("密码1");
  // The second address is quoted because it holds a semicolon, which otherwise ends a field, and
  // its pw is not hex text, so it cannot be decrypted.
  const std::string lines =
      "\r\nname=a;url=http://h1/;id=u1;pw=" + hex + "\r\nURL=\"http://h;2/\";ID=u2;pw=ZZ\n";
  auto manager = Load("activeconnectionindex=1" + lines);
  ASSERT_EQ(manager.Count(), 2);
  EXPECT_EQ(manager.Items(0)->Password(), "密码1");
  EXPECT_EQ(manager.Items(1)->Name(), "http://h;2/"); // no name: the address
  EXPECT_EQ(manager.Items(1)->Password(), "");
  EXPECT_EQ(manager.Problems(),
            std::vector<std::string>{"连接http://h;2/的密码无法解密,请重新输入密码!"});
  EXPECT_TRUE(manager.IsActive(manager.Items(1)));
  // Indexes count from 0, so with two entries 2 is already past the end.
  for (const char *head :
       {"activeconnectionindex=2", "activeconnectionindex=x", "", "activeconnectionindex=-1"})
    EXPECT_FALSE(Load(head + lines).HasActive()) << head;
  EXPECT_EQ(Load("").Count(), 0);
  manager.Delete(1);
  EXPECT_FALSE(manager.HasActive());
  EXPECT_EQ(manager.IndexOfName("A"), 0);
}

TEST_F(ServerConnectionsTest, TheTestFetchesTestPageAndAFailedOneRunsTheManager) {
  auto live = exchange::net::MakeServerConnection("", Double().Url().substr(7), "u1", "pw1");
  std::string error;
  EXPECT_TRUE(exchange::net::TestServerConnection(*live, error)) << error;
  int shown = 0;
  // Showing adds 1 and the second callback adds 10, so 11 means one call of each.
  exchange::net::SetConnectionWaitWindow(
      [&](const std::string &text) { shown += text == "正在连接服务器......"; },
      [&] { shown += 10; });
  auto manager = Load("activeconnectionindex=0\r\nurl=http://127.0.0.1:1/");
  int managerRuns = 0;
  exchange::net::SetConnectionManagerRunner([&] { ++managerRuns; });
  EXPECT_EQ(manager.ActiveConnection(), manager.Items(0));
  EXPECT_EQ(managerRuns, 1);
  EXPECT_EQ(shown, 11);
  EXPECT_FALSE(manager.Items(0)->Tested);
  live->Tested = true;
  live->SetPassword("other");
  EXPECT_FALSE(live->Tested);
  // The installed lambdas hold references to locals of this test and must go before those do.
  exchange::net::SetConnectionManagerRunner({});
  exchange::net::SetConnectionWaitWindow({}, {});
}

TEST_F(ServerConnectionsTest, CodeGroupsComeFromTheBoundServerAndFailuresAreQuiet) {
  auto connection = exchange::net::MakeServerConnection("c", Double().Url(), "u1", "pw1");
  connection->Tested = true;
  exchange::net::TConnctionRequst request;
  EXPECT_TRUE(request.Bind(connection.get()));
  const std::string target = fs::FromNative(dir_.file("hy.txt"));
  rtl::TStringList names;
  // An old entry shows that listing replaces the content instead of adding to it.
  names.Add("old");
  TServerConnectionMgr &manager = exchange::net::GetServerConnectionMgr();
  manager.SetActive(connection.get());
  manager.Active()->Tested = true;
  request.DownloadCodeGroup("行业", target, "", false, true);
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.file("hy.txt")), "code=行业\r\n01=农业\r\n");
  request.ListCodeGroups(names);
  EXPECT_EQ(names.Text(), "行业\r\n地区\r\n");

  // With nobody answering, the download must also remove the file left by the first one, while the
  // list keeps its names.
  manager.Active()->SetUrl("http://127.0.0.1:1/");
  manager.Active()->Tested = true;
  request.DownloadCodeGroup("行业", target, "", false, true);
  EXPECT_FALSE(fs::FileExists(target));
  request.ListCodeGroups(names);
  EXPECT_EQ(names.Text(), "行业\r\n地区\r\n");
  manager.Clear();
}

} // namespace
