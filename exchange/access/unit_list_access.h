// The unit list and the data sets of the task access family.
//
// TRpUserList is the task's list of reporting units ("userlist\userlist.dbf"
// of the task folder, opened when the object is made if the file is
// there, or whatever file Open names). Its operations forward to the unit
// list; the list's errors ("please open first!", "can not open database :"
// ...) pass on unchanged, and a unit that is its own ancestor stops a walk
// with "userlist dead lock:<code>".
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
#include "units/list/user_list.h"

namespace exchange {

class TRpNetTask;

class TRpUserList : public IUserList {
public:
  explicit TRpUserList(TRpNetTask &task);
  ~TRpUserList() override;

  int Open(const std::string &fileName, bool create) override;
  bool IsOpen() const { return list_->IsOpen(); }
  void Close() override { list_->Close(); }
  void ReplaceUpId(const std::string &oldUpId, const std::string &newUpId) override {
    list_->ReplaceUpid(oldUpId, newUpId);
  }
  void Append() override { list_->Append(); }
  void Post() override { list_->Post(); }
  int Delete() override;
  bool First() override { return list_->First(); }
  bool Last() override { return list_->Last(); }
  int Skip(int count) override { return static_cast<int>(list_->Skip(count)); }
  bool Next() override { return list_->Next(); }
  bool Prior() override { return list_->Prior(); }
  bool Eof() override { return list_->Eof(); }
  bool Bof() override { return list_->Bof(); }
  int GetRecNo() override { return static_cast<int>(list_->RecNo()); }
  bool GotoRecNo(int recNo) override { return list_->GotoRecNo(recNo); }
  bool Locate(const std::string &userId, const std::string &btype) override {
    return list_->Locate(userId, btype);
  }
  void ForEachChild(const std::string &upId, TUnitCallback callback, bool recurse,
                    std::int32_t data) override;
  std::string GetBType() override { return list_->GetBtype(); }
  std::string GetEmail() override { return list_->GetEmail(); }
  std::string GetFax() override { return list_->GetFax(); }
  std::string GetTel1() override { return list_->GetTel1(); }
  std::string GetTel2() override { return list_->GetTel2(); }
  std::string GetUpId() override { return list_->GetUpid(); }
  std::string GetUserId() override { return list_->GetUserId(); }
  std::string GetUserName() override { return list_->GetUserName(); }
  int GetYsbhs() override { return list_->GetYsbhs(); }
  void SetBType(const std::string &value) override { list_->SetBtype(value); }
  void SetEmail(const std::string &value) override { list_->SetEmail(value); }
  void SetFax(const std::string &value) override { list_->SetFax(value); }
  void SetTel1(const std::string &value) override { list_->SetTel1(value); }
  void SetTel2(const std::string &value) override { list_->SetTel2(value); }
  void SetUpId(const std::string &value) override { list_->SetUpid(value); }
  void SetUserId(const std::string &value) override { list_->SetUserId(value); }
  void SetUserName(const std::string &value) override { list_->SetUserName(value); }
  void SetYsbhs(int value) override { list_->SetYsbhs(value); }

private:
  std::unique_ptr<units::TUserList> list_;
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

// The task's unit list when it is open; null for a task that keeps none.
IUserList *OpenUserList(ITask &task);

} // namespace exchange
