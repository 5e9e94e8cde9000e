// A sheet's extended settings through the designer's write and read.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "designer/model/model_head_objects.h"
#include "designer/model/model_project.h"
#include "designer/model/sheet_settings.h"
#include "platform/rtl/streams.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/text/key_value_text.h"
#include "tests/designer/model/model_fixture.h"

namespace designer::model::testing {
namespace {

std::string SettingsOf(const taskmodel::TReport &report) {
  std::string text;
  for (int i = 0; i < report.ExtProps.Count(); ++i)
    text += report.ExtProps[i];
  return text;
}

// The designer's bytes read back as the design program reads a sheet.
std::unique_ptr<TRPForm> ReadBack(TRpProject &task, const std::string &code,
                                  const std::string &bytes) {
  std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(&task);
  report->Name = code;
  rtl::TMemoryStream in(bytes);
  taskmodel::ReadReportFromStream(*report, in, taskmodel::DesignReportFileRules(nullptr));
  return std::make_unique<TRPForm>(&task, std::move(report));
}

using SheetSettings = ModelTest;

// Written, read and written again the bytes are the same: the designer's
// own settings, a pair it does not know, "InsertAllCodeAfterAddBbh" as it
// was stored, two initialisation plans (one holding "/" and two lines)
// and the check-formula levels and hash computed on writing.
TEST_F(SheetSettings, WrittenReadAndWrittenAgainAlike) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  TRPForm &sheet = *task.Sheet(1);
  taskmodel::TReport &report = sheet.Report();
  std::string text = SettingsOf(report);
  taskmodel::SetKeyValue(text, "Zdy.Unknown", "keep me");
  taskmodel::SetKeyValue(text, "InsertAllCodeAfterAddBbh", "true");
  report.ExtProps.Clear();
  report.ExtProps.Add(text);
  const std::vector<std::string> plans = {"type=fixed\r\nrows=\"a/b\"", "type=code\r\nwhen=1"};
  report.InitData = taskmodel::InitDataText(plans);
  sheet.Settings.FxqRowisCondition = false;
  sheet.Settings.FromDirectSubUser = true;
  sheet.Settings.LineColor = 0x0000FF;
  auto audit = std::make_unique<taskmodel::TAuditItem>();
  audit->zz = "B2>=0";
  audit->SetTag(taskmodel::NewAuditTag(report));
  report.AuditItems.Add(std::move(audit));

  const std::string first = sheet.FileBytes();
  std::unique_ptr<TRPForm> back = ReadBack(task, sheet.SheetCode(), first);
  const taskmodel::TReport &read = back->Report();
  EXPECT_FALSE(back->Settings.FxqRowisCondition);
  EXPECT_TRUE(back->Settings.FromDirectSubUser);
  EXPECT_EQ(back->Settings.LineColor, 0x0000FF);
  EXPECT_EQ(back->Scheme().LineColor, 0x0000FF);
  EXPECT_EQ(taskmodel::ParseInitData(read.InitData), plans);
  EXPECT_EQ(read.InitData.find("\r\n"), std::string::npos);
  const std::string settings = SettingsOf(read);
  EXPECT_EQ(taskmodel::GetKeyValue(settings, "Zdy.Unknown"), "keep me");
  EXPECT_EQ(taskmodel::GetKeyValue(settings, "InsertAllCodeAfterAddBbh"), "true");
  EXPECT_EQ(read.auditTagPreSet, taskmodel::CollectTagPrefixes(report));
  EXPECT_FALSE(read.auditTagPreSet.empty());
  EXPECT_EQ(read.auditHash.size(), 32u);
  EXPECT_EQ(back->FileBytes(), first);

  // A changed check formula changes the hash.
  report.AuditItems.At(1)->zz = "B2>0";
  EXPECT_NE(ReadBack(task, sheet.SheetCode(), sheet.FileBytes())->Report().auditHash,
            read.auditHash);
}

// A new sheet's settings stand in their order; the designer's own three
// pairs are left out while they hold their defaults.
TEST_F(SheetSettings, NewSheetsWriteThePairsInOrder) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B9", skBasic, 3, 3);
  sheet->Report().AdjustDatahead = "单位";
  sheet->FileBytes();
  const std::string text = SettingsOf(sheet->Report());
  EXPECT_EQ(text.find(FxqRowisConditionKey), std::string::npos);
  EXPECT_EQ(text.find(LineColorKey), std::string::npos);
  std::size_t last = 0;
  for (const char *key : {"AdjustDatahead=", "addprops=", "initdata=", "useColorPlanColor=",
                          "auditTagPreSet=", "auditHash="}) {
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GE(at, last) << key;
    last = at;
  }
  sheet->Settings.FromDirectSubUser = true;
  sheet->FileBytes();
  EXPECT_EQ(taskmodel::GetKeyValue(SettingsOf(sheet->Report()), FromDirectSubUserKey), "true");
}

// A header item that has no name gets one before the sheet is written, so
// the sheet's formulas and the runtime can name it.
TEST_F(SheetSettings, UnnamedHeaderItemsAreNamedBeforeWriting) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  TRPForm &sheet = *task.Sheet(1);
  std::unique_ptr<TRPDataHead> named = TRPDataHead::Create("T1", hkText, {10, 10, 80, 30}, sheet);
  std::unique_ptr<TRPDataHead> blank = TRPDataHead::Create("", hkText, {10, 40, 80, 60}, sheet);
  std::unique_ptr<TRPForm> back = ReadBack(task, sheet.SheetCode(), sheet.FileBytes());
  EXPECT_EQ(named->Name(), "T1");
  ASSERT_FALSE(blank->Name().empty());
  EXPECT_NE(back->Report().Labels().HeadCellByName(blank->Name()), nullptr);
  EXPECT_NE(blank->Name(), "T1");
}

} // namespace
} // namespace designer::model::testing
