// Task users: the login and role rules, the user dialog's checks, password
// changes, the login log, a user table written while another process holds
// it, and the windows over them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QValidator>

#include <string>
#include <vector>

#include "common/crypto/des_cipher.h"
#include "common/system/settings_files.h"
#include "common/tables/xbase_field_write.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"
#include "runtime/users/task_user_dialogs.h"
#include "runtime/users/task_users.h"
#include "taskmodel/task/task.h"
#include "tests/support/held_table.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// A protected task "Boss"/"Pw1" in a temporary folder with two table users:
// "clerk" (operator, "c1") and "viewer" (read-only, "v1").
struct TaskUsersFixture : ::testing::Test {
  // Members are destroyed in reverse order, so the task goes first, then the engine it was given a
  // pointer to, and the folder with the table files last.
  testsupport::TempDir dir;
  xbase::Code4 engine;
  taskmodel::TTask task;

  // HeaderChanged is cleared after the registration setters, so a true value later in a test comes
  // from what that test did.
  TaskUsersFixture() {
    task.TaskFile = fs::FromNative(dir.path().string()) + "\\TASK.PRJ";
    task.DataSets().SetTableEngine(&engine);
    task.SetRegUser("Boss");
    task.SetRegPassword("Pw1");
    task.SetPasswordNeeded(true);
    task.HeaderChanged = false;
  }

  // Opens with true because no user table exists yet; the later opens pass false and expect to
  // find one. An entry lists id, name, role and password in that order.
  void AddUsers() {
    TTaskUserTable users(engine);
    users.Open(task.Paths().TaskUserPath(), true);
    users.Append({"Clerk", "出纳员", 1, "c1"});
    users.Append({"viewer", "查看员", 2, "v1"});
  }

  // Changes the ROLE field of a user as another program would.
  void ForgeRole(const std::string &id, int role) {
    // Only ROLE is written. PASS still holds the role it was sealed with, so the two disagree
    // afterwards. The record is locked before the write and flushed before it is unlocked. A
    // failed ASSERT leaves only this helper, not the calling test.
    TTaskUserTable users(engine);
    ASSERT_TRUE(users.Open(task.Paths().TaskUserPath(), false));
    ASSERT_TRUE(users.SeekUser(id));
    users.Table().RecordLock();
    common::SetFieldInt(users.Table().Handle(), "ROLE", role);
    users.Table().Flush();
    users.Table().Unlock();
  }

  // Flattens the outcome into one text such as "clerk|出纳员|1", so a single comparison covers id,
  // name and role. The id is the one CheckLogin reports, which follows the typing and not the
  // stored lower case.
  std::string Login(const std::string &id, const std::string &password) {
    auto info = CheckLogin(task, engine, id, password);
    if (!info)
      return "refused";
    return info->UserId + "|" + info->UserName + "|" + std::to_string(info->UserRole);
  }
};

// The role at the end tells the source apart: the registration user has role 0 without any record
// in the table, while table users carry the role they were added with.
TEST_F(TaskUsersFixture, LoginAdmitsTheRegistrationUserAndTableUsersByTheirRules) {
  // Without a user table only the registration user gets in.
  EXPECT_EQ(Login("boss", "Pw1"), "boss|Boss|0");
  EXPECT_EQ(Login("clerk", "c1"), "refused");
  AddUsers();
  struct Case {
    const char *id, *password, *expected;
  } cases[] = {
      {"BOSS", "Pw1", "BOSS|Boss|0"},      // any case of the name
      {"  Boss ", "Pw1", "Boss|Boss|0"},   // trimmed
      {"Boss", "pw1", "refused"},          // the password's case matters
      {"CLERK", "c1", "CLERK|出纳员|1"},   // ids are sought in lower case, kept as typed
      {"viewer", "v1", "viewer|查看员|2"}, // read-only role
      {"clerk", "C1", "refused"},          // exact password
      {"clerk", "", "refused"},
      {"nobody", "c1", "refused"},
      {"", "", "refused"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Login(c.id, c.password), c.expected) << c.id << "/" << c.password;
}

// A role is stored twice, in ROLE and inside the enciphered PASS. Forging viewer from 2 to 0 would
// make it an administrator if ROLE alone counted. Clerk's record is untouched, so its login must
// still pass beside the altered one.
TEST_F(TaskUsersFixture, ARoleEditedOutsideTheProgramIsRefusedAtLoginAndShowsItsSealedRole) {
  AddUsers();
  ForgeRole("viewer", 0);
  EXPECT_EQ(Login("viewer", "v1"), "refused");
  EXPECT_EQ(Login("clerk", "c1"), "clerk|出纳员|1");

  TTaskUserTable users(engine);
  ASSERT_TRUE(users.Open(task.Paths().TaskUserPath(), false));
  ASSERT_TRUE(users.SeekUser("viewer"));
  // ADD_FAILURE records a failure without throwing, so the catch below sees only what ReadCurrent
  // raises.
  try {
    users.ReadCurrent(true);
    ADD_FAILURE() << "an altered role was read";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, RoleTamperedText);
  }
  // Opened for a change, the role is the sealed one.
  EXPECT_EQ(users.ReadCurrent(false).Role, 2);

  // A PASS text that is no enciphered text fails the login, not the program.
  ASSERT_TRUE(users.SeekUser("clerk"));
  // The password text is overwritten in place with the same lock, write, flush and unlock steps as
  // in ForgeRole, leaving ROLE as it was.
  users.Table().RecordLock();
  common::SetFieldText(users.Table().Handle(), "PASS", "XYZ");
  users.Table().Flush();
  users.Table().Unlock();
  // The table is closed before the login, which works from the task and the engine and not from
  // this object.
  users.Close();
  EXPECT_EQ(Login("clerk", "c1"), "refused");
}

// What is enciphered is the role digit followed by the password, so clerk with role 1 and password
// "c1" is stored as the cipher of "1c1". Changing that layout would lock out every user in
// existing tables. Fields are padded with blanks to their width, hence the trimming.
TEST_F(TaskUsersFixture, StoredPasswordsKeepTheFormOtherInstallationsRead) {
  AddUsers();
  TTaskUserTable users(engine);
  ASSERT_TRUE(users.Open(task.Paths().TaskUserPath(), false));
  ASSERT_TRUE(users.SeekUser("clerk"));
  EXPECT_EQ(rtl::TrimRight(common::NamedFieldToText(users.Table().Handle(), "USERID")), "clerk");
  EXPECT_EQ(rtl::TrimRight(common::NamedFieldToText(users.Table().Handle(), "PASS")),
            common::EncryptToHexText("1c1"));

  // The key is the installation's setting: under another key the stored
  // form differs and the old text no longer admits.
  const std::string builtIn = SealPassword(1, "c1");
  // The key is shared by the whole process, not owned by the fixture, so it is saved here and put
  // back below. The checks in between are EXPECTs, which carry on after a failure and so still
  // reach the restoring call.
  const common::THexTextKey saved = common::HexTextKey();
  common::SetHexTextKey({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_NE(SealPassword(1, "c1"), builtIn);
  EXPECT_EQ(Login("clerk", "c1"), "refused");
  common::SetHexTextKey(saved);
  EXPECT_EQ(Login("clerk", "c1"), "clerk|出纳员|1");

  // The setting: 16 hex digits, else the built-in key.
  for (const auto &[text, key] : std::vector<std::pair<std::string, common::THexTextKey>>{
           {"0102030405060708", {1, 2, 3, 4, 5, 6, 7, 8}},
           {"01020304", common::DefaultHexTextKey()},
           {"01020304050607zz", common::DefaultHexTextKey()},
           {"", common::DefaultHexTextKey()}}) {
    // Each round stores the text as the setting and then applies it. Two hex digits make one key
    // byte, so "0102030405060708" gives 1 to 8, while a text of 8 digits or one ending in "zz"
    // falls back to the built-in key.
    common::system::GetSystemConfig().SetValue(PasswordKeySetting, text);
    ApplyPasswordKeySetting();
    EXPECT_EQ(common::HexTextKey(), key) << text;
  }
  // The system settings outlive this test just as the key does, so both are put back for the tests
  // that follow in the same process.
  common::system::GetSystemConfig().TakeValue(PasswordKeySetting);
  common::SetHexTextKey(saved);
}

// For a change, currentId names the record being edited, so finding that same id in the table is
// no clash. Ids clash regardless of case, as "CLERK" against the stored "clerk" shows, but the
// registration name is reserved only in its exact spelling.
TEST_F(TaskUsersFixture, UserDialogRulesRefuseWithTheFirstFailingRule) {
  AddUsers();
  TTaskUserTable users(engine);
  ASSERT_TRUE(users.Open(task.Paths().TaskUserPath(), false));
  struct Case {
    TTaskUserEntry entry;
    bool isNew;
    const char *currentId;
    const char *expected; // empty: accepted
  } cases[] = {
      {{"", "n", 1, "p"}, true, "", EmptyUserIdText},
      {{"Boss", "n", 1, "p"}, true, "", ReservedUserIdText},
      {{"boss", "n", 1, "p"}, true, "", ""}, // reserved only exactly
      {{"CLERK", "n", 1, "p"}, true, "", UserIdTakenText},
      {{"new", "", 1, "p"}, true, "", EmptyUserNameText},
      {{"new", "n", 1, ""}, true, "", EmptyPasswordText},
      {{"Clerk", "n", 1, "p"}, false, "clerk", ""}, // renamed to its own id
      {{"viewer", "n", 1, "p"}, false, "clerk", UserIdTakenText},
      {{"clerk2", "n", 1, ""}, false, "clerk", ""}, // a change keeps the password
  };
  for (const Case &c : cases) {
    // The check has to look up other ids in the very table whose current record is being edited.
    // It must come back to that record, or a RewriteCurrent after it would overwrite another user.
    ASSERT_TRUE(users.SeekUser("clerk"));
    const long before = users.Table().RecNo();
    // Stays empty when nothing is thrown, which is how an accepted entry matches its expected
    // text.
    std::string message;
    try {
      CheckUserInfo(users, task.RegUser(), c.entry, c.isNew, c.currentId);
    } catch (const rtl::Exception &e) {
      message = e.Message;
    }
    EXPECT_EQ(message, c.expected) << c.entry.UserId;
    EXPECT_EQ(users.Table().RecNo(), before) << "the check moved the edited record";
  }
}

// RewriteCurrent writes to the record the table stands on, so each call needs a SeekUser before
// it.
TEST_F(TaskUsersFixture, RewritingAUserKeepsOrReplacesItsPasswordAndSealsTheRole) {
  AddUsers();
  TTaskUserTable users(engine);
  ASSERT_TRUE(users.Open(task.Paths().TaskUserPath(), false));
  ASSERT_TRUE(users.SeekUser("clerk"));
  // The role goes from 1 to 2 with no new password. As the role is sealed together with the
  // password, the old password has to be sealed again with the new role; a login that returns role
  // 2 shows that both fields agree.
  users.RewriteCurrent({"Clerk", "出纳", 2, ""});
  users.Close();
  EXPECT_EQ(Login("clerk", "c1"), "clerk|出纳|2");

  ASSERT_TRUE(users.Open(task.Paths().TaskUserPath(), false));
  ASSERT_TRUE(users.SeekUser("clerk"));
  // Now the password is replaced and the role goes back to 1, so "c1" must fail and "n2" must
  // pass.
  users.RewriteCurrent({"clerk", "出纳", 1, "n2"});
  users.Close();
  EXPECT_EQ(Login("clerk", "c1"), "refused");
  EXPECT_EQ(Login("clerk", "n2"), "clerk|出纳|1");
}

// The cases run in order on one task and build on each other: the third sets "Pw2", which the
// fourth needs as its old password. Reordering them breaks the test.
TEST_F(TaskUsersFixture, PasswordChangesReachTheTaskOrTheUserRecord) {
  AddUsers();
  struct Case {
    const char *loggedIn, *oldPassword, *newPassword, *confirmation, *error;
  } cases[] = {
      {"", "wrong", "x", "x", LoginFailedText},
      {"", "Pw1", "x", "y", PasswordsDifferText},
      {"", "Pw1", "Pw2", "Pw2", ""}, // nobody logged in: the registration user
      {"BOSS", "Pw2", "", "", ""},   // an empty new password is taken
      {"CLERK", "c1", "c2", "c2", ""},
  };
  for (const Case &c : cases) {
    // Only the id is set, since it decides whose password changes: "BOSS" matches the registration
    // user in any case, and "CLERK" leads to the record in the user table.
    task.LoginUser.UserId = c.loggedIn;
    std::string message;
    try {
      ChangeTaskPassword(task, engine, c.oldPassword, c.newPassword, c.confirmation);
    } catch (const rtl::Exception &e) {
      message = e.Message;
    }
    EXPECT_EQ(message, c.error) << c.loggedIn << "/" << c.oldPassword;
  }
  // The registration password belongs to the task and not to the user table, so changing it has to
  // flag the header as changed. The fixture started with the flag off.
  EXPECT_TRUE(task.HeaderChanged);
  EXPECT_EQ(Login("boss", ""), "boss|Boss|0");
  EXPECT_EQ(Login("clerk", "c2"), "clerk|出纳员|1");
  EXPECT_EQ(Login("clerk", "c1"), "refused");
}

// Role 0 is the administrator. Both other roles are refused, and the exception carries exactly the
// text the caller passed in, so each command can give its own reason.
TEST_F(TaskUsersFixture, AdministratorOnlyCommandsRefuseOtherRoles) {
  for (std::uint8_t role : {1, 2}) {
    task.LoginUser = {"clerk", "出纳员", role};
    for (const char *message : {NotAdminUsersText, NotAdminLogText, NotAdminUnregisterText}) {
      try {
        RequireTaskAdmin(task, message);
        ADD_FAILURE() << "role " << int(role) << " passed";
      } catch (const rtl::Exception &e) {
        EXPECT_EQ(e.Message, message);
      }
    }
  }
  task.LoginUser = {"boss", "Boss", 0};
  EXPECT_NO_THROW(RequireTaskAdmin(task, NotAdminUsersText));
  EXPECT_FALSE(task.IsReadonlyLogin());
  // Only the role is altered here, from 0 to 2, which shows that the read-only state follows from
  // the role and not from the user's id.
  task.LoginUser.UserRole = 2;
  EXPECT_TRUE(task.IsReadonlyLogin());
}

TEST_F(TaskUsersFixture, LoginLogKeepsEveryLoginOfOneSecondInOrderAsIsoText) {
  // Nobody logged in: nothing is written.
  WriteLoginLog(task, engine, "PC1");
  // The log must open and list no rows even though no login has been written to it yet.
  TLoginLogTable log(engine);
  log.Open(task.Paths().LoginLogPath());
  EXPECT_TRUE(log.Rows().empty());
  log.Close();

  // Three logins share this second and one is earlier but written third, so the listing has to
  // sort by time and still keep the writing order among equal times.
  const rtl::TDateTime second = rtl::EncodeDateTime(2024, 3, 5, 9, 7, 2, 0);
  const rtl::TDateTime earlier = rtl::EncodeDateTime(2023, 12, 31, 23, 0, 0, 0);
  for (const auto &[id, in] : std::vector<std::pair<std::string, rtl::TDateTime>>{
           {"a", second}, {"b", second}, {"c", earlier}, {"d", second}}) {
    task.LoginUser = {id, "名" + id, 1};
    task.LoginTime = in;
    // A TDateTime counts days, so 1.0 / 24 adds one hour. For the earlier login this crosses the
    // year: 23:00:00 on 31 December becomes 00:00:00 on 1 January.
    task.LogoutTime = in + 1.0 / 24;
    WriteLoginLog(task, engine, "MACHINE-NAME-LONG");
  }
  log.Open(task.Paths().LoginLogPath());
  std::string listed;
  for (const TLoginLogRow &row : log.Rows())
    listed += row.UserId + " " + row.Machine + " " + row.InTime + " " + row.OutTime + "\n";
  // The earlier login "c" comes first, then "a", "b" and "d" as written. The machine name is cut
  // to its first ten characters. Dates written year first sort as text in the same order as in
  // time.
  EXPECT_EQ(listed, "c MACHINE-NA 2023-12-31 23:00:00 2024-01-01 00:00:00\n"
                    "a MACHINE-NA 2024-03-05 09:07:02 2024-03-05 10:07:02\n"
                    "b MACHINE-NA 2024-03-05 09:07:02 2024-03-05 10:07:02\n"
                    "d MACHINE-NA 2024-03-05 09:07:02 2024-03-05 10:07:02\n");

  // DeleteRecord takes a record number, not a row index. Row 1 is "a", so once it is gone "b"
  // moves up to index 1.
  log.DeleteRecord(log.Rows()[1].RecNo);
  ASSERT_EQ(log.Rows().size(), 3u);
  EXPECT_EQ(log.Rows()[1].UserId, "b");
  // Clear tells whether there was anything to remove: true for the two or more rows left here,
  // false when called again on the empty log.
  EXPECT_TRUE(log.Clear());
  EXPECT_TRUE(log.Rows().empty());
  EXPECT_FALSE(log.Clear());
}

// A log made by an older program carries a unique tag on InTime, which
// leaves a second login of the same second out of the tag: the viewer still
// lists both.
TEST_F(TaskUsersFixture, ALogWithAnOlderUniqueTagStillListsSameSecondLogins) {
  {
    // The table is built and closed inside its own block, so WriteLoginLog then meets a finished
    // file, as it would with a log left by another program.
    xbase::TCBTable legacy(engine);
    legacy.TableName = task.Paths().LoginLogPath();
    legacy.FieldDefs = {{"USERID", 'C', 20, 0},
                        {"USERNAME", 'C', 20, 0},
                        {"MName", 'C', 10, 0},
                        {"InTime", 'C', 35, 0},
                        {"OutTime", 'C', 35, 0}};
    // With r4uniqueContinue the second record stays in the file and only its key is left out of
    // the tag. Listing the rows along this tag would therefore show "x" and miss "y".
    legacy.TagDefs = {{"MainIndex", "InTime", ".NOT. DELETED()", xbase::r4uniqueContinue, false}};
    legacy.CreateTable();
    legacy.Close();
  }
  const rtl::TDateTime second = rtl::EncodeDateTime(2024, 3, 5, 9, 7, 2, 0);
  for (const char *id : {"x", "y"}) {
    task.LoginUser = {id, id, 1};
    // Both users get the same login time, so their InTime keys are equal and the second one falls
    // out of the tag.
    task.LoginTime = task.LogoutTime = second;
    WriteLoginLog(task, engine, "PC");
  }
  TLoginLogTable log(engine);
  log.Open(task.Paths().LoginLogPath());
  const std::vector<TLoginLogRow> rows = log.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].UserId, "x");
  EXPECT_EQ(rows[1].UserId, "y");
}

// Another clerk's program holds the user table open while the administrator
// adds a user; it then finds the new record, sealed as stored.
TEST_F(TaskUsersFixture, AUserAddedWhileAnotherProcessHoldsTheTableReachesIt) {
  AddUsers();
  // The expected text is the role digit 2 followed by the password "k9", enciphered as the table
  // stores it.
  const std::string expectedPass = common::EncryptToHexText("2k9");
  testsupport::THeldTable other(task.Paths().TaskUserPath(), [&](xbase::Data4 *d) {
    bool found = false;
    // Walks the records from the top until d4top or d4skip returns something other than 0, as at
    // the end of the file. Once found is true it stays true for the remaining records.
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      found = found || (rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID"))) == "keeper" &&
                        rtl::Trim(xbase::f4str(xbase::d4field(d, "PASS"))) == expectedPass);
    return found;
  });
  // Stops the test here if the table is not held, because the append below would then prove
  // nothing about sharing.
  ASSERT_TRUE(other.Holding()) << "the other process could not open the table";
  {
    // The block ends the writer's table object before the login and before the other process is
    // asked for its result.
    TTaskUserTable users(engine);
    ASSERT_TRUE(users.Open(task.Paths().TaskUserPath(), false));
    users.Append({"Keeper", "保管员", 2, "k9"});
  }
  EXPECT_EQ(Login("keeper", "k9"), "keeper|保管员|2");
  EXPECT_TRUE(other.Finish()) << "the other process did not read the new user";
}

// --- Windows ---------------------------------------------------------------------

template <typename T> T *Child(QDialog &dialog, const char *name) {
  // Finds a widget by both type and object name and reports a miss under that name. EXPECT is used
  // because a fatal ASSERT is allowed only in functions that return void.
  T *child = dialog.findChild<T *>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The tests hold their texts in GBK, so the text is converted before it reaches the widget.
// setText does not run the field's validator.
void Type(QDialog &dialog, const char *name, const std::string &gbkText) {
  Child<QLineEdit>(dialog, name)->setText(gbk::ToQString(gbkText));
}

// click() runs the button's handler before it returns. A dialog opened by that handler is
// therefore answered by the next script entry while the current entry is still running.
void Click(QDialog &dialog, const char *name) {
  Child<QPushButton>(dialog, name)->click();
}

struct TaskUserWindowsFixture : TaskUsersFixture {
  // Widgets need a QApplication, so it is ensured here before a test body opens its first dialog.
  TaskUserWindowsFixture() { testsupport::EnsureApplication("task_users_test"); }
};

TEST_F(TaskUserWindowsFixture, LoginDialogStaysOpenOnAWrongPasswordAndLogsTheUserIn) {
  AddUsers();
  testsupport::TScriptedDialogs script;
  script
      .Then([](QDialog &d) {
        testsupport::SavePicture(d, "TfmLogin");
        QLineEdit *password = Child<QLineEdit>(d, "passwordEdit");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(password->maxLength(), kMaxPasswordLength);
        // The id is typed with blanks around it and a capital. The login trims the blanks but
        // keeps the typed case, so the task ends up with "Clerk".
        Type(d, "idEdit", " Clerk ");
        Type(d, "passwordEdit", "bad");
        Click(d, "okButton");
        EXPECT_FALSE(d.result() == QDialog::Accepted);
        Type(d, "passwordEdit", "c1");
        Click(d, "okButton");
      })
      .Then([](QDialog &d) { d.accept(); }); // the refusal's box
  // The refusal box comes while the login dialog is answered, so it is the
  // second script entry; the login's own result is the accept after it.
  LoginToTask(task);
  // The script gathers one text per dialog shown: entry 0 is the login dialog and entry 1 the
  // refusal. The second, correct password adds none.
  ASSERT_EQ(script.texts.size(), 2u);
  EXPECT_EQ(script.texts[1], gbk::ToQString(LoginFailedText));
  EXPECT_EQ(task.LoginUser.UserId, "Clerk");
  EXPECT_EQ(task.LoginUser.UserName, "出纳员");
  EXPECT_EQ(task.LoginUser.UserRole, 1);

  // Logged in once: no second question; a cancelled login ends silently.
  LoginToTask(task);
  // Clearing the user makes the task count as not logged in, so the next call asks again and meets
  // the reject queued below.
  task.LoginUser = {};
  script.Then([](QDialog &d) { d.reject(); });
  try {
    LoginToTask(task);
    ADD_FAILURE() << "a cancelled login went on";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "");
  }
}

// The entries nest. The first one clicks modify and add, which open the second and third, and the
// third's refused id opens the box of the fourth. Their order must match the order in which the
// windows appear.
TEST_F(TaskUserWindowsFixture, ManagingUsersNeverPutsAStoredPasswordIntoAWindow) {
  AddUsers();
  task.LoginUser = {"boss", "Boss", 0};
  testsupport::TScriptedDialogs script;
  script
      .Then([](QDialog &d) {
        auto *grid = Child<QTableWidget>(d, "userGrid");
        ASSERT_EQ(grid->rowCount(), 2);
        // Column 3 shows six asterisks although the password in this row has two characters, so
        // not even its length can be read from the grid.
        EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("******"));
        testsupport::SavePicture(d, "TFmManageUser");
        grid->setCurrentCell(0, 0);
        Click(d, "modifyButton");
        Click(d, "addButton");
        d.reject();
      })
      .Then([](QDialog &d) {
        // Modify: the password box starts empty and the role is shown.
        EXPECT_EQ(Child<QLineEdit>(d, "passwordEdit")->text(), QString());
        // The combo's index equals the role number: clerk has role 1, and choosing index 2 below
        // makes it read-only. The password box is left empty, so "c1" still logs in afterwards.
        EXPECT_EQ(Child<QComboBox>(d, "roleCombo")->currentIndex(), 1);
        testsupport::SavePicture(d, "TfmUserInfo");
        Type(d, "nameEdit", "会计");
        Child<QComboBox>(d, "roleCombo")->setCurrentIndex(2);
        Click(d, "okButton");
      })
      .Then([](QDialog &d) {
        Type(d, "idEdit", "Boss");
        Type(d, "nameEdit", "x");
        // Keys other than letters and digits are dropped.
        QString typed = QStringLiteral("p#q1");
        int at = 0;
        // The validator is asked directly because setText, which Type uses, would let the text
        // through unchecked.
        EXPECT_EQ(Child<QLineEdit>(d, "passwordEdit")->validator()->validate(typed, at),
                  QValidator::Invalid);
        Type(d, "passwordEdit", "pq1");
        Click(d, "okButton");
        // After the refusal the dialog is still open with its other fields filled, so correcting
        // the id is enough. No role was picked, and the login below shows that the new user got
        // role 1.
        Type(d, "idEdit", "new");
        Click(d, "okButton");
      })
      .Then([](QDialog &d) { d.accept(); }); // "此用户名系统保留！"
  ManageTaskUsers(task);
  ASSERT_EQ(script.texts.size(), 4u);
  EXPECT_EQ(script.texts[3], gbk::ToQString(ReservedUserIdText));
  EXPECT_EQ(Login("clerk", "c1"), "clerk|会计|2");
  EXPECT_EQ(Login("new", "pq1"), "new|x|1");

  // A user who is no administrator is turned away by an exception before any window opens, so the
  // script needs no further entry.
  task.LoginUser.UserRole = 1;
  EXPECT_THROW(ManageTaskUsers(task), rtl::Exception);
}

TEST_F(TaskUserWindowsFixture, PasswordChangeAndLoginLogWindows) {
  AddUsers();
  task.LoginUser = {"Clerk", "出纳员", 1};
  testsupport::TScriptedDialogs script;
  script
      .Then([](QDialog &d) {
        // The id comes from the logged-in user and cannot be edited, so this window changes only
        // one's own password.
        EXPECT_EQ(Child<QLineEdit>(d, "idEdit")->text(), QStringLiteral("Clerk"));
        EXPECT_TRUE(Child<QLineEdit>(d, "idEdit")->isReadOnly());
        testsupport::SavePicture(d, "TfmModifyPassword");
        Type(d, "oldPasswordEdit", "c1");
        Type(d, "newPasswordEdit", "c2");
        Type(d, "confirmEdit", "c2");
        Click(d, "okButton");
      })
      .Then([](QDialog &d) { d.accept(); }); // "密码修改成功"
  ChangePassword(task);
  EXPECT_EQ(script.texts.back(), gbk::ToQString(PasswordChangedText));
  EXPECT_EQ(Login("clerk", "c2"), "clerk|出纳员|1");

  EXPECT_THROW(ShowLoginLog(task), rtl::Exception); // not an administrator
  task.LoginTime = rtl::EncodeDateTime(2024, 1, 2, 8, 0, 0, 0);
  // Half a day, so the logout is at 20:00. Both log entries below share these times and differ in
  // user and machine.
  task.LogoutTime = task.LoginTime + 0.5;
  WriteLoginLog(task, engine, "PC1");
  // Switching to the administrator serves two ends: the second entry gets another user, and
  // ShowLoginLog, refused just before, is now allowed.
  task.LoginUser = {"Boss", "Boss", 0};
  WriteLoginLog(task, engine, "PC2");
  script
      .Then([](QDialog &d) {
        auto *grid = Child<QTableWidget>(d, "logGrid");
        EXPECT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("2024-01-02 08:00:00"));
        testsupport::SavePicture(d, "TfmLoginLog");
        // Clearing asks for confirmation. The next entry presses Yes while this click is still
        // running, so the grid is already empty on the next line.
        Click(d, "clearButton");
        EXPECT_EQ(grid->rowCount(), 0);
        Click(d, "clearButton"); // an empty log asks nothing
        d.reject();
      })
      .Then([](QDialog &box) {
        EXPECT_EQ(box.windowTitle(), gbk::ToQString("确认"));
        // The script hands over a plain QDialog, so the cast is needed to reach the Yes button of
        // the message box.
        static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click();
      });
  ShowLoginLog(task);
}

} // namespace
} // namespace runtime
