/*
 * Shows and edits the proxy settings, the login a server asks for, and the list of server
 * connections. The dialogs convert between Qt text and the program's own strings at their edges
 * and leave loading, saving and testing to exchange::net. In the connection manager the tree
 * mirrors the manager's list: top nodes are addresses, and their children carry raw pointers to
 * connections the manager holds. Commands must therefore change the list and the tree together.
 * Edits pass through TFrmEditConnect, which writes to its connection only once its checks have
 * passed.
 */
#include "exchange/forms/net_dialogs.h"

#include <QBrush>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "common/system/system_info.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "exchange/net/proxy_settings.h"
#include "exchange/net/server_connections.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"

namespace exchange::forms {

namespace {

// Literals and settings pass through here on their way into widgets, and Text brings typed input
// back, so both directions use the same codec.
QString Q(std::string_view text) {
  return gbk::ToQString(text);
}

std::string Text(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

// The clicks are bound to the virtual QDialog::accept, so a dialog that overrides accept, such as
// TfmsetProxy, gets its own checks or saving run by the OK button.
QPushButton *DialogButtons(QDialog &dialog, QVBoxLayout *layout) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *ok = new QPushButton(Q("确定"));
  auto *cancel = new QPushButton(Q("取消"));
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return ok;
}

// The format must contain exactly one %s and no other conversion, since one string is all that is
// passed. The result is cut to 511 bytes plus the terminator.
std::string Format(const char *format, const std::string &value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value.c_str());
  return text;
}

// Node kinds, stored under Qt::UserRole + 1 beside the connection pointer in Qt::UserRole.
// RefreshNode moves an account between 1 and 2; an address keeps 0.
constexpr int kNodeImageAddress = 0, kNodeImageAccount = 1, kNodeImageActive = 2;

} // namespace

// --- Proxy ---------------------------------------------------------------------------

TfmsetProxy::TfmsetProxy(QWidget *parent) : QDialog(parent) {
  setWindowTitle(Q("设置代理服务器"));
  auto *layout = new QVBoxLayout(this);
  for (const char *line : {"当客户端访问cad@wick服务器时使用了代理，那么运行系统必须设置代理",
                           "才能正确的访问服务器，主要访问服务操作有:发布任务，上报数据，下载",
                           "数据，下载任务，脚本等.注意：此代理设置只对http代理有效"})
    layout->addWidget(new QLabel(Q(line)));
  proxychk = new QCheckBox(Q("使用代理"));
  layout->addWidget(proxychk);
  GroupBox1 = new QGroupBox;
  auto *form = new QFormLayout(GroupBox1);
  edtproxyserver = new QLineEdit;
  edtproxyport = new QLineEdit;
  // Lets digits through and nothing else; the star also accepts an empty box.
  edtproxyport->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
  serverLabel_ = new QLabel(Q("地址："));
  portLabel_ = new QLabel(Q("端口："));
  form->addRow(serverLabel_, edtproxyserver);
  form->addRow(portLabel_, edtproxyport);
  note_ = new QLabel(Q("设置代理必须指定代理服务器地址和端口"));
  form->addRow(note_);
  isIEproxychk = new QCheckBox(Q("使用IE代理设置"));
  form->addRow(isIEproxychk);
  edtproxyuser = new QLineEdit;
  edtproxypassword = new QLineEdit;
  edtproxypassword->setEchoMode(QLineEdit::Password);
  userLabel_ = new QLabel(Q("用户："));
  passwordLabel_ = new QLabel(Q("密码："));
  form->addRow(userLabel_, edtproxyuser);
  form->addRow(passwordLabel_, edtproxypassword);
  chknolocal = new QCheckBox(Q("本地地址不使用代理"));
  form->addRow(chknolocal);
  test_ = new QPushButton(Q("测试连接"));
  test_->hide();
  form->addRow(test_);
  layout->addWidget(GroupBox1);
  DialogButtons(*this, layout);

  // Loaded once all the controls exist, as each setting goes straight into its widget.
  const net::TProxySettings settings = net::LoadProxySettings();
  proxychk->setChecked(settings.useProxy);
  isIEproxychk->setChecked(settings.sameAsSystem);
  chknolocal->setChecked(settings.noLocal);
  edtproxyserver->setText(Q(settings.server));
  edtproxyport->setText(Q(settings.port));
  edtproxyuser->setText(Q(settings.user));
  edtproxypassword->setText(Q(settings.password));
  // The clicked signal answers to the user and not to setChecked, so the values loaded above
  // trigger nothing; the direct call below sets the first state.
  connect(proxychk, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
  connect(isIEproxychk, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
  UpdateEnabling();
}

// Two levels: the proxy is used at all, and it is used with its own address. With both upper boxes
// checked, use is true and own is false, so user and password can be typed while address, port and
// the local-address box are greyed. Greyed controls keep their contents, and accept still reads
// them.
void TfmsetProxy::UpdateEnabling() {
  const bool use = proxychk->isChecked();
  const bool own = use && !isIEproxychk->isChecked();
  for (QWidget *w :
       std::initializer_list<QWidget *>{GroupBox1, isIEproxychk, note_, userLabel_, edtproxyuser,
                                        passwordLabel_, edtproxypassword, test_})
    w->setEnabled(use);
  for (QWidget *w : std::initializer_list<QWidget *>{serverLabel_, edtproxyserver, portLabel_,
                                                     edtproxyport, chknolocal})
    w->setEnabled(own);
}

void TfmsetProxy::accept() {
  net::TProxySettings settings;
  settings.useProxy = proxychk->isChecked();
  settings.sameAsSystem = isIEproxychk->isChecked();
  settings.noLocal = chknolocal->isChecked();
  settings.server = Text(edtproxyserver);
  settings.port = Text(edtproxyport);
  settings.user = Text(edtproxyuser);
  settings.password = Text(edtproxypassword);
  // The dialog closes only after saving has succeeded. On an exception the message is shown and
  // the typed values stay for another try.
  try {
    net::SaveProxySettings(settings);
  } catch (const std::exception &e) {
    controls::ShowError(e.what(), this);
    return;
  }
  QDialog::accept();
}

void RunProxySetting() {
  TfmsetProxy dialog;
  common::widgets::RunDialog(dialog);
}

// --- Credentials asked by a server ---------------------------------------------------

TfmHttpLogin::TfmHttpLogin(bool proxy, const std::string &user, QWidget *parent) : QDialog(parent) {
  setWindowTitle(Q("输入网络密码"));
  auto *layout = new QVBoxLayout(this);
  // The proxy flag changes just this prompt; the fields and the result are the same for both
  // cases.
  Prompt =
      new QLabel(Q(proxy ? "代理服务器要求输入用户名和密码：" : "服务器要求输入用户名和密码："));
  layout->addWidget(Prompt);
  auto *form = new QFormLayout;
  UserEdit = new QLineEdit(Q(user));
  PasswordEdit = new QLineEdit;
  PasswordEdit->setEchoMode(QLineEdit::Password);
  form->addRow(Q("用户名："), UserEdit);
  form->addRow(Q("密码："), PasswordEdit);
  layout->addLayout(form);
  DialogButtons(*this, layout);
}

// On cancel both arguments keep their old values. The user name is trimmed, but the password is
// taken exactly as typed, because spaces may belong to it. Empty input is accepted.
bool AskHttpCredentials(bool proxy, std::string &user, std::string &password) {
  TfmHttpLogin dialog(proxy, user, common::widgets::GetOwnerWindow());
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  user = rtl::Trim(Text(dialog.UserEdit));
  password = Text(dialog.PasswordEdit);
  return true;
}

// --- One connection -----------------------------------------------------------------

TFrmEditConnect::TFrmEditConnect(const std::string &caption, net::TServerConnection &connection,
                                 int mode, QWidget *parent)
    : QDialog(parent), connection_(connection) {
  // The dialog keeps a reference to the caller's connection, which must outlive it. The boxes work
  // on copies of its values until accept.
  setWindowTitle(Q(caption));
  auto *layout = new QVBoxLayout(this);
  addressPanel_ = new QWidget;
  auto *addressForm = new QFormLayout(addressPanel_);
  Editurl = new QLineEdit(Q(connection.Url()));
  addressForm->addRow(Q("服务器地址："), Editurl);
  accountPanel_ = new QWidget;
  auto *accountForm = new QFormLayout(accountPanel_);
  Edituser = new QLineEdit(Q(connection.Id()));
  Editpw = new QLineEdit(Q(connection.Password()));
  // The repeat box is filled from the stored password too, so a user who changes only the name
  // passes the comparison without retyping it.
  Editrepw = new QLineEdit(Q(connection.Password()));
  Editpw->setEchoMode(QLineEdit::Password);
  Editrepw->setEchoMode(QLineEdit::Password);
  accountForm->addRow(Q("用户名："), Edituser);
  accountForm->addRow(Q("密码："), Editpw);
  accountForm->addRow(Q("密码确认："), Editrepw);
  layout->addWidget(addressPanel_);
  layout->addWidget(accountPanel_);
  DialogButtons(*this, layout);
  // Hidden panels take no room: the dialog shrinks by their height.
  addressPanel_->setVisible(mode == ecmNewConnection || mode == ecmEditConnection);
  // Together with the line above: mode 1 shows both panels, mode 2 only the address, modes 3 and 4
  // only the account.
  accountPanel_->setVisible(mode != ecmEditConnection);
  // Must follow the hiding, since the size hint counts only the panels that remain.
  resize(360, sizeHint().height());
}

// Checks just the panels the mode shows, in order, and reports the first failure. isHidden tells
// whether a panel was hidden on purpose; isVisible would also be false while the dialog itself is
// not on screen.
void TFrmEditConnect::accept() {
  std::string refusal;
  if (!addressPanel_->isHidden() && Text(Editurl).empty())
    refusal = "服务器地址不能为空!";
  else if (!accountPanel_->isHidden() && Text(Edituser).empty())
    refusal = "用户名不能为空!";
  else if (!accountPanel_->isHidden() && Editpw->text() != Editrepw->text())
    refusal = "两次输入密码不相同！请重新输入密码";
  if (!refusal.empty()) {
    controls::ShowInfo(refusal, this);
    // Any refusal, even one about the address, puts both password boxes back to the stored
    // password, while the address and user name stay as typed.
    Editpw->setText(Q(connection_.Password()));
    Editrepw->setText(Q(connection_.Password()));
    return;
  }
  // A hidden panel is not written back, so editing an address leaves user and password alone, and
  // editing an account leaves the address alone.
  if (!addressPanel_->isHidden())
    connection_.SetUrl(Text(Editurl));
  if (!accountPanel_->isHidden()) {
    connection_.SetId(Text(Edituser));
    connection_.SetPassword(Text(Editpw));
  }
  QDialog::accept();
}

// True means the connection has already been changed; on false it is untouched, so callers need no
// copy to restore.
bool EditServerConnection(const std::string &caption, net::TServerConnection &connection,
                          int mode) {
  TFrmEditConnect dialog(caption, connection, mode);
  return common::widgets::RunDialog(dialog) == QDialog::Accepted;
}

// --- The connection manager -----------------------------------------------------------

TFrmConnectionMgr::TFrmConnectionMgr(net::TServerConnectionMgr &manager, QWidget *parent)
    : QDialog(parent), manager_(manager) {
  setWindowTitle(Q("连接管理"));
  auto *layout = new QVBoxLayout(this);
  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(tree_, 1);
  // The list is read from the distributed file at every start.
  auto *note =
      new QLabel(Q("注意：这里的修改只在本次运行中有效，程序重新启动后恢复为连接文件中的设置。"));
  note->setWordWrap(true);
  layout->addWidget(note);
  PopupMenu1 = new QMenu(this);
  // The order of these entries is fixed by UpdateMenu, which addresses the actions by position, 0
  // to 6. Insert or move an entry only together with the indexes there.
  const struct {
    const char *text;
    void (TFrmConnectionMgr::*run)();
  } items[] = {{"激活", &TFrmConnectionMgr::ToggleActive},
               {"测试连接", &TFrmConnectionMgr::TestConnection},
               {"新建连接", &TFrmConnectionMgr::NewConnection},
               {"修改连接", &TFrmConnectionMgr::EditConnection},
               {"新建帐户", &TFrmConnectionMgr::NewAccount},
               {"修改帐户", &TFrmConnectionMgr::EditAccount},
               {"删除", &TFrmConnectionMgr::DeleteNode}};
  for (const auto &item : items) {
    QAction *action = PopupMenu1->addAction(Q(item.text));
    // The member pointer is copied into the lambda because the table is local and gone once the
    // constructor returns.
    connect(action, &QAction::triggered, this, [this, run = item.run] { (this->*run)(); });
  }
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // The commands act on the current item, so the click must select its node before the menu is
    // updated. A click on empty space selects nothing, which leaves just the new-connection entry
    // usable.
    tree_->setCurrentItem(tree_->itemAt(at));
    UpdateMenu();
    PopupMenu1->popup(tree_->viewport()->mapToGlobal(at));
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *node) { ActivateAndClose(node); });
  // QDialog emits finished for accept and reject alike, so the list is saved however the dialog is
  // closed; there is no way to discard changes here.
  connect(this, &QDialog::finished, this,
          [this] { manager_.SaveToFile(net::ServerConnectionsFile()); });
  Fill();
  resize(360, 300);
}

// Null means either no node or an address node, since only account nodes have a pointer stored.
// The other methods use this to tell the two kinds apart. The pointer is not owned by the tree and
// is valid only while the manager keeps the connection.
net::TServerConnection *TFrmConnectionMgr::ConnectionOf(const QTreeWidgetItem *node) const {
  return node ? static_cast<net::TServerConnection *>(node->data(0, Qt::UserRole).value<void *>())
              : nullptr;
}

// Looks among the top-level nodes and returns the first match. With create false it is a plain
// lookup that may return null; with create true it adds the missing node and never returns null.
QTreeWidgetItem *TFrmConnectionMgr::AddressNode(const std::string &url, bool create) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i)
    if (gbk::SameText(gbk::FromQString(tree_->topLevelItem(i)->text(0)), url))
      return tree_->topLevelItem(i);
  if (!create)
    return nullptr;
  auto *node = new QTreeWidgetItem(tree_, QStringList(Q(url)));
  node->setData(0, Qt::UserRole + 1, kNodeImageAddress);
  return node;
}

// Rebuilds text, kind and colour from the connection; address nodes are left alone. An account
// "abc" reads "abc@********": the eight stars are fixed text and reveal neither the password nor
// its length. The empty brush takes the green off an account that is no longer active.
void TFrmConnectionMgr::RefreshNode(QTreeWidgetItem *node) {
  net::TServerConnection *connection = ConnectionOf(node);
  if (!connection)
    return;
  node->setText(0, Q(Format("%s@********", connection->Id())));
  const bool active = manager_.IsActive(connection);
  node->setData(0, Qt::UserRole + 1, active ? kNodeImageActive : kNodeImageAccount);
  node->setBackground(0, active ? QBrush(Qt::green) : QBrush());
}

QTreeWidgetItem *TFrmConnectionMgr::AddAccountNode(QTreeWidgetItem *address,
                                                   net::TServerConnection *connection) {
  auto *node = new QTreeWidgetItem(address);
  // Has to be stored before RefreshNode, which finds the connection through it.
  node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(connection)));
  RefreshNode(node);
  return node;
}

// Groups the flat list by address: connections with the addresses A, B, A give two top nodes, the
// first with two accounts.
void TFrmConnectionMgr::Fill() {
  tree_->clear();
  for (int i = 0; i < manager_.Count(); ++i)
    AddAccountNode(AddressNode(manager_.Items(i)->Url(), true), manager_.Items(i));
  tree_->expandAll();
}

// Takes the lowest free number: with newCon0 and newCon2 in use the result is newCon1. The list is
// finite, so the loop ends.
std::string TFrmConnectionMgr::ProposedName() const {
  for (int n = 0;; ++n) {
    const std::string name = "newCon" + std::to_string(n);
    if (manager_.IndexOfName(name) < 0)
      return name;
  }
}

// The indexes follow the table in the constructor. Activation is hidden for anything but an
// account, and its text turns to "断开" when that account is active; the other entries are greyed
// instead of hidden.
void TFrmConnectionMgr::UpdateMenu() {
  QTreeWidgetItem *node = tree_->currentItem();
  net::TServerConnection *connection = ConnectionOf(node);
  const bool account = connection != nullptr;
  const bool address = node && !account;
  const auto actions = PopupMenu1->actions();
  actions[0]->setVisible(account);
  actions[0]->setText(Q(account && manager_.IsActive(connection) ? "断开" : "激活"));
  actions[1]->setEnabled(account);
  actions[2]->setEnabled(true);
  actions[3]->setEnabled(address);
  actions[4]->setEnabled(address);
  actions[5]->setEnabled(account);
  actions[6]->setEnabled(node != nullptr);
}

// The connection is built and edited outside the manager, so cancelling simply drops it and
// neither the list nor the tree has changed.
void TFrmConnectionMgr::NewConnection() {
  auto connection = net::MakeServerConnection(ProposedName(), "", "", "");
  if (!EditServerConnection("新建连接", *connection, ecmNewConnection))
    return;
  // The address is read before the connection is moved into the manager, as the local pointer
  // can't be used afterwards. An existing node for the same address is reused.
  QTreeWidgetItem *address = AddressNode(connection->Url(), true);
  net::TServerConnection *added = manager_.Add(std::move(connection));
  QTreeWidgetItem *node = AddAccountNode(address, added);
  address->setExpanded(true);
  tree_->setCurrentItem(node);
}

// Works on an address node, and so on all the accounts below it at once; an account node is
// ignored.
void TFrmConnectionMgr::EditConnection() {
  QTreeWidgetItem *node = tree_->currentItem();
  if (!node || ConnectionOf(node))
    return;
  const std::string oldUrl = gbk::FromQString(node->text(0));
  // A throwaway connection carrying just the address: the dialog can write to it while the real
  // accounts stay unchanged until the duplicate check has passed.
  net::TServerConnection probe("", oldUrl, "", "");
  if (!EditServerConnection("修改连接", probe, ecmEditConnection))
    return;
  const std::string newUrl = probe.Url();
  QTreeWidgetItem *other = AddressNode(newUrl, false);
  // Finding the node itself is no conflict. A match with another node is refused, as otherwise two
  // top nodes would stand for one address.
  if (other && other != node) {
    controls::ShowInfo(Format("连接:%s已经存在！", newUrl), this);
    return;
  }
  if (newUrl == oldUrl)
    return;
  node->setText(0, Q(newUrl));
  // The address is stored in each connection and not in the node, so every child has to be given
  // the new one.
  for (int i = 0; i < node->childCount(); ++i) {
    if (net::TServerConnection *connection = ConnectionOf(node->child(i)))
      connection->SetUrl(newUrl);
    RefreshNode(node->child(i));
  }
}

// The address comes from the selected node's text. In this mode the dialog hides its address
// panel, so the connection stays under the node it is added to.
void TFrmConnectionMgr::NewAccount() {
  QTreeWidgetItem *address = tree_->currentItem();
  if (!address || ConnectionOf(address))
    return;
  auto connection = net::MakeServerConnection("", gbk::FromQString(address->text(0)), "", "");
  if (!EditServerConnection("新建帐户", *connection, ecmNewAccount))
    return;
  QTreeWidgetItem *node = AddAccountNode(address, manager_.Add(std::move(connection)));
  tree_->setCurrentItem(node);
}

// Edits the manager's own connection in place; the node just needs redrawing, as its label shows
// the user name.
void TFrmConnectionMgr::EditAccount() {
  QTreeWidgetItem *node = tree_->currentItem();
  net::TServerConnection *connection = ConnectionOf(node);
  if (!connection || !EditServerConnection("修改帐户", *connection, ecmEditAccount))
    return;
  RefreshNode(node);
  tree_->setCurrentItem(node);
}

void TFrmConnectionMgr::DeleteNode() {
  QTreeWidgetItem *node = tree_->currentItem();
  if (!node)
    return;
  net::TServerConnection *connection = ConnectionOf(node);
  const std::string question = connection ? Format("你确认删除该帐户:%s吗?", connection->Id())
                                          : Format("你确认删除该连接:%s,以及该连接下的所有帐户吗?",
                                                   gbk::FromQString(node->text(0)));
  if (!controls::AskYesNo(question, this))
    return;
  // The active connection is cleared before it is removed, so that the manager is not left with an
  // active connection that is gone from its list. For an address node this does nothing.
  const auto drop = [this](QTreeWidgetItem *item) {
    if (net::TServerConnection *c = ConnectionOf(item)) {
      if (manager_.IsActive(c))
        manager_.SetActive(nullptr);
      manager_.Remove(c);
    }
  };
  // Deleting a tree item takes it out of its parent, so the next child moves to position 0 and the
  // loop ends when none are left. Each connection is dropped before its node, because the node is
  // what leads to it.
  while (node->childCount() > 0) {
    QTreeWidgetItem *child = node->child(0);
    drop(child);
    delete child;
  }
  drop(node);
  // Deleting an address's last account leaves the address node standing. The manager stores only
  // connections, so such an empty address is gone when the dialog is next filled.
  delete node;
}

void TFrmConnectionMgr::ToggleActive() {
  QTreeWidgetItem *node = tree_->currentItem();
  net::TServerConnection *connection = ConnectionOf(node);
  if (!connection)
    return;
  // Passing null switches the active connection off, which is how a second call on the same
  // account undoes the first.
  manager_.SetActive(manager_.IsActive(connection) ? nullptr : connection);
  net::MarkConnectionActivated();
  // All accounts are redrawn, because the one that was active before may sit under another address
  // and must lose its green.
  for (int i = 0; i < tree_->topLevelItemCount(); ++i)
    for (int j = 0; j < tree_->topLevelItem(i)->childCount(); ++j)
      RefreshNode(tree_->topLevelItem(i)->child(j));
}

// Unlike the menu command this never switches off: a double click on the active account keeps it
// active. Closing through accept also triggers the save tied to finished. An address node is
// ignored, and the dialog stays open.
void TFrmConnectionMgr::ActivateAndClose(QTreeWidgetItem *node) {
  net::TServerConnection *connection = ConnectionOf(node);
  if (!connection)
    return;
  manager_.SetActive(connection);
  accept();
}

void TFrmConnectionMgr::TestConnection() {
  net::TServerConnection *connection = ConnectionOf(tree_->currentItem());
  if (!connection)
    return;
  std::string error;
  // The outcome is kept on the connection as well as shown; the error text is used only when the
  // test fails.
  connection->Tested = net::TestServerConnection(*connection, error);
  controls::ShowInfo(
      connection->Tested ? std::string("连接成功！") : "连接失败！详细信息:\r\n" + error, this);
}

void RunConnectionManager() {
  net::TServerConnectionMgr &manager = net::GetServerConnectionMgr();
  TFrmConnectionMgr dialog(manager);
  // NewConnection returns nothing, so the second count is what tells a cancelled entry from an
  // added one. It can run before the dialog is shown because the constructor has already built the
  // tree.
  if (manager.Count() == 0) {
    dialog.NewConnection();
    if (manager.Count() == 0)
      return;
  }
  common::widgets::RunDialog(dialog);
}

} // namespace exchange::forms
