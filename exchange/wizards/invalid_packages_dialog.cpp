/*
 * Lists package paths in a text box and moves the files to a folder the user picks. The text box
 * is also the store: the default handler reads the paths back through Lines. MoveTo passes the
 * answer of AskFolder to the handler and a failure to ShowError, and the dialog stays open
 * afterwards with its list unchanged.
 */
#include "exchange/wizards/invalid_packages_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/files/folder_tree.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"

namespace exchange::wizards {

void MoveBadPackages(const std::vector<std::string> &files, const std::string &folder) {
  const std::string target = common::IncludeTrailingBackslash(folder);
  for (const std::string &file : files)
    if (fs::FileExists(file))
      fs::RenameFile(file, target + common::ExtractFileName(file));
}

TfrmBadpackage::TfrmBadpackage(const std::vector<std::string> &files, TMoveHandler handler,
                               QWidget *parent)
    : QDialog(parent), handler_(std::move(handler)) {
  setWindowTitle(gbk::ToQString("非法数据包"));
  resize(460, 300);
  memBadPackages = new QPlainTextEdit(this);
  // Lines reads the paths back from this text, so an edit would change which files are moved.
  memBadPackages->setReadOnly(true);
  memBadPackages->setLineWrapMode(QPlainTextEdit::NoWrap);
  memBadPackages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memBadPackages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QStringList lines;
  for (const std::string &file : files)
    lines << gbk::ToQString(file);
  memBadPackages->setPlainText(lines.join('\n'));
  btnMoveTo = new QPushButton(gbk::ToQString("移动到..."), this);
  btnClose = new QPushButton(gbk::ToQString("关闭"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnMoveTo);
  buttons->addWidget(btnClose);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(memBadPackages);
  layout->addLayout(buttons);
  // The default reads the list when the button is pressed. Capturing this is sound because the
  // dialog itself owns the handler.
  if (!handler_)
    handler_ = [this](const std::string &folder) { MoveBadPackages(Lines(), folder); };
  // A cancelled chooser becomes an empty string, which MoveTo takes as nothing to do.
  AskFolder = [this] {
    std::string folder;
    return controls::AskFolder(this, "", "", "", folder) ? folder : std::string();
  };
  ShowError = [this](const std::string &text) { controls::ShowError(text, this); };
  connect(btnMoveTo, &QPushButton::clicked, this, [this] { MoveTo(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// An empty text still splits into one empty line, so without the test an empty list would yield
// one empty path.
std::vector<std::string> TfrmBadpackage::Lines() const {
  std::vector<std::string> lines;
  for (const QString &line : memBadPackages->toPlainText().split('\n'))
    if (!line.isEmpty())
      lines.push_back(gbk::FromQString(line));
  return lines;
}

void TfrmBadpackage::MoveTo() {
  const std::string folder = AskFolder();
  if (folder.empty() || !handler_)
    return;
  // This runs inside a button's slot, and Qt does not support exceptions passing through its
  // signal delivery.
  try {
    handler_(folder);
  } catch (const std::exception &e) {
    ShowError(e.what());
  }
}

void RunBadPackages(const std::vector<std::string> &files, TMoveHandler handler, QWidget *owner) {
  TfrmBadpackage dialog(files, std::move(handler), owner);
  common::widgets::RunDialog(dialog);
}

} // namespace exchange::wizards
