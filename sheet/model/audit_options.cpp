/*
 * Translates an audit run's options into dialog controls and back, then picks the checks that
 * match them. BuildAuditCollection turns the options into an offer of item indexes per report, and
 * ApplyTickedAudits writes the ticked part of such an offer into the items' Selected flags. The
 * indexes are positions in AuditItems, so the lists must not change between the two calls.
 */
#include "sheet/model/audits/audit_options.h"

#include "calc/audits/task_audit.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"

namespace sheet::model {

using namespace taskmodel;

// Warning is shown for level 0 alone; any other set, even an empty one, shows Error. Levels
// {1,2,3} give MaxLevel 3, while a set without levels 1 to 5 leaves it at 5. The enabling is
// derived last because it depends on OnlyCurrent and Error.
TAuditOptionControls AuditOptionControls(const TAuditRunOptions &options) {
  TAuditOptionControls c;
  c.OnlyCurrent = options.OnlyCurrentReport;
  c.Inner = options.InnerAudits;
  c.Inter = options.InterAudits;
  std::bitset<256> onlyZero;
  onlyZero.set(0);
  c.Warning = options.Levels == onlyZero;
  c.Error = !c.Warning;
  c.AllUnits = options.AllUnits;
  c.MaxLevel = 5;
  for (int level = 5; level >= 1; --level)
    if (options.Levels.test(static_cast<std::size_t>(level))) {
      c.MaxLevel = level;
      break;
    }
  UpdateAuditOptionControls(c);
  return c;
}

// Choosing the current report overwrites both scope boxes; clearing that choice later enables them
// again but does not bring back their earlier ticks.
void UpdateAuditOptionControls(TAuditOptionControls &c) {
  c.ScopeEnabled = !c.OnlyCurrent;
  if (c.OnlyCurrent)
    c.Inner = c.Inter = true;
  c.MaxLevelEnabled = c.Error;
}

TAuditRunOptions AuditOptionsFromControls(const TAuditOptionControls &c,
                                          const TAuditRunOptions &edited) {
  // Starting from the edited record is what keeps its Levels when neither level box is ticked.
  TAuditRunOptions options = edited;
  options.OnlyCurrentReport = c.OnlyCurrent;
  options.InnerAudits = c.Inner;
  options.InterAudits = c.Inter;
  options.AllUnits = c.AllUnits;
  options.CurrentRowOnly = false;
  // With both boxes ticked and MaxLevel 3 the set becomes levels 0 to 3.
  if (c.Warning || c.Error) {
    options.Levels.reset();
    if (c.Warning)
      options.Levels.set(0);
    if (c.Error)
      for (int level = 1; level <= c.MaxLevel; ++level)
        options.Levels.set(static_cast<std::size_t>(level));
  }
  return options;
}

// The not-empty tag counts only at position 0; an item with that tag elsewhere is judged by its
// text.
bool IsInterReportAudit(const TAuditItem &item, int index) {
  const std::string text = gbk::UpperCase(rtl::Trim(item.zz));
  if (text.size() < 4 || (index == 0 && item.audittag == calc::NotEmptyCheckTag))
    return false;
  return calc::IsCrossReportCheck(text);
}

std::vector<TReportAudits> BuildAuditCollection(const TAuditRunOptions &options,
                                                const std::vector<TReport *> &reports) {
  std::vector<TReportAudits> offer;
  for (TReport *report : reports) {
    TReportAudits entry{report, {}};
    for (int i = 0; i < report->AuditItems.Count(); ++i) {
      const TAuditItem &item = *report->AuditItems.At(i);
      // The range is tested first because bitset::test throws for a position outside 0 to 255, and
      // a negative level would turn into a huge one.
      if (item.level < 0 || item.level > 255 ||
          !options.Levels.test(static_cast<std::size_t>(item.level)))
        continue;
      const bool inter = IsInterReportAudit(item, i);
      if ((options.InnerAudits && !inter) || (options.InterAudits && inter))
        entry.Items.push_back(i);
    }
    if (!entry.Items.empty())
      offer.push_back(std::move(entry));
  }
  return offer;
}

void SetAuditItemsChecked(const std::vector<TReport *> &reports, bool selected) {
  for (TReport *report : reports)
    for (int i = 0; i < report->AuditItems.Count(); ++i)
      report->AuditItems.At(i)->Selected = selected;
}

bool ApplyTickedAudits(const std::vector<TReport *> &reports,
                       const std::vector<TReportAudits> &ticked) {
  // Ticks are looked for before anything is cleared, so a refused call leaves the previous
  // selection intact.
  bool any = false;
  for (const TReportAudits &entry : ticked)
    any = any || !entry.Items.empty();
  if (!any)
    return false;
  SetAuditItemsChecked(reports, false);
  // An index outside the report's list is passed over.
  for (const TReportAudits &entry : ticked)
    for (int index : entry.Items)
      if (index >= 0 && index < entry.Report->AuditItems.Count())
        entry.Report->AuditItems.At(index)->Selected = true;
  return true;
}

} // namespace sheet::model
