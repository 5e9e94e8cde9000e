/*
 * Provides the dialogs to define, view, export and manage statistical charts. DefineChart
 * alternates between the definition form, which edits its own copy, and the viewer, which works on
 * the caller's chart and asks about storing it; their special dialog results tell the loop where
 * to go next. The manager changes the charts of the task's collection directly and therefore asks
 * whether to keep a changed look before another chart is selected or the dialog closes. Viewer and
 * manager draw through DrawChart and share ApplyChartLook for their context menus.
 */
#include "reports/forms/chart_forms.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/dialogs/value_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/color_values.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "reports/charts/chart_build.h"
#include "reports/charts/chart_excel.h"
#include "reports/charts/chart_list.h"
#include "reports/charts/chart_pick_up.h"
#include "reports/forms/chart_draw.h"
#include "reports/forms/pick_up_form.h"
#include "reports/forms/publish_forms.h"
#include "runtime/commands/small_commands.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace reports {

namespace {

QString Q(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

QPushButton *ChartButton(const char *text, QWidget *parent, QLayout *layout) {
  auto *button = new QPushButton(Q(text), parent);
  // The caption doubles as the object name, so changing a button's text also changes the name it
  // can be found by.
  button->setObjectName(Q(text));
  layout->addWidget(button);
  return button;
}

QComboBox *ChartCombo(std::initializer_list<const char *> items, QWidget *parent) {
  auto *combo = new QComboBox(parent);
  for (const char *item : items)
    combo->addItem(Q(item));
  return combo;
}

constexpr std::initializer_list<const char *> kChartUnits = {"元",   "元列至其他", "万元",
                                                             "百元", "千元",       "亿元"};

QDoubleSpinBox *ChartSpin(QWidget *parent, double value) {
  auto *spin = new QDoubleSpinBox(parent);
  // Range and decimals have to come before the value: QDoubleSpinBox fits a value to its current
  // settings, and its default maximum of 99.99 would cut 1000 down.
  spin->setRange(-1e12, 1e12);
  spin->setDecimals(4);
  spin->setValue(value);
  return spin;
}

void PreviewChartDialog(const chart::TChartView &view, QWidget *owner) {
  QPrinter printer;
  QPrintPreviewDialog dialog(&printer, owner);
  // The preview asks for a paint whenever its settings change, so the chart is printed anew each
  // time. Capturing the view by reference holds because the dialog ends within this function.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&view](QPrinter *target) { PrintChart(view, *target); });
  common::widgets::RunDialog(dialog);
}

void PrintChartDialog(const chart::TChartView &view, QWidget *owner) {
  QPrinter printer;
  QPrintDialog dialog(&printer, owner);
  if (common::widgets::RunDialog(dialog) == QDialog::Accepted)
    PrintChart(view, printer);
}

} // namespace

// --- Series direction and advanced settings -----------------------------------------

bool ChooseSeriesDirection(bool &rowsAsSeries, QWidget *owner) {
  QDialog dialog(owner);
  dialog.setWindowTitle(Q("序列方向"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *group = new QGroupBox(Q("请选择"), &dialog);
  auto *groupLayout = new QVBoxLayout(group);
  auto *rows = new QRadioButton(Q("每行为一个序列"), group);
  auto *cols = new QRadioButton(Q("每列为一个序列"), group);
  groupLayout->addWidget(rows);
  groupLayout->addWidget(cols);
  (rowsAsSeries ? rows : cols)->setChecked(true);
  layout->addWidget(group);
  auto *buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(Q("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(Q("取消"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // The caller's flag preselects a button and is written back only after acceptance, so a
  // cancelled dialog leaves it as it was.
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  rowsAsSeries = rows->isChecked();
  return true;
}

TChartAdvancedDialog::TChartAdvancedDialog(TChatInfo &chart, QWidget *owner)
    : QDialog(owner), chart_(chart) {
  setWindowTitle(Q("高级设置"));
  // A snapshot to fill the controls with; the chart itself is not written before accept().
  const TChartAxisValues values = ChartAxisValuesOf(chart);
  auto *form = new QFormLayout(this);
  left_ = ChartCombo(kChartUnits, this);
  left_->setEditable(true);
  left_->setEditText(Q(values.LeftText));
  bottom_ = ChartCombo(kChartUnits, this);
  bottom_->setEditable(true);
  bottom_->setEditText(Q(values.BottomText));
  form->addRow(Q("纵轴单位:"), left_);
  form->addRow(Q("横轴单位:"), bottom_);
  auto_ = new QCheckBox(Q("自动设置"), this);
  auto_->setChecked(values.Automatic);
  form->addRow(auto_);
  max_ = ChartSpin(this, values.Maximum);
  min_ = ChartSpin(this, values.Minimum);
  step_ = ChartSpin(this, values.Increment);
  form->addRow(Q("最大值:"), max_);
  form->addRow(Q("最小值:"), min_);
  form->addRow(Q("刻度间隔:"), step_);
  // The limits and the step can only be typed while the scale is not automatic.
  const auto enable = [this] {
    for (QDoubleSpinBox *spin : {max_, min_, step_})
      spin->setEnabled(!auto_->isChecked());
  };
  connect(auto_, &QCheckBox::toggled, this, enable);
  // Called once by hand, because the check box got its state before the signal was connected.
  enable();
  auto *fill = new QGroupBox(this);
  auto *fillLayout = new QHBoxLayout(fill);
  auto *colours = new QRadioButton(Q("彩色填充"), fill);
  pattern_ = new QRadioButton(Q("图案填充"), fill);
  fillLayout->addWidget(colours);
  // The two buttons exclude each other within their box, so keeping a pointer to this one is
  // enough for accept().
  fillLayout->addWidget(pattern_);
  (values.Pattern ? pattern_ : colours)->setChecked(true);
  form->addRow(fill);
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(Q("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(Q("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

void TChartAdvancedDialog::accept() {
  TChartAxisValues values;
  values.LeftText = gbk::FromQString(left_->currentText());
  values.BottomText = gbk::FromQString(bottom_->currentText());
  values.Automatic = auto_->isChecked();
  values.Maximum = max_->value();
  values.Minimum = min_->value();
  values.Increment = step_->value();
  values.Pattern = pattern_->isChecked();
  // A refusal comes back as text. It is shown and the dialog stays open with the entries as typed,
  // so the user can correct them.
  const std::string refusal = ApplyChartAxisValues(chart_, values);
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  QDialog::accept();
}

bool EditChartFont(TChartFont &font, QWidget *owner) {
  QFontDialog dialog(owner);
  dialog.setWindowTitle(Q("字体"));
  dialog.setCurrentFont(
      gui::MakeFont({font.Name, font.Size, static_cast<std::uint8_t>(font.Style)}));
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  const QFont chosen = dialog.selectedFont();
  font.Name = gbk::FromQString(chosen.family());
  // Qt reports a point size of -1 for a font sized in pixels; the old size is kept in that case.
  font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : font.Size;
  // The style is a bit set: 1 bold, 2 italic, 4 underline, 8 strike-out. Bold and underlined gives
  // 5. The colour of the font is left alone.
  font.Style = (chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) | (chosen.underline() ? 4 : 0) |
               (chosen.strikeOut() ? 8 : 0);
  return true;
}

void PlaceChartLegend(TChatInfo &chart, QPoint topLeft) {
  // Style 5 makes DrawChart dock the legend as Custom, at the coordinates stored here; with
  // another style they would have no effect on the docking.
  chart.LegendStyle = 5;
  chart.Legendposx = topLeft.x();
  chart.Legendposy = topLeft.y();
}

// Takes the action numbers of RunChartLookMenu and returns true when the chart changed and has to
// be drawn again. A dismissed menu arrives as -1 and a cancelled font dialog also gives false.
bool ApplyChartLook(TChatInfo &chart, chart::TChartPart part, int action, QWidget *owner) {
  // The menu counts its positions from 0, but legend style 0 means hidden, hence the added 1: the
  // third entry is action 2 and becomes style 3, which is drawn at the top.
  if (part == chart::TChartPart::Legend && action >= 0 && action <= 3) {
    chart.LegendStyle = action + 1;
    return true;
  }
  if (action != 4)
    return false;
  switch (part) {
  case chart::TChartPart::Legend:
    return EditChartFont(chart.LegendFont, owner);
  case chart::TChartPart::Title:
    return EditChartFont(chart.TitleFont, owner);
  case chart::TChartPart::LeftAxis:
    return EditChartFont(chart.LeftAxis_font, owner);
  case chart::TChartPart::BottomAxis:
    return EditChartFont(chart.BottomAxis_Font, owner);
  // The plot area has no text of its own, so its font entry edits the font of the data marks.
  case chart::TChartPart::Plot:
    return EditChartFont(chart.MarkFont, owner);
  case chart::TChartPart::None:
    break;
  }
  return false;
}

int RunChartLookMenu(chart::TChartPart part, QPoint global, QWidget *owner) {
  if (part == chart::TChartPart::None)
    return -1;
  QMenu menu(owner);
  if (part == chart::TChartPart::Legend) {
    // The order of the texts is part of the contract with ApplyChartLook: their positions 0 to 3
    // become legend styles 1 to 4, and 4 is left for the font entry.
    int action = 0;
    for (const char *text : {"居左", "居右", "居上", "居下"})
      menu.addAction(Q(text))->setData(action++);
    menu.addSeparator();
  }
  menu.addAction(Q("字体"))->setData(4);
  QAction *chosen = menu.exec(global);
  return chosen ? chosen->data().toInt() : -1;
}

bool AdvancedChartSettings(TChatInfo &chart, QWidget *owner) {
  TChartAdvancedDialog dialog(chart, owner);
  return common::widgets::RunDialog(dialog) == QDialog::Accepted;
}

// --- Definition dialog --------------------------------------------------------------------

TFormChart::TFormChart(taskmodel::TTask &task, const TChatInfo &chart, QWidget *owner)
    : QDialog(owner), task_(task) {
  setWindowTitle(Q("定义统计图"));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QFormLayout;
  title_ = new QLineEdit(this);
  title_->setObjectName("Edit1");
  top->addRow(Q("标题:"), title_);
  layout->addLayout(top);

  auto *middle = new QHBoxLayout;
  auto *seriesBox = new QVBoxLayout;
  series_ = new QListWidget(this);
  series_->setObjectName("ListBox1");
  seriesBox->addWidget(series_);
  auto *seriesButtons = new QHBoxLayout;
  connect(ChartButton("增加系列", this, seriesButtons), &QPushButton::clicked, this,
          &TFormChart::AddSeries);
  connect(ChartButton("删除系列", this, seriesButtons), &QPushButton::clicked, this,
          &TFormChart::DeleteSeries);
  seriesBox->addLayout(seriesButtons);
  middle->addLayout(seriesBox, 1);

  auto *panel = new QVBoxLayout;
  auto *kinds = new QFormLayout;
  style_ = ChartCombo(
      {"柱状图", "饼图", "折线图", "轮廓线图", "带标记折线图", "区块图", "水平柱状图"}, this);
  style_->setObjectName("ComboBox1");
  kinds->addRow(Q("图形:"), style_);
  pieMark_ = ChartCombo({"指标值", "百分比"}, this);
  penStyle_ = ChartCombo({"实线", "虚线", "点线", "点划线", "双点划线", "无", "内框线"}, this);
  styleLabel_ = new QLabel(this);
  auto *styleRow = new QHBoxLayout;
  styleRow->addWidget(pieMark_);
  styleRow->addWidget(penStyle_);
  kinds->addRow(styleLabel_, styleRow);
  xmarks_ = ChartCombo({"横排", "竖排", "隐藏", "斜15度", "斜45度", "斜75度"}, this);
  xmarks_->setObjectName("ComboBox3");
  explode_ = ChartCombo({"0", "20", "40", "50"}, this);
  xLabel_ = new QLabel(this);
  auto *xRow = new QHBoxLayout;
  xRow->addWidget(xmarks_);
  xRow->addWidget(explode_);
  kinds->addRow(xLabel_, xRow);
  panel->addLayout(kinds);
  indicators_ = new QTreeWidget(this);
  indicators_->setObjectName("ListView1");
  indicators_->setHeaderLabels({Q("指标名称"), Q("指标对象")});
  indicators_->setRootIsDecorated(false);
  // Dragging rows changes the order of the points, because StoreShown reads the list from top to
  // bottom.
  indicators_->setDragDropMode(QAbstractItemView::InternalMove);
  connect(indicators_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item, int) { indicators_->editItem(item, 0); });
  panel->addWidget(indicators_);
  auto *indicatorButtons = new QHBoxLayout;
  // The picker needs the sheets, which this modal dialog would block: it
  // closes, DefineChart runs the picker and opens it again.
  connect(ChartButton("增加指标", this, indicatorButtons), &QPushButton::clicked, this, [this] {
    // Leaves the dialog without passing accept(), so the shown series is not stored yet. The form
    // object lives on in DefineChart with its controls unchanged, and AddIndicators stores them
    // before it adds anything.
    if (shown_ >= 0)
      done(PickResult);
  });
  // Deleting a tree item also takes it out of the list, and with no current item the delete does
  // nothing. The series itself follows at the next StoreShown.
  connect(ChartButton("删除指标", this, indicatorButtons), &QPushButton::clicked, this,
          [this] { delete indicators_->currentItem(); });
  panel->addLayout(indicatorButtons);
  middle->addLayout(panel, 2);
  layout->addLayout(middle);

  auto *look = new QHBoxLayout;
  marks_ = new QCheckBox(Q("数据标注"), this);
  is3d_ = new QCheckBox(Q("3D"), this);
  framed_ = new QCheckBox(Q("注解带边框"), this);
  look->addWidget(marks_);
  look->addWidget(is3d_);
  look->addWidget(framed_);
  look->addWidget(new QLabel(Q("图例:"), this));
  legend_ = ChartCombo({"隐藏", "在左边", "在右边", "在上面", "在下面"}, this);
  legend_->setObjectName("ComboBox4");
  look->addWidget(legend_);
  layout->addLayout(look);

  auto *buttons = new QHBoxLayout;
  // Font, background colour and advanced settings go into the working copy at once, while the
  // other controls are read on storing or accepting. Cancelling the form drops both, as the
  // caller's chart is not touched.
  connect(ChartButton("字体", this, buttons), &QPushButton::clicked, this,
          [this] { EditChartFont(work_.TitleFont, this); });
  colour_ = ChartButton("背景色", this, buttons);
  connect(colour_, &QPushButton::clicked, this, [this] {
    QColorDialog dialog(gui::ToQColor(work_.BkColor), this);
    if (common::widgets::RunDialog(dialog) == QDialog::Accepted)
      work_.BkColor = gui::ToColorValue(dialog.selectedColor());
  });
  connect(ChartButton("高级", this, buttons), &QPushButton::clicked, this,
          [this] { AdvancedChartSettings(work_, this); });
  buttons->addStretch();
  connect(ChartButton("确定", this, buttons), &QPushButton::clicked, this, &TFormChart::accept);
  connect(ChartButton("取消", this, buttons), &QPushButton::clicked, this, &TFormChart::reject);
  layout->addLayout(buttons);

  connect(series_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The controls still hold the series of shown_ when the row changes, so they are stored before
    // the new one is loaded over them.
    if (row != shown_) {
      StoreShown();
      ShowSeries(row);
    }
  });
  connect(series_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
    std::string title;
    const int row = series_->row(item);
    if (row < 0 ||
        !controls::AskInputText("系列名称", "系列名称", gbk::FromQString(item->text()), nullptr, {},
                                title) ||
        title.empty())
      return;
    // Title and list entry are changed together, since the list is not rebuilt from the working
    // copy here. An empty title was turned away above.
    work_.SerieAt(row).Title = title;
    item->setText(Q(title));
  });
  connect(style_, &QComboBox::currentIndexChanged, this, [this] { UpdateStyleControls(); });
  resize(640, 420);
  // Comes last because it writes to the controls created above.
  Fill(chart);
}

// Loads a chart into the form, at construction and again each time DefineChart returns from the
// viewer. Everything the form held before is replaced.
void TFormChart::Fill(const TChatInfo &chart) {
  work_ = chart;
  // Marks the controls as belonging to no series, so nothing left from the previous chart can be
  // stored into the new one.
  shown_ = -1;
  title_->setText(Q(work_.Title));
  marks_->setChecked(work_.ShowMark);
  is3d_->setChecked(work_.Is3d);
  framed_->setChecked(!work_.NoMarkFrame);
  xmarks_->setCurrentIndex(std::clamp(work_.XMarkStyle, 0, 5));
  // The form is filled repeatedly, so the extra entry is removed before it may be added again. It
  // exists only for a legend placed by hand, and sits at index 5 so that index and LegendStyle
  // stay equal.
  while (legend_->count() > 5)
    legend_->removeItem(5);
  if (work_.LegendStyle == 5)
    legend_->addItem(Q("自定义位置"));
  legend_->setCurrentIndex(std::clamp(work_.LegendStyle, 0, legend_->count() - 1));
  // Clearing the list and setting its row would each run the row handler; with signals blocked the
  // series is loaded once, by the explicit call below.
  const QSignalBlocker block(series_);
  series_->clear();
  for (const TSeryInfo &serie : work_.Series)
    series_->addItem(Q(serie.Title));
  series_->setCurrentRow(work_.Series.empty() ? -1 : 0);
  ShowSeries(work_.Series.empty() ? -1 : 0);
}

// Makes the given series the one the controls stand for. An index outside the series, such as -1
// for an empty chart, empties and disables them instead.
void TFormChart::ShowSeries(int index) {
  shown_ = index;
  const bool any = index >= 0 && index < work_.SeriesCount();
  for (QWidget *w :
       std::initializer_list<QWidget *>{style_, pieMark_, penStyle_, explode_, indicators_})
    w->setEnabled(any);
  indicators_->clear();
  if (!any) {
    style_->setCurrentIndex(-1);
    // Called directly, because the combo box sends no change signal when its index was -1 already.
    UpdateStyleControls();
    return;
  }
  const TSeryInfo &serie = work_.SerieAt(index);
  style_->setCurrentIndex(serie.Style >= 0 && serie.Style <= 6 ? serie.Style : 0);
  pieMark_->setCurrentIndex(serie.PieMarkStype == 1 ? 1 : 0);
  // The distance is looked up by its text, and one that is not among the entries, such as 30,
  // selects the first entry, "0".
  const int explode = explode_->findText(QString::number(serie.ExplodeBiggest));
  explode_->setCurrentIndex(explode < 0 ? 0 : explode);
  penStyle_->setCurrentIndex(std::clamp(serie.penstyle, 0, 6));
  const std::vector<std::string> captions = SplitChartList(serie.zbCaptions);
  const std::vector<std::string> names = SplitChartList(serie.zbNames);
  // Runs over the longer of the two lists, so a caption without a name, or a name without a
  // caption, still gets a row with the other column empty.
  for (std::size_t i = 0; i < std::max(captions.size(), names.size()); ++i) {
    auto *item = new QTreeWidgetItem(indicators_, {Q(i < captions.size() ? captions[i] : ""),
                                                   Q(i < names.size() ? names[i] : "")});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  UpdateStyleControls();
}

void TFormChart::UpdateStyleControls() {
  const int style = style_->currentIndex();
  const bool pie = style == ssPie;
  // The combo index is used as the style value, so the entries must keep the order of the style
  // constants. The range covers line, fast line and point line.
  const bool line = style >= ssLine && style <= ssPointLine;
  xmarks_->setVisible(!pie);
  explode_->setVisible(pie);
  // Axis labels and explosion distance share one row of the form, as do pie marks and pen style;
  // the row's label follows whichever is visible.
  xLabel_->setText(Q(pie ? "炸开距离：" : "X轴标签："));
  pieMark_->setVisible(pie);
  penStyle_->setVisible(line);
  styleLabel_->setText(Q(pie ? "饼图标注：" : line ? "折线线形" : ""));
}

// The counterpart of ShowSeries: writes the controls back into the series they stand for. It has
// to run before shown_ moves on or the list of indicators is reloaded, or the edits are lost.
void TFormChart::StoreShown() {
  if (shown_ < 0 || shown_ >= work_.SeriesCount())
    return;
  TSeryInfo &serie = work_.SerieAt(shown_);
  // A combo box without a selection reports -1, which is stored as 0 here. The pen style below
  // keeps its old value in that case.
  serie.Style = std::max(0, style_->currentIndex());
  serie.PieMarkStype = std::max(0, pieMark_->currentIndex());
  serie.ExplodeBiggest = rtl::StrToIntDef(gbk::FromQString(explode_->currentText()), 0);
  std::vector<std::string> captions, names;
  for (int i = 0; i < indicators_->topLevelItemCount(); ++i) {
    captions.push_back(gbk::FromQString(indicators_->topLevelItem(i)->text(0)));
    names.push_back(gbk::FromQString(indicators_->topLevelItem(i)->text(1)));
  }
  serie.zbCaptions = JoinChartList(captions);
  serie.zbNames = JoinChartList(names);
  if (penStyle_->currentIndex() >= 0)
    serie.penstyle = penStyle_->currentIndex();
}

void TFormChart::AddSeries() {
  // Saves the series on display first, since ShowSeries is about to replace what the controls
  // hold.
  StoreShown();
  TSeryInfo serie;
  // The title is made from the series present so far, so it has to be asked for before the new one
  // is added.
  serie.Title = NewSeriesTitle(work_);
  work_.AddSerie(serie);
  shown_ = -1;
  const QSignalBlocker block(series_);
  series_->addItem(Q(serie.Title));
  series_->setCurrentRow(work_.SeriesCount() - 1);
  ShowSeries(work_.SeriesCount() - 1);
}

void TFormChart::DeleteSeries() {
  const int row = series_->currentRow();
  if (row < 0 ||
      common::widgets::ShowMessageBox("确实要删除吗?", "确认", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                      this) != lib::IDYES)
    return;
  work_.DeleteSerie(row);
  // After the deletion the next series has moved to this index; storing the controls now would
  // write the deleted series over it.
  shown_ = -1;
  const QSignalBlocker block(series_);
  delete series_->takeItem(row);
  // Stays on the same row, or goes to the new last one: deleting row 2 of three gives 1. Deleting
  // the only series gives -1, which disables the controls.
  const int next = std::min(row, work_.SeriesCount() - 1);
  series_->setCurrentRow(next);
  ShowSeries(next);
}

void TFormChart::AddIndicators(const std::vector<TChartIndicator> &picked, bool replace) {
  if (shown_ < 0 || shown_ >= work_.SeriesCount())
    return;
  // Edited captions and a changed row order exist only in the controls until now; without this the
  // reload below would undo them.
  StoreShown();
  AddPickedIndicators(work_.SerieAt(shown_), picked, replace);
  ShowSeries(shown_);
}

void TFormChart::accept() {
  work_.Is3d = is3d_->isChecked();
  work_.ShowMark = marks_->isChecked();
  // Index and style are the same number, including 5 for the entry that Fill adds for a legend
  // placed by hand.
  work_.LegendStyle = legend_->currentIndex();
  work_.XMarkStyle = xmarks_->currentIndex();
  work_.NoMarkFrame = !framed_->isChecked();
  work_.Title = gbk::FromQString(title_->text().trimmed());
  // The series on display is the only one not stored yet, the others were stored when the
  // selection left them. DefineChart reads the result through Edited() after the dialog has
  // closed.
  StoreShown();
  QDialog::accept();
}

// --- Viewer ---------------------------------------------------------------------------------

TfmShowChart::TfmShowChart(taskmodel::TTask &task, TChatInfo &chart, IChartRows *rows, bool full,
                           QWidget *owner)
    : QDialog(owner), task_(task), chart_(chart), rows_(rows), noSave_(!full) {
  setWindowTitle(Q("统计图"));
  auto *layout = new QVBoxLayout(this);
  view_ = new chart::TChartView(this);
  layout->addWidget(view_, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  connect(ChartButton("关闭", this, buttons), &QPushButton::clicked, this, &QDialog::reject);
  QPushButton *edit = ChartButton("编辑", this, buttons);
  // Ends the viewer with a result other than Rejected, so done() asks nothing and DefineChart
  // opens the form again.
  connect(edit, &QPushButton::clicked, this, [this] { done(EditResult); });
  QPushButton *preview = ChartButton("预览", this, buttons);
  connect(preview, &QPushButton::clicked, this, [this] { PreviewChartDialog(*view_, this); });
  QPushButton *print = ChartButton("打印", this, buttons);
  connect(print, &QPushButton::clicked, this, [this] { PrintChartDialog(*view_, this); });
  QPushButton *exporting = ChartButton("导出", this, buttons);
  connect(exporting, &QPushButton::clicked, this,
          [this] { ExportChartDialog(*view_, &task_, &chart_, this); });
  // Without full only the close button remains, and done() then skips the question about saving.
  for (QPushButton *button : {edit, preview, print, exporting})
    button->setVisible(full);
  layout->addLayout(buttons);
  connect(view_, &chart::TChartView::PartMenuRequested, this,
          [this](chart::TChartPart part, QPoint at) {
            // The menu runs first and its choice is applied to the caller's chart at once; the
            // drawing is renewed only if something changed.
            if (ApplyChartLook(chart_, part, RunChartLookMenu(part, at, this), this))
              Redraw();
          });
  connect(view_, &chart::TChartView::LegendFontRequested, this, [this] {
    if (ApplyChartLook(chart_, chart::TChartPart::Legend, 4, this))
      Redraw();
  });
  connect(view_, &chart::TChartView::LegendMoved, this,
          [this](QPoint topLeft) { PlaceChartLegend(chart_, topLeft); });
  resize(560, 400);
  view_->resize(540, 340);
  Redraw();
}

void TfmShowChart::Redraw() {
  chart::TChart drawn;
  const TChartDrawing drawing = DrawChart(task_, drawn, chart_, rows_);
  view_->Show(drawn);
  if (!drawing.Warning.empty())
    controls::ShowWarning(drawing.Warning, this);
}

// Closing a full viewer arrives here as Rejected and leads to the question about saving. Other
// results, and a viewer without the full set of buttons, pass straight through.
void TfmShowChart::done(int result) {
  if (noSave_ || result != QDialog::Rejected) {
    QDialog::done(result);
    return;
  }
  // The viewer is shown again after each round of editing, so the outcome of an earlier round must
  // not remain.
  saved_ = false;
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, chart_.Rpf);
  // Such a chart is not offered for saving. The viewer closes with saved_ false, and DefineChart
  // then puts the chart back as it was.
  if (!report || report->Kind == 4 || report->Kind == 5) {
    QDialog::done(result);
    return;
  }
  // A read-only user only gets the notice; the answer stays No and the viewer closes without
  // storing.
  int answer = lib::IDNO;
  if (task_.IsReadonlyLogin())
    common::widgets::ShowMessageBox("您是只读用户,统计图将无法保存!，", "统计图", lib::MB_OK, this);
  else
    answer = common::widgets::ShowMessageBox("要保存统计图吗?", "统计图",
                                             lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, this);
  if (answer == lib::IDYES) {
    TTaskCharts &charts = TaskCharts(task_);
    std::string name;
    const bool named = controls::AskInputText(
        "统计图", "输入统计图", charts.ProposedChartName(), nullptr,
        [&charts](const std::string &text, rtl::TObject *) {
          // The name is refused by throwing the reason. The -1 stands for a chart that has no
          // place in the collection yet, whereas renaming passes the chart's own index.
          const std::string refusal = charts.CheckNewChartName(text, -1);
          if (!refusal.empty())
            throw rtl::Exception(refusal);
        },
        name);
    if (!named)
      return; // a cancelled name keeps the viewer open
    // The collection receives a copy of its own, because the chart shown here belongs to the
    // caller. Both carry the chosen name.
    auto saved = std::make_unique<TChatInfo>(chart_);
    saved->Name = name;
    chart_.Name = name;
    charts.AddChart(std::move(saved));
    report->DefinitionChanged = false;
    saved_ = true;
  } else if (answer == lib::IDCANCEL) {
    // Returning without QDialog::done keeps the viewer open.
    return;
  }
  QDialog::done(result);
}

// Returns true when the caller should keep the chart: after acceptance if no viewer is wanted,
// otherwise only if the viewer stored it. On false the chart is back in the state it came in with.
bool DefineChart(taskmodel::TTask &task, TChatInfo &chart, bool showAfter, IChartRows *rows,
                 QWidget *owner) {
  TFormChart form(task, chart, owner);
  // Created on the first acceptance and reused afterwards. It refers to the caller's chart, so
  // assigning to that chart and redrawing is enough to bring it up to date.
  std::unique_ptr<TfmShowChart> viewer;
  const TChatInfo original = chart;
  while (true) {
    const int result = common::widgets::RunDialog(form);
    if (result == TFormChart::PickResult) {
      taskmodel::TReport *report = taskmodel::FileReportOf(task, form.Edited().Rpf);
      // A chart without a known source report lets the user pick from the unit report.
      if (!report && task.Reports().UnitReport())
        report = taskmodel::FileReportOf(task, task.Reports().UnitReport()->Name());
      std::vector<TChartIndicator> picked;
      if (report && PickChartIndicators(task, *report, ChartPickLetters(*report),
                                        ChartPickSingle(*report), picked, owner))
        form.AddIndicators(picked, ChartPickSingle(*report));
      // Opens the form again even when nothing was picked; it still shows the state the user left.
      continue;
    }
    if (result == QDialog::Accepted) {
      // The form has no field for the name, so the chart's own is carried across the assignment.
      const std::string name = chart.Name;
      chart = form.Edited();
      chart.Name = name;
      if (!showAfter)
        return true;
    } else if (!showAfter || !viewer) {
      // Reached when the form is cancelled before a viewer was ever shown. A later cancel goes
      // back to the viewer instead, with the chart as last accepted.
      chart = original;
      return false;
    }
    if (!viewer)
      viewer = std::make_unique<TfmShowChart>(task, chart, rows, true, owner);
    else
      viewer->Redraw();
    if (common::widgets::RunDialog(*viewer) == TfmShowChart::EditResult) {
      // The viewer's menus change fonts and legend in the chart itself, so the form has to be
      // reloaded or its older copy would overwrite them.
      form.Fill(chart);
      continue;
    }
    if (!viewer->Saved())
      chart = original;
    return viewer->Saved();
  }
}

// --- Export and printing ----------------------------------------------------------------------

void PrintChart(const chart::TChartView &view, QPrinter &printer) {
  view.Print(printer);
}

bool ExportChartsToExcelFile(taskmodel::TTask &task, const std::string &path,
                             const std::vector<const TChatInfo *> &charts, QWidget *owner) {
  try {
    ExportChartsToExcel(task, path, charts);
  } catch (const rtl::Exception &) {
    controls::ShowError(ChartExcelFailedText, owner);
    return false;
  }
  // Opening the file is only an offer: the answer does not change the result, which is true once
  // the file has been written.
  if (controls::AskYesNo("是否查看导出的Excel文件？", owner))
    runtime::OpenOnDesktop(path, true);
  return true;
}

TfmChartExport::TfmChartExport(chart::TChartView &view, taskmodel::TTask *task,
                               const TChatInfo *chart, QWidget *owner)
    : QDialog(owner), view_(view), task_(task), chart_(chart) {
  setWindowTitle(Q("导出图表"));
  auto *layout = new QVBoxLayout(this);
  auto *group = new QGroupBox(Q("选择导出格式"), this);
  auto *groupLayout = new QVBoxLayout(group);
  const char *texts[] = {"JPEG格式", "矢量图格式（SVG）", "Excel文件"};
  for (int i = 0; i < 3; ++i) {
    choices_[i] = new QRadioButton(Q(texts[i]), group);
    groupLayout->addWidget(choices_[i]);
  }
  choices_[0]->setChecked(true);
  groupLayout->addWidget(
      new QLabel(Q("（本版本不能写图元文件（EMF），矢量图以SVG格式导出。）"), group));
  // The choice is hidden rather than left out, so accept() can still ask all three buttons. As it
  // cannot be picked then, the null task is not dereferenced.
  if (!chart_ || !task_)
    choices_[2]->hide();
  layout->addWidget(group);
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(Q("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(Q("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &TfmChartExport::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TfmChartExport::accept() {
  // The number is the index into the extensions below and follows the order of the buttons: 0
  // JPEG, 1 SVG, 2 Excel.
  const int kind = choices_[1]->isChecked() ? 1 : choices_[2]->isChecked() ? 2 : 0;
  static const char *const kExt[] = {".JPG", ".SVG", ".xlsx"};
  const std::string ext = kExt[kind];
  std::string path;
  if (controls::AskSaveFileName(this, "", "(*" + ext + ")|*" + ext, path, "导出图表",
                                chart_ ? chart_->Name : "", ext)) {
    // The image writers take a Qt string with the native path, while the Excel export gets the
    // path in the program's own form.
    const QString native = QString::fromUtf8(fs::ToNative(path).c_str());
    if (kind == 2)
      ExportChartsToExcelFile(*task_, path, {chart_}, this);
    else if (!(kind == 0 ? view_.SaveJpeg(native) : view_.SaveSvg(native)))
      controls::ShowError("文件\"" + fs::ShownPath(path) + "\"无法写入！", this);
  }
  // The dialog closes in every case, also when the file name was cancelled or writing failed.
  QDialog::accept();
}

void ExportChartDialog(chart::TChartView &view, taskmodel::TTask *task, const TChatInfo *chart,
                       QWidget *owner) {
  TfmChartExport dialog(view, task, chart, owner);
  common::widgets::RunDialog(dialog);
}

// --- Manager -------------------------------------------------------------------------------

TfmChartManager::TfmChartManager(taskmodel::TTask &task, IChartRows *rows, QWidget *owner)
    : QDialog(owner), task_(task), rows_(rows) {
  setWindowTitle(Q("统计图管理"));
  auto *layout = new QHBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setHeaderLabels({Q("名称"), Q("标题")});
  list_->setRootIsDecorated(false);
  // Publishing and the Excel export work on all selected rows, the other commands on the current
  // one.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setMinimumWidth(220);
  layout->addWidget(list_, 1);
  auto *right = new QVBoxLayout;
  view_ = new chart::TChartView(this);
  right->addWidget(view_, 1);
  auto *buttons = new QHBoxLayout;
  edit_ = ChartButton("编辑", this, buttons);
  delete_ = ChartButton("删除", this, buttons);
  rename_ = ChartButton("修改名称", this, buttons);
  preview_ = ChartButton("预览", this, buttons);
  print_ = ChartButton("打印", this, buttons);
  show_ = ChartButton("显示", this, buttons);
  exportImage_ = ChartButton("导出成图象文件", this, buttons);
  exportExcel_ = ChartButton("导出到Excel", this, buttons);
  publish_ = ChartButton("发布", this, buttons);
  connect(ChartButton("关闭", this, buttons), &QPushButton::clicked, this, &QDialog::reject);
  right->addLayout(buttons);
  layout->addLayout(right, 3);
  connect(edit_, &QPushButton::clicked, this, &TfmChartManager::EditSelected);
  connect(delete_, &QPushButton::clicked, this, &TfmChartManager::DeleteSelected);
  connect(rename_, &QPushButton::clicked, this, &TfmChartManager::RenameSelected);
  connect(exportExcel_, &QPushButton::clicked, this, &TfmChartManager::ExportSelectedToExcel);
  // Passes no task or chart, which hides the Excel choice; the manager has a button of its own for
  // that.
  connect(exportImage_, &QPushButton::clicked, this,
          [this] { ExportChartDialog(*view_, nullptr, nullptr, this); });
  connect(print_, &QPushButton::clicked, this, [this] { PrintChartDialog(*view_, this); });
  connect(preview_, &QPushButton::clicked, this, [this] { PreviewChartDialog(*view_, this); });
  connect(publish_, &QPushButton::clicked, this, &TfmChartManager::PublishSelected);
  // When this signal comes the current item has already changed, so the chart to ask about is
  // found through the previous item's name. The question comes before Redraw, while modified_
  // still refers to that chart.
  connect(list_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *, QTreeWidgetItem *previous) {
            if (previous)
              AskSaveLook(TaskCharts(task_).Find(gbk::FromQString(previous->text(0))));
            Redraw();
            UpdateButtons();
          });
  connect(view_, &chart::TChartView::PartMenuRequested, this,
          [this](chart::TChartPart part, QPoint at) {
            if (Selected())
              ChangeLook(part, RunChartLookMenu(part, at, this));
          });
  connect(view_, &chart::TChartView::LegendFontRequested, this,
          [this] { ChangeLook(chart::TChartPart::Legend, 4); });
  connect(view_, &chart::TChartView::LegendMoved, this, [this](QPoint topLeft) {
    if (TChatInfo *chart = Selected()) {
      PlaceChartLegend(*chart, topLeft);
      // Set without a redraw; the new place is only recorded in the chart until the user is asked
      // about keeping it.
      modified_ = true;
    }
  });
  // Any click on the shown chart counts as a change of its look: leaving
  // it asks whether to keep it.
  connect(view_, &chart::TChartView::MouseReleased, this, [this] {
    if (Selected())
      modified_ = true;
  });
  connect(show_, &QPushButton::clicked, this, &TfmChartManager::ShowSelected);
  connect(view_, &chart::TChartView::DoubleClicked, this, &TfmChartManager::ShowSelected);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelected(); });
  resize(900, 420);
  view_->resize(600, 340);
  Fill();
}

// Also refreshes the title column, which may have changed through editing. With no selection the
// view keeps its last drawing, and UpdateButtons hides it.
void TfmChartManager::Redraw() {
  if (TChatInfo *chart = Selected()) {
    chart::TChart drawn;
    DrawChart(task_, drawn, *chart, rows_);
    view_->Show(drawn);
    list_->currentItem()->setText(1, Q(chart->Title));
  }
}

void TfmChartManager::AskSaveLook(TChatInfo *chart) {
  if (!modified_ || !chart)
    return;
  // Cleared before asking, so one change leads to one question whatever the answer is.
  modified_ = false;
  TTaskCharts &charts = TaskCharts(task_);
  // The change already sits in the collection's chart. Yes writes it to the chart's file, No reads
  // the file again to get the former look back.
  if (controls::AskYesNo("统计图已修改,是否保存?", this))
    charts.SaveChart(*chart);
  else
    chart->LoadFromFile(charts.ChartFile(chart->Name));
}

void TfmChartManager::ChangeLook(chart::TChartPart part, int action) {
  TChatInfo *chart = Selected();
  if (chart && ApplyChartLook(*chart, part, action, this)) {
    modified_ = true;
    Redraw();
  }
}

void TfmChartManager::done(int result) {
  // Closing does not change the selection, so the chart still on display has to be asked about
  // here.
  AskSaveLook(Selected());
  QDialog::done(result);
}

void TfmChartManager::Fill() {
  TTaskCharts &charts = TaskCharts(task_);
  list_->clear();
  for (int i = 0; i < charts.Count(); ++i)
    new QTreeWidgetItem(list_, {Q(charts.At(i).Name), Q(charts.At(i).Title)});
  // Selecting a row draws the chart through the list's signal. An empty list may send none, hence
  // the direct call that follows.
  SelectRow(0);
  UpdateButtons();
}

// Finds the chart by the name shown in the first column, so that text must stay equal to the
// chart's name. The result is null without a current item and must not be used after the chart is
// deleted.
TChatInfo *TfmChartManager::Selected() {
  QTreeWidgetItem *item = list_->currentItem();
  return item ? TaskCharts(task_).Find(gbk::FromQString(item->text(0))) : nullptr;
}

// A row outside the list, such as -1 after the last chart was deleted, clears the selection.
void TfmChartManager::SelectRow(int row) {
  if (row >= 0 && row < list_->topLevelItemCount())
    list_->setCurrentItem(list_->topLevelItem(row));
  else
    list_->setCurrentItem(nullptr);
}

void TfmChartManager::UpdateButtons() {
  const bool any = Selected() != nullptr;
  for (QPushButton *button :
       {edit_, delete_, rename_, preview_, print_, show_, exportImage_, exportExcel_})
    button->setEnabled(any);
  // Needs only a non-empty list, not a current item, because publishing goes by the selected rows
  // and does nothing when there are none.
  publish_->setEnabled(list_->topLevelItemCount() > 0);
  view_->setVisible(any);
}

void TfmChartManager::EditSelected() {
  TChatInfo *chart = Selected();
  if (!chart)
    return;
  // Runs the form without a viewer, so true means accepted. A cancelled form leaves the chart
  // unchanged and nothing is written.
  if (DefineChart(task_, *chart, false, rows_, this)) {
    TaskCharts(task_).SaveChart(*chart);
    Redraw();
  }
}

void TfmChartManager::DeleteSelected() {
  TChatInfo *chart = Selected();
  if (!chart ||
      common::widgets::ShowMessageBox("确实要删除吗？", "确认",
                                      lib::MB_YESNO | lib::MB_ICONQUESTION, this) != lib::IDYES)
    return;
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  // The chart goes before its row: when removing the row moves the selection, the old name finds
  // no chart and no question about its look appears.
  TaskCharts(task_).DeleteChart(chart->Name);
  delete list_->takeTopLevelItem(row);
  // Keeps the position or takes the new last row: deleting row 2 of three selects row 1, deleting
  // the only one clears the selection.
  SelectRow(std::min(row, list_->topLevelItemCount() - 1));
  UpdateButtons();
}

void TfmChartManager::RenameSelected() {
  TChatInfo *chart = Selected();
  if (!chart)
    return;
  TTaskCharts &charts = TaskCharts(task_);
  // Tells the name check which chart is being renamed, and remains valid for RenameChart as the
  // collection does not change in between.
  const int index = charts.ChartIndex(chart->Name);
  std::string name;
  if (!controls::AskInputText(
          "统计图", "输入统计图", chart->Name, nullptr,
          [&charts, index](const std::string &text, rtl::TObject *) {
            const std::string refusal = charts.CheckNewChartName(text, index);
            if (!refusal.empty())
              throw rtl::Exception(refusal);
          },
          name))
    return;
  charts.RenameChart(index, name);
  // The list text is the key for later lookups, so it has to follow the new name at once.
  list_->currentItem()->setText(0, Q(name));
}

void TfmChartManager::ShowSelected() {
  TChatInfo *chart = Selected();
  if (!chart)
    return;
  // The viewer without its editing buttons, in the manager's place.
  const bool shown = isVisible();
  // The manager is hidden while the viewer runs, so the viewer gets the manager's parent as its
  // owner. It is shown again only if it was visible before.
  hide();
  TfmShowChart viewer(task_, *chart, rows_, false, parentWidget());
  common::widgets::RunDialog(viewer);
  if (shown)
    show();
  // The viewer's menus work on the same chart, so the manager's drawing may be out of date.
  Redraw();
}

// Collects the charts in the order of the list, not in the order of clicking, and passes over rows
// whose name finds no chart.
std::vector<TChatInfo *> TfmChartManager::SelectedCharts() {
  std::vector<TChatInfo *> charts;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected())
      if (TChatInfo *chart =
              TaskCharts(task_).Find(gbk::FromQString(list_->topLevelItem(i)->text(0))))
        charts.push_back(chart);
  return charts;
}

void TfmChartManager::PublishSelected() {
  std::vector<std::string> names;
  for (const TChatInfo *chart : SelectedCharts())
    names.push_back(chart->Name);
  if (!names.empty())
    PublishCharts(task_, names, rows_, this);
}

void TfmChartManager::ExportSelectedToExcel() {
  const std::vector<TChatInfo *> selected = SelectedCharts();
  // A vector of plain pointers does not convert to one of const pointers, so the list is copied
  // for the export.
  const std::vector<const TChatInfo *> charts(selected.begin(), selected.end());
  if (charts.empty())
    return;
  std::string path;
  if (!controls::AskSaveFileName(this, "", "Excel文件（*.xlsx）|*.xlsx", path, "导出到Excel", "",
                                 ".xlsx"))
    return;
  ExportChartsToExcelFile(task_, path, charts, this);
}

void ManageCharts(taskmodel::TTask &task, IChartRows *rows, QWidget *owner) {
  TfmChartManager manager(task, rows, owner);
  common::widgets::RunDialog(manager);
}

} // namespace reports
