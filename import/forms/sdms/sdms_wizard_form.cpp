/*
 * Leads the user through an SDMS import on a stack of pages and leaves the work itself to a
 * TSdmsImportWizard. Next copies the current page's widgets into the wizard, calls its leave step
 * and turns the page only if nothing was raised. The code settings go another way: dialogs and
 * check boxes change wizard_->Options() at once, and the boxes then follow the option. The chosen
 * folder's pairs fill a tree, TakeTicks writes the ticks back in the same order, and RunImport
 * runs the import on the progress page. busy_ and page_ decide what Cancel does.
 */
#include "import/forms/sdms/sdms_wizard_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/wizards/invalid_packages_dialog.h"
#include "import/forms/sdms/sdms_option_forms.h"
#include "import/forms/wizards/import_wizard_form.h"
#include "lib/class/progress.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace import {

namespace {

QString SdmsWizardText(const std::string &text) {
  return gbk::ToQString(text);
}

// The separator depends on the index, not on the text so far, so leading empty lines survive: {"",
// "a"} becomes "\na", which Next splits into the same two lines again.
std::string SdmsMemoText(const std::vector<std::string> &lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? "\n" : "") + lines[i];
  return text;
}

} // namespace

// wizard_ is built with host_, so host_ has to stay declared before it in the class.
TfrmUimportSdms::TfrmUimportSdms(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                 calc::TTaskCalc &calc, QWidget *owner)
    : QDialog(owner), host_(this), task_(task), calc_(calc),
      wizard_(std::make_unique<TSdmsImportWizard>(task, tables, host_, &calc)) {
  setWindowTitle(SdmsWizardText(SdmsWizardCaption));
  auto *note = new QPlainTextEdit;
  note->setReadOnly(true);

  cbNational = new QCheckBox(SdmsWizardText("导入国税数据"));
  cbLocal = new QCheckBox(SdmsWizardText("导入地税数据"));
  cbForeign = new QCheckBox(SdmsWizardText("导入涉外局数据"));
  cbCentral = new QCheckBox(SdmsWizardText("导入中央级数据"));
  cbNoLimit = new QCheckBox(SdmsWizardText("没有限制"));
  cbNoLimit->setChecked(true);
  mmScript = new QPlainTextEdit(SdmsWizardText(SdmsMemoText(wizard_->ScriptLines)));
  // The position in this array is also the `which` of EditCodeSetting and ties a box, its button
  // and its label together: 0 industry code, 1 unit code, 2 tree structure.
  const char *codeBoxes[3] = {"是否转换行业代码,\"是\"请单击设置按钮",
                              "是否转换单位代码,\"是\"请单击设置按钮",
                              "是否转换树型结构,\"是\"请单击设置按钮"};
  auto *codePage = new QWidget;
  auto *codeLayout = new QVBoxLayout(codePage);
  for (int i = 0; i < 3; ++i) {
    cbCodeSettings[i] = new QCheckBox(SdmsWizardText(codeBoxes[i]));
    btnSettings[i] = new QPushButton(SdmsWizardText("设置"));
    lblSettings[i] = new QLabel;
    auto *row = new QHBoxLayout;
    row->addWidget(cbCodeSettings[i]);
    row->addWidget(btnSettings[i]);
    codeLayout->addLayout(row);
    connect(btnSettings[i], &QPushButton::clicked, this, [this, i] { EditCodeSetting(i); });
    connect(cbCodeSettings[i], &QCheckBox::toggled, this, [this, i](bool on) {
      // Set while the program, not the user, changes a box. Without this return, a setting that is
      // already on would open its dialog while the window is being built.
      if (initializing_)
        return;
      TSdMsOption &o = wizard_->Options();
      if (on) {
        EditCodeSetting(i);
        return;
      }
      // Switching off needs no dialog. The third flag runs the other way round: its box stands for
      // "by formula", so unticking it means GenByFile = true.
      if (i == 0)
        o.Hydm.NeedTrans = false;
      else if (i == 1)
        o.UnitCodeNeedTrans = false;
      else
        o.GenByFile = true;
      RefreshStates();
    });
  }
  for (QLabel *label : lblSettings)
    codeLayout->addWidget(label);
  codeLayout->addStretch();
  tabs = new QTabWidget;
  if (wizard_->ShowsDataTab())
    tabs->addTab(WizardColumn({cbNational, cbLocal, cbForeign, cbCentral, cbNoLimit}),
                 SdmsWizardText("数据设置"));
  tabs->addTab(mmScript, SdmsWizardText("表元对应设置"));
  tabs->addTab(codePage, SdmsWizardText("代码设置"));
  connect(cbNoLimit, &QCheckBox::toggled, this, [this] { RefreshStates(); });

  edFolder = new QLineEdit(SdmsWizardText(wizard_->Folder));
  auto *browse = new QPushButton(QStringLiteral("..."));
  connect(browse, &QPushButton::clicked, this, [this] {
    std::string chosen;
    // The text changes only when a folder was chosen; the wizard itself gets the folder later, in
    // Next.
    if (controls::AskFolder(this, "选择数据包目录", {}, gbk::FromQString(edFolder->text()), chosen))
      edFolder->setText(SdmsWizardText(chosen));
  });
  auto *folderRow = new QWidget;
  auto *folderLayout = new QHBoxLayout(folderRow);
  folderLayout->addWidget(edFolder);
  folderLayout->addWidget(browse);

  lblFolder = new QLabel;
  tvFiles = new QTreeWidget;
  tvFiles->setHeaderHidden(true);
  auto *all = new QPushButton(SdmsWizardText("全选"));
  auto *none = new QPushButton(SdmsWizardText("全不选"));
  connect(all, &QPushButton::clicked, this, [this] { TickAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { TickAll(false); });

  Progress = new controls::TfrmVclProgress2;
  mmFinish = new QPlainTextEdit(
      SdmsWizardText("\n  已将数据成功导入系统.\n\n  请单击\"完成\"按钮结束导数据\n."));
  mmFinish->setReadOnly(true);

  // ShowPage uses the TPage value as the index into this stack, so the pages have to be added in
  // the order of that enumeration.
  pages_ = new QStackedWidget;
  pages_->addWidget(WizardColumn({new QLabel(SdmsWizardText("导入SDMS数据说明：")), note}));
  pages_->addWidget(tabs);
  pages_->addWidget(
      WizardColumn({new QLabel(SdmsWizardText(wizard_->FolderQuestion())), folderRow}));
  pages_->addWidget(WizardColumn({lblFolder, tvFiles, all, none}));
  pages_->addWidget(WizardColumn({Progress}));
  pages_->addWidget(mmFinish);

  btnBack = new QPushButton(SdmsWizardText("上一步"));
  btnNext = new QPushButton(SdmsWizardText("下一步"));
  btnFinish = new QPushButton(SdmsWizardText("完成"));
  btnCancel = new QPushButton(SdmsWizardText("取消"));
  // Takes the place of "取消" after a run that succeeded; see RunImport.
  btnFinish->hide();
  connect(btnBack, &QPushButton::clicked, this, [this] { Back(); });
  connect(btnNext, &QPushButton::clicked, this, [this] { Next(); });
  connect(btnFinish, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, [this] { Cancel(); });
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton *button : {btnBack, btnNext, btnFinish, btnCancel})
    buttons->addWidget(button);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(buttons);
  resize(560, 420);

  const TSdMsOption &o = wizard_->Options();
  // Each option that is on raises toggled here, but initializing_ is still set and the handlers
  // return at once. The RefreshStates call below does the enabling they skipped.
  cbCodeSettings[0]->setChecked(o.Hydm.NeedTrans);
  cbCodeSettings[1]->setChecked(o.UnitCodeNeedTrans);
  cbCodeSettings[2]->setChecked(!o.GenByFile);
  ShowPage(PAGE_NOTE);
  RefreshStates();
  initializing_ = false;
}

TfrmUimportSdms::~TfrmUimportSdms() = default;

// Has to follow each change of the options or of cbNoLimit. SettingLabels() must give at least
// three entries, since they are indexed without a check. The four source boxes keep their ticks
// while greyed, and Next passes them on together with NoLimit.
void TfrmUimportSdms::RefreshStates() {
  const std::vector<std::string> labels = wizard_->SettingLabels();
  for (int i = 0; i < 3; ++i) {
    lblSettings[i]->setText(SdmsWizardText(labels[static_cast<std::size_t>(i)]));
    btnSettings[i]->setEnabled(cbCodeSettings[i]->isChecked());
  }
  for (QCheckBox *box : {cbNational, cbLocal, cbForeign, cbCentral})
    box->setEnabled(!cbNoLimit->isChecked());
}

// The dialog's result is not looked at; the box is set from what the option holds afterwards.
// Ticking box 0 and cancelling while NeedTrans is false unticks it again, and choosing "by file
// name" in the third dialog unticks box 2.
void TfrmUimportSdms::EditCodeSetting(int which) {
  TSdMsOption &o = wizard_->Options();
  if (which == 0)
    ShowHydmOption(task_, o.Hydm, this);
  else if (which == 1)
    ShowUnitCodeOption(task_, calc_, o, this);
  else
    ShowUpperCodeOption(task_, calc_, o, this);
  const bool on = which == 0 ? o.Hydm.NeedTrans : which == 1 ? o.UnitCodeNeedTrans : !o.GenByFile;
  // Keeps the setChecked below out of the toggled handler, which would otherwise open the dialog a
  // second time or write to the option.
  const bool was = initializing_;
  initializing_ = true;
  cbCodeSettings[which]->setChecked(on);
  initializing_ = was;
  RefreshStates();
}

// The comparison with PAGE_SLTFILES relies on the order of TPage: the progress and finish pages
// come later and so have neither Back nor Next.
void TfrmUimportSdms::ShowPage(TPage page) {
  page_ = page;
  pages_->setCurrentIndex(page);
  btnBack->setVisible(page == PAGE_OPTION || page == PAGE_SLTDIR || page == PAGE_SLTFILES);
  btnNext->setVisible(page <= PAGE_SLTFILES);
  btnNext->setText(SdmsWizardText(page == PAGE_SLTFILES ? "开始" : "下一步"));
}

// Only turns the page. What Next stored in the wizard stays until Next stores it anew, and going
// forward over the folder page rebuilds the tree with everything ticked.
void TfrmUimportSdms::Back() {
  if (page_ >= PAGE_OPTION && page_ <= PAGE_SLTFILES)
    ShowPage(static_cast<TPage>(page_ - 1));
}

// The page turns last in each case, so a raise from a leave step or from Start() shows its message
// and keeps the user on the page with the input intact.
void TfrmUimportSdms::Next() {
  try {
    switch (page_) {
    case PAGE_NOTE:
      ShowPage(PAGE_OPTION);
      break;
    case PAGE_OPTION: {
      std::vector<std::string> lines;
      for (const QString &line : mmScript->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(gbk::FromQString(line));
      // Stored before LeaveOptionPage(), which takes no arguments and so can learn the page's
      // values only from the wizard's own fields.
      wizard_->ScriptLines = lines;
      wizard_->National = cbNational->isChecked();
      wizard_->Local = cbLocal->isChecked();
      wizard_->Foreign = cbForeign->isChecked();
      wizard_->Central = cbCentral->isChecked();
      wizard_->NoLimit = cbNoLimit->isChecked();
      wizard_->LeaveOptionPage();
      ShowPage(PAGE_SLTDIR);
      break;
    }
    case PAGE_SLTDIR:
      wizard_->Folder = gbk::FromQString(edFolder->text());
      wizard_->LeaveFolderPage();
      lblFolder->setText(edFolder->text());
      FillTree();
      ShowPage(PAGE_SLTFILES);
      break;
    case PAGE_SLTFILES:
      // The ticks have to reach wizard_->Pairs before Start(), or the run would begin with an
      // older choice.
      TakeTicks();
      wizard_->Start();
      RunImport();
      break;
    default:
      break;
    }
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

// Opens a new node whenever the period or unit differs from the pair before, so the list has to
// come grouped. For (P1,U1), (P1,U1), (P1,U2), (P2,U2) it makes two periods, three units and four
// pairs.
void TfrmUimportSdms::FillTree() {
  tvFiles->clear();
  QTreeWidgetItem *period = nullptr;
  QTreeWidgetItem *unit = nullptr;
  std::string lastPeriod, lastUnit;
  for (const TSdmsPairEntry &pair : wizard_->Pairs) {
    if (!period || pair.Period != lastPeriod) {
      period = new QTreeWidgetItem(tvFiles, {SdmsWizardText(pair.PeriodCaption)});
      period->setCheckState(0, Qt::Checked);
      lastPeriod = pair.Period;
      // A unit node belongs to one period. Without this reset, U2 under P2 would be hung below P1
      // when the previous pair was U2 too.
      unit = nullptr;
    }
    if (!unit || pair.Unit != lastUnit) {
      unit = new QTreeWidgetItem(period, {SdmsWizardText(pair.Unit)});
      unit->setCheckState(0, Qt::Checked);
      lastUnit = pair.Unit;
    }
    auto *item = new QTreeWidgetItem(unit, {SdmsWizardText(pair.Caption)});
    item->setCheckState(0, Qt::Checked);
  }
  tvFiles->expandAll();
}

// Goes over periods and units as well as pairs, because a ticked pair under an unticked parent
// would not count.
void TfrmUimportSdms::TickAll(bool ticked) {
  for (QTreeWidgetItemIterator it(tvFiles); *it; ++it)
    (*it)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// A pair counts when it, its unit and its period are ticked.
void TfrmUimportSdms::TakeTicks() {
  // Runs on across all units. FillTree added the pairs in list order, so walking the tree
  // downwards meets them in that order again; sorting or removing tree items would put ticks on
  // the wrong pairs.
  std::size_t index = 0;
  for (int p = 0; p < tvFiles->topLevelItemCount(); ++p) {
    QTreeWidgetItem *period = tvFiles->topLevelItem(p);
    for (int u = 0; u < period->childCount(); ++u) {
      QTreeWidgetItem *unit = period->child(u);
      // A parent's box does not pass its state down: unticking a period leaves its pairs ticked,
      // so the three levels are tested together here.
      for (int f = 0; f < unit->childCount() && index < wizard_->Pairs.size(); ++f, ++index)
        wizard_->Pairs[index].Ticked = period->checkState(0) == Qt::Checked &&
                                       unit->checkState(0) == Qt::Checked &&
                                       unit->child(f)->checkState(0) == Qt::Checked;
    }
  }
}

// Success ends on the finish page with the summary added. A failure stays on PAGE_PROGRESS, where
// "关闭" closes without a question. Either way, sources the engine found invalid are listed and
// AfterRun is called.
void TfrmUimportSdms::RunImport() {
  ShowPage(PAGE_PROGRESS);
  // Makes Cancel ask about stopping the run instead of closing the window under it.
  busy_ = true;
  try {
    const std::vector<std::string> summary = wizard_->Run(Progress->MainProgress());
    busy_ = false;
    ShowPage(PAGE_FINISH);
    for (const std::string &line : summary)
      mmFinish->appendPlainText(SdmsWizardText(line));
    btnCancel->hide();
    btnFinish->show();
  } catch (const std::exception &e) {
    busy_ = false;
    // A stop by cancelling is no error, so it gets no message box.
    if (!lib::IsCancelException(e))
      controls::ShowError(e.what(), this);
    btnCancel->setText(SdmsWizardText("关闭"));
  }
  if (!wizard_->Engine().InvalidSources.empty())
    exchange::wizards::RunBadPackages(wizard_->Engine().InvalidSources, {}, this);
  if (AfterRun)
    AfterRun();
}

// During a run the click only stores the answer in Progress->Cancelled, "no" as false, and the
// window stays; RunImport settles the buttons once Run returns or raises.
void TfrmUimportSdms::Cancel() {
  if (busy_) {
    Progress->Cancelled = controls::AskYesNo("确定要停止导入SDMS?", this);
    return;
  }
  // On the progress page with busy_ off the run has already failed or been stopped, so there is
  // nothing left to ask about.
  if (page_ == PAGE_PROGRESS || controls::AskYesNo("确定要退出?", this))
    reject();
}

// AfterRun has to be set before the dialog runs, because RunImport calls it from inside, with the
// window still open. An empty function is allowed and skipped.
void ImportSdmsWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                      calc::TTaskCalc &calc, QWidget *owner, std::function<void()> afterRun) {
  TfrmUimportSdms form(task, tables, calc, owner);
  form.AfterRun = std::move(afterRun);
  common::widgets::RunDialog(form);
}

} // namespace import
