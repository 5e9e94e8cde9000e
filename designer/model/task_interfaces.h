// The task access interfaces (exchange/access/task_access.h) answered from
// the designer's model, for the units both programs share (the
// initialisation plans and their editors). The designer only edits
// definitions: it answers which sheets exist, which cells a sheet has,
// their names and ids, and leaves every other operation inert (a procedure
// does nothing, a function gives its neutral value).
//
// Ownership: the task keeps its TTaskImpl for its whole life
// (TRpProject::TaskIntf). Each report request makes a new report object
// holding a snapshot of its sheet's cells; the task object owns it, and it
// stays valid as long as the task object (later grid changes are not seen).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "exchange/access/task_access.h"

namespace designer::model {

class TRpProject;
class TRPForm;
class TReportImpl;

class TTaskImpl : public exchange::ITask {
public:
  explicit TTaskImpl(TRpProject &task);
  ~TTaskImpl() override;

  TRpProject &Task() const { return *task_; }
  // Sheets of kinds 0, 1 and 4 first, then the others, each group in the
  // task's order.
  const std::vector<TRPForm *> &Reports() const { return reports_; }
  int DataReportCount() const { return dataReportCount_; }
  void RebuildReports();

  // A new report over the sheet at that place of Reports(); null outside.
  exchange::IRpReport *GetReport(int index) override;
  // Rebuilds Reports(), then the sheet of that code (case ignored); null
  // when there is none.
  exchange::IRpReport *GetReportByName(const std::string &code) override;
  int GetReportCount() override { return static_cast<int>(reports_.size()); }

  // Inert.
  std::string GetTaskGuid() override { return {}; }
  std::string GetMajorVersion() override { return {}; }
  std::string GetMinorVersion() override { return {}; }
  std::string GetTaskTitle() override { return {}; }
  std::string GetTaskName() override { return {}; }
  std::string GetTaskPath() override { return {}; }
  std::uint8_t GetPeriodType() override { return {}; }
  std::string GetOwnUpId() override { return {}; }
  std::string GetOwnUserId() override { return {}; }
  std::string GetOwnUserName() override { return {}; }
  std::uint8_t GetRegisterType() override { return {}; }
  bool GetPasswordNeeded() override { return {}; }
  std::string GetRegUser() override { return {}; }
  void SetOwnUpId(const std::string &) override {}
  void SetOwnUserId(const std::string &) override {}
  void SetOwnUserName(const std::string &) override {}
  void SetRegisterType(std::uint8_t) override {}
  void SetPasswordNeeded(bool) override {}
  void SetRegUser(const std::string &) override {}
  bool CheckRegUser(const std::string &, const std::string &) override { return {}; }
  exchange::TRpUnitInfo GetCurrentUnit() override { return {}; }
  void AppendUnit(const std::string &, const std::string &, const std::string &,
                  const std::string &, const std::string &) override {}
  bool LocateUnit(const std::string &, const std::string &, const std::string &) override {
    return {};
  }
  bool FirstUnit() override { return {}; }
  bool NextUnit() override { return {}; }
  std::string EvaluateFormula(const std::string &) override { return {}; }
  std::string CompileFormula(const std::string &) override { return {}; }
  std::string EvaluateText(const std::string &) override { return {}; }
  void Execute(const std::string &, const std::vector<std::string> &) override {}
  std::string GetCurrentBbq() override { return {}; }
  int GetBbqCount() override { return {}; }
  std::string GetBbq(int) override { return {}; }
  void RefreshBbqList() override {}
  void SetCurrentBbq(const std::string &) override {}
  std::string GetBbqCaption(const std::string &) override { return {}; }
  exchange::IRpReport *GetUnitReport() override { return {}; }
  int GetOtherReportCount() override { return {}; }
  exchange::IRpReport *GetOtherReport(int) override { return {}; }
  exchange::IUserList *GetUserList() override { return {}; }
  calc::TUseridFormat *GetUserIdFormat() override { return {}; }
  exchange::ITaskDataSetMgr *GetDataSetMgr() override { return {}; }
  taskmodel::TCodeDictionary *GetCodeDictionary() override { return {}; }
  taskmodel::TRegisterInfo *GetRegInfo() override { return {}; }
  taskmodel::TTask *GetTaskObject() override { return {}; }
  bool IsRoundingBalanced() override { return {}; }
  taskmodel::TRpBbq *GetBbqHelper() override { return {}; }
  std::string GetOption(const std::string &) override { return {}; }
  void SetOption(const std::string &, const std::string &) override {}
  int GetIntOption(const std::string &) override { return {}; }
  bool GetBoolOption(const std::string &) override { return {}; }
  std::string GetStructureHash() override { return {}; }
  exchange::ITable *GetUpdateLog() override { return {}; }
  std::string GetUnitNameCell() override { return {}; }
  std::string MakeKey(const std::string &, const std::string &, const std::string &) override {
    return {};
  }
  void SetUnitCheckFlag(const std::string &, const std::string &, const std::string &,
                        bool) override {}
  int GetUserIdLength() override { return {}; }

private:
  exchange::IRpReport *Keep(TRPForm &sheet);

  TRpProject *task_;
  std::vector<TRPForm *> reports_;
  int dataReportCount_ = 0;
  std::deque<std::unique_ptr<TReportImpl>> made_;
};

} // namespace designer::model
