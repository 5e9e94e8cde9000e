// Two builder-made installations of one task for the load-data wizard's
// tests: the lower one changed its return of enterprise 0001 and writes
// packages; the upper one loads them. Secrets go to a private store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/system/secret_store.h"
#include "common/text/string_map.h"
#include "exchange/access/task_access.h"
#include "exchange/load/load_host.h"
#include "exchange/net/http_client.h"
#include "exchange/packages/package10.h"
#include "exchange/transports/mail_client.h"
#include "exchange/wizards/load_data_core.h"
#include "platform/fs/path.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/package30_fixture.h"
#include "tests/exchange/server_double.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace exchangetest {

inline std::string Sys(const std::filesystem::path &p) {
  return fs::FromNative(p.string());
}

// Keeps the details it is given, as the progress window's log does.
class LogProgress : public testsupport::StopProgress {
public:
  void SetDetail(const std::string &text) override { details.push_back(text); }
  std::vector<std::string> details;
};

struct LoadDataCoreTest : ::testing::Test {
  AccessSession lower{exchangetest::AccessTask()};
  AccessSession upper{exchangetest::AccessTask()};
  testsupport::TempDir outbox, secrets;
  common::TStringMap settings{"\r\n", "="}, option{"\r\n", "="};
  exchange::wizards::THostLoadTarget host;
  LogProgress progress, second;
  std::vector<std::string> questions;

  void SetUp() override {
    common::system::SetSecretStorePath(secrets.file("secrets"));
    // The units exist in the upper task: "装入" answers the question.
    host.Host().Ask = [this](const exchange::load::TLoadQuestion &q, bool &) {
      questions.push_back(q.Text);
      return 1;
    };
    exchange::IRpReportData *zb = lower.Access().GetReportByName("ZB")->GetData();
    ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
    zb->SetValue(0, "777");
  }
  void TearDown() override { common::system::SetSecretStorePath(""); }

  // A ".PAT" of the lower units 0001 and 0002 in the folder.
  std::string WritePat(const std::filesystem::path &folder, const std::string &name) {
    std::filesystem::create_directories(folder);
    const std::string file = Sys(folder / name);
    exchange::packages::TPackage10Writer writer;
    writer.Task = &lower.Access();
    std::vector<int> records;
    exchange::IRpReportData *units = lower.Access().GetUnitReport()->GetData();
    for (const char *code : {"0001", "0002"}) {
      EXPECT_TRUE(units->Locate(AccessPeriod1, code, "0"));
      records.push_back(units->GetRecNo());
    }
    EXPECT_EQ(writer.Write(file, records), 2);
    return file;
  }

  // The lower units as a ".WDT" that the collection-server double hands
  // out on every download.
  void Publish(const testsupport::ServerDouble &server) {
    const std::string wdt = Sys(outbox.path() / "L.WDT");
    SavePackage30(lower.Access(), {"0001", "0002"}, wdt, true);
    exchange::net::THttpSession publish;
    publish.UseSystemProxy = false;
    publish.Request().AddFile("fn", wdt);
    publish.GetText(server.Url() + "_package");
  }
  // Mails a ".PAT" of the lower units with the subject.
  void MailPackage(int smtpPort, const std::string &subject) {
    const std::string package = WritePat(outbox.path(), "0001.PAT");
    exchange::transports::TSMTP mail;
    mail.Host = "127.0.0.1";
    mail.Port = smtpPort;
    mail.From = "low@example.org";
    mail.Recipients = "up@example.org";
    mail.Subject = subject;
    mail.TimeoutSeconds = 10;
    mail.AddAttachment(fs::ToNative(package), "0001.PAT");
    mail.Connect();
    ASSERT_TRUE(mail.Send()) << mail.LastReply();
  }

  std::string UpperIncome() {
    exchange::IRpReportData *zb = upper.Access().GetReportByName("ZB")->GetData();
    EXPECT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
    return zb->GetValue(0);
  }
};

} // namespace exchangetest
