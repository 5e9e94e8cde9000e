// ITable over a table object of the task model (TRpDataset). The adapter
// borrows the table; its field objects are made when the fields are first
// asked for and again after the table was reopened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "exchange/access/task_access.h"

namespace exchange {

inline constexpr const char *NoTagForScopeText = "No tag set for scope.";

class TRpTable : public ITable, private IFields {
public:
  explicit TRpTable(taskmodel::TRpDataset &table);
  ~TRpTable() override;

  void First() override;
  void Last() override;
  int Skip(int count) override;
  int Next() override { return Skip(1); }
  int Prior() override { return Skip(-1); }
  bool Eof() override;
  bool Bof() override;
  IFields *GetFields() override { return this; }
  int GetRecNo() override;
  bool GotoRecNo(int recNo) override;
  bool IsEmpty() override;
  std::string GetFieldTextAt(int index) override;
  void SetFieldTextAt(int index, const std::string &value) override;
  void Delete() override;
  void SetFieldText(const std::string &name, const std::string &value) override;
  std::string GetFieldText(const std::string &name) override;
  void Append() override;
  void Refresh() override;
  void Post() override;
  std::string SetTag(const std::string &name) override;
  void SetScope(const std::string &low, const std::string &high) override;
  bool Seek(const std::string &key) override;
  bool SeekNext(const std::string &key) override;
  void OpenFile(const std::string &fileName) override;
  void Close() override;
  std::string GetFileName() override;
  taskmodel::TRpDataset *GetTable() override { return &table_; }
  void SetFileName(const std::string &value) override;

private:
  int GetCount() override;
  IField *FieldByName(const std::string &name) override;
  IField *GetField(int index) override;
  void BindFields();

  taskmodel::TRpDataset &table_;
  std::vector<std::unique_ptr<IField>> fields_;
  const void *boundTo_ = nullptr; // the engine handle the fields were made for
};

} // namespace exchange
