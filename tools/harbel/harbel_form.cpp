#include "tools/harbel/harbel_form.h"

#include "common/files/file_paths.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"

#include <QApplication>

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <cstdint>

namespace harbel {

TForm1::TForm1(QWidget *parent) : QWidget(parent) {
  setWindowTitle(gbk::ToQString("解压缩数据包工具"));
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel(gbk::ToQString("目录"), this), 0, 0);
  folderEdit_ = new QLineEdit(this);
  auto *pick = new QPushButton(QStringLiteral("..."), this);
  grid->addWidget(folderEdit_, 0, 1);
  grid->addWidget(pick, 0, 2);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  grid->addWidget(progress_, 1, 0, 1, 3);
  log_ = new QPlainTextEdit(this);
  log_->setReadOnly(true);
  grid->addWidget(log_, 2, 0, 1, 3);
  unpackButton_ = new QPushButton(gbk::ToQString("解压"), this);
  grid->addWidget(unpackButton_, 3, 2);
  resize(460, 260);
  connect(pick, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  connect(unpackButton_, &QPushButton::clicked, this, [this] { UnpackClick(); });
}

void TForm1::ChooseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(nullptr);
  if (!folder.isEmpty())
    folderEdit_->setText(folder);
}

void TForm1::TakeArguments(const QStringList &arguments) {
  if (arguments.size() < 2 || arguments[1].isEmpty())
    return;
  folderEdit_->setText(QFileInfo(arguments[1]).absoluteFilePath());
}

void TForm1::UnpackClick() {
  // A typed path in either form ("/tmp/x", "C:\tmp\X") becomes the system's.
  const std::string folder = common::TypedPath(gbk::FromQString(folderEdit_->text()));
  log_->clear();
  UnpackFolder(folder, *this);
}

void TForm1::ShowMessage(const std::string &text) {
  QMessageBox::information(this, windowTitle(), gbk::ToQString(text));
}

void TForm1::AddLog(const std::string &text) {
  log_->appendPlainText(gbk::ToQString(text));
}

void TForm1::SetProgressRange(std::int64_t min, std::int64_t max) {
  shift_ = max > INT32_MAX ? 10 : 0;
  progress_->setRange(static_cast<int>(min >> shift_), static_cast<int>(max >> shift_));
}

void TForm1::SetProgress(std::int64_t position) {
  progress_->setValue(static_cast<int>(position >> shift_));
}

void TForm1::ProcessMessages() {
  QApplication::processEvents();
}

} // namespace harbel
