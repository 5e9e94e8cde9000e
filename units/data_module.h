// The program's data module: the one table engine every table of the
// program opens through (FoxPro-compatible tables, lock retries, no error
// boxes: errors stay pending for ShowCodeBaseError) and the two tables of
// task users, whose files are named when a task opens, with the display
// rules of the user table's role and password columns.
#pragma once

#include <string>

#include "platform/xbase/code4.h"
#include "taskmodel/tables/rp_dataset.h"

namespace units {

inline constexpr const char *PasswordMask = "**********";
// "任务管理员", "录入员", "只读用户" by role 0, 1, 2.
inline constexpr const char *UserRoleTexts[] = {"任务管理员", "录入员", "只读用户"};

class Tdm {
public:
  Tdm();
  Tdm(const Tdm &) = delete;
  Tdm &operator=(const Tdm &) = delete;

  xbase::Code4 CBEngine1;
  taskmodel::TRpDataset DbUser{CBEngine1};     // "TASKUSER"
  taskmodel::TRpDataset DbLoginLog{CBEngine1}; // "LoginLog"
};

// The program's one data module, made on first use.
Tdm &dm();

// The role column's text: empty for another role.
std::string UserRoleText(int role);
// A stored password is never shown: a non-blank one shows as the mask.
std::string UserPasswordText(const std::string &stored);

} // namespace units
