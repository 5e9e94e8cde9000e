// Moving the check formulas of one task into another by cell identity
// (a child task taking its parent's checks): for every data report both
// tasks have, each check is copied, or, where the structures differ, its
// references are re-targeted to the cells of the same ids in the target
// (audit_retarget.h), placeholders of its message and details included.
// Checks that no longer compile in the target are kept and listed.
//
// The source task is only read; the target's reports change their check
// lists (and are marked changed). The built-in check at position 0 of a
// list is the target's own and stays where it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace calc {
class TTaskAudit;
class TTaskCalc;
} // namespace calc

namespace taskmodel {
class TAuditItem;
class TReport;
} // namespace taskmodel

namespace sheet::model {

class TAuditMove {
public:
  TAuditMove(calc::TTaskCalc &source, calc::TTaskCalc &target);
  ~TAuditMove();

  // Moves every data report's checks; true when the two tasks have the
  // same structure hash.
  bool Run();
  // "report(alias)<TAB>kind<TAB>tag<TAB>formula" of each moved check that
  // does not compile in its target report.
  const std::vector<std::string> &InvalidLines() const { return invalid_; }

  // The formula with its references re-targeted from the source report to
  // the target report; unchanged when it does not compile in the source,
  // empty when every reference lost its counterpart.
  std::string RetargetFormulaText(taskmodel::TReport &source, taskmodel::TReport &target,
                                  const std::string &formula);

private:
  void MoveReport(taskmodel::TReport &source, taskmodel::TReport &target, bool sameTask);
  std::unique_ptr<taskmodel::TAuditItem> RetargetItem(taskmodel::TReport &source,
                                                       taskmodel::TReport &target,
                                                       const taskmodel::TAuditItem &item);

  calc::TTaskCalc &source_, &target_;
  std::unique_ptr<calc::TTaskAudit> sourceAudit_, targetAudit_;
  std::vector<std::string> invalid_;
};

// Moves the source task's checks into the target; false and nothing done
// without either task. invalid: the lines of checks that do not compile in
// the target, joined by CR LF. True when the tasks have the same structure.
bool RetargetAudits(calc::TTaskCalc *source, calc::TTaskCalc *target, std::string &invalid);

} // namespace sheet::model
