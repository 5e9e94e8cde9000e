// The comparison analysis dialogs: "比较分析" (TfrmCompareAna) on a whole
// definition and "编辑指标" (Tfrmeditzb) on one indicator. Their rules live
// in analysis/olap/compare_edit.h; these only show them and forward. The
// indicator dialog takes a cell clicked on a data sheet as its formula.
#pragma once

#include <QDialog>

#include <array>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
}
namespace analysis {
class TCompareAnalyse;
class TCompareAnalysisEdit;
class TCompareIndicatorEdit;
struct TCompareZb;
} // namespace analysis

namespace analysis::forms {

class TOlapDragList;
class TSheetPickScope;

class Tfrmeditzb : public QDialog {
  Q_OBJECT
public:
  Tfrmeditzb(TCompareIndicatorEdit &model, taskmodel::TReport &report, QWidget *parent = nullptr);
  ~Tfrmeditzb() override;

  QLineEdit *nameedit = nullptr, *captionedit = nullptr;
  QToolButton *FormulaButton = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;

  void ShowModel();
  void accept() override;

private:
  void StoreModel();

  TCompareIndicatorEdit &model_;
  taskmodel::TReport &report_;
  std::unique_ptr<TSheetPickScope> picking_;
};

class TfrmCompareAna : public QDialog {
  Q_OBJECT
public:
  TfrmCompareAna(TCompareAnalysisEdit &model, QWidget *parent = nullptr);

  QTabWidget *Pages = nullptr;
  TOlapDragList *zbListview = nullptr;
  std::array<QCheckBox *, 5> TypeBoxes{}; // needStructcheckbox ... needBaseIncreratecheckbox
  QLineEdit *hjexpedit = nullptr, *baseexpedit = nullptr, *CaptionEdit = nullptr;
  QToolButton *HjButton = nullptr, *BaseButton = nullptr;
  QLabel *Label1 = nullptr, *Label2 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;

  void ShowModel();
  void NewIndicator();
  void EditIndicator();
  void DeleteIndicator();
  void accept() override;

private:
  void StoreModel();
  void ShowStates();
  // The indicator dialog on the report; true when confirmed.
  bool RunIndicatorDialog(taskmodel::TReport &report, TCompareZb &indicator, const char *rules);
  void EditFormula(QLineEdit *box, const char *caption);

  TCompareAnalysisEdit &model_;
};

// The comparison dialog on the analysis; when confirmed the analysis takes
// the values, its file is written and the answer is true.
bool EditCompareAnalysis(calc::TTaskCalc &calc, TCompareAnalyse &analysis,
                         QWidget *parent = nullptr);

} // namespace analysis::forms
