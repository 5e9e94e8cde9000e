/*
 * Runs the splitting window as a user would: a small table is written, chosen in the form and
 * split by clicking the button, then the output files are looked for on disk. A subclass of the
 * form records errors and messages so that the test can compare them. The steps depend on their
 * order, since the table must be on disk before it is chosen and a field must be picked before a
 * split succeeds.
 */
#include "tools/dunmere/dunmere_form.h"

#include "platform/fs/path.h"
#include "platform/rtl/file_io.h"
#include "platform/xbase/d4api.h"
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

class TRecordingForm : public dunmere::TForm1 {
public:
  using TForm1::TForm1;
  void ShowError(const std::string &text) override { errors.push_back(text); }
  void ShowInfo(const std::string &text) override { infos.push_back(text); }
  std::vector<std::string> errors, infos;
};

TEST(DunmereFormTest, SplitsWithWhatTheControlsHold) {
  testsupport::EnsureApplication("dunmere_form_test");
  rtl::SetFileNameMapper(&fs::ToNative);
  testsupport::TempDir dir;
  {
    // The inner scope ends the engine session, so the table is closed before the form opens it.
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4create(&code, dir.file("data.dbf"),
                                      {{"AMT", 'N', 6}, {"TABNO", 'C', 3}, {"NAME", 'C', 8}});
    ASSERT_NE(d, nullptr);
    for (const char *number : {"1", "2"}) {
      xbase::d4appendStart(d, 0);
      xbase::f4assign(xbase::d4field(d, "TABNO"), number);
      xbase::d4append(d);
    }
    xbase::d4close(d);
  }
  TRecordingForm form(fs::FromNative(dir.file("Dunmere.ini")));
  form.show();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(u8"将单个rsw数据包分离成ostrel系统可读取的格式"));

  form.SourceChosen(QString::fromStdString(dir.file("data.dbf")));
  EXPECT_TRUE(form.FileEdit()->isReadOnly());
  EXPECT_FALSE(form.FileEdit()->text().isEmpty());
  ASSERT_EQ(form.FieldBox()->count(), 2); // character fields only
  EXPECT_TRUE(testsupport::SavePicture(form, "Dunmere"));
  EXPECT_EQ(form.FieldBox()->itemText(0), QStringLiteral("TABNO"));
  EXPECT_EQ(form.FieldBox()->currentIndex(), -1);

  QTest::keyClicks(form.UnitEdit(), QStringLiteral("f07"));
  // No field is chosen yet, so this click must end in an error.
  QTest::mouseClick(form.SplitButton(), Qt::LeftButton);
  EXPECT_EQ(form.errors, std::vector<std::string>{"请指定数据库文件中表示表号的字段名"});

  form.FieldBox()->setCurrentIndex(0);
  form.FolderEdit()->setText(QString::fromStdString(dir.file("out")));
  QTest::mouseClick(form.SplitButton(), Qt::LeftButton);
  ASSERT_EQ(form.infos.size(), 1u);
  // Table number 1 is padded to 01 and followed by the typed unit f07.
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/YB01f07.DBF")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/YB02f07.DBF")));
  rtl::SetFileNameMapper(nullptr);
}

} // namespace
