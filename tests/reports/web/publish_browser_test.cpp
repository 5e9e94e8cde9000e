#include "reports/forms/publish_browser_module.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <fstream>
#include <unistd.h>

#include "common/system/secret_store.h"
#include "common/text/string_map.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "reports/forms/publish_forms.h"
#include "tests/reports/publish_peer.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

// The web engine the module loads frees some objects through a base without
// a virtual destructor and keeps a few for the process's life; that library
// is not ours to mend.
extern "C" const char *__asan_default_options() {
  return "new_delete_type_mismatch=0";
}
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore\n";
}

namespace {

TEST(PublishBrowser, TheServerPageDrivesTheWizardThroughWindowExternal) {
  // Chromium's sandbox refuses to run as root (test machines often do).
  if (geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  testsupport::EnsureApplication("publish_browser");
  testsupport::TempDir dir;
  common::system::SetSecretStorePath(dir.file("secrets"));
  publishtest::TPublishPeer peer(dir.file("log"));
  ASSERT_NE(peer.Port(), 0);
  // The module the build puts beside the programs, loaded as the program
  // loads it.
  reports::InstallPublishBrowserModule(fs::FromNative(PUBLISH_BROWSER_FOLDER));

  auto job = std::make_unique<reports::TPublishDocument>(
      reports::TPublishDocument::Reports, std::vector<reports::TPublishObject>{{"B0", "简表"}});
  job->ConvertReport = [](const reports::TPublishObject &, const std::string &path) {
    std::ofstream(fs::ToNative(path)) << "<html></html>";
  };
  common::TStringMap task;
  reports::TPublishDocumentForm form(std::move(job), &task, nullptr);
  form.show();
  form.Next();
  form.UrlBox()->setEditText(QString::fromStdString(peer.Url()));
  form.UserEdit()->setText(gbk::ToQString("王"));
  form.PasswordEdit()->setText("a&b");
  form.Next();
  ASSERT_EQ(form.Page(), 2);
  ASSERT_NE(form.Browser(), nullptr);

  // The page publishes, logs the answer it got, then calls Finish, which
  // closes the wizard after the call returned.
  QEventLoop loop;
  QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(90000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(form.result(), QDialog::Accepted);

  const std::string log = gbk::FromUtf8(peer.Log());
  EXPECT_NE(log.find("\"path\": \"/srv/client/ie/viewer.jsp\", \"query\": {\"id\": \"王\", "
                     "\"pw\": \"a&b\"}"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"path\": \"/srv/x/y.do\", \"parts\": [[\"pkg0\", \"简表.HTML\", 13]]"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"query\": {\"value\": \"[]\"}"), std::string::npos) << log;
  // The converted page is gone with the wizard's finish.
  EXPECT_TRUE(form.Job().Files().empty());
  common::system::SetSecretStorePath("");
}

} // namespace
