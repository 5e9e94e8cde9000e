/*
 * Lets the user set how a report is printed and look at its pages first. The setup dialog loads
 * the report's print options into a rules object, shows them in its boxes, and on apply reads the
 * boxes back, writes the options and has an open preview laid out again. The preview paints from
 * one layout description, which is made anew when the report, page or zoom changes or the setup is
 * applied. A flag mutes the preview's lists while code sets them, since their change signals write
 * to the report or rebuild the page.
 */
#include "sheet/print/print_setup.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/print/page_canvas.h"
#include "sheet/print/print_select.h"
#include "sheet/print/printer_list.h"
#include "taskmodel/reports/report_links.h"

namespace sheet {

namespace {

// Upper limit for a margin; LeaveMargin cuts a higher number down to it instead of refusing it.
constexpr int kMaxMargin = 32767;
// Runs in step with kZoomTexts, whose extra last text has no percentage here because the fit is
// computed from the page and the view. ItemOfRate and ItemPercent need entry i of both tables to
// mean the same zoom.
constexpr int kZoomPercents[] = {25, 50, 75, 100, 150, 200};
const char *const kZoomTexts[] = {"25%", "50%", "75%", "100%", "150%", "200%", "自适应"};
// The position is the print mode: 0 prints at the given rate, 1 sets AutoFit, 2 sets FillScreen. A
// new order here would need the same change in Load, ChoosePrintMode and SaveOptionsTo.
const char *const kModeTexts[] = {"按比例打印", "自适应纸张大小", "撑满版心"};
const char *const kHeadTexts[] = {"首页表头，末页表尾", "每页带表头表尾"};
// The position is saved in the report as SumOnPerPageByte, so moving an entry would change what
// stored reports mean.
const char *const kSumTexts[] = {"末页带总计，其他页纯数据", "末页带总计，其他页带小计",
                                 "每页带合计"};

QString SetupQ(const std::string &gbk) {
  return gbk::ToQString(gbk);
}

std::string SetupG(const QString &text) {
  return gbk::FromQString(text);
}

// Both limits are included, and a text that is no integer counts as out of range, so callers need
// no check of their own.
bool IntIn(const std::string &text, int low, int high) {
  int value = 0;
  return rtl::TryStrToInt(text, value) && value >= low && value <= high;
}

// Never raises: a text that is no number gives 0. SaveOptionsTo depends on this for the
// conversions it makes after it has begun to write.
int IntOrZero(const std::string &text) {
  return rtl::StrToIntDef(rtl::Trim(text), 0);
}

QSpinBox *SetupSpin(int low, int high) {
  auto *spin = new QSpinBox;
  spin->setRange(low, high);
  return spin;
}

// The box is made without a parent; the layout it is added to gives it one, and that parent then
// deletes it.
QComboBox *ComboOf(const char *const *texts, int count) {
  auto *combo = new QComboBox;
  for (int i = 0; i < count; ++i)
    combo->addItem(SetupQ(texts[i]));
  return combo;
}

} // namespace

// The name comes from the application's printer list, while paper and orientation come from the
// given printer, so the two have to be kept on the same printer by the caller.
TPrinterSettings SettingsOf(const QPrinter &printer) {
  TPrinterSettings settings;
  settings.Name = TPrinterList::Application().CurrentPrinterName();
  settings.PaperCode = GetPaperSize(printer);
  GetPaperDimensions(printer, settings.PaperWidth, settings.PaperLength);
  settings.Landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
  return settings;
}

// Takes a copy of the options as texts, so that half-typed values can live in the rules without
// touching the report. The print mode is the exception, see the call of ChoosePrintMode below.
void TPrintSetupRules::Load(taskmodel::TReport &report) {
  const taskmodel::TPrintOption &options = report.PrintOption;
  planar_ = report.IsPlanar();
  std::vector<taskmodel::TMainCell *> links;
  taskmodel::LinkCellsOf(report, links);
  linked_ = !links.empty();
  sumRow_ = report.HasPlanarSumRow();
  Paging = options.MultiPage ? 1 : 0;
  // Same order as the enum mTop, mBottom, mLeft, mRight, which also indexes the dialog's margin
  // boxes.
  Margins = {options.Margins.Top, options.Margins.Bottom, options.Margins.Left,
             options.Margins.Right};
  for (std::size_t i = 0; i < Margins.size(); ++i)
    MarginTexts[i] = std::to_string(Margins[i]);
  RateText = std::to_string(options.PrintRate);
  VCenter = options.VCenter;
  HCenter = options.HCenter;
  FloatRowsText = std::to_string(options.FloatRows);
  FloatColsText = std::to_string(options.FloatCols);
  FixRowsText = std::to_string(options.FixedRows);
  FixColsText = std::to_string(options.FixedCols);
  // FillScreen wins when both flags are set. The call also writes the flags back, so a report that
  // had both set has AutoFit cleared merely by loading it.
  ChoosePrintMode(report, options.FillScreen ? 2 : options.AutoFit ? 1 : 0);
  RowsText = std::to_string(options.RowsPerPage);
  HeadMode = options.AlwaysHead ? 1 : 0;
  SumMode = sheet::model::SumModeOf(options);
  PageNumberText = PageNumberTemplate;
}

void TPrintSetupRules::ChoosePrintMode(taskmodel::TReport &report, int item) {
  PrintMode = item;
  report.PrintOption.AutoFit = item == 1;
  report.PrintOption.FillScreen = item == 2;
}

void TPrintSetupRules::LeaveMargin(int box) {
  const auto i = static_cast<std::size_t>(box);
  int value = 0;
  // A blank or unusable text leaves Margins as it was, and the line after puts that value back in
  // the text. With 20 in force, "" turns into "20" again, while "40000" becomes "32767".
  if (rtl::TryStrToInt(MarginTexts[i], value) && value >= 0)
    Margins[i] = std::min(value, kMaxMargin);
  MarginTexts[i] = std::to_string(Margins[i]);
}

// The empty text passes so that the box can be cleared before a new number is typed; ApplyEnabled
// judges the finished value.
bool TPrintSetupRules::AcceptsRowsText(const std::string &text) {
  int value = 0;
  return text.empty() || (rtl::TryStrToInt(text, value) && value < 251);
}

// Rows per page count only for a planar report and the slice counts only while paging is on, so a
// value in a group that does not apply cannot block the button. A rate of 10 is refused, 11 and
// 300 are accepted.
bool TPrintSetupRules::ApplyEnabled() const {
  if (!IntIn(RateText, 11, 300))
    return false;
  if (planar_ && !IntIn(RowsText, 0, 1000))
    return false;
  if (SliceBoxesEnabled() && !(IntIn(FloatRowsText, 1, 1000) && IntIn(FloatColsText, 1, 1000) &&
                               IntIn(FixRowsText, 0, 1000) && IntIn(FixColsText, 0, 1000)))
    return false;
  return true;
}

void TPrintSetupRules::SaveOptionsTo(taskmodel::TReport &report,
                                     const TPrinterSettings &printer) const {
  // Every conversion that can fail is made before anything is written.
  const int floatRows = rtl::StrToInt(FloatRowsText);
  const int floatCols = rtl::StrToInt(FloatColsText);
  const int fixRows = rtl::StrToInt(FixRowsText);
  const int fixCols = rtl::StrToInt(FixColsText);

  taskmodel::TPrintOption &options = report.PrintOption;
  // The report's margins are built left, top, right, bottom here, unlike the box order of the
  // rules; the enum names keep the two from being mixed up.
  options.Margins = {Margins[mLeft], Margins[mTop], Margins[mRight], Margins[mBottom]};
  options.VCenter = VCenter;
  options.HCenter = HCenter;
  options.AutoFit = PrintMode == 1;
  options.FillScreen = PrintMode == 2;
  options.Landscape = printer.Landscape;
  report.DefinitionChanged = true;
  options.FloatRows = floatRows;
  options.FloatCols = floatCols;
  options.FixedRows = fixRows;
  options.FixedCols = fixCols;
  options.MultiPage = Paging != 0;
  options.PageType = printer.PaperCode;
  options.PageWidth = printer.PaperWidth;
  options.PageHeight = printer.PaperLength;
  options.PrinterName = printer.Name;
  // With a fitting mode the report keeps its earlier rate, which is there again when the user goes
  // back to printing by rate.
  if (PrintMode == 0)
    options.PrintRate = IntOrZero(RateText);
  if (planar_) {
    options.RowsPerPage = IntOrZero(RowsText);
    options.AlwaysHead = HeadMode == 1;
    // Both fields come from the one mode and have to agree: mode 0 stores 0 and false, mode 2
    // stores 2 and true.
    options.SumOnPerPageByte = static_cast<std::uint8_t>(SumMode);
    options.SumOnPerPage = SumMode != 0;
  }
}

const char *TPreviewZoom::ItemText(int item) {
  return kZoomTexts[std::clamp(item, 0, kItems - 1)];
}

// Keeps 20 units of the box's width and 30 of its height free, then takes the tighter direction. A
// box of 800 by 600 and a page of 1000 by 1400 give 78 and 41, so the fit is 41. A page without
// size gives 100, which also avoids dividing by zero.
int TPreviewZoom::FitPercent(int boxWidth, int boxHeight, int pageWidth, int pageHeight) {
  if (pageWidth <= 0 || pageHeight <= 0)
    return 100;
  return std::min(static_cast<int>(std::lround((boxWidth * 100.0 - 2000) / pageWidth)),
                  static_cast<int>(std::lround((boxHeight * 100.0 - 3000) / pageHeight)));
}

// A rate of 100 gives item 3; 80 is in no entry and gives the fit item, so that item also stands
// for odd rates.
int TPreviewZoom::ItemOfRate(int rate) {
  for (int i = 0; i < kFitItem; ++i)
    if (kZoomPercents[i] == rate)
      return i;
  return kFitItem;
}

int TPreviewZoom::ItemPercent(int item, int fit) {
  return item >= 0 && item < kFitItem ? kZoomPercents[item] : fit;
}

// Looks for the nearest percentage above the current one for the left button, below it for the
// others. With a fit of 41 and 100 in force, left picks 150 (item 4) and right picks 75 (item 2).
// The list is not sorted once the fit is counted in, hence the search through all items.
int TPreviewZoom::ClickedItem(int current, int currentPercent, int fit, bool leftButton) {
  int chosen = -1;
  for (int i = 0; i < kItems; ++i) {
    const int p = ItemPercent(i, fit);
    // The strict comparison keeps the earlier item on a tie, so a fit of exactly 100 does not
    // displace the "100%" entry.
    if (leftButton ? p > currentPercent && (chosen < 0 || p < ItemPercent(chosen, fit))
                   : p < currentPercent && (chosen < 0 || p > ItemPercent(chosen, fit)))
      chosen = i;
  }
  if (chosen >= 0)
    return chosen;
  // Nothing lies further in the wanted direction. Left wraps to the first item, as from 200 with a
  // smaller fit; right also goes there unless it is already the current item.
  if (leftButton || current != 0)
    return 0;
  // Right click on the first item wraps to the largest zoom, which is the fit item when the fit
  // reaches 200 and "200%" otherwise.
  return fit >= kZoomPercents[kFitItem - 1] ? kFitItem : kFitItem - 1;
}

// --- Setup dialog -----------------------------------------------------------------------------

TFMPrnSet::TFMPrnSet(taskmodel::TReport &report, QPrinter &printer, TfmPreview *preview,
                     QWidget *parent)
    : QDialog(parent), report_(report), printer_(printer), preview_(preview) {
  setWindowTitle(SetupQ("打印设置"));
  auto *layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget;
  layout->addWidget(tabs_);
  // The pattern admits the empty text on purpose: QLineEdit emits editingFinished only for
  // acceptable input, and a cleared margin box has to reach LeaveMargin to get its last value
  // back.
  auto *digits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);

  auto *general = new QWidget;
  auto *form = new QFormLayout(general);
  const char *marginLabels[] = {"上边距", "下边距", "左边距", "右边距"};
  for (std::size_t i = 0; i < margins_.size(); ++i) {
    margins_[i] = new QLineEdit;
    margins_[i]->setValidator(digits);
    form->addRow(SetupQ(marginLabels[i]), margins_[i]);
    connect(margins_[i], &QLineEdit::editingFinished, this, [this, i] {
      rules_.MarginTexts[i] = SetupG(margins_[i]->text());
      rules_.LeaveMargin(static_cast<int>(i));
      margins_[i]->setText(SetupQ(rules_.MarginTexts[i]));
    });
  }
  mode_ = ComboOf(kModeTexts, 3);
  form->addRow(SetupQ("打印方式："), mode_);
  rate_ = new QLineEdit;
  rate_->setValidator(digits);
  form->addRow(SetupQ("打印比例："), rate_);
  vcenter_ = new QCheckBox(SetupQ("垂直居中"));
  hcenter_ = new QCheckBox(SetupQ("水平居中"));
  form->addRow(vcenter_);
  form->addRow(hcenter_);
  template_ = new QLineEdit;
  template_->setVisible(false);
  form->addRow(template_);
  tabs_->addTab(general, SetupQ("打印属性"));

  auto *planar = new QWidget;
  auto *planarForm = new QFormLayout(planar);
  rows_ = new QLineEdit;
  planarForm->addRow(SetupQ("每页行数："), rows_);
  head_ = ComboOf(kHeadTexts, 2);
  planarForm->addRow(SetupQ("表头表尾"), head_);
  sum_ = ComboOf(kSumTexts, 3);
  planarForm->addRow(SetupQ("合计和小计"), sum_);
  tabs_->addTab(planar, SetupQ("变长表打印属性"));

  auto *paging = new QWidget;
  auto *pagingForm = new QFormLayout(paging);
  single_ = new QRadioButton(SetupQ("单页打印"));
  multi_ = new QRadioButton(SetupQ("分页打印"));
  pagingForm->addRow(single_);
  pagingForm->addRow(multi_);
  floatRows_ = SetupSpin(1, 100);
  floatCols_ = SetupSpin(1, 100);
  fixRows_ = SetupSpin(0, 100);
  fixCols_ = SetupSpin(0, 100);
  pagingForm->addRow(SetupQ("每页行数："), floatRows_);
  pagingForm->addRow(SetupQ("每页列数："), floatCols_);
  pagingForm->addRow(SetupQ("固定行数："), fixRows_);
  pagingForm->addRow(SetupQ("固定列数："), fixCols_);
  tabs_->addTab(paging, SetupQ("分页设置"));

  auto *buttons = new QHBoxLayout;
  apply_ = new QPushButton(SetupQ("应用"));
  auto *closeButton = new QPushButton(SetupQ("关闭"));
  auto *others = new QPushButton(SetupQ("应用于其他报表"));
  auto *printerSetup = new QPushButton(SetupQ("打印机设置"));
  for (QPushButton *b : {apply_, closeButton, others, printerSetup})
    buttons->addWidget(b);
  layout->addLayout(buttons);

  // Loading: the report's printer first, so that its paper is what the
  // dialog shows.
  ApplyPrinterSettings(printer_, report_.PrintOption);
  // Load and ShowRules run before the signals below are connected, so filling the boxes does not
  // count as a user's choice. ShowRules brings the buttons up to date itself.
  rules_.Load(report_);
  ShowRules();

  connect(mode_, &QComboBox::currentIndexChanged, this, [this](int item) {
    rules_.ChoosePrintMode(report_, item);
    UpdateButtons();
  });
  for (QLineEdit *edit : {rate_, rows_})
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  // textEdited comes from typing only, so the setText that restores the old rows does not call
  // this handler again; it does emit textChanged, which refreshes the buttons.
  connect(rows_, &QLineEdit::textEdited, this, [this](const QString &text) {
    // A key that would make the rows too many or no number is refused.
    if (!TPrintSetupRules::AcceptsRowsText(SetupG(text)))
      rows_->setText(SetupQ(rules_.RowsText));
    rules_.RowsText = SetupG(rows_->text());
  });
  for (QRadioButton *radio : {single_, multi_})
    connect(radio, &QRadioButton::toggled, this, [this] { UpdateButtons(); });
  connect(apply_, &QPushButton::clicked, this, &TFMPrnSet::Apply);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(others, &QPushButton::clicked, this, &TFMPrnSet::ApplyToOthers);
  connect(printerSetup, &QPushButton::clicked, this, [this] {
    QPageSetupDialog dialog(&printer_, this);
    common::widgets::RunDialog(dialog);
  });
}

void TFMPrnSet::ShowRules() {
  tabs_->setTabVisible(1, rules_.ShowsVariableLengthPage());
  tabs_->setTabVisible(2, rules_.ShowsPagingPage());
  sum_->setEnabled(rules_.TotalsEnabled());
  (rules_.Paging ? multi_ : single_)->setChecked(true);
  for (std::size_t i = 0; i < margins_.size(); ++i)
    margins_[i]->setText(SetupQ(rules_.MarginTexts[i]));
  rate_->setText(SetupQ(rules_.RateText));
  vcenter_->setChecked(rules_.VCenter);
  hcenter_->setChecked(rules_.HCenter);
  floatRows_->setValue(rtl::StrToIntDef(rules_.FloatRowsText, 1));
  floatCols_->setValue(rtl::StrToIntDef(rules_.FloatColsText, 1));
  fixRows_->setValue(rtl::StrToIntDef(rules_.FixRowsText, 0));
  fixCols_->setValue(rtl::StrToIntDef(rules_.FixColsText, 0));
  mode_->setCurrentIndex(rules_.PrintMode);
  rows_->setText(SetupQ(rules_.RowsText));
  rows_->setEnabled(rules_.ShowsVariableLengthPage());
  head_->setCurrentIndex(rules_.HeadMode);
  sum_->setCurrentIndex(rules_.SumMode);
  template_->setText(SetupQ(rules_.PageNumberText));
  // Has to stay last: UpdateButtons copies the rate, rows and paging boxes back into the rules,
  // and boxes not yet filled would wipe the loaded values.
  UpdateButtons();
}

// The check boxes, spin boxes and lists for head and totals are not followed as they change, so
// this has to run before any SaveOptionsTo. Margins go through LeaveMargin again because a box may
// still have the focus, its last text not yet taken over.
void TFMPrnSet::ReadBoxes() {
  rules_.Paging = multi_->isChecked() ? 1 : 0;
  for (std::size_t i = 0; i < margins_.size(); ++i) {
    rules_.MarginTexts[i] = SetupG(margins_[i]->text());
    rules_.LeaveMargin(static_cast<int>(i));
    // The box shows the margin in force, a blank one its last value.
    margins_[i]->setText(SetupQ(rules_.MarginTexts[i]));
  }
  rules_.RateText = SetupG(rate_->text());
  rules_.VCenter = vcenter_->isChecked();
  rules_.HCenter = hcenter_->isChecked();
  rules_.FloatRowsText = SetupG(floatRows_->text());
  rules_.FloatColsText = SetupG(floatCols_->text());
  rules_.FixRowsText = SetupG(fixRows_->text());
  rules_.FixColsText = SetupG(fixCols_->text());
  rules_.RowsText = SetupG(rows_->text());
  rules_.HeadMode = head_->currentIndex();
  rules_.SumMode = sum_->currentIndex();
  rules_.PageNumberText = SetupG(template_->text());
}

// Refreshes the rules first, because the enabling tests below ask the rules and not the boxes.
void TFMPrnSet::UpdateButtons() {
  rules_.RateText = SetupG(rate_->text());
  rules_.RowsText = SetupG(rows_->text());
  rules_.Paging = multi_->isChecked() ? 1 : 0;
  rate_->setEnabled(rules_.RateEnabled());
  for (QSpinBox *spin : {floatRows_, floatCols_, fixRows_, fixCols_})
    spin->setEnabled(rules_.SliceBoxesEnabled());
  apply_->setEnabled(rules_.ApplyEnabled());
}

// Without a preview the dialog just changes the report; with one, the page is laid out again from
// the new options.
void TFMPrnSet::Apply() {
  ReadBoxes();
  rules_.SaveOptionsTo(report_, SettingsOf(printer_));
  if (preview_)
    preview_->Rebuild();
}

void TFMPrnSet::ApplyToOthers() {
  std::vector<std::pair<std::string, taskmodel::TReport *>> chosen;
  std::vector<taskmodel::TReport *> reports =
      report_.Task ? report_.Task->TaskReports() : std::vector<taskmodel::TReport *>{};
  if (!SelectReportsInTree(reports, chosen, false, "打印设置"))
    return;
  // The boxes are read only after the choice is confirmed, so cancelling the tree writes no
  // options.
  ReadBoxes();
  const TPrinterSettings printer = SettingsOf(printer_);
  bool edited = false;
  for (const auto &entry : chosen) {
    rules_.SaveOptionsTo(*entry.second, printer);
    // The preview shows the dialog's own report, so it needs rebuilding only if that one was among
    // those chosen.
    edited = edited || entry.second == &report_;
  }
  if (edited && preview_)
    preview_->Rebuild();
}

void ShowPrintSetup(taskmodel::TReport &report, sheet::model::IPrintTask &task,
                    TfmPreview *preview) {
  (void)task;
  // Declared before the dialog, which keeps a reference to it, so that it outlives the dialog.
  // When a preview is open its own printer is used instead.
  QPrinter own(QPrinter::HighResolution);
  // Qt can write PDF without an installed printer, so the paper can still be measured when there
  // is none.
  if (TPrinterList::Application().CurrentPrinterName().empty())
    own.setOutputFormat(QPrinter::PdfFormat);
  TFMPrnSet dialog(report, preview ? preview->Printer() : own, preview, preview);
  common::widgets::RunDialog(dialog);
}

// --- Preview ----------------------------------------------------------------------------------

class TPreviewPanel : public QWidget {
public:
  explicit TPreviewPanel(TfmPreview &owner) : owner_(owner) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    owner_.PaintPage(painter);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    // Acts on release and passes on just whether it was the left button; every other button zooms
    // out.
    owner_.ClickPage(event->button() == Qt::LeftButton);
  }

private:
  TfmPreview &owner_;
};

TfmPreview::TfmPreview(taskmodel::TReport &report, sheet::model::IPrintTask &task, QWidget *parent)
    : QDialog(parent), report_(&report), task_(task), printer_(QPrinter::HighResolution) {
  setWindowTitle(SetupQ("打印预览"));
  setWindowState(Qt::WindowMaximized);
  if (TPrinterList::Application().CurrentPrinterName().empty())
    printer_.setOutputFormat(QPrinter::PdfFormat);
  auto *layout = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  // The caption doubles as the key by which Button() finds the widget later, leading spaces
  // included.
  auto addButton = [&](const char *text) {
    auto *button = new QPushButton(SetupQ(text));
    bar->addWidget(button);
    buttons_.push_back(button);
    return button;
  };
  QPushButton *print = addButton("  打印");
  auto *menu = new QMenu(this);
  // page_ counts from 0 and PrintRange from 1, so the first page is sent as 1 to 1.
  connect(menu->addAction(SetupQ("打印当前页")), &QAction::triggered, this,
          [this] { PrintRange(page_ + 1, page_ + 1); });
  connect(menu->addAction(SetupQ("打印选择页")), &QAction::triggered, this, [this] {
    TfmPrintselect range(this);
    range.OfferPages(info_.PageCount);
    if (common::widgets::RunDialog(range) == QDialog::Accepted)
      PrintRange(range.FromPage()->value(), range.ToPage()->value());
  });
  connect(menu->addAction(SetupQ("打印所有页")), &QAction::triggered, this,
          [this] { PrintRange(1, info_.PageCount); });
  print->setMenu(menu);
  QPushButton *setup = addButton("打印设置");
  setup->setToolTip(SetupQ("打印选项"));
  connect(setup, &QPushButton::clicked, this, [this] { ShowPrintSetup(*report_, task_, this); });
  connect(addButton("第一页"), &QPushButton::clicked, this, [this] { GoToPage(0); });
  connect(addButton("上一页"), &QPushButton::clicked, this, [this] { GoToPage(page_ - 1); });
  connect(addButton("下一页"), &QPushButton::clicked, this, [this] { GoToPage(page_ + 1); });
  connect(addButton("最后一页"), &QPushButton::clicked, this,
          [this] { GoToPage(info_.PageCount - 1); });
  // The two zoom buttons step by position in the list, unlike a click on the page, which goes by
  // percentage. From "200%" this one moves to the fit item, even if the fit is smaller.
  connect(addButton("放大"), &QPushButton::clicked, this,
          [this] { ChooseZoom(zoom_->currentIndex() + 1); });
  connect(addButton("缩小"), &QPushButton::clicked, this,
          [this] { ChooseZoom(zoom_->currentIndex() - 1); });
  bar->addWidget(new QLabel(SetupQ("预览比例")));
  zoom_ = ComboOf(kZoomTexts, TPreviewZoom::kItems);
  bar->addWidget(zoom_);
  reports_ = new QComboBox;
  // A long report title must not widen the window past the screen.
  reports_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  reports_->setMinimumContentsLength(12);
  bar->addWidget(reports_);
  count_ = new QLabel;
  pageLabel_ = new QLabel;
  bar->addWidget(count_);
  bar->addWidget(pageLabel_);
  bar->addStretch();
  connect(addButton("  关闭"), &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(bar);
  scroll_ = new QScrollArea;
  // The scroll area leaves the holder's size alone; CentrePanel sets it.
  scroll_->setWidgetResizable(false);
  auto *holder = new QWidget;
  panel_ = new TPreviewPanel(*this);
  panel_->setParent(holder);
  scroll_->setWidget(holder);
  layout->addWidget(scroll_);

  filling_ = true;
  if (report.Task)
    listed_ = report.Task->TaskReports();
  // The previewed report is added when the task does not list it, so that Rebuild finds it.
  // Positions in listed_ and in the combo box have to stay equal, as both handlers and Rebuild
  // convert between them.
  if (std::find(listed_.begin(), listed_.end(), &report) == listed_.end())
    listed_.push_back(&report);
  for (taskmodel::TReport *r : listed_) {
    reports_->addItem(SetupQ(r->TitleByMode(1)));
    if (r->IsAnalysisReport()) {
      QFont bold = reports_->font();
      bold.setBold(true);
      reports_->setItemData(reports_->count() - 1, bold, Qt::FontRole);
    }
  }
  filling_ = false;
  connect(zoom_, &QComboBox::currentIndexChanged, this, [this](int item) {
    if (filling_)
      return;
    // Saves the percentage, not the item. A fit of 41 is stored as 41 and shown as the fit item
    // again later, while a fit of exactly 100 comes back as "100%".
    report_->PrintOption.PreViewRate = TPreviewZoom::ItemPercent(item, FitPercent());
    report_->DefinitionChanged = true;
    Rebuild();
  });
  connect(reports_, &QComboBox::currentIndexChanged, this, [this](int item) {
    if (!filling_ && item >= 0 && item < static_cast<int>(listed_.size()))
      ShowReport(*listed_[static_cast<std::size_t>(item)]);
  });
  // Runs after all widgets exist, since Rebuild uses the lists, labels and buttons. SizeToScreen
  // follows because it needs the panel size that Rebuild sets.
  ShowReport(report);
  SizeToScreen(parent ? parent->screen() : QGuiApplication::primaryScreen());
}

// Where the window manager does not maximise, the window keeps its normal
// size: most of the screen's available area, and all of its height where
// that shows the page whole.
void TfmPreview::SizeToScreen(const QScreen *shown) {
  if (!shown)
    return;
  const QRect area = shown->availableGeometry();
  // Height of everything around the page: the dialog's wanted height less the scroll area's share,
  // plus the scroll area's own border above and below.
  const int chrome = sizeHint().height() - scroll_->sizeHint().height() + 2 * scroll_->frameWidth();
  const int pageHeight = panel_->height() + chrome;
  // The window's frame (title bar, borders) lies outside its size; the
  // whole frame stays on the screen, its title bar never above the top.
  const QSize frame = frameGeometry().size() - geometry().size();
  const int frameWidth = std::max(frame.width(), 0);
  // Before the window is first shown its frame is not known: room is kept
  // for a title bar.
  constexpr int kPreviewTitleBarAllowance = 32;
  const int frameHeight = std::max(frame.height(), kPreviewTitleBarAllowance);
  const int roomWidth = area.width() - frameWidth, roomHeight = area.height() - frameHeight;
  // At least nine tenths of the room, more if the page with its 40 units of edge needs it, never
  // more than the room. For a room of 1900, a page of 700 gives 1710, one of 1800 gives 1840 and
  // one of 2500 gives 1900.
  const int width =
      std::min(roomWidth, std::max(roomWidth * 9 / 10, std::min(roomWidth, panel_->width() + 40)));
  const int height = std::clamp(pageHeight, roomHeight * 9 / 10, roomHeight);
  resize(width, height);
  const int left = area.left() + std::max(0, (area.width() - frameWidth - this->width()) / 2);
  const int top = area.top() + std::max(0, (area.height() - frameHeight - this->height()) / 2);
  move(left, top);
}

TfmPreview::~TfmPreview() = default;

// Compares the whole caption and gives nullptr when none matches. Rebuild uses the result without
// a test, so a caption changed in the constructor has to be changed there as well.
QPushButton *TfmPreview::Button(const char *text) const {
  const QString wanted = SetupQ(text);
  for (QPushButton *button : buttons_)
    if (button->text() == wanted)
      return button;
  return nullptr;
}

QWidget *TfmPreview::PagePanel() const {
  return panel_;
}

// Depends on the page rectangle of the last Rebuild, so it describes the report now laid out and
// the view's present size.
int TfmPreview::FitPercent() const {
  return TPreviewZoom::FitPercent(scroll_->viewport()->width(), scroll_->viewport()->height(),
                                  info_.PageRect.Right - info_.PageRect.Left,
                                  info_.PageRect.Bottom - info_.PageRect.Top);
}

void TfmPreview::ShowReport(taskmodel::TReport &report) {
  report_ = &report;
  // Without the flag the zoom handler would run here, replace the new report's stored rate with
  // one worked out from the previous report's page, and mark its definition as changed.
  filling_ = true;
  zoom_->setCurrentIndex(TPreviewZoom::ItemOfRate(report.PrintOption.PreViewRate));
  filling_ = false;
  Rebuild();
}

void TfmPreview::Rebuild() {
  // Selecting the report would otherwise call ShowReport, which calls Rebuild again.
  filling_ = true;
  const auto at = std::find(listed_.begin(), listed_.end(), report_);
  reports_->setCurrentIndex(static_cast<int>(at - listed_.begin()));
  filling_ = false;
  info_ = sheet::model::TPrintInfo();
  info_.EmptyForm = task_.PrintEmptyForms();
  // The printer has to take on the report's paper before PagePixelSize measures it, or the layout
  // would be made for the previous paper.
  ApplyPrinterSettings(printer_, report_->PrintOption);
  sheet::model::PreparePrintInfo(*report_, info_, PagePixelSize(printer_), task_);
  panel_->resize(static_cast<int>(
                     std::lround((info_.PageRect.Right - info_.PageRect.Left) * info_.PreviewRate)),
                 static_cast<int>(std::lround((info_.PageRect.Bottom - info_.PageRect.Top) *
                                              info_.PreviewRate)));
  // New options can leave fewer pages than before: page_ 7 with 3 pages becomes 2. With no pages
  // it becomes 0, and the tests below then disable all four page buttons.
  page_ = std::max(0, std::min(page_, info_.PageCount - 1));
  count_->setText(SetupQ("共" + std::to_string(info_.PageCount) + "页"));
  pageLabel_->setText(SetupQ("第" + std::to_string(page_ + 1) + "页"));
  CentrePanel();
  panel_->update();
  const bool pages = info_.PageCount > 0;
  Button("第一页")->setEnabled(pages && page_ > 0);
  Button("上一页")->setEnabled(pages && page_ > 0);
  Button("下一页")->setEnabled(page_ < info_.PageCount - 1);
  Button("最后一页")->setEnabled(page_ < info_.PageCount - 1);
  Button("放大")->setEnabled(zoom_->currentIndex() < TPreviewZoom::kItems - 1);
  Button("缩小")->setEnabled(zoom_->currentIndex() > 0);
}

void TfmPreview::CentrePanel() {
  QWidget *holder = scroll_->widget();
  const QSize viewport = scroll_->viewport()->size();
  // The holder is never smaller than the view, so a small page sits in the middle; a large one
  // keeps 20 units free on each side and can be scrolled.
  holder->resize(std::max(panel_->width() + 40, viewport.width()),
                 std::max(panel_->height() + 40, viewport.height()));
  panel_->move((holder->width() - panel_->width()) / 2, (holder->height() - panel_->height()) / 2);
}

void TfmPreview::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  CentrePanel();
}

void TfmPreview::GoToPage(int page) {
  // Steps beyond either end stay on the first or last page, and the inner max keeps the range
  // valid when there are no pages.
  page_ = std::clamp(page, 0, std::max(0, info_.PageCount - 1));
  Rebuild();
}

void TfmPreview::ChooseZoom(int item) {
  // An item outside the list is ignored; otherwise the list's change signal stores the rate and
  // rebuilds.
  if (item >= 0 && item < TPreviewZoom::kItems)
    zoom_->setCurrentIndex(item);
}

void TfmPreview::ClickPage(bool leftButton) {
  const int fit = FitPercent();
  const int item = TPreviewZoom::ClickedItem(zoom_->currentIndex(),
                                             report_->PrintOption.PreViewRate, fit, leftButton);
  // Setting the same index emits no signal, so the rate is stored and the page rebuilt by hand.
  // This happens after the view was resized: with 41 stored and a fit of 45 now, a left click
  // picks the fit item again.
  if (item == zoom_->currentIndex()) {
    report_->PrintOption.PreViewRate = TPreviewZoom::ItemPercent(item, fit);
    Rebuild();
  } else {
    zoom_->setCurrentIndex(item);
  }
}

void TfmPreview::PrintRange(int first, int last) {
  // Nothing is printed when the choice of target is refused.
  if (ChoosePrintTarget(printer_, this))
    PrintReport(*report_, first, last, 1, printer_, task_);
}

void TfmPreview::PaintPage(QPainter &painter) {
  // Called from paintEvent, and Qt does not support exceptions passing through its event handling,
  // so none may leave here.
  try {
    sheet::model::PrintPage(*report_, info_, {&painter, false, 1.0, 1.0}, page_, task_);
  } catch (...) {
    // A page that cannot be painted stays blank; printing it reports why.
  }
}

void ShowPreview(taskmodel::TReport &report, sheet::model::IPrintTask &task) {
  // Declared before the preview and so destroyed after it: the adjusted state covers building,
  // painting and printing from the preview.
  sheet::model::TPrintJobScope adjusted(task);
  TfmPreview preview(report, task);
  common::widgets::RunDialog(preview);
}

} // namespace sheet
