/*
 * Checks the HTTP layer from form encoding up to whole requests, which go to a local ServerDouble
 * over real sockets. Tests set the double's behaviour with Mode(), send a request through a
 * THttpSession, then compare the reply, the failure text or the request log the double returns.
 * Sessions turn the system proxy off so that the machine's own settings cannot change the route.
 * The curl library name, the options and the secret store path are shared by the whole process, so
 * tests that change them put them back.
 */
#include "exchange/net/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "exchange/net/proxy_settings.h"
#include "exchange/net/server_client.h"
#include "platform/fs/path.h"
#include "platform/net/curl_library.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "tests/exchange/server_double.h"
#include "tests/support/temp_dir.h"

namespace {

using exchange::net::THtmlForm;
using exchange::net::THttpSession;

TEST(HttpForm, ValuesAreEncodedByteByByteAndPagesJoinTheBase) {
  using exchange::net::JoinUrl;
  using exchange::net::UrlEncodeValue;
  // Only letters and digits pass unchanged and a space becomes "+". Even the marks that URLs
  // usually leave alone, "-", ".", "_" and "~", are escaped.
  EXPECT_EQ(UrlEncodeValue("a b-._~09AZaz"), "a+b%2D%2E%5F%7E09AZaz");
  EXPECT_EQ(UrlEncodeValue("中"), "%D6%D0"); // GBK bytes
  // Joining yields exactly one slash whether or not the base ends in one or the page starts with
  // one. An empty base leaves the page as it is, and a page with its own scheme replaces the base.
  const struct {
    const char *base, *page, *joined;
  } cases[] = {
      {"http://h/x", "/p.jsp", "http://h/x/p.jsp"},
      {"http://h/x/", "p.jsp", "http://h/x/p.jsp"},
      {"", "/p.jsp", "/p.jsp"},
      {"http://h/", "https://other/q", "https://other/q"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(JoinUrl(c.base, c.page), c.joined) << c.base << " + " << c.page;
}

TEST(HttpForm, MethodFollowsFilePartsAndTheQueryLength) {
  THtmlForm form;
  form.AddField("a", "1");
  form.AddField("b", "x y");
  EXPECT_EQ(form.EncodeFields(), "a=1&b=x+y");
  EXPECT_EQ(form.GetMethod(), "get");
  // The encoded text grows from 9 to 315 bytes (9, then "&long=" and 300 letters), which is too
  // long for a query.
  form.AddField("long", std::string(300, 'v'));
  EXPECT_EQ(form.GetMethod(), "post");
  // Without the long field, only the file part can be the reason for "post" below.
  form.Clear();
  testsupport::TempDir dir;
  // The length is given because the content starts with a zero byte; a plain literal would end
  // there and the file would be empty.
  testsupport::WriteFileBytes(dir.file("p.bin"), std::string("\0\1raw", 5));
  form.AddField("n", "值");
  form.AddFile("fn", fs::FromNative(dir.file("p.bin")));
  EXPECT_EQ(form.GetMethod(), "post");
  rtl::TMemoryStream body;
  // The boundary is written just as passed, with no dashes put in front; only the closing line
  // adds two behind it. Values are not percent-encoded here, unlike in a query.
  form.WriteMultipart("--B", body);
  EXPECT_EQ(body.DataString(),
            std::string("--B\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n值\r\n"
                        "--B\r\nContent-Disposition: form-data; name=\"fn\"; filename=\"p.bin\"\r\n"
                        "Content-Type: application/octor-stream\r\n\r\n") +
                std::string("\0\1raw", 5) + "\r\n--B--\r\n");
}

// One double serves all tests of this fixture, started on first use and kept until the process
// ends. SetUp() resets it so modes and log entries do not leak from one test to the next, while
// each test has a fresh session.
class HttpSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    double_.Ask("_reset");
    session_.UseSystemProxy = false;
  }
  std::string Log() { return double_.Ask("_log"); }

  static testsupport::ServerDouble &Double() {
    static testsupport::ServerDouble server;
    return server;
  }
  testsupport::ServerDouble &double_ = Double();
  THttpSession session_;
};

TEST_F(HttpSessionTest, FormsTravelAsQueryUrlencodedBodyOrMultipart) {
  session_.Request().AddField("a", "1");
  session_.Request().AddField("who", "张三");
  // The URL already has a query, so the form's fields are appended after x=1 with "&" and not with
  // a second "?".
  EXPECT_EQ(session_.GetText(double_.Url() + "client/test.jsp?x=1"), "ok");
  std::string log = Log();
  EXPECT_NE(log.find("\"method\": \"GET\", \"page\": \"client/test.jsp\", \"query\": "
                     "\"x=1&a=1&who=%D5%C5%C8%FD\""),
            std::string::npos)
      << log;
  EXPECT_NE(
      log.find(
          "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; Assistant 1.0.2.4; Cadwick client)"),
      std::string::npos);

  // Long enough to turn the request into a urlencoded POST; the file part added further down makes
  // the third request multipart.
  session_.Request().AddField("long", std::string(301, 'v'));
  session_.GetText(double_.Url() + "client/test.jsp");
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("pkg.wdt"), std::string(10000, 'p'));
  session_.Request().AddField("a", "1");
  session_.Request().AddFile("fn", fs::FromNative(dir.file("pkg.wdt")));
  std::vector<std::int64_t> progress;
  session_.OnProgress = [&](std::int64_t done, std::int64_t) { progress.push_back(done); };
  session_.GetText(double_.Url() + "client/test.jsp");
  log = Log();
  EXPECT_NE(log.find("\"ctype\": \"application/x-www-form-urlencoded; charset=GBK\""),
            std::string::npos)
      << log;
  EXPECT_NE(
      log.find("\"files\": {\"fn\": 10000}, \"ctype\": \"multipart/form-data; boundary=--------"),
      std::string::npos)
      << log;
  // 10000 bytes need at least two pieces, for example 6144 and the rest. The size is asserted
  // first because front() on an empty vector is undefined.
  ASSERT_GE(progress.size(), 2u); // the body goes in pieces of at most 6144 bytes
  EXPECT_LE(progress.front(), 6144);
  // A request empties the form, which is why field "a" could be added anew for the upload without
  // the earlier fields travelling along.
  EXPECT_TRUE(session_.Request().Form().Elements().empty());
}

TEST_F(HttpSessionTest, RepliesAreInflatedLengthsFallBackAndGzipIsRefused) {
  // Each mode is switched off before the next is tried, so every reply differs from the plain "ok"
  // in one way only.
  double_.Mode("deflate", "1");
  EXPECT_EQ(session_.GetText(double_.Url() + "client/test.jsp"), "ok");
  // A text page inflates no further than a page may be long, whatever the
  // session allows a package.
  double_.Mode("pad", std::to_string(exchange::net::THttpSession::kMaxTextReplyBytes));
  EXPECT_THAT(
      testsupport::FailureText([&] { session_.GetText(double_.Url() + "client/test.jsp"); }),
      ::testing::StartsWith("数据解压后超过允许的大小!"));
  // The tighter limit for text applies to that one request; the session's own limit is unchanged
  // even after the failure.
  EXPECT_EQ(session_.MaxInflatedSize, exchange::net::THttpSession::kMaxPackageReplyBytes);
  double_.Mode("pad", "");
  double_.Mode("deflate", "");
  double_.Mode("datalength", "1");
  session_.GetText(double_.Url() + "client/test.jsp");
  // Two is the length of the body "ok".
  EXPECT_EQ(session_.ContentLength, 2);
  double_.Mode("datalength", "");
  double_.Mode("gzip", "1");
  EXPECT_THAT(
      testsupport::FailureText([&] { session_.GetText(double_.Url() + "client/test.jsp"); }),
      ::testing::StartsWith("不支持gzip类容"));
  EXPECT_FALSE(session_.Busy());
}

TEST_F(HttpSessionTest, FailuresNameHostPortAndUrlWithoutItsQuery) {
  double_.Mode("status500", "1");
  // The secret is placed both in the form and in the URL's query. The exact comparison below
  // proves that neither reaches the message.
  session_.Request().AddField("pw", "secret");
  const std::string text =
      testsupport::FailureText([&] { session_.GetText(double_.Url() + "client/test.jsp?pw=x"); });
  EXPECT_EQ(text, "HTTP ERROR:500  Internal Server Error\r\nHOST:127.0.0.1;PORT:" +
                      std::to_string(double_.Port()) + ";URL:" + double_.Url() + "client/test.jsp");
  EXPECT_THAT(testsupport::FailureText([&] { session_.GetText("ftp://127.0.0.1/x"); }),
              ::testing::StartsWith("Invalid protocol"));
  // A URL without a scheme takes the previous request's.
  double_.Mode("status500", "");
  EXPECT_EQ(session_.GetText("127.0.0.1:" + std::to_string(double_.Port()) + "/client/test.jsp"),
            "ok");
}

// libcurl is loaded on the first request; without it the request says what
// is missing, and the same session works once it is there.
TEST_F(HttpSessionTest, WithoutLibcurlARequestSaysWhatIsMissing) {
  // The library name is process-wide. It is restored right after the failing request and before
  // any check, so that later tests find libcurl again whatever the checks say.
  net::UseCurlLibrary("libcurl-absent.so.4");
  const std::string text =
      testsupport::FailureText([&] { session_.GetText(double_.Url() + "client/test.jsp"); });
  net::UseCurlLibrary(net::CurlLibraryFile);
  EXPECT_THAT(text, ::testing::StartsWith("没有找到网络组件libcurl-absent.so.4，无法连接服务器。"));
  EXPECT_FALSE(session_.Busy());
  EXPECT_EQ(session_.GetText(double_.Url() + "client/test.jsp"), "ok");
}

TEST_F(HttpSessionTest, ServerChallengeIsAnsweredThenRefused) {
  double_.Mode("auth401", "u:p");
  int asked = 0;
  // The callback fills user and password through its references, and its result says whether to
  // try again. Returning false ends the request with the server's challenge as the failure, after
  // a single call.
  session_.OnAuthenticate = [&](bool proxy, std::string &user, std::string &password) {
    ++asked;
    EXPECT_FALSE(proxy);
    return false;
  };
  EXPECT_THAT(
      testsupport::FailureText([&] { session_.GetText(double_.Url() + "client/test.jsp"); }),
      ::testing::StartsWith("http服务器验证失败！BASIC"));
  EXPECT_EQ(asked, 1);
  // Supplies the pair the double was told to expect in "u:p", so the request is repeated and
  // succeeds.
  session_.OnAuthenticate = [&](bool, std::string &user, std::string &password) {
    user = "u";
    password = "p";
    return true;
  };
  EXPECT_EQ(session_.GetText(double_.Url() + "client/test.jsp"), "ok");
}

TEST_F(HttpSessionTest, WaitsEndByTimeoutAbortOrBusyRefusal) {
  double_.Mode("never", "30");
  // Must stay well under the time the double holds back its reply, or the request would not end by
  // timeout.
  session_.Timeout = 1000;
  EXPECT_NE(testsupport::FailureText([&] { session_.GetText(double_.Url() + "client/test.jsp"); }),
            "(no failure)");
  EXPECT_FALSE(session_.Busy());

  std::string nested;
  // Raised so that Abort(), not the timeout, ends the second request.
  session_.Timeout = 60000;
  // Runs while the outer request is waiting. The first call tries another request on the same
  // session, which is refused with the running request's URL, test.jsp and not other.jsp; the
  // empty() test keeps later calls from trying again.
  session_.OnWait = [&] {
    if (nested.empty())
      nested =
          testsupport::FailureText([&] { session_.GetText(double_.Url() + "client/other.jsp"); });
    session_.Abort();
  };
  EXPECT_EQ(testsupport::FailureText([&] { session_.GetText(double_.Url() + "client/test.jsp"); }),
            "cancel");
  EXPECT_EQ(nested, "net busy!" + double_.Url() + "client/test.jsp");
  EXPECT_FALSE(session_.Busy());
}

TEST(HttpSession, ADeadServerFails) {
  // The double is started and destroyed in the inner block only to obtain a port on which nothing
  // listens any more.
  int port;
  {
    testsupport::ServerDouble gone;
    port = gone.Port();
  }
  THttpSession session;
  session.UseSystemProxy = false;
  session.Timeout = 2000;
  const std::string text = testsupport::FailureText(
      [&] { session.GetText("http://127.0.0.1:" + std::to_string(port) + "/client/test.jsp"); });
  EXPECT_NE(text, "(no failure)");
  EXPECT_NE(text.find("HOST:127.0.0.1;PORT:" + std::to_string(port)), std::string::npos) << text;
}

TEST(HttpSession, CertificatesAreCheckedAgainstTheConnectionsAuthority) {
  testsupport::TempDir dir;
  const std::string ca = dir.file("ca.pem"), caKey = dir.file("ca.key");
  const std::string key = dir.file("s.key"), csr = dir.file("s.csr"), cert = dir.file("s.pem");
  const std::string ext = dir.file("ext.cnf");
  // The host is addressed by number, so the certificate needs an IP entry for it; the common name
  // alone is not enough for the host check.
  testsupport::WriteFileBytes(ext, "subjectAltName=IP:127.0.0.1\n");
  // Makes a throwaway authority, then a server key with its request, then the certificate signed
  // by that authority. The order matters, as each command reads files of the earlier ones; -nodes
  // leaves the keys without a passphrase, so nothing prompts.
  testsupport::RunCommandOutput(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout " + caKey +
      " -out " + ca + " 2>&1");
  testsupport::RunCommandOutput("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " +
                                key + " -out " + csr + " 2>&1");
  testsupport::RunCommandOutput("openssl x509 -req -in " + csr + " -CA " + ca + " -CAkey " + caKey +
                                " -CAcreateserial -days 2 -extfile " + ext + " -out " + cert +
                                " 2>&1");
  testsupport::ServerDouble secure({"--cert", cert, "--key", key});
  ASSERT_GT(secure.Port(), 0);
  THttpSession session;
  session.UseSystemProxy = false;
  EXPECT_THAT(
      testsupport::FailureText([&] { session.GetText(secure.Url("https") + "client/test.jsp"); }),
      ::testing::StartsWith("证书验证失败!"));
  // The same session that has just refused the certificate accepts it once its authority is named,
  // so the setting takes effect on the next request.
  session.CaFile = ca;
  EXPECT_EQ(session.GetText(secure.Url("https") + "client/test.jsp"), "ok");
  EXPECT_TRUE(session.Secure());
}

TEST(HttpProxy, RequestsGoThroughTheProxyAndItsChallengeNeedsAUser) {
  testsupport::ServerDouble target;
  testsupport::ServerDouble proxy({"--proxy", "--proxy-auth", "pu:pp"});
  THttpSession session;
  session.UseSystemProxy = false;
  // The target is a local host too, and with this on the request would go around the proxy under
  // test.
  session.NoProxyForLocal = false;
  session.SetProxyServer("127.0.0.1");
  session.SetProxyPort(proxy.Port());
  EXPECT_THAT(testsupport::FailureText([&] { session.GetText(target.Url() + "client/test.jsp"); }),
              ::testing::StartsWith("http代理验证失败！验证类型为:BASIC"));
  session.ProxyUser = "pu";
  session.ProxyPassword = "pp";
  EXPECT_EQ(session.GetText(target.Url() + "client/test.jsp"), "ok");
  THttpSession ask;
  ask.UseSystemProxy = false;
  // Asked directly, without a proxy. One forwarded request means the attempt refused for lack of a
  // user was not passed on.
  EXPECT_EQ(ask.GetText(proxy.Url() + "count"), "{\"forwarded\": 1}");
  // Going direct to a local host when asked to.
  session.NoProxyForLocal = true;
  EXPECT_EQ(session.GetText(target.Url() + "client/test.jsp"), "ok");
  // Still 1: the request before it succeeded without going through the proxy.
  EXPECT_EQ(ask.GetText(proxy.Url() + "count"), "{\"forwarded\": 1}");
}

TEST(HttpProxy, SettingsComeFromOptionsAndThePasswordMovesToTheSecretStore) {
  testsupport::TempDir dir;
  common::system::SetSecretStorePath(dir.file("secrets"));
  auto &options = common::system::GetOptionConfig();
  options.SetValue("proxy.isuseproxy", "TRUE");
  options.SetValue("proxy.proxyserver", "127.0.0.1");
  // Letters "o" in place of zeros make this no number, so the port falls back to 80, as checked
  // below.
  options.SetValue("proxy.proxyport", "8o8o");
  options.SetValue("proxy.proxyuser", "pu");
  options.SetValue("proxy.proxypassword", "pp");
  {
    // Building the server is what reads the options and moves the password out of them, so all
    // values are set before this block.
    exchange::net::TRpServer server;
    EXPECT_EQ(server.Session().ProxyServer(), "127.0.0.1");
    EXPECT_EQ(server.Session().ProxyPort(), 80); // not a number
    EXPECT_EQ(server.Session().ProxyPassword, "pp");
    EXPECT_FALSE(server.Session().UseSystemProxy);
  }
  EXPECT_FALSE(options.HasName("proxy.proxypassword"));
  EXPECT_EQ(common::system::ReadSecret("proxy.proxypassword"), "pp");
  // The word struct is needed because the function stat has the same name as the type.
  struct stat info {};
  ASSERT_EQ(stat(dir.file("secrets").c_str(), &info), 0);
  // The mask leaves just the permission bits: reading and writing for the owner, nothing for group
  // or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  options.SetValue("proxy.isuseproxy", "false");
  // The server name is still in the options and the password in the store, yet with the switch off
  // neither is taken over.
  exchange::net::TRpServer direct;
  EXPECT_EQ(direct.Session().ProxyServer(), "");
  EXPECT_EQ(direct.Session().ProxyPassword, "");
  // The password is not in the list, since the move above has already removed it from the options.
  for (const char *key :
       {"proxy.isuseproxy", "proxy.proxyserver", "proxy.proxyport", "proxy.proxyuser"})
    options.TakeValue(key);
  common::system::SetSecretStorePath("");
}

} // namespace
