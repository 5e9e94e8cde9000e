// Explanation notes of the audit pane kept in the task's notes report
// (calc::TAuditNote), for tasks without an audit detail report. A note
// belongs to the current unit and period, the audited report and the
// defined check its entry came from (found by the check's tag, the failed
// formula and, for a variable-length report audited by row, the row's key
// value), so a note written once is found again by every later run, also
// after the task was closed and opened again.
#pragma once

#include <functional>

#include "sheet/model/audits/audit_pane_model.h"

namespace calc {
class TAuditNote;
}

namespace taskmodel {
class TTask;
}

namespace sheet::model {

class TAuditNoteTableStore : public IAuditNoteStore {
public:
  // `currentRowOnly` answers whether the last audit checked one row of a
  // variable-length table (only then is a row's note kept by its key).
  TAuditNoteTableStore(taskmodel::TTask &task, calc::TAuditNote &notes,
                       std::function<bool()> currentRowOnly)
      : task_(task), notes_(notes), currentRowOnly_(std::move(currentRowOnly)) {}

  std::optional<std::pair<std::string, long>> Find(const TCheckResultItem &item) override;
  // A blank note deletes the stored one; a blank note never stored is not
  // written at all.
  long Save(const TCheckResultItem &item, const std::string &note) override;
  // Every entry of a defined check; value-range failures have no check to
  // keep a note under.
  bool CanEdit(const TCheckResultItem &item) const override {
    return !item.Placeholder && item.ItemIndex >= 0;
  }

private:
  // The audited report when it still has the entry's check.
  taskmodel::TReport *Audited(const TCheckResultItem &item) const;
  std::string RowKeyOf(const taskmodel::TReport &report) const;

  taskmodel::TTask &task_;
  calc::TAuditNote &notes_;
  std::function<bool()> currentRowOnly_;
};

} // namespace sheet::model
