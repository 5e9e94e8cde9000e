#include "sheet/model/tax_office_sets.h"

#include "calc/report_calc.h"
#include "calc/task_eval_context.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/tables/tax_office_tables.h"
#include "share/api/units/unit_tax_deletes.h"

namespace sheet {

void TTaskTaxOfficeSets::OpenReportTables(shareapi::TTask &task, shareapi::TReport &report,
                                          bool recreate) {
  auto *file = dynamic_cast<shareapi::TFileTaskReport *>(task.Reports().ReportByName(report.Name));
  if (file && &file->Report() == &report)
    shareapi::OpenReportTaxOfficeTables(task, *file, recreate);
}

void TTaskTaxOfficeSets::OpenFlaggedSets(shareapi::TTask &task) {
  shareapi::LinkTaxOfficeTables(task, [this](shareapi::TReport &report) -> shareapi::TRpDataset * {
    shareapi::TReportTable *table = calc_.Tables().TableOf(report);
    return table && table->IsOpen() ? &table->Table() : nullptr;
  });
}

void TTaskTaxOfficeSets::DeleteUnitData(shareapi::TTask &task,
                                        const std::vector<long> &unitRecords) {
  shareapi::DeleteTaxRecords(task, unitRecords);
}

} // namespace sheet
