/*
 * Runs the electronic import dialog: the constructor builds the static pages up front, and each
 * Next copies the current page's controls into wizard_, lets it do its work and shows the page
 * after. History data goes through three pages, submitted data through a folder page and a list of
 * units; both end in Run(). The listing and mapping calls come before page_ moves, so a throw from
 * them leaves it where it was.
 */
#include "import/wizards/electronic_wizard_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "import/import_engine.h"
#include "platform/gbk/qstring_codec.h"

namespace import {

namespace {

QString ElectronicText(const std::string &text) {
  return gbk::ToQString(text);
}

// A format the page shows but cannot be chosen.
QRadioButton *ShownOnly(const char *caption) {
  auto *button = new QRadioButton(ElectronicText(caption));
  button->setEnabled(false);
  return button;
}

} // namespace

TfrmImportDYB::TfrmImportDYB(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                             QWidget *owner)
    : TImportWizardForm(task, tables, owner), wizard_(task) {
  setWindowTitle(ElectronicText(ElectronicWizardCaption));
  rbHistory = new QRadioButton(ElectronicText("历史数据"));
  rbSubmit = new QRadioButton(ElectronicText("上报数据"));
  rbHistory->setChecked(true);
  cbIgnoreHidden = new QCheckBox(ElectronicText("忽略隐藏行列"));
  cbIgnoreHidden->setChecked(true);
  // The one enabled format on the history page, checked from the start, so no member holds it and
  // NextStep has nothing to read.
  auto *historyFendry = new QRadioButton(ElectronicText("FENDRY数据"));
  historyFendry->setChecked(true);
  edCurrent = new QLineEdit;
  edCumulative = new QLineEdit;
  // This widget has no layout: the second button is moved to x = 80 by hand, and the minimum
  // height is taken from a button because a plain widget has no size hint of its own.
  auto *taxGroup = new QWidget;
  rbNational = new QRadioButton(ElectronicText("国税"), taxGroup);
  rbLocal = new QRadioButton(ElectronicText("地税"), taxGroup);
  rbLocal->move(80, 0);
  taxGroup->setMinimumHeight(rbNational->sizeHint().height());
  rbNational->setChecked(true);
  edFolder = new QLineEdit;
  rbRsw = new QRadioButton(ElectronicText("RSW(CRPG)数据"));
  rbGcrs = new QRadioButton(ElectronicText("GCRS数据"));
  rbFendry = new QRadioButton(ElectronicText("FENDRY数据"));
  rbGcrs->setChecked(true);
  AddPages({WizardColumn({new QLabel(ElectronicText("请选择要导入的数据：")), rbHistory, rbSubmit,
                          cbIgnoreHidden}),
            WizardColumn({new QLabel(ElectronicText("历史数据格式：")), ShownOnly("RSW(CRPG)数据"),
                          ShownOnly("GCRS数据"), ShownOnly("CTAIS数据"), historyFendry,
                          ShownOnly("文本数据")}),
            WizardColumn({new QLabel(ElectronicText("本期值数据库:")), edCurrent,
                          new QLabel(ElectronicText("累计值数据库:")), edCumulative, taxGroup}),
            WizardColumn({new QLabel(ElectronicText("上报数据包所在目录：")), edFolder,
                          new QLabel(ElectronicText("数据格式：")), rbRsw, rbGcrs, rbFendry,
                          ShownOnly("CTAIS数据"), ShownOnly("文本数据")})});
  KeepValues({rbHistory, rbSubmit, cbIgnoreHidden, edCurrent, edCumulative, rbNational, rbLocal,
              edFolder, rbRsw, rbGcrs, rbFendry});
  ShowPageAt(0);
}

void TfrmImportDYB::Next() {
  Step([this] { NextStep(); });
}

void TfrmImportDYB::NextStep() {
  switch (page_) {
  case pgIsSave:
    wizard_.History = rbHistory->isChecked();
    wizard_.VisibleOnly = cbIgnoreHidden->isChecked();
    // page_ and the index given to ShowPageAt are separate numberings that must agree with the
    // order in AddPages: pgShow is 1, pgFile 2 and pgPath 3, so submitted data jumps over two
    // pages.
    page_ = wizard_.History ? pgShow : pgPath;
    ShowPageAt(wizard_.History ? 1 : 3);
    break;
  case pgShow:
    page_ = pgFile;
    ShowPageAt(2);
    break;
  case pgFile:
    wizard_.CurrentTable = gbk::FromQString(edCurrent->text());
    wizard_.CumulativeTable = gbk::FromQString(edCumulative->text());
    wizard_.National = rbNational->isChecked();
    wizard_.TakeHistoryTables();
    Run();
    break;
  case pgPath:
    wizard_.Folder = gbk::FromQString(edFolder->text());
    // With neither of the two tested buttons checked the format is GCRS, the one checked at the
    // start.
    wizard_.Format = rbRsw->isChecked()      ? TElectronicFormat::Rsw
                     : rbFendry->isChecked() ? TElectronicFormat::Fendry
                                             : TElectronicFormat::Gcrs;
    wizard_.ListPackageFolder();
    page_ = pgSelectUser;
    ShowList(wizard_.Units, "源用户代码", "文件", "请选择要导入的用户：");
    break;
  case pgSelectUser:
    TakeTicks(wizard_.Units);
    wizard_.KeepTickedUnits();
    Run();
    break;
  case pgProgress:
    break;
  }
}

void TfrmImportDYB::Run() {
  // Set before the importer starts, so a further Next lands in the empty pgProgress case and
  // starts no second run.
  page_ = pgProgress;
  RunImporter([this](IImportHost &host, lib::IProgress *progress) {
    return wizard_.MakeImporter(tables_, host, progress);
  });
}

} // namespace import
