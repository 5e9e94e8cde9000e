/*
 * Exercises cutting a package into piece files, joining them back, and the loops that upload and
 * download the pieces. The join tests let Split write pieces into a temporary folder, damage one
 * on disk and expect Merge to fail with a particular message. The loop tests have no server:
 * lambdas in OnSend and OnFetch script its answers, and Sleep and WaitLimitMs are set so that
 * waiting costs no time. An upload needs Split to have run first, while a download is given its
 * count and total size beforehand.
 */
#include "exchange/transports/package_split.h"

#include <gtest/gtest.h>

#include "common/text/string_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/server_double.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace {

using exchange::transports::TFilePakagePorcess;
using exchange::transports::TSplitPackage;
using exchange::transports::TTotalPackage;

constexpr const char *kGuid = "{0A0B0C0D-0000-1111-2222-333344445555}";

class PiecesTest : public ::testing::Test {
protected:
  std::string Sys(const std::string &name) const { return fs::FromNative(dir_.file(name)); }
  testsupport::TempDir dir_;
};

TEST_F(PiecesTest, APackageSplitsIntoWholePiecesAndJoinsBack) {
  for (const std::size_t length : {300u, 301u, 0u}) {
    SCOPED_TRACE(length);
    testsupport::WriteFileBytes(dir_.file("p.wdt"), testsupport::PatternBytes(length));
    TTotalPackage set(kGuid, 100, Sys("p.wdt"), Sys("base"));
    set.Split(nullptr);
    // Whole multiples give exactly length / 100 pieces, so 300 gives 3 and 0 gives none; a single
    // byte more, 301, opens a fourth piece.
    EXPECT_EQ(set.count, length == 301 ? 4 : length / 100);
    EXPECT_EQ(set.totalSize, static_cast<std::int64_t>(length));
    // Piece numbers start at 0, so the fourth piece is file "3" and holds only the byte at offset
    // 300. Its head repeats the count and size of the whole set, and the data is closed by a
    // second "<data>" line.
    if (length == 301) {
      const std::string last =
          testsupport::ReadFileBytes(dir_.file("base/" + std::string(kGuid) + "/3"));
      EXPECT_EQ(last,
                "<head>\r\nguid=" + std::string(kGuid) +
                    "\r\nindex=3\r\nsize=1\r\ntotal=4\r\ntotalSize=301\r\n</head>\r\n<data>\r\n" +
                    testsupport::PatternBytes(301).substr(300) + "\r\n\r\n<data>\r\n");
    }
    // The old content tells the outcomes apart: joined pieces replace it entirely, while a set of
    // zero pieces leaves the target untouched.
    testsupport::WriteFileBytes(dir_.file("joined"), "old");
    TTotalPackage back(kGuid, 100, Sys("joined"), Sys("base"));
    back.count = set.count;
    back.totalSize = set.totalSize;
    back.Merge(nullptr);
    EXPECT_EQ(testsupport::ReadFileBytes(dir_.file("joined")),
              length ? testsupport::PatternBytes(length) : "old");
    // The next length uses the same guid and therefore the same folder, so the pieces have to go
    // first.
    back.DeleteFolder();
  }
}

TEST_F(PiecesTest, PiecesOfAnotherSetAnotherPlaceOrTooLargeAreNotJoined) {
  testsupport::WriteFileBytes(dir_.file("p.wdt"), testsupport::PatternBytes(250));
  TTotalPackage set(kGuid, 100, Sys("p.wdt"), Sys("base"));
  set.Split(nullptr);
  const std::string folder = dir_.file("base/" + std::string(kGuid) + "/");
  const std::string sysPiece = Sys("base") + "\\" + kGuid + "\\1";
  // Each damage is tried with a new set expecting 3 pieces and 250 bytes. A failed join may leave
  // neither the target nor its ".part" file behind.
  const auto joinFails = [&](const std::string &expected) {
    TTotalPackage back(kGuid, 100, Sys("out.wdt"), Sys("base"));
    back.count = 3;
    back.totalSize = 250;
    EXPECT_EQ(testsupport::FailureText([&] { back.Merge(nullptr); }), expected);
    EXPECT_FALSE(fs::FileExists(Sys("out.wdt")));
    EXPECT_FALSE(fs::FileExists(Sys("out.wdt.part")));
  };
  const std::string piece1 = testsupport::ReadFileBytes(folder + "1");
  {
    // Index, total and total size all fit place 1 of the set; only the guid is foreign, so the
    // refusal must come from the guid.
    TSplitPackage stale(Sys("stale"));
    stale.guid = "{99999999-9999-9999-9999-999999999999}";
    stale.index = 1;
    stale.size = 0;
    stale.total = 3;
    stale.totalSize = 250;
    stale.SaveToFile();
    testsupport::WriteFileBytes(folder + "1", testsupport::ReadFileBytes(dir_.file("stale")));
  }
  joinFails("分包文件:" + fs::ShownPath(sysPiece) + "不属于该数据包!");
  testsupport::WriteFileBytes(folder + "1",
                              testsupport::ReadFileBytes(folder + "0")); // index 0 in place 1
  joinFails("分包文件:" + fs::ShownPath(sysPiece) + "的序号不符!");
  // The head now promises 200 bytes and the added text makes sure that many can be read. With the
  // 100 of piece 0 that makes 300, more than the 250 of the package.
  std::string big = piece1;
  big.replace(big.find("size=100"), 8, "size=200");
  testsupport::WriteFileBytes(folder + "1", big + std::string(100, 'x'));
  joinFails("分包文件:" + fs::ShownPath(sysPiece) + "的大小超出数据包!");
  // "<data>" and its line end take 8 of the 20 characters, which leaves 12 bytes of the 100 the
  // head promises.
  testsupport::WriteFileBytes(folder + "1",
                              piece1.substr(0, piece1.find("<data>") + 20)); // cut short
  joinFails("无法载入数据包:" + fs::ShownPath(sysPiece));
  fs::DeleteFile(sysPiece);
  joinFails("无法载入数据包:" + fs::ShownPath(sysPiece));
}

TEST_F(PiecesTest, TheServersGuidMustHaveTheBracedForm) {
  EXPECT_TRUE(exchange::transports::IsGuidText(kGuid));
  // The guid names a folder below the base path, so the form is checked in the constructor. The
  // last three texts have the right 38 characters and fail on a letter beyond F, a missing closing
  // brace and a slash in place of a dash.
  for (const char *bad :
       {"..\\..\\x", "{0A0B0C0D-0000-1111-2222-33334444555G}",
        "{0A0B0C0D-0000-1111-2222-3333444455555", "{0A0B0C0D/0000-1111-2222-333344445555}"})
    EXPECT_THROW(TFilePakagePorcess(bad, 100, Sys("p"), Sys("base")), rtl::Exception) << bad;
  // An empty guid is not an error: the object makes up one of its own in the braced form.
  EXPECT_TRUE(exchange::transports::IsGuidText(TFilePakagePorcess("", 1, "", "").Guid()));
}

// The loops against scripted answers: every way the server can keep them
// going ends with a failure, never with success.
class PieceLoopTest : public PiecesTest {
protected:
  void SetUp() override {
    testsupport::WriteFileBytes(dir_.file("p.wdt"), testsupport::PatternBytes(250));
    transfer_ = std::make_unique<TFilePakagePorcess>(kGuid, 100, Sys("p.wdt"), Sys("base"));
    transfer_->Split(nullptr);
    transfer_->Sleep = [this](int) { ++sleeps_; };
    // With a limit of 0 the loops give up after the first answer that asks them to wait.
    transfer_->WaitLimitMs = 0;
  }
  std::unique_ptr<TFilePakagePorcess> transfer_;
  int sleeps_ = 0;
};

TEST_F(PieceLoopTest, UploadEndsOnJoinedAndFailsOnEverythingElse) {
  std::vector<std::string> sent;
  std::string lack = "1,2", joinState = "COMBINED";
  // A non-empty piece is an upload, an empty one asks how the joining goes. The list of lacking
  // pieces shrinks from "1,2" to "2" to nothing, which makes the loop send 0, 1 and 2 once each.
  transfer_->OnSend = [&](const std::string &piece, common::TStringMap &request,
                          std::string &status, std::string &reply) {
    status = "OK";
    if (!piece.empty()) {
      sent.push_back(request.ValueOf("index"));
      reply = "success=1\r\nguid={11111111-2222-3333-4444-555555555555}\r\nlackpkgindexs=" + lack;
      if (lack == "1,2")
        lack = "2";
      else if (lack == "2")
        lack = "";
    } else {
      // The server answered the first piece with a guid of its own, and the later question has to
      // carry that one instead of kGuid.
      EXPECT_EQ(request.ValueOf("guid"), "{11111111-2222-3333-4444-555555555555}");
      reply = "status=" + joinState + "\r\npos=1";
    }
  };
  EXPECT_TRUE(transfer_->UploadPieces(nullptr));
  EXPECT_EQ(sent, (std::vector<std::string>{"0", "1", "2"}));

  // A list that names piece 0 forever must run out of attempts, and a number outside the set or no
  // number at all ends the upload at once with the offending text in the message.
  const struct {
    std::string lack, joinState, error;
  } cases[] = {
      {"", "EXCEPTION", "拆分包合并失败!"},
      {"", "PROCESSING", "等待服务器合并分包超时!"},
      {"", "WHATEVER", "等待服务器合并分包超时!"},
      {"7", "COMBINED", "服务器要求的分包号超出范围:7"},
      {"x", "COMBINED", "服务器要求的分包号超出范围:x"},
      {"0", "COMBINED", "分包0多次上传都没有成功!"},
  };
  for (const auto &c : cases) {
    lack = c.lack;
    joinState = c.joinState;
    transfer_->OnSend = [&](const std::string &piece, common::TStringMap &, std::string &status,
                            std::string &reply) {
      status = "OK";
      reply = piece.empty() ? "status=" + joinState + "\r\npos=1"
                            : "guid=" + std::string(kGuid) + "\r\nlackpkgindexs=" + lack;
    };
    EXPECT_FALSE(transfer_->UploadPieces(nullptr)) << c.error;
    EXPECT_EQ(transfer_->LastError(), c.error);
  }
  // A cancel reported by the server is thrown, unlike the failures above, which return false and
  // leave their text in LastError.
  joinState = "CANCEL";
  lack = "";
  EXPECT_THROW(transfer_->UploadPieces(nullptr), rtl::ECancelException);
  transfer_->OnSend = [&](const std::string &, common::TStringMap &, std::string &status,
                          std::string &) { status = "FAIL 无法访问url:x"; };
  EXPECT_FALSE(transfer_->UploadPieces(nullptr));
  EXPECT_EQ(transfer_->LastError(), "无法访问url:x");
}

TEST_F(PieceLoopTest, DownloadWaitsWithPausesAndGivesUp) {
  TFilePakagePorcess download(kGuid, 100, Sys("down.wdt"), Sys("down"));
  download.GetTotal().count = 3;
  download.GetTotal().totalSize = 250;
  download.Sleep = [this](int) { ++sleeps_; };
  download.WaitLimitMs = 0;
  int asked = 0;
  download.OnFetch = [&](common::TStringMap &, std::string &, std::string &status,
                         std::string &reply) {
    ++asked;
    status = "OK";
    reply = "status=SPLITING";
  };
  EXPECT_FALSE(download.DownloadPieces(nullptr));
  EXPECT_EQ(download.LastError(), "等待服务器拆分数据包超时!");
  EXPECT_EQ(asked, 1);
  testsupport::StopProgress stop;
  // The stop is passed on to the server: the request must carry cancel=true, and the answer CANCEL
  // then ends the loop by an exception with no target file written.
  stop.stopAt = 0;
  download.OnFetch = [&](common::TStringMap &request, std::string &, std::string &status,
                         std::string &reply) {
    EXPECT_EQ(request.ValueOf("cancel"), "true");
    status = "OK";
    reply = "status=CANCEL";
  };
  EXPECT_THROW(download.DownloadPieces(&stop), rtl::ECancelException);
  EXPECT_FALSE(fs::FileExists(Sys("down.wdt")));
}

} // namespace
