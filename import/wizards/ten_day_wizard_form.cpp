/*
 * Runs the ten-day import dialog over its wizard object. The constructor lays out three static
 * pages, and each Next stores the current page's input in wizard_ before calling the operation
 * that uses it. History data needs one file page and then runs; submitted data adds a list of
 * units built from the folder. page_ tells NextStep where the user stands.
 */
#include "import/wizards/ten_day_wizard_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "import/import_engine.h"
#include "platform/gbk/qstring_codec.h"

namespace import {

namespace {

QString TenDayText(const std::string &text) {
  return gbk::ToQString(text);
}

} // namespace

TfrmImportXB::TfrmImportXB(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner)
    : TImportWizardForm(task, tables, owner), wizard_(task) {
  setWindowTitle(TenDayText(wizard_.Caption()));
  rbHistory = new QRadioButton(TenDayText("历史数据"));
  rbSubmit = new QRadioButton(TenDayText("上报数据"));
  rbHistory->setChecked(true);
  cbCumulative = new QCheckBox(TenDayText("导入到累计"));
  edFile = new QLineEdit;
  edFolder = new QLineEdit;
  rbRsw = new QRadioButton(TenDayText("RSW(CRPG)数据"));
  rbGcrs = new QRadioButton(TenDayText("GCRS数据"));
  rbText = new QRadioButton(TenDayText("文本数据"));
  rbText->setChecked(true);
  auto *ctais = new QRadioButton(TenDayText("CTAIS数据"));
  auto *fendry = new QRadioButton(TenDayText("FENDRY数据"));
  ctais->setEnabled(false);
  fendry->setEnabled(false);
  // The file page offers this one format, so it is a local that nothing reads later.
  auto *historyText = new QRadioButton(TenDayText("文本数据"));
  historyText->setChecked(true);
  AddPages(
      {WizardColumn(
           {new QLabel(TenDayText("请选择要导入的数据：")), rbHistory, rbSubmit, cbCumulative}),
       WizardColumn({new QLabel(TenDayText("历史数据文件：")), edFile,
                     new QLabel(TenDayText("数据格式：")), historyText}),
       WizardColumn({new QLabel(TenDayText("上报数据包所在目录：")), edFolder,
                     new QLabel(TenDayText("数据格式：")), rbRsw, rbGcrs, rbText, ctais, fendry})});
  KeepValues({rbHistory, rbSubmit, cbCumulative, edFile, edFolder, rbRsw, rbGcrs, rbText});
  ShowPageAt(0);
}

void TfrmImportXB::Next() {
  Step([this] { NextStep(); });
}

void TfrmImportXB::NextStep() {
  switch (page_) {
  case pgIsSave:
    wizard_.History = rbHistory->isChecked();
    wizard_.Cumulative = cbCumulative->isChecked();
    // The index follows the order in AddPages: 1 is the file page, 2 the folder page.
    page_ = wizard_.History ? pgFile : pgPath;
    ShowPageAt(wizard_.History ? 1 : 2);
    break;
  case pgFile:
    wizard_.File = gbk::FromQString(edFile->text());
    wizard_.TakeHistoryFile();
    Run();
    break;
  case pgPath:
    wizard_.Folder = gbk::FromQString(edFolder->text());
    wizard_.Format = rbRsw->isChecked()    ? TTenDayFormat::Rsw
                     : rbGcrs->isChecked() ? TTenDayFormat::Gcrs
                                           : TTenDayFormat::Text;
    // Called before page_ changes: a missing folder or one with no packages throws, and the next
    // click tries the folder page again.
    wizard_.ListPackageFolder();
    page_ = pgSelectUser;
    ShowList(wizard_.Units, "源用户代码", "文件", "请选择要导入的用户：");
    break;
  case pgSelectUser:
    // KeepTickedUnits reads the ticks from Units, so they are taken over first.
    TakeTicks(wizard_.Units);
    wizard_.KeepTickedUnits();
    Run();
    break;
  case pgProgress:
    break;
  }
}

void TfrmImportXB::Run() {
  // From here a Next does nothing, as pgProgress has an empty case.
  page_ = pgProgress;
  RunImporter([this](IImportHost &host, lib::IProgress *progress) {
    return wizard_.MakeImporter(tables_, host, progress);
  });
}

} // namespace import
