/*
 * Walks the ten-day import from the source choice to the run. Historical data needs one file and
 * then runs; submitted data needs a folder and format, then ticked units. Both paths end in
 * RunPackageImport, so History, set on the first page, must be in wizard_ before either goes on.
 */
#include "import/forms/wizards/ten_day_wizard_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/gbk/qstring_codec.h"

namespace import {

// The base is built before wizard_, so it may bind the reference but must not call through it in
// its constructor.
TfrmImportXB::TfrmImportXB(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner)
    : TPackageFolderForm(task, tables, owner, wizard_), wizard_(task) {
  setWindowTitle(gbk::ToQString(wizard_.Caption()));
  cbCumulative = new QCheckBox(gbk::ToQString("导入到累计"));
  edFile = new QLineEdit;
  rbRsw = new QRadioButton(gbk::ToQString("RSW(CRPG)数据"));
  rbGcrs = new QRadioButton(gbk::ToQString("GCRS数据"));
  rbText = new QRadioButton(gbk::ToQString("文本数据"));
  rbText->setChecked(true);
  // A second button, since rbText already sits on the package page. It is local because no step
  // reads it.
  auto *historyText = new QRadioButton(gbk::ToQString("文本数据"));
  historyText->setChecked(true);
  AddPages({SourceKindPage(cbCumulative),
            WizardColumn({new QLabel(gbk::ToQString("历史数据文件：")), edFile,
                          new QLabel(gbk::ToQString("数据格式：")), historyText}),
            PackagePathPage({rbRsw, rbGcrs, rbText, ShownOnlyFormat("CTAIS数据"),
                             ShownOnlyFormat("FENDRY数据")})});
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
    page_ = wizard_.History ? pgFile : pgPath;
    ShowPageAt(wizard_.History ? 1 : 2);
    break;
  case pgFile:
    wizard_.File = gbk::FromQString(edFile->text());
    wizard_.TakeHistoryFile();
    page_ = pgProgress;
    RunPackageImport();
    break;
  case pgPath:
    wizard_.Format = rbRsw->isChecked()    ? TTenDayFormat::Rsw
                     : rbGcrs->isChecked() ? TTenDayFormat::Gcrs
                                           : TTenDayFormat::Text;
    // page_ moves on only after this returns: if the folder is refused, the next press reads the
    // path page again.
    ListPackageUnits();
    page_ = pgSelectUser;
    break;
  case pgSelectUser:
    KeepTickedUnits();
    // Set before the run, so that another press does not start a second import.
    page_ = pgProgress;
    RunPackageImport();
    break;
  case pgProgress:
    break;
  }
}

} // namespace import
