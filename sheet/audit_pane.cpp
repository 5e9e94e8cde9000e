/*
 * Shows the entries of a TAuditPaneModel as a list, with the detail text and explanation note of
 * the selected one, and sends saving, printing and re-running through hooks or built-in defaults.
 * A row change goes to Select, which stores the old note, moves selected_ and lets ShowSelected
 * fill the boxes and mark the cells. filling_ is set while the code itself changes the widgets, so
 * that their signals are not taken for user input. noteModified_ holds a user's edit pending until
 * SaveNote passes it to the model, which has to happen before selected_ or the entries change.
 */
#include "sheet/audits/audit_pane.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/desktop/desktop_files.h"

namespace sheet {

namespace {

// Returns an empty string on cancel, which SaveResults takes as nothing to do. The default suffix
// completes a name typed without one: "result" becomes "result.txt".
std::string DefaultChooseFile(QWidget *parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(gbk::ToQString("文本文件（*.TXT）(*.TXT *.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return gbk::FromQString(dialog.selectedFiles().first());
}

bool DefaultAskAppend(QWidget *parent) {
  return common::widgets::ShowMessageBox("要将审核结果追加到选择的文件中吗？", "确认",
                                         lib::MB_YESNO | lib::MB_ICONQUESTION,
                                         parent) == lib::IDYES;
}

} // namespace

TAuditPane::TAuditPane(model::TAuditPaneModel &model, QWidget *parent)
    : QWidget(parent), model_(model) {
  setWindowTitle(gbk::ToQString(sheet::model::AuditPaneCaption));
  caption_ = new QLabel(gbk::ToQString(sheet::model::AuditResultCaption));
  details_ = new QToolButton;
  details_->setText(gbk::ToQString("详细信息"));
  details_->setCheckable(true);
  save_ = new QPushButton(gbk::ToQString("另存结果"));
  rerun_ = new QPushButton(gbk::ToQString("重新审核"));
  print_ = new QPushButton(gbk::ToQString("打印"));
  auto *bar = new QHBoxLayout;
  bar->addWidget(caption_, 1);
  for (QWidget *w : std::initializer_list<QWidget *>{details_, save_, rerun_, print_})
    bar->addWidget(w);

  list_ = new QListWidget;
  detail_ = new QPlainTextEdit;
  detail_->setReadOnly(true);
  note_ = new QTextEdit;
  note_->setAcceptRichText(false);
  note_->setPlaceholderText(gbk::ToQString("审核情况说明"));
  note_->setTextColor(Qt::red);
  detailPanel_ = new QWidget;
  auto *detailLayout = new QVBoxLayout(detailPanel_);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  auto *noteSplit = new QSplitter(Qt::Vertical);
  noteSplit->addWidget(detail_);
  noteSplit->addWidget(note_);
  detailLayout->addWidget(noteSplit);
  auto *split = new QSplitter(Qt::Vertical);
  split->addWidget(list_);
  split->addWidget(detailPanel_);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(split, 1);
  // Hidden to match the unchecked details_ button. SetDetailsShown compares its argument with the
  // button, so panel and button must start in the same state.
  detailPanel_->hide();

  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_)
      Select(row);
  });
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this] { SetDetailsShown(!details_->isChecked()); });
  connect(details_, &QToolButton::toggled, this, [this](bool on) { SetDetailsShown(on); });
  connect(note_, &QTextEdit::textChanged, this, [this] {
    if (!filling_)
      noteModified_ = true;
  });
  note_->installEventFilter(this);
  connect(save_, &QPushButton::clicked, this, [this] { SaveResults(); });
  connect(print_, &QPushButton::clicked, this, [this] { PrintResults(); });
  connect(rerun_, &QPushButton::clicked, this, [this] { RerunAudit(); });
}

bool TAuditPane::eventFilter(QObject *watched, QEvent *event) {
  // Entering a box that still holds the placeholder starts an empty note.
  if (watched == note_ && event->type() == QEvent::FocusIn && !note_->isReadOnly() &&
      gbk::FromQString(note_->toPlainText()).rfind(sheet::model::AuditNotePlaceholder, 0) == 0) {
    // Without filling_ this clear would count as an edit, and merely entering the box and leaving
    // it again would store an empty note.
    filling_ = true;
    note_->clear();
    filling_ = false;
  }
  return QWidget::eventFilter(watched, event);
}

// Esc closes the floating pane as its close box does.
void TAuditPane::keyPressEvent(QKeyEvent *event) {
  // As a child widget the pane leaves Esc to the base class. close() sends a close event, so the
  // note is stored and the marks are cleared through CloseResults.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isWindow()) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TAuditPane::SetResultCaption(const std::string &caption) {
  caption_->setText(gbk::ToQString(std::string(sheet::model::AuditResultCaption) + caption));
}

void TAuditPane::RefreshList() {
  filling_ = true;
  list_->clear();
  for (const std::string &line : model_.ListLines())
    list_->addItem(gbk::ToQString(line));
  filling_ = false;
  const int count = static_cast<int>(model_.Items().size());
  // Keeps row 3 of 5 entries when it was selected, but falls back to row 0 when the new list has
  // just 2.
  const int keep = selected_ >= 0 && selected_ < count ? selected_ : 0;
  // Select ignores an index equal to selected_, so the reset makes it show the kept row again. It
  // also makes SaveNote do nothing, so an edited note must be stored before the model's entries
  // are replaced, as RerunAudit does.
  selected_ = -1;
  if (count > 0)
    Select(keep);
}

void TAuditPane::Select(int index) {
  if (index == selected_ || index < 0 || index >= static_cast<int>(model_.Items().size()))
    return;
  // Must run before selected_ moves, because SaveNote stores the text under selected_; afterwards
  // the old note would land on the new entry.
  SaveNote();
  selected_ = index;
  filling_ = true;
  list_->setCurrentRow(index);
  filling_ = false;
  ShowSelected();
}

void TAuditPane::ShowSelected() {
  filling_ = true;
  detail_->setPlainText(gbk::ToQString(model_.DetailText(selected_)));
  const bool editable = model_.NoteEditable(selected_);
  note_->setReadOnly(!editable);
  note_->setPlainText(gbk::ToQString(model_.NoteText(selected_)));
  note_->setVisible(editable);
  filling_ = false;
  noteModified_ = false;
  // With notes on, this hint replaces the caption from SetResultCaption as soon as an entry is
  // shown.
  if (model_.NotesOn())
    caption_->setText(gbk::ToQString("查看审核公式,填写查看审核说明请按【详细信息】按钮"));
  // MarkCells runs whether or not a hook is set; the hook is called after it because it looks for
  // the marked cells. A null report leaves the current sheet alone.
  if (taskmodel::TReport *report = model_.MarkCells(selected_))
    if (ShowReport)
      ShowReport(*report);
}

void TAuditPane::SetDetailsShown(bool shown) {
  // The button holds the state. A call that differs from it just toggles the button, and the
  // toggled signal calls back with both equal, which then moves the panel. This way clicks, double
  // clicks and code calls end on the same path.
  if (details_->isChecked() != shown) {
    details_->setChecked(shown); // comes back through toggled
    return;
  }
  detailPanel_->setVisible(shown);
}

void TAuditPane::SaveNote() {
  if (!noteModified_ || selected_ < 0)
    return;
  model_.SaveNote(selected_, gbk::FromQString(note_->toPlainText()));
  noteModified_ = false;
}

void TAuditPane::SaveResults() {
  SaveNote();
  const std::string path = ChooseSaveFile ? ChooseSaveFile() : DefaultChooseFile(this);
  if (path.empty())
    return;
  // The question is put only for a file that exists; a new file is written with append false and
  // no prompt.
  const bool append = fs::FileExists(path) && (AskAppend ? AskAppend() : DefaultAskAppend(this));
  model_.SaveResults(path, append);
}

void TAuditPane::PrintResults() {
  if (PrintLines) {
    PrintLines(model_.ListLines());
    return;
  }
  rtl::TStringList lines;
  for (const std::string &line : model_.ListLines())
    lines.Add(line);
  taskmodel::PrintLinesAsText(lines);
}

void TAuditPane::RerunAudit() {
  SaveNote();
  if (Rerun)
    Rerun();
  // A re-run that leaves no entries closes the pane, which also clears the old marks and runs
  // Closed.
  if (model_.Items().empty())
    CloseResults();
}

void TAuditPane::CloseResults() {
  SaveNote();
  // Needs selected_ and the model's entries as they were, so it comes before Clear and the reset
  // to -1.
  model_.ClearMarks(selected_);
  model_.UnbindGridRow();
  model_.Clear();
  filling_ = true;
  list_->clear();
  detail_->clear();
  note_->clear();
  filling_ = false;
  selected_ = -1;
  hide();
  if (Closed)
    Closed();
}

void TAuditPane::closeEvent(QCloseEvent *event) {
  CloseResults();
  QWidget::closeEvent(event);
}

void TAuditPane::ShowOnScreen(QWidget *owner) {
  // The first placement lines up the right edges: an owner 1000 wide and a pane 560 wide give x =
  // 440 inside the owner. Without an owner placed_ stays false, so a later call with one still
  // does this.
  if (!placed_ && owner) {
    move(owner->mapToGlobal(QPoint(owner->width() - width(), 0)));
    placed_ = true;
  }
  const QScreen *screen = owner ? owner->screen() : this->screen();
  if (screen) {
    const QRect free = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: a free area from 0 to 1919 and a
    // frame 600 wide allow a left edge up to 1320. The max keeps the upper bound from falling
    // below the lower one, which std::clamp forbids; a frame wider than the screen then sits at
    // its left edge.
    const int x = std::clamp(frame.left(), free.left(),
                             std::max(free.left(), free.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), free.top(),
                             std::max(free.top(), free.bottom() + 1 - frame.height()));
    move(pos() + QPoint(x, y) - frame.topLeft());
  }
  show();
  raise();
}

} // namespace sheet
