// The windows of the collection-server settings: the proxy dialog
// ("设置代理服务器"), the edit dialog of one saved connection and the
// connection manager ("连接管理"). Their settings and lists live headless in
// exchange/net; these show and edit them.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace exchange::net {
class TServerConnection;
class TServerConnectionMgr;
} // namespace exchange::net

namespace exchange::forms {

class TfmsetProxy : public QDialog {
public:
  explicit TfmsetProxy(QWidget *parent = nullptr);
  // Enables the controls after the two upper check boxes.
  void UpdateEnabling();
  // Writes the seven settings (the password into the secret store).
  void accept() override;

  QCheckBox *proxychk = nullptr;
  QCheckBox *isIEproxychk = nullptr;
  QCheckBox *chknolocal = nullptr;
  QGroupBox *GroupBox1 = nullptr;
  QLineEdit *edtproxyserver = nullptr;
  QLineEdit *edtproxyport = nullptr;
  QLineEdit *edtproxyuser = nullptr;
  QLineEdit *edtproxypassword = nullptr;

private:
  QLabel *serverLabel_ = nullptr, *portLabel_ = nullptr, *userLabel_ = nullptr,
         *passwordLabel_ = nullptr;
  QLabel *note_ = nullptr;
  QPushButton *test_ = nullptr;
};

// Shows the proxy dialog modally.
void RunProxySetting();

// "输入网络密码": the user name and password a collection server (or the
// proxy in between) asks for once the stored ones were refused.
class TfmHttpLogin : public QDialog {
public:
  TfmHttpLogin(bool proxy, const std::string &user, QWidget *parent = nullptr);

  QLabel *Prompt = nullptr;
  QLineEdit *UserEdit = nullptr;
  QLineEdit *PasswordEdit = nullptr;
};

// Shows the dialog modally; true on "确定", user and password then hold
// what was typed.
bool AskHttpCredentials(bool proxy, std::string &user, std::string &password);

// Modes of the edit dialog.
enum TEditConnectMode {
  ecmNewConnection = 1,
  ecmEditConnection = 2,
  ecmNewAccount = 3,
  ecmEditAccount = 4
};

class TFrmEditConnect : public QDialog {
public:
  TFrmEditConnect(const std::string &caption, exchange::net::TServerConnection &connection,
                  int mode, QWidget *parent = nullptr);
  // Checks the boxes; a failure is shown and the dialog stays open.
  void accept() override;

  QLineEdit *Editurl = nullptr;
  QLineEdit *Edituser = nullptr;
  QLineEdit *Editpw = nullptr;
  QLineEdit *Editrepw = nullptr;

private:
  exchange::net::TServerConnection &connection_;
  QWidget *addressPanel_ = nullptr;
  QWidget *accountPanel_ = nullptr;
};

bool EditServerConnection(const std::string &caption, exchange::net::TServerConnection &connection,
                          int mode);

class TFrmConnectionMgr : public QDialog {
public:
  explicit TFrmConnectionMgr(exchange::net::TServerConnectionMgr &manager,
                             QWidget *parent = nullptr);

  // The menu's commands on the selected node.
  void NewConnection();
  void EditConnection();
  void NewAccount();
  void EditAccount();
  void DeleteNode();
  void ToggleActive();
  void TestConnection();
  // Brings the menu's items up to date for the selected node.
  void UpdateMenu();
  // Makes the account node's connection active and closes.
  void ActivateAndClose(QTreeWidgetItem *node);

  QTreeWidget *Tree() const { return tree_; }
  QMenu *PopupMenu1 = nullptr;
  // A name "newCon<n>" that no connection has yet.
  std::string ProposedName() const;

private:
  void Fill();
  QTreeWidgetItem *AddressNode(const std::string &url, bool create);
  QTreeWidgetItem *AddAccountNode(QTreeWidgetItem *address,
                                  exchange::net::TServerConnection *connection);
  void RefreshNode(QTreeWidgetItem *node);
  exchange::net::TServerConnection *ConnectionOf(const QTreeWidgetItem *node) const;

  exchange::net::TServerConnectionMgr &manager_;
  QTreeWidget *tree_ = nullptr;
};

// Shows the connection manager; with an empty list it opens "新建连接"
// first and shows nothing when that is cancelled.
void RunConnectionManager();

} // namespace exchange::forms
