// The main window's unit-list commands driven through their actions on
// the demo task: the unit-list editor with its tools, going to a unit by
// its code, re-coding units and the copy into the rounding-balance set.
#include "runtime/commands/unit_list_commands.h"
#include "runtime/unitpanel/unit_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"
#include "runtime/session/missing_parts.h"
#include "runtime/window/main_form.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/forms/codes/batch_update_form.h"
#include "units/forms/codes/find_user_id_view_grid.h"
#include "units/forms/list/usr_list_form.h"
#include "units/forms/list/zlbbh_form.h"
#include "units/list/user_list.h"
#include "units/records/record_fields.h"
#include "units/records/record_search.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace runtime {
namespace {

using gbk::FromQString;

// Drives the unit-list actions of the main window and checks what they leave in the task, its data
// sets and the list of units. A test queues answers in the order the dialogs will open, triggers
// an action by name, then reads the recorded texts and captions, the last one being the final
// message. The balance and re-coding tools are hooks: without one the command reports a missing
// part, with one the test's lambda does the work. PressBox casts to a reference, so a dialog that
// is not a message box raises std::bad_cast instead of being answered wrongly.
void PressBox(QDialog &dialog, QMessageBox::StandardButton button) {
  dynamic_cast<QMessageBox &>(dialog).button(button)->click();
}

class UnitListCommands : public testing::TCommandFixture {
protected:
  // The hooks may hold lambdas that refer to locals of a finished test, so they are emptied before
  // the base fixture takes the window and task down.
  void TearDown() override {
    SetBalanceAllUnits({});
    SetUnitCodeUpdate({});
    SetBatchSetUpId({});
    TCommandFixture::TearDown();
  }
  // The states are brought up to date first because trigger() does nothing on a disabled action. A
  // failed ASSERT here leaves just this helper, and the test itself goes on.
  void Trigger(const char *name) {
    form.UpdateActionStates();
    QAction *action = form.Action(name);
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
  }
  // Returns a reference into the session's task, so clearing CurrentUnitId through it is seen by
  // the next command.
  taskmodel::TTaskContext &Context() { return form.Session().Task().Context(); }
  // Finds the code in the search dialog and takes it.
  testsupport::TScriptedDialogs::Answer Find(std::string code) {
    // The code is captured by value, as the answer runs long after Find has returned.
    return [code](QDialog &dialog) {
      auto &find = dynamic_cast<units::forms::TFindUserIdViewGrid &>(dialog);
      find.Find_id->setText(gbk::ToQString(code));
      find.accept();
    };
  }
};

TEST_F(UnitListCommands, TheUnitListEditorOpensOnTheTasksListWithItsTools) {
  testsupport::TScriptedDialogs dialogs;
  int units = 0;
  dialogs.Then([&](QDialog &dialog) {
    auto &editor = dynamic_cast<units::forms::TfrmUsrList &>(dialog);
    EXPECT_EQ(FromQString(editor.RootNode()->text(0)), "东城分局(330110000)");
    // The extraction is the tool's: the units come from the report data.
    testsupport::TScriptedDialogs inner;
    // The extraction opens two dialogs while the editor's own answer is still running. They go to
    // this inner script, which is why the outer one counts a single caption at the end.
    inner
        .Then([](QDialog &d) {
          dynamic_cast<units::forms::TFormzlbbh &>(d).DirectOnlyCheck->setChecked(false);
          dynamic_cast<units::forms::TFormzlbbh &>(d).StartBtn->click();
        })
        .Then([](QDialog &d) { d.accept(); });
    editor.extractUser->trigger();
    units = editor.RootNode()->childCount();
    dialog.reject();
  });
  Trigger("aManageUser");
  EXPECT_EQ(dialogs.captions.size(), 1u);
  EXPECT_GT(units, 0);
  // A separate list reads the file from disk, so the check does not rest on what the editor or the
  // session holds in memory, even though the editor was closed by rejecting it.
  units::TUserList list(form.Session().Task().Options().Option.UnitCodeWidth());
  list.Open(form.Session().Task().Paths().UserListPath(), false);
  EXPECT_TRUE(list.Locate("330111001", "0"));
}

TEST_F(UnitListCommands, CodeLocationGoesToTheUnitOrSaysNoneMatches) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Find("330111002"));
  Trigger("aLocateUser");
  EXPECT_EQ(Context().CurrentUnitId, "330111002");
  EXPECT_EQ(Context().CurrentBtype, "0");

  // Two answers for one trigger: the search for a code that no unit has, then the message about
  // it.
  dialogs.Then(Find("99")).Then([](QDialog &d) { PressBox(d, QMessageBox::Ok); });
  Trigger("aLocateUser");
  EXPECT_EQ(FromQString(dialogs.texts.back()), UnitNotFoundText);
  EXPECT_EQ(FromQString(dialogs.captions.back()), "确认");
  // A failed search leaves the unit found by the first one current.
  EXPECT_EQ(Context().CurrentUnitId, "330111002");

  // Cancelled: nothing moves, nothing is said.
  dialogs.Then([](QDialog &d) { d.reject(); });
  Trigger("aLocateUser");
  // One dialog for the first search, two for the failed one and one for the cancelled one make 4.
  // A message after cancelling would make it 5.
  EXPECT_EQ(dialogs.captions.size(), 4u);
}

TEST_F(UnitListCommands, BatchRecodingChangesTheDataAndRefreshesTheLists) {
  bool shown = false;
  // The timer fires once an event loop runs, and `shown` is checked right after the trigger, so
  // the window has to be handled while the command is still at work. The form as context drops the
  // call if the form is gone.
  QTimer::singleShot(0, &form, [&] {
    // The window is not reachable through the command, so it is searched for among the top-level
    // widgets. The visibility test passes over a hidden one of the same class.
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (auto *window = dynamic_cast<units::forms::TfrmbatchUpdate *>(widget);
          window && window->isVisible()) {
        shown = true;
        window->List.Add("330111003", "N003", "");
        testsupport::TScriptedDialogs dialogs;
        dialogs.Then([](QDialog &d) { PressBox(d, QMessageBox::Yes); }).Then([](QDialog &d) {
          d.accept();
        });
        window->StartChanges();
        window->close();
      }
  });
  Trigger("abatchUpdatedefine");
  EXPECT_TRUE(shown);
  // Cleared so that N003 can come from the search alone. Finding it shows that the new code is in
  // the data and that the search sees it.
  Context().CurrentUnitId.clear();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Find("N003"));
  Trigger("aLocateUser");
  EXPECT_EQ(Context().CurrentUnitId, "N003");
}

TEST_F(UnitListCommands, BatchBalanceCopiesTheUnitsIntoTheBalanceSetBeforeBalancing) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { PressBox(d, QMessageBox::Ok); });
  Trigger("aBatchBalance");
  EXPECT_EQ(FromQString(dialogs.texts.back()), MissingPartText("整体舍位平衡", TotalsPart));
  // The missing part is reported before anything is copied: no folder for the balance set has been
  // made.
  EXPECT_FALSE(fs::DirectoryExists(fs::FromNative((folder / "data" / "Main_PH").string())));

  std::size_t balanced = 0;
  std::string shownSet;
  // The hook notes the data set at the moment it is called. Main_PH there proves that the copy and
  // the switch come before the balancing, not after it.
  SetBalanceAllUnits([&](TOstrelSession &session, const std::vector<long> &recNos) {
    balanced = recNos.size();
    shownSet = session.Task().DataSetName;
  });
  const std::string unit = Context().CurrentUnitId;
  ASSERT_FALSE(unit.empty());
  dialogs.Then([](QDialog &d) { PressBox(d, QMessageBox::Yes); }).Then([](QDialog &d) {
    PressBox(d, QMessageBox::Ok);
  });
  Trigger("aBatchBalance");
  // The hook receives one record number for each unit of the demo task.
  EXPECT_EQ(balanced, demo.units.size());
  EXPECT_EQ(shownSet, "Main_PH");
  EXPECT_EQ(form.Session().Task().DataSetName, "Main_PH");
  // The switch to the other data set keeps the clerk on the same unit.
  EXPECT_EQ(Context().CurrentUnitId, unit);
  // The end says which set is shown and why F4 and Ctrl+F4 rest there.
  EXPECT_EQ(FromQString(dialogs.texts.back()), BalanceSetShownText(demo.units.size()));

  // A balance that fails shows the main set again.
  form.DataSets().ChangeDataset("Main");
  form.DataSets().ApplyPeriod(false, true);
  // The exception must not escape from the trigger: its text is expected in the last message box
  // instead.
  SetBalanceAllUnits(
      [](TOstrelSession &, const std::vector<long> &) { throw rtl::Exception("平衡失败"); });
  // The units are there now: overwritten, without asking again.
  dialogs.Then([](QDialog &d) { PressBox(d, QMessageBox::Yes); })
      .Then([](QDialog &d) {
        // The box is ticked before the button is pressed, since the press ends the question. One
        // answer is queued for it, so a second question would meet the answer meant for the
        // closing message.
        auto &box = dynamic_cast<controls::TQuestionBox &>(d);
        box.CheckBox(0)->click();
        box.Button(0)->click();
      })
      .Then([](QDialog &d) { PressBox(d, QMessageBox::Ok); });
  Trigger("aBatchBalance");
  EXPECT_EQ(FromQString(dialogs.texts.back()), "平衡失败");
  EXPECT_EQ(form.Session().Task().DataSetName, "Main");
}

TEST_F(UnitListCommands, BatchCodeAndParentChangesRunTheirToolsAndShowTheUnitsAfresh) {
  int shownAll = 0;
  // From here on aDisplayAll just counts its calls and refreshes nothing, so the new parent code
  // checked at the end must reach the list by another way.
  form.Commands().Install("aDisplayAll", [&shownAll] { ++shownAll; });
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { PressBox(d, QMessageBox::Ok); }).Then([](QDialog &d) {
    PressBox(d, QMessageBox::Ok);
  });
  Trigger("aUpdateBbhIds");
  Trigger("aBatchSetUpId");
  EXPECT_EQ(FromQString(dialogs.texts.at(0)), MissingPartText(BatchUnitCodeFeature, ToolsPart));
  EXPECT_EQ(FromQString(dialogs.texts.at(1)), MissingPartText(BatchSetUpIdFeature, ToolsPart));

  // A failed change still shows every unit afterwards.
  std::vector<TUnitCodeUpdateWay> ways;
  // The return type is written out because the body only throws: it would otherwise be deduced as
  // void and not fit a hook that returns bool.
  SetUnitCodeUpdate([&ways](TOstrelSession &, TUnitCodeUpdateWay way) -> bool {
    ways.push_back(way);
    throw rtl::Exception("改码失败");
  });
  dialogs.Then([](QDialog &d) { PressBox(d, QMessageBox::Ok); });
  Trigger("aUpdateBbhIds");
  EXPECT_EQ(ways, std::vector<TUnitCodeUpdateWay>{TUnitCodeUpdateWay::Formulas});
  EXPECT_EQ(FromQString(dialogs.texts.back()), "改码失败");
  // The count covers the three triggers so far, including the two that met a missing part.
  EXPECT_EQ(shownAll, 2);

  // A new parent code written by the tool shows in the list at once.
  const std::string firm = "330111002";
  SetBatchSetUpId([&firm](TOstrelSession &session) {
    taskmodel::TTask &task = session.Task();
    taskmodel::TRpDataset &t =
        session.Book().TableOf(*taskmodel::FileReportOf(task, task.UnitReportName))->Table();
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    // ASSERT returns without a value, which works because this hook returns void. If the seek
    // fails, it leaves before the parent code could be written to some other record.
    ASSERT_TRUE(units::SeekUnitRecord(t, task.Context().CurrentBbq, firm, "0",
                                      task.Options().Option.UnitCodeWidth()));
    units::SetRecordUpid(t, "330110999");
    t.Post();
  });
  Trigger("aBatchSetUpId");
  const auto &rows = form.Units().Model().Rows();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&firm](const TUnitListEntry &e) { return e.UnitId == firm; });
  // Checked with ASSERT, since the next line dereferences the iterator and end() must not be.
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(row->Upid, "330110999");
}

} // namespace
} // namespace runtime
