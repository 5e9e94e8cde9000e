/*
 * Covers publishing reports, charts and added documents to a web server, from building addresses
 * and file names to the wizard that leads the user there. Jobs convert their items into files and
 * post them to a local peer, whose log shows what arrived. Settings go through a task map, the
 * global options and a secret store kept in the test's temporary folder. The browser maker, the
 * desktop opener and the secret store path are process-wide, so tests that replace them put them
 * back.
 */
#include "reports/forms/publish_browser_module.h"
#include "reports/forms/publish_forms.h"
#include "reports/publish/publish_document.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "controls/progress/frm_wait.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/small_commands.h"
#include "tests/reports/publish_peer.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using reports::TPublishDocument;
using reports::TPublishObject;
using reports::TPublishSettings;

// The address is trimmed, loses its trailing slash and gets a scheme from the last flag unless it
// already has one. User and password are percent-escaped as UTF-8, so "王 五" becomes
// %E7%8E%8B%20%E4%BA%94 and "&" in a password cannot begin another parameter.
TEST(PublishAddresses, SchemeSlashAndEscapedLogin) {
  struct TCase {
    TPublishSettings settings;
    std::string viewer;
  };
  const TCase cases[] = {
      {{"srv:8080/app", "王 五", "a&b=c#d%", true, true},
       "https://srv:8080/app/client/ie/viewer.jsp?id=%E7%8E%8B%20%E4%BA%94&pw=a%26b%3Dc%23d%25"},
      {{" srv/ ", "u", "", true, false}, "http://srv/client/ie/viewer.jsp?id=u&pw="},
      // A scheme typed by the user is kept, SSL or not.
      {{"http://srv", "u", "p", true, true}, "http://srv/client/ie/viewer.jsp?id=u&pw=p"},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(reports::PublishViewerUrl(c.settings), c.viewer) << c.settings.Url;

  const TPublishSettings ssl{"srv", "u", "p", true, true};
  // A leading slash makes no difference: both forms are joined to the server's address with
  // exactly one slash.
  EXPECT_EQ(reports::PublishTargetUrl(ssl, "x/y.do"), "https://srv/x/y.do");
  EXPECT_EQ(reports::PublishTargetUrl(ssl, "/x/y.do"), "https://srv/x/y.do");
  // The page may not send the files to another server.
  for (const char *away : {"http://other/x", "//other/x"})
    EXPECT_THROW(reports::PublishTargetUrl(ssl, away), rtl::Exception) << away;
}

// Separators and characters not allowed in file names are dropped, and a name with nothing left
// becomes "_". Names are cut to 100 bytes without splitting a two-byte GBK character: 99 letters
// plus one such character would need 101 bytes, so only the 99 letters stay.
TEST(PublishAddresses, SafeFileNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"简表", "简表"},
      {"..\\..\\etc/passwd", "etcpasswd"},
      {"...", "_"},
      {"a:b*c?\"<>|", "abc"},
      {std::string(60, 'a') + std::string(60, '\xb1'),
       std::string(60, 'a') + std::string(40, '\xb1')},
      {std::string(99, 'a') + "\xb1\xed", std::string(99, 'a')},
  };
  for (const auto &[text, name] : cases)
    EXPECT_EQ(reports::SafePublishFileName(text), name) << text;
}

class PublishTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("publish");
    // Passwords saved by a test go into its own folder instead of the user's store.
    common::system::SetSecretStorePath(dir.file("secrets"));
    ASSERT_NE(peer.Port(), 0);
  }
  void TearDown() override { common::system::SetSecretStorePath(""); }

  // A job whose reports are "converted" by writing their name.
  std::unique_ptr<TPublishDocument> ReportJob(std::vector<TPublishObject> objects) {
    auto job = std::make_unique<TPublishDocument>(TPublishDocument::Reports, std::move(objects));
    // The callback captures the fixture, so a job must not outlive it. The text written is the
    // report's name, so "B0" gives a file of 2 bytes, a size the peer's log can be checked
    // against.
    job->ConvertReport = [this](const TPublishObject &report, const std::string &path) {
      converted.push_back(path);
      std::ofstream(fs::ToNative(path)) << report.Name;
    };
    return job;
  }
  // The peer is reached over plain http, hence the false last flag; its address carries no scheme.
  TPublishSettings Server() const { return {peer.Url(), "u", "p", true, false}; }
  std::string Added(const std::string &name) {
    testsupport::WriteFileBytes(dir.path() / name, "added");
    return fs::FromNative((dir.path() / name).string());
  }

  // The folder comes before the peer because the peer's log lies in it; members are destroyed in
  // reverse, so the peer goes first.
  testsupport::TempDir dir;
  publishtest::TPublishPeer peer{dir.file("log")};
  std::vector<std::string> converted;
};

TEST_F(PublishTest, PostsConvertedFilesThenAddedOnesAsNumberedParts) {
  // Equal display names and one that climbs out of the folder.
  auto job = ReportJob({{"B0", "简表"}, {"B1", "简表"}, {"B2", "..\\..\\x"}});
  job->AddDocuments({Added("note.txt")});
  EXPECT_EQ(job->PublishDocs(Server(), "x/y.do", nullptr), "stored");

  const std::string log = peer.Log();
  EXPECT_NE(log.find("\"path\": \"/srv/x/y.do\""), std::string::npos) << log;
  // Each triple is part name, file name and size in bytes: 2 for a converted report, 5 for
  // "added". The second 简表 gets "(2)" so that it does not overwrite the first, and "..\\..\\x" is
  // reduced to x.
  EXPECT_NE(log.find(gbk::ToUtf8("[\"pkg0\", \"简表.HTML\", 2], [\"pkg1\", \"简表(2).HTML\", 2], "
                                 "[\"pkg2\", \"x.HTML\", 2], [\"pkg3\", \"note.txt\", 5]")),
            std::string::npos)
      << log;
  // All in one private folder of their own, removed afterwards; the added
  // document stays.
  ASSERT_EQ(converted.size(), 3u);
  const std::filesystem::path folder =
      std::filesystem::path(fs::ToNative(converted[0])).parent_path();
  for (const std::string &path : converted)
    EXPECT_EQ(std::filesystem::path(fs::ToNative(path)).parent_path(), folder);
  // Only the three converted reports are here; the added note is posted from its own place. The
  // folder outlives the post until DeleteTempFiles is called.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
  job->DeleteTempFiles();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "note.txt"));
}

// Part numbers follow the position in the job, not the count of files sent: c1 is pkg0, the
// skipped chart would have been pkg1, and c3 stays pkg2.
TEST_F(PublishTest, ChartWithoutDefinitionLeavesItsNumberEmpty) {
  TPublishDocument job(TPublishDocument::Charts, {{"c1", "c1"}, {"gone", "gone"}, {"c3", "c3"}});
  job.ConvertChart = [](const TPublishObject &chart, const std::string &path) {
    // Returning false skips this chart and lets the job go on, whereas an exception from a
    // converter ends it.
    if (chart.Name == "gone")
      return false;
    std::ofstream(fs::ToNative(path)) << "jpg";
    return true;
  };
  job.PublishDocs(Server(), "up", nullptr);
  EXPECT_NE(peer.Log().find("[[\"pkg0\", \"c1.jpg\", 3], [\"pkg2\", \"c3.jpg\", 3]]"),
            std::string::npos)
      << peer.Log();
}

TEST_F(PublishTest, FailuresAreRaisedAndNothingFailedIsPosted) {
  // A conversion that fails stops before the post.
  auto job = ReportJob({{"B0", "a"}, {"B1", "b"}});
  job->ConvertReport = [](const TPublishObject &report, const std::string &) {
    throw rtl::Exception("报表" + report.Name + "不能导出");
  };
  try {
    job->PublishDocs(Server(), "x", nullptr);
    ADD_FAILURE() << "published";
  } catch (const rtl::Exception &e) {
    // The message names B0, the first report, so the failure surfaces unchanged.
    EXPECT_EQ(e.Message, "报表B0不能导出");
  }
  EXPECT_EQ(peer.Log().find("POST"), std::string::npos);
  // The server's refusal reaches the caller.
  auto refused = ReportJob({{"B0", "a"}});
  EXPECT_THROW(refused->PublishDocs(Server(), "fail.do", nullptr), rtl::Exception);
  // Here the conversion succeeded, so the request did reach the peer before being refused.
  EXPECT_NE(peer.Log().find("/srv/fail.do"), std::string::npos);
}

TEST_F(PublishTest, RemovingRowsTakesExactlyThoseDocuments) {
  TPublishDocument job(TPublishDocument::Reports, {{"B0", "简表"}, {"B1", "明细"}});
  job.AddDocuments({"a.doc", " b.doc ", "c.doc"});
  // Row numbers run through the reports and then the documents, and refer to the list before
  // removal. With B0, B1, a.doc, b.doc and c.doc as rows 0 to 4, {3, 0} takes b.doc and B0,
  // whatever order the numbers come in.
  job.RemoveRows({3, 0});
  const std::vector<reports::TPublishRow> rows = job.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Caption, "B1(明细)");
  EXPECT_EQ(rows[0].Type, "报表");
  EXPECT_EQ(rows[1].Caption, "a.doc");
  EXPECT_EQ(rows[2].Caption, "c.doc");
  EXPECT_EQ(rows[2].Type, "文档");
}

TEST_F(PublishTest, PasswordIsKeptOnlyInTheSecretStoreWhileRemembered) {
  common::TStringMap task;
  TPublishSettings s{"srv", " user ", "secret", true, true};
  reports::SavePublishSettings(&task, s);
  const common::TStringMap &options = common::system::GetOptionConfig();
  // Saving writes to both the task's map and the global options, so both are checked: the user
  // name is trimmed, and the password key yields nothing in either.
  for (const common::TStringMap *map : {static_cast<const common::TStringMap *>(&task), &options}) {
    EXPECT_EQ(map->ValueOf("publishdocument.sombrinuser"), "user");
    EXPECT_EQ(map->ValueOf("publishdocument.sombrinpass"), "");
  }
  EXPECT_EQ(common::system::ReadSecret("publishdocument.sombrinpass"), "secret");
  TPublishSettings loaded = reports::LoadPublishSettings(&task);
  EXPECT_EQ(loaded.Url, "srv");
  EXPECT_EQ(loaded.Password, "secret");
  EXPECT_TRUE(loaded.Ssl);
  const std::vector<std::string> history = reports::PublishUrlHistory();
  EXPECT_NE(std::find(history.begin(), history.end(), "srv"), history.end());

  // Saving with remembering switched off must also erase the password stored earlier, not merely
  // skip writing a new one.
  s.SavePassword = false;
  reports::SavePublishSettings(&task, s);
  EXPECT_EQ(common::system::ReadSecret("publishdocument.sombrinpass"), "");
  EXPECT_EQ(reports::LoadPublishSettings(&task).Password, "");

  // A password an older version kept in clear moves to the store.
  task.SetValue("publishdocument.sombrinpass", "old");
  // The last save had remembering off, so the flag is set again along with the clear password.
  // Loading then returns the password and empties the task's key.
  task.SetBoolValue("publishdocument.sombrinsavepass", true);
  EXPECT_EQ(reports::LoadPublishSettings(&task).Password, "old");
  EXPECT_EQ(task.ValueOf("publishdocument.sombrinpass"), "");
}

// A browser that records where it was sent.
class TFakeBrowser : public reports::TPublishBrowser {
public:
  using TPublishBrowser::TPublishBrowser;
  void Navigate(const QString &url) override { visited.push_back(url.toStdString()); }
  void Stop() override {}
  // Static because the wizard creates its browser through the maker and the test holds no pointer
  // to it. The list therefore lasts between tests and is cleared before use.
  static inline std::vector<std::string> visited;
};

reports::TPublishBrowser *MakeFakeBrowser(reports::IPublishHost &, QWidget *parent, std::string &) {
  return new TFakeBrowser(parent);
}

// The pages are 0 for the list, 1 for the server and 2 for the browser. Next moves on only when
// the current page is acceptable; otherwise it shows a box, which the scripted step dismisses.
TEST_F(PublishTest, WizardWalksToTheServerPageAndPublishesForIt) {
  common::TStringMap task;
  reports::SetPublishBrowserMaker(&MakeFakeBrowser);
  TFakeBrowser::visited.clear();
  testsupport::TScriptedDialogs dialogs;
  reports::TPublishDocumentForm form(ReportJob({}), &task, nullptr);

  // Nothing to publish: the page stays.
  dialogs.Then([](QDialog &box) { box.reject(); });
  form.Next();
  EXPECT_EQ(form.Page(), 0);
  form.Job().AddDocuments({Added("note.txt")});
  // One document goes in through the job and one through the form; the form's call rebuilds the
  // list from the job, so both rows appear.
  form.AddDocuments({Added("pic.jpg")});
  EXPECT_EQ(form.List()->topLevelItemCount(), 2);
  EXPECT_TRUE(testsupport::SavePicture(form, "TPublishDocumentForm"));
  form.Next();
  EXPECT_EQ(form.Page(), 1);

  // An empty address is refused.
  form.UrlBox()->setEditText("  ");
  dialogs.Then([](QDialog &box) { box.reject(); });
  form.Next();
  EXPECT_EQ(form.Page(), 1);

  form.UrlBox()->setEditText(QString::fromStdString(peer.Url()));
  // The "&" and the space in the password below show that the login typed into the form is
  // escaped: u%261 and p%20w.
  form.UserEdit()->setText("u&1");
  form.PasswordEdit()->setText("p w");
  form.SslBox()->setChecked(false);
  EXPECT_TRUE(testsupport::SavePicture(form, "TPublishDocumentForm_server"));
  form.Next();
  EXPECT_EQ(form.Page(), 2);
  ASSERT_EQ(TFakeBrowser::visited.size(), 1u);
  EXPECT_EQ(TFakeBrowser::visited[0],
            "http://" + peer.Url() + "/client/ie/viewer.jsp?id=u%261&pw=p%20w");

  // An empty result means success; on failure the returned text is not empty. The last argument is
  // the path on the server that receives the files.
  EXPECT_EQ(form.PublishDocS("s", "n", "x/y.do"), "");
  // The progress panel showed the conversion and is gone again.
  EXPECT_EQ(form.ProgressPage()->MessageText->text(), gbk::ToQString("报表转换成Html文档完成！"));
  EXPECT_FALSE(form.ProgressPage()->isVisible());
  EXPECT_NE(peer.Log().find("[[\"pkg0\", \"note.txt\", 5], [\"pkg1\", \"pic.jpg\", 5]]"),
            std::string::npos)
      << peer.Log();
  // A failure reaches the page and the user.
  dialogs.Then([](QDialog &box) { box.reject(); });
  EXPECT_NE(form.PublishDocS("s", "n", "fail.do"), "");

  form.StepPrev();
  EXPECT_EQ(form.Page(), 1);
  // Stepping back also sends the browser to a blank page, so the server's page does not stay
  // loaded behind the wizard.
  EXPECT_EQ(TFakeBrowser::visited.back(), "about:blank");
  reports::SetPublishBrowserMaker(nullptr);
}

TEST_F(PublishTest, WithoutItsBrowserModuleTheWizardOffersTheDesktopsBrowser) {
  testsupport::TempDir empty;
  // The folder is empty, so the module file cannot be found there and the wizard has to fall back.
  reports::InstallPublishBrowserModule(fs::FromNative(empty.path().string()));
  std::vector<std::string> opened;
  // Records the address instead of starting a real browser. It captures a local list by reference,
  // so it is reset at the end of the test.
  runtime::SetDesktopOpener([&](const std::string &address, bool) {
    opened.push_back(address);
    return true;
  });
  common::TStringMap task;
  testsupport::TScriptedDialogs dialogs;
  reports::TPublishDocumentForm form(ReportJob({}), &task, nullptr);
  form.Job().AddDocuments({Added("note.txt")});
  form.Next();
  form.UrlBox()->setEditText(QString::fromStdString(peer.Url()));
  form.UserEdit()->setText("u");
  form.PasswordEdit()->setText("secret");

  // Declined: nothing opens and the server page stays where it was.
  dialogs.Then([](QDialog &box) {
    EXPECT_TRUE(testsupport::SavePicture(box, "TPublishDocumentForm_no_browser"));
    box.reject();
  });
  form.Next();
  EXPECT_EQ(form.Page(), 1);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(dialogs.texts.size(), 1u);
  const std::string text = gbk::FromQString(dialogs.texts[0]);
  // The message gives the full path that was looked for, folder and file name, so the user can see
  // where the module belongs.
  EXPECT_NE(text.find("没有找到网页浏览模块" + empty.path().string() + "/" +
                      reports::PublishBrowserModuleFile),
            std::string::npos)
      << text;

  // Accepted: the server's address, without the clerk's name and password.
  dialogs.Then(
      [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
  form.Next();
  // The wizard stays on the server page even after Yes, since the desktop's browser runs outside
  // it.
  EXPECT_EQ(form.Page(), 1);
  EXPECT_EQ(opened, std::vector<std::string>{"http://" + peer.Url() + "/"});
  runtime::SetDesktopOpener(nullptr);
  reports::SetPublishBrowserMaker(nullptr);
}

} // namespace
