/*
 * Drives the proxy, connection-edit and connection-manager dialogs without a user, by setting
 * their widgets, calling their slots and reading back the options, the secret store, the
 * connection or the tree. The dialogs under test are built directly, while the boxes they open
 * themselves are answered by TScriptedDialogs, whose answers have to be queued before the call
 * that opens the box. The options are shared beyond a single test, so the proxy test takes its
 * keys out again at the end.
 */
#include "exchange/forms/net_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTreeWidget>
#include <QValidator>

#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "exchange/net/server_connections.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using exchange::forms::TFrmConnectionMgr;
using exchange::forms::TFrmEditConnect;
using exchange::net::MakeServerConnection;

QString Q(const char *text) {
  return gbk::ToQString(text);
}

// Each test gets its own secret store inside dir_. TearDown() runs before dir_ is destroyed, so
// the store's path is replaced while the folder still exists. The application object comes first
// because Qt allows no widget without one.
class NetDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("exchangeforms_tests");
    common::system::SetSecretStorePath(dir_.file("secrets"));
  }
  void TearDown() override { common::system::SetSecretStorePath(""); }
  testsupport::TempDir dir_;
};

TEST_F(NetDialogsTest, ProxyDialogEnablesByItsChecksAndSavesThePasswordApart) {
  auto &options = common::system::GetOptionConfig();
  // Set before the dialog is built, since its widgets already reflect these values when the first
  // check runs.
  options.SetValue("proxy.isuseproxy", "true");
  options.SetValue("proxy.proxyserver", "proxy.local");
  options.SetValue("proxy.proxyport", "");
  exchange::forms::TfmsetProxy dialog;
  EXPECT_TRUE(dialog.edtproxyserver->isEnabled());
  // This check turns off the server box and the no-local check but leaves the user box enabled;
  // the second click brings the first state back.
  dialog.isIEproxychk->click();
  EXPECT_FALSE(dialog.edtproxyserver->isEnabled());
  EXPECT_FALSE(dialog.chknolocal->isEnabled());
  EXPECT_TRUE(dialog.edtproxyuser->isEnabled());
  dialog.isIEproxychk->click();
  // validate() takes the text and the cursor position by reference, so both need variables.
  QString port = QStringLiteral("8a");
  int at = 0;
  EXPECT_EQ(dialog.edtproxyport->validator()->validate(port, at), QValidator::Invalid);
  dialog.edtproxyport->setText(QStringLiteral("3128"));
  dialog.edtproxyuser->setText(QStringLiteral("pu"));
  dialog.edtproxypassword->setText(QStringLiteral("pp"));
  testsupport::SavePicture(dialog, "proxy_dialog");
  dialog.accept();
  EXPECT_EQ(options.ValueOf("proxy.proxyport"), "3128");
  EXPECT_EQ(options.ValueOf("proxy.isuseproxy"), "true");
  // The password must not land among the plain options; it goes to the secret store alone.
  EXPECT_FALSE(options.HasName("proxy.proxypassword"));
  EXPECT_EQ(common::system::ReadSecret("proxy.proxypassword"), "pp");
  // Works on the closed dialog, as accept() only hides it. The options were saved before this
  // click and are not touched by it.
  dialog.proxychk->click();
  EXPECT_FALSE(dialog.GroupBox1->isEnabled());
  for (const char *key : {"proxy.isuseproxy", "proxy.proxyserver", "proxy.proxyport",
                          "proxy.issameIE", "proxy.proxyuser", "proxy.proxynolocal"})
    options.TakeValue(key);
}

TEST_F(NetDialogsTest, EditDialogChecksItsBoxesInOrderAndKeepsTheOldPasswordOnAFailure) {
  auto connection = MakeServerConnection("c", "http://h/", "u", "old");
  TFrmEditConnect dialog("新建连接", *connection, exchange::forms::ecmNewConnection);
  testsupport::SavePicture(dialog, "edit_connection");
  testsupport::TScriptedDialogs boxes;
  const auto close = [](QDialog &box) { box.accept(); };
  // One answer for each of the three refused accept() calls. Every step repairs the previous
  // mistake, so the next check in the order address, user, passwords is reached.
  boxes.Then(close).Then(close).Then(close);
  dialog.Editurl->clear();
  dialog.accept();
  dialog.Editurl->setText(QStringLiteral("http://h2/"));
  dialog.Edituser->clear();
  dialog.accept();
  dialog.Edituser->setText(QStringLiteral("u2"));
  dialog.Editpw->setText(QStringLiteral("a"));
  dialog.Editrepw->setText(QStringLiteral("b"));
  dialog.accept();
  EXPECT_EQ(boxes.texts, (std::vector<QString>{Q("服务器地址不能为空!"), Q("用户名不能为空!"),
                                               Q("两次输入密码不相同！请重新输入密码")}));
  EXPECT_EQ(dialog.Editpw->text(), QStringLiteral("old"));
  // Rejected is also the value before any accept() succeeds, so this shows that the refusals left
  // the dialog open.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  dialog.Editpw->setText(QStringLiteral("new"));
  dialog.Editrepw->setText(QStringLiteral("new"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(connection->Url(), "http://h2/");
  EXPECT_EQ(connection->Password(), "new");

  TFrmEditConnect addressOnly("修改连接", *connection, exchange::forms::ecmEditConnection);
  // The dialog is never shown, so isVisible() would be false for every widget. isHidden() catches
  // a box hidden itself, isVisibleTo() one inside a hidden container.
  EXPECT_TRUE(addressOnly.Edituser->isHidden() || !addressOnly.Edituser->isVisibleTo(&addressOnly));
  addressOnly.Editurl->setText(QStringLiteral("http://h3/"));
  addressOnly.accept();
  EXPECT_EQ(connection->Id(), "u2");
}

TEST_F(NetDialogsTest, ConnectionManagerListsAccountsByAddressAndEditsTheList) {
  exchange::net::TServerConnectionMgr manager;
  manager.Add(MakeServerConnection("newCon0", "http://a/", "u1", "p"));
  // Differs from the first address in letter case alone, so both accounts belong under one node:
  // three accounts, two top-level items.
  manager.Add(MakeServerConnection("newCon1", "HTTP://A/", "u2", "p"));
  auto *other = manager.Add(MakeServerConnection("x", "http://b/", "u3", "p"));
  TFrmConnectionMgr dialog(manager);
  QTreeWidget *tree = dialog.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("u2@********"));
  // newCon0 and newCon1 are taken, which makes 2 the first free number.
  EXPECT_EQ(dialog.ProposedName(), "newCon2");

  tree->setCurrentItem(tree->topLevelItem(1)->child(0));
  dialog.ToggleActive();
  EXPECT_TRUE(manager.IsActive(other));
  dialog.UpdateMenu();
  EXPECT_EQ(dialog.PopupMenu1->actions()[0]->text(), Q("断开"));
  EXPECT_FALSE(dialog.PopupMenu1->actions()[3]->isEnabled()); // "修改连接" only on an address
  testsupport::SavePicture(dialog, "connection_manager");

  testsupport::TScriptedDialogs boxes;
  boxes.Then([](QDialog &d) {
    auto &edit = static_cast<TFrmEditConnect &>(d);
    edit.Editurl->setText(QStringLiteral("http://c/"));
    edit.Edituser->setText(QStringLiteral("u4"));
    edit.Editpw->setText(QStringLiteral("p4"));
    edit.Editrepw->setText(QStringLiteral("p4"));
    edit.accept();
  });
  dialog.NewConnection();
  ASSERT_EQ(manager.Count(), 4);
  EXPECT_EQ(manager.Items(3)->Name(), "newCon2");
  // The mask has eight stars whatever the password's length: "p" above and "p4" here look the
  // same.
  EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("u4@********"));

  // Renaming an address onto another one is refused.
  tree->setCurrentItem(tree->topLevelItem(0));
  boxes.Then([](QDialog &d) {
    static_cast<TFrmEditConnect &>(d).Editurl->setText(QStringLiteral("http://b/"));
    d.accept();
  });
  boxes.Then([](QDialog &box) { box.accept(); });
  dialog.EditConnection();
  EXPECT_EQ(boxes.texts.back(), Q("连接:http://b/已经存在！"));

  tree->setCurrentItem(tree->topLevelItem(1));
  // Clicks the button instead of calling accept(), because a message box reports the button
  // clicked and accept() would not report Yes.
  boxes.Then(
      [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
  dialog.DeleteNode();
  EXPECT_EQ(boxes.texts.back(), Q("你确认删除该连接:http://b/,以及该连接下的所有帐户吗?"));
  EXPECT_EQ(manager.Count(), 3);
  EXPECT_FALSE(manager.HasActive());
  EXPECT_EQ(tree->topLevelItemCount(), 2);

  dialog.ActivateAndClose(tree->topLevelItem(0)->child(0));
  EXPECT_TRUE(manager.IsActive(manager.Items(0)));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
