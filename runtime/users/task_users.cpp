/*
 * Keeps a task's users and its login log in two xBase tables and applies the rules for logins,
 * user data and password changes. A password is enciphered together with its role, and ReadCurrent
 * compares that role with the plain field. The registered user is held by the task itself, and
 * CheckLogin tries that account before the table. Methods that work on the current record need a
 * successful SeekUser or GotoRecord first, and the table must be open. Writes go through two
 * helpers that flush on success and drop a failed write.
 */
#include "runtime/users/task_users.h"

#include <algorithm>
#include <cctype>

#include "common/crypto/des_cipher.h"
#include "common/system/settings_files.h"
#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "common/text/numeral_text.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/task/task.h"

namespace runtime {

namespace {

const std::vector<xbase::FieldDef> kUserFields = {
    {"USERID", 'C', 20, 0}, {"USERNAME", 'C', 20, 0}, {"ROLE", 'I', 4, 0}, {"PASS", 'C', 35, 0}};
const std::vector<xbase::FieldDef> kLoginLogFields = {{"USERID", 'C', 20, 0},
                                                      {"USERNAME", 'C', 20, 0},
                                                      {"MName", 'C', 10, 0},
                                                      {"InTime", 'C', 35, 0},
                                                      {"OutTime", 'C', 35, 0}};
constexpr const char *kUserTag = "MainIndex";
// Must equal the USERID width in kUserFields, because SeekUser pads its key to this length.
constexpr int kUserIdWidth = 20;

// Character fields in xBase are padded with blanks to their full width, so the right end is
// trimmed before a value is compared or shown.
std::string UserFieldText(xbase::TCBTable &table, std::string_view name) {
  return rtl::TrimRight(common::NamedFieldToText(table.Handle(), name));
}

// Runs write on the current record under its lock; a failure drops what was
// written and lets go of the lock.
template <typename Write> void RewriteUserRecord(xbase::TCBTable &table, Write write) {
  table.RecordLock();
  try {
    write();
    table.Flush();
  } catch (...) {
    // Refresh comes before Unlock, so the half-written values are dropped while the record is
    // still locked.
    table.Refresh();
    table.Unlock();
    throw;
  }
  table.Unlock();
}

// Appends a record and posts it; if write or Post throws, the pending record is dropped and the
// exception goes on to the caller. Flush runs only after a successful Post.
template <typename Write> void AppendUserRecord(xbase::TCBTable &table, Write write) {
  table.AppendStart();
  try {
    write();
    table.Post();
  } catch (...) {
    table.Refresh();
    throw;
  }
  table.Flush();
}

// Closes the table before giving it another file name. The constructors fill in the field and tag
// definitions beforehand, so a missing file can be created from them.
void OpenOrCreate(xbase::TCBTable &table, const std::string &path) {
  table.Close();
  table.TableName = path;
  if (fs::FileExists(path))
    table.Open();
  else
    table.CreateTable();
}

} // namespace

// Sets the key for enciphered passwords from the system configuration and falls back to the
// default key when the setting is absent or malformed. Passwords sealed under one key cannot be
// read under another, so this belongs before any user table is read or written.
void ApplyPasswordKeySetting() {
  const std::string text = rtl::Trim(common::system::GetSystemConfig().ValueOf(PasswordKeySetting));
  common::THexTextKey key = common::DefaultHexTextKey();
  // Each key byte takes two hex digits, so a key of n bytes needs exactly 2n of them. The cast
  // matters because isxdigit is undefined for negative char values, which GBK bytes can be.
  const bool wellFormed =
      text.size() == 2 * key.size() &&
      std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
  if (wellFormed) {
    const std::vector<std::uint8_t> bytes = common::HexToBytes(text);
    std::copy(bytes.begin(), bytes.end(), key.begin());
  }
  common::SetHexTextKey(key);
}

// Puts the role in front of the password before enciphering: role 1 with "abc" seals "1abc". A
// changed ROLE field then no longer fits the sealed text, so whoever changes the role must seal
// again.
std::string SealPassword(int role, std::string_view password) {
  return common::EncryptToHexText(std::to_string(role) + std::string(password));
}

std::string UnsealPassword(const std::string &stored) {
  return common::DecryptHexText(rtl::Trim(stored));
}

// --- User table ----------------------------------------------------------------

TTaskUserTable::TTaskUserTable(xbase::Code4 &engine) : table_(engine) {
  table_.FieldDefs = kUserFields;
  // The filter keeps deleted records out of the tag, so the id of a deleted user can be used
  // again.
  table_.TagDefs = {{kUserTag, "USERID", ".NOT. DELETED()", xbase::r4uniqueContinue, false}};
}

TTaskUserTable::~TTaskUserTable() {
  try {
    table_.Close();
  } catch (const rtl::Exception &) {
    // Closing is best effort; every write was flushed when it was made.
  }
}

// Returns false for a missing file unless create is set. Logins use that to fail without leaving
// an empty table behind.
bool TTaskUserTable::Open(const std::string &path, bool create) {
  if (!create && !fs::FileExists(path))
    return false;
  OpenOrCreate(table_, path);
  table_.SetTag(kUserTag);
  return true;
}

void TTaskUserTable::Close() {
  table_.Close();
}

// Looks an id up in the form in which WriteFields stores it, trimmed and in lower case, and padded
// to the full field width: " Bob " becomes "bob" and 17 blanks. An empty id or one over 20 bytes
// is not found. On success the user's record is current.
bool TTaskUserTable::SeekUser(std::string_view id) {
  table_.SetTag(kUserTag);
  std::string key = gbk::LowerCase(rtl::Trim(id));
  if (key.empty() || key.size() > static_cast<std::size_t>(kUserIdWidth))
    return false;
  key.resize(kUserIdWidth, ' ');
  return table_.Seek(key) && table_.IsValidRecord();
}

// Reads the current record and splits the sealed text into role and password. With check set, a
// role that does not match raises an exception; without it the sealed role wins. If ROLE says 0
// and the sealed text is "1abc", the entry gets role 1 and password "abc".
TTaskUserEntry TTaskUserTable::ReadCurrent(bool check) {
  TTaskUserEntry entry;
  entry.UserId = UserFieldText(table_, "USERID");
  entry.UserName = UserFieldText(table_, "USERNAME");
  const int role = static_cast<int>(common::NamedFieldToFloat(table_.Handle(), "ROLE"));
  entry.Role = static_cast<std::uint8_t>(role);
  std::string sealed = UnsealPassword(UserFieldText(table_, "PASS"));
  const std::string digit = std::to_string(role);
  if (sealed.empty() || sealed.compare(0, digit.size(), digit) != 0) {
    if (check)
      throw rtl::Exception(RoleTamperedText);
    // An empty sealed text has no role to offer, so the one from the field stays. A first
    // character that is not a digit gives role 0.
    if (!sealed.empty()) {
      const char c = sealed.front();
      entry.Role = c >= '0' && c <= '9' ? static_cast<std::uint8_t>(c - '0') : 0;
    }
  }
  if (!sealed.empty())
    sealed.erase(0, 1);
  entry.Password = std::move(sealed);
  return entry;
}

// Reads with the check on, so a record whose role was altered matches no password at all.
bool TTaskUserTable::CurrentPasswordMatches(std::string_view typed) {
  try {
    return ReadCurrent(true).Password == typed;
  } catch (const rtl::Exception &) {
    // An unreadable or altered record admits nobody.
    return false;
  }
}

// Writes the role twice, plainly and inside the sealed password, so the two agree after each
// write. The password is a separate argument because RewriteCurrent may pass the stored one
// instead of the entry's.
void TTaskUserTable::WriteFields(const TTaskUserEntry &entry, const std::string &password) {
  taskmodel::WriteFieldText(table_, "USERID", gbk::LowerCase(rtl::Trim(entry.UserId)));
  taskmodel::WriteFieldText(table_, "USERNAME", rtl::Trim(entry.UserName));
  common::SetFieldInt(table_.Handle(), "ROLE", entry.Role);
  taskmodel::WriteFieldText(table_, "PASS", SealPassword(entry.Role, password));
}

void TTaskUserTable::Append(const TTaskUserEntry &entry) {
  AppendUserRecord(table_, [&] { WriteFields(entry, entry.Password); });
}

void TTaskUserTable::RewriteCurrent(const TTaskUserEntry &entry) {
  std::string password = entry.Password;
  // An empty password means keep the stored one. It is read before the write and sealed again with
  // the entry's role: a change from role 1 to 2 turns "1abc" into "2abc".
  if (password.empty())
    password = ReadCurrent(false).Password;
  RewriteUserRecord(table_, [&] { WriteFields(entry, password); });
}

// Seals with the role from the record's own field, which is left unchanged, so field and sealed
// text still agree.
void TTaskUserTable::SetCurrentPassword(std::string_view password) {
  const int role = static_cast<int>(common::NamedFieldToFloat(table_.Handle(), "ROLE"));
  RewriteUserRecord(
      table_, [&] { taskmodel::WriteFieldText(table_, "PASS", SealPassword(role, password)); });
}

void TTaskUserTable::DeleteCurrent() {
  if (!table_.IsValidRecord())
    return;
  RewriteUserRecord(table_, [&] { table_.Delete(); });
}

// Accepts record numbers from 1 to the record count, which turns away the 0 that a grid without a
// current row gives.
bool TTaskUserTable::GotoRecord(long recNo) {
  return recNo > 0 && recNo <= table_.RecordCount() && table_.GotoBookmark(recNo);
}

// Walks the table and leaves it on no particular user, so callers must position it again before
// using a method for the current record. The role is the plain field, not compared with the sealed
// one.
std::vector<TTaskUserRow> TTaskUserTable::Rows() {
  std::vector<TTaskUserRow> rows;
  for (table_.First(); table_.IsValidRecord(); table_.Next()) {
    TTaskUserRow row;
    row.RecNo = table_.RecNo();
    row.UserId = UserFieldText(table_, "USERID");
    row.UserName = UserFieldText(table_, "USERNAME");
    row.Role = static_cast<int>(common::NamedFieldToFloat(table_.Handle(), "ROLE"));
    rows.push_back(std::move(row));
  }
  return rows;
}

// --- Rules ---------------------------------------------------------------------

std::optional<taskmodel::TLoginUserInfo> CheckLogin(taskmodel::TTask &task, xbase::Code4 &engine,
                                                    std::string_view id,
                                                    std::string_view password) {
  taskmodel::TLoginUserInfo info;
  info.UserId = rtl::Trim(id);
  // The registered user is decided here alone and never looked up in the table, even when the
  // password is wrong. The test for an empty name keeps an empty id from matching a task without a
  // registered user.
  if (!task.RegUser().empty() && gbk::SameText(info.UserId, task.RegUser())) {
    if (!task.RegPasswordMatches(password))
      return std::nullopt;
    info.UserName = task.RegUser();
    info.UserRole = 0;
    return info;
  }
  try {
    TTaskUserTable users(engine);
    if (!users.Open(task.Paths().TaskUserPath(), false) || !users.SeekUser(info.UserId))
      return std::nullopt;
    // Reading with the check on makes an altered role throw, which the handler below turns into a
    // failed login.
    const TTaskUserEntry entry = users.ReadCurrent(true);
    if (entry.Password != password)
      return std::nullopt;
    info.UserName = entry.UserName;
    info.UserRole = entry.Role;
    return info;
  } catch (const rtl::Exception &) {
    // Any fault of the table (missing fields, a text that does not decipher,
    // an altered role) fails the login with its usual message.
    return std::nullopt;
  }
}

// Throws on the first rule that is broken and returns quietly when all hold. currentId is the id
// before editing and counts only for an existing user.
void CheckUserInfo(TTaskUserTable &users, const std::string &regUser, const TTaskUserEntry &entry,
                   bool isNew, const std::string &currentId) {
  const std::string id = rtl::Trim(entry.UserId);
  if (id.empty())
    throw rtl::Exception(EmptyUserIdText);
  if (id == regUser)
    throw rtl::Exception(ReservedUserIdText);
  const std::string lower = gbk::LowerCase(id);
  // The search must not move the record being edited.
  const long keep = users.Table().RecNo();
  const bool found = users.SeekUser(id);
  users.GotoRecord(keep);
  // Finding the id is no conflict when it is the edited user's own. Changing "bob" to "Bob" passes
  // because both are compared in lower case, while a new "Bob" is refused if "bob" exists.
  if (found && (isNew || lower != gbk::LowerCase(rtl::Trim(currentId))))
    throw rtl::Exception(UserIdTakenText);
  if (rtl::Trim(entry.UserName).empty())
    throw rtl::Exception(EmptyUserNameText);
  // A changed user keeps the stored password when none is typed.
  if (isNew && rtl::Trim(entry.Password).empty())
    throw rtl::Exception(EmptyPasswordText);
}

void RequireTaskAdmin(const taskmodel::TTask &task, const char *message) {
  if (task.LoginUser.UserRole != 0)
    throw rtl::Exception(message);
}

// With nobody logged in, the password in question is the registered user's.
std::string PasswordOwnerId(const taskmodel::TTask &task) {
  return task.LoginUser.UserId.empty() ? task.RegUser() : task.LoginUser.UserId;
}

// The old password is checked first, by a full login, and only then are the new one and its
// confirmation compared. CheckLogin has closed its own table by the time the table is opened here
// for the write.
void ChangeTaskPassword(taskmodel::TTask &task, xbase::Code4 &engine, std::string_view oldPassword,
                        std::string_view newPassword, std::string_view confirmation) {
  const std::string id = PasswordOwnerId(task);
  if (!CheckLogin(task, engine, id, oldPassword))
    throw rtl::Exception(LoginFailedText);
  if (newPassword != confirmation)
    throw rtl::Exception(PasswordsDifferText);
  if (gbk::SameText(id, task.RegUser())) {
    task.SetRegPassword(newPassword);
    return;
  }
  TTaskUserTable users(engine);
  if (users.Open(task.Paths().TaskUserPath(), false) && users.SeekUser(id))
    users.SetCurrentPassword(newPassword);
}

// --- Login log -----------------------------------------------------------------

std::string LoginLogTimeText(rtl::TDateTime time) {
  // Year first and fixed widths make text order equal to time order, on which the sort in Rows
  // relies. The quoted separators are literal, and nn stands for minutes.
  return rtl::FormatDateTime("yyyy'-'mm'-'dd hh':'nn':'ss", time);
}

TLoginLogTable::TLoginLogTable(xbase::Code4 &engine) : table_(engine) {
  table_.FieldDefs = kLoginLogFields;
  // The tag is not unique, so two logins within the same second both stay in it.
  table_.TagDefs = {{kUserTag, "InTime", ".NOT. DELETED()", 0, false}};
}

TLoginLogTable::~TLoginLogTable() {
  try {
    table_.Close();
  } catch (const rtl::Exception &) {
    // Closing is best effort; every write was flushed when it was made.
  }
}

void TLoginLogTable::Open(const std::string &path) {
  // Opening the same log again does nothing, with the path compared regardless of case. Another
  // path closes the current table first.
  if (table_.Active() && gbk::SameText(table_.TableName, path))
    return;
  OpenOrCreate(table_, path);
  table_.SetTag(kUserTag);
}

void TLoginLogTable::Close() {
  table_.Close();
}

void TLoginLogTable::Append(std::string_view userId, std::string_view userName,
                            std::string_view machine, rtl::TDateTime loginTime,
                            rtl::TDateTime logoutTime) {
  // The lengths given to Cut repeat the widths in kLoginLogFields and must change together with
  // them.
  AppendUserRecord(table_, [&] {
    taskmodel::WriteFieldText(table_, "USERID", gbk::Cut(userId, 20));
    taskmodel::WriteFieldText(table_, "USERNAME", gbk::Cut(userName, 20));
    taskmodel::WriteFieldText(table_, "MName", gbk::Cut(machine, 10));
    taskmodel::WriteFieldText(table_, "InTime", LoginLogTimeText(loginTime));
    taskmodel::WriteFieldText(table_, "OutTime", LoginLogTimeText(logoutTime));
  });
}

// Goes through the table without a tag, sorts the rows by login time and then restores the tag
// that was set. Each row keeps its record number, so DeleteRecord hits the right record whatever
// the order.
std::vector<TLoginLogRow> TLoginLogTable::Rows() {
  // Record order sorted by time: the tag's order, also for a log whose tag
  // an older program made unique (it leaves same-second logins out).
  const std::string tag = table_.SetTag("");
  std::vector<TLoginLogRow> rows;
  for (table_.First(); table_.IsValidRecord(); table_.Next()) {
    TLoginLogRow row;
    row.RecNo = table_.RecNo();
    row.UserId = UserFieldText(table_, "USERID");
    row.UserName = UserFieldText(table_, "USERNAME");
    row.Machine = UserFieldText(table_, "MName");
    row.InTime = UserFieldText(table_, "InTime");
    row.OutTime = UserFieldText(table_, "OutTime");
    rows.push_back(std::move(row));
  }
  table_.SetTag(tag);
  // Rows with equal times stay in record order because the sort is stable.
  std::stable_sort(rows.begin(), rows.end(), [](const TLoginLogRow &a, const TLoginLogRow &b) {
    return a.InTime < b.InTime;
  });
  return rows;
}

void TLoginLogTable::DeleteRecord(long recNo) {
  if (recNo > 0 && recNo <= table_.RecordCount() && table_.GotoBookmark(recNo) &&
      table_.IsValidRecord())
    RewriteUserRecord(table_, [&] { table_.Delete(); });
}

// Collects the rows first and deletes afterwards. Deleting an xBase record only marks it, so the
// remaining record numbers stay valid throughout. Returns whether there was anything to delete.
bool TLoginLogTable::Clear() {
  const std::vector<TLoginLogRow> rows = Rows();
  for (const TLoginLogRow &row : rows)
    DeleteRecord(row.RecNo);
  return !rows.empty();
}

// Writes one record with both the login and the logout time, so LogoutTime must be set before the
// call. Without a logged-in user nothing is written and no log file is created.
void WriteLoginLog(taskmodel::TTask &task, xbase::Code4 &engine, std::string_view machine) {
  if (task.LoginUser.UserId.empty())
    return;
  TLoginLogTable log(engine);
  log.Open(task.Paths().LoginLogPath());
  log.Append(task.LoginUser.UserId, task.LoginUser.UserName, machine, task.LoginTime,
             task.LogoutTime);
}

} // namespace runtime
