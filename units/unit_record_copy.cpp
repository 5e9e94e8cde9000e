/*
 * Copies one period's units, report by report, from open source tables into same-named tables of a
 * target folder. The target tables are all opened or created before the first unit is copied, and
 * targets[i] belongs to reports[i] throughout. The unit report's source then drives the loop: each
 * of its records of the period gives one unit key, which is looked up in the first target and then
 * used for all the reports.
 */
#include "units/records/unit_record_copy.h"

#include <memory>

#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/units/unit_records.h"
#include "units/record_helpers.h"

namespace units {

std::string UnitDataExistsQuestion(const std::string &name) {
  return "用户：\"" + name + "\"的数据存在，是否覆盖此用户的数据？";
}

void CopyUnitRecordsToDataset(const std::string &bbq, const std::string &targetFolder,
                              const std::vector<TCopiedReport> &reports,
                              const TCopiedReport &unitReport,
                              const taskmodel::TReportTableOptions &options, xbase::Code4 &engine,
                              TOverwriteQuestion &ask, std::vector<long> &recNos) {
  if (reports.empty() || !unitReport.Source)
    return;
  if (!fs::DirectoryExists(targetFolder))
    common::ForceDirectoryPath(targetFolder);
  const int width = options.UnitCodeWidth;
  std::vector<std::unique_ptr<TRpDataset>> targets;
  for (const TCopiedReport &report : reports) {
    auto table = std::make_unique<TRpDataset>(engine);
    const std::string path = targetFolder + report.Report->Name + ".dbf";
    if (fs::FileExists(path))
      table->OpenFile(path);
    else
      taskmodel::CreateReportTable(*report.Report, options, *table, path);
    table->SetTag(taskmodel::MainIndexTag);
    targets.push_back(std::move(table));
  }

  TRpDataset &units = *unitReport.Source;
  taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
  const std::string key = PadBbqKey(bbq);
  for (bool found = SeekRecordKey(units, key); found; found = units.SeekNext(key)) {
    const taskmodel::TReportRecordKey unit{bbq, GetRecordUserId(units), GetRecordBtype(units)};
    TRpDataset &first = *targets.front();
    {
      taskmodel::TRpPositionScope keepFirst(first);
      // The seek leaves the first target on the unit it found, so the question shows the name
      // stored there. A refusal skips the unit in every report.
      if (SeekUnitRecord(first, bbq, unit.UnitId, unit.Btype, width) &&
          !ask.Confirm(UnitDataExistsQuestion(GetRecordUserName(first))))
        continue;
    }
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const taskmodel::TReport &report = *reports[i].Report;
      TRpDataset &source = *reports[i].Source;
      TRpDataset &target = *targets[i];
      // A fixed report without a source record leaves the target's alone.
      if (report.IsPlanar() ||
          !taskmodel::UnitRecordNumbers(source, bbq, unit.UnitId, unit.Btype, width).empty())
        taskmodel::CopyUnitRecordToDataSet(report, source, target, unit, width);
      // Reports are matched by address, so unitReport has to point to the same TReport as its
      // entry in the list; otherwise recNos stays as it was.
      if (reports[i].Report == unitReport.Report) {
        const std::vector<long> copied =
            taskmodel::UnitRecordNumbers(target, bbq, unit.UnitId, unit.Btype, width);
        if (!copied.empty())
          recNos.push_back(copied.front());
      }
    }
  }
}

} // namespace units
