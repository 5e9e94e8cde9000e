// The indicator pivot's window ("指标透视工具", TfrmSpecialPlanar): the
// pivot report on a sheet of its own over a table in the temporary folder,
// its indicator cells editable, and the write-back of edited values into
// the units' returns. The rules are special_planar.h's.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "analysis/lists/query_list_report.h"

class QAction;

namespace calc {
class TCalcReport;
class TTaskCalc;
} // namespace calc
namespace runtime {
class ICommandHost;
class TCommandRegistry;
} // namespace runtime
namespace sheet::model {
class TBookModel;
struct TBookSheet;
} // namespace sheet::model
namespace taskmodel {
class TDataCell;
class TListQuery;
class TReportTable;
class TTaskReport;
} // namespace taskmodel

namespace totals {

class THostedReportSheet;

inline constexpr const char *PivotConfirmCaption = "确认";
inline constexpr const char *PivotHintCaption = "提示";
// The height of the main window's bottom panel while the tool is docked.
inline constexpr int PivotPanelHeight = 200;

// The pivot report of the list the wizard defined: the unit columns in
// front, no title, no totals row, its indicator cells editable, not listed
// among the task's reports; its rows computed over the unit-table records
// given, in a table of its own in the temporary folder.
class TSpecialPlanarReport {
public:
  TSpecialPlanarReport(calc::TTaskCalc &calc, std::unique_ptr<taskmodel::TListQuery> query,
                       analysis::TQueryListDefinition definition,
                       const std::vector<long> &unitRecords);
  ~TSpecialPlanarReport();
  TSpecialPlanarReport(const TSpecialPlanarReport &) = delete;
  TSpecialPlanarReport &operator=(const TSpecialPlanarReport &) = delete;

  calc::TCalcReport &Report() const;
  taskmodel::TReportTable &Table() const { return *table_; }
  const std::string &TablePath() const { return path_; }

private:
  calc::TTaskCalc &calc_;
  std::unique_ptr<taskmodel::TTaskReport> owned_;
  std::unique_ptr<taskmodel::TReportTable> table_;
  std::string path_;
};

class TfrmSpecialPlanar : public QDialog {
  Q_OBJECT
public:
  TfrmSpecialPlanar(sheet::model::TBookModel &book, std::unique_ptr<TSpecialPlanarReport> pivot,
                    QWidget *parent = nullptr);
  ~TfrmSpecialPlanar() override;

  TSpecialPlanarReport &Pivot() const { return *pivot_; }
  sheet::model::TBookSheet &HostedSheet() const;
  // Writes the pivot's rows into the returns, then reloads the workbook's
  // sheets; the rows count as unchanged afterwards.
  void WriteBack();

  // Moves the main window to the unit of the given code (current period,
  // type "0") and clears its unit selection; given by the command.
  std::function<void(const std::string &code)> GotoUnit;
  // A click on a row: the main window moves to the row's unit, and an
  // indicator cell's sheet in the workbook shows that cell.
  void FollowCurrentCell();

  QAction *aWriteBack = nullptr;
  QAction *aQuit = nullptr;
  QWidget *mainpanel = nullptr;

protected:
  void resizeEvent(QResizeEvent *event) override;
  // Posts what was typed; changed rows ask whether to write them back
  // first (Yes writes and closes, No closes, Cancel stays).
  void done(int result) override;

private:
  void PostSheet();

  sheet::model::TBookModel &book_;
  std::unique_ptr<TSpecialPlanarReport> pivot_;
  std::unique_ptr<THostedReportSheet> hosted_;
};

// The open pivot window; nullptr when none.
TfrmSpecialPlanar *SpecialPlanarForm();

// "指标透视工具": the query-list wizard on the unit list, then the pivot
// over the units selected in the main window, docked in the main window's
// bottom panel; returns when the tool closes.
void ShowSpecialPlanar(runtime::ICommandHost &host);

// aZbModifyTool and aWriteBack.
void InstallSpecialPlanarCommands(runtime::TCommandRegistry &registry);

} // namespace totals
