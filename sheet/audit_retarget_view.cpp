/*
 * Shows a list of invalid audit formulas in a modal dialog and turns the user's answer into a
 * bool. ShowInvalidAudits runs the window: accepting it means going to the design system,
 * rejecting it means opening anyway, and the second asks for confirmation first. Saving the list
 * writes the memo's text to a file and leaves the window open.
 */
#include "sheet/audits/form_invalid_audit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "sheet/model/audits/audit_batch.h"
#include "sheet/model/audits/audit_retarget.h"

namespace sheet {

TFormInvalidAudit::TFormInvalidAudit(const std::string &text, QWidget *parent) : QDialog(parent) {
  setWindowTitle(gbk::ToQString(sheet::model::InvalidAuditsCaption));
  memo_ = new QPlainTextEdit;
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  std::string shown = std::string(sheet::model::InvalidAuditsHeader) + "\n" + text;
  // Line ends are unified so that the box has one kind of break, on which SaveAs splits: "A\r\nB"
  // gives the lines A and B after the header.
  memo_->setPlainText(gbk::ToQString(shown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  auto *saveAs = new QPushButton(gbk::ToQString("另存为"));
  auto *toDesign = new QPushButton(gbk::ToQString("到设计系统"));
  auto *goOn = new QPushButton(gbk::ToQString("继续打开"));
  toDesign->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(saveAs);
  buttons->addStretch(1);
  buttons->addWidget(toDesign);
  buttons->addSpacing(5);
  buttons->addWidget(goOn);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(gbk::ToQString("列出所有非法的审核公式如下：")));
  layout->addWidget(memo_, 1);
  layout->addLayout(buttons);
  resize(600, 400);
  connect(saveAs, &QPushButton::clicked, this, [this] { SaveAs(); });
  connect(toDesign, &QPushButton::clicked, this, &QDialog::accept);
  // reject is virtual, so this connection reaches the override below and its question.
  connect(goOn, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TFormInvalidAudit::DefaultChooseFile(const std::string &proposed) {
  QFileDialog dialog(this, gbk::ToQString("将非法审核公式另存为"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(gbk::ToQString("文本文件（*.TXT）(*.TXT *.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.selectFile(gbk::ToQString(proposed));
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return fs::FromNative(dialog.selectedFiles().first().toStdString());
}

void TFormInvalidAudit::SaveAs() {
  const std::string path = ChooseSaveFile ? ChooseSaveFile(InvalidAuditsFileName)
                                          : DefaultChooseFile(InvalidAuditsFileName);
  if (path.empty())
    return;
  std::vector<std::string> lines;
  // The lines come from the box, so the saved file starts with the header too. A trailing line
  // break in the text yields an empty last line.
  for (const QString &line : memo_->toPlainText().split(QLatin1Char('\n')))
    lines.push_back(gbk::FromQString(line));
  // A failed write is reported here and the window stays open, so the user can choose another
  // file. The false means no appending.
  try {
    sheet::model::SaveResultLines(path, lines, false);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

// Qt also calls reject for Esc and for the title bar's close button, so those ways out ask as
// well. Without a yes the base class is not called and the dialog stays open.
void TFormInvalidAudit::reject() {
  const bool ignore = AskYesNo ? AskYesNo(IgnoreInvalidAuditsQuestion)
                               : ::controls::AskYesNo(IgnoreInvalidAuditsQuestion, this);
  if (ignore)
    QDialog::reject();
}

bool ShowInvalidAudits(const std::string &text, QWidget *parent) {
  TFormInvalidAudit window(text, parent);
  return common::widgets::RunDialog(window) == QDialog::Accepted;
}

} // namespace sheet
