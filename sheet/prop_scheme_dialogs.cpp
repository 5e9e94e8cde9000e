/*
 * Runs two modal editors for a sheet, one for the cell colour scheme and one for the four border
 * lines of a cell. For both, a rules object without widgets holds the state: it is loaded from a
 * plan or border definition, changed by the user's choices, and written back at the end with Store
 * or Close. The dialogs pass list choices, clicks and picked colours to the rules, then redraw
 * themselves from what the rules hold. The colour dialog changes the caller's plan only when
 * accepted, while the border dialog writes back however it is closed.
 */
#include "sheet/properties/prop_scheme_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "common/widgets/dialog_service.h"
#include "controls/codeedit/code_dialogs.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/color_values.h"
#include "sheet/model/sheet/cell_paint.h"

namespace sheet {

using gbk::ToQString;
using taskmodel::TLineRecord;

namespace {

// Indexes of the plan's colour words the scheme dialog edits: 1 and 2,
// 3, 4, 5 and 9, counted from 0.
constexpr std::size_t kSchemeWordPair = 0, kSchemeWord3 = 2, kSchemeWord4 = 3, kSchemeWord5 = 4,
                      kSchemeFixedWord = 8;
constexpr std::int32_t kSchemeAqua = 0xFFFF00, kSchemeBrightLogical = 0x99FF80,
                       kSchemeWhite = 0xFFFFFF, kSchemeBrightDate = 0xE4FFBF,
                       kFormulaYellow = 0xFFFF80;
// A word with this bit set names a system colour instead of holding one. The cast is needed
// because 0x80000000 does not fit a signed 32-bit integer as written.
constexpr std::int32_t kSystemColorBit = static_cast<std::int32_t>(0x80000000);

// Pairs of width and pen. The position is the style index used by the list box and the rules. The
// order matters: for thin lines BorderStyleIndex returns the pen number itself as the index, and
// it returns 6 and 7 as literals for widths 2 and 3.
constexpr std::array<TBorderStyle, 10> kBorderStyles{
    {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 0}, {3, 0}, {1, kInsideFramePen}, {0, 5}}};

// Returns a usable colour even after a cancel, when no colour was selected and the dialog's
// current one is taken instead. Callers must therefore look at chosen before they store the
// result.
QColor AskColorWord(std::int32_t current, QWidget *owner, bool &chosen) {
  QColorDialog dialog(ColorOfWord(current), owner);
  chosen = common::widgets::RunDialog(dialog) == QDialog::Accepted;
  return dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
}

} // namespace

// Plain words convert directly. System words are looked up in the application's palette at each
// call; apart from the tooltip background, each of them becomes the button colour.
QColor ColorOfWord(std::int32_t word) {
  if ((word & kSystemColorBit) == 0)
    return gui::ToQColor(static_cast<gui::TColor>(word));
  const QPalette palette = QApplication::palette();
  return word == kInfoBackColorWord ? palette.color(QPalette::ToolTipBase)
                                    : palette.color(QPalette::Button);
}

TColorPlan ColorPlanOf(const taskmodel::TReport &report) {
  return {report.ColorPlan, report.DataColorMode, report.LabelColorMode};
}

void StoreColorPlan(taskmodel::TReport &report, const TColorPlan &plan) {
  report.ColorPlan = plan.Colors;
  report.DataColorMode = plan.DataScheme;
  report.LabelColorMode = plan.FixedScheme;
  // As the report file reads it: the first fixed scheme paints labels as
  // buttons.
  report.LabelsButtonFace = plan.FixedScheme == 0;
}

// --- Colour scheme --------------------------------------------------------------------------

void TColorSchemeRules::Load(const TColorPlan &plan) {
  // The bytes as read are kept beside the working indexes, so that Store can write back an index
  // the lists do not know.
  storedData_ = plan.DataScheme;
  storedFixed_ = plan.FixedScheme;
  // An index past the custom entry is treated as custom for now, which keeps the choose calls
  // below from replacing the plan's own colours with a preset.
  data_ = plan.DataScheme <= dsCustom ? int{plan.DataScheme} : int{dsCustom};
  fixed_ = plan.FixedScheme <= fsCustom ? int{plan.FixedScheme} : int{fsCustom};
  // The number sample comes from the second word of the pair; Store writes it to both. The samples
  // must be read before the schemes are chosen, because a preset scheme then overwrites them
  // whatever the plan's words held.
  samples_ = {plan.Colors[kSchemeWordPair + 1], plan.Colors[kSchemeWord3],
              plan.Colors[kSchemeWord4], plan.Colors[kSchemeWord5]};
  fixedColor_ = plan.Colors[kSchemeFixedWord];
  const int data = data_, fixed = fixed_;
  ChooseDataScheme(data);
  ChooseFixedScheme(fixed);
  // Loading is no choice: an index the lists cannot show stays as read.
  if (plan.DataScheme > dsCustom)
    data_ = -1;
  // While an index is -1 its list shows no entry and its colours refuse edits, until the user
  // picks a scheme. If nothing is picked, a stored 9, say, is written back as 9.
  if (plan.FixedScheme > fsCustom)
    fixed_ = -1;
}

// The custom scheme sets no colours, so custom editing starts from those the previous scheme left
// in the samples.
void TColorSchemeRules::ChooseDataScheme(int index) {
  data_ = index;
  if (index == dsBright)
    samples_ = {kSchemeAqua, kSchemeBrightLogical, kSchemeWhite, kSchemeBrightDate};
  else if (index == dsBasicBright || index == dsWhite)
    samples_ = {kSchemeWhite, kSchemeWhite, kSchemeWhite, kSchemeWhite};
}

// The 3D and 2D schemes give the same colour here and differ only in the stored index, from which
// StoreColorPlan derives LabelsButtonFace. Custom keeps the colour shown last.
void TColorSchemeRules::ChooseFixedScheme(int index) {
  fixed_ = index;
  if (index == fs3D || index == fs2D)
    fixedColor_ = kButtonFaceColorWord;
  else if (index == fsYellow)
    fixedColor_ = kInfoBackColorWord;
}

// Refuses a sample number outside the range, and any colour while the scheme is not custom, since
// a preset's samples must stay as the preset defines them.
bool TColorSchemeRules::SetDataSample(int sample, std::int32_t color) {
  if (data_ != dsCustom || sample < 0 || sample >= kDataSamples)
    return false;
  samples_[static_cast<std::size_t>(sample)] = color;
  return true;
}

bool TColorSchemeRules::SetFixedColor(std::int32_t color) {
  if (fixed_ != fsCustom)
    return false;
  fixedColor_ = color;
  return true;
}

// Colour words not assigned here keep the values the caller's plan already has, so the plan passed
// in should be the one that was loaded.
void TColorSchemeRules::Store(TColorPlan &plan) const {
  plan.DataScheme = data_ < 0 ? storedData_ : static_cast<std::uint8_t>(data_);
  plan.FixedScheme = fixed_ < 0 ? storedFixed_ : static_cast<std::uint8_t>(fixed_);
  plan.Colors[kSchemeFixedWord] = fixedColor_;
  plan.Colors[kSchemeWordPair] = plan.Colors[kSchemeWordPair + 1] = samples_[0];
  plan.Colors[kSchemeWord3] = samples_[1];
  plan.Colors[kSchemeWord4] = samples_[2];
  plan.Colors[kSchemeWord5] = samples_[3];
}

// --- Borders --------------------------------------------------------------------------------

TBorderStyle BorderStyleAt(int index) {
  // An index outside the table throws std::out_of_range; a negative one does too, as the cast
  // turns it into a huge number.
  return kBorderStyles.at(static_cast<std::size_t>(index));
}

// The double line is tested first because its width of 1 would otherwise make it pass for a thin
// line. Widths 2 and 3 then win over the pen: width 2 with pen 3 gives 6, while width 1 with pen 2
// gives 2.
int BorderStyleIndex(const TLineRecord &line) {
  // The editor stores a double line as width 1 with the inside-frame pen;
  // the record keeps no separate mark of it.
  if (line.Style == kInsideFramePen && line.Width <= 1)
    return kDoubleBorderStyle;
  if (line.Width == 3)
    return 7;
  if (line.Width == 2)
    return 6;
  // A pen number beyond the offered styles falls back to 5, so the list box can show an entry for
  // it.
  return line.Style < kOfferedBorderStyles ? line.Style : 5;
}

TBorderDef BorderDefOf(const taskmodel::TMainCell &cell) {
  TBorderDef def;
  // The definition only points to the report, which must outlive it, because BorderSideEditable
  // reads the grid through this pointer.
  def.Report = cell.OwnerReport();
  const taskmodel::TCellRange range = cell.CellRange();
  def.Row = range.Row;
  def.Col = range.Col;
  def.Borders = cell.Borders;
  return def;
}

// Packs the marks into bits, side 0 lowest: changes on sides 0 and 2 give 1 + 4 = 5.
int BorderChangedSides(const TBorderDef &def) {
  int sides = 0;
  for (int side = 0; side < 4; ++side)
    if (def.Changed[static_cast<std::size_t>(side)])
      sides |= 1 << side;
  return sides;
}

// Left and top can be edited on any cell. Right and bottom can be edited only where the cells
// beyond that edge begin in line with this cell, or where the grid ends. For a single cell at row
// 2, column 3, the right side needs a cell start at (2,4) and at (3,4); a neighbour merged over
// rows 1 and 2 has no start at (2,4), so the side is locked.
bool BorderSideEditable(const TBorderDef &def, int side) {
  if (side == taskmodel::bdLeft || side == taskmodel::bdTop)
    return true;
  const taskmodel::TReport *report = def.Report;
  if (!report)
    return false;
  // The ends lie one past the block. These values suit a single cell and remain in use when the
  // position is outside the grid, where BlockEnd is not asked.
  int endRow = def.Row + 1, endCol = def.Col + 1;
  if (def.Row >= 0 && def.Col >= 0 && def.Row < report->RowCount && def.Col < report->ColCount)
    report->BlockEnd(def.Row, def.Col, endRow, endCol);
  // The bounds are tested first, so IsMainCellAt is asked only about positions inside the grid.
  auto outsideOrStart = [report](int row, int col) {
    return row < 0 || col < 0 || row >= report->RowCount || col >= report->ColCount ||
           report->IsMainCellAt(row, col);
  };
  if (side == taskmodel::bdRight)
    return outsideOrStart(def.Row, endCol) && outsideOrStart(endRow, endCol);
  return outsideOrStart(endRow, def.Col) && outsideOrStart(endRow, endCol);
}

void TBorderEditRules::Load(const TBorderDef &def, int boxWidth, int boxHeight) {
  frame_ = {kFrameInset, kFrameInset, boxWidth - kFrameInset, boxHeight - kFrameInset};
  selected_ = -1;
  for (std::size_t side = 0; side < 4; ++side) {
    sides_[side] = def.Borders[side];
    styles_[side] = BorderStyleIndex(sides_[side]);
    // Each side is brought to the width and pen of its list entry, keeping its colour. A line of
    // width 2 with pen 3 becomes entry 6, width 2 with pen 0, and Close writes that form back even
    // if the side was not touched.
    const TBorderStyle style = BorderStyleAt(styles_[side]);
    sides_[side].Width = style.Width;
    sides_[side].Style = style.Pen;
    editable_[side] = BorderSideEditable(def, static_cast<int>(side));
    changed_[side] = false;
  }
  selected_ = taskmodel::bdLeft;
}

int TBorderEditRules::SideAt(int x, int y) const {
  const taskmodel::TRect &f = frame_;
  if (x >= f.Left && x <= f.Right && y >= f.Top && y <= f.Bottom) {
    // The distances stand in the order of the side numbers, because the index of the smallest is
    // returned as the side.
    const std::array<int, 4> distance{std::abs(x - f.Left), std::abs(y - f.Top),
                                      std::abs(x - f.Right), std::abs(y - f.Bottom)};
    int nearest = 0;
    // On a tie the later side wins. In a frame from (0,0) to (100,60), a press at (30,30) is 30
    // from left, top and bottom, and gives the bottom.
    for (int side = 1; side < 4; ++side)
      if (distance[static_cast<std::size_t>(side)] <= distance[static_cast<std::size_t>(nearest)])
        nearest = side;
    return nearest;
  }
  // Outside the frame the horizontal position is tested first, so a press beyond the upper left
  // corner means the left side, not the top.
  if (x < f.Left)
    return taskmodel::bdLeft;
  if (x > f.Right)
    return taskmodel::bdRight;
  if (y < f.Top)
    return taskmodel::bdTop;
  return taskmodel::bdBottom;
}

// A press nearest to a locked side is refused and the earlier selection stays.
bool TBorderEditRules::Press(int x, int y) {
  const int side = SideAt(x, y);
  if (!Editable(side))
    return false;
  selected_ = side;
  return true;
}

// Keeps the side's colour. Choosing the style the side already has still marks it as changed.
void TBorderEditRules::ChooseStyle(int index) {
  if (selected_ < 0 || index < 0 || index >= kOfferedBorderStyles)
    return;
  const auto side = static_cast<std::size_t>(selected_);
  const TBorderStyle style = BorderStyleAt(index);
  styles_[side] = index;
  sides_[side].Width = style.Width;
  sides_[side].Style = style.Pen;
  changed_[side] = true;
}

void TBorderEditRules::ChooseColor(std::int32_t color) {
  if (selected_ < 0)
    return;
  sides_[static_cast<std::size_t>(selected_)].Color = color;
  changed_[static_cast<std::size_t>(selected_)] = true;
}

// Locked sides are left as the caller had them. Marks already set in the definition are kept, so
// the result is also true when only an earlier edit changed an editable side.
bool TBorderEditRules::Close(TBorderDef &def) const {
  bool any = false;
  for (std::size_t side = 0; side < 4; ++side) {
    if (!editable_[side])
      continue;
    def.Borders[side] = sides_[side];
    def.Changed[side] = def.Changed[side] || changed_[side];
    any = any || def.Changed[side];
  }
  return any;
}

// --- Widgets --------------------------------------------------------------------------------

// A sample of a cell colour: a bevelled box with its caption; a
// double-click asks the owner to choose its colour.
class TColorSample : public QWidget {
public:
  // Only the pointer to the caption is kept, so the text must outlive the widget; the callers here
  // pass string literals.
  TColorSample(const char *caption, QWidget *parent) : QWidget(parent), caption_(caption) {
    setMinimumSize(72, 24);
  }
  void SetColor(const QColor &color) {
    color_ = color;
    update();
  }
  QColor Color() const { return color_; }
  void SetHatched(bool hatched) {
    hatched_ = hatched;
    update();
  }
  std::function<void()> OnDoubleClick;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so a 72 by 24
    // widget needs 71 by 23 to keep its right and bottom edges visible.
    const QRect area = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(area, color_);
    if (hatched_)
      painter.fillRect(area, QBrush(Qt::gray, Qt::BDiagPattern));
    painter.setPen(Qt::black);
    painter.drawRect(area);
    painter.drawText(area, Qt::AlignCenter, ToQString(caption_));
  }
  void mouseDoubleClickEvent(QMouseEvent *) override {
    if (OnDoubleClick)
      OnDoubleClick();
  }

private:
  const char *caption_;
  QColor color_ = Qt::white;
  bool hatched_ = false;
};

TFormColor::TFormColor(const TColorPlan &plan, QWidget *owner)
    : QDialog(owner), dataList_(new QComboBox(this)), fixedList_(new QComboBox(this)) {
  setWindowTitle(ToQString("表元配色方案"));
  // The entries must stay in the order of the scheme constants, since the list index goes straight
  // to ChooseDataScheme.
  for (const char *item : {"醒目", "基本醒目", "白色", "自定义"})
    dataList_->addItem(ToQString(item));
  for (const char *item : {"3D灰色", "2D灰色", "浅黄色", "自定义"})
    fixedList_->addItem(ToQString(item));
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(ToQString("数据表元配色方案："), this), 0, 0);
  grid->addWidget(dataList_, 0, 1, 1, 3);
  // Colours 1 and 2 are numbers, 3 logical, 4 characters, 5 dates.
  const std::array<const char *, 4> dataCaptions{"数值表元", "逻辑表元", "字符表元", "日期表元"};
  for (int i = 0; i < TColorSchemeRules::kDataSamples; ++i) {
    auto *sample = new TColorSample(dataCaptions[static_cast<std::size_t>(i)], this);
    // The index is captured by value because the loop variable is gone by the time of the
    // double-click.
    sample->OnDoubleClick = [this, i] { PickDataColor(i); };
    dataSamples_[static_cast<std::size_t>(i)] = sample;
    grid->addWidget(sample, 1, i);
  }
  grid->addWidget(new QLabel(ToQString("公式表元示例："), this), 2, 0);
  formulaSample_ = new TColorSample("", this);
  grid->addWidget(formulaSample_, 2, 1);
  grid->addWidget(new QLabel(ToQString("固定表元配色方案："), this), 3, 0);
  grid->addWidget(fixedList_, 3, 1, 1, 3);
  const std::array<const char *, 4> fixedCaptions{"字符表元", "逻辑表元", "数值表元", "日期表元"};
  for (int i = 0; i < 4; ++i) {
    auto *sample = new TColorSample(fixedCaptions[static_cast<std::size_t>(i)], this);
    // All four fixed samples show one shared colour, so a double-click on any of them edits the
    // same value.
    sample->OnDoubleClick = [this] { PickFixedColor(); };
    fixedSamples_[static_cast<std::size_t>(i)] = sample;
    grid->addWidget(sample, 4, i);
  }
  layout->addLayout(grid);
  ok_ = controls::codeedit::AddDialogButtons(*this, *layout, "确定", "取消");

  rules_.Load(plan);
  ShowRules();
  // The activated signal comes only from the user's choice, so ShowRules can set the list index
  // without running the scheme choice again.
  connect(dataList_, &QComboBox::activated, this, [this](int index) {
    rules_.ChooseDataScheme(index);
    ShowRules();
  });
  connect(fixedList_, &QComboBox::activated, this, [this](int index) {
    rules_.ChooseFixedScheme(index);
    ShowRules();
  });
}

QWidget *TFormColor::DataSampleWidget(int sample) const {
  return dataSamples_.at(static_cast<std::size_t>(sample));
}

QWidget *TFormColor::FixedSampleWidget(int sample) const {
  return fixedSamples_.at(static_cast<std::size_t>(sample));
}

void TFormColor::ShowRules() {
  dataList_->setCurrentIndex(rules_.DataScheme());
  fixedList_->setCurrentIndex(rules_.FixedScheme());
  for (int i = 0; i < TColorSchemeRules::kDataSamples; ++i)
    dataSamples_[static_cast<std::size_t>(i)]->SetColor(ColorOfWord(rules_.DataSample(i)));
  for (TColorSample *sample : fixedSamples_)
    sample->SetColor(ColorOfWord(rules_.FixedColor()));
  const bool tooltip = rules_.FormulaSampleIsTooltip();
  // The formula sample does not depend on a colour of its own: it shows either the plain tooltip
  // colour or a hatched fixed one, as the chosen scheme decides.
  formulaSample_->SetColor(ColorOfWord(tooltip ? kInfoBackColorWord : kFormulaYellow));
  formulaSample_->SetHatched(!tooltip);
}

void TFormColor::PickDataColor(int sample) {
  // Tested before the colour dialog opens, so the user is not asked for a colour that
  // SetDataSample would refuse.
  if (rules_.DataScheme() != TColorSchemeRules::dsCustom)
    return;
  bool chosen = false;
  const QColor color = AskColorWord(rules_.DataSample(sample), this, chosen);
  if (chosen)
    rules_.SetDataSample(sample, static_cast<std::int32_t>(gui::ToColorValue(color)));
  ShowRules();
}

void TFormColor::PickFixedColor() {
  if (rules_.FixedScheme() != TColorSchemeRules::fsCustom)
    return;
  bool chosen = false;
  const QColor color = AskColorWord(rules_.FixedColor(), this, chosen);
  if (chosen)
    rules_.SetFixedColor(static_cast<std::int32_t>(gui::ToColorValue(color)));
  ShowRules();
}

bool ShowCellColors(TColorPlan &plan, QWidget *owner) {
  TFormColor form(plan, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  form.Rules().Store(plan);
  return true;
}

// The drawing area of the border editor.
class TBorderBox : public QWidget {
public:
  // The form hands this size to the rules, which build the frame from it, so mouse positions in
  // the box and the frame share the same coordinates.
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 140;
  // A mark runs from 3 pixels before its centre to 3 after it, both included, which makes a square
  // of 7 pixels.
  static constexpr int kMarkHalf = 3;

  TBorderBox(TSetBorderForm &form, QWidget *parent) : QWidget(parent), form_(form) {
    setFixedSize(kWidth, kHeight);
  }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override {
    if (form_.Rules().Press(event->pos().x(), event->pos().y()))
      form_.ShowSelected();
  }

private:
  TSetBorderForm &form_;
};

namespace {

struct TSideLine {
  QPoint From, To;
};

TSideLine SideLine(const taskmodel::TRect &f, int side) {
  switch (side) {
  case taskmodel::bdLeft:
    return {{f.Left, f.Top}, {f.Left, f.Bottom}};
  case taskmodel::bdTop:
    return {{f.Left, f.Top}, {f.Right, f.Top}};
  case taskmodel::bdRight:
    return {{f.Right, f.Top}, {f.Right, f.Bottom}};
  default:
    return {{f.Left, f.Bottom}, {f.Right, f.Bottom}};
  }
}

void DrawEditorSide(QPainter &painter, const TSideLine &line, const TLineRecord &record,
                    bool vertical) {
  if (record.Style != kInsideFramePen) {
    sheet::model::DrawLineRecord(painter, line.From, line.To, record);
    return;
  }
  // A double line: two thin lines one pixel either side.
  const TLineRecord thin{record.Color, 1, 0};
  // The shift goes across the line: a vertical one at x = 10 is drawn at 9 and 11, leaving the
  // pixel between them blank.
  const QPoint shift = vertical ? QPoint(1, 0) : QPoint(0, 1);
  sheet::model::DrawLineRecord(painter, line.From - shift, line.To - shift, thin);
  sheet::model::DrawLineRecord(painter, line.From + shift, line.To + shift, thin);
}

} // namespace

void TBorderBox::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const TBorderEditRules &rules = form_.Rules();
  painter.fillRect(rect(), Qt::white);
  const taskmodel::TRect f = rules.Frame();
  painter.setPen(Qt::black);
  painter.drawRect(QRect(QPoint(f.Left, f.Top), QPoint(f.Right, f.Bottom)));
  // Locked sides are skipped, so they show only the thin black frame drawn before.
  for (int side = 0; side < 4; ++side)
    if (rules.Editable(side))
      DrawEditorSide(painter, SideLine(f, side), rules.Side(side),
                     side == taskmodel::bdLeft || side == taskmodel::bdRight);
  if (rules.Selected() < 0)
    return;
  const TSideLine line = SideLine(f, rules.Selected());
  const QColor color = ColorOfWord(rules.Side(rules.Selected()).Color);
  for (const QPoint &at : {line.From, (line.From + line.To) / 2, line.To})
    painter.fillRect(QRect(at - QPoint(kMarkHalf, kMarkHalf), at + QPoint(kMarkHalf, kMarkHalf)),
                     color);
}

namespace {

QPixmap BorderStylePicture(int index) {
  QPixmap picture(60, 12);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  const TBorderStyle style = BorderStyleAt(index);
  // The line runs through the middle of the 12-pixel height; the double style appears at heights 5
  // and 7.
  DrawEditorSide(painter, {{2, 6}, {58, 6}}, {0, style.Width, style.Pen}, false);
  return picture;
}

} // namespace

TSetBorderForm::TSetBorderForm(const TBorderDef &def, QWidget *owner)
    : QDialog(owner), box_(new TBorderBox(*this, this)), styleList_(new QComboBox(this)),
      colorBox_(new QPushButton(this)) {
  setWindowTitle(ToQString("编辑边框"));
  // Must run before ShowSelected at the end of the constructor, which reads the selected side and
  // its style from the rules.
  rules_.Load(def, TBorderBox::kWidth, TBorderBox::kHeight);
  for (int i = 0; i < kOfferedBorderStyles; ++i)
    styleList_->addItem(QIcon(BorderStylePicture(i)), QString());
  styleList_->setIconSize(QSize(60, 12));
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(box_);
  auto *side = new QVBoxLayout;
  side->addWidget(new QLabel(ToQString("线型："), this));
  side->addWidget(styleList_);
  side->addWidget(new QLabel(ToQString("线条颜色："), this));
  colorBox_->setFixedSize(60, 20);
  side->addWidget(colorBox_);
  side->addStretch();
  layout->addLayout(side);
  // With a signal that also fires when the program sets the index, merely selecting another side
  // would run ChooseStyle and mark that side as changed.
  connect(styleList_, &QComboBox::activated, this, [this](int index) {
    rules_.ChooseStyle(index);
    box_->update();
  });
  connect(colorBox_, &QPushButton::released, this, [this] { PickColor(); });
  ShowSelected();
}

QWidget *TSetBorderForm::DrawingBox() const {
  return box_;
}

// Brings the style list and the colour button in line with the selected side; called after a press
// in the box and after a colour is picked.
void TSetBorderForm::ShowSelected() {
  const int side = rules_.Selected();
  if (side >= 0) {
    styleList_->setCurrentIndex(rules_.StyleIndex(side));
    colorBox_->setStyleSheet(
        QStringLiteral("background-color: %1").arg(ColorOfWord(rules_.Side(side).Color).name()));
  }
  box_->update();
}

void TSetBorderForm::PickColor() {
  if (rules_.Selected() < 0)
    return;
  bool chosen = false;
  const QColor color = AskColorWord(rules_.Side(rules_.Selected()).Color, this, chosen);
  if (!chosen)
    return;
  rules_.ChooseColor(static_cast<std::int32_t>(gui::ToColorValue(color)));
  ShowSelected();
}

// The dialog's result is not looked at, so there is no cancelling: edits reach the definition
// however the window is closed. Even when false is returned, editable sides may have been
// rewritten in their list form.
bool EditBorders(TBorderDef &def, QWidget *owner) {
  TSetBorderForm form(def, owner);
  common::widgets::RunDialog(form);
  return form.Rules().Close(def);
}

} // namespace sheet
