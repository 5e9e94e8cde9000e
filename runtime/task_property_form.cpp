/*
 * Shows a task's identity and settings in a tabbed dialog and writes the edits to the task in
 * memory after confirmation. EditTaskProperties builds one form and runs it in a loop, because the
 * button for defining the close-audit condition ends a run with its own result, after which the
 * same form is shown again. The constructor builds the pages, then LoadSettings fills them.
 * Confirming goes through CheckSettings and then StoreSettings, and a failed check leaves the
 * dialog open. Inside the form the controls hold the working values, so cancelling changes nothing
 * in the task.
 */
#include "runtime/users/task_property_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <vector>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "runtime/dialogs/checked_dialog.h"
#include "runtime/session/task_configuration.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/text/period_codes.h"

namespace runtime {

using dialogs::Q;

namespace {

// Must differ from QDialog::Rejected (0) and QDialog::Accepted (1), because EditTaskProperties
// tells the outcomes apart by this number.
constexpr int kDefineCloseAudit = 2; // the dialog's result for "定义"
// Zero-based tab position of the page made by BuildCloseAudit: general 0, balance 1, the two code
// checks 2 and 3, upload 4, auto save 5, then this one. Inserting or moving a page before it means
// changing this number too.
constexpr int kCloseAuditPage = 6;

std::string TaskPropText(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

// Every data report and every other report the task has opened.
std::vector<taskmodel::TReport *> TaskPropReports(const taskmodel::TTask &task) {
  // A name that yields no report is skipped, so the result can be shorter than the two lists
  // together. The pointers are writable although the task is const, which StoreSettings relies on;
  // nothing here deletes the reports.
  std::vector<taskmodel::TReport *> reports;
  for (const taskmodel::TReportList *list : {&task.DataReports, &task.OtherReports})
    for (int i = 0; i < list->Count(); ++i)
      if (taskmodel::TReport *report = taskmodel::FileReportOf(task, list->Name(i)))
        reports.push_back(report);
  return reports;
}

class TTaskPropForm : public QDialog {
public:
  TTaskPropForm(taskmodel::TTask &task, const TTaskPropHooks &hooks, QWidget *parent)
      : QDialog(parent), task_(task), hooks_(hooks) {
    setObjectName("TTaskPropForm");
    setWindowTitle(Q("任务属性"));
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("pages");
    layout->addWidget(tabs_);
    // The order of these calls is the tab order. The page numbers used by CheckSettings, both the
    // constant and those returned by CheckTaskPropValues, are indexes into it.
    BuildGeneral();
    BuildBalance();
    BuildCheckPage("用户代码审核", task.UnitCodeCheckText, task.Options().UnitCodeNote, false);
    BuildCheckPage("上级代码审核", task.ParentCodeCheckText, task.Options().ParentCodeNote, true);
    BuildUpload();
    BuildAutoSave();
    BuildCloseAudit();
    BuildOther();
    BuildVisibility();
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(dialogs::NewButton(this, "okButton", "确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(dialogs::NewButton(this, "cancelButton", "取消"),
                       QDialogButtonBox::RejectRole);
    // accept is virtual, so this connection reaches the override below and the checks run even
    // though the base-class member is named.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 460);
    // Comes after all the Build calls because it writes to controls they create.
    LoadSettings();
  }

  // Checking is finished before the first value is stored, so a refused entry cannot leave the
  // task half updated. Returning without calling QDialog::accept keeps the dialog open with the
  // typed values.
  void accept() override {
    if (!CheckSettings())
      return;
    StoreSettings();
    QDialog::accept();
  }

  // This pair lets EditTaskProperties pass the condition to the formula editor and back between
  // two runs of the form.
  void SetCloseAuditText(const std::string &text) { closeAudit_->setText(Q(text)); }
  std::string CloseAuditText() const { return TaskPropText(closeAudit_); }

private:
  // Held by reference, so the task must outlive the form. The hooks are copied, but the flag
  // behind PrintEmptyReports still belongs to the caller.
  taskmodel::TTask &task_;
  TTaskPropHooks hooks_;
  // The control pointers have no initial value and may be used only after their page is built. The
  // widgets are owned by their Qt parents, so the form needs no destructor.
  QTabWidget *tabs_;
  QLineEdit *title_, *adjustRate_, *adjustStr_, *closeAudit_, *idTitle_, *nameTitle_;
  QSpinBox *decimals_;
  QCheckBox *onlyRound_, *infoAudit_, *deleteHz_, *checkHz_, *submitAll_, *checkName_,
      *ignoreHidden_, *printEmpty_, *printZero_, *dynamicPage_, *allowSub_, *autoD2_, *copyBbh_,
      *checkXxb_, *planarHj_;
  QComboBox *depth_, *margin_, *upload_, *errMode_, *receive_, *deleteNode_;
  QButtonGroup *autoSave_;

  // Returns the page and hands its layout back through form, since callers need the page as widget
  // parent and the layout for adding rows.
  QWidget *NewPage(const char *caption, QFormLayout *&form) {
    auto *page = new QWidget(tabs_);
    form = new QFormLayout(page);
    tabs_->addTab(page, Q(caption));
    return page;
  }
  QCheckBox *NewCheck(QWidget *page, QFormLayout *form, const char *name, const char *caption) {
    auto *box = new QCheckBox(Q(caption), page);
    box->setObjectName(QString::fromLatin1(name));
    form->addRow(box);
    return box;
  }
  QComboBox *NewCombo(QWidget *page, QFormLayout *form, const char *name, const char *label,
                      std::initializer_list<const char *> items) {
    auto *combo = new QComboBox(page);
    combo->setObjectName(QString::fromLatin1(name));
    for (const char *item : items)
      combo->addItem(Q(item));
    form->addRow(Q(label), combo);
    return combo;
  }
  QLineEdit *NewEdit(QWidget *page, QFormLayout *form, const char *name, const char *label) {
    QLineEdit *edit = dialogs::NewTextEdit(page, name);
    form->addRow(Q(label), edit);
    return edit;
  }
  // The minimum width is the text's own width plus 12 pixels, so a long value such as a folder
  // path is not cut off. These rows are never read back.
  void AddInfo(QWidget *page, QFormLayout *form, const std::string &text, const std::string &hint) {
    auto *edit = new QLineEdit(Q(text), page);
    edit->setReadOnly(true);
    edit->setToolTip(Q(hint));
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->text()) + 12);
    form->addRow(edit);
  }

  void BuildGeneral() {
    QFormLayout *form;
    QWidget *page = NewPage("常规", form);
    title_ = NewEdit(page, form, "titleEdit", "任务标题：");
    const taskmodel::TRegisterInfo &reg = task_.RegInfo;
    // Register type 0 is shown as a summary unit and any other value as a basic unit.
    const std::string kind = reg.RegisterType == 0 ? "汇总单位" : "基层单位";
    AddInfo(page, form, reg.UserId + "  (" + reg.UserName + ") " + kind,
            "用户代码:" + reg.UserId + "  用户名称:(" + reg.UserName + ") " + kind);
    AddInfo(page, form, "上级代码(" + reg.UpId + ")", "");
    // Joins the names with commas and puts none before the first, so users A and B give "A,B". An
    // empty list is replaced below by a text saying that there are none.
    std::string users;
    for (int i = 0; i < reg.UserList.Count(); ++i)
      users += (i ? "," : "") + reg.UserList[i];
    AddInfo(page, form, reg.UserList.Count() ? "(" + users + ")已注册" : "无注册用户",
            reg.UserList.Count() ? "注册用户:" + users : "无注册用户");
    const std::string bbqKind = taskmodel::BbqKindName(task_.BbqKind);
    AddInfo(page, form, bbqKind, "报表期类型:" + bbqKind);
    AddInfo(page, form, task_.TaskName, "任务名称:" + task_.TaskName);
    const std::string &tag = task_.Options().TaskTag;
    AddInfo(page, form, tag.empty() ? "普通任务" : tag, "");
    // Version 2 is shown as "2.0". A version other than 1 or 2 still gets its row, but with an
    // empty tooltip.
    const int db = task_.Options().DbVersion;
    AddInfo(page, form, "数据库版本:" + std::to_string(db) + ".0",
            db == 1   ? "2.2.2版本的数据库格式"
            : db == 2 ? "2004版本的数据库格式,浮点数支持压缩存储"
                      : "");
    AddInfo(page, form, task_.Paths().TaskFolder(), "");
    AddInfo(page, form, reg.Guid, "GUID:" + reg.Guid);
  }

  void BuildBalance() {
    QFormLayout *form;
    QWidget *page = NewPage("舍位平衡", form);
    adjustRate_ = NewEdit(page, form, "adjustRateEdit", "舍位平衡调整数量级:");
    decimals_ = new QSpinBox(page);
    decimals_->setObjectName("decimalsSpin");
    // QSpinBox clamps to this range, so a stored value of 12 would load as 8 and be saved as 8 on
    // confirmation.
    decimals_->setRange(0, 8);
    form->addRow(Q("调整后保留小数位数:"), decimals_);
    adjustStr_ = NewEdit(page, form, "adjustStrEdit", "调整后计量单位表头文字:");
    onlyRound_ = NewCheck(page, form, "onlyRoundBox", "只舍位不平衡");
    depth_ = NewCombo(page, form, "depthCombo", "舍位平衡扫描深度:", {"标准", "较深", "深入"});
    margin_ = NewCombo(page, form, "marginCombo", "舍位平衡分配方式:", {"平均分配", "按比例分配"});
    // Depth and distribution matter only when balancing is done, so rounding alone greys them out.
    // Their selections are kept and still stored.
    connect(onlyRound_, &QCheckBox::toggled, this, [this](bool only) {
      depth_->setEnabled(!only);
      margin_->setEnabled(!only);
    });
  }

  // Shows a code-check condition and its note for information only: the controls are disabled and
  // StoreSettings does not read them. With upid set, the page also shows whether subordinates may
  // change the parent code.
  void BuildCheckPage(const char *caption, const std::string &condition, const std::string &note,
                      bool upid) {
    QFormLayout *form;
    QWidget *page = NewPage(caption, form);
    auto *text = new QPlainTextEdit(Q(condition), page);
    text->setEnabled(false);
    form->addRow(text);
    auto *noteEdit = new QLineEdit(Q(note), page);
    noteEdit->setEnabled(false);
    form->addRow(noteEdit);
    if (upid) {
      auto *box = NewCheck(page, form, "allowUpidBox", "允许下级修改上级代码");
      box->setChecked(task_.Options().AllowUpdateUpid);
      box->setEnabled(false);
    }
  }

  void BuildUpload() {
    QFormLayout *form;
    QWidget *page = NewPage("上报与载入", form);
    upload_ = NewCombo(page, form, "uploadCombo", "默认上报内容:",
                       {"上报前提示", "上报本级单位(作为基层户上报)", "上报本级单位及其直接下级",
                        "上报全部", "上报选择的报表户"});
    errMode_ = NewCombo(page, form, "errModeCombo",
                        "审核未通过时:", {"立即终止上报", "上报前提示", "不提示就上报"});
    infoAudit_ = NewCheck(page, form, "infoAuditBox", "上报时审核包含合理性审核");
    deleteHz_ = NewCheck(page, form, "deleteHzBox", "上报时自动剔除中间汇总节点");
    // The box exists in every task but is visible only in an SDMS task; StoreSettings tests the
    // same condition before saving it.
    deleteHz_->setVisible(task_.Context().IsSdmsTask());
    checkHz_ = NewCheck(page, form, "checkHzBox", "上报时检查未通过审核的汇总户");
    submitAll_ = NewCheck(page, form, "submitAllBox", "必须上报报表户清单中全部报表户");
    receive_ = NewCombo(page, form, "receiveCombo", "当报表户不在报表户清单中时",
                        {"拒收上报数据", "接收上报数据并将报表户添加到报表户清单中",
                         "接收上报数据但不将报表户添加到报表户清单中"});
    checkName_ = NewCheck(page, form, "checkNameBox", "读入上报数据时对单位名称进行检查、规范");
    ignoreHidden_ = NewCheck(page, form, "ignoreHiddenBox", "不装入隐藏报表的数据");
    connect(upload_, &QComboBox::currentIndexChanged, this, [this] { ApplyUploadOption(); });
  }

  // Index 3 is the "submit everything" choice, the only one under which requiring all listed units
  // applies. Leaving it clears the box as well as disabling it, so returning to index 3 starts
  // unchecked.
  void ApplyUploadOption() {
    const bool all = upload_->currentIndex() == 3;
    submitAll_->setEnabled(all);
    if (!all)
      submitAll_->setChecked(false);
  }

  void BuildAutoSave() {
    QFormLayout *form;
    QWidget *page = NewPage("自动存盘", form);
    autoSave_ = new QButtonGroup(page);
    // The position in this list becomes the button id and the stored interval, so the setting is
    // an index and not minutes: 4 means every 8 minutes. Reordering the captions would change the
    // meaning of saved tasks.
    const char *captions[] = {"不自动存盘",         "每隔1分钟自动存盘", "每隔3分钟自动存盘",
                              "每隔5分钟自动存盘",  "每隔8分钟自动存盘", "每隔10分钟自动存盘",
                              "每隔30分钟自动存盘", "每隔60分钟自动存盘"};
    for (int i = 0; i < 8; ++i) {
      auto *radio = new QRadioButton(Q(captions[i]), page);
      radio->setObjectName(QStringLiteral("autoSave%1").arg(i));
      autoSave_->addButton(radio, i);
      form->addRow(radio);
    }
  }

  void BuildCloseAudit() {
    QFormLayout *form;
    QWidget *page = NewPage("审核关闭条件", form);
    auto *define = dialogs::NewButton(page, "defineButton", "定义");
    // Without the hook the button stays hidden, which is what lets EditTaskProperties call the
    // hook without testing it.
    define->setVisible(static_cast<bool>(hooks_.EditCloseAudit));
    // Calls done directly and so bypasses accept: nothing is checked or stored when the formula
    // editor is requested.
    connect(define, &QPushButton::clicked, this, [this] { done(kDefineCloseAudit); });
    form->addRow(Q("审核关闭条件:"), define);
    auto *hint = new QLabel(
        Q("在下面的编辑框中可以输入一个条件，审核报表时如果该条件为真，那么就审核通过"), page);
    hint->setWordWrap(true);
    form->addRow(hint);
    closeAudit_ = dialogs::NewTextEdit(page, "closeAuditEdit");
    form->addRow(closeAudit_);
  }

  void BuildOther() {
    QFormLayout *form;
    QWidget *page = NewPage("其它设置", form);
    deleteNode_ = NewCombo(page, form, "deleteNodeCombo",
                           "删除汇总节点时:", {"删除全部子节点", "变成父节点的子节点"});
    idTitle_ = NewEdit(page, form, "idTitleEdit", "代码标题：");
    nameTitle_ = NewEdit(page, form, "nameTitleEdit", "名字标题：");
    printEmpty_ = NewCheck(page, form, "printEmptyBox", "打印空表");
    // With no flag to write to, the box is disabled and LoadSettings leaves it unchecked.
    printEmpty_->setEnabled(hooks_.PrintEmptyReports != nullptr);
    printZero_ = NewCheck(page, form, "printZeroBox", "不打印表元0值");
    // The third state stands for reports that disagree. A user can also click to it, which makes
    // StoreSettings leave the reports as they are.
    printZero_->setTristate(true);
    dynamicPage_ = NewCheck(page, form, "dynamicPageBox", "动态设置打印页码");
    allowSub_ = NewCheck(page, form, "allowSubBox", "允许越级录入下级数据");
    autoD2_ = NewCheck(page, form, "autoD2Box", "任务审核、任务计算时自动作用于变长表");
    copyBbh_ = NewCheck(page, form, "copyBbhBox", "增加报表期时自动增加所有单位");
    checkXxb_ = NewCheck(page, form, "checkXxbBox", "检查信息表单位名称表元外的其他非空表元");
    planarHj_ = NewCheck(page, form, "planarHjBox",
                         "变长表在罗列下级所有数据行时，带下级合计行（显示为小计）");
  }

  void BuildVisibility() {
    QFormLayout *form;
    QWidget *page = NewPage("编辑，显示条件", form);
    const taskmodel::TVisibilityExps &exps = task_.Options().VisibilityExps;
    // Pairs each caption with a pointer into the task's options. The pointers are used only while
    // the page is being built.
    const std::pair<const char *, const taskmodel::TExp *> rows[] = {
        {"报表行隐藏条件(@rpt表示具体的表名,@row表示具体的行)", &exps.RowVisible},
        {"报表列隐藏条件(@rpt表示具体的表名,@col表示具体的列)", &exps.ColVisible},
        {"表元不可编辑条件(@rpt表示具体的表名,@cell表示具体的表元名)", &exps.CellEdit},
        {"表元不可见条件(@rpt表示具体的表名,@cell表示具体的表元名)", &exps.CellVisible}};
    for (const auto &[label, exp] : rows) {
      form->addRow(new QLabel(Q(label), page));
      auto *text = new QPlainTextEdit(Q(exp->zzexp), page);
      // Read-only instead of disabled, so a long expression can still be scrolled, selected and
      // copied.
      text->setReadOnly(true);
      text->setMaximumHeight(48);
      form->addRow(text);
    }
  }

  void LoadSettings() {
    const taskmodel::TTaskOptions &o = task_.Options();
    title_->setText(Q(task_.TaskCaption));
    adjustRate_->setText(Q(rtl::FloatToStr(task_.AdjustRate)));
    decimals_->setValue(task_.ReservedDec);
    adjustStr_->setText(Q(o.AdjustStr));
    // The box means "round only", the opposite of the stored flag, so it is inverted here and
    // again in StoreSettings.
    onlyRound_->setChecked(!o.NeedBalanceInBalance);
    depth_->setCurrentIndex(o.Option.BalanceDegree);
    margin_->setCurrentIndex(o.MarginMethod);
    // Set directly because toggled fires only on a change: if the box starts and stays unchecked,
    // the connected handler does not run.
    depth_->setEnabled(o.NeedBalanceInBalance);
    margin_->setEnabled(o.NeedBalanceInBalance);
    upload_->setCurrentIndex(o.Option.UpLoadOption);
    errMode_->setCurrentIndex(o.Option.UpLoadErrUserMode);
    infoAudit_->setChecked(o.Option.UploadCheckInfoAudit);
    deleteHz_->setChecked(o.Option.DeleteHzWhenSubmit);
    checkHz_->setChecked(o.SubmitCheckTotalUnits);
    submitAll_->setChecked(o.Option.IsSubmitAllInBbhList);
    // Called explicitly because loading index 0 changes nothing in the combo box and sends no
    // signal. It also clears a stored "submit all" flag that does not fit the loaded upload
    // option.
    ApplyUploadOption();
    receive_->setCurrentIndex(o.Option.RecieveUnExistUserMode);
    checkName_->setChecked(o.Option.CheckUserName);
    ignoreHidden_->setChecked(o.Option.IgnoreInvisibleRptData);
    // An interval outside 0 to 7 has no button, so no choice is selected.
    if (QAbstractButton *radio = autoSave_->button(o.AutoSaveInterval))
      radio->setChecked(true);
    closeAudit_->setText(Q(o.CloseCheckText));
    deleteNode_->setCurrentIndex(o.Option.DeleteNodeOpt);
    idTitle_->setText(Q(o.Option.UserIdTitle));
    nameTitle_->setText(Q(o.Option.UserNameTitle));
    printEmpty_->setChecked(hooks_.PrintEmptyReports && *hooks_.PrintEmptyReports);
    LoadPrintZero();
    dynamicPage_->setChecked(o.DynamicPageNumber);
    allowSub_->setChecked(o.AllowInputSubNodeData);
    autoD2_->setChecked(o.Option.AutoDoD2Table);
    copyBbh_->setChecked(o.Option.CopyBBHFromPriorBBQ);
    checkXxb_->setChecked(o.Option.CheckXxbEmpty);
    planarHj_->setChecked(o.Option.PlanarHjAsXiaoJi);
  }

  // Checked when the unit-list report prints no zeros, grey when any
  // report differs from it.
  void LoadPrintZero() {
    // If the unit-list report cannot be found, noZeros is false, and any report that suppresses
    // zeros then turns the box grey.
    const taskmodel::TReport *units = taskmodel::FileReportOf(task_, task_.UnitReportName);
    const bool noZeros = units && !units->PrintZero;
    bool differ = false;
    // The box states the opposite of PrintZero, hence the negation. If the unit list suppresses
    // zeros and one other report prints them, the comparison is true != false... and differ stays
    // set for the rest of the loop.
    for (const taskmodel::TReport *report : TaskPropReports(task_))
      differ = differ || (!report->PrintZero) != noZeros;
    printZero_->setCheckState(differ    ? Qt::PartiallyChecked
                              : noZeros ? Qt::Checked
                                        : Qt::Unchecked);
  }

  // Switches to the page first, so the user sees the wrong field behind the message. The constant
  // false result lets callers return it directly.
  bool Refuse(int page, const std::string &message) {
    tabs_->setCurrentIndex(page);
    common::widgets::ShowMessageBox(message, "错误", lib::MB_OK | lib::MB_ICONERROR, this);
    return false;
  }

  bool CheckSettings() {
    // The trimmed text is tested, the same form StoreSettings saves. An empty condition is
    // accepted without compiling, and so is any text when there is no compile hook.
    const std::string closeAudit = rtl::Trim(TaskPropText(closeAudit_));
    if (!closeAudit.empty() && hooks_.CloseAuditCompiles && !hooks_.CloseAuditCompiles(closeAudit))
      return Refuse(kCloseAuditPage, "审核关闭条件错误!请检查错误");
    const TTaskPropError error = CheckTaskPropValues(
        TaskPropText(idTitle_), TaskPropText(nameTitle_), TaskPropText(adjustRate_));
    // A negative page means that no value was refused; otherwise it is the tab to show.
    if (error.Page < 0)
      return true;
    Refuse(error.Page, error.Message);
    if (error.Page == tpRoundBalance) {
      adjustRate_->setFocus();
      adjustRate_->selectAll();
    }
    return false;
  }

  void StoreSettings() {
    taskmodel::TTaskOptions &o = task_.Options();
    // Set on every confirmation, even when no value was altered.
    task_.HeaderChanged = true;
    task_.TaskCaption = TaskPropText(title_);
    double rate = 1;
    rtl::TryStrToFloat(TaskPropText(adjustRate_), rate, rtl::TFloatSyntax::Plain);
    task_.AdjustRate = rate;
    task_.ReservedDec = static_cast<std::uint8_t>(decimals_->value());
    o.AdjustStr = TaskPropText(adjustStr_);
    o.NeedBalanceInBalance = !onlyRound_->isChecked();
    o.Option.BalanceDegree = static_cast<std::uint8_t>(depth_->currentIndex());
    o.MarginMethod = static_cast<std::uint8_t>(margin_->currentIndex());
    o.Option.UpLoadOption = static_cast<std::uint8_t>(upload_->currentIndex());
    o.Option.UpLoadErrUserMode = static_cast<std::uint8_t>(errMode_->currentIndex());
    o.Option.UploadCheckInfoAudit = infoAudit_->isChecked();
    if (task_.Context().IsSdmsTask())
      o.Option.DeleteHzWhenSubmit = deleteHz_->isChecked();
    o.SubmitCheckTotalUnits = checkHz_->isChecked();
    // Repeats the index 3 test, so the flag cannot be saved as set with another upload option.
    o.Option.IsSubmitAllInBbhList = upload_->currentIndex() == 3 && submitAll_->isChecked();
    o.Option.RecieveUnExistUserMode = static_cast<std::uint8_t>(receive_->currentIndex());
    o.Option.CheckUserName = checkName_->isChecked();
    o.Option.IgnoreInvisibleRptData = ignoreHidden_->isChecked();
    // checkedId is -1 when no button is selected, and the lower bound turns that into 0, no
    // automatic saving.
    o.AutoSaveInterval = std::max(0, autoSave_->checkedId());
    o.CloseCheckText = rtl::Trim(TaskPropText(closeAudit_));
    o.Option.DeleteNodeOpt = static_cast<std::uint8_t>(deleteNode_->currentIndex());
    o.Option.UserIdTitle = TaskPropText(idTitle_);
    o.Option.UserNameTitle = TaskPropText(nameTitle_);
    if (hooks_.PrintEmptyReports)
      *hooks_.PrintEmptyReports = printEmpty_->isChecked();
    // Grey means "leave mixed values alone". Otherwise one value goes to all the reports, and only
    // those that really change are marked as changed.
    if (printZero_->checkState() != Qt::PartiallyChecked) {
      const bool printZeros = printZero_->checkState() == Qt::Unchecked;
      for (taskmodel::TReport *report : TaskPropReports(task_))
        if (report->PrintZero != printZeros) {
          report->PrintZero = printZeros;
          report->DefinitionChanged = true;
        }
    }
    o.DynamicPageNumber = dynamicPage_->isChecked();
    o.AllowInputSubNodeData = allowSub_->isChecked();
    o.Option.AutoDoD2Table = autoD2_->isChecked();
    o.Option.CopyBBHFromPriorBBQ = copyBbh_->isChecked();
    o.Option.CheckXxbEmpty = checkXxb_->isChecked();
    o.Option.PlanarHjAsXiaoJi = planarHj_->isChecked();
  }
};

} // namespace

bool EditTaskProperties(taskmodel::TTask &task, const TTaskPropHooks &hooks, QWidget *parent) {
  // Created once outside the loop, so edits on all pages survive a trip to the formula editor.
  TTaskPropForm form(task, hooks, parent);
  for (;;) {
    const int result = common::widgets::RunDialog(form);
    if (result != kDefineCloseAudit)
      return result == QDialog::Accepted;
    // The editor gets the text as typed, even if it would not compile. When it answers false the
    // field keeps its old text, and in both cases the loop shows the form again.
    std::string text = form.CloseAuditText();
    if (hooks.EditCloseAudit(text))
      form.SetCloseAuditText(text);
  }
}

} // namespace runtime
