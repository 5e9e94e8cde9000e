/*
 * Builds three modal dialogs over rules objects and runs them. Each Edit function creates its
 * form, runs it through RunDialog and, only when it was accepted, writes the rules' result into
 * the caller's object; otherwise it returns false before that step. The widgets mirror the rules:
 * a user action changes the rules first and the display is then refreshed from them. The formula
 * editor used by the code definitions is a process-wide hook, so it has to be registered before a
 * formula is edited if the plain input box is not wanted.
 */
#include "controls/codeedit/code_dialogs.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/widgets/dialog_service.h"
#include "controls/codeedit/tree_view_target.h"
#include "controls/dialogs/value_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/codes/code_group.h"

namespace controls::codeedit {

using taskmodel::TExcludedCodesRules;

namespace {

// A function-local static is built on first use, so a registration made during start-up works
// whatever the order in which source files are initialised. It stays empty until
// SetCodeFormulaEditor fills it.
TCodeFormulaEditor &CodeFormulaEditor() {
  static TCodeFormulaEditor editor;
  return editor;
}

constexpr int kNameCol = 1;
constexpr int kFormulaCol = 2;

} // namespace

// Both buttons are connected to QDialog's virtual slots, so a dialog that overrides accept() has
// its own check run when OK is clicked. The dialog owns the buttons, and the layout takes over the
// row.
QPushButton *AddDialogButtons(QDialog &dialog, QBoxLayout &layout, const char *okText,
                              const char *cancelText) {
  auto *row = new QHBoxLayout;
  row->addStretch();
  auto *ok = new QPushButton(gbk::ToQString(okText), &dialog);
  auto *cancel = new QPushButton(gbk::ToQString(cancelText), &dialog);
  ok->setDefault(true);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout.addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return ok;
}

// A later call replaces the earlier editor, and passing an empty function brings the plain input
// box back.
void SetCodeFormulaEditor(TCodeFormulaEditor editor) {
  CodeFormulaEditor() = std::move(editor);
}

// --- 代码组属性 ------------------------------------------------------------------

TDefCodeForm::TDefCodeForm(taskmodel::TTask &task, QWidget *owner) : QDialog(owner), task_(task) {
  setWindowTitle(gbk::ToQString("代码组属性"));
  rtl::TStringList names;
  taskmodel::CodeGroupFileNames(common::IncludeTrailingBackslash(task.Paths().ResourcePath()),
                                names);
  // The rules must exist before the grid is filled, since they give its row count and its texts.
  rules_ = std::make_unique<taskmodel::TCodeDefRules>(names, task.CodeGroupDefs);

  auto *layout = new QVBoxLayout(this);
  grid_ = new controls::TEnhanceStrGrid(this);
  grid_->SetColCount(3);
  // Row 0 is the heading, so rule i sits in grid row i + 1. With no rules the grid still gets 2
  // rows, and EditCurrentFormula turns the blank one away.
  grid_->SetRowCount(std::max(rules_->RowCount() + 1, 2));
  grid_->SetFixedCols(2);
  grid_->SetFixedRows(1);
  grid_->setColumnWidth(0, 12);
  grid_->setColumnWidth(kNameCol, 140);
  grid_->setColumnWidth(kFormulaCol, 260);
  grid_->SetCells(kNameCol, 0, "代码组名");
  grid_->SetCells(kFormulaCol, 0, "子树根节点");
  for (int i = 0; i < rules_->RowCount(); ++i) {
    grid_->SetCells(kNameCol, i + 1, rules_->Row(i).Name);
    grid_->SetCells(kFormulaCol, i + 1, rules_->Row(i).Expression);
  }
  // The style applies to the whole grid: the text is read-only in place and changes only through
  // the ellipsis button or Ctrl+Enter.
  grid_->OnGetEditStyle = [](controls::TEditStyle &style, bool &readOnly) {
    style = controls::TEditStyle::esEllipsis;
    readOnly = true;
  };
  grid_->OnBtnNotify = [this](QWidget *) { EditCurrentFormula(); };
  grid_->SetOptions(controls::goEditing | controls::goAlwaysShowEditor);
  // Key presses go to whichever widget has the focus, the grid or its in-place editor, so both
  // need the filter for the shortcuts to work.
  grid_->installEventFilter(this);
  if (grid_->InplaceEditor())
    grid_->InplaceEditor()->installEventFilter(this);
  layout->addWidget(grid_);
  ok_ = AddDialogButtons(*this, *layout, "确定", "取消");
  resize(460, 320);
}

TDefCodeForm::~TDefCodeForm() = default;

void TDefCodeForm::EditCurrentFormula() {
  const int row = grid_->Row();
  // Turns away the heading, the blank filler row and rules without a name. The range test has to
  // come first, because Row(row - 1) is read after it.
  if (row < 1 || row > rules_->RowCount() || rules_->Row(row - 1).Name.empty())
    return;
  std::string formula = rules_->Row(row - 1).Expression;
  // The earlier visibility is remembered so that a form that was not showing is not brought up by
  // this call. It is restored before the accepted test, hence after a cancelled edit too.
  const bool wasShown = isVisible();
  if (wasShown)
    hide();
  bool accepted = false;
  if (CodeFormulaEditor()) {
    accepted = CodeFormulaEditor()(task_, formula, this);
  } else {
    std::string text;
    accepted = AskInputText("子树根节点", rules_->Row(row - 1).Name, formula, nullptr, {}, text);
    formula = text;
  }
  if (wasShown)
    show();
  if (!accepted)
    return;
  // Rules and grid are updated together to stay in step; the rules count from 0, the grid from 1
  // because of its heading.
  rules_->SetExpression(row - 1, formula);
  grid_->SetCells(kFormulaCol, row, formula);
}

// Ctrl+Enter is tested before plain Enter, which would otherwise close the dialog instead of
// opening the formula editor. Handled keys return true and never reach the grid. Any other key
// press, arrows included, marks the rules as changed and then goes on to its widget.
bool TDefCodeForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & Qt::ControlModifier)) {
      EditCurrentFormula();
      return true;
    }
    if (enter) {
      accept();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      reject();
      return true;
    }
    rules_->MarkChanged();
  }
  return QDialog::eventFilter(watched, event);
}

bool EditCodeDefinitions(taskmodel::TTask &task, QWidget *owner) {
  TDefCodeForm form(task, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  form.Rules().Apply(task.CodeGroupDefs);
  // Set on every OK, even when no formula was edited.
  task.HeaderChanged = true;
  return true;
}

// --- 定义合计代码 ----------------------------------------------------------------

// A list that takes drops only from the other list of its form, as the
// rules allow.
class TDefForbiddenCodeForm::TCodeList : public QListWidget {
public:
  TCodeList(TDefForbiddenCodeForm &form, TExcludedCodesRules::TSide side)
      : QListWidget(&form), form_(form), side_(side) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
  }

protected:
  void dragEnterEvent(QDragEnterEvent *event) override { Allow(event); }
  void dragMoveEvent(QDragMoveEvent *event) override { Allow(event); }
  // The base class's drop handling is not called: DropOn moves the code within the rules and
  // rebuilds both lists from them, so an insertion by Qt would be a second one.
  void dropEvent(QDropEvent *event) override {
    if (Allowed(event) && form_.DropOn(side_))
      event->acceptProposedAction();
    else
      event->ignore();
  }

private:
  TExcludedCodesRules::TSide Other() const {
    return side_ == TExcludedCodesRules::sdCandidates ? TExcludedCodesRules::sdExcluded
                                                      : TExcludedCodesRules::sdCandidates;
  }
  // The source test refuses drags begun in this same list or outside the form. The code to be
  // moved is the other list's current row, not data carried by the event.
  bool Allowed(QDropEvent *event) const {
    QListWidget *other = form_.List(Other());
    return event->source() == other && form_.Rules().CanDrop(side_, Other(), other->currentRow());
  }
  template <class Event> void Allow(Event *event) {
    if (Allowed(event))
      event->acceptProposedAction();
    else
      event->ignore();
  }

  TDefForbiddenCodeForm &form_;
  TExcludedCodesRules::TSide side_;
};

TDefForbiddenCodeForm::TDefForbiddenCodeForm(const rtl::TStringList &candidates,
                                             const rtl::TStringList &excluded, QWidget *owner)
    : QDialog(owner), rules_(candidates, excluded) {
  setWindowTitle(gbk::ToQString("定义合计代码"));
  auto *layout = new QVBoxLayout(this);
  auto *lists = new QHBoxLayout;
  const char *captions[] = {"备选代码列表", "不计合计代码列表"};
  for (int side = 0; side < 2; ++side) {
    auto *column = new QVBoxLayout;
    column->addWidget(new QLabel(gbk::ToQString(captions[side]), this));
    // The captions, lists_ and the values of TSide must keep the same order, because the loop
    // index serves for all three. rules_ is already built here, as a member initialised before the
    // constructor body.
    lists_[side] = new TCodeList(*this, static_cast<TExcludedCodesRules::TSide>(side));
    column->addWidget(lists_[side]);
    lists->addLayout(column);
  }
  layout->addLayout(lists);
  AddDialogButtons(*this, *layout, "应用", "取消");
  ShowLists();
  resize(420, 320);
}

void TDefForbiddenCodeForm::ShowLists() {
  for (int side = 0; side < 2; ++side) {
    lists_[side]->clear();
    for (const std::string &code : rules_.Items(static_cast<TExcludedCodesRules::TSide>(side)))
      lists_[side]->addItem(gbk::ToQString(code));
  }
}

bool TDefForbiddenCodeForm::DropOn(TExcludedCodesRules::TSide target) {
  const auto source = target == TExcludedCodesRules::sdCandidates
                          ? TExcludedCodesRules::sdExcluded
                          : TExcludedCodesRules::sdCandidates;
  // The row has to be read before ShowLists clears the lists. A refused drop returns with both
  // lists untouched.
  if (!rules_.Drop(target, source, lists_[source]->currentRow()))
    return false;
  ShowLists();
  return true;
}

bool EditExcludedCodes(const rtl::TStringList &candidates, rtl::TStringList &excluded,
                       QWidget *owner) {
  TDefForbiddenCodeForm form(candidates, excluded, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  form.Rules().Apply(excluded);
  return true;
}

// --- 代码显示级次 ----------------------------------------------------------------

TfrmGetCodeLevel::TfrmGetCodeLevel(const std::string &title, const taskmodel::TCode &group,
                                   const taskmodel::TCodeDispOption &option, QWidget *owner)
    : QDialog(owner), rules_(group, option) {
  setWindowTitle(gbk::ToQString(title));
  auto *layout = new QVBoxLayout(this);
  auto *box = new QGroupBox(gbk::ToQString("设置"), this);
  auto *choices = new QVBoxLayout(box);
  const std::vector<std::string> labels = rules_.Labels();
  for (int mode = 0; mode < 3; ++mode) {
    choices_[mode] = new QRadioButton(gbk::ToQString(labels[static_cast<std::size_t>(mode)]), box);
    choices->addWidget(choices_[mode]);
  }
  // The level box sits in the blanks of the second choice's text.
  QRadioButton *middle = choices_[1];
  // The combo box is a child of the radio button and belongs to no layout, so its position is
  // worked out by hand below.
  level_ = new QComboBox(middle);
  for (int level = 1; level <= rules_.LevelCount(); ++level)
    level_->addItem(QString::number(level));
  const QString text = middle->text();
  const qsizetype gap = text.indexOf(QLatin1Char(' '));
  if (gap >= 0) {
    QStyleOptionButton opt;
    opt.initFrom(middle);
    const int indent =
        middle->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &opt, middle) +
        middle->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &opt, middle);
    const QFontMetrics metrics(middle->font());
    // Counts the run of blanks starting at gap. For "ab    cd" gap is 2 and the next other
    // character is at 6, giving 4 blanks; the box starts after the indicator, its spacing and
    // "ab", and is as wide as 4 blanks but at least 40 pixels.
    const qsizetype blanks = text.indexOf(QRegularExpression(QStringLiteral("[^ ]")), gap) - gap;
    // The button must be as tall as the combo box, since a child widget is clipped to its parent.
    middle->setMinimumHeight(level_->sizeHint().height());
    level_->setGeometry(indent + metrics.horizontalAdvance(text.left(gap)), 0,
                        std::max(metrics.horizontalAdvance(QString(blanks, QLatin1Char(' '))), 40),
                        level_->sizeHint().height());
  }
  layout->addWidget(box);
  preview_ = new QTreeWidget(this);
  preview_->setHeaderHidden(true);
  layout->addWidget(preview_);
  AddDialogButtons(*this, *layout, "确定", "取消");

  // The stored mode and level are set before the signals are connected, so showing them does not
  // write back into the rules; the single Changed() at the end draws the first preview. Level 1 is
  // index 0.
  choices_[rules_.Mode()]->setChecked(true);
  level_->setCurrentIndex(rules_.Level() - 1);
  for (int mode = 0; mode < 3; ++mode)
    connect(choices_[mode], &QRadioButton::toggled, this, [this, mode](bool on) {
      // Switching choices emits toggled twice, once for the button going off and once for the one
      // going on; only the latter carries the new mode.
      if (!on)
        return;
      rules_.SetMode(mode);
      Changed();
    });
  connect(level_, &QComboBox::currentIndexChanged, this, [this](int index) {
    rules_.SetLevel(index + 1);
    Changed();
  });
  Changed();
  resize(380, 420);
}

// Runs after each change of mode or level, so the level box's enabled state and the preview follow
// the rules.
void TfrmGetCodeLevel::Changed() {
  level_->setEnabled(rules_.LevelEnabled());
  TTreeviewLoad target(*preview_);
  rules_.FillPreview(target);
}

bool EditCodeDisplay(const std::string &title, const taskmodel::TCode &group,
                     taskmodel::TCodeDispOption &option, QWidget *owner) {
  TfrmGetCodeLevel form(title, group, option, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  form.Rules().Store(option);
  return true;
}

} // namespace controls::codeedit
