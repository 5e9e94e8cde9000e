// The task access object: ITask over one open task of the task model. It
// owns one report object per report (the unit report first, then the other
// data reports, then the non-data reports), the unit-list object and the
// data-set manager (made on first request), and switches the data set of
// every report at once.
//
// Life cycle: TaskAccessOf makes it on the first request for a task and
// keeps it on the task, which frees it; a reload of the task drops it and
// the next request makes a new one over the reloaded reports. An own unit
// or register type set through it is written to the task's registration
// files when it goes. Several
// tasks open in one process each have their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/access/task_access.h"

namespace taskmodel {
class TFileTaskReport;
class TReport;
class TRpDataset;
} // namespace taskmodel
namespace units {
class TTaskChangeLog;
}

namespace exchange {

class TRpSombrin;
class TRpUserList;
class TRpTaskDataSetMgr;
class TRpTable;

inline constexpr const char *TaskAccessAttachmentName = "TaskAccess";

class TRpNetTask : public ITask {
public:
  explicit TRpNetTask(taskmodel::TTask &task);
  ~TRpNetTask() override;
  TRpNetTask(const TRpNetTask &) = delete;
  TRpNetTask &operator=(const TRpNetTask &) = delete;

  std::string GetTaskGuid() override;
  std::string GetMajorVersion() override;
  std::string GetMinorVersion() override;
  std::string GetTaskTitle() override;
  std::string GetTaskName() override;
  std::string GetTaskPath() override;
  std::uint8_t GetPeriodType() override;
  std::string GetOwnUpId() override;
  std::string GetOwnUserId() override;
  std::string GetOwnUserName() override;
  std::uint8_t GetRegisterType() override;
  bool GetPasswordNeeded() override;
  std::string GetRegUser() override;
  void SetOwnUpId(const std::string &value) override;
  void SetOwnUserId(const std::string &value) override;
  void SetOwnUserName(const std::string &value) override;
  void SetRegisterType(std::uint8_t value) override;
  void SetPasswordNeeded(bool value) override;
  void SetRegUser(const std::string &value) override;
  bool CheckRegUser(const std::string &user, const std::string &password) override;
  TRpUnitInfo GetCurrentUnit() override;
  void AppendUnit(const std::string &bbq, const std::string &userId, const std::string &btype,
                  const std::string &userName, const std::string &upId) override;
  bool LocateUnit(const std::string &bbq, const std::string &userId,
                  const std::string &btype) override;
  bool FirstUnit() override;
  bool NextUnit() override;
  std::string EvaluateFormula(const std::string &compiled) override;
  std::string CompileFormula(const std::string &text) override;
  std::string EvaluateText(const std::string &text) override;
  void Execute(const std::string &command, const std::vector<std::string> &args) override;
  std::string GetCurrentBbq() override;
  int GetBbqCount() override;
  std::string GetBbq(int index) override;
  void RefreshBbqList() override;
  void SetCurrentBbq(const std::string &bbq) override;
  std::string GetBbqCaption(const std::string &bbq) override;
  int GetReportCount() override { return static_cast<int>(reports_.size()); }
  IRpReport *GetUnitReport() override;
  int GetOtherReportCount() override { return static_cast<int>(otherReports_.size()); }
  IRpReport *GetOtherReport(int index) override;
  IRpReport *GetReport(int index) override;
  IRpReport *GetReportByName(const std::string &name) override;
  IUserList *GetUserList() override;
  calc::TUseridFormat *GetUserIdFormat() override;
  ITaskDataSetMgr *GetDataSetMgr() override;
  taskmodel::TCodeDictionary *GetCodeDictionary() override;
  taskmodel::TRegisterInfo *GetRegInfo() override;
  taskmodel::TTask *GetTaskObject() override { return &task_; }
  bool IsRoundingBalanced() override;
  taskmodel::TRpBbq *GetBbqHelper() override;
  std::string GetOption(const std::string &name) override;
  void SetOption(const std::string &name, const std::string &value) override;
  int GetIntOption(const std::string &name) override;
  bool GetBoolOption(const std::string &name) override;
  std::string GetStructureHash() override;
  ITable *GetUpdateLog() override;
  std::string GetUnitNameCell() override;
  std::string MakeKey(const std::string &bbq, const std::string &userId,
                      const std::string &btype) override;
  void SetUnitCheckFlag(const std::string &bbq, const std::string &userId, const std::string &btype,
                        bool value) override;
  int GetUserIdLength() override;

  // Makes a data set (lower-cased) current for every report, or for none:
  // every report's table in the set is opened first, and a failure while
  // the task switches puts every report back in the old set. False when
  // the set's tables cannot be had; the table layer's message passes on.
  bool SwitchDataSet(const std::string &name);
  taskmodel::TTask &Task() { return task_; }
  TRpSombrin *UnitReportObject() { return unitReport_; }

  // Where the reports' tables of the current data set come from while
  // work that also writes them through handles of its own (an import
  // holding them all or nothing) calls code written against this object:
  // set, each report reads and writes through the table `source` gives
  // (nullptr: the report's own), so each file has one handle meanwhile.
  // TCurrentTablesScope sets it for a scope.
  using TCurrentTableSource = std::function<taskmodel::TRpDataset *(taskmodel::TReport &)>;
  const TCurrentTableSource &CurrentTableSource() const { return currentTables_; }
  class TCurrentTablesScope {
  public:
    TCurrentTablesScope(TRpNetTask &task, TCurrentTableSource source) : task_(task) {
      task_.currentTables_ = std::move(source);
    }
    ~TCurrentTablesScope() { task_.currentTables_ = nullptr; }
    TCurrentTablesScope(const TCurrentTablesScope &) = delete;
    TCurrentTablesScope &operator=(const TCurrentTablesScope &) = delete;

  private:
    TRpNetTask &task_;
  };

private:
  void BuildOtherReports();
  bool OtherReportsStale() const;
  void TakeUnitFromRecord();

  taskmodel::TTask &task_;
  std::vector<std::unique_ptr<TRpSombrin>> reports_;
  std::vector<std::unique_ptr<TRpSombrin>> otherReports_; // null where no report is open
  TRpSombrin *unitReport_ = nullptr;
  std::unique_ptr<TRpUserList> userList_;
  std::unique_ptr<TRpTaskDataSetMgr> dataSetMgr_;
  // Made over the task's calculation while it is the same one.
  std::unique_ptr<calc::TUseridFormat> userIdFormat_;
  const void *userIdFormatOf_ = nullptr;
  std::unique_ptr<taskmodel::TRpBbq> bbqHelper_;
  // The change log the runtime keeps for the task, or one of our own when
  // it keeps none; the table adapter follows whichever is used.
  std::unique_ptr<units::TTaskChangeLog> ownChangeLog_;
  std::unique_ptr<TRpTable> updateLog_;
  const void *updateLogOf_ = nullptr;
  // The own unit or register type was set here: written to task.ini and
  // Userinfo.ini when the object goes with its task.
  bool registrationChanged_ = false;
  TCurrentTableSource currentTables_;
};

// The open task's access object, made on the first request and freed with
// the task.
ITask &TaskAccessOf(taskmodel::TTask &task);
TRpNetTask &NetTaskOf(taskmodel::TTask &task);

} // namespace exchange
