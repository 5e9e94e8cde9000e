/*
 * Builds the file names for audit results and shows the two dialogs that end a batch audit.
 * AskAuditResultUse asks what to do with the result and hands the ticked choices back;
 * ShowMultiUnitResults takes the log in the chosen order and opens the result window, which can
 * save or print it. The window works from its own lines_, so what is saved and printed does not
 * depend on the text box.
 */
#include "sheet/audits/audit_results_view.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/system/settings_files.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "sheet/model/audits/audit_batch.h"
#include "sheet/print/print_text_lines.h"
#include "sheet/print/printer_list.h"
#include "taskmodel/task/task.h"

namespace sheet {

namespace {

// Converts for display only. An entry may hold breaks of its own: {"A\r\nB", "C"} shows as three
// lines, while the caller's entries stay as they are.
QString ResultMemoText(const std::vector<std::string> &lines) {
  QStringList shown;
  for (const std::string &line : lines)
    shown << gbk::ToQString(line).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown.join(QLatin1Char('\n'));
}

} // namespace

std::string AuditResultFolder() {
  std::string folder = common::system::ReadSystemSetting("AuditFileDir");
  // An empty setting stays empty, since a lone backslash would point to the root of the drive.
  // Callers can therefore append a file name directly.
  if (!folder.empty() && folder.back() != '\\')
    folder += '\\';
  return folder;
}

bool IsPlainFileName(std::string_view name) {
  // Refuses ".." anywhere in the name, so "a..b" fails too.
  if (!common::IsValidFileName(name) || name.find("..") != std::string_view::npos)
    return false;
  // Steps by whole GBK characters, so the bytes of a two-byte character are not tested one by one.
  // The cast matters where char is signed: a byte from 0x80 up would be negative and pass for a
  // control character.
  for (std::size_t i = 0; i < name.size(); i += gbk::CharLen(name, i))
    if (gbk::CharLen(name, i) == 1 && static_cast<unsigned char>(name[i]) < 0x20)
      return false;
  return true;
}

std::string AuditResultPath(const taskmodel::TTask &task, std::string_view prefix) {
  const std::string name = std::string(prefix) + task.TaskCaption +
                           task.Context().BbqCaption(task.Context().CurrentBbq) + ".txt";
  // Only the name is checked, as the folder has backslashes of its own. Prefix "P", task caption
  // "A" and period caption "B" give "PAB.txt" in the folder.
  return IsPlainFileName(name) ? AuditResultFolder() + name : std::string();
}

std::string MultiUnitResultPath(const taskmodel::TTask &task) {
  // Creates the folder as soon as a path is asked for, even if the user then saves nothing.
  fs::ForceDirectories(AuditResultFolder());
  const std::string path = AuditResultPath(task, MultiUnitResultPrefix);
  return path.empty() ? AuditResultFolder() + MultiUnitResultPrefix + ".txt" : path;
}

TfmViewAuditResult::TfmViewAuditResult(const std::string &summary, std::vector<std::string> lines,
                                       std::string proposedPath, QWidget *parent)
    : QDialog(parent), lines_(std::move(lines)), proposedPath_(std::move(proposedPath)) {
  setWindowTitle(gbk::ToQString(AuditResultWindowCaption));
  summary_ = new QLabel(gbk::ToQString(summary));
  save_ = new QPushButton(gbk::ToQString("保存到文本文件"));
  print_ = new QPushButton(gbk::ToQString("打印"));
  auto *bar = new QHBoxLayout;
  bar->addWidget(summary_, 1);
  bar->addWidget(save_);
  bar->addWidget(print_);
  memo_ = new QPlainTextEdit;
  memo_->setReadOnly(true);
  // Reads the member, because the `lines` parameter has already been moved from.
  memo_->setPlainText(ResultMemoText(lines_));
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(memo_, 1);
  resize(640, 480);
  connect(save_, &QPushButton::clicked, this, [this] { SaveResults(); });
  connect(print_, &QPushButton::clicked, this, [this] { PrintResults(); });
}

std::string TfmViewAuditResult::DefaultChooseFile() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(gbk::ToQString("文本文件（*.TXT）(*.TXT *.txt)"));
  // The proposed path is turned into native form for Qt, and the chosen one is turned back below,
  // so the rest of the code sees a single path form.
  dialog.selectFile(QString::fromStdString(fs::ToNative(proposedPath_)));
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return fs::FromNative(dialog.selectedFiles().first().toStdString());
}

void TfmViewAuditResult::SaveResults() {
  // The window stays up under the file dialog: hiding a modal window would
  // end its modal run.
  const std::string path = ChooseSaveFile ? ChooseSaveFile(proposedPath_) : DefaultChooseFile();
  if (path.empty())
    return;
  // The order of the tests keeps the append question away from new files. A "no" writes the shown
  // lines with append off.
  const bool append = fs::FileExists(path) &&
                      (AskAppend ? AskAppend()
                                 : common::widgets::ShowMessageBox(
                                       AppendResultQuestion, "确认",
                                       lib::MB_YESNO | lib::MB_ICONQUESTION, this) == lib::IDYES);
  // A failed write is reported and the window stays open with its lines, so saving can be tried
  // again elsewhere.
  try {
    sheet::model::SaveResultLines(path, lines_, append);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

void TfmViewAuditResult::PrintResults() {
  QPrinter printer(QPrinter::HighResolution);
  // The chooser receives the printer by reference and sets it up; false means cancelled, and
  // nothing is printed.
  if (!(ChoosePrinter ? ChoosePrinter(printer) : ChoosePrintTarget(printer, this)))
    return;
  try {
    PrintTextLines(printer, lines_, AuditResultWindowCaption);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

void ShowMultiUnitResults(sheet::model::TMultiUnitResults &log, const std::string &summary,
                          bool formulaFirst, const std::string &proposedPath, QWidget *parent) {
  // Just one of the two Take calls runs. It empties that collection in the log, so the window then
  // holds the lines, and closing it without saving drops them.
  TfmViewAuditResult window(summary, formulaFirst ? log.TakeFormulaFirst() : log.TakeUnitFirst(),
                            proposedPath, parent);
  common::widgets::RunDialog(window);
}

// For example, 3 gives "共有3套报表没有通过审核!".
std::string FailedUnitsSummary(int failedUnits) {
  return "共有" + std::to_string(failedUnits) + "套报表没有通过审核!";
}

TfmAuditResult::TfmAuditResult(int failedUnits, const TAuditResultUse &use, QWidget *parent)
    : TfmAuditResult(FailedUnitsSummary(failedUnits), use, parent) {}

TfmAuditResult::TfmAuditResult(const std::string &summary, const TAuditResultUse &use,
                               QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(gbk::ToQString(AuditResultWindowCaption));
  auto *label = new QLabel(gbk::ToQString(summary));
  listUnits_ = new QCheckBox(gbk::ToQString("在报表户列表中列出未通过审核的报表户"));
  viewNow_ = new QCheckBox(gbk::ToQString("立即查看审核结果"));
  viewNow_->setToolTip(
      gbk::ToQString("默认先列出审核不通过的报表户，再列出该户未通过的审核公式。"));
  itemFirst_ = new QCheckBox(gbk::ToQString("先列出审核公式再列出报表户"));
  listUnits_->setChecked(use.ListFailedUnits);
  viewNow_->setChecked(use.ViewNow);
  itemFirst_->setChecked(use.ItemFirst);
  itemFirst_->setVisible(use.ViewNow);
  auto *buttons = new QDialogButtonBox;
  buttons->addButton(gbk::ToQString("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(listUnits_);
  layout->addWidget(viewNow_);
  auto *indent = new QHBoxLayout;
  indent->addSpacing(20);
  indent->addWidget(itemFirst_);
  layout->addLayout(indent);
  layout->addWidget(buttons);
  // Hiding the box does not untick it, so Use may return ItemFirst true while ViewNow is false;
  // callers should look at ViewNow first.
  connect(viewNow_, &QCheckBox::toggled, itemFirst_, &QWidget::setVisible);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TAuditResultUse TfmAuditResult::Use() const {
  // Filled by position: the order must stay that of the fields in TAuditResultUse.
  return {listUnits_->isChecked(), viewNow_->isChecked(), itemFirst_->isChecked()};
}

bool AskAuditResultUse(int failedUnits, TAuditResultUse &use, QWidget *parent) {
  return AskAuditResultUse(FailedUnitsSummary(failedUnits), use, parent);
}

// `use` works both ways: it sets the initial ticks and receives the answer. On cancel it keeps the
// caller's values.
bool AskAuditResultUse(const std::string &summary, TAuditResultUse &use, QWidget *parent) {
  TfmAuditResult dialog(summary, use, parent);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  use = dialog.Use();
  return true;
}

} // namespace sheet
