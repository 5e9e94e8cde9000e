/*
 * Checks mail from the text of a message up to full sessions. The message tests build and parse in
 * memory and compare the two ends. The MailServers tests run an SMTP and a POP3 server over one
 * shared mail folder, so a message sent through TSMTP can be fetched again through TPop3. Both
 * clients report a failed session through Failed and LastReply, while a missing library arrives as
 * an exception. The TLS and silent-server tests start what they need themselves.
 */
#include "exchange/transports/mail_client.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/transports/mail_message.h"
#include "platform/net/curl_library.h"
#include "platform/net/mime_library.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/support/temp_dir.h"

namespace exchangetest {
namespace {

using namespace exchange::transports;
namespace fs = std::filesystem;

TEST(MailDate, DatesReadWithTheirOwnWallClockAndTheRestGiveZero) {
  const double expected = rtl::EncodeDateTime(2005, 12, 12, 8, 22, 18, 0);
  // The offset is read past and not applied: +0800, -0500 and GMT all give 08:22:18. The weekday
  // may be missing, and case does not matter.
  for (const char *text : {"Mon, 12 Dec 2005 08:22:18 +0800", "12 Dec 2005 08:22:18 +0800",
                           "Mon, 12 Dec 2005 08:22:18 -0500", "mon, 12 dec 2005 08:22:18 GMT"})
    EXPECT_DOUBLE_EQ(ParseMailDate(text), expected) << text;
  // The third text has the shape of a date but an unknown month and impossible numbers; it too
  // must give 0 and not throw.
  for (const char *text : {"", "yesterday", "Mon, 45 Foo 2005 99:99:99 +0800 and more",
                           "\xff\xfe garbage that is long enough"})
    EXPECT_EQ(ParseMailDate(text), 0) << text;
  EXPECT_EQ(MonthNumber("Dec"), "12");
  EXPECT_EQ(MonthNumber("jan"), "01");
  // The whole word has to match, so a longer one that starts like a month gives nothing.
  EXPECT_EQ(MonthNumber("janv"), "");
}

// A subject comes back whole however long it is and however its bytes fall
// into the header's words (a reader joins neighbouring words' bytes).
TEST(MailMessage, LongSubjectsComeBackWhole) {
  // Mixing one-byte and multi-byte characters shifts where the characters fall against the ends of
  // the encoded words, so some are likely to be cut in two.
  std::string alternating;
  for (int i = 0; i < 30; ++i)
    alternating += "a甲";
  for (const std::string &subject :
       {std::string("数据包*税务局上报数据包*税务局上报数据包*税务局上报数据包*税务局上"),
        std::string("QUILLMARK*月报*") + std::string(70, 'x') + "*完", alternating,
        std::string()}) {
    TMailMessage m;
    m.From = "me@example.org";
    m.To = {"up@example.org"};
    m.Subject = subject;
    const std::string wire = BuildMailMessage(m);
    const TMailMessage back = ParseMailMessage(wire);
    EXPECT_EQ(back.Subject, subject) << wire;
    // A badly folded subject could swallow or split the header lines next to it, and the empty
    // subject is a case of its own.
    EXPECT_EQ(back.From, m.From) << "the other headers stay on their own lines";
  }
}

TEST(MailMessage, GbkTextsAndAttachmentsComeBackAsWritten) {
  TMailMessage m;
  m.From = "me@example.org";
  m.To = {"up@example.org"};
  m.Subject = "QUILLMARK TASK 月报任务";
  m.Text = "这是上级下发的任务。\r\n第二行";
  std::string bytes;
  // Each byte value once, so that an encoding which loses or changes any of them is noticed.
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>(i);
  m.Attachments = {{"月报.QSK", bytes}};
  const std::string wire = BuildMailMessage(m);
  // Read as unsigned char on purpose: where char is signed, bytes from 128 up would be negative
  // and pass the comparison.
  for (unsigned char c : wire)
    ASSERT_LT(c, 128) << "the wire form is 7-bit";
  const TMailMessage back = ParseMailMessage(wire);
  EXPECT_EQ(back.From, m.From);
  EXPECT_EQ(back.Subject, m.Subject);
  EXPECT_EQ(back.Text, m.Text);
  ASSERT_EQ(back.Attachments.size(), 1u);
  EXPECT_EQ(back.Attachments[0].Name, "月报.QSK");
  EXPECT_EQ(back.Attachments[0].Body, bytes);
  // No date was set on the message, so a readable one here shows that BuildMailMessage adds it.
  EXPECT_NE(ParseMailDate(back.DateText), 0);

  // Another mailer's message: a GB2312 subject word, a UTF-8 body.
  const TMailMessage other = ParseMailMessage("From: =?gb2312?B?1cXI/Q==?= <z@example.org>\r\n"
                                              "Subject: =?gb2312?B?1MKxqA==?=\r\n"
                                              "Date: Tue, 1 Nov 2005 8:02:03 -0700\r\n"
                                              "MIME-Version: 1.0\r\n"
                                              "Content-Type: text/plain; charset=utf-8\r\n"
                                              "Content-Transfer-Encoding: 8bit\r\n\r\n"
                                              "\xe6\x9c\x88\xe6\x8a\xa5\r\n");
  // The display name is dropped and the bare address kept.
  EXPECT_EQ(other.From, "z@example.org");
  EXPECT_EQ(other.Subject, "月报");
  // The UTF-8 body ends up in the same encoding as the literals here, with its line end kept.
  EXPECT_EQ(other.Text, "月报\r\n");
  // A day and an hour of one digit are accepted, and the -0700 is again left out of account.
  EXPECT_DOUBLE_EQ(ParseMailDate(other.DateText), rtl::EncodeDateTime(2005, 11, 1, 8, 2, 3, 0));
  EXPECT_TRUE(ParseMailMessage("").Attachments.empty());

  // Encoded control bytes in a subject or an attachment's name are dropped:
  // they would make lines of their own in the load log.
  const TMailMessage forged =
      ParseMailMessage("From: z@example.org\r\n"
                       "Subject: =?GBK?B?1MKxqA0KzrHU7LXE0rvQ0Ac=?=\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: application/octet-stream\r\n"
                       "Content-Disposition: attachment; filename=\"=?GBK?B?YQ0KYi5QQVQ=?=\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n"
                       "eA==\r\n");
  EXPECT_EQ(forged.Subject, "月报伪造的一行");
  ASSERT_EQ(forged.Attachments.size(), 1u);
  EXPECT_EQ(forged.Attachments[0].Name, "ab.PAT");
}

// Starts both servers on the same folder: what the SMTP server takes in, the POP3 server offers.
// The POP3 client is set up but not logged in, so a test can first put mails in the box.
class MailServers : public ::testing::Test {
protected:
  void SetUp() override {
    pop3_ = std::make_unique<ServerProcess>(PythonScript("pop3_server.py", {box_.path()}));
    ASSERT_NE(pop3_->port(), 0) << "dovecot did not start";
    smtp_ = std::make_unique<ServerProcess>(PythonScript("smtp_server.py", {box_.path()}));
    ASSERT_NE(smtp_->port(), 0) << "aiosmtpd did not start";
    pop_.SetHost("127.0.0.1");
    pop_.SetPort(std::to_string(pop3_->port()));
    pop_.SetUser("user");
    pop_.SetPassword("secret");
    pop_.TimeoutSeconds = 10;
  }

  // A mail of `from` to the loopback server.
  void Address(TSMTP &smtp, const char *from) {
    // Leaves the message without body, attachment or login, which is enough for tests about the
    // session itself.
    smtp.Host = "127.0.0.1";
    smtp.Port = smtp_->port();
    smtp.From = from;
    smtp.Recipients = "up@example.org";
    smtp.Subject = "月报";
    smtp.TimeoutSeconds = 10;
  }

  // Destroyed in reverse: the client first, then the servers, and last the folders they work in.
  testsupport::TempDir box_, local_;
  std::unique_ptr<ServerProcess> pop3_, smtp_;
  TPop3 pop_;
};

TEST_F(MailServers, AGbkAttachmentIsSentFetchedDecodedAndDeleted) {
  // Another mail with a date nobody can read lies in the box already.
  testsupport::WriteFileBytes(box_.path() / "Maildir" / "new" / "1.old",
                              "From: x@example.org\r\nDate: the day after\r\n"
                              "Subject: old\r\n\r\nold\r\n");
  // Opened to all, so that the POP3 server can handle the file even if it runs under another
  // account.
  fs::permissions(box_.path() / "Maildir" / "new" / "1.old", fs::perms::all);
  std::string package;
  for (int i = 0; i < 100000; ++i)
    package += static_cast<char>(i * 31 + 7);
  testsupport::WriteFileBytes(local_.path() / "pkg.bin", package);

  TSMTP smtp;
  smtp.Host = "127.0.0.1";
  smtp.Port = smtp_->port();
  smtp.From = "me@example.org";
  // The comma at the end leaves an empty recipient, which must not make the send fail.
  smtp.Recipients = "up@example.org,other@example.org,";
  smtp.Subject = "QUILLMARK TASK 月报";
  smtp.Body = "这是上级下发的任务。";
  smtp.TimeoutSeconds = 10;
  smtp.AddAttachment(local_.file("pkg.bin"), "月报.QSK");
  // Starts at -1, so a handler that is never called cannot look like progress.
  int lastPercent = -1;
  smtp.OnProgress = [&](int percent) { lastPercent = percent; };
  smtp.Connect();
  ASSERT_FALSE(smtp.Failed()) << smtp.LastReply();
  ASSERT_TRUE(smtp.Send()) << smtp.LastReply();
  EXPECT_EQ(lastPercent, 100);
  smtp.Quit();

  pop_.Login();
  ASSERT_FALSE(pop_.Failed()) << pop_.LastReply();
  // The unreadable mail and the one just sent; two recipients do not make two copies here. Mails
  // are counted from 0.
  ASSERT_EQ(pop_.MessageCount(), 2);
  TMailInfo info;
  pop_.GetMailInfo(0, true, info);
  EXPECT_EQ(info.Subject, "old");
  // A date that cannot be read does not keep the rest of the header from being delivered.
  EXPECT_EQ(ParseMailDate(info.Date), 0);
  pop_.GetMailInfo(1, true, info);
  EXPECT_EQ(info.Subject, "QUILLMARK TASK 月报");
  EXPECT_EQ(info.Sender, "me@example.org");
  // The body is asked for with false; the calls with true above are checked for header fields
  // alone.
  pop_.GetMailInfo(1, false, info);
  EXPECT_EQ(info.Body, "这是上级下发的任务。");
  // Mail 0 has no attachment: the call says so and must not leave an empty file behind.
  EXPECT_FALSE(pop_.SaveAttachment(0, local_.file("none.bin")));
  EXPECT_FALSE(fs::exists(local_.path() / "none.bin"));
  ASSERT_TRUE(pop_.SaveAttachment(1, local_.file("back.bin")));
  EXPECT_EQ(testsupport::ReadFileBytes(local_.path() / "back.bin"), package);
  // A mail larger than the bound is not taken in, and the box still serves.
  pop_.MaxMessageBytes = 10000;
  EXPECT_FALSE(pop_.SaveAttachment(1, local_.file("big.bin")));
  EXPECT_EQ(pop_.LastReply(), "邮件过大，没有接收。");
  EXPECT_FALSE(fs::exists(local_.path() / "big.bin"));
  pop_.MaxMessageBytes = 1 << 30;
  // There is no mail 5. The record still holds the subject of mail 1 from the call before, so the
  // empty subject shows that it was cleared.
  pop_.GetMailInfo(5, false, info);
  EXPECT_EQ(info.Subject, "");

  pop_.DeleteMail(1);
  // POP3 removes marked mails when the session ends with QUIT, hence the second login before
  // counting.
  pop_.Quit();
  pop_.Login();
  EXPECT_EQ(pop_.MessageCount(), 1);
}

// The wire's and the messages' libraries are loaded on first use: without
// either, a send says in Chinese which is missing, and works once it is
// there again.
TEST_F(MailServers, WithoutItsLibrariesASendSaysWhichIsMissing) {
  // Each row pairs the function that selects a library with an absent name, the installed name and
  // the start of the expected message.
  const struct {
    void (*use)(const std::string &);
    const char *absent, *installed, *told;
  } cases[] = {
      {net::UseCurlLibrary, "libcurl-absent.so.4", net::CurlLibraryFile,
       "没有找到网络组件libcurl-absent.so.4，无法连接服务器。请安装libcurl。"},
      {net::UseMimeLibrary, "libgmime-absent.so.0", net::MimeLibraryFile,
       "没有找到邮件组件libgmime-absent.so.0，无法收发邮件。请安装GMime。"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.absent);
    TSMTP smtp;
    Address(smtp, "me@example.org");
    c.use(c.absent);
    std::string told;
    // Both calls stand in the try block, as the libraries may be first needed at different steps:
    // one for the connection, the other for the message.
    try {
      smtp.Connect();
      smtp.Send();
    } catch (const rtl::Exception &e) {
      told = e.Message;
    }
    // Put back before the checks, because the selection is not tied to the smtp object and would
    // reach later tests.
    c.use(c.installed);
    // Compares the beginning only, so further detail may follow the told text.
    EXPECT_EQ(told.substr(0, std::string(c.told).size()), c.told);
    // The same object is used again: a failed load must not leave it unusable.
    smtp.Connect();
    ASSERT_FALSE(smtp.Failed()) << smtp.LastReply();
    EXPECT_TRUE(smtp.Send()) << smtp.LastReply();
  }
}

TEST_F(MailServers, ARefusedSenderIsShownNotTheGoodbyeAfterIt) {
  TSMTP smtp;
  Address(smtp, "refused@example.org");
  smtp.Connect();
  // Connecting succeeds, as the sender is not named to the server before Send.
  ASSERT_FALSE(smtp.Failed()) << smtp.LastReply();
  EXPECT_FALSE(smtp.Send());
  // Compared whole, so a later reply that overwrote the refusal would show.
  EXPECT_EQ(smtp.LastReply(), "550 5.7.1 sender refused");
}

TEST(MailTls, MailGoesOutOverStartTlsWithAuthAndComesInOverStls) {
  testsupport::TempDir box, keys;
  const std::string cert = MakeLoopbackCertificate(keys.path()), key = keys.file("key.pem");
  ASSERT_TRUE(fs::exists(cert));
  // Both servers take logins only over TLS, so nothing gets through in the
  // clear.
  ServerProcess pop3(PythonScript("pop3_server.py", {box.path(), cert, key}));
  ASSERT_NE(pop3.port(), 0) << "dovecot did not start";
  ServerProcess smtpServer(PythonScript("smtp_server.py", {box.path(), cert, key}));
  ASSERT_NE(smtpServer.port(), 0) << "aiosmtpd did not start";

  TSMTP smtp;
  smtp.Host = "127.0.0.1";
  smtp.Port = smtpServer.port();
  smtp.From = "me@example.org";
  smtp.Recipients = "up@example.org";
  smtp.NeedAuth = true;
  smtp.UserId = "user";
  smtp.Password = "secret";
  smtp.Subject = "QUILLMARK TASK 月报";
  smtp.Body = "经加密连接发送。";
  smtp.TimeoutSeconds = 10;
  TPop3 pop;
  pop.SetHost("127.0.0.1");
  pop.SetPort(std::to_string(pop3.port()));
  pop.SetUser("user");
  pop.SetPassword("secret");
  pop.TimeoutSeconds = 10;

  // A certificate of an unknown authority is refused, never used blindly.
  EXPECT_FALSE(smtp.Send());
  EXPECT_TRUE(smtp.Failed());
  pop.Login();
  EXPECT_TRUE(pop.Failed());
  EXPECT_FALSE(pop.Connected());
  // The refused attempts must not have delivered anything.
  EXPECT_TRUE(fs::is_empty(box.path() / "Maildir" / "new"));

  // A wrong password is refused after TLS is up.
  smtp.CaFile = cert;
  smtp.Password = "wrong";
  EXPECT_FALSE(smtp.Send());
  // 535 is SMTP's reply to failed authentication, so the certificate has been accepted by this
  // point.
  EXPECT_TRUE(smtp.LastReply().starts_with("535")) << smtp.LastReply();
  smtp.Password = "secret";
  // The same object goes on after two failures, with just the password corrected.
  ASSERT_TRUE(smtp.Send()) << smtp.LastReply();
  smtp.Quit();

  pop.CaFile = cert;
  pop.Login();
  ASSERT_FALSE(pop.Failed()) << pop.LastReply();
  // Exactly one: neither earlier attempt left a mail in the box.
  ASSERT_EQ(pop.MessageCount(), 1);
  TMailInfo info;
  pop.GetMailInfo(0, false, info);
  EXPECT_EQ(info.Subject, "QUILLMARK TASK 月报");
  EXPECT_EQ(info.Sender, "me@example.org");
  EXPECT_EQ(info.Body, "经加密连接发送。");
  pop.Quit();
}

TEST(MailDeadServer, SilentServersEndWithAFailure) {
  SilentPort silent;
  TSMTP smtp;
  smtp.Host = "127.0.0.1";
  smtp.Port = silent.port();
  smtp.TimeoutSeconds = 1;
  // Unlike the FTP client's Connect, this one is expected to return and to record the failure.
  smtp.Connect();
  EXPECT_TRUE(smtp.Failed());
  // There is a text to show even though the server sent none.
  EXPECT_FALSE(smtp.LastReply().empty());
  TPop3 pop;
  pop.SetHost("127.0.0.1");
  pop.SetPort(std::to_string(silent.port()));
  pop.TimeoutSeconds = 1;
  pop.Login();
  EXPECT_TRUE(pop.Failed());
  EXPECT_FALSE(pop.Connected());
}

} // namespace
} // namespace exchangetest
