#include "tools/dunmere/dunmere_form.h"

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace dunmere {

namespace {

// A path the user chose or typed, as the system holds paths: a native
// absolute path becomes "C:\...", anything else is taken as written.
std::string SystemPathOf(const QString &text) {
  if (text.startsWith(QLatin1Char('/')))
    return fs::FromNative(text.toUtf8().toStdString());
  return gbk::FromQString(text);
}

} // namespace

TForm1::TForm1(std::string settingsPath, QWidget *parent)
    : QDialog(parent), tool_(*this, std::move(settingsPath)) {
  setWindowTitle(gbk::ToQString("将单个rsw数据包分离成ostrel系统可读取的格式"));
  auto *grid = new QGridLayout(this);

  grid->addWidget(new QLabel(gbk::ToQString("文件名"), this), 0, 0);
  fileEdit_ = new QLineEdit(this);
  fileEdit_->setReadOnly(true);
  auto *fileButton = new QPushButton(QStringLiteral("..."), this);
  fileButton->setAutoDefault(false);
  grid->addWidget(fileEdit_, 0, 1);
  grid->addWidget(fileButton, 0, 2);

  grid->addWidget(new QLabel(gbk::ToQString("单位代码"), this), 1, 0);
  unitEdit_ = new QLineEdit(this);
  grid->addWidget(unitEdit_, 1, 1, 1, 2);
  grid->addWidget(
      new QLabel(
          gbk::ToQString("长度必须为三位，以“G”开头表示是国税，以“D”开头表示是地税，例如“G01”"),
          this),
      2, 1, 1, 2);

  grid->addWidget(new QLabel(gbk::ToQString("表号字段"), this), 3, 0);
  fieldBox_ = new QComboBox(this);
  grid->addWidget(fieldBox_, 3, 1, 1, 2);

  grid->addWidget(new QLabel(gbk::ToQString("目的目录"), this), 4, 0);
  folderEdit_ = new QLineEdit(this);
  auto *folderButton = new QPushButton(QStringLiteral("..."), this);
  folderButton->setAutoDefault(false);
  grid->addWidget(folderEdit_, 4, 1);
  grid->addWidget(folderButton, 4, 2);

  splitButton_ = new QPushButton(gbk::ToQString("分离"), this);
  grid->addWidget(splitButton_, 5, 1, 1, 2, Qt::AlignRight);

  connect(fileButton, &QPushButton::clicked, this, [this] { ChooseSource(); });
  connect(folderButton, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  connect(splitButton_, &QPushButton::clicked, this, [this] { SplitClick(); });
}

TForm1::~TForm1() = default;

void TForm1::ChooseSource() {
  QString path = QFileDialog::getOpenFileName(
      this, QString(), QString(), gbk::ToQString("数据库文件") + QStringLiteral(" (*.dbf *.DBF)"));
  if (!path.isEmpty())
    SourceChosen(path);
}

void TForm1::SourceChosen(const QString &nativePath) {
  fileEdit_->clear();
  fieldBox_->clear();
  try {
    tool_.ChooseSource(SystemPathOf(nativePath));
  } catch (const rtl::Exception &e) {
    ShowError(e.Message);
    return;
  }
  fileEdit_->setText(gbk::ToQString(tool_.SourcePath));
  for (const std::string &name : tool_.FieldNames)
    fieldBox_->addItem(gbk::ToQString(name));
  fieldBox_->setCurrentIndex(-1);
}

void TForm1::ChooseFolder() {
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    folderEdit_->setText(dialog.selectedFiles().first());
}

void TForm1::SplitClick() {
  tool_.UnitCode = gbk::FromQString(unitEdit_->text());
  tool_.NumberField =
      fieldBox_->currentIndex() < 0 ? std::string() : gbk::FromQString(fieldBox_->currentText());
  tool_.DestFolder = SystemPathOf(folderEdit_->text().trimmed());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    tool_.Split();
  } catch (const rtl::Exception &e) {
    QApplication::restoreOverrideCursor();
    ShowError(e.Message);
    return;
  }
  QApplication::restoreOverrideCursor();
}

void TForm1::ShowError(const std::string &text) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), gbk::ToQString(text),
                  QMessageBox::Ok, this);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

void TForm1::ShowInfo(const std::string &text) {
  QMessageBox box(QMessageBox::Information, gbk::ToQString("信息"), gbk::ToQString(text),
                  QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

} // namespace dunmere
