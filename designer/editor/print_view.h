// The print view of a sheet: "打印预览" with its layout view, the whole
// sheet at the preview rate with its cut lines dotted over it and dragged
// with the mouse (TViewForm), and the page view "分页预览" that shows one
// printed page at a time (TMyViewForm) and is what the clerk sees first;
// the print setup dialog "打印设置" that changes the mode, the rate, the
// margins and the centring of a view. The clerk always leaves the view
// from the page view.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>

#include <array>
#include <string>

#include "designer/editor/sheet_printing.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace designer::editor {

class Tprintview;

// The preview rates of both views.
inline constexpr std::array<int, 8> PreviewRates = {5, 10, 25, 50, 75, 100, 150, 200};

// The layout view's drawing surface.
class TViewForm : public QAbstractScrollArea {
public:
  explicit TViewForm(Tprintview &view, QWidget *parent = nullptr);
  // The scroll ranges follow the drawing's size.
  void SetExtent(int width, int height);
  // A drag under way: the kind of cut and where the line is drawn.
  bool Dragging() const { return dragging_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  Tprintview &view_;
  bool dragging_ = false;
  surface::TCutHit hit_;
  QPoint pressed_;
  QPoint line_;
};

class TMyViewForm;

class Tprintview : public QDialog {
public:
  // The view over the sheet's print option and flags; it reads the
  // printer's metrics at once (a failure leaves Valid false and the
  // message in Error).
  Tprintview(surface::TSheetSurface &sheet, QWidget *parent = nullptr);
  ~Tprintview() override;

  bool Valid() const { return valid_; }
  const std::string &Error() const { return error_; }
  surface::TSheetSurface &Sheet() const { return sheet_; }
  model::TCutlines &Cuts() const { return sheet_.Sheet().Cutlines; }
  TSheetLayout &Layout() { return layout_; }
  int PageCount() const { return pageCount_; }
  int LastPage = 0;

  // Reads the printer again and recomputes margins, extents and, when
  // the cuts were reset, the pagination; false after the message.
  bool Recompute();
  // The view's own change steps.
  void SetMode(int mode);
  void SetPrintRate(double rate);
  void SetPreviewRate(double rate);
  void Repaginate();
  // The printer was set up anew ("打印机设置"): its orientation becomes the
  // sheet's, the geometry is read again and paginated cuts are cut afresh.
  // False (the message shown) when the printer gives no usable page.
  bool PrinterChanged();
  // Settings back into the sheet's print option and flags.
  void StoreOptions();
  // Prints every page in the current mode; false after the message.
  bool PrintAll();

  // Opens the page view modally; the layout view shows again only when
  // the page view asks to re-split.
  void OpenPageView();
  TMyViewForm *PageView() const { return pageView_; }
  TViewForm *Surface() const { return surface_; }
  QComboBox *RateBox() const { return rates_; }
  QLabel *CountLabel() const { return count_; }
  QPushButton *RepaginateButton() const { return repaginate_; }
  void Refresh();

  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  surface::TSheetSurface &sheet_;
  TSheetLayout layout_;
  bool valid_ = false;
  std::string error_;
  int pageCount_ = 0;
  taskmodel::TPoint extent_;
  bool firstActivation_ = true;
  bool closeAllowed_ = false;
  TViewForm *surface_ = nullptr;
  TMyViewForm *pageView_ = nullptr;
  QComboBox *rates_ = nullptr;
  QLabel *count_ = nullptr;
  QPushButton *repaginate_ = nullptr;
};

class TPaperBox;

class TMyViewForm : public QDialog {
public:
  explicit TMyViewForm(Tprintview &view, QWidget *parent = nullptr);

  // Recounts the pages and lays out the paper again.
  void Setup();
  int Page() const { return page_; }
  int Count() const { return count_; }
  void ShowPage(int page);
  bool Resplit() const { return resplit_; }
  // Prints the page shown; false after "打印失败".
  bool PrintPage();

  QPushButton *First = nullptr;
  QPushButton *Back = nullptr;
  QPushButton *Next = nullptr;
  QPushButton *Last = nullptr;
  QPushButton *PrintButton = nullptr;
  QPushButton *ResplitButton = nullptr;
  QPushButton *SetupButton = nullptr;
  QComboBox *Rates = nullptr;
  QLabel *CountLabel = nullptr;
  QLabel *PageLabel = nullptr;
  QWidget *Paper() const;

  void done(int result) override;

private:
  void UpdateButtons();

  Tprintview &view_;
  TPaperBox *paper_ = nullptr;
  int page_ = 0;
  int count_ = 1;
  bool resplit_ = false;
};

// "打印设置" on a print view.
class TFMPrnSet : public QDialog {
public:
  explicit TFMPrnSet(Tprintview &view, QWidget *parent = nullptr);

  QComboBox *Mode = nullptr;
  QLineEdit *Rate = nullptr;
  // 上, 下, 左, 右.
  std::array<QLineEdit *, 4> Margins{};
  QCheckBox *HCentre = nullptr;
  QCheckBox *VCentre = nullptr;
  QPushButton *PrinterSetup = nullptr;
  QPushButton *Apply = nullptr;
  QPushButton *CloseButton = nullptr;

  // "应用": false, changing nothing, after the message when the margins
  // leave no printable area.
  bool ApplyToView();

private:
  void UpdateRules();

  Tprintview &view_;
};
void ShowPrintSetup(Tprintview &view);

// Opens the print view modally on the sheet and stores the settings back;
// false when it could not start (the message shown).
bool ShowPrintPreview(surface::TSheetSurface &sheet);

} // namespace designer::editor
