// The unit list and the data sets of the task access family.
//
// TRpUserList walks and edits the task's units. Until the task keeps its
// own reporting-unit list table it works on the unit table (the unit
// report's main table in the current data set) at the current period:
// code, name, type and parent are that table's columns; the contact
// columns it lacks read empty and are not written. Walks over the tree
// keep a visited set, so a unit that is its own ancestor ends the walk.
//
// TRpTaskDataSetMgr lists the data set folders under "<task>\data\" once
// ("main", "main_ph", "main_ss" first), adds folders with their
// Userinfo.ini, and makes a set current through the task access object;
// its current set starts as the task's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "exchange/access/task_access.h"

namespace exchange {

class TRpNetTask;

class TRpUserList : public IUserList {
public:
  explicit TRpUserList(TRpNetTask &task) : task_(task) {}

  int Open(const std::string &fileName, bool create) override;
  void Close() override {}
  void ReplaceUpId(const std::string &oldUpId, const std::string &newUpId) override;
  void Append() override;
  void Post() override;
  int Delete() override;
  bool First() override;
  bool Last() override;
  int Skip(int count) override;
  bool Next() override;
  bool Prior() override;
  bool Eof() override;
  bool Bof() override;
  int GetRecNo() override;
  bool GotoRecNo(int recNo) override;
  bool Locate(const std::string &userId, const std::string &btype) override;
  void ForEachChild(const std::string &upId, TUnitCallback callback, bool recurse,
                    std::int32_t data) override;
  std::string GetBType() override { return Column("BTYPE"); }
  std::string GetEmail() override { return Column("EMAIL"); }
  std::string GetFax() override { return Column("FAX"); }
  std::string GetTel1() override { return Column("TEL1"); }
  std::string GetTel2() override { return Column("TEL2"); }
  std::string GetUpId() override { return Column("UPID"); }
  std::string GetUserId() override { return Column("USERID"); }
  std::string GetUserName() override { return Column("USERNAME"); }
  int GetYsbhs() override;
  void SetBType(const std::string &value) override { SetColumn("BTYPE", value); }
  void SetEmail(const std::string &value) override { SetColumn("EMAIL", value); }
  void SetFax(const std::string &value) override { SetColumn("FAX", value); }
  void SetTel1(const std::string &value) override { SetColumn("TEL1", value); }
  void SetTel2(const std::string &value) override { SetColumn("TEL2", value); }
  void SetUpId(const std::string &value) override { SetColumn("UPID", value); }
  void SetUserId(const std::string &value) override { SetColumn("USERID", value); }
  void SetUserName(const std::string &value) override { SetColumn("USERNAME", value); }
  void SetYsbhs(int value) override { SetColumn("YSBHS", std::to_string(value)); }

private:
  share::api::TRpDataset &Table();
  std::string Column(const char *name);
  void SetColumn(const char *name, const std::string &value);
  // The current period's key prefix, and whether the record belongs to it.
  std::string PeriodKey();
  bool OnPeriod();

  TRpNetTask &task_;
};

class TRpTaskDataSet : public ITaskDataset {
public:
  explicit TRpTaskDataSet(const std::string &path);

  std::string GetName() override { return name_; }
  bool IsMain() override { return name_ == "main"; }
  bool IsMainPh() override { return name_ == "main_ph"; }
  bool IsMainSs() override { return name_ == "main_ss"; }
  bool IsUserDataSet() override { return !IsMain() && !IsMainPh() && !IsMainSs() && !sameUnit_; }
  bool IsSameUnit() override { return sameUnit_; }
  std::string GetLinkedDataset() override { return linked_; }
  void SetLinkedDataset(const std::string &) override {}
  std::string GetUserId() override { return userId_; }
  void SetUserId(const std::string &) override {}
  std::string GetUserName() override { return userName_; }
  void SetUserName(const std::string &) override {}
  std::string GetUpId() override { return upId_; }
  void SetUpId(const std::string &) override {}

private:
  std::string path_, name_;
  std::string upId_, userId_, userName_, linked_;
  bool sameUnit_ = false;
};

class TRpTaskDataSetMgr : public ITaskDataSetMgr {
public:
  explicit TRpTaskDataSetMgr(TRpNetTask &task);
  ~TRpTaskDataSetMgr() override;

  bool AddDataSet(const std::string &name, const std::string &userId, const std::string &userName,
                  const std::string &upId) override;
  bool AddSameUnitDataSet(const std::string &name, const std::string &linkedDataSet,
                          const std::string &userId, const std::string &userName,
                          const std::string &upId) override;
  int GetCount() override { return static_cast<int>(sets_.size()); }
  ITaskDataset *GetDataSet(int index) override;
  ITaskDataset *GetDataSetByName(const std::string &name) override;
  bool SelectDataSet(int index) override;
  bool SelectDataSetByName(const std::string &name) override;
  ITaskDataset *GetCurrent() override { return GetDataSet(current_); }

private:
  int IndexOf(const std::string &name) const;
  bool MakeFolder(const std::string &name);

  struct Entry {
    std::string Name; // lower case
    std::unique_ptr<TRpTaskDataSet> Set;
  };
  TRpNetTask &task_;
  std::string dataRoot_;
  std::vector<Entry> sets_;
  int current_ = 0;
};

} // namespace exchange
