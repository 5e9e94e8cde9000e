/*
 * Drives the conversion form through one whole run: a small indexed table is built in a temporary
 * folder and closed, the form is given that table, and typed keys and a click start the
 * conversion. The form's message boxes are overridden to record texts or answer yes, so nothing
 * waits for a person. The checks follow the controls from the disabled button to the finished
 * output file.
 */
#include "tools/pellow/pellow_form.h"
#include "tools/pellow/pellow_index_order.h"

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/file_io.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace {

class TRecordingForm : public pellow::TForm1 {
public:
  using TForm1::TForm1;
  void ShowInfoBox(const std::string &text) override { infos.push_back(text); }
  bool AskConfirmBox(const std::string &) override { return true; }
  std::vector<std::string> infos;
};

TEST(PellowFormTest, ShowsTheToolAndConvertsFromTheControls) {
  testsupport::EnsureApplication("pellow_form_test");
  // Set before the first table is created and cleared in the last step, because the setting would
  // outlive this test.
  rtl::SetFileNameMapper(&fs::ToNative);
  testsupport::TempDir dir;
  {
    xbase::Code4 code;
    xbase::Data4 *d =
        xbase::d4create(&code, dir.file("hist.dbf"),
                        {{"V1", 'N', 8, 0}, {"CODE", 'C', 4}, {"ROW", 'N', 3}, {"PERIOD", 'C', 6}});
    ASSERT_NE(d, nullptr);
    // Both records share CODE and PERIOD and differ in ROW and V1 (7 and 14), which is why the
    // code list later holds a single entry.
    for (int row = 1; row <= 2; ++row) {
      xbase::d4appendStart(d, 0);
      xbase::f4assignLong(xbase::d4field(d, "V1"), row * 7);
      xbase::f4assign(xbase::d4field(d, "CODE"), "中1");
      xbase::f4assignLong(xbase::d4field(d, "ROW"), row);
      xbase::f4assign(xbase::d4field(d, "PERIOD"), "2001");
      xbase::d4append(d);
    }
    // The unique PERIOD tag keeps one entry for the repeated key 2001, while ROW in the second key
    // tells the records apart.
    ASSERT_NE(xbase::i4create(d, {{"PERIOD", "PERIOD", "", xbase::r4uniqueContinue},
                                  {"ROW", "PERIOD+CODE+STR(ROW,3)"}}),
              nullptr);
    xbase::d4close(d);
  }

  TRecordingForm form(pellow::IndexOrders());
  form.show();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(u8"Fendry历史数据转换工具(2)"));
  EXPECT_FALSE(form.ConvertButton()->isEnabled());
  EXPECT_EQ(form.ResultEdit()->text(), QStringLiteral("C:\\Changed.DBF"));

  form.SourceChosen(QString::fromStdString(dir.file("hist.dbf")));
  EXPECT_TRUE(form.ConvertButton()->isEnabled());
  ASSERT_EQ(form.CodeBox()->count(), 1);
  EXPECT_TRUE(testsupport::SavePicture(form, "Pellow"));
  EXPECT_EQ(form.CodeBox()->itemText(0), QString::fromUtf8(u8"中1"));

  // A native path typed by the user; the missing extension is added.
  form.ResultEdit()->clear();
  QTest::keyClicks(form.ResultEdit(), QString::fromStdString(dir.file("out")));
  QTest::mouseClick(form.ConvertButton(), Qt::LeftButton);
  // Comparing the whole list also fails on an extra message.
  EXPECT_EQ(form.infos, std::vector<std::string>{"数据转换完成！"});
  EXPECT_TRUE(std::filesystem::exists(dir.file("out.DBF")));
  EXPECT_EQ(form.ResultEdit()->text(), gbk::ToQString(fs::FromNative(dir.file("out.DBF"))));
  EXPECT_TRUE(form.ConvertButton()->isEnabled());
  rtl::SetFileNameMapper(nullptr);
}

} // namespace
