/*
 * Provides three dialogs around number, letter and custom series: one fills a block of the sheet,
 * one fills a column of formula texts, and one maintains the custom series files. The two fill
 * dialogs take their lists from the same helper and hand their choices to designer/surface, which
 * computes the values. In them a series is known by its place in the kind list, built-in kinds
 * first and custom ones after. The sequence dialog keeps its start as an index and derives the
 * shown text from it; the formula dialog uses bold type to mark the part to be counted on.
 */
#include "designer/editor/fill_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/dialog_parts.h"
#include "designer/model/model_sheet.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace designer::editor {

namespace {

QString Q(const char *text) {
  return gbk::ToQString(text);
}
QString Q(const std::string &text) {
  return gbk::ToQString(text);
}

// The kind list (built-in kinds, then the custom series read now) and the
// option list both fill dialogs start with.
void MakeSeriesLists(QDialog &dialog, QComboBox *&kinds, QComboBox *&options,
                     std::vector<surface::TCustomSeries> &custom) {
  // The custom series are read once and kept, because CustomLinesOf finds a series by its place in
  // this vector. The combo must list them in the same order, directly after the built-in kinds.
  custom = surface::ListCustomSeries();
  kinds = new QComboBox(&dialog);
  kinds->setObjectName(QStringLiteral("kinds"));
  for (const char *text : surface::BuiltInSeriesTexts())
    kinds->addItem(Q(text));
  for (const surface::TCustomSeries &series : custom)
    kinds->addItem(Q(surface::SeriesCaption(series.Lines)));
  options = new QComboBox(&dialog);
  options->setObjectName(QStringLiteral("options"));
  // The position in this list is used as the option code and compared with surface::foEqual, so
  // the order must not change.
  for (const char *text : {"递增", "递减", "等值"})
    options->addItem(Q(text));
}

const std::vector<std::string> &CustomLinesOf(const std::vector<surface::TCustomSeries> &custom,
                                              int kind) {
  static const std::vector<std::string> none;
  // The first custom series has kind BuiltInSeriesCount, so BuiltInSeriesCount + 2 leads to
  // custom[2]. Built-in kinds and an empty selection (-1) give a negative place and get the shared
  // empty list, which is static so that the returned reference stays valid.
  const int at = kind - surface::BuiltInSeriesCount;
  return at >= 0 && at < static_cast<int>(custom.size())
             ? custom[static_cast<std::size_t>(at)].Lines
             : none;
}

QDialogButtonBox *OkCancel(QDialog &dialog) {
  auto *buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(CaptionButton("确定", &dialog), QDialogButtonBox::AcceptRole);
  buttons->addButton(CaptionButton("取消", &dialog), QDialogButtonBox::RejectRole);
  // QDialog::accept is virtual, so for the formula fill this connection reaches
  // TmyFormFill::accept with its check.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

} // namespace

// --- 填充 ---

TFormFill::TFormFill(int blockKind, QWidget *parent) : QDialog(parent) {
  setWindowTitle(Q("填充"));
  MakeSeriesLists(*this, kinds_, options_, custom_);
  directions_ = new QComboBox(this);
  directions_->setObjectName(QStringLiteral("directions"));
  // In both pairs the second entry is the reverse direction, and Choices relies on that by testing
  // for index 1. Block kind 1 runs vertically, the others horizontally.
  if (blockKind == 1)
    directions_->addItems({Q("从上往下"), Q("从下往上")});
  else
    directions_->addItems({Q("从左往右"), Q("从右往左")});
  digits_ = new QComboBox(this);
  digits_->setObjectName(QStringLiteral("digits"));
  // The position is the number of digits itself, with 0 for not set.
  for (const char *text : {"不设置", "1位", "2位", "3位", "4位", "5位"})
    digits_->addItem(Q(text));
  start_ = new QLineEdit(QStringLiteral("1"), this);
  start_->setObjectName(QStringLiteral("start"));
  start_->installEventFilter(this);
  step_ = new QSpinBox(this);
  step_->setObjectName(QStringLiteral("startStep"));
  // Kind 0 is selected at the start, so the range is that kind's; KindChanged replaces it for the
  // others.
  step_->setRange(0, surface::SeriesLastIndex(0, {}));
  step_->setValue(1);
  step_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // Made about as narrow as it is high, leaving little more than the arrows. The value itself is
  // shown in start_ beside it.
  step_->setFixedWidth(step_->sizeHint().height() + 4);
  prefix_ = new QLineEdit(this);
  prefix_->setObjectName(QStringLiteral("prefix"));
  suffix_ = new QLineEdit(this);
  suffix_->setObjectName(QStringLiteral("suffix"));

  auto *startRow = new QHBoxLayout;
  startRow->addWidget(start_);
  startRow->addWidget(step_);
  auto *form = new QFormLayout;
  form->addRow(Q("填充内容："), kinds_);
  form->addRow(Q("填充选项："), options_);
  form->addRow(Q("填充方向："), directions_);
  form->addRow(Q("填充位数："), digits_);
  form->addRow(Q("起始值："), startRow);
  form->addRow(Q("前缀："), prefix_);
  form->addRow(Q("后缀："), suffix_);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(*this));

  connect(kinds_, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });
  connect(digits_, &QComboBox::currentIndexChanged, this, [this] {
    index_ = 0;
    step_->setValue(0);
    // Needed besides setValue, which emits nothing when the step is already 0; the text would then
    // keep its old form.
    ShowIndex();
  });
  connect(options_, &QComboBox::currentIndexChanged, this, [this] { OptionChanged(); });
  connect(step_, &QSpinBox::valueChanged, this, [this](int value) {
    // ShowIndex moves the step itself. Without this test it would be called again from inside its
    // own update.
    if (showing_)
      return;
    index_ = value;
    ShowIndex();
  });
  connect(start_, &QLineEdit::textEdited, this, [this](const QString &text) {
    // textEdited comes from typing only, not from setText, so the texts written by ShowIndex do
    // not return here. Letters are handled in eventFilter, and with equal values the field is free
    // text without an index.
    if (kinds_->currentIndex() != 0 || options_->currentIndex() == surface::foEqual)
      return;
    // An emptied field becomes 1 at once. Otherwise only the first nine characters are read, so
    // that the number fits an int: "1234567890" is read as 123456789 and then limited to the last
    // index.
    if (text.isEmpty()) {
      start_->setText(QStringLiteral("1"));
      index_ = 1;
    } else {
      // Digits only: a long number stops at the kind's largest index.
      index_ = std::min<std::int64_t>(text.left(9).toLongLong(), surface::SeriesLastIndex(0, {}));
    }
    // Without the block the step's handler would rewrite the field during typing: "007" would turn
    // into "7".
    const QSignalBlocker block(step_);
    step_->setValue(static_cast<int>(index_));
  });
  OptionChanged();
}

bool TFormFill::eventFilter(QObject *watched, QEvent *event) {
  // With the option of equal values any text may be typed, so no key is filtered.
  if (watched != start_ || event->type() != QEvent::KeyPress ||
      options_->currentIndex() == surface::foEqual)
    return QDialog::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  const QString text = key->text();
  if (key->key() == Qt::Key_Backspace || text.isEmpty() || !text.at(0).isPrint())
    return kinds_->currentIndex() > 2; // read-only kinds take no editing key
  const QChar c = text.at(0);
  const int kind = kinds_->currentIndex();
  if (kind == 0)
    return !c.isDigit();
  // A letter is turned into its distance from 'A' or 'a', so 'C' in kind 1 gives index 2. The key
  // itself is swallowed below, because ShowIndex writes the text for the new index in place of the
  // old one.
  if ((kind == 1 && c >= 'A' && c <= 'Z') || (kind == 2 && c >= 'a' && c <= 'z')) {
    index_ = c.unicode() - (kind == 1 ? 'A' : 'a');
    step_->setValue(static_cast<int>(index_));
    ShowIndex();
  }
  return true;
}

void TFormFill::KindChanged() {
  const int kind = kinds_->currentIndex();
  index_ = 0;
  {
    // Narrowing the range can change the value by itself. The block keeps the step's handler from
    // running halfway, with the new kind but a step not yet set. A negative last index is raised
    // to 0 to keep the range valid.
    const QSignalBlocker block(step_);
    step_->setRange(0, std::max(0, surface::SeriesLastIndex(kind, CustomLinesOf(custom_, kind))));
    step_->setValue(0);
  }
  start_->setReadOnly(kind >= 3);
  OptionChanged();
  ShowIndex();
}

// Equal values need only the text in start_, so the field becomes writable and the controls for
// counting are switched off or hidden. Otherwise the digits matter for kind 0 alone, and from kind
// 3 up the start is chosen with the arrows, not typed.
void TFormFill::OptionChanged() {
  const bool equal = options_->currentIndex() == surface::foEqual;
  for (QWidget *control : {static_cast<QWidget *>(kinds_), static_cast<QWidget *>(directions_),
                           static_cast<QWidget *>(prefix_), static_cast<QWidget *>(suffix_)})
    control->setEnabled(!equal);
  digits_->setEnabled(!equal && kinds_->currentIndex() == 0);
  step_->setVisible(!equal);
  if (equal) {
    start_->setReadOnly(false);
    start_->setFocus();
  } else {
    start_->setReadOnly(kinds_->currentIndex() >= 3);
  }
}

void TFormFill::ShowIndex() {
  const int kind = kinds_->currentIndex();
  // The flag makes the step's handler ignore this setValue, since index_ is already the value
  // wanted.
  showing_ = true;
  step_->setValue(static_cast<int>(index_));
  showing_ = false;
  // Kind 0 is shown as a plain number without regard to the chosen digits; the other kinds show
  // the series entry at the index.
  if (kind == 0)
    start_->setText(QString::number(index_));
  else
    start_->setText(Q(surface::SeriesValue(kind, index_, digits_->currentIndex(), true,
                                           CustomLinesOf(custom_, kind))));
}

surface::TSequenceFill TFormFill::Choices() const {
  surface::TSequenceFill fill;
  fill.Kind = kinds_->currentIndex();
  fill.Start = index_;
  // The digits box keeps its selection while disabled, so it is ignored here for all kinds but 0.
  fill.Digits = fill.Kind == 0 ? digits_->currentIndex() : 0;
  fill.Option = options_->currentIndex();
  fill.Reverse = directions_->currentIndex() == 1;
  fill.Prefix = gbk::FromQString(prefix_->text());
  fill.Suffix = gbk::FromQString(suffix_->text());
  // Always passed along; it is the clerk's own text only when the option is equal values, and
  // otherwise the shown start.
  fill.EqualText = gbk::FromQString(start_->text());
  fill.CustomLines = CustomLinesOf(custom_, fill.Kind);
  return fill;
}

bool ShowSequenceFillDialog(model::TRPForm &sheet, QWidget *parent) {
  // A result of 0 means the selection is not a line of cells, and the dialog is not opened. Other
  // results choose the pair of directions.
  const int blockKind = surface::SequenceBlockKind(sheet);
  if (!blockKind) {
    common::ShowInfoTopmost(surface::NotLineBlockText, "提示");
    return false;
  }
  TFormFill dialog(blockKind, parent);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  const surface::TFillOutcome outcome = surface::FillSequence(sheet, dialog.Choices());
  if (!outcome.Refusal.empty())
    common::ShowErrorTopmost(outcome.Refusal);
  // The result depends on the number of cells filled, not on whether a refusal was shown.
  return outcome.Filled > 0;
}

// --- The formula fill ---

TmyFormFill::TmyFormFill(const std::string &text, const std::string &caption, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(Q(caption));
  MakeSeriesLists(*this, kinds_, options_, custom_);
  box_ = new QTextEdit(this);
  box_->setObjectName(QStringLiteral("formula"));
  // Bold type is the mark, so pasted text must come in plain or its own formatting would mark
  // parts of the formula.
  box_->setAcceptRichText(false);
  box_->setPlainText(Q(text));
  mark_ = CaptionButton("标记", this);
  mark_->setObjectName(QStringLiteral("mark"));
  mark_->setToolTip(Q("把选中的文字标为(或取消)要被填充的部分"));
  connect(mark_, &QPushButton::clicked, this, [this] { ToggleMark(); });

  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(Q("填充序列:"), this), 0, 0);
  grid->addWidget(kinds_, 0, 1);
  grid->addWidget(new QLabel(Q("填充选项："), this), 1, 0);
  grid->addWidget(options_, 1, 1);
  grid->addWidget(new QLabel(Q("公式内容:"), this), 2, 0);
  auto *boxRow = new QHBoxLayout;
  boxRow->addWidget(box_);
  boxRow->addWidget(mark_, 0, Qt::AlignTop);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(boxRow);
  layout->addWidget(OkCancel(*this));
}

// Turns bold runs into text with a marker before and after each. With "1" bold in "A1+B2" the
// result is A, marker, 1, marker, +B2. A marker is written only where boldness changes, so
// neighbouring bold fragments form one run, and a run may go on across a line break.
std::string TmyFormFill::MarkedText() const {
  QString marked;
  bool inRun = false;
  for (QTextBlock block = box_->document()->begin(); block.isValid(); block = block.next()) {
    if (block != box_->document()->begin())
      marked += QLatin1Char('\n');
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const bool bold = fragment.charFormat().fontWeight() >= QFont::Bold;
      if (bold != inRun) {
        marked += QChar(surface::TextMarker);
        inRun = bold;
      }
      marked += fragment.text();
    }
  }
  // A run that reaches the end of the text has met no change back, so it is closed here to keep
  // the markers in pairs.
  if (inRun)
    marked += QChar(surface::TextMarker);
  return gbk::FromQString(marked);
}

void TmyFormFill::ToggleMark() {
  QTextCursor cursor = box_->textCursor();
  if (!cursor.hasSelection())
    return;
  // A selection is one run when every character of it is bold.
  bool allBold = true;
  QTextCursor probe(box_->document());
  for (int at = cursor.selectionStart(); at < cursor.selectionEnd() && allBold; ++at) {
    // charFormat describes the character before the cursor, so the probe stands one place further
    // on. For a selection from 2 to 4 it stands at 3 and 4 and reads characters 2 and 3.
    probe.setPosition(at + 1);
    allBold = probe.charFormat().fontWeight() >= QFont::Bold;
  }
  QTextCharFormat format;
  // A partly bold selection becomes bold throughout, and only a fully bold one is unmarked.
  // Merging changes the weight and leaves other formatting alone.
  format.setFontWeight(allBold ? QFont::Normal : QFont::Bold);
  cursor.mergeCharFormat(format);
}

surface::TFormulaFill TmyFormFill::Choices() const {
  surface::TFormulaFill fill;
  fill.Kind = kinds_->currentIndex();
  fill.Option = options_->currentIndex();
  fill.CustomLines = CustomLinesOf(custom_, fill.Kind);
  return fill;
}

void TmyFormFill::accept() {
  std::string error;
  // Works out start_ and digits_ from the marked text for the number of rows set by SetRows, which
  // must therefore be called before the dialog runs. On an error the dialog stays open with the
  // text as it was.
  if (!surface::FormulaFillStart(Choices(), MarkedText(), rows_, start_, digits_, error)) {
    common::ShowErrorTopmost(error);
    return;
  }
  QDialog::accept();
}

std::vector<std::string> TmyFormFill::Texts(int rows) const {
  // Depends on start_ and digits_ as accept() left them, so it is meant to be called after the
  // dialog was accepted.
  return surface::FormulaFillTexts(Choices(), MarkedText(), rows, start_, digits_);
}

bool ShowFormulaFillDialog(std::vector<std::string> &column, int current, const std::string &text,
                           const std::string &caption, QWidget *parent) {
  if (current < 0 || current >= static_cast<int>(column.size()))
    return false;
  TmyFormFill dialog(text, caption, parent);
  // The fill runs from the current row to the end: a column of 10 with current at 3 asks for 7
  // texts. They are copied over the existing entries, and the column does not grow.
  const int rows = static_cast<int>(column.size()) - current;
  dialog.SetRows(rows);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  const std::vector<std::string> texts = dialog.Texts(rows);
  std::copy(texts.begin(), texts.end(), column.begin() + current);
  return true;
}

// --- 填充序列 ---

Tfillform::Tfillform(QWidget *parent) : QDialog(parent) {
  setWindowTitle(Q("填充序列"));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("series"));
  list_->addItem(Q("自定义序列"));
  // The rows do not follow the kind numbers: rows 1 to 6 are kinds 0, 1, 2, 3, 4 and 6, row 7 is
  // kind 5 and row 8 is kind 7. Select repeats this order, so the two must be changed together.
  for (int kind : {0, 1, 2, 3, 4, 6, 5, 7})
    list_->addItem(Q(surface::BuiltInSeriesTexts()[static_cast<std::size_t>(kind)]));
  // Row 0 and the eight built-in rows have no file. Their empty paths keep paths_ in step with the
  // list rows, and an empty path stops Delete and Save.
  paths_.assign(9, std::string());
  for (const surface::TCustomSeries &series : surface::ListCustomSeries()) {
    list_->addItem(Q(surface::SeriesCaption(series.Lines)));
    paths_.push_back(series.Path);
  }
  box_ = new QPlainTextEdit(this);
  box_->setObjectName(QStringLiteral("entries"));
  add_ = CaptionButton("添加", this);
  delete_ = CaptionButton("删除", this);
  import_ = CaptionButton("导入", this);
  save_ = CaptionButton("保存", this);
  auto *lists = new QGridLayout;
  lists->addWidget(new QLabel(Q("自定义序列:"), this), 0, 0);
  lists->addWidget(new QLabel(Q("输入序列:"), this), 0, 1);
  lists->addWidget(list_, 1, 0);
  lists->addWidget(box_, 1, 1);
  auto *buttons = new QVBoxLayout;
  for (QPushButton *button : {add_, delete_, import_, save_})
    buttons->addWidget(button);
  buttons->addStretch();
  lists->addLayout(buttons, 1, 2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(lists);
  layout->addWidget(new QLabel(Q("按Enter键分隔各条目,按导入按钮从文本文件\n导入条目"), this));
  layout->addWidget(OkCancel(*this));

  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { Select(row); });
  connect(box_, &QPlainTextEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(add_, &QPushButton::clicked, this, [this] { Add(); });
  connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
  connect(import_, &QPushButton::clicked, this, [this] { Import(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  list_->setCurrentRow(0);
  Select(0);
}

std::string Tfillform::PathAt(int position) const {
  return position >= 0 && position < static_cast<int>(paths_.size())
             ? paths_[static_cast<std::size_t>(position)]
             : std::string();
}

void Tfillform::Select(int position) {
  std::vector<std::string> lines;
  const bool builtIn = position >= 1 && position <= 8;
  // Shows the first ten entries as a sample. Kind 0 is asked for indexes 1 to 10 and the other
  // kinds for 0 to 9.
  if (position >= 1 && position <= 6) {
    static const int kinds[] = {0, 1, 2, 3, 4, 6};
    for (int n = 0; n < 10; ++n)
      lines.push_back(surface::SeriesValue(kinds[position - 1],
                                           kinds[position - 1] == 0 ? n + 1 : n, 0, false, {}));
    lines.push_back("...");
  } else if (position == 7) {
    for (int n = 0; n < 10; ++n)
      lines.push_back(surface::SeriesValue(5, n, 0, false, {}));
    lines.push_back("...");
  } else if (position == 8) {
    for (int n = 0; n < 10; ++n)
      lines.push_back(surface::SeriesValue(7, n, 0, false, {}));
  } else if (position > 8) {
    try {
      lines = surface::ReadSeriesLines(PathAt(position));
    } catch (const rtl::Exception &) {
      // A series deleted outside shows empty.
    }
  }
  QString text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? QStringLiteral("\n") : QString()) + Q(lines[i]);
  // The text is replaced before the read-only state is set, and UpdateButtons reads both. Its run
  // is held back until the end, when they belong to the same row.
  const QSignalBlocker block(box_);
  box_->setPlainText(text);
  box_->setReadOnly(builtIn);
  QPalette palette = box_->palette();
  palette.setColor(QPalette::Base, builtIn ? palette.color(QPalette::Button) : Qt::white);
  box_->setPalette(palette);
  UpdateButtons();
}

// Row 0 is the place for typing a new series, so only Add applies there. Save tests just for a row
// above 0, which is enough because rows 1 to 8 are read-only; in effect Save and Delete serve the
// custom rows from 9 on.
void Tfillform::UpdateButtons() {
  const int position = list_->currentRow();
  const bool blank = box_->toPlainText().trimmed().isEmpty();
  const bool editable = !box_->isReadOnly();
  add_->setEnabled(position == 0 && !blank);
  delete_->setEnabled(editable && position > 8);
  save_->setEnabled(!blank && editable && position > 0);
}

void Tfillform::AppendSeries(const std::string &path) {
  // Path and list row are added together even if the file cannot be read, in which case the
  // caption is made from no lines. Leaving one out would shift the paths of the later rows.
  paths_.push_back(path);
  std::vector<std::string> lines;
  try {
    lines = surface::ReadSeriesLines(path);
  } catch (const rtl::Exception &) {
  }
  list_->addItem(Q(surface::SeriesCaption(lines)));
}

void Tfillform::Add() {
  try {
    // If the series cannot be stored, the exception comes before AppendSeries starts, so neither
    // the list nor the typed text changes.
    AppendSeries(surface::AddCustomSeries(
        surface::SeriesLinesOfText(gbk::FromQString(box_->toPlainText()))));
  } catch (const rtl::Exception &e) {
    common::ShowErrorTopmost(e.Message);
    return;
  }
  list_->setCurrentRow(0);
  // Add is enabled only on row 0, so setCurrentRow changes nothing and raises no signal. This call
  // empties the box for the next series.
  Select(0);
}

void Tfillform::Delete() {
  const int position = list_->currentRow();
  const std::string path = PathAt(position);
  // The file goes first. If it has no path, is missing or cannot be deleted, the row stays in the
  // list.
  if (path.empty() || !fs::FileExists(path) || !fs::DeleteFile(path))
    return;
  paths_.erase(paths_.begin() + position);
  // takeItem gives up ownership of the item, so it is deleted here. The path was removed just
  // before, which keeps rows and paths matched.
  delete list_->takeItem(position);
  list_->setCurrentRow(0);
}

void Tfillform::ImportFile(const std::string &path) {
  try {
    AppendSeries(surface::ImportCustomSeries(path));
  } catch (const rtl::Exception &e) {
    common::ShowErrorTopmost(e.Message);
    return;
  }
  // AppendSeries puts the new row last; selecting it shows the imported entries through Select.
  list_->setCurrentRow(list_->count() - 1);
}

void Tfillform::Import() {
  QFileDialog dialog(this, Q("导入"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("*.txt"));
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  ImportFile(fs::FromNative(dialog.selectedFiles().front().toStdString()));
}

void Tfillform::Save() {
  const std::string path = PathAt(list_->currentRow());
  if (path.empty())
    return;
  const std::vector<std::string> lines =
      surface::SeriesLinesOfText(gbk::FromQString(box_->toPlainText()));
  try {
    surface::SaveCustomSeries(path, lines);
  } catch (const rtl::Exception &e) {
    common::ShowErrorTopmost(e.Message);
    return;
  }
  // The caption comes from the lines, so it is renewed, but only after the file was written. A
  // failed save leaves the old caption and the edited text.
  list_->currentItem()->setText(Q(surface::SeriesCaption(lines)));
}

void ShowCustomSeriesDialog(QWidget *parent) {
  Tfillform dialog(parent);
  ::common::widgets::RunDialog(dialog);
}

} // namespace designer::editor
