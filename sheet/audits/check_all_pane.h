// The check-all pane "报表审核结果": a child of the workbook beside the
// sheet that lists the reports an audit of all reports of the unit found
// failing ("name\caption" for reports with a caption), with a button that
// runs that audit again. Its close box only hides it; the detail of each
// failure is in the audit pane.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QToolButton;

namespace sheet {

inline constexpr const char *CheckAllPaneCaption = "报表审核结果";
inline constexpr const char *CheckAllPaneLabel = "下列报表没有通过审核：";

class TCheckAllPane : public QWidget {
public:
  explicit TCheckAllPane(QWidget *parent = nullptr);

  // Runs the audit of all reports again.
  std::function<void()> Rerun;
  // Called after the close box hid the pane (the workbook lays out again).
  std::function<void()> Closed;

  void SetReports(const std::vector<std::string> &reports);
  QListWidget *List() const { return list_; }
  QPushButton *RerunButton() const { return rerun_; }
  QToolButton *CloseButton() const { return close_; }

private:
  QListWidget *list_;
  QPushButton *rerun_;
  QToolButton *close_;
};

} // namespace sheet
