/*
 * Shows a sheet before printing, in two modal windows that work on one shared layout and one set
 * of cut lines. The outer view draws the whole sheet with cut lines that can be dragged. Once
 * shown, it hides itself and runs the page view, which draws one page at a time and either hands
 * back for re-splitting or closes both. The setup dialog edits a copy of the settings and writes
 * it into the outer view's layout, after which Recompute lays the sheet out and paginates it.
 * Settings reach the report's print option only when the preview has ended.
 */
#include "designer/editor/print_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/dialog_parts.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"

namespace designer::editor {

using gbk::FromQString;
using gbk::ToQString;

namespace {

QComboBox *RateList(QWidget *parent) {
  auto *box = new QComboBox(parent);
  // The whole percentage is kept as item data, so SelectRate can find an entry by number and the
  // change handlers can divide it by 100.
  for (const int rate : PreviewRates)
    box->addItem(ToQString(rtl::IntToStr(rate) + "%"), rate);
  return box;
}

// The entry that reads the rate × 100 and "%", none when there is none.
void SelectRate(QComboBox *box, double rate) {
  // Signals are blocked because the boxes' change handlers set the preview rate and refresh, which
  // leads back here. A rate without an entry gives index -1, whose empty data would otherwise be
  // read back as a rate of 0.
  const QSignalBlocker quiet(box);
  box->setCurrentIndex(box->findData(surface::Nearest(rate * 100)));
}

void PrintError(const std::string &text) {
  common::ShowDesignerBox(text, surface::PrintCaption, common::BoxError);
}

} // namespace

// ---- TViewForm ----

TViewForm::TViewForm(Tprintview &view, QWidget *parent) : QAbstractScrollArea(parent), view_(view) {
  viewport()->setAutoFillBackground(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, Qt::white);
  viewport()->setPalette(palette);
  viewport()->setMouseTracking(true);
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
}

void TViewForm::SetExtent(int width, int height) {
  // Scrolling covers only what does not fit: a width of 1200 in a 900 pixel viewport gives 0 to
  // 300, and a smaller sheet gives 0 to 0.
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
  viewport()->update();
}

void TViewForm::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  PaintLayout(painter, view_.Sheet(), view_.Cuts(), view_.Layout());
  if (dragging_) {
    // line_ is in viewport pixels, so the scroll offset is dropped before the dashed line is drawn
    // across the full viewport.
    painter.resetTransform();
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    if (hit_.Row)
      painter.drawLine(0, line_.y(), viewport()->width(), line_.y());
    else
      painter.drawLine(line_.x(), 0, line_.x(), viewport()->height());
  }
}

// Starts dragging a cut line. Only printing by scale allows it, and a press during a running drag
// is ignored so that pressed_ keeps its starting point.
void TViewForm::mousePressEvent(QMouseEvent *event) {
  const TSheetLayout &layout = view_.Layout();
  if (event->button() != Qt::LeftButton || dragging_ || layout.Settings.Mode != model::pmByScale)
    return;
  const double preview = layout.Settings.PreviewRate;
  const QPoint at = event->position().toPoint();
  // Undoes scroll and preview scaling to get layout coordinates: a click at 100 with the scroll
  // bar at 50 and a preview rate of 0.5 gives 300.
  const int x = surface::Nearest((at.x() + horizontalScrollBar()->value()) / preview);
  const int y = surface::Nearest((at.y() + verticalScrollBar()->value()) / preview);
  if (!surface::HitCutLine(view_.Cuts(), x, y, hit_))
    return;
  dragging_ = true;
  pressed_ = line_ = at;
  viewport()->setCursor(hit_.Row ? Qt::SplitVCursor : Qt::SplitHCursor);
  viewport()->update();
}

// Moves only the dashed line; the cut itself stays where it is until the button is released.
void TViewForm::mouseMoveEvent(QMouseEvent *event) {
  if (!dragging_)
    return;
  line_ = event->position().toPoint();
  viewport()->update();
}

// Ends the drag by handing the distance moved to MoveCutLine, together with the grid lines at the
// print rate, then refreshes because the page count may have changed.
void TViewForm::mouseReleaseEvent(QMouseEvent *event) {
  if (!dragging_)
    return;
  dragging_ = false;
  const QPoint at = event->position().toPoint();
  // Only movement across the line counts: vertical for a row cut, horizontal for a column cut. The
  // distance is in preview pixels, which is why the preview rate is passed along.
  const int pixels = hit_.Row ? at.y() - pressed_.y() : at.x() - pressed_.x();
  const model::TRPdatagrid &grid = view_.Sheet().Sheet().Grid();
  std::vector<int> sizes;
  const bool rows = hit_.Row;
  const int count = rows ? grid.Rows() : grid.Cols();
  // Grid rows and columns are numbered from 1, while the vector starts at 0.
  for (int i = 1; i <= count; ++i)
    sizes.push_back(rows ? grid.RowHeight(i) : grid.ColWidth(i));
  const int offset = rows ? grid.Origin().Y : grid.Origin().X;
  const TSheetLayout &layout = view_.Layout();
  surface::MoveCutLine(view_.Cuts(), hit_, pixels, layout.Settings.PreviewRate,
                       surface::GridLinesAtRate(offset, sizes, layout.Settings.PrintRate),
                       layout.Geometry);
  viewport()->unsetCursor();
  view_.Refresh();
}

// ---- Tprintview ----

Tprintview::Tprintview(surface::TSheetSurface &sheet, QWidget *parent)
    : QDialog(parent), sheet_(sheet) {
  setWindowTitle(ToQString("打印预览"));
  taskmodel::TPrintOption &option = sheet_.Report().PrintOption;
  // The view works on its own copy of the report's options; StoreOptions writes them back.
  layout_.Settings = SettingsOf(option);
  repaginate_ = CaptionButton("重新分页", this);
  rates_ = RateList(this);
  count_ = new QLabel(this);
  auto *tools = new QHBoxLayout;
  tools->addWidget(repaginate_);
  tools->addWidget(new QLabel(ToQString("预览比例："), this));
  tools->addWidget(rates_);
  tools->addWidget(count_);
  for (const char *step : {"<<", "<", ">", ">>"}) {
    // One print area: the navigator has nowhere to go.
    QPushButton *button = CaptionButton(step, this);
    button->setEnabled(false);
    tools->addWidget(button);
  }
  QPushButton *setup = CaptionButton("打印设置", this);
  QPushButton *print = CaptionButton("打印", this);
  QPushButton *close = CaptionButton("关闭", this);
  tools->addWidget(setup);
  tools->addWidget(print);
  tools->addWidget(close);
  tools->addStretch();
  surface_ = new TViewForm(*this, this);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(surface_, 1);
  resize(900, 640);

  connect(repaginate_, &QPushButton::clicked, this, [this] { Repaginate(); });
  connect(rates_, &QComboBox::currentIndexChanged, this,
          [this] { SetPreviewRate(rates_->currentData().toInt() / 100.0); });
  connect(setup, &QPushButton::clicked, this, [this] { ShowPrintSetup(*this); });
  connect(print, &QPushButton::clicked, this, [this] { PrintAll(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Must come last: Recompute ends in Refresh, which uses the label, the rate box, the button and
  // the drawing surface created above.
  valid_ = Recompute();
}

Tprintview::~Tprintview() = default;

// Lays the sheet out again from layout_.Settings. On failure it shows the message and leaves the
// former extents and geometry in place. It does not touch valid_; the constructor and
// PrinterChanged store the result there.
bool Tprintview::Recompute() {
  QPrinter &printer = DesignerPrinter();
  // The orientation has to be set before MetricsOf reads the printer, since turning the page swaps
  // its width and height.
  printer.setPageOrientation(layout_.Settings.Landscape ? QPageLayout::Landscape
                                                        : QPageLayout::Portrait);
  // Filled separately so that a failed layout cannot leave layout_ half changed.
  TSheetLayout next;
  if (!LayoutSheet(sheet_, layout_.Settings, MetricsOf(printer), next, error_)) {
    PrintError(error_);
    return false;
  }
  layout_ = next;
  const int mode = layout_.Settings.Mode;
  pageCount_ = surface::PageCount(mode, Cuts(), layout_.Width, layout_.Height,
                                  layout_.Settings.PrintRate, layout_.Geometry, pageCount_);
  extent_ = surface::LayoutExtent(mode, layout_.Width, layout_.Height, layout_.Settings.PrintRate,
                                  layout_.Geometry, extent_);
  // Existing cuts, including those moved by hand, survive a new layout. Callers that want fresh
  // ones must clear the cuts first. Refresh then counts the pages again, as the cuts may just have
  // been made.
  if (!Cuts().Computed && mode != model::pmFitPaper)
    surface::Paginate(Cuts(), layout_.Width, layout_.Height, layout_.Settings.PrintRate,
                      layout_.Geometry);
  Refresh();
  return true;
}

// Brings the controls and scroll ranges in line with the current layout and cuts without laying
// the sheet out again. It is enough after a change of cuts or preview rate.
void Tprintview::Refresh() {
  const TPrintSettings &s = layout_.Settings;
  pageCount_ = surface::PageCount(s.Mode, Cuts(), layout_.Width, layout_.Height, s.PrintRate,
                                  layout_.Geometry, pageCount_);
  count_->setText(ToQString("共" + rtl::IntToStr(pageCount_) + "页"));
  repaginate_->setEnabled(s.Mode == model::pmByScale);
  SelectRate(rates_, s.PreviewRate);
  surface_->SetExtent(surface::Nearest(extent_.X * s.PreviewRate),
                      surface::Nearest(extent_.Y * s.PreviewRate));
}

void Tprintview::SetMode(int mode) {
  layout_.Settings.Mode = mode;
  if (mode == model::pmFitPaper)
    layout_.Settings.PrintRate = 1.0;
  Recompute();
}

void Tprintview::SetPrintRate(double rate) {
  // Cuts made for the old rate would otherwise count as computed, and Recompute would keep them.
  Cuts().Clear();
  layout_.Settings.PrintRate = rate;
  Recompute();
}

void Tprintview::SetPreviewRate(double rate) {
  layout_.Settings.PreviewRate = rate;
  Refresh();
}

// Throws away cuts moved by hand and paginates afresh. The layout itself does not depend on the
// cuts, so it is not redone.
void Tprintview::Repaginate() {
  Cuts().Clear();
  surface::Paginate(Cuts(), layout_.Width, layout_.Height, layout_.Settings.PrintRate,
                    layout_.Geometry);
  Refresh();
}

bool Tprintview::PrinterChanged() {
  // Takes over the orientation chosen in the printer's dialog. This must precede Recompute, which
  // sets the printer from these settings and would turn the page back.
  layout_.Settings.Landscape =
      DesignerPrinter().pageLayout().orientation() == QPageLayout::Landscape;
  if (Cuts().Computed)
    Cuts().Clear();
  valid_ = Recompute();
  // An open page view has its own page count and paper size, which Setup derives again from the
  // new layout.
  if (valid_ && pageView_)
    pageView_->Setup();
  return valid_;
}

void Tprintview::StoreOptions() {
  StoreSettings(layout_.Settings, sheet_.Report().PrintOption);
}

bool Tprintview::PrintAll() {
  std::string error;
  // The page range is passed as 0, 0 here, while PrintPage passes a page number counted from 1 as
  // both ends.
  if (PrintSheetPages(DesignerPrinter(), sheet_, Cuts(), layout_, 0, 0, error))
    return true;
  PrintError(error);
  return false;
}

// Runs the page view in place of this window. Afterwards a request to re-split brings this window
// back; any other way of closing ends the whole preview.
void Tprintview::OpenPageView() {
  // Cleared first, so neither a timer still pending nor the later show() opens the page view a
  // second time.
  firstActivation_ = false;
  TMyViewForm page(*this);
  // The page view lives on this stack frame, so the pointer is valid only while the dialog runs
  // and is reset right after it.
  pageView_ = &page;
  page.Setup();
  hide();
  ::common::widgets::RunDialog(page);
  pageView_ = nullptr;
  LastPage = page.Page();
  if (page.Resplit()) {
    show();
    Refresh();
    return;
  }
  // Calls the base class directly, because this class's own reject would open the page view again.
  closeAllowed_ = true;
  QDialog::reject();
}

void Tprintview::reject() {
  // The clerk leaves the print view from the page view only.
  if (!closeAllowed_) {
    OpenPageView();
    return;
  }
  QDialog::reject();
}

void Tprintview::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // The zero timer waits until showing has finished, as OpenPageView hides this very window. The
  // flag is tested again when the timer fires, since a reject in between may already have opened
  // the page view.
  if (firstActivation_)
    QTimer::singleShot(0, this, [this] {
      if (firstActivation_)
        OpenPageView();
    });
}

// ---- TMyViewForm ----

class TPaperBox : public QWidget {
public:
  TPaperBox(TMyViewForm &form, Tprintview &view, QWidget *parent)
      : QWidget(parent), form_(form), view_(view) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const TSheetLayout &layout = view_.Layout();
    // Layout, cuts and page are read at each paint, so an update() is enough to show a change. The
    // page index counts from 0 here.
    PaintPage(painter, view_.Sheet(), view_.Cuts(), layout, form_.Page(),
              layout.Settings.PreviewRate, 1, 1);
  }

private:
  TMyViewForm &form_;
  Tprintview &view_;
};

// Only builds and connects the controls. The page count and paper size are not set until Setup
// runs, so the caller has to call it before showing the dialog.
TMyViewForm::TMyViewForm(Tprintview &view, QWidget *parent) : QDialog(parent), view_(view) {
  setWindowTitle(ToQString("分页预览"));
  First = CaptionButton("<<", this);
  Back = CaptionButton("<", this);
  Next = CaptionButton(">", this);
  Last = CaptionButton(">>", this);
  Rates = RateList(this);
  CountLabel = new QLabel(this);
  PageLabel = new QLabel(this);
  PrintButton = CaptionButton("打印", this);
  ResplitButton = CaptionButton("重新分割", this);
  SetupButton = CaptionButton("打印设置", this);
  auto *tools = new QHBoxLayout;
  for (QWidget *w : {static_cast<QWidget *>(First), static_cast<QWidget *>(Back),
                     static_cast<QWidget *>(Next), static_cast<QWidget *>(Last)})
    tools->addWidget(w);
  tools->addWidget(new QLabel(ToQString("预览比例"), this));
  tools->addWidget(Rates);
  tools->addWidget(CountLabel);
  tools->addWidget(PageLabel);
  tools->addWidget(PrintButton);
  tools->addWidget(ResplitButton);
  tools->addWidget(SetupButton);
  tools->addStretch();
  auto *scroll = new QScrollArea(this);
  scroll->setBackgroundRole(QPalette::Dark);
  scroll->setAlignment(Qt::AlignCenter);
  scroll->verticalScrollBar()->setSingleStep(38);
  paper_ = new TPaperBox(*this, view_, scroll);
  scroll->setWidget(paper_);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(scroll, 1);
  resize(900, 680);

  connect(First, &QPushButton::clicked, this, [this] { ShowPage(0); });
  connect(Back, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(Next, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
  connect(Last, &QPushButton::clicked, this, [this] { ShowPage(count_ - 1); });
  connect(Rates, &QComboBox::currentIndexChanged, this, [this] {
    // The preview rate belongs to the outer view, so both windows share one zoom. Setup then
    // resizes the paper to it.
    view_.SetPreviewRate(Rates->currentData().toInt() / 100.0);
    Setup();
  });
  connect(PrintButton, &QPushButton::clicked, this, [this] { PrintPage(); });
  connect(ResplitButton, &QPushButton::clicked, this, [this] {
    // Set before accept, as OpenPageView asks for it once the dialog has returned.
    resplit_ = true;
    accept();
  });
  connect(SetupButton, &QPushButton::clicked, this, [this] {
    ShowPrintSetup(view_);
    Setup();
  });
}

QWidget *TMyViewForm::Paper() const {
  return paper_;
}

void TMyViewForm::Setup() {
  const TSheetLayout &layout = view_.Layout();
  const TPrintSettings &s = layout.Settings;
  SelectRate(Rates, s.PreviewRate);
  count_ = surface::PreviewPageCount(s.Mode, view_.Cuts(), layout.Height, s.PrintRate);
  CountLabel->setText(ToQString("共" + rtl::IntToStr(count_) + "页"));
  const surface::TPrintGeometry &g = layout.Geometry;
  // The paper is the printable area plus the margins, scaled: 700 wide with margins of 50 and 50
  // at a rate of 0.75 gives 600 pixels.
  paper_->resize(
      surface::Nearest((g.PrintableWidth + g.MarginPx.Left + g.MarginPx.Right) * s.PreviewRate),
      surface::Nearest((g.PrintableHeight + g.MarginPx.Top + g.MarginPx.Bottom) * s.PreviewRate));
  // Returns to the remembered page, or to the last one if there are now fewer: remembered index 5
  // with 3 pages gives index 2.
  ShowPage(std::min(view_.LastPage, count_ - 1));
}

void TMyViewForm::ShowPage(int page) {
  // The navigation buttons pass page_ - 1 or page_ + 1 unchecked and rely on this limit. The inner
  // max keeps the upper bound at 0 when there are no pages, because std::clamp is undefined for a
  // reversed range.
  page_ = std::clamp(page, 0, std::max(0, count_ - 1));
  PageLabel->setText(ToQString("第" + rtl::IntToStr(page_ + 1) + "页"));
  UpdateButtons();
  paper_->update();
}

void TMyViewForm::UpdateButtons() {
  // A sheet fitted to the paper is a single page, so there is nothing to navigate; PrintPage uses
  // page 1 for it likewise.
  const bool fitted = view_.Layout().Settings.Mode == model::pmFitPaper;
  First->setEnabled(page_ > 0 && !fitted);
  Back->setEnabled(page_ > 0 && !fitted);
  Next->setEnabled(page_ < count_ - 1 && !fitted);
  Last->setEnabled(page_ < count_ - 1 && !fitted);
}

bool TMyViewForm::PrintPage() {
  std::string error;
  const bool fitted = view_.Layout().Settings.Mode == model::pmFitPaper;
  const int page = fitted ? 1 : page_ + 1;
  if (PrintSheetPages(DesignerPrinter(), view_.Sheet(), view_.Cuts(), view_.Layout(), page, page,
                      error))
    return true;
  // The user sees a fixed text here; the detail in error is not shown, unlike in PrintAll.
  common::ShowDesignerBox(surface::PagePrintFailedText, surface::PrintCaption, common::BoxError);
  return false;
}

// Both accept and reject pass through done, so the current page is remembered however the dialog
// closes.
void TMyViewForm::done(int result) {
  view_.LastPage = page_;
  QDialog::done(result);
}

// ---- TFMPrnSet ----

TFMPrnSet::TFMPrnSet(Tprintview &view, QWidget *parent) : QDialog(parent), view_(view) {
  setWindowTitle(ToQString("打印设置"));
  const TPrintSettings &s = view_.Layout().Settings;
  Mode = new QComboBox(this);
  for (const char *mode : {"按比例打印", "自适应纸张大小", "撑满版心"})
    Mode->addItem(ToQString(mode));
  // The list index is used directly as the print mode, so the order of the entries must match the
  // mode values. A stored mode outside 0 to 2 is brought to the nearest entry.
  Mode->setCurrentIndex(std::clamp(s.Mode, 0, 2));
  Rate = new QLineEdit(ToQString(rtl::IntToStr(surface::Nearest(s.PrintRate * 100))), this);
  auto *top = new QGridLayout;
  top->addWidget(new QLabel(ToQString("打印方式："), this), 0, 0);
  top->addWidget(Mode, 0, 1, 1, 2);
  top->addWidget(new QLabel(ToQString("打印比例："), this), 1, 0);
  top->addWidget(Rate, 1, 1);
  top->addWidget(new QLabel(ToQString("％"), this), 1, 2);
  auto *group = new QGroupBox(ToQString("边距设置"), this);
  auto *grid = new QGridLayout(group);
  const std::array<const char *, 4> names = {"上边距", "下边距", "左边距", "右边距"};
  // The boxes run top, bottom, left, right, which is not the left, top, right, bottom order of the
  // margins rectangle; ApplyToView maps them back by index.
  const std::array<int, 4> values = {s.MarginsMm.Top, s.MarginsMm.Bottom, s.MarginsMm.Left,
                                     s.MarginsMm.Right};
  for (std::size_t i = 0; i < 4; ++i) {
    const int row = static_cast<int>(i);
    Margins[i] = new QLineEdit(ToQString(rtl::IntToStr(values[i])), group);
    Margins[i]->setValidator(nullptr);
    grid->addWidget(new QLabel(ToQString(names[i]), group), row, 0);
    grid->addWidget(Margins[i], row, 1);
    grid->addWidget(new QLabel(ToQString("(毫米)"), group), row, 2);
    QLineEdit *box = Margins[i];
    // Each box keeps its own last accepted value in the mutable capture, and its text is rewritten
    // so that it shows the value actually taken.
    connect(box, &QLineEdit::editingFinished, this, [box, last = values[i]]() mutable {
      last = surface::MarginOfText(FromQString(box->text()), last);
      box->setText(ToQString(rtl::IntToStr(last)));
    });
  }
  grid->addWidget(new QLabel(ToQString("对齐方式"), group), 4, 0);
  HCentre = new QCheckBox(ToQString("水平居中"), group);
  VCentre = new QCheckBox(ToQString("垂直居中"), group);
  HCentre->setChecked(s.HCentre);
  VCentre->setChecked(s.VCentre);
  grid->addWidget(HCentre, 4, 1);
  grid->addWidget(VCentre, 4, 2);
  PrinterSetup = CaptionButton("打印机设置", this);
  // Enabled as the view's print button is: while the view has a layout.
  PrinterSetup->setEnabled(view_.Valid());
  Apply = CaptionButton("应用", this);
  CloseButton = CaptionButton("关闭", this);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(PrinterSetup);
  buttons->addStretch();
  buttons->addWidget(Apply);
  buttons->addWidget(CloseButton);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(group);
  layout->addLayout(buttons);
  connect(Mode, &QComboBox::currentIndexChanged, this, [this] { UpdateRules(); });
  connect(Rate, &QLineEdit::textChanged, this, [this] { UpdateRules(); });
  connect(Apply, &QPushButton::clicked, this, [this] { ApplyToView(); });
  connect(PrinterSetup, &QPushButton::clicked, this, [this] {
    QPageSetupDialog dialog(&DesignerPrinter(), this);
    if (::common::widgets::RunDialog(dialog) == QDialog::Accepted)
      view_.PrinterChanged();
  });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  UpdateRules();
}

void TFMPrnSet::UpdateRules() {
  Rate->setEnabled(Mode->currentIndex() == model::pmByScale);
  // The rate text is checked in every mode, even where the box is disabled, because ApplyToView
  // parses it regardless.
  Apply->setEnabled(surface::PrintRateAccepted(FromQString(Rate->text())));
}

// Applies the dialog's values to the outer view and an open page view, and leaves the dialog open.
// It works on a copy, so a refusal changes nothing.
bool TFMPrnSet::ApplyToView() {
  TPrintSettings next = view_.Layout().Settings;
  auto margin = [this](std::size_t i, int last) {
    return surface::MarginOfText(FromQString(Margins[i]->text()), last);
  };
  // Indices follow the box order: 2 is left, 0 top, 3 right and 1 bottom. The present margin goes
  // along as the last value.
  next.MarginsMm = {margin(2, next.MarginsMm.Left), margin(0, next.MarginsMm.Top),
                    margin(3, next.MarginsMm.Right), margin(1, next.MarginsMm.Bottom)};
  // Margins that leave no paper are refused before anything changes.
  TSheetLayout trial;
  std::string error;
  if (!LayoutSheet(view_.Sheet(), next, MetricsOf(DesignerPrinter()), trial, error)) {
    common::ShowDesignerBox(error, surface::PrintCaption, common::BoxError);
    return false;
  }
  // The rate is typed as a whole percentage, so 85 becomes 0.85. Apply is enabled only while
  // PrintRateAccepted agrees with the text.
  int rate = 0;
  rtl::TryStrToInt(FromQString(Rate->text()), rate);
  next.PrintRate = rate / 100.0;
  next.Mode = Mode->currentIndex();
  if (next.Mode == model::pmFitPaper)
    next.PrintRate = 1.0;
  next.HCentre = HCentre->isChecked();
  next.VCentre = VCentre->isChecked();
  view_.Layout().Settings = next;
  // Cuts moved by hand give way to a fresh pagination.
  view_.Cuts().Clear();
  view_.Recompute();
  if (TMyViewForm *page = view_.PageView())
    page->Setup();
  return true;
}

void ShowPrintSetup(Tprintview &view) {
  TFMPrnSet dialog(view);
  ::common::widgets::RunDialog(dialog);
}

// Returns false without showing a window when the first layout fails; the constructor has already
// displayed the message by then.
bool ShowPrintPreview(surface::TSheetSurface &sheet) {
  Tprintview view(sheet);
  if (!view.Valid())
    return false;
  view.setWindowState(Qt::WindowMaximized);
  ::common::widgets::RunDialog(view);
  // Settings are stored however the preview was closed. The sheet is then marked modified without
  // comparing old and new values.
  view.StoreOptions();
  sheet.SetModified(true);
  return true;
}

} // namespace designer::editor
