/*
 * Builds and runs the Qt windows for logging in, editing users, changing a password and reading
 * the login log. The OK and Cancel dialogs take an OnCheck callback that throws rtl::Exception to
 * refuse the input, while the grid windows pass their signals through a guard that shows the same
 * exception. The rules and the storage belong to the table classes and check functions: a window
 * hands over what was typed and refills its grid after a change. User management and the log test
 * the role first, then open a table that must live as long as the window referring to it.
 */
#include "runtime/users/task_user_dialogs.h"

#include "runtime/dialogs/checked_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "taskmodel/task/task.h"

namespace runtime {

namespace {

using namespace dialogs;

// A password box: shows "*" per character and takes only ASCII letters and
// digits (other keys are dropped); maxLength 0 means no limit.
QLineEdit *NewPasswordEdit(QWidget *parent, const char *name, int maxLength) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEchoMode(QLineEdit::Password);
  if (maxLength > 0)
    edit->setMaxLength(maxLength);
  // The pattern has to match the whole text, and its star also admits an empty box, which the user
  // dialog needs because empty there means that the stored password is kept. The edit is the
  // validator's parent and so deletes it.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), edit));
  return edit;
}

// --- Login ---------------------------------------------------------------------

class TfmLogin : public TCheckedDialog {
public:
  // Only collects the two texts. RunLoginDialog hooks a check into OnCheck, while RunLoginBox sets
  // none and leaves the judging to its caller.
  TfmLogin(QWidget *parent) : TCheckedDialog(parent, "登录") {
    setObjectName(QStringLiteral("TfmLogin"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    IdEdit = NewTextEdit(this, "idEdit");
    PasswordEdit = NewPasswordEdit(this, "passwordEdit", kMaxPasswordLength);
    form->addRow(Q("用户帐号："), IdEdit);
    form->addRow(Q("密码："), PasswordEdit);
    layout->addLayout(form);
    AddOkCancel(layout);
  }
  QLineEdit *IdEdit;
  QLineEdit *PasswordEdit;
};

// --- User dialog ---------------------------------------------------------------

class TfmUserInfo : public TCheckedDialog {
public:
  TfmUserInfo(QWidget *parent) : TCheckedDialog(parent, "用户信息") {
    setObjectName(QStringLiteral("TfmUserInfo"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(Q("用户信息"), this);
    auto *form = new QFormLayout(group);
    IdEdit = NewTextEdit(group, "idEdit");
    NameEdit = NewTextEdit(group, "nameEdit");
    RoleCombo = new QComboBox(group);
    RoleCombo->setObjectName(QStringLiteral("roleCombo"));
    // The position in UserRoleTexts is the role number: the item index goes straight into the
    // entry's Role, and 0 is the role that RequireTaskAdmin lets through. Reordering the texts
    // would change what stored roles mean.
    for (const char *role : UserRoleTexts)
      RoleCombo->addItem(Q(role));
    PasswordEdit = NewPasswordEdit(group, "passwordEdit", kMaxPasswordLength);
    form->addRow(Q("用户帐号："), IdEdit);
    form->addRow(Q("用户名称："), NameEdit);
    form->addRow(Q("权限："), RoleCombo);
    form->addRow(Q("密码："), PasswordEdit);
    layout->addWidget(group);
    AddOkCancel(layout);
  }

  // Builds a new entry from the boxes on each call. RunUserInfoDialog calls it for the check and
  // again after acceptance, so the rules see the same values that the caller receives.
  TTaskUserEntry Entered() const {
    TTaskUserEntry entry;
    entry.UserId = TextOf(IdEdit);
    entry.UserName = TextOf(NameEdit);
    // currentIndex is -1 when nothing is selected, and the cast alone would turn that into 255;
    // max makes it 0.
    entry.Role = static_cast<std::uint8_t>(std::max(0, RoleCombo->currentIndex()));
    entry.Password = TextOf(PasswordEdit);
    return entry;
  }

  QLineEdit *IdEdit;
  QLineEdit *NameEdit;
  QComboBox *RoleCombo;
  QLineEdit *PasswordEdit;
};

// --- Grids ---------------------------------------------------------------------

QTableWidget *NewGrid(QWidget *parent, const char *name,
                      std::initializer_list<const char *> heads) {
  auto *grid = new QTableWidget(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setColumnCount(static_cast<int>(heads.size()));
  QStringList labels;
  for (const char *head : heads)
    labels << Q(head);
  grid->setHorizontalHeaderLabels(labels);
  // Cells are read-only and a click selects one whole row, so the current row names the record
  // that the buttons act on, and a double click is free to open the editor.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

// Fills one grid row; the record number rides on the first cell.
void SetGridRow(QTableWidget *grid, int row, long recNo, std::initializer_list<std::string> cells) {
  int col = 0;
  for (const std::string &cell : cells) {
    auto *item = new QTableWidgetItem(Q(cell));
    // The buttons find a record again by this number and not by the row's position, so the grid
    // may be sorted differently from the table. Only column 0 carries it, which is where
    // CurrentRecNo looks.
    if (col == 0)
      item->setData(Qt::UserRole, QVariant::fromValue(static_cast<qlonglong>(recNo)));
    grid->setItem(row, col++, item);
  }
}

// Gives the record number of the current row, or 0 when there is none: currentRow is then -1 and
// item returns null. Record numbers start at 1, so GotoRecord and DeleteRecord both turn 0 away.
long CurrentRecNo(const QTableWidget *grid) {
  const QTableWidgetItem *item = grid->item(grid->currentRow(), 0);
  return item ? static_cast<long>(item->data(Qt::UserRole).toLongLong()) : 0;
}

// Keeps the selection on the same row number after a refill, within range.
void SelectGridRow(QTableWidget *grid, int row) {
  // After the last of five rows is deleted, row 4 is clamped to 3, and -1 from a grid without a
  // current row becomes 0. An empty grid is left out because clamp needs an upper bound that is
  // not below the lower one.
  if (grid->rowCount() > 0)
    grid->setCurrentCell(std::clamp(row, 0, grid->rowCount() - 1), 0);
}

// A window over one table's grid whose buttons show their refusals.
class TTableDialog : public QDialog {
public:
  using QDialog::QDialog;
  // Created in the derived constructors, which must do so before they connect its signals or call
  // Refill.
  QTableWidget *Grid = nullptr;

protected:
  // The signal runs fn; a refusal is shown.
  template <typename Sender, typename Signal, typename Fn>
  void ConnectGuarded(Sender *sender, Signal signal, Fn fn) {
    // The lambda takes no arguments, so clicked(bool) and cellDoubleClicked(int, int) can both be
    // connected to it. fn is copied into the connection and runs long after the constructor has
    // returned, so it must not capture the constructor's locals by reference. The catch is needed
    // because Qt does not support exceptions that leave a slot.
    connect(sender, signal, this, [this, fn] {
      try {
        fn();
      } catch (const rtl::Exception &e) {
        ShowPrompt(e.Message, this);
      }
    });
  }
};

// Lists the users and changes them one at a time. Each action checks its input, writes to the
// table at once and rebuilds the grid, so closing the window neither saves nor undoes anything.
// The task and the table are held by reference and must outlive the window.
class TFmManageUser : public TTableDialog {
public:
  TFmManageUser(taskmodel::TTask &task, TTaskUserTable &users, QWidget *parent)
      : TTableDialog(parent), task_(task), users_(users) {
    setObjectName(QStringLiteral("TFmManageUser"));
    setWindowTitle(Q("用户管理"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(Q("用户列表："), this));
    top->addStretch();
    auto *add = NewButton(this, "addButton", "增加用户");
    auto *remove = NewButton(this, "deleteButton", "删除用户");
    auto *modify = NewButton(this, "modifyButton", "修改用户信息");
    top->addWidget(add);
    top->addWidget(remove);
    top->addWidget(modify);
    layout->addLayout(top);
    Grid = NewGrid(this, "userGrid", {"用户帐号", "用户名称", "权限", "密码"});
    layout->addWidget(Grid);
    ConnectGuarded(add, &QPushButton::clicked, [this] { AddUser(); });
    ConnectGuarded(remove, &QPushButton::clicked, [this] { DeleteUser(); });
    ConnectGuarded(modify, &QPushButton::clicked, [this] { ModifyUser(); });
    ConnectGuarded(Grid, &QTableWidget::cellDoubleClicked, [this] { ModifyUser(); });
    resize(520, 320);
    Refill();
  }

  // Runs the user dialog under the rules for a new user: a password is required, and there is no
  // current id that a duplicate could be excused by. A cancel leaves the table untouched.
  void AddUser() {
    TTaskUserEntry entry;
    if (!RunUserInfoDialog(
            entry,
            [this](const TTaskUserEntry &e) {
              CheckUserInfo(users_, task_.RegUser(), e, true, {});
            },
            this))
      return;
    users_.Append(entry);
    // The argument is the row count from before the refill. With three users it is 3, the index of
    // the last row once a fourth has been added.
    Refill(Grid->rowCount());
  }

  // Without a current row the record number is 0, GotoRecord refuses it and no dialog opens.
  void ModifyUser() {
    const int row = Grid->currentRow();
    if (!users_.GotoRecord(CurrentRecNo(Grid)))
      return;
    // The record number and the id are noted before the dialog opens, because the check moves the
    // table while it searches and the id itself may be edited.
    const long recNo = users_.Table().RecNo();
    // Passing false lets a record be opened even when its role field disagrees with the sealed
    // role; the dialog then shows the sealed one.
    TTaskUserEntry entry = users_.ReadCurrent(false);
    const std::string currentId = entry.UserId;
    entry.Password.clear(); // a stored password never reaches a window
    if (!RunUserInfoDialog(
            entry,
            [&](const TTaskUserEntry &e) {
              CheckUserInfo(users_, task_.RegUser(), e, false, currentId);
            },
            this))
      return;
    // RewriteCurrent writes to whatever record is current, so the table is put back on the edited
    // one first.
    users_.GotoRecord(recNo);
    users_.RewriteCurrent(entry);
    Refill(row);
  }

  // The record is looked up before the question is asked, so no confirmation appears when no row
  // is current.
  void DeleteUser() {
    const int row = Grid->currentRow();
    if (!users_.GotoRecord(CurrentRecNo(Grid)) || !AskConfirm("确实要删除吗？", this))
      return;
    users_.DeleteCurrent();
    Refill(row);
  }

private:
  // Reads the table again and replaces all rows, then selects the row nearest to the wanted index.
  // Record numbers on the cells are renewed with it, so no action works from an outdated row.
  void Refill(int select = 0) {
    const std::vector<TTaskUserRow> rows = users_.Rows();
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const TTaskUserRow &r = rows[i];
      // The role comes straight from the table field and may lie outside the texts; it is then
      // shown as a number instead of indexing past the array.
      const std::string role = r.Role >= 0 && r.Role < static_cast<int>(UserRoleTexts.size())
                                   ? UserRoleTexts[r.Role]
                                   : std::to_string(r.Role);
      SetGridRow(Grid, static_cast<int>(i), r.RecNo, {r.UserId, r.UserName, role, "******"});
    }
    SelectGridRow(Grid, select);
  }

  taskmodel::TTask &task_;
  TTaskUserTable &users_;
};

// --- Password change -------------------------------------------------------------

class TfmModifyPassword : public TCheckedDialog {
public:
  TfmModifyPassword(QWidget *parent) : TCheckedDialog(parent, "修改密码") {
    setObjectName(QStringLiteral("TfmModifyPassword"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    IdEdit = NewTextEdit(this, "idEdit");
    // Display only: ChangeTaskPassword works out the owner itself and does not read this box.
    IdEdit->setReadOnly(true);
    // The old password has no length limit, since a limit could keep a longer stored password from
    // being typed. The new one and its confirmation share one limit, so equal input stays equal.
    OldEdit = NewPasswordEdit(this, "oldPasswordEdit", 0);
    NewEdit = NewPasswordEdit(this, "newPasswordEdit", kMaxPasswordLength);
    ConfirmEdit = NewPasswordEdit(this, "confirmEdit", kMaxPasswordLength);
    form->addRow(Q("用户帐号："), IdEdit);
    form->addRow(Q("密码："), OldEdit);
    form->addRow(Q("新密码："), NewEdit);
    form->addRow(Q("密码确认："), ConfirmEdit);
    layout->addLayout(form);
    AddOkCancel(layout);
  }
  QLineEdit *IdEdit;
  QLineEdit *OldEdit;
  QLineEdit *NewEdit;
  QLineEdit *ConfirmEdit;
};

// --- Login log -------------------------------------------------------------------

class TfmLoginLog : public TTableDialog {
public:
  // Fills the grid while being constructed, so the log must be open already. It is held by
  // reference and has to outlive the window.
  TfmLoginLog(TLoginLogTable &log, QWidget *parent) : TTableDialog(parent), log_(log) {
    setObjectName(QStringLiteral("TfmLoginLog"));
    setWindowTitle(Q("登录日志"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q("登录日志："), this));
    Grid = NewGrid(this, "logGrid", {"用户帐号", "用户名称", "机器名称", "登录时间", "退出时间"});
    layout->addWidget(Grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *remove = NewButton(this, "deleteButton", "删除当前日志记录");
    auto *clear = NewButton(this, "clearButton", "清空日志");
    buttons->addWidget(remove);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    ConnectGuarded(remove, &QPushButton::clicked, [this] { DeleteCurrent(); });
    ConnectGuarded(clear, &QPushButton::clicked, [this] { ClearLog(); });
    resize(640, 320);
    Refill();
  }

  void DeleteCurrent() {
    const int row = Grid->currentRow();
    // Refill selects a row whenever there are rows, so the row count is enough to tell whether
    // there is something to delete.
    if (Grid->rowCount() == 0 || !AskConfirm("确实要删除吗？", this))
      return;
    log_.DeleteRecord(CurrentRecNo(Grid));
    Refill(row);
  }

  void ClearLog() {
    if (Grid->rowCount() == 0 || !AskConfirm("确实要清空吗？", this))
      return;
    // Clear deletes record by record, so a failure halfway leaves some records gone. The exception
    // is passed on after the refill so that ConnectGuarded can show it.
    try {
      log_.Clear();
    } catch (...) {
      Refill(); // the grid follows the table again, also after a failure
      throw;
    }
    Refill();
  }

private:
  void Refill(int select = 0) {
    const std::vector<TLoginLogRow> rows = log_.Rows();
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const TLoginLogRow &r = rows[i];
      SetGridRow(Grid, static_cast<int>(i), r.RecNo,
                 {r.UserId, r.UserName, r.Machine, r.InTime, r.OutTime});
    }
    SelectGridRow(Grid, select);
  }

  TLoginLogTable &log_;
};

} // namespace

xbase::Code4 &TaskTableEngine(taskmodel::TTask &task) {
  if (xbase::Code4 *engine = task.DataSets().TableEngine())
    return *engine;
  // Built on first use and kept until the program ends, so the returned reference stays valid for
  // the tables opened through it.
  static xbase::Code4 programEngine;
  return programEngine;
}

// info is written only after acceptance, so a cancelled dialog leaves the caller's value as it
// was.
bool RunLoginDialog(taskmodel::TTask &task, taskmodel::TLoginUserInfo &info, QWidget *parent) {
  TfmLogin dialog(parent);
  xbase::Code4 &engine = TaskTableEngine(task);
  std::optional<taskmodel::TLoginUserInfo> checked;
  dialog.OnCheck = [&] {
    // The result is kept outside the callback so that an accepted login need not be checked again.
    // Each attempt overwrites the one before, so a failed attempt leaves it empty.
    checked = CheckLogin(task, engine, TextOf(dialog.IdEdit), TextOf(dialog.PasswordEdit));
    if (!checked)
      throw rtl::Exception(LoginFailedText);
  };
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted || !checked)
    return false;
  info = *checked;
  return true;
}

bool RunLoginBox(std::string &id, std::string &password, QWidget *parent) {
  TfmLogin dialog(parent);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  id = TextOf(dialog.IdEdit);
  password = TextOf(dialog.PasswordEdit);
  return true;
}

void LoginToTask(taskmodel::TTask &task, QWidget *parent) {
  if (!task.IsPasswordNeeded() || !task.LoginUser.UserId.empty())
    return;
  taskmodel::TLoginUserInfo info;
  if (!RunLoginDialog(task, info, parent))
    throw rtl::Exception("");
  // Set only after a checked login. Its non-empty user id makes later calls return at once.
  task.LoginUser = info;
}

// entry is both input and output, and stays unchanged on a cancel. An empty check function accepts
// whatever was entered.
bool RunUserInfoDialog(TTaskUserEntry &entry, const TUserInfoCheck &check, QWidget *owner) {
  TfmUserInfo dialog(owner);
  dialog.IdEdit->setText(Q(entry.UserId));
  dialog.NameEdit->setText(Q(entry.UserName));
  // A role beyond the texts is shown as the last one: with three texts, role 7 selects index 2. An
  // index out of range would leave the box without a selection, which Entered reads as role 0.
  dialog.RoleCombo->setCurrentIndex(std::min<int>(entry.Role, UserRoleTexts.size() - 1));
  dialog.PasswordEdit->setText(Q(entry.Password));
  // An id without a password marks an existing user, since ModifyUser clears the password before
  // it calls. A new entry has no id and gets no hint.
  if (!entry.UserId.empty() && entry.Password.empty())
    dialog.PasswordEdit->setPlaceholderText(Q("不修改密码请留空"));
  dialog.OnCheck = [&] {
    if (check)
      check(dialog.Entered());
  };
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  entry = dialog.Entered();
  return true;
}

void ManageTaskUsers(taskmodel::TTask &task, QWidget *parent) {
  RequireTaskAdmin(task, NotAdminUsersText);
  TTaskUserTable users(TaskTableEngine(task));
  // A missing table is created here, so the first user of a task can be added. The table is
  // declared before the dialog and is therefore destroyed after it.
  users.Open(task.Paths().TaskUserPath(), true);
  TFmManageUser dialog(task, users, parent);
  common::widgets::RunDialog(dialog);
}

void ChangePassword(taskmodel::TTask &task, QWidget *parent) {
  TfmModifyPassword dialog(parent);
  dialog.IdEdit->setText(Q(PasswordOwnerId(task)));
  xbase::Code4 &engine = TaskTableEngine(task);
  // The whole change runs inside the check, so a refusal keeps the dialog open with its input.
  // Once the dialog is accepted the change has been made and only the message is left to show.
  dialog.OnCheck = [&] {
    ChangeTaskPassword(task, engine, TextOf(dialog.OldEdit), TextOf(dialog.NewEdit),
                       TextOf(dialog.ConfirmEdit));
  };
  if (common::widgets::RunDialog(dialog) == QDialog::Accepted)
    common::widgets::ShowMessageBox(PasswordChangedText, "提示",
                                    lib::MB_OK | lib::MB_ICONINFORMATION, parent);
}

void ShowLoginLog(taskmodel::TTask &task, QWidget *parent) {
  // The role is tested before the log is opened, because opening creates a missing log file.
  RequireTaskAdmin(task, NotAdminLogText);
  TLoginLogTable log(TaskTableEngine(task));
  log.Open(task.Paths().LoginLogPath());
  TfmLoginLog dialog(log, parent);
  common::widgets::RunDialog(dialog);
}

} // namespace runtime
