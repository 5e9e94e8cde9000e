/*
 * Edits the options of a whole task on tab pages. LoadFromTask reads them into values_ and the
 * widgets; Collect() copies values_ and overlays the widgets; Validate() checks that copy and
 * makes it the new values_ if it passes; SaveToTask() then stores values_, so it must come after
 * Validate(). The note document has no input widget and is kept in values_ directly. locked_ and
 * tagUnlocked_ record which structural fields could be edited and go along when storing.
 */
#include "designer/model/forms/task_options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/widgets/dialog_buttons.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_texts.h"
#include "designer/model/forms/new_task_forms.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace designer::model::forms {

namespace {

// OptQ and OptS are the two directions of one codec. Widget text has to pass through OptS before
// it is compared with or stored in program strings.
QString OptQ(std::string_view text) {
  return gbk::ToQString(text);
}

std::string OptS(const QString &text) {
  return gbk::FromQString(text);
}

// The path a file dialog chose, in the system's form.
std::string ChooseOptionFile(QWidget *owner, const char *filter) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(OptQ(filter));
  // Cancelling and an empty selection both give an empty string, which the import buttons take as
  // nothing to do.
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::string();
  return fs::FromNative(dialog.selectedFiles().first().toUtf8().toStdString());
}

QPlainTextEdit *Memo(QWidget *parent, const char *name) {
  auto *memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  return memo;
}

} // namespace

Ttaskopform::Ttaskopform(TRpProject &task, const TTaskOptionCompiles &compiles, QWidget *parent,
                         TTaskExtensionEditor extensions)
    : QDialog(parent), task_(task), compiles_(compiles) {
  setObjectName(QStringLiteral("Ttaskopform"));
  setWindowTitle(OptQ(TaskOptionsCaption));
  Pages = new QTabWidget(this);
  // The tab is added at once, so the tabs appear in the order of these calls. The returned layout
  // already belongs to the page.
  auto page = [this](const char *title) {
    auto *widget = new QWidget(Pages);
    Pages->addTab(widget, OptQ(title));
    auto *form = new QFormLayout(widget);
    return form;
  };
  // The dialog is a temporary parent: adding the line to a page's layout moves it under that page.
  auto edit = [this](const char *name) {
    auto *line = new QLineEdit(this);
    line->setObjectName(QString::fromLatin1(name));
    return line;
  };

  // 基本设置
  QFormLayout *basic = page(PageBasic);
  captionEdit = edit("captionEdit");
  nameEdit = edit("nameEdit");
  BBQcombo = new QComboBox(this);
  // The index in this list is the period type number that is loaded, collected and used to choose
  // the format hint.
  for (const char *name : PeriodTypeNames)
    BBQcombo->addItem(OptQ(name));
  TaskTagGroup = new QGroupBox(OptQ("任务标识:"), this);
  tasktagEdit = edit("tasktagEdit");
  (new QHBoxLayout(TaskTagGroup))->addWidget(tasktagEdit);
  // The filter sits on the group box because locking disables the edit and not the group, which
  // can therefore still receive the Ctrl+Shift click that unlocks the tag.
  TaskTagGroup->installEventFilter(this);
  // Keeps the letters A to Z and turns small ones into capitals: "ab1c" becomes "ABC". textEdited
  // comes from typing and not from setText, so the correction does not call itself and a loaded
  // tag is shown unfiltered. Text that is already right is left alone, which keeps the cursor in
  // place.
  connect(tasktagEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
    QString upper;
    for (QChar c : text.toUpper())
      if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        upper += c;
    if (upper != text)
      tasktagEdit->setText(upper);
  });
  dbversionComboBox = new QComboBox(this);
  // Index 0 stands for version 1 and index 1 for version 2; loading and Collect() rely on this
  // order.
  dbversionComboBox->addItem(OptQ("1.0     (Ostrel2.2.2格式)"));
  dbversionComboBox->addItem(OptQ("2.0     (Ostrel2004格式,浮点数支持压缩存储)"));
  perpectBBQ_EDIT = edit("perpectBBQ_EDIT");
  // Matches the fixed length of 8 characters that the hint below the field announces.
  perpectBBQ_EDIT->setMaxLength(8);
  BestPeriodHint = new QLabel(this);
  BestPeriodHint->setWordWrap(true);
  cmbVer = new QComboBox(this);
  cmbVer->addItems({QStringLiteral("2"), QStringLiteral("2.1"), QStringLiteral("2.2")});
  basic->addRow(OptQ("任务标题:"), captionEdit);
  basic->addRow(OptQ("任务名称:"), nameEdit);
  basic->addRow(OptQ("报表期类型:"), BBQcombo);
  basic->addRow(TaskTagGroup);
  basic->addRow(OptQ("数据库版本:"), dbversionComboBox);
  basic->addRow(OptQ("最佳报表期:"), perpectBBQ_EDIT);
  basic->addRow(BestPeriodHint);
  basic->addRow(OptQ("任务版本:"), cmbVer);
  connect(BBQcombo, &QComboBox::currentIndexChanged, this, [this] { RefreshHint(); });

  // 舍位平衡
  QFormLayout *rounding = page(PageRounding);
  adjustedit = edit("adjustedit");
  reservedecEdit = new QSpinBox(this);
  // A spin box clamps what it is given, so a stored value of 10 would show as 8 and be collected
  // as 8. The same holds for the other number fields, with their own limits.
  reservedecEdit->setRange(0, 8);
  adjuststrEdit = edit("adjuststrEdit");
  rounding->addRow(OptQ("调整数量级"), adjustedit);
  rounding->addRow(OptQ("调整后保留小数位数"), reservedecEdit);
  rounding->addRow(OptQ("调整后计量单位表头文字"), adjuststrEdit);

  // 公式调整
  QFormLayout *adjusting = page("公式调整");
  auto *adjustgroup = new QGroupBox(OptQ("增删行列公式调整"), this);
  auto *adjustLayout = new QVBoxLayout(adjustgroup);
  // The buttons stand for the option values 0, 1 and 2 in this order. They share the group box as
  // parent, so one choice excludes the other two.
  adjustAsk = new QRadioButton(OptQ("调整前询问"), adjustgroup);
  adjustAlways = new QRadioButton(OptQ("调整公式内容"), adjustgroup);
  adjustNever = new QRadioButton(OptQ("不调整公式内容"), adjustgroup);
  for (QRadioButton *button : {adjustAsk, adjustAlways, adjustNever})
    adjustLayout->addWidget(button);
  adjusting->addRow(adjustgroup);

  // 指标默认值
  QFormLayout *defaults = page("指标默认值");
  defaultdeclen = new QSpinBox(this);
  defaultdeclen->setRange(0, 20);
  defaultdatalen = new QSpinBox(this);
  defaultdatalen->setRange(1, 99);
  spEdtUseridLen = new QSpinBox(this);
  spEdtUseridLen->setRange(18, 40);
  defaults->addRow(OptQ("浮点型表元默认小数位数:"), defaultdeclen);
  defaults->addRow(OptQ("浮点型表元默认数据长度:"), defaultdatalen);
  defaults->addRow(OptQ("单位代码长度:"), spEdtUseridLen);

  // 用户代码审核, 上级代码审核
  QFormLayout *userPage = page(PageUserCode);
  userCode = Memo(this, "userCode");
  codenoteedit = edit("codenoteedit");
  baseuserconditionEdit = Memo(this, "baseuserconditionEdit");
  IsCodeCheckErrorCheck = new QComboBox(this);
  // The first entry means error; loading and Collect() depend on that position, not on the text.
  IsCodeCheckErrorCheck->addItems({OptQ("错误"), OptQ("警告")});
  userPage->addRow(OptQ("审核条件:"), userCode);
  userPage->addRow(OptQ("填报说明:"), codenoteedit);
  userPage->addRow(OptQ("基层户条件:"), baseuserconditionEdit);
  userPage->addRow(OptQ("审核级别 "), IsCodeCheckErrorCheck);
  QFormLayout *upPage = page(PageUpCode);
  Upcode = Memo(this, "Upcode");
  upcodenoteedit = edit("upcodenoteedit");
  AllowUpdateUpidCheckbox = new QCheckBox(OptQ("允许下级修改上级代码"), this);
  upPage->addRow(OptQ("审核条件:"), Upcode);
  upPage->addRow(OptQ("填写说明:"), upcodenoteedit);
  upPage->addRow(AllowUpdateUpidCheckbox);

  // 其它设置
  QFormLayout *others = page(PageOthers);
  auto *createGroup = new QGroupBox(OptQ("新建报表使用系统模板"), this);
  auto *createLayout = new QHBoxLayout(createGroup);
  createbysysUse = new QRadioButton(OptQ("使用"), createGroup);
  createbysysNot = new QRadioButton(OptQ("不使用"), createGroup);
  createLayout->addWidget(createbysysUse);
  createLayout->addWidget(createbysysNot);
  // Ticked means that clearing the data is forbidden, the opposite of what the member name
  // suggests. It maps to ForbidEmptyData without inversion.
  AllowEmptyDataCheckBox = new QCheckBox(OptQ("注销任务时禁止清空数据"), this);
  promtDataChangedCheckBox = new QCheckBox(OptQ("修改数据后提示保存"), this);
  NoteLinefeedEdit = edit("NoteLinefeedEdit");
  auto *linefeedRow = new QHBoxLayout;
  linefeedRow->addWidget(new QLabel(OptQ("表元填报说明换行处理：超出"), this));
  linefeedRow->addWidget(NoteLinefeedEdit);
  linefeedRow->addWidget(new QLabel(OptQ("字符换行"), this));
  hzUserTitleEdit = edit("hzUserTitleEdit");
  baseUserTitleEdit = edit("baseUserTitleEdit");
  others->addRow(createGroup);
  others->addRow(AllowEmptyDataCheckBox);
  others->addRow(promtDataChangedCheckBox);
  others->addRow(linefeedRow);
  others->addRow(OptQ("汇总户说明:"), hzUserTitleEdit);
  others->addRow(OptQ("基层户说明:"), baseUserTitleEdit);
  ExtensionButton = new QPushButton(OptQ("扩展属性"), this);
  // Without an editor the button is disabled, so a click cannot reach the call of an empty
  // std::function below.
  ExtensionButton->setEnabled(static_cast<bool>(extensions));
  // The lambda holds its own copy of the editor, since the parameter is gone when the constructor
  // returns. The task is marked modified as soon as the editor comes back, whether or not this
  // dialog is later confirmed.
  connect(ExtensionButton, &QPushButton::clicked, this, [this, extensions] {
    extensions(this);
    task_.Modified = true;
  });
  others->addRow(ExtensionButton);

  // 填报说明
  QFormLayout *notePage = page("填报说明");
  NoteStack = new QStackedWidget(this);
  NoteMemo = Memo(this, "NoteMemo");
  NoteIcon = new QLabel(OptQ("填报说明"), this);
  NoteIcon->setAlignment(Qt::AlignCenter);
  NoteIcon->installEventFilter(this);
  // The order fixes the stack numbers that SetNoteDocument uses: 0 for the typed text, 1 for the
  // document icon.
  NoteStack->addWidget(NoteMemo);
  NoteStack->addWidget(NoteIcon);
  NoteImport = new QPushButton(OptQ("导入..."), this);
  NoteByHand = new QPushButton(OptQ("手工填写"), this);
  auto *noteButtons = new QHBoxLayout;
  noteButtons->addWidget(NoteImport);
  noteButtons->addWidget(NoteByHand);
  notePage->addRow(NoteStack);
  notePage->addRow(noteButtons);
  connect(NoteImport, &QPushButton::clicked, this, [this] {
    const std::string path =
        ChooseOptionFile(this, "MS Word文档 (*.DOC);;MS Excel文档 (*.XlS);;任何文件 (*)");
    if (!path.empty())
      ImportNote(path);
  });
  connect(NoteByHand, &QPushButton::clicked, this, [this] { WriteNoteByHand(); });

  // 审核设置
  QFormLayout *audit = page(PageAudit);
  comboAuditNoteRpt = new QComboBox(this);
  chkNeedAuditNote = new QCheckBox(OptQ("允许填写审核说明"), this);
  chkIgnoreNoteExp = new QCheckBox(OptQ("不审核已填审核说明项"), this);
  edtShtagPre = edit("edtShtagPre");
  // The prefix is cut to two characters, including one that is loaded from the task.
  edtShtagPre->setMaxLength(2);
  chkShowAuditExpInList = new QCheckBox(OptQ("审核结果列表中显示审核公式"), this);
  chkShowAuditExpInDetail = new QCheckBox(OptQ("审核结果明细中显示审核公式"), this);
  audit->addRow(OptQ("审核明细表:"), comboAuditNoteRpt);
  audit->addRow(chkNeedAuditNote);
  audit->addRow(chkIgnoreNoteExp);
  audit->addRow(OptQ("审核标记前缀:"), edtShtagPre);
  audit->addRow(chkShowAuditExpInList);
  audit->addRow(chkShowAuditExpInDetail);

  // 编辑，显示条件
  QFormLayout *conditions = page(PageConditions);
  edtRowVisible = Memo(this, "edtRowVisible");
  edtColVisible = Memo(this, "edtColVisible");
  edtCellEditCondition = Memo(this, "edtCellEditCondition");
  edtCellVisibleCondition = Memo(this, "edtCellVisibleCondition");
  conditions->addRow(OptQ("报表行隐藏条件公式"), edtRowVisible);
  conditions->addRow(OptQ("报表列隐藏条件公式"), edtColVisible);
  conditions->addRow(OptQ("报表表元禁止编辑公式"), edtCellEditCondition);
  conditions->addRow(OptQ("报表表元不可见条件公式"), edtCellVisibleCondition);

  // 税务简介
  QFormLayout *survey = page("税务简介");
  SurveyInforMemo = Memo(this, "SurveyInforMemo");
  SurveyImport = new QPushButton(OptQ("导入..."), this);
  survey->addRow(SurveyInforMemo);
  survey->addRow(SurveyImport);
  connect(SurveyImport, &QPushButton::clicked, this, [this] {
    const std::string path = ChooseOptionFile(this, "文本文件 (*.txt)");
    if (!path.empty())
      ImportSurvey(path);
  });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Pages);
  OkButton = ::common::widgets::AddOkCancelButtons(*this, *layout);
  resize(560, 480);
  // Comes last because it writes to the widgets of all the pages built above.
  LoadFromTask();
}

// The clamp turns the -1 of an empty selection into 0 and keeps the index inside 0 to 9 before it
// is used on the help table.
void Ttaskopform::RefreshHint() {
  const int type = std::clamp(BBQcombo->currentIndex(), 0, 9);
  BestPeriodHint->setText(OptQ(std::string("最佳报表期格式为定长8位数字或者英文减号,") +
                               designer::common::PeriodFormatHelp[static_cast<std::size_t>(type)]));
}

// The path alone decides the mode: a non-empty one means the note is a document, an empty one
// means typed text. values_ is updated here because Collect() starts from it and no widget holds
// the path. The button for writing by hand is shown while a document is set, as it is the way back
// to text.
void Ttaskopform::SetNoteDocument(const std::string &path) {
  values_.NoteIsDocument = !path.empty();
  values_.NoteDocument = path;
  NoteStack->setCurrentIndex(values_.NoteIsDocument ? 1 : 0);
  NoteByHand->setVisible(values_.NoteIsDocument);
  NoteIcon->setToolTip(OptQ(fs::ShownPath(path)));
}

void Ttaskopform::LoadFromTask() {
  values_ = LoadTaskOptionValues(task_);
  const TTaskOptionValues &v = values_;
  // The conditional yields a fresh string, so SetNoteDocument can assign values_.NoteDocument
  // without overwriting its own argument. A path left over in text mode is dropped.
  SetNoteDocument(v.NoteIsDocument ? v.NoteDocument : std::string());
  NoteMemo->setPlainText(OptQ(v.NoteText));
  SurveyInforMemo->setPlainText(OptQ(v.SurveyText));
  edtRowVisible->setPlainText(OptQ(v.Conditions.RowVisible.zzexp));
  edtColVisible->setPlainText(OptQ(v.Conditions.ColVisible.zzexp));
  edtCellEditCondition->setPlainText(OptQ(v.Conditions.CellEdit.zzexp));
  edtCellVisibleCondition->setPlainText(OptQ(v.Conditions.CellVisible.zzexp));
  Pages->setCurrentIndex(0);
  captionEdit->setText(OptQ(v.Title));
  nameEdit->setText(OptQ(v.Name));
  // A period type outside 0 to 9 is moved to the nearest end, so 12 selects the last of the ten
  // and is collected as 9.
  BBQcombo->setCurrentIndex(std::clamp(v.PeriodType, 0, 9));
  tasktagEdit->setText(OptQ(v.TaskTag));
  // Version 2 selects the second entry; other values fall back to the first and are collected as
  // 1.
  dbversionComboBox->setCurrentIndex(v.DbVersion == 2 ? 1 : 0);
  perpectBBQ_EDIT->setText(OptQ(v.PerfectBbq));
  // A version text that is not in the list selects the first entry.
  const int version = cmbVer->findText(OptQ(v.VersionText));
  cmbVer->setCurrentIndex(version < 0 ? 0 : version);
  adjustedit->setText(OptQ(v.AdjustMagnitude));
  reservedecEdit->setValue(v.AdjustDecimals);
  adjuststrEdit->setText(OptQ(v.AdjustStr));
  (v.ExpAdjustOpt == 1   ? adjustAlways
   : v.ExpAdjustOpt == 2 ? adjustNever
                         : adjustAsk)
      ->setChecked(true);
  defaultdeclen->setValue(v.DefaultDec);
  defaultdatalen->setValue(v.DefaultLen);
  spEdtUseridLen->setValue(v.UserIdLen);
  userCode->setPlainText(OptQ(v.UserCodeCheck));
  codenoteedit->setText(OptQ(v.UserCodeNote));
  baseuserconditionEdit->setPlainText(OptQ(v.BaseUserCondition));
  IsCodeCheckErrorCheck->setCurrentIndex(v.CodeCheckIsError ? 0 : 1);
  Upcode->setPlainText(OptQ(v.UpCodeCheck));
  upcodenoteedit->setText(OptQ(v.UpCodeNote));
  AllowUpdateUpidCheckbox->setChecked(v.AllowUpdateUpid);
  (v.CreateNeedWizard ? createbysysUse : createbysysNot)->setChecked(true);
  AllowEmptyDataCheckBox->setChecked(v.ForbidEmptyData);
  promtDataChangedCheckBox->setChecked(v.PromptDataChanged);
  NoteLinefeedEdit->setText(OptQ(v.NoteLinefeed));
  hzUserTitleEdit->setText(OptQ(v.HzUserTitle));
  baseUserTitleEdit->setText(OptQ(v.BaseUserTitle));
  // The list is rebuilt from the task's sheets that qualify as audit detail tables. The blank
  // first entry stands for no table.
  comboAuditNoteRpt->clear();
  comboAuditNoteRpt->addItem(QString());
  for (int i = 0; i < task_.SheetCount(); ++i)
    if (TRPForm *sheet = task_.Sheet(i); sheet && task_.IsAuditDetailCandidate(*sheet))
      comboAuditNoteRpt->addItem(OptQ(sheet->SheetCode()));
  const int detail = comboAuditNoteRpt->findText(OptQ(v.AuditDetailRpt));
  if (detail >= 0)
    comboAuditNoteRpt->setCurrentIndex(detail);
  else
    comboAuditNoteRpt->setEditText(OptQ(v.AuditDetailRpt));
  chkNeedAuditNote->setChecked(v.NeedAuditNote);
  chkIgnoreNoteExp->setChecked(v.IgnoreAuditNoteExp);
  edtShtagPre->setText(OptQ(v.AuditTagPre));
  chkShowAuditExpInList->setChecked(v.ShowAuditExpInList);
  chkShowAuditExpInDetail->setChecked(v.ShowAuditExpInDetail);
  // Needed because setting the period type emits no signal when the index stays the same.
  RefreshHint();

  // When the database structure may not change, the fields listed below are greyed. Collect()
  // still reads them, and locked_ tells StoreTaskOptions about the restriction.
  locked_ = !task_.CanChangeDbStructure(false);
  for (QWidget *widget : std::initializer_list<QWidget *>{
           nameEdit, BBQcombo, tasktagEdit, dbversionComboBox, spEdtUseridLen, comboAuditNoteRpt})
    widget->setEnabled(!locked_);
}

// Lifts the lock for the tag alone; the other locked fields stay grey. tagUnlocked_ is passed on
// when storing, next to locked_, which remains set.
void Ttaskopform::UnlockTaskTag() {
  tagUnlocked_ = true;
  tasktagEdit->setEnabled(true);
}

// Both cases act and then pass the event on, so the watched widgets still handle it as usual. A
// double click on the icon opens the note document with the desktop's own program for it.
bool Ttaskopform::eventFilter(QObject *watched, QEvent *event) {
  if (watched == NoteIcon && event->type() == QEvent::MouseButtonDblClick && values_.NoteIsDocument)
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromUtf8(fs::ToNative(values_.NoteDocument).c_str())));
  if (watched == TaskTagGroup && event->type() == QEvent::MouseButtonPress) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Both keys have to be held together; a plain click on the group does nothing special.
    if ((mouse->modifiers() & Qt::ControlModifier) && (mouse->modifiers() & Qt::ShiftModifier))
      UnlockTaskTag();
  }
  return QDialog::eventFilter(watched, event);
}

// Pages are found by their title, so a refusal can name its page without knowing the tab numbers.
// An unknown title leaves the current page showing.
void Ttaskopform::ShowPage(const std::string &page) {
  for (int i = 0; i < Pages->count(); ++i)
    if (OptS(Pages->tabText(i)) == page)
      Pages->setCurrentIndex(i);
}

std::string Ttaskopform::CurrentPage() const {
  return OptS(Pages->tabText(Pages->currentIndex()));
}

// A file ending in ".txt" is read into the memo as text, while others, such as "note.doc", are
// kept as a path and shown as an icon. A file that does not exist changes nothing.
void Ttaskopform::ImportNote(const std::string &path) {
  if (!fs::FileExists(path))
    return;
  // Compared exactly: ".TXT" counts as a document.
  if (path.size() < 4 || path.substr(path.size() - 4) != ".txt") {
    SetNoteDocument(path);
    return;
  }
  // Leaves document mode before the memo is filled, so the stack shows the memo and the old path
  // is forgotten.
  SetNoteDocument(std::string());
  NoteMemo->setPlainText(OptQ(fs::ReadFile(path).value_or(std::string())));
}

// Drops the document reference and starts with an empty memo; the document file itself is not
// touched.
void Ttaskopform::WriteNoteByHand() {
  SetNoteDocument(std::string());
  NoteMemo->clear();
}

void Ttaskopform::ImportSurvey(const std::string &path) {
  const std::optional<std::string> text = fs::ReadFile(path);
  // A failed read keeps the present survey text, as ReadFile reports it separately from an empty
  // file.
  if (!text)
    return;
  SurveyInforMemo->setPlainText(OptQ(*text));
  try {
    // The viewed mark is reset at import and does not wait for OK. If that fails, the message is
    // shown and the imported text stays in the memo.
    SetTaskUseInfo(task_.TaskFolder, "surveyviewed", false);
  } catch (const rtl::Exception &error) {
    designer::common::ShowErrorTopmost(error.Message);
  }
}

TTaskOptionValues Ttaskopform::Collect() const {
  // Copying values_ first keeps what has no widget, above all the note's mode and document path.
  TTaskOptionValues v = values_;
  v.Title = OptS(captionEdit->text());
  v.Name = OptS(nameEdit->text());
  v.PeriodType = BBQcombo->currentIndex();
  v.TaskTag = OptS(tasktagEdit->text());
  // Reverses the loading step: index 0 gives version 1, index 1 gives version 2.
  v.DbVersion = dbversionComboBox->currentIndex() + 1;
  v.PerfectBbq = OptS(perpectBBQ_EDIT->text());
  v.VersionText = OptS(cmbVer->currentText());
  v.AdjustMagnitude = OptS(adjustedit->text());
  v.AdjustDecimals = reservedecEdit->value();
  v.AdjustStr = OptS(adjuststrEdit->text());
  // With neither of these two buttons checked the result is 0, the value for asking first.
  v.ExpAdjustOpt = adjustAlways->isChecked() ? 1 : adjustNever->isChecked() ? 2 : 0;
  v.DefaultDec = defaultdeclen->value();
  v.DefaultLen = defaultdatalen->value();
  v.UserIdLen = spEdtUseridLen->value();
  v.UserCodeCheck = OptS(userCode->toPlainText());
  v.UserCodeNote = OptS(codenoteedit->text());
  v.BaseUserCondition = OptS(baseuserconditionEdit->toPlainText());
  v.CodeCheckIsError = IsCodeCheckErrorCheck->currentIndex() == 0;
  v.UpCodeCheck = OptS(Upcode->toPlainText());
  v.UpCodeNote = OptS(upcodenoteedit->text());
  v.AllowUpdateUpid = AllowUpdateUpidCheckbox->isChecked();
  v.CreateNeedWizard = createbysysUse->isChecked();
  v.ForbidEmptyData = AllowEmptyDataCheckBox->isChecked();
  v.PromptDataChanged = promtDataChangedCheckBox->isChecked();
  v.NoteLinefeed = OptS(NoteLinefeedEdit->text());
  v.HzUserTitle = OptS(hzUserTitleEdit->text());
  v.BaseUserTitle = OptS(baseUserTitleEdit->text());
  v.AuditDetailRpt = OptS(comboAuditNoteRpt->currentText());
  v.NeedAuditNote = chkNeedAuditNote->isChecked();
  v.IgnoreAuditNoteExp = chkIgnoreNoteExp->isChecked();
  v.AuditTagPre = OptS(edtShtagPre->text());
  v.ShowAuditExpInList = chkShowAuditExpInList->isChecked();
  v.ShowAuditExpInDetail = chkShowAuditExpInDetail->isChecked();
  v.Conditions.RowVisible.zzexp = OptS(edtRowVisible->toPlainText());
  v.Conditions.ColVisible.zzexp = OptS(edtColVisible->toPlainText());
  v.Conditions.CellEdit.zzexp = OptS(edtCellEditCondition->toPlainText());
  v.Conditions.CellVisible.zzexp = OptS(edtCellVisibleCondition->toPlainText());
  // The memo's text is collected in document mode as well; NoteIsDocument from values_ tells which
  // of the two counts.
  v.NoteText = OptS(NoteMemo->toPlainText());
  v.SurveyText = OptS(SurveyInforMemo->toPlainText());
  return v;
}

// Works on a collected copy, so a refusal leaves values_ as it was and the user's input in the
// widgets. The page at fault is brought to the front before the message appears.
bool Ttaskopform::Validate() {
  TTaskOptionValues values = Collect();
  if (const std::optional<TTaskOptionRefusal> refusal = CheckTaskOptions(values, compiles_)) {
    ShowPage(refusal->Page);
    // The refusal itself says whether it is shown as information or as an error; both stop the
    // saving.
    if (refusal->Information)
      designer::common::ShowInfoTopmost(refusal->Message, "提示");
    else
      designer::common::ShowErrorTopmost(refusal->Message);
    return false;
  }
  values_ = values;
  return true;
}

// Stores values_ and not the widgets, so calling it without Validate() would write back the
// earlier values. A thrown error is shown and becomes false, which keeps the dialog open.
bool Ttaskopform::SaveToTask() {
  try {
    StoreTaskOptions(task_, values_, locked_, tagUnlocked_);
  } catch (const rtl::Exception &error) {
    designer::common::ShowErrorTopmost(error.Message);
    return false;
  }
  return true;
}

void Ttaskopform::accept() {
  // The short circuit keeps refused options from being stored, and the dialog closes after both
  // steps succeed.
  if (Validate() && SaveToTask())
    QDialog::accept();
}

// True means the options were stored with OK. The extension editor and the survey import act
// before that, so their effects can remain even when this returns false.
bool ShowTaskOptions(TRpProject &task, const TTaskOptionCompiles &compiles, QWidget *parent,
                     TTaskExtensionEditor extensions) {
  Ttaskopform form(task, compiles, parent, std::move(extensions));
  return ::common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace designer::model::forms
