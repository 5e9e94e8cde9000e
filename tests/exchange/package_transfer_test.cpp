/*
 * Runs the whole upload and download of a package against a server double that can be told to
 * misbehave. Tests put the double into a mode, run an uploader or downloader from the fixture, and
 * then compare the failure text, the files on disk and the double's log of requests. The double is
 * shared by the tests of the fixture, so SetUp resets it before logging in. Uploads above the size
 * limit the server names go in pieces, and an interrupted one leaves a folder from which another
 * uploader can go on.
 */
#include "exchange/transports/package_transfer.h"

#include <gtest/gtest.h>

#include "common/files/folder_tree.h"
#include "common/system/secret_store.h"
#include "common/text/string_map.h"
#include "exchange/net/server_client.h"
#include "exchange/transports/package_split.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "tests/exchange/server_double.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace {

using exchange::transports::TNewDownloadData;
using exchange::transports::TNewUploadData;

// The hex MD5 the double lists for what it filed.
std::string Md5Of(const std::string &path) {
  // md5sum prints the 32 hex digits first and the file name after them.
  const std::string out = testsupport::RunCommandOutput("md5sum " + path);
  return out.substr(0, 32);
}

class PackageTransferTest : public ::testing::Test {
protected:
  static testsupport::ServerDouble &Double() {
    // Started at the first use and kept for the rest of the run, so modes, packages and log
    // entries would carry over from test to test without the reset in SetUp.
    static testsupport::ServerDouble server;
    return server;
  }
  void SetUp() override {
    // Redirected before the login, so that whatever is stored during a test lands in its temporary
    // folder and not in the user's own store.
    common::system::SetSecretStorePath(dir_.file("secrets"));
    Double().Ask("_reset");
    server_.SetUrl(Double().Url());
    server_.LoginTask("T1", "u1", "pw1", "");
    fields_.SetValue("bbq", "2024----");
    fields_.SetValue("clientType", "corvane");
  }
  void TearDown() override { common::system::SetSecretStorePath(""); }
  std::string Sys(const std::string &name) const { return fs::FromNative(dir_.file(name)); }
  std::string Log() const { return Double().Ask("_log"); }
  std::unique_ptr<TNewUploadData> Uploader(const std::string &file) {
    auto upload =
        std::make_unique<TNewUploadData>(server_, fields_, "main", Sys("base"), Sys(file), "T1");
    // Polling every millisecond keeps the wait for the server's states short.
    upload->PollMs = 1;
    return upload;
  }
  std::unique_ptr<TNewDownloadData> Downloader() {
    auto download = std::make_unique<TNewDownloadData>(server_, fields_, "main", Sys("down"),
                                                       Sys("got.wdt"), "T1");
    download->PollMs = 1;
    download->WaitLimitMs = 3000;
    // Long enough that a loaded machine's slow answer is not taken for a server that never
    // splits; the endless-splitting case waits it out once.
    download->PieceWaitLimitMs = 2000;
    return download;
  }
  // Hands the double the package that the following downloads will fetch, sent as a form file to
  // its "_package" page. The system proxy is switched off because the double runs on the same
  // machine.
  void Publish(const std::string &bytes) {
    testsupport::WriteFileBytes(dir_.file("served.wdt"), bytes);
    exchange::net::THttpSession session;
    session.UseSystemProxy = false;
    session.Request().AddFile("fn", Sys("served.wdt"));
    session.GetText(Double().Url() + "_package");
  }

  testsupport::TempDir dir_;
  exchange::net::TRpServer server_;
  common::TStringMap fields_{"\r\n", "="};
};

TEST_F(PackageTransferTest, APackageGoesUpWholeOrInPiecesAndIsFiled) {
  // The server's limit is 100 bytes: 100 still goes whole, while 101 is the smallest package that
  // needs pieces and so a request to uploadfile.do.
  for (const std::size_t length : {100u, 101u, 250u}) {
    SCOPED_TRACE(length);
    // The log is searched as plain text, so entries from the previous length would satisfy the
    // checks wrongly.
    Double().Ask("_reset");
    testsupport::WriteFileBytes(dir_.file("p.wdt"), testsupport::PatternBytes(length));
    auto upload = Uploader("p.wdt");
    EXPECT_TRUE(upload->Submit(nullptr));
    EXPECT_EQ(upload->PieceSize(), 100);
    EXPECT_EQ(upload->SubmitTime(), "20240101");
    const std::string log = Log();
    EXPECT_NE(log.find("\"received\": [\"" + Md5Of(dir_.file("p.wdt")) + "\"]"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("uploadfile.do") != std::string::npos, length > 100);
    // After success the folder with the pieces is gone; it is kept only for an upload that can
    // still be resumed.
    if (length > 100) {
      EXPECT_FALSE(fs::DirectoryExists(Sys("base") + "\\" + upload->PieceSetGuid()));
    }
  }
}

TEST_F(PackageTransferTest, AFailedPieceUploadLeavesAResumeFileWithoutThePasswordAndResumes) {
  testsupport::WriteFileBytes(dir_.file("p.wdt"), testsupport::PatternBytes(250));
  Double().Mode("fail_piece", "1");
  auto upload = Uploader("p.wdt");
  EXPECT_EQ(testsupport::FailureText([&] { upload->Submit(nullptr); }),
            "拆分包上传失败!\r\nurl=client/uploadfile.do\r\nmsg=写入分包失败\r\ndetail=");
  const std::string base = Sys("base");
  const std::string log = Log();
  // The guid is made inside the uploader, which has thrown, so it is read from the log. The
  // searched text is 13 characters long and a braced guid 38.
  const auto at = log.find("\"uploads\": [\"");
  ASSERT_NE(at, std::string::npos);
  const std::string guid = log.substr(at + 13, 38);
  const std::string info = base + "\\" + guid + "\\info.txt";
  // The resume dialog lists the piece folders of the user's temporary folder.
  const std::string listed = exchange::transports::GetDataPkgTempDir() + "\\" + guid;
  common::ForceDirectoryPath(listed);
  rtl::TStringList left;
  exchange::transports::ListDataPkgTempFolders(left);
  // The user's temporary folder may hold other leftovers, so only the presence of this folder is
  // checked and not its place in the list.
  EXPECT_GE(left.IndexOf(listed), 0);
  common::TryDeleteFolder(listed);
  ASSERT_TRUE(fs::FileExists(info));
  common::TStringMap resume("\r\n", "=");
  resume.LoadFromFile(info);
  EXPECT_EQ(resume.ValueOf("guid"), guid);
  EXPECT_EQ(resume.ValueOf("total"), "3");
  EXPECT_EQ(resume.ValueOf("server.loginid"), "u1");
  EXPECT_FALSE(resume.HasName("server.loginpassword"));
  EXPECT_EQ(resume.ValueOf("bbq"), "2024----");

  common::TStringMap loaded("\r\n", "=");
  // The password comes back although the file does not hold it, so the loaded map is enough to
  // build a new uploader and log in again.
  exchange::transports::LoadResumeInfo(base + "\\" + guid, loaded);
  EXPECT_EQ(loaded.ValueOf("server.loginpassword"), "pw1");
  auto again = std::make_unique<TNewUploadData>(server_, loaded, "main", base, Sys("p.wdt"), "T1");
  again->PollMs = 1;
  EXPECT_TRUE(again->ContinueUpload(guid, nullptr));
  EXPECT_NE(Log().find("\"received\": [\"" + Md5Of(dir_.file("p.wdt")) + "\"]"), std::string::npos);
  // A resumed upload cleans up just as an uninterrupted one does.
  EXPECT_FALSE(fs::DirectoryExists(base + "\\" + guid));
}

TEST_F(PackageTransferTest, ACancelledUploadKeepsItsPiecesAndAMissingPieceStopsTheResume) {
  testsupport::WriteFileBytes(dir_.file("p.wdt"), testsupport::PatternBytes(250));
  testsupport::StopProgress stop;
  stop.stopAt = 2; // the second piece
  EXPECT_THROW(Uploader("p.wdt")->Submit(&stop), rtl::ECancelException);
  const std::string log = Log();
  EXPECT_NE(log.find("\"received\": []"), std::string::npos) << log;
  const auto at = log.find("\"uploads\": [\"");
  ASSERT_NE(at, std::string::npos);
  const std::string folder = Sys("base") + "\\" + log.substr(at + 13, 38);
  common::TStringMap resume("\r\n", "=");
  exchange::transports::LoadResumeInfo(folder, resume);
  EXPECT_EQ(resume.ValueOf("total"), "3");
  // Pieces are numbered 0 to 2, so this removes the last of the three. The resume must name the
  // missing file and file nothing at the server.
  ASSERT_TRUE(fs::DeleteFile(folder + "\\2"));
  TNewUploadData again(server_, resume, "main", Sys("base"), Sys("p.wdt"), "T1");
  EXPECT_EQ(
      testsupport::FailureText([&] { again.ContinueUpload(resume.ValueOf("guid"), nullptr); }),
      "包文件:" + fs::ShownPath(folder + "\\2") + "不存在");
  EXPECT_NE(Log().find("\"received\": []"), std::string::npos);
}

TEST_F(PackageTransferTest, FilingStatesOtherThanOkAreFailures) {
  // 50 bytes stay below the limit, so the package goes whole and only the filing state decides the
  // outcome.
  testsupport::WriteFileBytes(dir_.file("p.wdt"), testsupport::PatternBytes(50));
  const struct {
    const char *state, *error;
  } cases[] = {{"EXCEPTION", "数据上报异常终止，请查看详情！"},
               {"CANCEL", "cancel"},
               {"LOST", "数据上报返回未知的状态:LOST"}};
  for (const auto &c : cases) {
    Double().Mode("upload_state", c.state);
    EXPECT_EQ(testsupport::FailureText([&] { Uploader("p.wdt")->Submit(nullptr); }), c.error);
  }
  // The filing state is still LOST from the loop, so getting this text shows that the piece size
  // is checked before the package is filed.
  Double().Mode("maxsize", "0");
  EXPECT_EQ(testsupport::FailureText([&] { Uploader("p.wdt")->Submit(nullptr); }),
            "服务器返回的分包大小无效:0");
}

TEST_F(PackageTransferTest, APackageComesDownWholeOrInPiecesInAnyOrder) {
  const std::string whole = testsupport::PatternBytes(80), large = testsupport::PatternBytes(420);
  Publish(whole);
  Downloader()->Download(nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.file("got.wdt")), whole);
  // The empty mode is the ordinary order; with "reverse" the pieces arrive last first and must
  // still be placed by their own index.
  for (const char *mode : {"", "reverse"}) {
    SCOPED_TRACE(mode);
    Double().Ask("_reset");
    Publish(large);
    if (*mode)
      Double().Mode(mode, "1");
    Downloader()->Download(nullptr);
    EXPECT_EQ(testsupport::ReadFileBytes(dir_.file("got.wdt")), large);
    EXPECT_FALSE(fs::DirectoryExists(Sys("down") + "\\{0A0B0C0D-0000-1111-2222-333344445555}"));
  }
}

TEST_F(PackageTransferTest, BadPiecesAndEndlessServersEndInAFailureWithoutAPackage) {
  // The first line of the text tells the stage that failed, fetching pieces or waiting for the
  // packing. An index of 7 lies outside the set, while -1 counts as no index at all. The last guid
  // lacks the braced form and is refused before any piece is asked for.
  const struct {
    const char *mode, *value, *error;
  } cases[] = {
      {"splitting_forever", "1", "下载分包失败!\r\n等待服务器拆分数据包超时!"},
      {"bad_index", "7", "下载分包失败!\r\n分包的序号超出范围:7"},
      {"bad_index", "-1", "下载分包失败!\r\n无法获得分包的序号!"},
      {"stale", "1", "下载分包失败!\r\n下载的分包不属于该数据包!"},
      {"oversized", "1", "下载分包失败!\r\n下载的分包不属于该数据包!"},
      {"pack_state", "EXCEPTION", "查询数据打包状态完毕!打包出错"},
      {"pack_state", "GONE", "查询数据打包状态完毕!数据打包返回未知的状态:GONE"},
      {"pkgguid", "../../evil", "查询数据打包状态完毕!数据包标记无效:../../evil"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    Double().Ask("_reset");
    Publish(testsupport::PatternBytes(420));
    Double().Mode(c.mode, c.value);
    EXPECT_EQ(testsupport::FailureText([&] { Downloader()->Download(nullptr); }), c.error);
    EXPECT_FALSE(fs::FileExists(Sys("got.wdt")));
  }
}

TEST_F(PackageTransferTest, ACancelHalfWayIsToldToTheServerAndLeavesNoPackage) {
  Publish(testsupport::PatternBytes(420));
  testsupport::StopProgress stop;
  auto download = Downloader();
  // The stop is set only at the fourth step, so the cancel falls in the middle of the pieces, with
  // some already on disk. The target must still be missing, since it is built only from a complete
  // set.
  stop.OnStep = [&] {
    if (stop.steps == 4) // packing polled, then two pieces in
      stop.stopAt = 0;
  };
  EXPECT_THROW(download->Download(&stop), rtl::ECancelException);
  EXPECT_FALSE(fs::FileExists(Sys("got.wdt")));
  EXPECT_NE(Log().find("\"cancel\": \"true\""), std::string::npos);
}

TEST_F(PackageTransferTest, AServerWithoutTheNewPagesGetsTheOlderRequests) {
  Double().Mode("no_do", "1");
  testsupport::WriteFileBytes(dir_.file("p.wdt"), testsupport::PatternBytes(250));
  // False is no failure here: it tells that the older page took the package, where the newer pages
  // return true. Failures are thrown.
  EXPECT_FALSE(Uploader("p.wdt")->Submit(nullptr));
  const std::string log = Log();
  EXPECT_NE(log.find("\"received\": [\"" + Md5Of(dir_.file("p.wdt")) + "\"]"), std::string::npos)
      << log;
  EXPECT_NE(log.find("client/uploaddata.jsp"), std::string::npos);
  Publish(testsupport::PatternBytes(420));
  Downloader()->Download(nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.file("got.wdt")), testsupport::PatternBytes(420));
}

TEST_F(PackageTransferTest, ADeadServerFailsTheCheck) {
  // The double is started only to obtain a port and ends with the block, so nothing listens there
  // when the upload begins.
  int port;
  {
    testsupport::ServerDouble gone;
    port = gone.Port();
  }
  exchange::net::TRpServer dead;
  dead.SetUrl("http://127.0.0.1:" + std::to_string(port) + "/");
  // Bounds the wait should the connection hang instead of being refused.
  dead.Session().Timeout = 2000;
  testsupport::WriteFileBytes(dir_.file("p.wdt"), testsupport::PatternBytes(50));
  TNewUploadData upload(dead, fields_, "main", Sys("base"), Sys("p.wdt"), "T1");
  // The check finds no ".do" pages, and the older page fails too.
  EXPECT_NE(testsupport::FailureText([&] {
              upload.Submit(nullptr);
            }).find("HOST:127.0.0.1;PORT:" + std::to_string(port)),
            std::string::npos);
}

} // namespace
