// The chart windows: the definition dialog ("定义统计图") with its
// advanced settings ("高级设置") and the series direction question
// ("序列方向"), the viewer ("统计图") that saves a new chart, the export
// dialog ("导出图表") and the manager ("统计图管理").
//
// The definition dialog edits a working copy: OK copies it into the
// definition, Cancel leaves the definition as it was, so no backup file
// is needed. The rules that need no display live in chart_build.h and
// chart_list.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/chart/chart_view.h"
#include "reports/charts/chart_build.h"
#include "reports/charts/chart_info.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QLabel;

namespace taskmodel {
class TTask;
}

namespace reports {

class IChartRows;

bool ChooseSeriesDirection(bool &rowsAsSeries, QWidget *owner);
// The font dialog on a chart font; true when accepted.
bool EditChartFont(TChartFont &font, QWidget *owner);
// The look menus of a drawn chart: on the legend "居左", "居右", "居上",
// "居下" (actions 0 to 3) and "字体" (4); on the title, an axis or the plot
// "字体" (4) for the title, that axis's labels or the point labels. True
// when the definition changed.
bool ApplyChartLook(TChatInfo &chart, chart::TChartPart part, int action, QWidget *owner);
// A legend dragged to a position of its own (chart pixels).
void PlaceChartLegend(TChatInfo &chart, QPoint topLeft);
// The part's look menu at the screen point: the chosen action, -1 none.
int RunChartLookMenu(chart::TChartPart part, QPoint global, QWidget *owner);
bool AdvancedChartSettings(TChatInfo &chart, QWidget *owner);

class TChartAdvancedDialog : public QDialog {
  Q_OBJECT
public:
  TChartAdvancedDialog(TChatInfo &chart, QWidget *owner);
  QComboBox *LeftText() const { return left_; }
  QDoubleSpinBox *Maximum() const { return max_; }
  QDoubleSpinBox *Minimum() const { return min_; }
  QDoubleSpinBox *Increment() const { return step_; }
  QCheckBox *Automatic() const { return auto_; }
  QRadioButton *Pattern() const { return pattern_; }
  void accept() override;

private:
  TChatInfo &chart_;
  QComboBox *left_, *bottom_;
  QDoubleSpinBox *max_, *min_, *step_;
  QCheckBox *auto_;
  QRadioButton *pattern_;
};

class TFormChart : public QDialog {
  Q_OBJECT
public:
  // "增加指标" ends the dialog with this result.
  enum { PickResult = 3 };
  TFormChart(taskmodel::TTask &task, const TChatInfo &chart, QWidget *owner);
  // The edited copy (the controls stored into it after OK).
  const TChatInfo &Edited() const { return work_; }
  void Fill(const TChatInfo &chart);
  void ShowSeries(int index);
  void AddSeries();
  void DeleteSeries();
  // Picked indicators join the shown series' rows.
  void AddIndicators(const std::vector<TChartIndicator> &picked, bool replace);
  QLineEdit *TitleEdit() const { return title_; }
  QListWidget *SeriesList() const { return series_; }
  QComboBox *StyleCombo() const { return style_; }
  QTreeWidget *Indicators() const { return indicators_; }
  QComboBox *LegendCombo() const { return legend_; }
  void accept() override;

private:
  void StoreShown();
  void UpdateStyleControls();

  taskmodel::TTask &task_;
  TChatInfo work_;
  int shown_ = -1;
  QLineEdit *title_;
  QListWidget *series_;
  QComboBox *style_, *pieMark_, *explode_, *penStyle_, *xmarks_, *legend_;
  QLabel *styleLabel_, *xLabel_;
  QTreeWidget *indicators_;
  QCheckBox *marks_, *is3d_, *framed_;
  QPushButton *colour_;
};

// The viewer. Closing ("关闭") a chart that may be saved asks to save it
// as a new chart of the task; "编辑" ends with the edit result.
class TfmShowChart : public QDialog {
  Q_OBJECT
public:
  enum { EditResult = 2 };
  TfmShowChart(taskmodel::TTask &task, TChatInfo &chart, IChartRows *rows, bool full,
               QWidget *owner);
  chart::TChartView &View() { return *view_; }
  bool Saved() const { return saved_; }
  void Redraw();
  void done(int result) override;

private:
  taskmodel::TTask &task_;
  TChatInfo &chart_;
  IChartRows *rows_;
  bool noSave_;
  bool saved_ = false;
  chart::TChartView *view_;
};

// True when the definition was accepted (shown after: saved as a new
// chart by the viewer).
bool DefineChart(taskmodel::TTask &task, TChatInfo &chart, bool showAfter, IChartRows *rows,
                 QWidget *owner);

class TfmChartExport : public QDialog {
  Q_OBJECT
public:
  TfmChartExport(chart::TChartView &view, taskmodel::TTask *task, const TChatInfo *chart,
                 QWidget *owner);
  void accept() override;
  QRadioButton *Choice(int i) const { return choices_[i]; }

private:
  chart::TChartView &view_;
  taskmodel::TTask *task_;
  const TChatInfo *chart_;
  QRadioButton *choices_[3] = {};
};
void ExportChartDialog(chart::TChartView &view, taskmodel::TTask *task, const TChatInfo *chart,
                       QWidget *owner);
// One page on the printer.
void PrintChart(const chart::TChartView &view, QPrinter &printer);
// The workbook export with its messages ("导出统计图到Excel失败！", the view
// question); false when it failed.
bool ExportChartsToExcelFile(taskmodel::TTask &task, const std::string &path,
                             const std::vector<const TChatInfo *> &charts, QWidget *owner);

class TfmChartManager : public QDialog {
  Q_OBJECT
public:
  TfmChartManager(taskmodel::TTask &task, IChartRows *rows, QWidget *owner);
  QTreeWidget *List() const { return list_; }
  chart::TChartView &View() { return *view_; }
  void SelectRow(int row);
  void EditSelected();
  void DeleteSelected();
  void RenameSelected();
  void ExportSelectedToExcel();
  // "发布": the selected charts through the publishing wizard.
  void PublishSelected();
  // "显示" (and a double click on the chart): the viewer without its
  // editing buttons, while the manager hides.
  void ShowSelected();
  bool Modified() const { return modified_; }
  // A look action (ApplyChartLook) on the shown chart, kept until asked.
  void ChangeLook(chart::TChartPart part, int action);
  // Writes the file's name, for tests and the export dialog.
  void Fill();

  void done(int result) override;

private:
  TChatInfo *Selected();
  std::vector<TChatInfo *> SelectedCharts();
  void UpdateButtons();
  void Redraw();
  // A changed look of the shown chart is saved or dropped on the answer.
  void AskSaveLook(TChatInfo *chart);
  bool modified_ = false;

  taskmodel::TTask &task_;
  IChartRows *rows_;
  QTreeWidget *list_;
  chart::TChartView *view_;
  QPushButton *edit_, *delete_, *rename_, *preview_, *print_, *show_, *exportImage_, *exportExcel_,
      *publish_;
};
void ManageCharts(taskmodel::TTask &task, IChartRows *rows, QWidget *owner);

} // namespace reports
