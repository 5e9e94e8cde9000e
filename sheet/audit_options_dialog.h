// The dialog "详细审核": page one narrows an audit run down (levels, inner-
// or inter-report formulas, which units), page two offers the matching
// audit formulas per report as a tree of check boxes. "开始" stores the
// options and selects exactly the ticked formulas for the run; "取消"
// changes nothing. The rules are in audit_options.h; this dialog shows
// them and forwards.
#pragma once

#include <QDialog>

#include <vector>

#include "sheet/model/audits/audit_options.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;

namespace sheet {

inline constexpr const char *DetailedAuditCaption = "详细审核";

class TfrmGEtCheckOption : public QDialog {
public:
  // reports: the task's data reports in task order; current: the current
  // sheet's report (offered alone when the record asks for it).
  TfrmGEtCheckOption(const sheet::model::TAuditRunOptions &options,
                     std::vector<taskmodel::TReport *> reports, taskmodel::TReport *current,
                     QWidget *parent = nullptr);

  // The edited record; changed only by accepting.
  const sheet::model::TAuditRunOptions &Options() const { return options_; }

  // Page one from the record, the enabling rules, and the record read
  // back from page one.
  void SetControls();
  void UpdateControls();
  sheet::model::TAuditRunOptions GetOptions() const;
  // "下一步": the offer as a tree, every node ticked, on page two; an empty
  // offer shows its message and stays on page one.
  bool NextPage();
  void PreviousPage();
  void TickAll(bool ticked);
  // "开始": at least one formula must be ticked, else the dialog stays.
  void accept() override;

  QStackedWidget *Pages() const { return pages_; }
  QCheckBox *WarningBox() const { return warning_; }
  QCheckBox *ErrorBox() const { return error_; }
  QSpinBox *MaxLevelSpin() const { return maxLevel_; }
  QCheckBox *InnerBox() const { return inner_; }
  QCheckBox *InterBox() const { return inter_; }
  QRadioButton *AllUnitsRadio() const { return allUnits_; }
  QTreeWidget *Tree() const { return tree_; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  sheet::model::TAuditOptionControls ReadControls() const;
  void ShowControls(const sheet::model::TAuditOptionControls &controls);
  // Each report's ticked formulas whose tag is still in its list.
  std::vector<sheet::model::TReportAudits> TickedAudits() const;

  sheet::model::TAuditRunOptions options_;
  std::vector<taskmodel::TReport *> reports_;
  taskmodel::TReport *current_;
  QStackedWidget *pages_;
  QCheckBox *error_, *warning_, *inner_, *inter_;
  QSpinBox *maxLevel_;
  QRadioButton *onlyCurrent_, *allReports_, *allUnits_, *selectedUnits_;
  QTreeWidget *tree_;
  bool updating_ = false;
};

// Runs the dialog on the record; true on "开始", with the record changed.
bool EditAuditOptions(sheet::model::TAuditRunOptions &options,
                      const std::vector<taskmodel::TReport *> &reports,
                      taskmodel::TReport *current, QWidget *parent = nullptr);

} // namespace sheet
