// The forecast window ("指标预测"): pages for the indicator, the periods
// and the units' growth ratios; turning to "预测结果报告" checks the pages
// (forecast_setup.h), runs the forecast (forecast.h) and shows the sheet
// "预测表" (forecast_report.h), read-only. The growth ratios of a unit
// are edited in "编辑增长率" (double click on its line).
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "totals/indicators/forecast_setup.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace calc {
class TCalcReport;
}
namespace taskmodel {
class TFileTaskReport;
}
namespace sheet {
class TRpSheet;
namespace model {
class TSheetModel;
}
} // namespace sheet

namespace totals {

inline constexpr const char *ForecastSaveExcelCaption = "另存为Excel";
inline constexpr const char *ForecastSaveHtmlCaption = "另存为HTML";

// Saving the result sheet as a workbook or as a page; the reports part
// gives both at start (reports::InstallReportCommands). Until then the two
// buttons say which part is missing. The sheet stands for the task's
// report while it is saved.
using TForecastSave = std::function<void(taskmodel::TFileTaskReport &sheet, QWidget *owner)>;
void SetForecastSaves(TForecastSave asExcel, TForecastSave asHtml);

class Tfrmedtaccelerate : public QDialog {
  Q_OBJECT
public:
  explicit Tfrmedtaccelerate(TForeCastItem &item, QWidget *parent = nullptr);
  // Stays open while a box is empty or no number.
  void accept() override;

  // Planned ratio and weight, actual weight, expected ratio and weight.
  std::array<QLineEdit *, 5> Boxes{};
  QLineEdit *ActualRate = nullptr; // "自动计算", never read

private:
  TForeCastItem &item_;
};

// The dialog, modal; true when confirmed (the item then holds the values).
bool EditGrowthRatios(TForeCastItem &item, QWidget *parent = nullptr);

class Tfrmforecast : public QDialog {
  Q_OBJECT
public:
  // `info` holds the units (and an indicator taken from the sheets).
  Tfrmforecast(calc::TTaskCalc &calc, const TForeCastinfor &info, const TForecastPeriodTree &tree,
               QWidget *parent = nullptr);
  ~Tfrmforecast() override;

  // Checks the pages and shows the result; false (the failing page shown,
  // the message told) when a page does not serve.
  bool ShowResult();
  void CheckAllPeriods(bool on);
  void EditGrowthLine(int index);
  calc::TCalcReport *Result() const;
  // The result sheet saved through the reports part's saves.
  void SaveResult(bool asExcel);

  QTabWidget *PageControl = nullptr;
  QLineEdit *IndicatorBox = nullptr;
  QPushButton *IndicatorButton = nullptr; // "..."
  QLineEdit *CaptionBox = nullptr;
  QCheckBox *OnlyYearBox = nullptr;
  QPushButton *ViewButton = nullptr; // "查  看": the document of "ForcastFile"
  QTreeWidget *PeriodTree = nullptr;
  QTreeWidget *GrowthList = nullptr;
  QWidget *ResultPanel = nullptr;
  sheet::TRpSheet *ResultSheet = nullptr;
  QPushButton *SaveExcelButton = nullptr;
  QPushButton *SaveHtmlButton = nullptr;

protected:
  void done(int result) override;

private:
  class TResultHost;
  void ClearResult();
  void RefreshGrowthLine(int index);

  calc::TTaskCalc &calc_;
  TForeCastinfor info_;
  std::unique_ptr<TResultHost> host_;
  std::unique_ptr<TForeCastTable> table_;
  // The result report, standing for the task's report so that it can be
  // saved as the task's reports are.
  std::unique_ptr<taskmodel::TFileTaskReport> report_;
  std::unique_ptr<sheet::model::TSheetModel> model_;
  QVBoxLayout *resultLayout_ = nullptr;
  bool checking_ = false;
};

} // namespace totals
