#include "share/api/report_file_loader.h"

#include "platform/text/gbk.h"
#include "share/api/key_value_text.h"

namespace shareapi {

class TFileTaskReport::TaskSide : public IReportTask, public IReportFileTask {
public:
  explicit TaskSide(TTask &task) : task_(task) {}

  // IReportTask
  std::string UnitReportName() const override { return task_.UnitReportName; }
  TReport *ReportByName(std::string_view name) const override { return FileReportOf(task_, name); }
  std::string DataSetName() const override { return task_.DataSetName; }
  std::string UnitNameCell() const override { return task_.UnitNameCell; }
  int ReservedDec() const override { return task_.ReservedDec; }
  const ICellCodeGroup *CodeGroup(std::string_view name) const override {
    return task_.LookupCodeGroup(name);
  }

  // IReportFileTask
  double TaskFileVersion() const override { return task_.Version; }
  int DbVersion() const override { return GetKeyInt(task_.OptionText, "DbVersion", 1); }
  void NoteReportGroup(const std::string &name) override {
    for (const auto &group : task_.ReportGroups)
      if (gbk::SameText(group->Name, name))
        return;
    auto group = std::make_unique<TRpfGroup>(name);
    group->Task = &task_;
    task_.ReportGroups.push_back(std::move(group));
  }

private:
  TTask &task_;
};

TFileTaskReport::TFileTaskReport(TTask &task)
    : task_(task), taskSide_(std::make_unique<TaskSide>(task)),
      report_(CreateReport(taskSide_.get())) {}

// The table goes first, then the report, then the side that stands for
// its task.
TFileTaskReport::~TFileTaskReport() {
  table_.reset();
  report_.reset();
}

void TFileTaskReport::OpenTable(const std::string &dataSetFolder) {
  if (!engine_ || report_->HasNoTable())
    return;
  if (!table_) {
    TReportTableOptions options;
    options.UnitCodeWidth = task_.Options().Option.UnitCodeWidth();
    options.DbVersion = task_.Options().DbVersion;
    table_ = std::make_unique<TReportTable>(*report_, *engine_, options);
  }
  table_->Close();
  table_->Open(dataSetFolder + report_->Name + ".Dbf");
}

void TFileTaskReport::CloseTable() {
  if (table_)
    table_->Close();
}

void TFileTaskReport::SaveToFile(const std::string &path) {
  LastSaveWarnings = ReportFileLimitWarnings(*report_);
  SaveReportToFile(*report_, path);
}

TReport *FileReportOf(const TTask &task, std::string_view name) {
  auto *report = dynamic_cast<TFileTaskReport *>(task.ReportByName(std::string(name)));
  return report ? &report->Report() : nullptr;
}

std::unique_ptr<TTaskReport> TReportFileLoader::LoadReport(TTask &task, const std::string &name,
                                                           const std::string &path) {
  (void)name;
  auto report = std::make_unique<TFileTaskReport>(task);
  report->SetTableEngine(&engine_);
  LoadReportFromFile(report->Report(), path);
  return report;
}

bool TReportFileLoader::PeekReportKind(const std::string &path, int &kind) {
  return PeekReportFileKind(path, kind);
}

} // namespace shareapi
