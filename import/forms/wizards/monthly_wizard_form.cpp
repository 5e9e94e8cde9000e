/*
 * Drives the monthly import as a small state machine: page_ names the current step, and NextStep
 * copies the controls into wizard_, lets it list or narrow the data, then picks the next page.
 * Historical data goes from the folder page to the period list, the unit list or straight to the
 * run, depending on the format. Submitted data goes through the unit list and, unless PairMode is
 * set, the report list. The page changes only after the wizard's calls return, so a step that
 * throws can be repeated.
 */
#include "import/forms/wizards/monthly_wizard_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "controls/dialogs/message_boxes.h"
#include "import/import_engine.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace import {

namespace {

QString MonthlyText(const std::string &text) {
  return gbk::ToQString(text);
}

} // namespace

TfrmImportYB::TfrmImportYB(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner)
    : TImportWizardForm(task, tables, owner), wizard_(task) {
  setWindowTitle(MonthlyText(MonthlyWizardCaption));
  rbHistory = new QRadioButton(MonthlyText("历史数据"));
  rbSubmit = new QRadioButton(MonthlyText("上报数据"));
  rbHistory->setChecked(true);
  cbIgnoreHidden = new QCheckBox(MonthlyText("忽略隐藏行列"));
  cbIgnoreHidden->setChecked(true);
  edFolder = new QLineEdit;
  rbRsw = new QRadioButton(MonthlyText("RSW(CRPG)数据"));
  rbGcrs = new QRadioButton(MonthlyText("GCRS数据"));
  rbFendry = new QRadioButton(MonthlyText("FENDRY数据"));
  rbCtais = new QRadioButton(MonthlyText("CTAIS数据"));
  rbText = new QRadioButton(MonthlyText("文本数据"));
  rbText->setEnabled(false);
  rbRsw->setChecked(true);
  folderTitle_ = new QLabel;
  AddPages({WizardColumn({new QLabel(MonthlyText("请选择要导入的数据：")), rbHistory, rbSubmit,
                          cbIgnoreHidden}),
            WizardColumn({folderTitle_, edFolder, new QLabel(MonthlyText("数据格式：")), rbRsw,
                          rbGcrs, rbFendry, rbCtais, rbText})});
  // Called after the defaults above are ticked, so that values read back replace them. rbText is
  // left out, being disabled.
  KeepValues({rbHistory, rbSubmit, cbIgnoreHidden, edFolder, rbRsw, rbGcrs, rbFendry, rbCtais});
  wizard_.LoadReportLines();
  ShowPage(pgIsSave);
}

void TfrmImportYB::ShowPage(TPage page) {
  page_ = page;
  switch (page) {
  case pgIsSave:
    ShowPageAt(0);
    break;
  case pgSavePath:
  case pgPkgPath: {
    const bool history = page == pgSavePath;
    folderTitle_->setText(MonthlyText(history ? "历史数据所在目录：" : "上报数据包所在目录："));
    rbFendry->setEnabled(history);
    rbCtais->setEnabled(!history);
    // Disabling a radio button does not untick it. With CTAIS still ticked from a kept value, the
    // history page would pass Ctais on, so the choice falls back to RSW.
    if ((history && rbCtais->isChecked()) || (!history && rbFendry->isChecked()))
      rbRsw->setChecked(true);
    ShowPageAt(1);
    break;
  }
  case pgChoiceBbq:
    ShowList(wizard_.Periods, "报表期", "说明", "请选择要导入的报表期：");
    break;
  case pgChoiceUser:
    ShowList(wizard_.Units, "源用户代码", "说明", "请选择要导入的用户：");
    break;
  case pgChoiceFiles:
    ShowList(wizard_.ReportLines, "目的表代号", "目的表简称", "请选择要导入的报表：");
    break;
  case pgProgress:
    ShowProgress();
    break;
  }
}

void TfrmImportYB::TakeFolderPage() {
  wizard_.Folder = gbk::FromQString(edFolder->text());
  // rbText has no branch because it cannot be chosen: whatever is not GCRS, FENDRY or CTAIS counts
  // as RSW.
  wizard_.Format = rbGcrs->isChecked()     ? TMonthlyFormat::Gcrs
                   : rbFendry->isChecked() ? TMonthlyFormat::Fendry
                   : rbCtais->isChecked()  ? TMonthlyFormat::Ctais
                                           : TMonthlyFormat::Rsw;
}

void TfrmImportYB::Next() {
  Step([this] { NextStep(); });
}

void TfrmImportYB::NextStep() {
  switch (page_) {
  case pgIsSave:
    wizard_.History = rbHistory->isChecked();
    wizard_.VisibleOnly = cbIgnoreHidden->isChecked();
    ShowPage(wizard_.History ? pgSavePath : pgPkgPath);
    break;
  case pgSavePath:
    TakeFolderPage();
    wizard_.ListHistoryFolder();
    // FENDRY is the format that runs at once here; CTAIS is not expected, as ShowPage disables and
    // unticks it for history.
    if (wizard_.Format == TMonthlyFormat::Gcrs)
      ShowPage(pgChoiceUser);
    else if (wizard_.Format == TMonthlyFormat::Rsw)
      ShowPage(pgChoiceBbq);
    else
      Run();
    break;
  case pgChoiceBbq:
    TakeTicks(wizard_.Periods);
    wizard_.KeepTickedPeriods();
    Run();
    break;
  case pgPkgPath:
    TakeFolderPage();
    wizard_.ListPackageFolder();
    ShowPage(pgChoiceUser);
    break;
  case pgChoiceUser:
    TakeTicks(wizard_.Units);
    wizard_.KeepTickedUnits();
    if (wizard_.PairMode)
      Run();
    else
      ShowPage(pgChoiceFiles);
    break;
  case pgChoiceFiles:
    TakeTicks(wizard_.ReportLines);
    wizard_.MapFilesToReports();
    Run();
    break;
  case pgProgress:
    break;
  }
}

void TfrmImportYB::Run() {
  // Set before the run, so that a further Next falls into the empty pgProgress case instead of
  // importing again.
  page_ = pgProgress;
  RunImporter([this](IImportHost &host, lib::IProgress *progress) {
    return wizard_.MakeImporter(tables_, host, progress);
  });
}

} // namespace import
