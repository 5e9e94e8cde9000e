// The windows of task users: login, the user dialog, user management, the
// password change and the login log. Their rules are task_users.h's; these
// entry functions are what the main window's commands and the opening of a
// task call. A refused dialog stays open and shows the refusal in a box
// titled "提示".
#pragma once

#include <functional>

#include "runtime/users/task_users.h"

class QWidget;

namespace taskmodel {
class TTask;
struct TLoginUserInfo;
} // namespace taskmodel

namespace xbase {
class Code4;
}

namespace runtime {

// The engine the task's own tables go through: the task's table engine,
// else one kept for the program.
xbase::Code4 &TaskTableEngine(taskmodel::TTask &task);

// The login dialog "登录"; true when confirmed, info then holds the checked
// user.
bool RunLoginDialog(taskmodel::TTask &task, taskmodel::TLoginUserInfo &info,
                    QWidget *parent = nullptr);
// The login box "登录" alone, for a check made by the caller: true when it
// was confirmed; `id` and `password` then hold what was typed.
bool RunLoginBox(std::string &id, std::string &password, QWidget *parent = nullptr);
// The login step of opening a task: asks only when the task wants a
// password and nobody is logged in; a cancel ends the opening silently (an
// exception with an empty message).
void LoginToTask(taskmodel::TTask &task, QWidget *parent = nullptr);

// The user dialog "用户信息" filled from entry; check raises to refuse what
// was entered. True when confirmed, entry then holds the entered values.
// The password box starts empty: for a changed user an empty box keeps the
// stored password.
using TUserInfoCheck = std::function<void(const TTaskUserEntry &entry)>;
bool RunUserInfoDialog(TTaskUserEntry &entry, const TUserInfoCheck &check,
                       QWidget *owner = nullptr);

// The commands "用户管理", "修改我的密码" and "登录日志".
void ManageTaskUsers(taskmodel::TTask &task, QWidget *parent = nullptr);
void ChangePassword(taskmodel::TTask &task, QWidget *parent = nullptr);
void ShowLoginLog(taskmodel::TTask &task, QWidget *parent = nullptr);

} // namespace runtime
