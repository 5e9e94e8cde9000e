/*
 * Leads the user along one of two import paths and starts the import at the end of either. page_
 * holds the current step, and Next stores that page's choices in wizard_ before moving on. The
 * history path goes from the format page to the database names; the other goes from the package
 * folder to a tick list of units. NextStep runs inside Step, and page_ changes only after the
 * calls that check or load input, so a refused step can be repeated.
 */
#include "import/forms/wizards/electronic_wizard_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/gbk/qstring_codec.h"

namespace import {

TfrmImportDYB::TfrmImportDYB(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                             QWidget *owner)
    : TPackageFolderForm(task, tables, owner, wizard_), wizard_(task) {
  setWindowTitle(gbk::ToQString(ElectronicWizardCaption));
  cbIgnoreHidden = new QCheckBox(gbk::ToQString("忽略隐藏行列"));
  cbIgnoreHidden->setChecked(true);
  auto *historyFendry = new QRadioButton(gbk::ToQString("FENDRY数据"));
  historyFendry->setChecked(true);
  edCurrent = new QLineEdit;
  edCumulative = new QLineEdit;
  // The two tax buttons get a parent of their own and so form a separate exclusive pair. That
  // parent has no layout, hence the manual position and the minimum height.
  auto *taxGroup = new QWidget;
  rbNational = new QRadioButton(gbk::ToQString("国税"), taxGroup);
  rbLocal = new QRadioButton(gbk::ToQString("地税"), taxGroup);
  rbLocal->move(80, 0);
  taxGroup->setMinimumHeight(rbNational->sizeHint().height());
  rbNational->setChecked(true);
  rbRsw = new QRadioButton(gbk::ToQString("RSW(CRPG)数据"));
  rbGcrs = new QRadioButton(gbk::ToQString("GCRS数据"));
  rbFendry = new QRadioButton(gbk::ToQString("FENDRY数据"));
  rbGcrs->setChecked(true);
  // These become pages 0 to 3, the numbers NextStep passes to ShowPageAt.
  AddPages(
      {SourceKindPage(cbIgnoreHidden),
       WizardColumn({new QLabel(gbk::ToQString("历史数据格式：")), ShownOnlyFormat("RSW(CRPG)数据"),
                     ShownOnlyFormat("GCRS数据"), ShownOnlyFormat("CTAIS数据"), historyFendry,
                     ShownOnlyFormat("文本数据")}),
       WizardColumn({new QLabel(gbk::ToQString("本期值数据库:")), edCurrent,
                     new QLabel(gbk::ToQString("累计值数据库:")), edCumulative, taxGroup}),
       PackagePathPage(
           {rbRsw, rbGcrs, rbFendry, ShownOnlyFormat("CTAIS数据"), ShownOnlyFormat("文本数据")})});
  // Comes after the defaults so that stored values win over them. Values are stored by position,
  // so reordering this list would assign old values to the wrong controls.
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
    page_ = pgProgress;
    RunPackageImport();
    break;
  case pgPath:
    // GCRS is the fallback when neither of the other two is checked.
    wizard_.Format = rbRsw->isChecked()      ? TElectronicFormat::Rsw
                     : rbFendry->isChecked() ? TElectronicFormat::Fendry
                                             : TElectronicFormat::Gcrs;
    // Precedes the change of page_, so if listing throws, the next press tries the folder again.
    ListPackageUnits();
    page_ = pgSelectUser;
    break;
  case pgSelectUser:
    KeepTickedUnits();
    page_ = pgProgress;
    RunPackageImport();
    break;
  case pgProgress:
    break;
  }
}

} // namespace import
