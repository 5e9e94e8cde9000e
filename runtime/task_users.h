// The users of a protected task: the user table TaskUser.dbf and the login
// log LoginLog.dbf in the task folder, the login check, user management
// rules and password changes. No display: the dialogs over these rules are
// task_user_dialogs.h's.
//
// User table TaskUser.dbf (created when missing):
//   field    | type | width | content
//   USERID   | C    | 20    | the user id in lower case
//   USERNAME | C    | 20    | display name
//   ROLE     | I    | 4     | role 0, 1 or 2
//   PASS     | C    | 35    | EncryptToHexText(role digit + password)
// Tag MainIndex on USERID, unique (a second record of a key stays out of
// the tag), filter .NOT. DELETED(). The role digit inside PASS seals ROLE:
// a record whose PASS does not begin with its ROLE was changed outside the
// program. Other installations read PASS, so its enciphered form stays;
// the key is the installation's hex-text key (common/crypto/des_cipher.h).
// A stored password is deciphered only to compare or re-seal it: it is
// never handed to a window, a log or an error text.
//
// Login log LoginLog.dbf (created when missing): USERID C20, USERNAME C20,
// MName C10, InTime C35, OutTime C35; tag MainIndex on InTime, not unique,
// filter .NOT. DELETED(). Times are ISO text ("yyyy-mm-dd hh:nn:ss"), so
// the tag runs in time order and logins of one second are all kept, in
// the order they were written.
//
// Life cycle: the tables are opened for one operation and closed by their
// owner object; each write locks its record and flushes at once, so
// another program holding the table sees it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/date_time.h"
#include "platform/xbase/cb_table.h"

namespace taskmodel {
class TTask;
struct TLoginUserInfo;
} // namespace taskmodel

namespace runtime {

inline constexpr const char *LoginFailedText = "用户名或密码不正确！";
inline constexpr const char *RoleTamperedText =
    "你的密码或权限可能被非法修改,请向管理员请求修改你的密码！";
inline constexpr const char *NotAdminUsersText = "你不是任务管理员，不能管理用户！";
inline constexpr const char *NotAdminLogText = "你不是任务管理员，不能察看登录日志！";
inline constexpr const char *NotAdminUnregisterText = "你不是任务管理员，不能注销任务！";
inline constexpr const char *EmptyUserIdText = "用户Id不能为空！";
inline constexpr const char *ReservedUserIdText = "此用户名系统保留！";
inline constexpr const char *UserIdTakenText = "此用户名已被占用！";
inline constexpr const char *EmptyUserNameText = "用户名称不能为空！";
inline constexpr const char *EmptyPasswordText = "密码不能为空！";
inline constexpr const char *PasswordsDifferText = "两次输入的密码不一致！";
inline constexpr const char *PasswordChangedText = "密码修改成功";

// The roles in the order the user dialog lists them; the value is the index.
inline constexpr std::array<const char *, 3> UserRoleTexts = {"任务管理员", "录入员", "只读用户"};
// Longest password the boxes take (the old-password box takes any length).
inline constexpr int kMaxPasswordLength = 10;

// A user as typed or read. The password is plain text and lives only in
// memory for the one check or write that needs it.
struct TTaskUserEntry {
  std::string UserId;
  std::string UserName;
  std::uint8_t Role = 1;
  std::string Password;
};

// One line of the user grid: never the password.
struct TTaskUserRow {
  long RecNo = 0;
  std::string UserId;
  std::string UserName;
  int Role = 0;
};

class TTaskUserTable {
public:
  explicit TTaskUserTable(xbase::Code4 &engine);
  ~TTaskUserTable();
  TTaskUserTable(const TTaskUserTable &) = delete;
  TTaskUserTable &operator=(const TTaskUserTable &) = delete;

  // Opens the table at path; a missing file is created when create is set,
  // else the answer is false.
  bool Open(const std::string &path, bool create);
  void Close();
  xbase::TCBTable &Table() { return table_; }

  // Seeks the lower-case id on MainIndex; true when found (current).
  bool SeekUser(std::string_view id);
  // The current record. With check, a record whose role seal does not match
  // raises RoleTamperedText; without it the role comes from the seal (0 when
  // the seal is no digit; the record's ROLE when the password is empty).
  TTaskUserEntry ReadCurrent(bool check);
  // The stored password of the current record matches the typed one
  // exactly, and the role seal holds; any error answers false.
  bool CurrentPasswordMatches(std::string_view typed);

  void Append(const TTaskUserEntry &entry);
  // Rewrites the current record; an empty password keeps the stored one
  // (sealed anew with the entry's role).
  void RewriteCurrent(const TTaskUserEntry &entry);
  // Seals the new password with the current record's ROLE.
  void SetCurrentPassword(std::string_view password);
  void DeleteCurrent();

  std::vector<TTaskUserRow> Rows();
  // False (and the position kept) for a number the table does not hold.
  bool GotoRecord(long recNo);

private:
  void WriteFields(const TTaskUserEntry &entry, const std::string &password);
  void RewriteLocked(const TTaskUserEntry &entry, const std::string &password);

  xbase::TCBTable table_;
};

// The installation's key of stored passwords: the system.cfg value
// "PasswordKey" (16 hex digits), else the key built into every program.
// Run once at start-up; installations that share task folders share it.
inline constexpr const char *PasswordKeySetting = "PasswordKey";
void ApplyPasswordKeySetting();

// The stored PASS text of a role and a password, and back: the role digit
// and the rest (raises when the text is not a whole enciphered text).
std::string SealPassword(int role, std::string_view password);
std::string UnsealPassword(const std::string &stored);

// The checked login of id and password: the registration user (any case of
// the name, the exact password) with role 0, else a table user; nullopt
// when the login fails. The result keeps the id as typed (trimmed).
std::optional<taskmodel::TLoginUserInfo> CheckLogin(taskmodel::TTask &task, xbase::Code4 &engine,
                                                     std::string_view id,
                                                     std::string_view password);

// The rules of the user dialog: raises the first failing rule's message.
// currentId is the edited record's stored id (empty for a new user).
void CheckUserInfo(TTaskUserTable &users, const std::string &regUser, const TTaskUserEntry &entry,
                   bool isNew, const std::string &currentId);

// Raises the administrator-only message unless the logged-in user may.
void RequireTaskAdmin(const taskmodel::TTask &task, const char *message);

// The id whose password the change dialog changes: the logged-in user's,
// else the registration user's.
std::string PasswordOwnerId(const taskmodel::TTask &task);
// Checks the old password and the confirmation, then stores the new one:
// the registration password in the task (marked changed), else the user's
// record. Raises LoginFailedText or PasswordsDifferText.
void ChangeTaskPassword(taskmodel::TTask &task, xbase::Code4 &engine, std::string_view oldPassword,
                        std::string_view newPassword, std::string_view confirmation);

// --- Login log ---------------------------------------------------------------

struct TLoginLogRow {
  long RecNo = 0;
  std::string UserId;
  std::string UserName;
  std::string Machine;
  std::string InTime;
  std::string OutTime;
};

std::string LoginLogTimeText(rtl::TDateTime time);

class TLoginLogTable {
public:
  explicit TLoginLogTable(xbase::Code4 &engine);
  ~TLoginLogTable();
  TLoginLogTable(const TLoginLogTable &) = delete;
  TLoginLogTable &operator=(const TLoginLogTable &) = delete;

  // Opens the log at path, created when missing.
  void Open(const std::string &path);
  void Close();
  xbase::TCBTable &Table() { return table_; }

  void Append(std::string_view userId, std::string_view userName, std::string_view machine,
              rtl::TDateTime loginTime, rtl::TDateTime logoutTime);
  // In MainIndex (time) order.
  std::vector<TLoginLogRow> Rows();
  void DeleteRecord(long recNo);
  // Deletes every record; false when the log was empty already.
  bool Clear();

private:
  xbase::TCBTable table_;
};

// Writes the closing task's login to its log; nothing when nobody logged in.
void WriteLoginLog(taskmodel::TTask &task, xbase::Code4 &engine, std::string_view machine);

} // namespace runtime
