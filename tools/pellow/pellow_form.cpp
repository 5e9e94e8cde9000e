#include "tools/pellow/pellow_form.h"

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace pellow {

namespace {

// A path the user chose or typed, as the system holds paths: a native
// absolute path becomes "C:\...", anything else is taken as written.
std::string SystemPathOf(const QString &text) {
  if (text.startsWith(QLatin1Char('/')))
    return fs::FromNative(text.toUtf8().toStdString());
  return gbk::FromQString(text);
}

// The platform's report of an error that escaped an action.
void ReportError(QWidget *owner, const std::string &message) {
  QMessageBox::critical(owner, QApplication::applicationName(), gbk::ToQString(message));
}

} // namespace

TForm1::TForm1(TOrderFactory order, QWidget *parent)
    : QDialog(parent), tool_(*this, std::move(order)) {
  setWindowTitle(gbk::ToQString("Fendry历史数据转换工具(2)"));
  auto *grid = new QGridLayout(this);

  grid->addWidget(new QLabel(gbk::ToQString("请选择要转换的数据库文件(*.DBF)："), this), 0, 0, 1,
                  2);
  sourceEdit_ = new QLineEdit(this);
  sourceEdit_->setReadOnly(true);
  auto *sourceButton = new QPushButton(QStringLiteral("..."), this);
  sourceButton->setAutoDefault(false);
  grid->addWidget(sourceEdit_, 1, 0);
  grid->addWidget(sourceButton, 1, 1);

  grid->addWidget(new QLabel(gbk::ToQString("有效的代码："), this), 2, 0, 1, 2);
  codeBox_ = new QComboBox(this);
  grid->addWidget(codeBox_, 3, 0, 1, 2);

  grid->addWidget(new QLabel(gbk::ToQString("请选择转换后的文件的保存位置："), this), 4, 0, 1, 2);
  resultEdit_ = new QLineEdit(this);
  auto *resultButton = new QPushButton(QStringLiteral("..."), this);
  resultButton->setAutoDefault(false);
  grid->addWidget(resultEdit_, 5, 0);
  grid->addWidget(resultButton, 5, 1);

  grid->addWidget(new QLabel(gbk::ToQString("转换进度："), this), 6, 0, 1, 2);
  gauge_ = new QProgressBar(this);
  grid->addWidget(gauge_, 7, 0, 1, 2);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  convertButton_ = new QPushButton(gbk::ToQString("转换(&S)"), this);
  convertButton_->setDefault(true);
  auto *quitButton = new QPushButton(gbk::ToQString("退出(&Q)"), this);
  quitButton->setAutoDefault(false);
  buttons->addWidget(convertButton_);
  buttons->addWidget(quitButton);
  grid->addLayout(buttons, 8, 0, 1, 2);

  connect(sourceButton, &QPushButton::clicked, this, [this] { ChooseSource(); });
  connect(resultButton, &QPushButton::clicked, this, [this] { ChooseResult(); });
  connect(convertButton_, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(quitButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(resultEdit_, &QLineEdit::textEdited, this, [this] { TakeResultPath(); });
  connect(codeBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!showing_)
      tool_.CodeIndex = index;
  });
  ShowState();
}

TForm1::~TForm1() = default;

void TForm1::ChooseSource() {
  QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                              gbk::ToQString("数据格式（*.DBF）") +
                                                  QStringLiteral(" (*.DBF *.dbf)"));
  if (!path.isEmpty())
    SourceChosen(path);
}

void TForm1::SourceChosen(const QString &nativePath) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    tool_.ChooseSource(SystemPathOf(nativePath));
  } catch (const rtl::Exception &e) {
    QApplication::restoreOverrideCursor();
    ReportError(this, e.Message);
    return;
  }
  QApplication::restoreOverrideCursor();
}

void TForm1::ChooseResult() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("DBF"));
  dialog.setNameFilter(gbk::ToQString("数据格式（*.DBF）") + QStringLiteral(" (*.DBF *.dbf)"));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    resultEdit_->setText(dialog.selectedFiles().first());
    TakeResultPath();
  }
}

void TForm1::TakeResultPath() {
  tool_.ResultPath = SystemPathOf(resultEdit_->text().trimmed());
}

void TForm1::Button1Click() {
  TakeResultPath();
  try {
    switch (tool_.Convert()) {
    case TFocus::SourcePath:
      sourceEdit_->setFocus();
      break;
    case TFocus::ResultPath:
      resultEdit_->setFocus();
      break;
    case TFocus::None:
      break;
    }
  } catch (const rtl::Exception &e) {
    ReportError(this, e.Message);
  }
}

void TForm1::ShowInfoBox(const std::string &text) {
  QMessageBox box(QMessageBox::Information, gbk::ToQString("信息"), gbk::ToQString(text),
                  QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

bool TForm1::AskConfirmBox(const std::string &text) {
  QMessageBox box(QMessageBox::Question, gbk::ToQString("请确定"), gbk::ToQString(text),
                  QMessageBox::Yes | QMessageBox::No);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  return box.exec() == QMessageBox::Yes;
}

void TForm1::StateChanged() {
  ShowState();
  QApplication::processEvents();
}

void TForm1::ShowState() {
  showing_ = true;
  sourceEdit_->setText(gbk::ToQString(tool_.SourcePath));
  std::vector<std::string> codes(tool_.Codes.begin(), tool_.Codes.end());
  if (codes != shownCodes_) {
    codeBox_->clear();
    for (const std::string &code : codes)
      codeBox_->addItem(gbk::ToQString(code));
    shownCodes_ = std::move(codes);
  }
  codeBox_->setCurrentIndex(tool_.CodeIndex);
  // The field keeps the user's spelling unless the tool changed the path.
  if (SystemPathOf(resultEdit_->text().trimmed()) != tool_.ResultPath)
    resultEdit_->setText(gbk::ToQString(tool_.ResultPath));
  gauge_->setMaximum(std::max(tool_.GaugeMax, 1));
  gauge_->setValue(std::min(tool_.GaugePosition, gauge_->maximum()));
  convertButton_->setEnabled(tool_.ConvertEnabled);
  showing_ = false;
}

} // namespace pellow
