// The options of one audit run and the rules of the detailed-audit dialog
// "详细审核": the controls a record shows, the record read back from them,
// the audit formulas offered per report and the selection that the run
// then follows (an unselected audit item is passed over).
#pragma once

#include <bitset>
#include <string>
#include <vector>

namespace taskmodel {
class TAuditItem;
class TReport;
} // namespace taskmodel

namespace sheet::model {

inline constexpr const char *NoMatchingAuditText = "找不到符合条件的审核公式！";
inline constexpr const char *NoAuditTickedText = "至少选择一条审核公式!";

struct TAuditRunOptions {
  bool OnlyCurrentReport = false;
  bool InnerAudits = true;
  bool InterAudits = true;
  std::bitset<256> Levels;
  bool CurrentRowOnly = false;
  bool AllUnits = false;
};

// The dialog's first page.
struct TAuditOptionControls {
  bool OnlyCurrent = false;
  bool Inner = true, Inter = true;
  bool Warning = false; // "合理性审核"
  bool Error = true;    // "审核1到 级"
  int MaxLevel = 5;
  bool AllUnits = false;
  // Enabling.
  bool ScopeEnabled = true;
  bool MaxLevelEnabled = true;
};

TAuditOptionControls AuditOptionControls(const TAuditRunOptions &options);
// Run after every click: scope boxes only for all reports (ticked for the
// current report only), the level spin only with graded levels ticked.
void UpdateAuditOptionControls(TAuditOptionControls &controls);
// The record from the controls; without any level box ticked the levels
// of the record being edited stay.
TAuditRunOptions AuditOptionsFromControls(const TAuditOptionControls &controls,
                                          const TAuditRunOptions &edited);

// The check reads other reports; short texts and the generated not-empty
// item at position 0 never do.
bool IsInterReportAudit(const taskmodel::TAuditItem &item, int index);

// The audit items offered for one report (indexes into its audit list).
struct TReportAudits {
  taskmodel::TReport *Report = nullptr;
  std::vector<int> Items;
};

// Per report the items whose level is chosen and whose kind (inner or
// inter-report) is asked for; reports without any are left out.
std::vector<TReportAudits> BuildAuditCollection(const TAuditRunOptions &options,
                                                const std::vector<taskmodel::TReport *> &reports);

void SetAuditItemsChecked(const std::vector<taskmodel::TReport *> &reports, bool selected);

// Selects exactly the ticked items of the reports (all items of the
// reports given are cleared first); false, and nothing changed, when no
// item is ticked.
bool ApplyTickedAudits(const std::vector<taskmodel::TReport *> &reports,
                       const std::vector<TReportAudits> &ticked);

} // namespace sheet::model
