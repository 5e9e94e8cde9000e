/*
 * Ties a task's reports to the tax office tables: it opens the tables of one report, offers the
 * data sets of reports whose tables are already open for linking, and deletes the records of given
 * units.
 */
#include "sheet/model/tax_office_sets.h"

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "share/api/report_files/report_file_loader.h"
#include "share/api/tables/tax_office_tables.h"
#include "share/api/units/unit_tax_deletes.h"

namespace sheet::model {

void TTaskTaxOfficeSets::OpenReportTables(share::api::TTask &task, share::api::TReport &report,
                                          bool recreate) {
  auto *file =
      dynamic_cast<share::api::TFileTaskReport *>(task.Reports().ReportByName(report.Name));
  // The lookup goes by name, so the address is compared too: a namesake, or a report that is no
  // file report, opens nothing.
  if (file && &file->Report() == &report)
    share::api::OpenReportTaxOfficeTables(task, *file, recreate);
}

void TTaskTaxOfficeSets::OpenFlaggedSets(share::api::TTask &task) {
  share::api::LinkTaxOfficeTables(
      task, [this](share::api::TReport &report) -> share::api::TRpDataset * {
        share::api::TReportTable *table = calc_.Tables().TableOf(report);
        return table && table->IsOpen() ? &table->Table() : nullptr;
      });
}

void TTaskTaxOfficeSets::DeleteUnitData(share::api::TTask &task,
                                        const std::vector<long> &unitRecords) {
  share::api::DeleteTaxRecords(task, unitRecords);
}

} // namespace sheet::model
