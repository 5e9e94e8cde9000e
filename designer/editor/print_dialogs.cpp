/*
 * Puts up the print dialogs and starts printing from them. Settings are read from a sheet's stored
 * print option into the fields, gathered again by Chosen, tried out as a layout on the program's
 * printer and stored on "确定". Printing comes after that and reads the stored option, so accept
 * must have succeeded before PrintConfirmed runs. Printing the whole set takes each chosen sheet
 * with its own stored settings and puts them into one print job. The margin, sheet list and rate
 * dialogs only return their values to the caller.
 */
#include "designer/editor/print_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/dialog_parts.h"
#include "designer/editor/print_view.h"
#include "designer/editor/sheet_view.h"
#include "designer/surface/size_units.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"

namespace designer::editor {

using gbk::FromQString;
using gbk::ToQString;

namespace {

QHBoxLayout *OkCancel(QDialog *dialog, QPushButton *&ok) {
  ok = CaptionButton("确定", dialog);
  QPushButton *cancel = CaptionButton("取消", dialog);
  // Connected to the virtual accept, so TSetPrintOption's checks run before its dialog can close.
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

void PrintBox(const std::string &text) {
  common::ShowDesignerBox(text, surface::PrintCaption, common::BoxError);
}

// The sheet's layout under the settings on the program's printer.
bool LayoutOn(TRPForm &sheet, const TPrintSettings &settings, TSheetLayout &layout,
              std::string &error) {
  // The metrics are taken from the printer at each call, so the same settings can give another
  // layout once the user has changed the printer or its paper.
  return LayoutSheet(sheet.Surface(), settings, MetricsOf(DesignerPrinter()), layout, error);
}

std::string ListText(TRPForm &sheet) {
  return sheet.SheetCode() + "(" + sheet.Sheet().Report().DisplayTitle(false) + ")";
}

} // namespace

// ---- 页边距设置 ----

TBJSet::TBJSet(const taskmodel::TRect &margins, QWidget *parent) : QDialog(parent) {
  setWindowTitle(ToQString("页边距设置"));
  auto *grid = new QGridLayout;
  // The order top, bottom, left, right fixes the index of each box; values below and Margins must
  // follow it.
  const std::array<const char *, 4> names = {"上边距", "下边距", "左边距", "右边距"};
  const std::array<int, 4> values = {margins.Top, margins.Bottom, margins.Left, margins.Right};
  for (std::size_t i = 0; i < 4; ++i) {
    const int row = static_cast<int>(i);
    Boxes[i] = new QSpinBox(this);
    Boxes[i]->setRange(0, surface::MaxMarginMm);
    // A stored margin outside the range is shown at the nearest limit, and confirming returns that
    // limit.
    Boxes[i]->setValue(std::clamp(values[i], 0, surface::MaxMarginMm));
    grid->addWidget(new QLabel(ToQString(names[i]), this), row, 0);
    grid->addWidget(Boxes[i], row, 1);
    grid->addWidget(new QLabel(ToQString("(毫米)"), this), row, 2);
  }
  QPushButton *ok = nullptr;
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(OkCancel(this, ok));
}

taskmodel::TRect TBJSet::Margins() const {
  // The rectangle takes left, top, right, bottom, hence the mixed indices: top 10, bottom 15, left
  // 20 and right 25 give {20, 10, 25, 15}.
  return {Boxes[2]->value(), Boxes[0]->value(), Boxes[3]->value(), Boxes[1]->value()};
}

// margins is overwritten only on "确定", so the caller may pass its live value.
bool ShowMarginDialog(taskmodel::TRect &margins) {
  TBJSet dialog(margins);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  margins = dialog.Margins();
  return true;
}

// ---- 选择需打印报表 ----

TFormList::TFormList(const std::vector<TRPForm *> &sheets, QWidget *parent)
    : QDialog(parent), sheets_(sheets) {
  setWindowTitle(ToQString("选择需打印报表"));
  List = new QListWidget(this);
  // Row i belongs to sheets_[i], which tickVariable and Chosen rely on. All sheets start ticked.
  for (TRPForm *sheet : sheets_) {
    auto *item = new QListWidgetItem(ToQString(ListText(*sheet)), List);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  AllVariable = CaptionButton("选择全部变长表", this);
  NoVariable = CaptionButton("取消打印变长表", this);
  // Changes the ticks of the variable-length sheets and leaves the others as the user set them.
  // The two connections below hold copies of it, since this local is gone when a button is
  // clicked.
  auto tickVariable = [this](Qt::CheckState state) {
    for (std::size_t i = 0; i < sheets_.size(); ++i)
      if (sheets_[i]->SheetKind() == model::skVarLength)
        List->item(static_cast<int>(i))->setCheckState(state);
  };
  connect(AllVariable, &QPushButton::clicked, this, [tickVariable] { tickVariable(Qt::Checked); });
  connect(NoVariable, &QPushButton::clicked, this, [tickVariable] { tickVariable(Qt::Unchecked); });
  QPushButton *ok = nullptr;
  QHBoxLayout *buttons = OkCancel(this, ok);
  // Inserted at 0 and 1, in front of the stretch, so these two buttons stand at the left and "确定"
  // and "取消" at the right.
  buttons->insertWidget(0, AllVariable);
  buttons->insertWidget(1, NoVariable);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(List);
  layout->addLayout(buttons);
}

std::vector<TRPForm *> TFormList::Chosen() const {
  std::vector<TRPForm *> chosen;
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (List->item(static_cast<int>(i))->checkState() == Qt::Checked)
      chosen.push_back(sheets_[i]);
  return chosen;
}

bool ChooseSheetsToPrint(const std::vector<TRPForm *> &sheets, std::vector<TRPForm *> &chosen) {
  TFormList dialog(sheets);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  // The picked sheets are appended in list order; whatever chosen already held is kept.
  const std::vector<TRPForm *> picked = dialog.Chosen();
  chosen.insert(chosen.end(), picked.begin(), picked.end());
  return true;
}

// False covers a cancelled dialog, an empty choice and a failure; only a failing sheet brings up a
// message here.
bool PrintSheetList(const std::vector<TRPForm *> &sheets) {
  std::vector<TRPForm *> chosen;
  if (!ChooseSheetsToPrint(sheets, chosen) || chosen.empty())
    return false;
  // One document for the whole list: a PDF file would otherwise keep only
  // the last sheet.
  TPrintJob job(DesignerPrinter());
  for (TRPForm *sheet : chosen) {
    TPrintSettings settings = SettingsOf(sheet->Sheet().Report().PrintOption);
    TSheetLayout layout;
    std::string error;
    // The first sheet that fails stops the whole list before job.End(). The page range 0, 0 is
    // what PrintConfirmed also passes when no range is selected.
    if (!LayoutOn(*sheet, settings, layout, error) ||
        !job.AddSheet(sheet->Surface(), sheet->Sheet().Cutlines, layout, 0, 0, error)) {
      PrintBox(error);
      return false;
    }
  }
  return job.End();
}

// ---- 打印比例 ----

TFormRate::TFormRate(const std::string &rate, QWidget *parent) : QDialog(parent) {
  setWindowTitle(ToQString("打印比例"));
  Rate = new QLineEdit(ToQString(rate), this);
  auto *up = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  auto *down = new QToolButton(this);
  down->setArrowType(Qt::DownArrow);
  auto *presets = new QToolButton(this);
  presets->setText(ToQString("…"));
  presets->setPopupMode(QToolButton::InstantPopup);
  auto *menu = new QMenu(presets);
  for (const int preset : Presets)
    menu->addAction(ToQString(rtl::IntToStr(preset)), this,
                    [this, preset] { ChoosePreset(preset); });
  presets->setMenu(menu);
  auto *row = new QHBoxLayout;
  row->addWidget(new QLabel(ToQString("打印比例："), this));
  row->addWidget(Rate);
  row->addWidget(up);
  row->addWidget(down);
  row->addWidget(presets);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(OkCancel(this, OkButton));
  // Runs on each text change and once at the end of the constructor, so an unacceptable starting
  // rate also switches "确定" off.
  auto rule = [this] {
    OkButton->setEnabled(surface::PrintRateAccepted(FromQString(Rate->text())));
  };
  connect(Rate, &QLineEdit::textChanged, this, rule);
  connect(up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
  rule();
}

void TFormRate::ChoosePreset(int rate) {
  Rate->setText(ToQString(rtl::IntToStr(rate)));
}

// Text that is not a number is left alone. "100" becomes "101" or "99"; no limit is applied here,
// but setText triggers the rule, which switches "确定" off for a rate that is not accepted.
void TFormRate::Step(int by) {
  int value = 0;
  if (surface::IsPointsText(FromQString(Rate->text()), &value))
    Rate->setText(ToQString(rtl::IntToStr(value + by)));
}

// Cancelling gives back the rate passed in, so the caller cannot tell a cancel from an unchanged
// confirmation.
std::string AskPrintRate(const std::string &rate) {
  TFormRate dialog(rate);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return rate;
  return FromQString(dialog.Rate->text());
}

// ---- 打印参数设置 ----

TSetPrintOption::TSetPrintOption(TRPForm &sheet, const std::vector<TRPForm *> &taskSheets,
                                 bool withContent, QWidget *parent)
    : QDialog(parent), sheet_(sheet), taskSheets_(taskSheets), withContent_(withContent) {
  setWindowTitle(ToQString("打印参数设置"));
  const TPrintSettings settings = SettingsOf(sheet_.Sheet().Report().PrintOption);
  MarginsMm = settings.MarginsMm;
  QPushButton *printer = CaptionButton("打印机设置", this);
  MarginButton = CaptionButton("边距设置", this);
  PreviewButton = CaptionButton("预览", this);
  auto *top = new QHBoxLayout;
  top->addWidget(printer);
  top->addWidget(MarginButton);
  top->addWidget(PreviewButton);
  Mode = new QComboBox(this);
  // The row number doubles as the print mode: Chosen stores it and UpdateRules compares it with
  // pmByScale. The order of the two entries must therefore match the model's values.
  Mode->addItem(ToQString("按比例打印"));
  Mode->addItem(ToQString("自适应纸张大小"));
  // "撑满版心" shows as fitting to the paper.
  Mode->setCurrentIndex(settings.Mode == model::pmByScale ? 0 : 1);
  // The rate is stored as a fraction and shown in whole percent: 0.85 appears as 85.
  Rate = new QLineEdit(ToQString(rtl::IntToStr(surface::Nearest(settings.PrintRate * 100))), this);
  auto *form = new QGridLayout;
  form->addWidget(new QLabel(ToQString("打印方式："), this), 0, 0);
  form->addWidget(Mode, 0, 1, 1, 2);
  form->addWidget(new QLabel(ToQString("打印比例："), this), 1, 0);
  form->addWidget(Rate, 1, 1);
  form->addWidget(new QLabel(ToQString("％"), this), 1, 2);
  auto *content = new QGroupBox(ToQString("打印内容"), this);
  Content = content;
  Current = new QRadioButton(ToQString("打印当前报表"), content);
  Whole = new QRadioButton(ToQString("打印全套报表"), content);
  Current->setChecked(true);
  auto *contentLayout = new QVBoxLayout(content);
  contentLayout->addWidget(Current);
  contentLayout->addWidget(Whole);
  auto *pages = new QGroupBox(this);
  Select = new QCheckBox(ToQString("选择打印"), pages);
  FirstPage = new QSpinBox(pages);
  LastPage = new QSpinBox(pages);
  // PageCount reads Mode, Rate and MarginsMm through Chosen, so it can be called only after these
  // are filled.
  const int count = PageCount();
  for (QSpinBox *box : {FirstPage, LastPage})
    box->setRange(1, count);
  FirstPage->setValue(1);
  LastPage->setValue(count);
  auto *pageRow = new QHBoxLayout(pages);
  pageRow->addWidget(Select);
  pageRow->addWidget(new QLabel(ToQString("从"), pages));
  pageRow->addWidget(FirstPage);
  pageRow->addWidget(new QLabel(ToQString("页到"), pages));
  pageRow->addWidget(LastPage);
  pageRow->addWidget(new QLabel(ToQString("页"), pages));
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(form);
  layout->addWidget(content);
  layout->addWidget(pages);
  layout->addLayout(OkCancel(this, OkButton));
  // Page setup shows neither the content nor the page selection.
  content->setVisible(withContent_);
  pages->setVisible(withContent_);

  // The connections come after all fields exist and hold their values, because UpdateRules touches
  // nearly all of them.
  connect(Mode, &QComboBox::currentIndexChanged, this, [this] { UpdateRules(); });
  connect(Rate, &QLineEdit::textChanged, this, [this] { UpdateRules(); });
  // Watching one radio button is enough: choosing the other one unchecks it and so also fires
  // toggled.
  connect(Current, &QRadioButton::toggled, this, [this] { UpdateRules(); });
  connect(Select, &QCheckBox::toggled, this, [this] { UpdateRules(); });
  connect(printer, &QPushButton::clicked, this, [this] {
    QPrintDialog dialog(&DesignerPrinter(), this);
    // Another printer or paper can change the number of pages. Lowering the maximum makes each
    // spin box cut its value down to it.
    if (::common::widgets::RunDialog(dialog) == QDialog::Accepted)
      for (QSpinBox *box : {FirstPage, LastPage})
        box->setMaximum(PageCount());
  });
  // Changes only the dialog's MarginsMm; the sheet gets the margins when the settings are stored.
  connect(MarginButton, &QPushButton::clicked, this, [this] { ShowMarginDialog(MarginsMm); });
  connect(PreviewButton, &QPushButton::clicked, this, [this] {
    taskmodel::TPrintOption &option = sheet_.Sheet().Report().PrintOption;
    // The preview is given only the surface, so the fields are first stored in the sheet's option.
    // What the preview leaves there is then read back into the fields.
    StoreSettings(Chosen(), option);
    ShowPrintPreview(sheet_.Surface());
    const TPrintSettings back = SettingsOf(option);
    Mode->setCurrentIndex(back.Mode == model::pmByScale ? 0 : 1);
    Rate->setText(ToQString(rtl::IntToStr(surface::Nearest(back.PrintRate * 100))));
    MarginsMm = back.MarginsMm;
    UpdateRules();
  });
  UpdateRules();
}

// Starts from the stored settings, so whatever has no field here is carried over. A rate text that
// is not a number leaves the stored rate in place; "85" gives 85 / 100.0 = 0.85.
TPrintSettings TSetPrintOption::Chosen() const {
  TPrintSettings settings = SettingsOf(sheet_.Sheet().Report().PrintOption);
  settings.Mode = Mode->currentIndex();
  int rate = 100;
  if (surface::IsPointsText(FromQString(Rate->text()), &rate))
    settings.PrintRate = rate / 100.0;
  settings.MarginsMm = MarginsMm;
  return settings;
}

// Counts the pages for the settings now in the fields. It gives 1 when the layout fails or the
// sheet is fitted to the paper, and never less than 1, so the range of the spin boxes stays valid.
int TSetPrintOption::PageCount() const {
  const TPrintSettings settings = Chosen();
  TSheetLayout layout;
  std::string error;
  if (!LayoutOn(sheet_, settings, layout, error) || settings.Mode == model::pmFitPaper)
    return 1;
  // Paginates into a local list, so counting pages leaves the sheet's own cut lines untouched.
  model::TCutlines cuts;
  surface::Paginate(cuts, layout.Width, layout.Height, settings.PrintRate, layout.Geometry);
  return std::max(
      1, surface::PreviewPageCount(settings.Mode, cuts, layout.Height, settings.PrintRate));
}

// Sets which controls can be used from the mode, rate, content and page selection. Margins and
// preview concern the current sheet only, so they go off when the whole set is chosen.
void TSetPrintOption::UpdateRules() {
  const bool byRate = Mode->currentIndex() == model::pmByScale;
  Rate->setEnabled(byRate);
  OkButton->setEnabled(surface::PrintRateAccepted(FromQString(Rate->text())));
  const bool current = Current->isChecked();
  MarginButton->setEnabled(current);
  PreviewButton->setEnabled(current);
  Select->setEnabled(current && sheet_.SheetKind() == model::skVarLength);
  // Reads the state that Select was given just above, so the order matters. The enabled state of
  // FirstPage then serves accept and PrintConfirmed as the sign that a page range is in use.
  const bool range = Select->isEnabled() && Select->isChecked();
  FirstPage->setEnabled(range);
  LastPage->setEnabled(range);
}

void TSetPrintOption::accept() {
  // The range is checked only while it is in use: from 5 to 3 is refused, but the same values do
  // no harm once the selection is switched off.
  if (FirstPage->isEnabled() &&
      (FirstPage->value() > LastPage->value() || FirstPage->value() < FirstPage->minimum() ||
       LastPage->value() > LastPage->maximum())) {
    common::ShowInfoTopmost(surface::PageRangeWrongText, "提示");
    return;
  }
  // Margins that leave no paper are refused; nothing is stored.
  TSheetLayout layout;
  std::string error;
  if (!LayoutOn(sheet_, Chosen(), layout, error)) {
    PrintBox(error);
    return;
  }
  taskmodel::TPrintOption &option = sheet_.Sheet().Report().PrintOption;
  const TPrintSettings before = SettingsOf(option);
  const TPrintSettings chosen = Chosen();
  // Cut lines belong to the rate, mode and margins they were made for, so a change in one of these
  // clears them. The rates are compared exactly: a stored 0.333 is shown as 33, comes back as 0.33
  // and counts as changed.
  if (chosen.PrintRate != before.PrintRate || chosen.Mode != before.Mode ||
      !(chosen.MarginsMm == before.MarginsMm))
    sheet_.Sheet().Cutlines.Clear();
  StoreSettings(chosen, option);
  sheet_.Surface().SetModified(true);
  QDialog::accept();
}

// Meant to run after accept, since it prints with the stored settings and not with the fields. For
// page setup there is nothing to print and it returns true at once.
bool TSetPrintOption::PrintConfirmed() {
  if (!withContent_)
    return true;
  if (Whole->isChecked())
    return PrintSheetList(taskSheets_);
  TSheetLayout layout;
  std::string error;
  const TPrintSettings settings = SettingsOf(sheet_.Sheet().Report().PrintOption);
  // Without an active range both page numbers are passed as 0. The spin boxes still hold values
  // then, but these must not limit the print.
  const bool range = FirstPage->isEnabled();
  if (!LayoutOn(sheet_, settings, layout, error) ||
      !PrintSheetPages(DesignerPrinter(), sheet_.Surface(), sheet_.Sheet().Cutlines, layout,
                       range ? FirstPage->value() : 0, range ? LastPage->value() : 0, error)) {
    PrintBox(error);
    return false;
  }
  return true;
}

// For page setup true means confirmed; otherwise it means that the printing succeeded. False can
// therefore also follow a confirmation that has already stored the settings.
bool ShowPrintOptions(TRPForm &sheet, const std::vector<TRPForm *> &taskSheets, bool withContent) {
  TSetPrintOption dialog(sheet, taskSheets, withContent);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  return dialog.PrintConfirmed();
}

} // namespace designer::editor
