// Harbel unpacking a folder of packages: whole ones become text, each
// damaged or hostile one is named in the log and the run goes on.
#include "tools/harbel/harbel_core.h"
#include "tools/harbel/harbel_form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/file_io.h"
#include "tests/exchange/zlib_bytes.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace {

// The header stands uncompressed at the front of a package; the zlib stream follows it directly.
const std::string kHead = "<package>\r\nid=quill mark data package version 1.0;bbq=202401--\r\n";
// The closing package tag is left out on purpose. Tests append it for a whole package, and leave
// it off to get one that ends too early.
const std::string kBody = "<structure>\r\nreportName=ZB;fieldCount=1\r\n</structure>\r\n"
                          "<data>\r\nuserid=0001;username=甲厂\r\nend of 0001\r\n</data>\r\n";

// Progress calls are ignored, while messages and log lines are kept apart: a message concerns the
// whole run, a log line names one package.
struct Recorder : harbel::IHarbelView {
  void ShowMessage(const std::string &text) override { messages.push_back(text); }
  void AddLog(const std::string &text) override { log.push_back(text); }
  void SetProgressRange(std::int64_t, std::int64_t) override {}
  void SetProgress(std::int64_t) override {}
  void ProcessMessages() override {}
  std::vector<std::string> messages, log;
};

// Just the message is intercepted. Log lines still go to the form's own log control, which the
// window test reads.
class RecordingForm : public harbel::TForm1 {
public:
  void ShowMessage(const std::string &text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// Each test gets its own folder. The mapper is set before a test body runs because Folder() hands
// out system paths, which the tests extend with backslashes.
struct Harbel : ::testing::Test {
  testsupport::TempDir dir;
  Harbel() { rtl::SetFileNameMapper(&fs::ToNative); }
  void Put(const char *name, const std::string &bytes) {
    // Binary mode keeps the CRLF pairs and compressed bytes as given. The temporary stream closes
    // at the end of the statement, so the file is complete before unpacking starts.
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
  }
  // A text that was not written reads as an empty string, so comparing with the expected bytes
  // also proves that the file exists.
  std::string Text(const char *name) {
    std::ifstream in(dir.path() / "TXT" / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::string Folder() { return fs::FromNative(dir.path().string()); }
};

TEST_F(Harbel, WholePackagesBecomeTextAndEveryFailingOneIsNamed) {
  Put("A.PAT", kHead + exchangetest::ZlibBytes(kBody + "</package>\r\n"));
  // Lower-case extension and bare LF in the header: the package must still be found, and its text
  // must come out with CRLF.
  Put("b.pat", "<package>\nid=x\n" + exchangetest::ZlibBytes(kBody + "</package>\r\n"));
  Put("CUT.PAT", kHead + exchangetest::ZlibBytes(kBody));
  // 8 MiB of one letter packs small but unpacks far past the limit of 1 << 20 = 1048576 bytes
  // passed below.
  Put("BOMB.PAT", kHead + exchangetest::ZlibBytes(std::string(8 << 20, 'x')));
  Put("PLAIN.PAT", kHead + kBody);
  Put("OTHER.TXT", "not a package");

  Recorder view;
  // Two succeed, A.PAT and b.pat. The text file is not a package, so it is neither counted nor
  // logged.
  EXPECT_EQ(harbel::UnpackFolder(Folder(), view, 1 << 20), 2);
  EXPECT_EQ(view.messages, std::vector<std::string>{"解压完成！"});
  std::vector<std::string> log = view.log;
  // The order in which a folder lists its files is not fixed, so the log is sorted before
  // comparing.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"BOMB.PAT: 数据包解压后超过了1048576字节的上限",
                                           "CUT.PAT: Eof!",
                                           "PLAIN.PAT: 数据包的压缩数据已损坏或不完整"}));
  EXPECT_EQ(Text("A.PAT"), kHead + kBody + "</package>\r\n");
  EXPECT_EQ(Text("b.pat"), "<package>\r\nid=x\r\n" + kBody + "</package>\r\n");
  EXPECT_EQ(Text("CUT.PAT"), kHead + kBody) << "kept as far as it was written";
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TXT" / "OTHER.TXT"));
}

TEST_F(Harbel, AFolderThatIsMissingIsNamedAndAnEmptyOneGivesAnEmptyTxt) {
  Recorder view;
  harbel::UnpackFolder(Folder() + "\\none", view);
  EXPECT_EQ(view.messages, std::vector<std::string>{Folder() + "\\none\\ 不存在！"});
  view.messages.clear();
  // A folder given with its closing backslash must work like one without.
  harbel::UnpackFolder(Folder() + "\\", view);
  EXPECT_EQ(view.messages, std::vector<std::string>{"解压完成！"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "TXT"));
}

// A line is held no longer than a package's longest line may be.
TEST_F(Harbel, AnOverlongLineIsRefusedAtTheBound) {
  // One line of 3 MiB. No total limit is passed here, so it is the bound on a single line that
  // must stop it.
  Put("LONG.PAT",
      kHead + exchangetest::ZlibBytes(std::string(3 << 20, 'x') + "\r\n</package>\r\n"));
  Recorder view;
  EXPECT_EQ(harbel::UnpackFolder(Folder(), view), 0);
  EXPECT_EQ(view.log, std::vector<std::string>{"LONG.PAT: 数据中的一行超过了1048576字节的上限"});
}

// Nothing is written through a link: not a "TXT" folder that leads
// elsewhere, not a text file that does.
TEST_F(Harbel, TextsAreNeverWrittenThroughALink) {
  Put("A.PAT", kHead + exchangetest::ZlibBytes(kBody + "</package>\r\n"));
  const std::filesystem::path elsewhere = dir.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere / "in");
  std::filesystem::create_directory_symlink(elsewhere, dir.path() / "TXT");
  Recorder view;
  EXPECT_EQ(harbel::UnpackFolder(Folder(), view), 0);
  EXPECT_EQ(view.messages, std::vector<std::string>{Folder() + "\\TXT是一个链接，不能写入"});
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "A.PAT"));

  // A text file that is a link: that package is named, the others go on.
  std::filesystem::remove(dir.path() / "TXT");
  std::filesystem::create_directories(dir.path() / "TXT");
  // The link's target does not exist, so a writer that followed the link would create it; the
  // check on elsewhere below would then fail.
  std::filesystem::create_symlink(elsewhere / "A.PAT", dir.path() / "TXT" / "A.PAT");
  Put("B.PAT", kHead + exchangetest::ZlibBytes(kBody + "</package>\r\n"));
  view = Recorder();
  EXPECT_EQ(harbel::UnpackFolder(Folder(), view), 1);
  EXPECT_EQ(view.log,
            std::vector<std::string>{"A.PAT: " + Folder() + "\\TXT\\A.PAT是一个链接，不能写入"});
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "A.PAT"));
  EXPECT_EQ(Text("B.PAT"), kHead + kBody + "</package>\r\n");
}

TEST_F(Harbel, TheWindowUnpacksTheFolderItHolds) {
  testsupport::EnsureApplication("harbel_test");
  Put("A.PAT", kHead + exchangetest::ZlibBytes(kBody + "</package>\r\n"));
  Put("CUT.PAT", kHead + exchangetest::ZlibBytes(kBody));
  RecordingForm form;
  EXPECT_EQ(form.windowTitle(), gbk::ToQString("解压缩数据包工具"));
  // The folder comes from the command line, relative to the current folder.
  const std::filesystem::path was = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back right after the argument is
  // resolved, before any check.
  std::filesystem::current_path(dir.path().parent_path());
  form.TakeArguments(
      {QStringLiteral("Harbel"), QString::fromStdString(dir.path().filename().string())});
  std::filesystem::current_path(was);
  EXPECT_EQ(form.FolderEdit()->text(), QString::fromStdString(dir.path().string()));
  QTest::mouseClick(form.UnpackButton(), Qt::LeftButton);
  EXPECT_EQ(form.messages, std::vector<std::string>{"解压完成！"});
  EXPECT_EQ(form.Log()->toPlainText(), gbk::ToQString("CUT.PAT: Eof!"));
  EXPECT_EQ(Text("A.PAT"), kHead + kBody + "</package>\r\n");
  EXPECT_TRUE(testsupport::SavePicture(form, "Harbel"));
}

} // namespace
