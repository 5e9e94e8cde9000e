// The print setup dialog ("打印设置") and the print preview ("打印预览") of a
// report, over the page layout and painter (print_layout.h,
// page_canvas.h).
//
// Their rules live in TPrintSetupRules and TPreviewZoom, which need no
// display; the dialogs show and forward. The setup dialog checks every
// value it would write before it writes any, so a refused value leaves
// the report as it was. Choosing the print mode writes its two flags into
// the report at once, as the dialog always did, even when it is closed
// without applying.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QPrinter>

#include "sheet/model/print/print_layout.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;

namespace sheet {

inline constexpr const char *PageNumberTemplate = "第%PageNo%/%PageNum%页";

// What the printer is set to now.
struct TPrinterSettings {
  std::string Name;
  int PaperCode = 9;
  int PaperWidth = 2100;
  int PaperLength = 2970;
  bool Landscape = false;
};
TPrinterSettings SettingsOf(const QPrinter &printer);

class TPrintSetupRules {
public:
  // Margin boxes.
  enum { mTop, mBottom, mLeft, mRight };

  void Load(taskmodel::TReport &report);
  bool ShowsVariableLengthPage() const { return planar_; }
  bool ShowsPagingPage() const { return !planar_ && !linked_; }
  bool TotalsEnabled() const { return planar_ && sumRow_; }
  bool RateEnabled() const { return PrintMode == 0; }
  bool SliceBoxesEnabled() const { return Paging == 1; }
  // Writes FitToPaper and FillPrintArea into the report at once.
  void ChoosePrintMode(taskmodel::TReport &report, int item);
  // Leaving a margin box: a negative or non-integer text puts back the
  // last accepted value.
  void LeaveMargin(int box);
  // The rows box takes a key when the text it makes is an integer below
  // 251.
  static bool AcceptsRowsText(const std::string &text);
  static bool IsDigitKey(char key) { return key >= '0' && key <= '9'; }
  bool ApplyEnabled() const;
  // Raises the conversion error, writing nothing, when a slice box holds
  // no integer.
  void SaveOptionsTo(taskmodel::TReport &report, const TPrinterSettings &printer) const;

  int Paging = 0;
  std::array<std::string, 4> MarginTexts;
  std::array<int, 4> Margins{};
  std::string RateText;
  bool VCenter = true;
  bool HCenter = true;
  std::string FloatRowsText, FloatColsText, FixRowsText, FixColsText;
  int PrintMode = 0;
  std::string RowsText;
  int HeadMode = 1;
  int SumMode = 1;
  std::string PageNumberText = PageNumberTemplate;

private:
  bool planar_ = false;
  bool linked_ = false;
  bool sumRow_ = false;
};

// The preview's zoom list: "25%" .. "200%" and "自适应" (fit to the box).
class TPreviewZoom {
public:
  static constexpr int kFitItem = 6;
  static constexpr int kItems = 7;
  static const char *ItemText(int item);
  // The fit percentage of a page in a box (both in pixels / logical units).
  static int FitPercent(int boxWidth, int boxHeight, int pageWidth, int pageHeight);
  // The item whose text is the rate followed by "%", else the fit item
  // (the rate stays in force until the zoom is changed).
  static int ItemOfRate(int rate);
  static int ItemPercent(int item, int fit);
  // A click on the page: the left button zooms in, the others out, both
  // wrapping round.
  static int ClickedItem(int current, int currentPercent, int fit, bool leftButton);
};

class TfmPreview;

class TFMPrnSet : public QDialog {
  Q_OBJECT
public:
  TFMPrnSet(taskmodel::TReport &report, QPrinter &printer, TfmPreview *preview,
            QWidget *parent = nullptr);
  TPrintSetupRules &Rules() { return rules_; }
  QPushButton *ApplyButton() const { return apply_; }
  QComboBox *ModeList() const { return mode_; }
  QLineEdit *MarginBox(int box) const { return margins_[static_cast<std::size_t>(box)]; }
  QLineEdit *RateBox() const { return rate_; }
  QLineEdit *RowsBox() const { return rows_; }
  QRadioButton *MultiPageButton() const { return multi_; }
  QTabWidget *Pages() const { return tabs_; }
  void Apply();
  void ApplyToOthers();

private:
  void ShowRules();
  void ReadBoxes();
  void UpdateButtons();

  taskmodel::TReport &report_;
  QPrinter &printer_;
  TfmPreview *preview_;
  TPrintSetupRules rules_;
  QTabWidget *tabs_;
  QRadioButton *single_, *multi_;
  std::array<QLineEdit *, 4> margins_{};
  QLineEdit *rate_;
  QCheckBox *vcenter_, *hcenter_;
  QSpinBox *floatRows_, *floatCols_, *fixRows_, *fixCols_;
  QComboBox *mode_;
  QLineEdit *rows_;
  QComboBox *head_, *sum_;
  QLineEdit *template_;
  QPushButton *apply_;
};

void ShowPrintSetup(taskmodel::TReport &report, sheet::model::IPrintTask &task,
                    TfmPreview *preview);

class TPreviewPanel;

class TfmPreview : public QDialog {
  Q_OBJECT
public:
  TfmPreview(taskmodel::TReport &report, sheet::model::IPrintTask &task, QWidget *parent = nullptr);
  ~TfmPreview() override;
  taskmodel::TReport &Report() const { return *report_; }
  QPrinter &Printer() { return printer_; }
  const sheet::model::TPrintInfo &Info() const { return info_; }
  int CurrentPage() const { return page_; }
  QComboBox *ZoomList() const { return zoom_; }
  QComboBox *ReportList() const { return reports_; }
  QPushButton *Button(const char *text) const;
  QLabel *CountLabel() const { return count_; }
  QLabel *PageLabel() const { return pageLabel_; }
  QWidget *PagePanel() const;
  // Rebuilds the page description and shows the current page.
  void Rebuild();
  void ShowReport(taskmodel::TReport &report);
  void GoToPage(int page);
  void ChooseZoom(int item);
  void ClickPage(bool leftButton);
  // Pages from 1, inclusive.
  void PrintRange(int first, int last);
  void PaintPage(QPainter &painter);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  int FitPercent() const;
  void CentrePanel();
  void SizeToScreen(const QScreen *shown);

  taskmodel::TReport *report_;
  sheet::model::IPrintTask &task_;
  QPrinter printer_;
  sheet::model::TPrintInfo info_;
  int page_ = 0;
  std::vector<taskmodel::TReport *> listed_;
  QComboBox *zoom_;
  QComboBox *reports_;
  QLabel *count_, *pageLabel_;
  QScrollArea *scroll_;
  TPreviewPanel *panel_;
  std::vector<QPushButton *> buttons_;
  bool filling_ = false;
};

// Shows the preview modally; while it is up the task shows adjusted values
// when it is in rounding-balance mode.
void ShowPreview(taskmodel::TReport &report, sheet::model::IPrintTask &task);

} // namespace sheet
