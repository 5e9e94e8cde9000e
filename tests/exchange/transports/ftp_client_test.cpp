/*
 * Exercises the FTP client, first its parsing of server replies and listings, then whole sessions
 * against a real server. The parsing tests call static functions and need no connection. The
 * fixture serves a temporary folder from a separate process, so that what a command did can be
 * checked on the disk as well as through the client. The TLS and silent-server tests set up their
 * own client, because they need a certificate or a short timeout. Errors of a session arrive as
 * rtl::Exception, and several tests go on using the client after one.
 */
#include "exchange/transports/ftp_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/transports/server_process.h"
#include "tests/support/temp_dir.h"

namespace exchangetest {
namespace {

using exchange::transports::TFTP;
namespace fs = std::filesystem;

TEST(FtpListLine, UnixAndDosLinesParse) {
  struct Case {
    std::string line, kind, date, name;
    std::int64_t size;
  };
  // Runs of blanks inside a date shrink to one, and blanks inside a name stay. A size that is no
  // number, such as x, reads as 0. In the link line the DOS form takes the first two words as the
  // date and skips o, where a size would stand, so the name begins at g.
  const Case cases[] = {
      {"drwxr-xr-x   2 ftp   ftp      4096 Mar 01   10:20 my data", "drwxr-xr-x", "Mar 01 10:20",
       "my data", 4096},
      {"-rw-r--r-- 1 o g x Mar 1 2006 a.QSK", "-rw-r--r--", "Mar 1 2006", "a.QSK", 0},
      {"03-01-06  10:20AM       <DIR>          pkg", "<DIR>", "03-01-06 10:20AM ", "pkg", 0},
      {"03-01-06  10:20AM  1234 pkg two", "", "03-01-06 10:20AM ", "pkg two", 1234},
      // A link is read in the DOS form.
      {"lrwxrwxrwx 1 o g 4 Mar 1 10:20 x -> y", "", "lrwxrwxrwx 1 ", "g 4 Mar 1 10:20 x -> y", 0},
      {"   ", "", "", "", 0},
  };
  for (const Case &c : cases) {
    const auto e = TFTP::ParseListLine(c.line);
    EXPECT_EQ(e.Kind, c.kind) << c.line;
    EXPECT_EQ(e.Date, c.date) << c.line;
    EXPECT_EQ(e.Name, c.name) << c.line;
    EXPECT_EQ(e.Size, c.size) << c.line;
  }
  // The kinds are given as ParseListLine returns them, so both listing styles must be recognised.
  EXPECT_TRUE(TFTP::IsFolderKind("drwx------"));
  EXPECT_TRUE(TFTP::IsFolderKind("<DIR>"));
  EXPECT_FALSE(TFTP::IsFolderKind("-rw-------"));
}

TEST(FtpListLine, MdtmRepliesGiveTheTimeOrZero) {
  // The CR left over from the reply line must not spoil the time.
  EXPECT_DOUBLE_EQ(TFTP::ParseMdtmReply("213 20060301102000\r"),
                   rtl::EncodeDateTime(2006, 3, 1, 10, 20, 0, 0));
  EXPECT_EQ(TFTP::ParseMdtmReply("550 not a file"), 0);
  // The reply code decides first: even a well-formed time counts for nothing without 213.
  EXPECT_EQ(TFTP::ParseMdtmReply("550 20060301102000"), 0);
  EXPECT_EQ(TFTP::ParseMdtmReply("213 2006030110"), 0);
  // Fourteen digits have the right shape, but month 13 and day 99 make no date. This case throws
  // instead of giving 0, so a caller has to expect both.
  EXPECT_THROW(TFTP::ParseMdtmReply("213 20061399102000"), rtl::Exception);
}

class FtpServer : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(root_.path() / "sub");
    testsupport::WriteFileBytes(root_.path() / "keep.txt", "keep");
    server_ = StartFtpServer(root_.path(), ftp_);
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a server
    // without a port.
    ASSERT_NE(server_->port(), 0) << "pyftpdlib did not start";
  }

  // Members are destroyed from the last to the first: the client goes before the server process,
  // and the process before the folder it serves.
  testsupport::TempDir root_, local_;
  std::unique_ptr<ServerProcess> server_;
  TFTP ftp_;
};

TEST_F(FtpServer, FilesNamedInGbkAndUtf8GoUpAreWalkedComeBackAndGo) {
  const std::string gbkName = "数据包.QSK";
  // Spelled out in bytes, so that the name stays UTF-8 whatever encoding the other literals have.
  const std::string utf8Name = "\xe6\x95\xb0\xe6\x8d\xae.QSK";
  std::string payload;
  // As 7 is odd, the low byte runs through all 256 values, CR, LF and NUL among them. A transfer
  // that altered line ends would therefore change the payload.
  for (int i = 0; i < 300000; ++i)
    payload += static_cast<char>(i * 7);
  testsupport::WriteFileBytes(local_.path() / "out.bin", payload);

  ftp_.Connect();
  EXPECT_EQ(ftp_.RootDir, "");
  ftp_.ChangeDir("sub");
  EXPECT_EQ(ftp_.GetCurrentDir(), "/sub");
  std::vector<int> percents;
  ftp_.OnProgress = [&](TFTP &, int percent) { percents.push_back(percent); };
  ftp_.Upload(local_.file("out.bin"), gbkName, false);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  ftp_.Upload(local_.file("out.bin"), utf8Name, false);
  EXPECT_EQ(testsupport::ReadFileBytes(root_.path() / "sub" / gbkName), payload);
  EXPECT_EQ(testsupport::ReadFileBytes(root_.path() / "sub" / utf8Name), payload);

  ftp_.ChangeDirUp();
  // A set, because the order in which the server lists entries does not matter here.
  std::set<std::string> seen;
  ftp_.Walk(true, [&](TFTP &, const exchange::transports::TFtpFile &f) {
    seen.insert(f.Folder + "|" + f.Name + (f.IsFolder ? "/" : ""));
  });
  EXPECT_EQ(seen,
            (std::set<std::string>{"/|keep.txt", "/|sub/", "/sub|" + gbkName, "/sub|" + utf8Name}));
  // The walk went down into /sub and must leave the current folder where it was.
  EXPECT_EQ(ftp_.GetCurrentDir(), "/");

  // Found whatever the case, with a leading "/"; the folder stays.
  EXPECT_TRUE(ftp_.FileExists("/sub", "/数据包.qsk"));
  EXPECT_FALSE(ftp_.FileExists("/sub", "none.qsk"));
  // A missing folder is an error, unlike a missing file in a folder that exists, which is plain
  // false.
  EXPECT_THROW(ftp_.FileExists("/missing", "x"), rtl::Exception);
  EXPECT_EQ(ftp_.GetCurrentDir(), "/");

  ftp_.ChangeDir("/sub");
  EXPECT_GT(ftp_.GetFileTime(gbkName), 0);
  EXPECT_EQ(ftp_.GetFileTime("none.qsk"), 0);
  ftp_.Download(gbkName, local_.file("back.bin"), false);
  EXPECT_EQ(testsupport::ReadFileBytes(local_.path() / "back.bin"), payload);
  // back.bin exists by now, and false as the last argument forbids replacing it. The next call
  // allows replacing but names a remote file that is not there.
  EXPECT_THROW(ftp_.Download(gbkName, local_.file("back.bin"), false), rtl::Exception);
  EXPECT_THROW(ftp_.Download("none.qsk", local_.file("back.bin"), true), rtl::Exception);
  // Neither failed download may have emptied or shortened the local copy, even where replacing was
  // allowed.
  EXPECT_EQ(testsupport::ReadFileBytes(local_.path() / "back.bin"), payload);

  ftp_.DeleteFile(gbkName);
  ftp_.ListDir();
  EXPECT_EQ(ftp_.DirList.Names, std::vector<std::string>{utf8Name});
  ftp_.Quit();
  EXPECT_FALSE(ftp_.Connected());
}

TEST_F(FtpServer, HostileNamesAndListingsAreRefused) {
  // A folder whose listed name carries a command after a CR: walking it
  // fails, and no command of the name reaches the server.
  fs::create_directories(root_.path() / "evil\rDELE keep.txt");
  ftp_.Connect();
  EXPECT_THROW(ftp_.Walk(true, nullptr), rtl::Exception);
  // The explicit length of 3 keeps the NUL inside the string; without it the name would end after
  // x.
  for (const std::string &name :
       std::vector<std::string>{"x\r\nDELE keep.txt", "x\nDELE keep.txt", std::string("x\0y", 3)}) {
    try {
      ftp_.DeleteFile(name);
      FAIL() << "a name with CR, LF or NUL went into a command";
    } catch (const rtl::Exception &e) {
      // The wording is checked so that a refusal by the server, which also throws, does not pass
      // for the client's own check of the name.
      EXPECT_NE(std::string(e.what()).find("回车"), std::string::npos);
    }
  }
  // Had the DELE in one of the names been carried out, this file would be gone.
  EXPECT_TRUE(fs::exists(root_.path() / "keep.txt"));

  // Small enough that the listing of the three entries in the root goes past it.
  ftp_.MaxListingBytes = 64;
  try {
    ftp_.ListDir();
    FAIL() << "an over-long listing was taken";
  } catch (const rtl::Exception &e) {
    EXPECT_NE(std::string(e.what()).find("过长"), std::string::npos);
  }
  // The connection still serves afterwards.
  ftp_.MaxListingBytes = 1 << 20;
  ftp_.ListDir();
  // The three are keep.txt, sub and the folder with the CR in its name.
  EXPECT_GE(ftp_.DirList.Count(), 3u);
}

// The message names the reply that refused, or what broke on the line; never
// an earlier reply that agreed ("125 Data connection already open").
TEST_F(FtpServer, AFailedUploadShowsTheReplyThatFailed) {
  testsupport::WriteFileBytes(local_.path() / "pkg.bin", "data");
  // sub is a folder, so storing a file under that name draws a 550. For drop.bin the text after
  // the colon is left open and just the beginning of the message is compared.
  const struct { std::string remote, shown; } cases[] = {{"sub", "550 "}, {"drop.bin", ""}};
  for (const auto &c : cases) {
    // Connecting anew in each round keeps the second case free of whatever the first failure left
    // behind.
    ftp_.Connect();
    try {
      ftp_.Upload(local_.file("pkg.bin"), c.remote, false);
      // ADD_FAILURE, unlike FAIL, does not leave the test, so the other case still runs.
      ADD_FAILURE() << c.remote << ": uploaded";
    } catch (const rtl::Exception &e) {
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with("上传文件" + c.remote + "失败：" + c.shown)) << message;
      EXPECT_EQ(message.find("125"), std::string::npos) << message;
    }
  }
}

TEST(FtpTls, TlsIsTakenWhenOfferedAndItsCertificateChecked) {
  testsupport::TempDir root, keys;
  // The certificate serves twice, as the server's own and later as the client's authority file.
  const std::string cert = MakeLoopbackCertificate(keys.path()), key = keys.file("key.pem");
  ASSERT_TRUE(fs::exists(cert));
  TFTP ftp;
  ServerProcess server(PythonScript("ftp_server.py", {root.path(), cert, key}));
  ASSERT_NE(server.port(), 0);
  ftp.Host = "127.0.0.1";
  ftp.Port = server.port();
  ftp.User = "user";
  ftp.Password = "secret";
  ftp.TimeoutSeconds = 10;
  // A certificate of an unknown authority is refused, never used blindly.
  EXPECT_THROW(ftp.Connect(), rtl::Exception);
  EXPECT_FALSE(ftp.Connected());

  // Trusted through the connection's own authority file, the login and
  // the commands go over TLS. (pyftpdlib's TLS data connections do not
  // work with this OpenSSL, so no transfer is tried here.)
  ftp.CaFile = cert;
  ftp.Connect();
  EXPECT_TRUE(ftp.Secure());
  EXPECT_EQ(ftp.GetCurrentDir(), "/");
}

TEST(FtpDeadServer, ASilentServerEndsWithAMessage) {
  SilentPort silent;
  TFTP ftp;
  ftp.Host = "127.0.0.1";
  ftp.Port = silent.port();
  // Bounds the wait, since no answer will come to end it.
  ftp.TimeoutSeconds = 1;
  try {
    ftp.Connect();
    FAIL() << "connected to a silent server";
  } catch (const rtl::Exception &e) {
    EXPECT_NE(std::string(e.what()).find("连接FTP服务器失败"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(ftp.Connected());
}

} // namespace
} // namespace exchangetest
