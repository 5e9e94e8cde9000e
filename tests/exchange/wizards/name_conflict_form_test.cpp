// The unit-name conflict dialog: the names it offers, what each way of
// closing it answers and keeps for later units, and a package loaded
// through the load host with the dialog and the question box.
#include "exchange/wizards/name_conflict_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "controls/dialogs/message_boxes.h"
#include "exchange/access/task_access.h"
#include "exchange/packages/package10.h"
#include "exchange/wizards/load_question_box.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/access_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace conflicttest {
namespace {

using exchange::load::TLoadUnit;
using exchange::wizards::TfrmDataPackageConflict;
using exchangetest::AccessPeriod1;
using exchangetest::AccessSession;
using exchangetest::AccessTask;

// The cast to a reference throws if another dialog opened than the script expects, so a wrong
// order fails instead of pressing unknown buttons.
TfrmDataPackageConflict &Form(QDialog &dialog) {
  return dynamic_cast<TfrmDataPackageConflict &>(dialog);
}

// The unit has the code 0001 of the list but another name, "甲厂(新)" against "甲厂", which is the
// conflict the tests resolve.
struct NameConflict : ::testing::Test {
  void SetUp() override { testsupport::EnsureApplication("conflict"); }
  AccessSession upper{AccessTask()};
  // Points into the upper session, so it must stay declared after it: members are initialized in
  // this order.
  exchange::IUserList &list = *upper.Access().GetUserList();
  TLoadUnit unit{AccessPeriod1, "0001", "0", "9000", "甲厂(新)"};
};

TEST_F(NameConflict, OffersThePackagesNameAndTheListsWithTheListsChosen) {
  TfrmDataPackageConflict form(upper.Access(), list, unit);
  EXPECT_EQ(form.windowTitle(), gbk::ToQString("单位名称冲突"));
  EXPECT_EQ(form.Prompt()->text(),
            gbk::ToQString("数据包中的单位名称(甲厂(新))与报表户清单中的内容不一致，请选择:"));
  // The package's name comes first, yet the list's name is the one selected, so a plain OK changes
  // nothing in the list.
  ASSERT_EQ(form.NameBox()->count(), 2);
  EXPECT_EQ(form.NameBox()->itemText(0), gbk::ToQString("甲厂(新)"));
  EXPECT_EQ(form.NameBox()->currentText(), gbk::ToQString("甲厂"));
  EXPECT_TRUE(form.LoadChoice()->isChecked());
  EXPECT_FALSE(form.DontAskBox()->isChecked());
  EXPECT_FALSE(form.CodeBox()->isEnabled());
  form.DropChoice()->setChecked(true);
  EXPECT_FALSE(form.NameBox()->isEnabled()) << "dropping disables the name";
  form.LoadChoice()->setChecked(true);
  EXPECT_TRUE(form.NameBox()->isEnabled());
  EXPECT_TRUE(testsupport::SavePicture(form, "name_conflict_dialog"));
}

// Each close: what it answers, the name the unit gets, and what a later
// conflicting unit gets without a dialog.
TEST_F(NameConflict, EachAnswerIsKeptForLaterUnitsWhenAskedNoMore) {
  // One way of closing the dialog. load is the returned answer, askAfter and choice are the two
  // in-out arguments afterwards, and name is what the unit then carries. The later fields tell how
  // a second conflict ends when asking was switched off.
  struct Case {
    const char *what;
    std::function<void(TfrmDataPackageConflict &)> answer;
    bool load, askAfter;
    int choice;
    std::string name, laterName;
    bool laterLoad;
  };
  const Case cases[] = {
      {"the list's name, asked no more",
       [](TfrmDataPackageConflict &f) {
         f.DontAskBox()->setChecked(true);
         f.OkButton()->click();
       },
       true, false, 1, "甲厂", "甲厂", true},
      {"a typed name",
       [](TfrmDataPackageConflict &f) {
         f.NameBox()->setEditText(gbk::ToQString(" 甲厂一分厂 "));
         f.OkButton()->click();
       },
       true, true, 0, "甲厂一分厂", "", false},
      {"dropped, asked no more",
       [](TfrmDataPackageConflict &f) {
         f.DropChoice()->setChecked(true);
         f.DontAskBox()->setChecked(true);
         f.OkButton()->click();
       },
       false, false, -1, "甲厂", "", false},
      {"closed", [](TfrmDataPackageConflict &f) { f.reject(); }, false, true, -1, "甲厂(新)", "",
       false},
  };
  // The choice comes back as 1 for the list's name, 0 for a typed one and -1 when the unit is not
  // loaded. Only the box for asking no more clears the ask flag; closing the window drops this
  // unit alone.
  for (const Case &c : cases) {
    testsupport::TScriptedDialogs dialogs;
    // One answer is queued, for the one dialog a case may open.
    dialogs.Then([&c](QDialog &d) { c.answer(Form(d)); });
    // A copy, because the call writes the chosen name into the unit and the next case needs the
    // original. The typed name arrives without its outer blanks; a closed dialog leaves the name
    // as it was.
    TLoadUnit mine = unit;
    bool ask = true;
    int choice = 0;
    EXPECT_EQ(exchange::wizards::ResolveNameConflict(upper.Access(), list, mine, ask, choice),
              c.load)
        << c.what;
    EXPECT_EQ(ask, c.askAfter) << c.what;
    EXPECT_EQ(choice, c.choice) << c.what;
    EXPECT_EQ(mine.UserName, c.name) << c.what;
    EXPECT_EQ(mine.UserId, "0001") << c.what;
    // With asking switched off, ask and choice are passed on unchanged and decide for the next
    // unit without a dialog.
    if (!ask) {
      TLoadUnit later{AccessPeriod1, "0002", "0", "9000", "乙厂(新)"};
      EXPECT_EQ(exchange::wizards::ResolveNameConflict(upper.Access(), list, later, ask, choice),
                c.laterLoad)
          << c.what;
      if (c.laterLoad) {
        // What is kept is the kind of choice, not the name: 0002 gets its own name from the list,
        // "乙厂", and not the "甲厂" of the first unit.
        EXPECT_EQ(later.UserName, "乙厂") << c.what;
      }
    }
  }
}

// Stop differs from dropping a unit: it leaves by an exception, which ends the whole load. Its
// message is empty, so there is nothing to show the user.
TEST_F(NameConflict, AnEmptyNameIsNotConfirmedAndStopEndsTheLoadSilently) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&dialogs](QDialog &d) {
    TfrmDataPackageConflict &form = Form(d);
    form.NameBox()->setEditText("  ");
    // Opens the message box inside this click. The second script closes it, and only then does
    // this one continue.
    form.OkButton()->click();
    // Rejected is also the result of a dialog not yet finished, so this shows that OK did not
    // accept it.
    EXPECT_EQ(form.result(), QDialog::Rejected) << "the dialog stays";
    form.StopButton()->click();
  });
  dialogs.Then([](QDialog &box) { box.reject(); }); // "请输入单位名称！"
  TLoadUnit mine = unit;
  bool ask = true;
  int choice = 0;
  try {
    exchange::wizards::ResolveNameConflict(upper.Access(), list, mine, ask, choice);
    ADD_FAILURE() << "no stop";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "");
  }
  // Two dialogs were opened: the conflict itself and the box about the empty name.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[1], gbk::ToQString("请输入单位名称！"));
}

// The lower level renamed 0001; the upper loads its package through the
// host with the dialog and the question box, keeping the list's name.
TEST_F(NameConflict, APackageLoadsThroughTheHostUnderTheChosenName) {
  AccessSession lower{AccessTask()};
  for (AccessSession *session : {&lower, &upper}) {
    // Both installations get the same Guid and main version, so that the lower one's package
    // belongs to the upper one's task.
    session->task->RegInfo.Guid = "{CONFLICT}";
    session->task->RegInfo.MainVersion = "1";
  }
  exchange::IRpReportData *units = lower.Access().GetUnitReport()->GetData();
  // Selects the record that the renaming and GetRecNo below work on; without it they would act on
  // another unit.
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
  units->SetUserName("甲厂(新)");
  const std::string file = fs::FromNative((lower.dir.path() / "L.PAT").string());
  exchange::packages::TPackage10Writer writer;
  writer.Task = &lower.Access();
  ASSERT_EQ(writer.Write(file, {units->GetRecNo()}), 1);

  exchange::load::TLoadDataHost host;
  // Uses the real question box and conflict dialog instead of fixed answers, so this covers how
  // they are joined to the host.
  host.Ask = exchange::wizards::LoadQuestionBox();
  host.ResolveNameConflict = exchange::wizards::NameConflictDialog();
  host.SetTask(&upper.Access());
  testsupport::TScriptedDialogs dialogs;
  auto press = [](int button) {
    return [button](QDialog &d) {
      auto &box = dynamic_cast<controls::TQuestionBox &>(d);
      box.Button(button)->click();
    };
  };
  // The order matters: the host first asks about the existing unit, and only after "装入" does the
  // name come up. The second script presses OK with the preselected name.
  dialogs
      .Then(press(0)) // the unit exists: "装入"
      .Then([](QDialog &d) { Form(d).OkButton()->click(); });
  ASSERT_TRUE(host.LoadPackageFile(nullptr, file));
  ASSERT_EQ(dialogs.captions.size(), 2u);
  EXPECT_EQ(dialogs.captions[0], gbk::ToQString("请确定"));
  EXPECT_EQ(dialogs.captions[1], gbk::ToQString("单位名称冲突"));
  ASSERT_TRUE(upper.Access().GetUnitReport()->GetData()->Locate(AccessPeriod1, "0001", "0"));
  // The package carried "甲厂(新)", but the list's name was confirmed and therefore stays.
  EXPECT_EQ(upper.Access().GetUnitReport()->GetData()->GetUserName(), "甲厂");
}

} // namespace
} // namespace conflicttest
