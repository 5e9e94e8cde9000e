// The task's list of reporting units: the table "userlist\userlist.dbf" of
// the task folder (one row per unit: code, parent code, name, type, contact
// data and the number of units due to report) and TUserList, the one
// access object over such a table.
//
// Layout, in field order, every field allowing nulls:
//   field    | type | width           | meaning
//   Upid     | C    | code width      | parent code; "--" above the own unit
//   UserId   | C    | code width      | unit code
//   UserName | C    | 100             | unit name
//   eMail    | C    | 30              |
//   Tel1     | C    | 18              |
//   Tel2     | C    | 18              |
//   Fax      | C    | 15              |
//   Btype    | C    | 1               | "9" summary unit, "0" base unit
//   YSBHS    | N    | 6               | number of units due to report
// Tags: I_NAME "UserId+bType" (unique, a second record of a key stays out
// of the tag) and I_UPID "Upid", both on the records not deleted. Older
// tables name the first tag "i_UserId".
//
// Invariants. The hierarchy is given only by parent codes, so it may hold
// loops: every walk over parents keeps the codes it has met and reports a
// loop instead of following it. Keys are built with the width of the open
// table's code field, so a table wider than the task's code length is
// still sought right. An upgrade builds the new table beside the old one
// and swaps it in whole; codes never get cut on the way.
//
// Life cycle: a TUserList is closed when made, open after Open or
// CreateFile, closed by Close, a failed Open and destruction. Its loaded
// units (LoadUnits, Reload) do not depend on the open state.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/units/unit_record_adds.h"

namespace lib {
class IProgress;
}

namespace units {

inline constexpr const char *UserListNameTag = "I_NAME";
inline constexpr const char *UserListOldNameTag = "i_UserId";
inline constexpr const char *UserListUpidTag = "I_UPID";
inline constexpr const char *OwnUnitParentCode = "--";
inline constexpr int DefaultUnitCodeWidth = 18;

inline constexpr const char *PleaseOpenFirstText = "please open first!";
inline constexpr const char *CanNotOpenDatabaseText = "can not open database :";
inline constexpr const char *FileInUseTail = "\r\n文件可能正在被其他程序使用！";
inline constexpr const char *FileMissingNoCreateTail = "\r\n文件不存在，并且不允许创建！";
inline constexpr const char *CanNotFindFieldText = "can not find field:";
inline constexpr const char *CanNotFindTagText = "can not find tag.";
inline constexpr const char *CreateFileExistsText = "数据库创建失败(文件已存在):";
inline constexpr const char *CreateFailedText = "数据库创建失败:";
inline constexpr const char *AppendStartFailedText = "userlist d4appendstart failed :";
inline constexpr const char *AppendFailedText = "d4append failed :";
inline constexpr const char *TagSelectFailedText = "d4tagSelect failed :";
inline constexpr const char *GoFailedText = "d4go failed!";
inline constexpr const char *DeadLockText = "userlist dead lock:";
inline constexpr const char *UpgradingUserListText = "正在升级报表户列表...";
inline constexpr const char *RepairDoneText = "修复完成。";

// One loaded unit, its fields trimmed.
struct TUser {
  std::string UserId;
  std::string UserName;
  std::string Btype;
  std::string Upid;
};

// The I_NAME key of a unit: the code cut or blank-padded to the width,
// then the type cut or padded with "0" to one character.
std::string UserListKey(std::string_view code, std::string_view type, int width);

class TUserList {
public:
  // On the program's engine (the data module's) unless one is given.
  explicit TUserList(int codeWidth = DefaultUnitCodeWidth, xbase::Code4 *engine = nullptr);
  ~TUserList();
  TUserList(const TUserList &) = delete;
  TUserList &operator=(const TUserList &) = delete;

  // The summary unit a caller starts a recursive walk at.
  std::string RootCode;
  int CodeWidth;

  // Opens the table; a missing file is created when allowed. Opening the
  // open file again (any letter case) does nothing. Raises on failure and
  // is then closed.
  void Open(const std::string &fileName, bool allowCreate);
  void Close();
  // Closes any open table, creates a new one of the layout and opens it.
  void CreateFile(const std::string &fileName);
  void CheckOpen() const;
  bool IsOpen() const { return table_ && table_->Active(); }
  taskmodel::TRpDataset &Table();
  const std::string &FileName() const { return fileName_; }

  // Loaded units. LoadUnits reads a file that this list does not hold
  // open (all units, or the children of a parent); Reload the open table
  // (in the selected tag's order), keeping the current record.
  void LoadUnits(const std::string &fileName, const std::string &parentCode);
  void Reload(const std::string &parentCode);
  void ClearUnits();
  // Keys compare without regard to ASCII case; nullptr when none.
  const TUser *FindUnit(std::string_view code, std::string_view type) const;
  const TUser *UnitAt(int index) const;
  int UnitCount() const { return static_cast<int>(units_.size()); }

  // The current record, trimmed.
  std::string GetUserId();
  std::string GetUserName();
  std::string GetUpid();
  std::string GetBtype();
  std::string GetEmail();
  std::string GetTel1();
  std::string GetTel2();
  std::string GetFax();
  int GetYsbhs();
  void SetUserId(std::string_view text);
  void SetUserName(std::string_view text);
  void SetUpid(std::string_view text);
  void SetBtype(std::string_view text);
  void SetEmail(std::string_view text);
  void SetTel1(std::string_view text);
  void SetTel2(std::string_view text);
  void SetFax(std::string_view text);
  void SetYsbhs(int value);

  // Starts a blank new record; Post appends it and flushes the table.
  void Append();
  void Post();
  // Marks the current record deleted.
  void Delete();

  // Navigation in the selected tag's order.
  bool First();
  bool Last();
  bool Next();
  bool Prior();
  long Skip(long n);
  // False (the table at its end) when n is no record number.
  bool GotoRecNo(long n);
  long RecNo();
  bool Bof();
  bool Eof();

  // Seeks the unit's I_NAME key exactly; the table is left on it.
  bool Locate(std::string_view code, std::string_view type);
  // A key or its leading part on I_NAME; SeekNextName: the next record in
  // tag order begins with it too.
  bool SeekName(const std::string &key);
  bool SeekNextName(const std::string &key);
  // The same on the selected tag.
  bool Seek(const std::string &key);
  bool SeekNext(const std::string &key);
  std::string PadCode(std::string_view code) const;
  void SelectNameTag();
  void SelectUpidTag();

  // Calls `visit` with the list on each child of the parent (I_UPID order)
  // and, with recurse, walks each summary child's children right after
  // it. A summary unit that is its own ancestor (or the parent, or
  // RootCode) raises DeadLockText with its code; one met again elsewhere
  // is not walked twice.
  using TChildVisitor = std::function<void(TUserList &list)>;
  void ForEachChild(const std::string &parentCode, const TChildVisitor &visit, bool recurse);
  int CountChildren(const std::string &parentCode);
  // Every record whose parent is oldCode gets newCode as parent.
  void ReplaceUpid(const std::string &oldCode, const std::string &newCode);
  // The open table has an older tag layout.
  bool NeedsRepair();

private:
  void BindTable();
  xbase::Field4 &FieldOf(int which);
  std::string FieldText(int which);
  void SetFieldText(int which, std::string_view text);
  int KeyWidth() const;
  void LoadFrom(taskmodel::TRpDataset &table, const std::string &parentCode);
  std::vector<long> ChildRecords(const std::string &parentCode);
  void GoBack(long recNo);

  xbase::Code4 &engine_;
  std::unique_ptr<taskmodel::TRpDataset> table_;
  std::string fileName_;
  std::string nameTag_;
  std::vector<xbase::Field4 *> fields_;
  bool appending_ = false;
  // Loaded units by trimmed code + type, upper-cased; duplicates kept.
  std::multimap<std::string, std::unique_ptr<TUser>> byKey_;
  std::vector<TUser *> units_;
};

// The task's unit list as adding units reads it: every unit of the file,
// loaded once, in key order (none when the file is missing).
class TUserListUnits : public taskmodel::IUnitList {
public:
  TUserListUnits(const std::string &fileName, int codeWidth);
  int Count() override { return list_.UnitCount(); }
  taskmodel::TListedUnit UnitAt(int index) override;

private:
  TUserList list_;
};

// The fields and tags of a unit list of the code width.
void UserListLayout(int codeWidth, std::vector<xbase::FieldDef> &fields,
                    std::vector<xbase::TagDef> &tags);
// Creates the table and its index (folders made as needed); raises when
// the file exists or cannot be made.
void CreateUserListFile(const std::string &fileName, int codeWidth);
// Brings the table to the current layout. True when the file does not
// exist or was rebuilt (the old files kept as "<name>_BAK.dbf" and
// ".cdx"); false when its layout is current. The rebuild copies every row
// with a code, in I_UPID order, names from "name" where an old table has
// no UserName; it widens the code fields to the longest code found rather
// than cut one. Raises (leaving the file as it was) when the table cannot
// be opened, is used by another program or cannot be read.
bool UpgradeUserListFile(const std::string &fileName, lib::IProgress *progress, int codeWidth);
// Copies the table and its index to "<name><suffix>.dbf" and ".cdx"
// beside it, replacing older copies.
void CopyUserListBeside(const std::string &fileName, const std::string &suffix);
// The unit is in the file; every failure answers false.
bool IsUnitInUserList(std::string_view code, std::string_view type, const std::string &fileName,
                      int codeWidth);

} // namespace units
