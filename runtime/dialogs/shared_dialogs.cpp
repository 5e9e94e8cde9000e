/*
 * Builds the runtime's small dialogs: text viewers, a memo editor, two option forms and a
 * find-and-replace window. The modal ones are built on the stack and run to their end, and those
 * that ask for values write them to the caller's variables only when accepted. Text passes between
 * the program's GBK with CR LF and Qt's LF through TextForBox and TextFromBox. The find window
 * stays open beside its owner and does no searching itself: Fire stores the options and calls the
 * handler that was set.
 */
#include "runtime/dialogs/shared_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>

#include <array>

#include "common/files/file_paths.h"
#include "common/system/settings_files.h"
#include "common/widgets/control_tweaks.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gui/font_service.h"
#include "runtime/dialogs/checked_dialog.h"

namespace runtime {

namespace {

using namespace dialogs;

// GBK text with CR LF (or LF) line ends as the lines a box shows, and back.
QString TextForBox(const std::string &text) {
  QString shown = Q(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

std::string TextFromBox(const QPlainTextEdit *box) {
  QString text = box->toPlainText();
  // toPlainText separates lines by a bare LF, so each one becomes CR LF. Text that came in with
  // bare LF ends therefore leaves with CR LF.
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return gbk::FromQString(text);
}

// Without wrapping, one line of text stays one line on screen, and long ones are reached by the
// scroll bar.
QPlainTextEdit *NewTextBox(QWidget *parent, const char *name, bool readOnly) {
  auto *box = new QPlainTextEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setReadOnly(readOnly);
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return box;
}

// A plain dialog with a caption and a column layout.
QVBoxLayout *SetUpDialog(QDialog &dialog, const char *name, std::string_view caption) {
  dialog.setObjectName(QString::fromLatin1(name));
  dialog.setWindowTitle(Q(caption));
  // A layout constructed on the dialog installs itself there and is owned by it, so callers only
  // add to it.
  return new QVBoxLayout(&dialog);
}

} // namespace

// --- Find and replace ------------------------------------------------------------

TfmMyFindDialog::TfmMyFindDialog(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfmMyFindDialog"));
  setWindowTitle(Q("替换"));
  // Keeps the window above the one being searched while the user works in either.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto *layout = new QHBoxLayout(this);
  auto *fields = new QGridLayout;
  FindEdit = NewTextEdit(this, "findEdit");
  ReplaceEdit = NewTextEdit(this, "replaceEdit");
  // A label names its box as buddy, so "&N" and "&P" are keys, not text.
  auto *findLabel = new QLabel(Q("查找内容(&N)："), this);
  findLabel->setBuddy(FindEdit);
  auto *replaceLabel = new QLabel(Q("替换为(&P)："), this);
  replaceLabel->setBuddy(ReplaceEdit);
  fields->addWidget(findLabel, 0, 0);
  fields->addWidget(FindEdit, 0, 1);
  fields->addWidget(replaceLabel, 1, 0);
  fields->addWidget(ReplaceEdit, 1, 1);
  WholeWordCheck = new QCheckBox(Q("全字匹配"), this);
  WholeWordCheck->setObjectName(QStringLiteral("wholeWordCheck"));
  WholeWordCheck->setChecked(true);
  fields->addWidget(WholeWordCheck, 2, 0, 1, 2);
  // The empty fourth row takes up spare height, so the fields stay together at the top.
  fields->setRowStretch(3, 1);
  layout->addLayout(fields);
  auto *buttons = new QVBoxLayout;
  FindNextButton = NewButton(this, "findNextButton", "查找下一个");
  ReplaceButton = NewButton(this, "replaceButton", "替换");
  ReplaceAllButton = NewButton(this, "replaceAllButton", "全部替换");
  auto *close = NewButton(this, "closeButton", "关闭");
  for (QPushButton *button : {FindNextButton, ReplaceButton, ReplaceAllButton, close})
    buttons->addWidget(button);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(FindEdit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  // Replace and replace all share the OnReplace handler; only the action flag in Options tells
  // them apart.
  connect(FindNextButton, &QPushButton::clicked, this, [this] { Fire(frFindNext, OnFind); });
  connect(ReplaceButton, &QPushButton::clicked, this, [this] { Fire(frReplace, OnReplace); });
  connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { Fire(frReplaceAll, OnReplace); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Sets the starting state, since textChanged has not fired for the empty box yet.
  UpdateButtons();
}

std::string TfmMyFindDialog::SearchText() const {
  return gbk::FromQString(FindEdit->text());
}

std::string TfmMyFindDialog::ReplaceText() const {
  return gbk::FromQString(ReplaceEdit->text());
}

// Uses show, not exec, so it returns at once and the owner stays usable. raise brings the window
// forward when it was already open.
void TfmMyFindDialog::Execute() {
  show();
  raise();
}

// Options is rebuilt on each click and before the handler runs, so the handler sees the current
// action and whole-word choice and no flag from an earlier one. With no handler set, only Options
// changes.
void TfmMyFindDialog::Fire(unsigned action, const std::function<void()> &event) {
  Options = action | (WholeWordCheck->isChecked() ? frWholeWord : 0u);
  if (event) {
    // An rtl::Exception from the handler becomes a prompt over this window and does not travel on
    // through Qt's signal code. Other exception types are not caught here.
    try {
      event();
    } catch (const rtl::Exception &e) {
      ShowPrompt(e.Message, this);
    }
  }
}

// With nothing to find, all three actions are off; the close button is left alone.
void TfmMyFindDialog::UpdateButtons() {
  const bool any = !FindEdit->text().isEmpty();
  for (QPushButton *button : {FindNextButton, ReplaceButton, ReplaceAllButton})
    button->setEnabled(any);
}

// --- Viewers ---------------------------------------------------------------------

void ShowAuditText(const std::string &file, QWidget *parent) {
  QDialog dialog(parent);
  QVBoxLayout *layout = SetUpDialog(dialog, "TfmViewText", "审核信息");
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(Q("审核信息："), &dialog));
  top->addStretch();
  QPushButton *open = NewButton(&dialog, "openButton", "打开");
  top->addWidget(open);
  layout->addLayout(top);
  QPlainTextEdit *box = NewTextBox(&dialog, "textBox", true);
  // A fixed-pitch font keeps columns lined up with blanks straight. The style hint asks Qt for
  // another monospaced font if this one is missing.
  QFont font = gui::MakeFont({"宋体", 9, 0});
  font.setFixedPitch(true);
  font.setStyleHint(QFont::Monospace);
  box->setFont(font);
  layout->addWidget(box);
  // A file that cannot be read empties the box, so the text of a previous file is not taken for
  // the new one.
  auto show = [box](const std::string &path) {
    const std::optional<std::string> text = fs::ReadFile(path);
    box->setPlainText(text ? TextForBox(*text) : QString());
  };
  show(file);
  // show is copied into the handler, while dialog is held by reference; that holds because
  // RunDialog returns before dialog goes out of scope. Cancelling the file choice leaves the shown
  // text alone.
  QObject::connect(open, &QPushButton::clicked, &dialog, [&dialog, show] {
    std::string picked;
    if (controls::AskOpenFileName(&dialog, common::system::ReadSystemSetting("AuditFileDir"),
                                  "文本文件（*.TXT）|*.TXT", picked, {}))
      show(picked);
  });
  dialog.resize(560, 420);
  common::widgets::RunDialog(dialog);
}

void ShowErrorList(const std::vector<std::string> &lines, const std::string &heading,
                   QWidget *parent) {
  QDialog dialog(parent);
  QVBoxLayout *layout = SetUpDialog(dialog, "TErrShowForm", "错误信息");
  layout->addWidget(new QLabel(Q(heading.empty() ? "下列表元" : heading), &dialog));
  QPlainTextEdit *box = NewTextBox(&dialog, "textBox", true);
  // Every line gets CR LF, the last one too: A and B become A, CR LF, B, CR LF. Saving writes this
  // string, not the box's contents, so the file keeps the original bytes and line ends.
  std::string all;
  for (const std::string &line : lines)
    all += line + "\r\n";
  box->setPlainText(TextForBox(all));
  layout->addWidget(box);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton *saveAs = NewButton(&dialog, "saveAsButton", "另存为");
  QPushButton *close = NewButton(&dialog, "closeButton", "关闭");
  buttons->addWidget(saveAs);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(saveAs, &QPushButton::clicked, &dialog, [&dialog, &all] {
    dialog.hide();
    // Cancelling the choice writes nothing, and a failed write is shown as a prompt.
    try {
      std::string file;
      if (controls::AskSaveFileName(&dialog, {}, "文本文件|*.TXT", file, {}, {}, ".txt"))
        fs::ReplaceFile(file, all);
    } catch (const std::exception &e) {
      ShowPrompt(e.what(), &dialog);
    }
    dialog.show();
  });
  dialog.resize(480, 360);
  common::widgets::RunDialog(dialog);
}

// On OK the text comes back with CR LF line ends throughout, so it can differ from the input even
// when the user typed nothing. On cancel it is untouched.
bool EditMemoText(std::string &text, const std::string &caption, QWidget *parent) {
  TCheckedDialog dialog(parent, caption.empty() ? "编辑" : caption);
  dialog.setObjectName(QStringLiteral("TFormEditMemo"));
  // setWindowFlags replaces the whole set, so the window has just a title, close and maximise; a
  // flag left out here is gone.
  dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                        Qt::WindowMaximizeButtonHint);
  auto *layout = new QVBoxLayout(&dialog);
  QPlainTextEdit *box = NewTextBox(&dialog, "textBox", false);
  box->setPlainText(TextForBox(text));
  layout->addWidget(box);
  dialog.AddOkCancel(layout);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  text = TextFromBox(box);
  return true;
}

// --- Option forms ----------------------------------------------------------------

bool AskZbToTextOptions(TZbToTextOptions &options, const std::vector<std::string> &periods,
                        QWidget *parent) {
  TCheckedDialog dialog(parent, "另存指标为文本");
  dialog.setObjectName(QStringLiteral("TfmZbToText"));
  auto *layout = new QVBoxLayout(&dialog);

  auto *columns = new QGroupBox(Q("附加列"), &dialog);
  auto *columnsLayout = new QHBoxLayout(columns);
  // The buttons, their texts, the starting states and the reading back at the end share one order:
  // period, unit code, unit name. A change to one needs the same change in the others.
  std::array<QCheckBox *, 3> checks{};
  const char *checkTexts[] = {"报表期", "单位代码", "单位名称"};
  const bool checked[] = {options.WithPeriod, options.WithUnitCode, options.WithUnitName};
  for (int i = 0; i < 3; ++i) {
    checks[i] = new QCheckBox(Q(checkTexts[i]), columns);
    checks[i]->setChecked(checked[i]);
    columnsLayout->addWidget(checks[i]);
  }
  layout->addWidget(columns);

  auto *periodGroup = new QGroupBox(Q("报表期"), &dialog);
  auto *periodLayout = new QGridLayout(periodGroup);
  std::array<QRadioButton *, 3> modes{};
  const char *modeTexts[] = {"当前期", "所有期", "定制期"};
  for (int i = 0; i < 3; ++i) {
    modes[i] = new QRadioButton(Q(modeTexts[i]), periodGroup);
    modes[i]->setObjectName(QStringLiteral("periodMode%1").arg(i));
    periodLayout->addWidget(modes[i], 0, i);
  }
  // The clamp keeps a stored mode outside the range from indexing past the array: 7 selects the
  // last mode, -1 the first.
  modes[std::clamp(options.PeriodMode, 0, 2)]->setChecked(true);
  auto newPeriodList = [&](const char *name, const std::string &current) {
    auto *list = new QComboBox(periodGroup);
    list->setObjectName(QString::fromLatin1(name));
    for (const std::string &period : periods)
      list->addItem(Q(period));
    // A period no longer in the list falls back to the first one. With no periods at all the combo
    // has no current item, and an empty text is returned for it.
    const int at = list->findText(Q(current));
    list->setCurrentIndex(at >= 0 ? at : 0);
    return list;
  };
  QComboBox *from = newPeriodList("fromPeriod", options.FromPeriod);
  QComboBox *to = newPeriodList("toPeriod", options.ToPeriod);
  periodLayout->addWidget(new QLabel(Q("起始报表期："), periodGroup), 1, 0);
  periodLayout->addWidget(from, 1, 1, 1, 2);
  periodLayout->addWidget(new QLabel(Q("终止报表期："), periodGroup), 2, 0);
  periodLayout->addWidget(to, 2, 1, 1, 2);
  // The two lists matter only for the custom range, mode 2. The lambda refers to local variables,
  // which outlive the dialog's run.
  auto enableLists = [&] {
    from->setEnabled(modes[2]->isChecked());
    to->setEnabled(modes[2]->isChecked());
  };
  for (QRadioButton *mode : modes)
    QObject::connect(mode, &QRadioButton::toggled, &dialog, enableLists);
  // The mode was checked before the signals were connected, so the starting state is set by hand.
  enableLists();
  layout->addWidget(periodGroup);

  auto *separatorRow = new QHBoxLayout;
  separatorRow->addWidget(new QLabel(Q("分隔符："), &dialog));
  auto *separator = new QComboBox(&dialog);
  separator->setObjectName(QStringLiteral("separator"));
  // The position is the stored value of options.Separator: 0 for TAB, 1 for comma, 2 for blank.
  // Reordering the list would change what saved options mean.
  for (const char *text : {"TAB", ",", "空格"})
    separator->addItem(Q(text));
  separator->setCurrentIndex(std::clamp(options.Separator, 0, 2));
  separatorRow->addWidget(separator);
  separatorRow->addStretch();
  layout->addLayout(separatorRow);
  dialog.AddOkCancel(layout);

  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  options.WithPeriod = checks[0]->isChecked();
  options.WithUnitCode = checks[1]->isChecked();
  options.WithUnitName = checks[2]->isChecked();
  for (int i = 0; i < 3; ++i)
    if (modes[i]->isChecked())
      options.PeriodMode = i;
  // Read in every mode: a disabled list still has its selection, so the range is returned even
  // when the mode does not use it.
  options.FromPeriod = gbk::FromQString(from->currentText());
  options.ToPeriod = gbk::FromQString(to->currentText());
  options.Separator = separator->currentIndex();
  return true;
}

// index is a position in the list of texts, not a number of minutes: 0 means no automatic saving
// and 5 means every 10 minutes. It changes only on OK.
bool AskAutoSaveInterval(int &index, QWidget *parent) {
  TCheckedDialog dialog(parent, "自动存盘设置");
  dialog.setObjectName(QStringLiteral("TfmAutoSave"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *grid = new QGridLayout;
  const char *texts[] = {"不自动存盘",         "每隔1分钟自动存盘", "每隔3分钟自动存盘",
                         "每隔5分钟自动存盘",  "每隔8分钟自动存盘", "每隔10分钟自动存盘",
                         "每隔30分钟自动存盘", "每隔60分钟自动存盘"};
  std::array<QRadioButton *, 8> radios{};
  for (int i = 0; i < 8; ++i) {
    radios[i] = new QRadioButton(Q(texts[i]), &dialog);
    radios[i]->setObjectName(QStringLiteral("interval%1").arg(i));
    // Fills column by column, four to a column: index 5 goes to row 1, column 1.
    grid->addWidget(radios[i], i % 4, i / 4);
  }
  // An index out of range preselects the nearest end, so 9 shows the 60-minute choice.
  radios[std::clamp(index, 0, 7)]->setChecked(true);
  layout->addLayout(grid);
  dialog.AddOkCancel(layout);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  // The buttons share the dialog as parent and exclude one another, so at most one matches.
  for (int i = 0; i < 8; ++i)
    if (radios[i]->isChecked())
      index = i;
  return true;
}

} // namespace runtime
