/*
 * Checks the text, caption and answer of the box shown when a unit's code fails its audit. Each
 * case runs the real message box against a scripted dialog, which clicks No, and then compares
 * what the script recorded.
 */
#include "sheet/audits/unit_code_audit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/task/task.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace sheet {
namespace {

TEST(UnitCodeAudit, TheFailureBoxNamesTheUnitCodeAndTheChecksNoteOrAsksForTheCodeAgain) {
  testsupport::EnsureApplication("sheet_tests");
  taskmodel::TTask task;
  task.Options().Option.UserIdTitle = "纳税人识别号";
  struct Case {
    std::string detail;
    // A note of spaces only counts as no note, so it gives the same request as the empty one.
    std::string text;
  } cases[] = {
      {"第3位应为数字", "纳税人识别号未通过审核！\r\n\r\n第3位应为数字"},
      {"  ", "纳税人识别号未通过审核！\r\n\r\n请重新输入正确的代码！"},
      {"", "纳税人识别号未通过审核！\r\n\r\n请重新输入正确的代码！"},
  };
  for (const Case &c : cases) {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &box) {
      // Only the empty note matches, so the picture is taken once.
      if (c.detail.empty()) {
        box.show(); // the box sizes itself to its text when shown
        testsupport::SavePicture(box, "unit_code_audit_failure");
        box.hide();
      }
      // MB_YESNO below provides this button; clicking it makes the call return IDNO.
      static_cast<QMessageBox &>(box).button(QMessageBox::No)->click();
    });
    EXPECT_EQ(ShowUnitCodeAuditFailure(task, c.detail, lib::MB_YESNO | lib::MB_ICONWARNING),
              lib::IDNO);
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(gbk::FromQString(dialogs.captions[0]), "代码审核");
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), c.text);
  }
}

} // namespace
} // namespace sheet
