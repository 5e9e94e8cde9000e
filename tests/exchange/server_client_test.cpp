/*
 * Checks the exchange server client in two stages. The first tests feed TServerResult and the url
 * and period helpers from memory, with no server involved. The rest run a fresh TRpServer per test
 * against one shared server double, and judge each call by its result, by the exception text it
 * raises and by the request log the double returns for "_log". Control pages such as "_reset" and
 * "_package" and the Mode switches set up what the double answers next, so they have to come
 * before the client call they are meant to affect.
 */
#include "exchange/net/server_client.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/text/string_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "tests/exchange/server_double.h"
#include "tests/support/temp_dir.h"

namespace {

using exchange::net::TRpServer;
using exchange::net::TServerResult;

// Turns a parse into a comparable string: the message of the rtl::Exception it raised, or an empty
// string when the reply was accepted. An exception of another type is not caught and fails the
// test by itself.
std::string ParseFailure(const std::string &reply) {
  rtl::TMemoryStream stream(reply);
  TServerResult result;
  try {
    result.Parse(stream);
  } catch (const rtl::Exception &e) {
    return e.Message;
  }
  return "";
}

TEST(ServerReply, HeadElementsAreReadLineByLineUpToDetail) {
  // The input mixes \n, \r\n and blank lines between elements on purpose. The message loses its
  // last line break and has its inner ones unified to \r\n, while the option keeps a closing \r\n
  // after its line. The unknown element "other" is passed over without disturbing the option that
  // follows it.
  rtl::TMemoryStream stream(
      std::string("\n<result>\r\nOK\r\n</result>\n\r\n<message>\ntwo\r\nlines\n</message>\n"
                  "<other>\nskipped\n</other>\n<option>\nformat=zip\n</option>\n<detail>\r\n"
                  "PAYLOAD"));
  TServerResult result;
  result.Parse(stream);
  EXPECT_TRUE(result.IsOk());
  EXPECT_EQ(result.GetMessage(), "two\r\nlines");
  EXPECT_EQ(result.GetOption(), "format=zip\r\n");
  EXPECT_TRUE(result.IsZipPayload());
  // Eight bytes are asked for and seven arrive, which shows that Parse stops right behind the line
  // break of the detail tag and leaves the payload unread. The zeroed eighth byte ends the string
  // for EXPECT_STREQ.
  char rest[8] = {};
  EXPECT_EQ(stream.Read(rest, 8), 7);
  EXPECT_STREQ(rest, "PAYLOAD");

  // A value on the same line as its tags does not count as a result, even with a detail line after
  // it, and an element left open runs into the end of the stream. Both end in the same message.
  EXPECT_EQ(ParseFailure("<result>OK</result>\n<detail>\n"), "Eof");
  EXPECT_EQ(ParseFailure("<result>\nOK\n"), "Eof");
  EXPECT_EQ(ParseFailure("<HTML>"), "Eof"); // six bytes are never a page
  const std::string page =
      ParseFailure("<html><body><h1>Error</h1>  <p>at\nline 3</p></body></html>");
  EXPECT_EQ(page, "服务器返回错误页面!\r\nError at line 3");
}

TEST(ServerReply, BaseUrlAndPeriodCodesAreNormalised) {
  const struct {
    const char *url;
    bool ssl;
    const char *base;
  } cases[] = {
      {"host/app", true, "https://host:443/app/"},
      {"host/app", false, "http://host/app/"},
      {"host:8080/app", true, "https://host:8080/app/"},
      {"http://host/", true, "http://host:443/"},
      {"", false, "/"},
  };
  for (const auto &c : cases) {
    TRpServer server;
    server.SetSsl(c.ssl);
    server.SetUrl(c.url);
    EXPECT_EQ(server.GetBaseUrl(), c.base) << c.url;
  }
  // Period codes have a fixed width of eight characters: "2024" is filled up with four dashes, and
  // the nine characters of "202401011" are cut to the first eight.
  EXPECT_EQ(exchange::net::ServerBbq("2024"), "2024----");
  EXPECT_EQ(exchange::net::ServerBbq("202401011"), "20240101");
}

// Gives each test its own client but a common double, so login state and client fields never carry
// over, whereas anything stored in the double would without the reset in SetUp.
class ServerClientTest : public ::testing::Test {
protected:
  static testsupport::ServerDouble &Double() {
    // Built on first use and kept until the program ends, so the tests in this fixture all talk to
    // the same instance.
    static testsupport::ServerDouble server;
    return server;
  }
  void SetUp() override {
    Double().Ask("_reset");
    server_.SetUrl(Double().Url());
  }

  TRpServer server_;
};

TEST_F(ServerClientTest, LoginPostsTheAccountAndReadsTheLoginInformation) {
  // A refused login raises the server's message instead of returning false, and leaves LoggedIn
  // unset. The same client object can then log in with the right password.
  EXPECT_EQ(testsupport::FailureText([&] { server_.LoginTask("T1", "u1", "wrong", ""); }),
            "用户名或密码错误!");
  EXPECT_FALSE(server_.LoggedIn);
  ASSERT_TRUE(server_.LoginTask("T1", "u1", "pw1", ""));
  EXPECT_TRUE(server_.LoggedIn);
  EXPECT_EQ(server_.LoginId, "u1");
  EXPECT_TRUE(server_.IsUser());
  EXPECT_EQ(server_.TaskId, "T1");
  EXPECT_EQ(server_.CurUnitId, "110000");
  EXPECT_EQ(server_.UserName, "张三");
  EXPECT_EQ(server_.LoginInfo->ValueOf("title"), "局长");
  const std::string log = Double().Ask("_log");
  // The empty query shows that the account travels in the request body and not in the url.
  EXPECT_NE(log.find("\"method\": \"POST\", \"page\": \"client/logintask.jsp\", \"query\": \"\""),
            std::string::npos)
      << log;
  server_.Logout();
  EXPECT_FALSE(server_.LoggedIn);
  // Clearing the local flag is not enough: the logout page must have been requested as well.
  EXPECT_NE(Double().Ask("_log").find("client/loginout.jsp"), std::string::npos);
}

TEST_F(ServerClientTest, ALoginWithoutAnIdFails) {
  // The double answers the login information of an unknown session without an id.
  server_.Session().SetCookie("SID", "none");
  EXPECT_THAT(testsupport::FailureText([&] { server_.GetLoginInfo(); }),
              ::testing::StartsWith("登陆失败！无法获得用户登陆信息"));
}

TEST_F(ServerClientTest, ListingsReadTheirBlocksAndLines) {
  const auto tasks = server_.ListTasks("G1", "", true, "molv");
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].caption, "月报");
  EXPECT_EQ(tasks[0].majorVersion, "2");
  EXPECT_EQ(tasks[0].BbqType, 3);
  EXPECT_TRUE(tasks[0].outofdate);
  EXPECT_FALSE(tasks[0].canUploadSub); // only "true" exactly
  EXPECT_EQ(tasks[1].BbqType, 0);
  // The found task is returned through an optional pointer, so nullptr is accepted when only the
  // answer matters.
  exchange::net::TServerTaskInfo found;
  EXPECT_TRUE(server_.LookupTask("{A}", "2", "", false, &found));
  EXPECT_EQ(found.id, "T1");
  EXPECT_FALSE(server_.LookupTask("{NONE}", "2", "", true, nullptr));
  // Neither the listing nor the lookups above leave their tasks in the client's own list.
  EXPECT_TRUE(server_.Tasks().empty());

  const auto &groups = server_.GetTaskGroups(false, false);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].description, "a\tbA");
  EXPECT_TRUE(groups[0].tasklevel);
  EXPECT_EQ(server_.ListBbqs("T1", "", ""), (std::vector<std::string>{"2024----", "2025----"}));
}

// Each request inflates its reply no further than what it can hold: a
// list of periods stops past an answer's bound, which a listing of tasks
// passes up to its own.
TEST_F(ServerClientTest, EachReplyInflatesOnlyAsFarAsItsRequestCanSensiblyReturn) {
  Double().Mode("deflate", "1");
  // The padding alone is as large as the bound for an answer, so the reply's real content pushes
  // it over. The task listing below gets the same padding and still succeeds, because its bound is
  // larger.
  Double().Mode("pad", std::to_string(TRpServer::kAnswerReplyBytes));
  EXPECT_THAT(testsupport::FailureText([&] { server_.ListBbqs("T1", "", ""); }),
              ::testing::StartsWith("数据解压后超过允许的大小!"));
  EXPECT_EQ(server_.ListTasks("G1", "", true, "molv").size(), 2u);
  Double().Mode("pad", std::to_string(TRpServer::kListingReplyBytes));
  EXPECT_THAT(testsupport::FailureText([&] { server_.ListTasks("G1", "", true, "molv"); }),
              ::testing::StartsWith("数据解压后超过允许的大小!"));
  // The session's own bound, a package's, stays for what follows.
  EXPECT_EQ(server_.Session().MaxInflatedSize, exchange::net::THttpSession::kMaxPackageReplyBytes);
  // The periods come back once the reply is small again.
  Double().Mode("pad", "");
  EXPECT_EQ(server_.ListBbqs("T1", "", ""), (std::vector<std::string>{"2024----", "2025----"}));
  Double().Mode("deflate", "");
}

TEST_F(ServerClientTest, FilesArriveWholeInflatedOrWithAStatus) {
  testsupport::TempDir dir;
  const std::string codes = dir.file("codes/hy.txt");
  // Paths handed to the client go through fs::FromNative, while the test's own file helpers take
  // the native form.
  server_.RequestCodes("client/listcodes.do", fs::FromNative(codes), "u1", "pw1", "list", "行业",
                       true, true, "", false, true);
  EXPECT_EQ(testsupport::ReadFileBytes(codes), "code=行业\r\n01=农业\r\n");
  EXPECT_NE(Double().Ask("_log").find(
                "\"method\": \"POST\", \"page\": \"client/listcodes.do\", \"query\": \"\""),
            std::string::npos);

  common::TStringMap fields("\r\n", "=");
  fields.SetValue("a", "1");
  std::string status, text, message;
  // RequestText reports a refusal through status, whose first word is FAIL, EXCEPTION or OK, and
  // does not throw for it.
  server_.RequestText("client/nopage.do", fields, status, text, message);
  EXPECT_THAT(status, ::testing::StartsWith("FAIL 无法访问url:client/nopage.do,HTTP ERROR:404"));
  server_.RequestText("client/uploaddata.do?act=query", fields, status, text, message);
  // The url quoted in the status has lost the "?act=query" that was requested.
  EXPECT_EQ(status, "EXCEPTION url=client/uploaddata.do\r\nmsg=no job\r\ndetail=");
  server_.RequestText("client/listbbq.jsp", fields, status, text, message);
  EXPECT_EQ(status, "OK 成功下载!");
  // The text comes back untouched: the leading blank, the empty line, the mixed line breaks and
  // the tab are all kept, where ListBbqs returns just the two codes.
  EXPECT_EQ(text, " 2024----\r\n\r\n2025----\n\t\n");
  Double().Mode("html", "1");
  // An HTML error page is the exception to reporting by status: here the call throws.
  EXPECT_THAT(testsupport::FailureText([&] {
                server_.RequestText("client/listbbq.jsp", fields, status, text, message);
              }),
              ::testing::StartsWith("服务器返回错误页面!"));
}

TEST_F(ServerClientTest, UnitsPublishingAndTaskFilesUseTheirPages) {
  exchange::net::TServerUserInfo unit;
  EXPECT_TRUE(server_.ListUsers("110000", "0", unit));
  EXPECT_EQ(unit.slots[1], "单位");
  EXPECT_EQ(unit.slots[3], "3"); // column 3 goes to slot 4, column 4 to slot 3
  EXPECT_EQ(unit.slots[2], "0");
  EXPECT_EQ(unit.slots[4], "6");

  // The login fields are public, so the test switches roles without logging in. For "admin" the
  // list is empty and the log shows that its page was not even requested.
  server_.LoginKind = "admin";
  EXPECT_TRUE(server_.ListUnitsOfUser("G1", "T1").empty());
  EXPECT_EQ(Double().Ask("_log").find("listbbhofuser"), std::string::npos);
  server_.LoginKind = "9";
  server_.LoginId = "990000";
  // With this kind the list holds a single unit made from the login itself: slot 0 is LoginId and
  // slot 2 is LoginKind.
  const auto own = server_.ListUnitsOfUser("G1", "T1");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].unit.slots[0], "990000");
  EXPECT_EQ(own[0].unit.slots[2], "9");
  server_.LoginKind = "user";
  const auto units = server_.ListUnitsOfUser("G1", "T1");
  ASSERT_EQ(units.size(), 2u);
  EXPECT_TRUE(units[0].readOnly);
  EXPECT_FALSE(units[1].readOnly);
  EXPECT_EQ(units[1].unit.slots[3], "津");

  testsupport::TempDir dir;
  EXPECT_EQ(testsupport::FailureText([&] { server_.UploadDocs("T1", "2024", true, {}, "", ""); }),
            "没有可以发布的文档");
  testsupport::WriteFileBytes(dir.file("task.wsk"), "TASKPACKAGE");
  common::TStringMap extra("\r\n", "=");
  // The extras are added as b, then a, but are expected as a, then b, behind the fields that
  // PublishTask writes itself. The 11 checked below is the byte length of "TASKPACKAGE".
  extra.SetValue("b", "2");
  extra.SetValue("a", "1");
  server_.PublishTask(extra, "G1", true, false, false, "", fs::FromNative(dir.file("task.wsk")));
  const std::string log = Double().Ask("_log");
  EXPECT_NE(log.find("\"group\": \"G1\", \"renameData\": \"true\", \"a\": \"1\", \"b\": \"2\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"files\": {\"package\": 11}"), std::string::npos);

  // A separate session stores the package in the double, so the client under test only downloads
  // it. The system proxy is switched off so that the machine's proxy settings cannot divert the
  // request.
  exchange::net::THttpSession publish;
  publish.UseSystemProxy = false;
  publish.Request().AddFile("fn", fs::FromNative(dir.file("task.wsk")));
  publish.GetText(Double().Url() + "_package");
  std::string option;
  server_.DownloadTask("T1", fs::FromNative(dir.file("got.wsk")), "molv", "", &option);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("got.wsk")), "TASKPACKAGE");
  EXPECT_EQ(option, "version=2\r\n");
}

TEST_F(ServerClientTest, GroupsAndDocumentGroupsUseTheirPagesAndReplies) {
  // The query carries percent-encoded GBK bytes, two for each Chinese character: 财 becomes %B2%C6,
  // and the tab becomes %09. The group map in the log shows the text and the tab restored on the
  // other side.
  EXPECT_TRUE(server_.CreateGroup("财政", "年报\t说明"));
  EXPECT_EQ(testsupport::FailureText([&] { server_.CreateGroup("财政", ""); }), "组[财政]已存在");
  EXPECT_EQ(testsupport::FailureText([&] { server_.CreateGroup("", "x"); }), "组名不能为空");
  std::string log = Double().Ask("_log");
  EXPECT_NE(log.find("\"page\": \"client/creategroup.jsp\", \"query\": "
                     "\"caption=%B2%C6%D5%FE&description=%C4%EA%B1%A8%09%CB%B5%C3%F7\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"groups\": {\"财政\": \"年报\\t说明\"}"), std::string::npos) << log;

  // A description's escapes are undone as the one-line escape does; one that is
  // no escape stays as written instead of ending the listing.
  const std::pair<std::string, std::string> descriptions[] = {
      {"\\uZZ", "\\uZZ"}, {"a\\u4", "a\\u4"}, {"\\q\\u41", "\\qA"}, {"x\\", "x\\"}};
  for (const auto &[sent, shown] : descriptions)
    ASSERT_TRUE(server_.CreateGroup("组" + sent, sent));
  const auto &listed = server_.GetTaskGroups(true, false);
  for (const auto &[sent, shown] : descriptions) {
    // Searching by caption keeps the test independent of the listing's order and of other groups
    // in it. It also shows that captions keep their backslashes, since the raw text must match
    // while the description is decoded.
    const auto group = std::find_if(listed.begin(), listed.end(),
                                    [&](const auto &g) { return g.caption == "组" + sent; });
    ASSERT_NE(group, listed.end()) << sent;
    EXPECT_EQ(group->description, shown) << sent;
  }

  const auto docs = server_.ListDocGroups("T1", "2024----");
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].name, "D1");
  EXPECT_EQ(docs[0].caption, "通知");
  EXPECT_EQ(docs[1].name, "2024----");
  EXPECT_EQ(docs[1].caption, "");
  EXPECT_NE(Double().Ask("_log").find("\"taskid\": \"T1\", \"bbq\": \"2024----\", "
                                      "\"listwhat\": \"group\""),
            std::string::npos);
  // A reply that never reaches its payload lists nothing.
  EXPECT_TRUE(server_.ListDocGroups("NONE", "").empty());
}

TEST_F(ServerClientTest, DocumentsTravelAsFilePartsNamedByTheirFiles) {
  testsupport::TempDir dir;
  // A document with a Chinese name: its part is named by the file's own (GBK) name.
  const std::string note = fs::FromNative(dir.path().string()) + "\\说明.txt";
  // The name was built in the client's path form, with a backslash, so it needs fs::ToNative
  // before the test can write the file.
  testsupport::WriteFileBytes(fs::ToNative(note), "12345");
  testsupport::WriteFileBytes(dir.file("b.doc"), testsupport::PatternBytes(7000));
  const std::vector<std::string> files{note, fs::FromNative(dir.file("b.doc"))};
  // Both optional values are given here, so docgroup and password appear among the fields. The
  // later upload passes them empty, and its logged fields end after overwrite.
  server_.UploadDocs("T1", "2024----", false, files, "pw", "D1");
  std::string log = Double().Ask("_log");
  EXPECT_NE(log.find("\"method\": \"POST\", \"page\": \"client/uploaddoc.jsp\", \"query\": \"\", "
                     "\"fields\": {\"taskid\": \"T1\", \"bbq\": \"2024----\", \"overwrite\": "
                     "\"false\", \"docgroup\": \"D1\", \"password\": \"pw\"}, "
                     "\"files\": {\"说明.txt\": 5, \"b.doc\": 7000}"),
            std::string::npos)
      << log;
  // Stored documents are keyed by task, period and file name, so the Chinese name has to survive
  // the upload intact.
  EXPECT_NE(log.find("\"T1/2024----/说明.txt\": \"827ccb0eea8a706c4c34a16891f84e7b\""),
            std::string::npos)
      << log;

  // The server keeps a document unless told to overwrite it.
  EXPECT_EQ(
      testsupport::FailureText([&] { server_.UploadDocs("T1", "2024----", false, files, "", ""); }),
      "文档说明.txt已存在");
  testsupport::WriteFileBytes(fs::ToNative(note), "abc");
  server_.UploadDocs("T1", "2024----", true, {files[0]}, "", "");
  log = Double().Ask("_log");
  EXPECT_NE(log.find("\"fields\": {\"taskid\": \"T1\", \"bbq\": \"2024----\", \"overwrite\": "
                     "\"true\"}, \"files\": {\"说明.txt\": 3}"),
            std::string::npos)
      << log;

  // A file that cannot be read sends nothing and leaves no field behind for the next request.
  const auto uploads = [] {
    const std::string text = Double().Ask("_log");
    std::size_t n = 0;
    for (auto at = text.find("client/uploaddoc.jsp"); at != std::string::npos;
         at = text.find("client/uploaddoc.jsp", at + 1))
      ++n;
    return n;
  };
  // Earlier uploads of this test are already in the log, so finding the page there would prove
  // nothing. Only an unchanged count shows that the failed upload sent no request.
  const auto before = uploads();
  EXPECT_NE(testsupport::FailureText([&] {
              server_.UploadDocs("T1", "2024----", true, {fs::FromNative(dir.file("gone.doc"))}, "",
                                 "");
            }),
            "(no failure)");
  EXPECT_EQ(uploads(), before);
  // Fields left over from the failed upload would show up in this request. The expected query is
  // matched from its start to its closing quote, and also shows that an empty description is still
  // sent.
  server_.CreateGroup("G9", "");
  EXPECT_NE(Double().Ask("_log").find("\"query\": \"caption=G9&description=\""), std::string::npos);
}

TEST_F(ServerClientTest, DataDownloadsWriteTheWholePackageOrLeaveTheTarget) {
  testsupport::TempDir dir;
  exchange::net::THttpSession publish;
  publish.UseSystemProxy = false;
  testsupport::WriteFileBytes(dir.file("pkg.zip"), testsupport::PatternBytes(300));
  struct Case {
    const char *name;
    const char *taskid;
    bool package;
    std::string failure;
  };
  // The text "(no failure)" is what FailureText gives when nothing was thrown, so it also marks
  // the case whose target must be replaced.
  const Case cases[] = {
      {"empty payload", "T1", false, "failed to download data!"},
      {"refused", "NOTASK", true, "任务不存在"},
      {"whole package", "T1", true, "(no failure)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting for each case keeps it from leaning on what an earlier one left in the double.
    Double().Ask("_reset");
    if (c.package) {
      publish.Request().AddFile("fn", fs::FromNative(dir.file("pkg.zip")));
      publish.GetText(Double().Url() + "_package");
    }
    const std::string target = dir.file("out/data.zip");
    // The old content is longer than the 300-byte package. A download that wrote over it without
    // shortening the file would leave 200 old bytes behind, and a failed one must leave all 500.
    testsupport::WriteFileBytes(target, std::string(500, 'O'));
    exchange::net::TDownLoadDataParam param;
    param.taskid = c.taskid;
    param.bbq = "2024";
    param.targetFile = fs::FromNative(target);
    EXPECT_EQ(testsupport::FailureText([&] { server_.DownloadData(param); }), c.failure);
    EXPECT_EQ(testsupport::ReadFileBytes(target),
              c.failure == "(no failure)" ? testsupport::PatternBytes(300) : std::string(500, 'O'));
  }
  const std::string log = Double().Ask("_log");
  // The period is sent in its padded form, and unset values still go out as empty fields. There is
  // no datasetname or fromreports, because the parameters left them empty.
  EXPECT_NE(
      log.find(
          "\"fields\": {\"taskid\": \"T1\", \"bbq\": \"2024----\", \"zip\": \"false\", "
          "\"clienttype\": \"corvane\", \"date\": \"\", \"downloadtype\": \"\", \"userid\": \"\", "
          "\"btype\": \"\", \"includeself\": \"false\", \"recursive\": \"false\", "
          "\"includeUnsubmitBbh\": \"false\", \"client\": \"\", \"users\": \"\"}"),
      std::string::npos)
      << log;

  // Runs without a reset, so the package published by the last case is still there to download; an
  // empty payload would throw and fail the test. Once set, datasetname appears between client and
  // users, and fromreports comes last.
  exchange::net::TDownLoadDataParam named;
  named.taskid = "T1";
  named.bbq = "2024";
  named.datasetname = "DS";
  named.reports = "R1";
  named.targetFile = fs::FromNative(dir.file("named.zip"));
  server_.DownloadData(named);
  EXPECT_NE(Double().Ask("_log").find("client=&datasetname=DS&users=&fromreports=R1\""),
            std::string::npos);
}

} // namespace
