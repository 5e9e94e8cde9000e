/*
 * Builds the wizard's dialog from named pages in a stacked widget and walks the user from the
 * choice of a source to a finished load. The Next buttons run one dispatcher, which reads the
 * current page, hands its inputs to the folder, FTP and mail core or to the server core, and shows
 * a following page once that call has returned. Failures arrive as rtl::Exception: an empty
 * message or "cancel" closes the dialog, other text is shown and the user stays. Loads and
 * listings run synchronously on the window's thread, so running_, listingStop_ and the progress
 * widget's Cancelled flag are how a click on Cancel reaches them. The two functions at the end
 * open the dialog for a normal load and for a dataset import.
 */
#include "exchange/wizards/load_data_form.h"

#include <array>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/access/net_task.h"
#include "exchange/load/load_host.h"
#include "exchange/net/server_client.h"
#include "exchange/transports/ftp_client.h"
#include "exchange/transports/ftp_folder_dialog.h"
#include "exchange/transports/mail_client.h"
#include "exchange/wizards/load_question_box.h"
#include "exchange/wizards/name_conflict_form.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_reports.h"

namespace exchange::wizards {

namespace {

// Q and S are the crossing between the widgets' QString and the std::string text of the cores,
// which the codec treats as GBK. Chinese literals have to pass through Q, because Qt's own
// conversion from char pointers reads UTF-8.
QString Q(const std::string &text) {
  return gbk::ToQString(text);
}
std::string S(const QString &text) {
  return gbk::FromQString(text);
}

// Sorting stays off in these lists: callers map a row back to its package, period or unit by
// index, and a sorted view would break that match.
QTreeWidget *ListView(QWidget *parent, const std::vector<std::string> &columns) {
  auto *view = new QTreeWidget(parent);
  QStringList headers;
  for (const std::string &c : columns)
    headers << Q(c);
  view->setHeaderLabels(headers);
  view->setRootIsDecorated(false);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return view;
}

void CheckAll(QTreeWidget *view, bool checked) {
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    view->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// The caller must add the returned row to a layout, since it has no owner until then. The clicks
// use parent as their context object, so the connections end with the page that also owns the
// view.
QHBoxLayout *AllNone(QWidget *parent, QTreeWidget *view) {
  auto *row = new QHBoxLayout;
  auto *all = new QPushButton(Q("全选"), parent);
  auto *none = new QPushButton(Q("全不选"), parent);
  QObject::connect(all, &QPushButton::clicked, parent, [view] { CheckAll(view, true); });
  QObject::connect(none, &QPushButton::clicked, parent, [view] { CheckAll(view, false); });
  row->addWidget(all);
  row->addWidget(none);
  row->addStretch();
  return row;
}

// A server's connection page: labelled edits (the last one a password),
// "记住密码" ticked, and an optional check box below.
void ConnectionGrid(QWidget *body, std::initializer_list<std::pair<const char *, QLineEdit *>> rows,
                    QCheckBox *savePassword, QCheckBox *extra) {
  // Creating the grid with body as parent installs it as that widget's layout, so body must not
  // have one yet. With four rows the edits take rows 0 to 3, the password box row 4, the extra box
  // row 5, and the stretch goes to row 6, or to 5 without the extra box.
  auto *grid = new QGridLayout(body);
  int row = 0;
  for (const auto &[label, edit] : rows) {
    grid->addWidget(new QLabel(Q(label), body), row, 0);
    grid->addWidget(edit, row++, 1);
  }
  // The password edit is found by position, so callers must list it last, and the list must not be
  // empty.
  std::prev(rows.end())->second->setEchoMode(QLineEdit::Password);
  // This is just the starting state; PutConnection overwrites it when the way page leads here.
  savePassword->setChecked(true);
  grid->addWidget(savePassword, row++, 1);
  if (extra)
    grid->addWidget(extra, row++, 0, 1, 2);
  grid->setRowStretch(row, 1);
}

// A connection page's edits (address, port, user, password) and boxes.
using TConnectionEdits = std::array<QLineEdit *, 4>;
// The text pointers and the edits are paired by index, so both must keep the order address, port,
// user, password. TakeConnection relies on the same order in the other direction.
void PutConnection(const TConnectionValues &v, const TConnectionEdits &edits, QCheckBox *save,
                   QCheckBox *deleteData) {
  const std::string *texts[] = {&v.Host, &v.Port, &v.User, &v.Password};
  for (std::size_t i = 0; i < edits.size(); ++i)
    edits[i]->setText(Q(*texts[i]));
  save->setChecked(v.SavePassword);
  if (deleteData)
    deleteData->setChecked(v.DeleteData);
}
TConnectionValues TakeConnection(const TConnectionEdits &edits, QCheckBox *save,
                                 QCheckBox *deleteData) {
  TConnectionValues v;
  std::string *texts[] = {&v.Host, &v.Port, &v.User, &v.Password};
  for (std::size_t i = 0; i < edits.size(); ++i)
    *texts[i] = S(edits[i]->text());
  v.SavePassword = save->isChecked();
  // A page without a delete box passes null, which reads as "do not delete".
  v.DeleteData = deleteData && deleteData->isChecked();
  return v;
}

// A day number as the pickers' values and back.
QDate DateOf(double day) {
  // Day 0 is 1899-12-30 and the cast drops the time of day, so 2.75 gives 1900-01-01.
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
}
// The inverse for whole days: 1900-01-01 gives 2.0. The time of day travels separately, as a
// fraction, in ServerValues.
double DayOf(const QDate &date) {
  return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

} // namespace

// The widgets belong to their Qt parents, and this record merely points at them. An empty prevPage
// means that Back leads nowhere.
struct TFormLoadData::TPage {
  std::string name;
  QWidget *widget = nullptr;
  QPushButton *prev = nullptr, *next = nullptr;
  std::string prevPage;
};

// Fills the gaps in the context, builds the cores and pages, and preselects the stored way. The
// order matters: the cores keep references to the settings, and the load host's dialogs need the
// progress widget that BuildPages creates.
TFormLoadData::TFormLoadData(TLoadDataContext context, QWidget *parent)
    : QDialog(parent), context_(std::move(context)) {
  setWindowTitle(Q("装入数据"));
  resize(560, 420);
  // Must come before the settings default, which falls back to this pointer when no task is open.
  if (!context_.option)
    context_.option = &common::system::GetOptionConfig();
  if (!context_.settings)
    context_.settings = context_.task ? &context_.task->TaskUseInfo() : context_.option;
  // The message and question functions can be supplied by the caller, which lets the wizard run
  // without real boxes; these are the defaults.
  if (!context_.inform)
    context_.inform = [this](const std::string &text) { controls::ShowInfo(text, this); };
  if (!context_.ask)
    context_.ask = [this](const std::string &text) { return controls::AskYesNo(text, this); };
  // core_ does not exist yet here. The lambda reads it when it is called, by which time the
  // constructor has set it. A dismissed chooser gives an empty string, which the browse button
  // takes as "keep the old path".
  AskFolder = [this] {
    std::string folder;
    return controls::AskFolder(this, "选择目录", core_->DefaultFolder(), "", folder)
               ? folder
               : std::string();
  };
  OpenLog = [](const std::string &file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fs::ToNative(file))));
  };
  // Stays null without an open task; further down the same pointer decides whether the server way
  // is offered.
  ITask *task = context_.task ? &TaskAccessOf(*context_.task) : nullptr;
  core_ = std::make_unique<TLoadDataCore>(task, *context_.settings, *context_.option, host_);
  server_ = std::make_unique<TServerLoadCore>(*core_);
  // Lets the server core test a unit filter against the open task's unit report. The lambda holds
  // the raw task pointer, so the task has to outlive this form.
  if (taskmodel::TTask *open = context_.task)
    server_->FilterCompiles = [open](const std::string &text) {
      taskmodel::TTaskReport *unit = open->Reports().UnitReport();
      taskmodel::TReport *report = unit ? taskmodel::FileReportOf(*open, unit->Name()) : nullptr;
      // With no unit report to compile against, the filter cannot be judged here and is accepted.
      if (!report)
        return true;
      const std::string compiled = report->CompileFormula("", text);
      // Three results count as a failed compile: an empty text, a single blank and a lone byte 3.
      return !compiled.empty() && compiled != " " && compiled != "\x03";
    };
  BuildPages();
  // The question box is given the main progress bar, so these hooks can be set only after
  // BuildPages.
  host_.Host().Ask = LoadQuestionBox(this, progress_->MainProgress());
  host_.Host().Inform = LoadInformBox(this);
  host_.Host().ResolveNameConflict = NameConflictDialog(this);
  // The stored way's button; the server only with an open task.
  const int way = core_->StoredWay();
  way_Radio_Sombrin->setEnabled(task != nullptr);
  QRadioButton *buttons[] = {way_Radio_File, way_Radio_FTP, way_Radio_EMail, way_Radio_Sombrin};
  // The stored way indexes the buttons in TLoadWay order. If it is the server and no task is open,
  // its button is disabled and the disk-file choice made in BuildPages stands.
  if (buttons[way]->isEnabled())
    buttons[way]->setChecked(true);
  ShowPage("way");
}

TFormLoadData::~TFormLoadData() = default;

// Adds a page with banner, empty body and its own Back and Next buttons, registers it under its
// name, and returns the body. The caller puts its layout on that body. The order of the calls does
// not decide the path through the wizard; that lies in Prev, Next and the prev name given here.
QWidget *TFormLoadData::AddPage(const std::string &name, const std::string &title,
                                const std::string &note, const std::string &prev) {
  auto page = std::make_unique<TPage>();
  page->name = name;
  page->prevPage = prev;
  page->widget = new QWidget(notebook_);
  auto *outer = new QVBoxLayout(page->widget);
  // The label shows rich text, so title and note are escaped before they are put between the tags.
  auto *banner = new QLabel("<b>" + Q(title).toHtmlEscaped() + "</b><br>&nbsp;&nbsp;" +
                                Q(note).toHtmlEscaped(),
                            page->widget);
  banner->setObjectName(Q(name + "_banner"));
  outer->addWidget(banner);
  auto *body = new QWidget(page->widget);
  outer->addWidget(body, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  page->prev = new QPushButton(Q("< 上一步(&B)"), page->widget);
  page->next = new QPushButton(Q("下一步(&N) >"), page->widget);
  buttons->addWidget(page->prev);
  buttons->addWidget(page->next);
  outer->addLayout(buttons);
  if (prev.empty())
    page->prev->setEnabled(false);
  // The buttons carry no page of their own: Prev and Next ask Page() which one is in front, so one
  // pair of handlers serves all pages.
  connect(page->prev, &QPushButton::clicked, this, [this] { Prev(); });
  connect(page->next, &QPushButton::clicked, this, [this] { Next(); });
  notebook_->addWidget(page->widget);
  pages_.push_back(std::move(page));
  return body;
}

// Ignores case in the name and gives null for an unknown page.
QPushButton *TFormLoadData::PrevButton(const std::string &page) const {
  for (const auto &p : pages_)
    if (gbk::SameText(p->name, page))
      return p->prev;
  return nullptr;
}

// Creates the widgets once, up front. Values entered on a page therefore survive moving back and
// forth, until a handler fills that page again.
void TFormLoadData::BuildPages() {
  notebook_ = new QStackedWidget(this);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(notebook_, 1);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  // Cancel sits below the stack rather than on a page, so it stays reachable during a run, when
  // the page shown has no visible Back or Next.
  Btn_Cancel = new QPushButton(Q("取消(&C)"), this);
  bottom->addWidget(Btn_Cancel);
  layout->addLayout(bottom);
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { CancelClicked(); });

  QWidget *body = AddPage("way", "装入方式", "请选择数据包的装入方式", "");
  auto *wayLayout = new QVBoxLayout(body);
  way_Radio_File = new QRadioButton(Q("磁盘文件"), body);
  way_Radio_FTP = new QRadioButton(Q("FTP服务器"), body);
  way_Radio_EMail = new QRadioButton(Q("E-Mail信箱"), body);
  way_Radio_Sombrin = new QRadioButton(Q("Cad@wick报表服务器"), body);
  way_Radio_File->setChecked(true);
  for (QRadioButton *b : {way_Radio_File, way_Radio_FTP, way_Radio_EMail, way_Radio_Sombrin})
    wayLayout->addWidget(b);
  wayLayout->addStretch();

  body = AddPage("filepath", "装入数据包", "请选择数据包的装入位置", "way");
  auto *grid = new QGridLayout(body);
  grid->addWidget(new QLabel(Q("数据包的存放路径："), body), 0, 0, 1, 2);
  FilePath_Edit = new QLineEdit(body);
  auto *browse = new QPushButton(Q("浏览..."), body);
  grid->addWidget(FilePath_Edit, 1, 0);
  grid->addWidget(browse, 1, 1);
  grid->setRowStretch(2, 1);
  connect(browse, &QPushButton::clicked, this, [this] {
    const std::string folder = AskFolder();
    if (!folder.empty())
      FilePath_Edit->setText(Q(folder));
  });

  body = AddPage("ftp", "参数设置", "请设置FTP服务器参数", "way");
  FTP_AddrEdit = new QLineEdit(body);
  FTP_PortEdit = new QLineEdit("21", body);
  FTP_UserEdit = new QLineEdit(body);
  FTP_MaskEdit = new QLineEdit(body);
  FTP_SavePwd = new QCheckBox(Q("记住密码"), body);
  ConnectionGrid(body,
                 {{"FTP服务器地址：", FTP_AddrEdit},
                  {"FTP服务器端口：", FTP_PortEdit},
                  {"用户名：", FTP_UserEdit},
                  {"密  码：", FTP_MaskEdit}},
                 FTP_SavePwd, nullptr);

  body = AddPage("ftppath", "装入数据包", "请选择数据包的装入位置", "ftp");
  grid = new QGridLayout(body);
  grid->addWidget(new QLabel(Q("数据包在FTP服务器上的存放目录："), body), 0, 0, 1, 2);
  FtpPath_DirEdit = new QLineEdit("/", body);
  // The folder is changed through the picker or filled in after connecting, never typed, so it
  // comes from the server or the stored settings.
  FtpPath_DirEdit->setReadOnly(true);
  auto *ftpBrowse = new QPushButton(Q("浏览..."), body);
  FtpPath_Check_SubDir = new QCheckBox(Q("包括子目录"), body);
  FtpPath_Check_Delete = new QCheckBox(Q("当成功装入一个数据包后从服务器上删除数据包"), body);
  grid->addWidget(FtpPath_DirEdit, 1, 0);
  grid->addWidget(ftpBrowse, 1, 1);
  grid->addWidget(FtpPath_Check_SubDir, 2, 0, 1, 2);
  grid->addWidget(FtpPath_Check_Delete, 3, 0, 1, 2);
  grid->setRowStretch(4, 1);
  // The picker browses over the core's FTP client. That works because this page is entered after
  // ConnectFtp has succeeded.
  connect(ftpBrowse, &QPushButton::clicked, this, [this] {
    transports::TSelDirForm picker(this);
    picker.Ftp = &core_->Ftp();
    picker.SetInstruction("请选择数据包在服务器上的装入目录：");
    picker.InitTree();
    picker.ExpandPath(S(FtpPath_DirEdit->text()));
    // Both the dialog result and the picker's own confirmation are required. An empty selection
    // stands for the root and is shown as "/".
    if (common::widgets::RunDialog(picker) == QDialog::Accepted && picker.Confirmed())
      FtpPath_DirEdit->setText(Q(picker.SelDir().empty() ? "/" : picker.SelDir()));
  });

  body = AddPage("email", "服务器参数", "请设置POP3服务器的参数", "way");
  Email_Edit_Host = new QLineEdit(body);
  Email_Edit_Port = new QLineEdit("110", body);
  Email_Edit_User = new QLineEdit(body);
  Email_Edit_Pass = new QLineEdit(body);
  Email_Check_SavePass = new QCheckBox(Q("记住密码"), body);
  Email_Check_DeleteData = new QCheckBox(Q("当成功装入一个数据包后从服务器上删除数据包"), body);
  ConnectionGrid(body,
                 {{"POP3地址：", Email_Edit_Host},
                  {"端口", Email_Edit_Port},
                  {"帐户名：", Email_Edit_User},
                  {"密  码：", Email_Edit_Pass}},
                 Email_Check_SavePass, Email_Check_DeleteData);

  // The "filepath" given as the previous page serves the folder way; Prev replaces it according to
  // the chosen way.
  body = AddPage("selectdata", "选择数据包", "请选择您所需要的数据包", "filepath");
  auto *listLayout = new QVBoxLayout(body);
  lvwData = ListView(body, {"数据包", "时间"});
  listLayout->addWidget(lvwData, 1);
  listLayout->addLayout(AllNone(body, lvwData));

  body = AddPage("progress", "读入数据", "正在读入数据，请等待...", "");
  // The run ends with "完成"; there is no way back or on.
  pages_.back()->prev->hide();
  pages_.back()->next->hide();
  auto *progressLayout = new QVBoxLayout(body);
  progress_ = new controls::TfrmVclProgress2(body);
  progressLayout->addWidget(progress_, 1);
  auto *progressButtons = new QHBoxLayout;
  BtnShowLog = new QPushButton(Q("详细信息(&D)"), body);
  // Hidden until StartRun has written a log, because there is no file to open before that.
  BtnShowLog->hide();
  Btn_Progress_Complete = new QPushButton(Q(" 完成(&O) "), body);
  Btn_Progress_Complete->setEnabled(false);
  progressButtons->addWidget(BtnShowLog);
  progressButtons->addStretch();
  progressButtons->addWidget(Btn_Progress_Complete);
  progressLayout->addLayout(progressButtons);
  connect(Btn_Progress_Complete, &QPushButton::clicked, this, [this] { Complete(); });
  connect(BtnShowLog, &QPushButton::clicked, this, [this] { OpenLog(core_->LogFile()); });

  body = AddPage("ServerURL", "服务器地址", "请输入服务器URL地址", "way");
  grid = new QGridLayout(body);
  grid->addWidget(new QLabel(Q("服务器的URL地址："), body), 0, 0);
  Server_Combo_URL = new QComboBox(body);
  Server_Combo_URL->setEditable(true);
  ServerURL_Check_SSL = new QCheckBox(Q("使用SSL安全连接"), body);
  grid->addWidget(Server_Combo_URL, 1, 0);
  grid->addWidget(ServerURL_Check_SSL, 2, 0);
  grid->setRowStretch(3, 1);

  body = AddPage("Login", "登录服务器", "请输入单位代码和密码", "ServerURL");
  grid = new QGridLayout(body);
  edtUserid = new QLineEdit(body);
  edtpassword = new QLineEdit(body);
  edtpassword->setEchoMode(QLineEdit::Password);
  Login_Check_SavePass = new QCheckBox(Q("记住密码"), body);
  grid->addWidget(new QLabel(Q("单位代码:"), body), 0, 0);
  grid->addWidget(edtUserid, 0, 1);
  grid->addWidget(new QLabel(Q("登录密码:"), body), 1, 0);
  grid->addWidget(edtpassword, 1, 1);
  grid->addWidget(Login_Check_SavePass, 2, 1);
  grid->setRowStretch(3, 1);

  body = AddPage("selectbbh", "选择报表单位",
                 "请选择当前登录者对应的报表单位，下一步将以该单位身份下载数据", "Login");
  auto *bbhLayout = new QVBoxLayout(body);
  selectbbh_ListView_bbh = ListView(body, {"单位代码", "单位名称", "单位类型", "上级单位代码"});
  bbhLayout->addWidget(selectbbh_ListView_bbh);

  // Back from the periods goes to the login, not to the unit list, so a new login is made before
  // units or periods are shown again.
  body = AddPage("selectbbq", "选择报表期", "请选择装入哪些报表期的数据包", "Login");
  auto *bbqLayout = new QVBoxLayout(body);
  ListViewBbq = ListView(body, {"报表期"});
  bbqLayout->addWidget(ListViewBbq, 1);
  bbqLayout->addLayout(AllNone(body, ListViewBbq));

  body = AddPage("bbh", "选择单位", "请选择下载哪些单位的数据", "selectbbq");
  grid = new QGridLayout(body);
  Bbh_Radio_DownDefault = new QRadioButton(Q("下载下级单位的数据"), body);
  Bbh_Radio_DownCustom = new QRadioButton(Q("下载指定下级单位的数据"), body);
  // Set before the toggled signals are connected, so it does not trigger UpdateUnitChoice; the
  // explicit call at the end sets the first state.
  Bbh_Radio_DownDefault->setChecked(true);
  Bbh_Check_Self = new QCheckBox(Q("包括登录单位"), body);
  Bbh_Check_Children = new QCheckBox(Q("如果有多级下级，只下载直接下级单位的数据"), body);
  Bbh_Check_Time = new QCheckBox(Q("下载指定时间后有修改的数据"), body);
  Bbh_Date = new QDateEdit(QDate::currentDate(), body);
  Bbh_Time = new QTimeEdit(body);
  Bbh_Memo_Custom = new QPlainTextEdit(body);
  edtbbhExp = new QLineEdit(body);
  grid->addWidget(Bbh_Radio_DownDefault, 0, 0, 1, 3);
  grid->addWidget(Bbh_Check_Self, 1, 1, 1, 2);
  grid->addWidget(Bbh_Check_Children, 2, 1, 1, 2);
  grid->addWidget(Bbh_Check_Time, 3, 1);
  grid->addWidget(Bbh_Date, 3, 2);
  grid->addWidget(Bbh_Time, 3, 3);
  grid->addWidget(Bbh_Radio_DownCustom, 4, 0, 1, 3);
  grid->addWidget(Bbh_Memo_Custom, 5, 1, 1, 3);
  grid->addWidget(new QLabel(Q("过滤条件:"), body), 6, 0);
  grid->addWidget(edtbbhExp, 6, 1, 1, 3);
  for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
           Bbh_Radio_DownDefault, Bbh_Radio_DownCustom, Bbh_Check_Time})
    connect(b, &QAbstractButton::toggled, this, [this] { UpdateUnitChoice(); });
  UpdateUnitChoice();
}

// The options of the default download and the custom unit list exclude each other. Disabling does
// not clear ticks, so ServerValues still reports a ticked box while the custom list is chosen;
// readers must look at DownCustom and DownDefault too.
void TFormLoadData::UpdateUnitChoice() {
  const bool custom = Bbh_Radio_DownCustom->isChecked();
  Bbh_Memo_Custom->setEnabled(custom);
  for (QWidget *w :
       std::initializer_list<QWidget *>{Bbh_Check_Self, Bbh_Check_Children, Bbh_Check_Time})
    w->setEnabled(!custom);
  // The pickers need both the default download and the ticked time limit.
  Bbh_Date->setEnabled(!custom && Bbh_Check_Time->isChecked());
  Bbh_Time->setEnabled(!custom && Bbh_Check_Time->isChecked());
}

// The current page is derived from the stack itself, so no second record of it can fall out of
// step.
std::string TFormLoadData::Page() const {
  for (const auto &p : pages_)
    if (p->widget == notebook_->currentWidget())
      return p->name;
  return {};
}

// An unknown name leaves the present page in front. The lookup ignores case, but the focus rule
// below compares exactly, so callers should use the registered spelling.
void TFormLoadData::ShowPage(const std::string &name) {
  for (const auto &p : pages_)
    if (gbk::SameText(p->name, name)) {
      notebook_->setCurrentWidget(p->widget);
      if (name == "ftp" || name == "way" || name == "filepath" || name == "ftppath" ||
          name == "selectdata")
        p->next->setFocus();
      return;
    }
}

void TFormLoadData::Prev() {
  const std::string page = Page();
  if (page == "selectdata") {
    // The package list is shared by several ways, so its way back depends on the chosen one: way 1
    // (FTP) returns to "ftppath". The entries must follow the order of TLoadWay.
    const char *back[] = {"filepath", "ftppath", "email", "way"};
    ShowPage(back[core_->Way()]);
    return;
  }
  // page was copied before the loop, so the ShowPage inside it does not make a later entry match
  // as well.
  for (const auto &p : pages_)
    if (p->name == page && !p->prevPage.empty())
      ShowPage(p->prevPage);
}

void TFormLoadData::Inform(const std::string &text, QWidget *focus) {
  context_.inform(text);
  if (focus)
    focus->setFocus();
}

// Keeps the packages in items_ in the same order as the rows. CheckedPackages and StartWithPackage
// depend on row i showing items_[i], so the two must be replaced together. Packages start ticked.
void TFormLoadData::FillPackages(const std::vector<TPackageItem> &items) {
  items_ = items;
  lvwData->clear();
  lvwData->headerItem()->setText(1, Q("上报时间"));
  for (const TPackageItem &item : items) {
    auto *row = new QTreeWidgetItem(lvwData, QStringList{Q(item.Caption), Q(item.Time)});
    row->setCheckState(0, Qt::Checked);
  }
  lvwData->resizeColumnToContents(0);
}

// Maps ticks back to packages by index: with rows 0 and 2 ticked, items_[0] and items_[2] are
// returned in that order. The second bound guards against a list and vector of different length.
std::vector<TPackageItem> TFormLoadData::CheckedPackages() const {
  std::vector<TPackageItem> checked;
  for (int i = 0; i < lvwData->topLevelItemCount() && i < static_cast<int>(items_.size()); ++i)
    if (lvwData->topLevelItem(i)->checkState(0) == Qt::Checked)
      checked.push_back(items_[i]);
  return checked;
}

// Works like FillPackages, with periods_ as the parallel vector, but takes the initial tick from
// the period.
void TFormLoadData::FillPeriods(const std::vector<TServerPeriod> &periods) {
  periods_ = periods;
  ListViewBbq->clear();
  for (const TServerPeriod &p : periods) {
    auto *row = new QTreeWidgetItem(ListViewBbq, QStringList{Q(p.Caption)});
    row->setCheckState(0, p.Checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Puts the present ticks into a copy. periods_ keeps the state it was filled with, and unticked
// periods stay in the result with Checked false.
std::vector<TServerPeriod> TFormLoadData::Periods() const {
  std::vector<TServerPeriod> periods = periods_;
  for (int i = 0; i < ListViewBbq->topLevelItemCount() && i < static_cast<int>(periods.size()); ++i)
    periods[i].Checked = ListViewBbq->topLevelItem(i)->checkState(0) == Qt::Checked;
  return periods;
}

TServerLoadValues TFormLoadData::ServerValues() const {
  TServerLoadValues v;
  v.Url = S(Server_Combo_URL->currentText());
  v.Ssl = ServerURL_Check_SSL->isChecked();
  v.UserId = S(edtUserid->text());
  v.Password = S(edtpassword->text());
  v.SavePassword = Login_Check_SavePass->isChecked();
  v.DownDefault = Bbh_Radio_DownDefault->isChecked();
  v.DownCustom = Bbh_Radio_DownCustom->isChecked();
  v.DownSelf = Bbh_Check_Self->isChecked();
  v.DownChildren = Bbh_Check_Children->isChecked();
  v.DownTime = Bbh_Check_Time->isChecked();
  v.TimeDate = DayOf(Bbh_Date->date());
  // The time becomes a fraction of a day: 18:00 is 64800000 ms, divided by 86400000 gives 0.75.
  v.TimeTime = Bbh_Time->time().msecsSinceStartOfDay() / 86400000.0;
  v.SelectedBbh = S(Bbh_Memo_Custom->toPlainText());
  v.Filter = S(edtbbhExp->text());
  return v;
}

// Stores the chosen way, then fills the first page of that way from the stored values before
// showing it. Passing the way page again therefore overwrites what was typed on that page.
void TFormLoadData::WayNext() {
  int way = -1;
  QRadioButton *buttons[] = {way_Radio_File, way_Radio_FTP, way_Radio_EMail, way_Radio_Sombrin};
  // A button must be both checked and enabled to count. The index found is the TLoadWay value, so
  // the array order must match the enum.
  for (int i = 0; i < 4; ++i)
    if (buttons[i]->isChecked() && buttons[i]->isEnabled())
      way = i;
  core_->ChooseWay(way);
  switch (way) {
  case lwFolder:
    FilePath_Edit->setText(Q(core_->DefaultFolder()));
    ShowPage("filepath");
    break;
  case lwFtp:
    // The null stands for the delete box: FTP has it on the folder page, where it is filled after
    // connecting.
    PutConnection(core_->LoadFtpValues(), {FTP_AddrEdit, FTP_PortEdit, FTP_UserEdit, FTP_MaskEdit},
                  FTP_SavePwd, nullptr);
    ShowPage("ftp");
    break;
  case lwMail:
    PutConnection(core_->LoadPop3Values(),
                  {Email_Edit_Host, Email_Edit_Port, Email_Edit_User, Email_Edit_Pass},
                  Email_Check_SavePass, Email_Check_DeleteData);
    ShowPage("email");
    break;
  // Handles the server way, which has its own core. Inputs of several later pages are filled here
  // too, so login and unit choice are ready before they are shown.
  default: {
    const TServerLoadValues v = server_->Prepare();
    Server_Combo_URL->clear();
    for (const std::string &url : server_->History())
      Server_Combo_URL->addItem(Q(url));
    Server_Combo_URL->setEditText(Q(v.Url));
    // Without a stored address the newest step is to offer the first history entry instead of an
    // empty field.
    if (v.Url.empty() && Server_Combo_URL->count() > 0)
      Server_Combo_URL->setCurrentIndex(0);
    ServerURL_Check_SSL->setChecked(v.Ssl);
    edtUserid->setText(Q(v.UserId));
    edtpassword->setText(Q(v.Password));
    Login_Check_SavePass->setChecked(v.SavePassword);
    Bbh_Radio_DownDefault->setChecked(v.DownDefault);
    Bbh_Radio_DownCustom->setChecked(v.DownCustom);
    Bbh_Check_Self->setChecked(v.DownSelf);
    Bbh_Check_Children->setChecked(v.DownChildren);
    Bbh_Check_Time->setChecked(v.DownTime);
    // Zero means no stored value, so the picker keeps what it shows, at first today's date.
    if (v.TimeDate != 0)
      Bbh_Date->setDate(DateOf(v.TimeDate));
    // Reverses the fraction made in ServerValues: 0.75 times 86400000 is 64800000 ms, which is
    // 18:00.
    if (v.TimeTime != 0)
      Bbh_Time->setTime(QTime::fromMSecsSinceStartOfDay(static_cast<int>(v.TimeTime * 86400000)));
    Bbh_Memo_Custom->setPlainText(Q(v.SelectedBbh));
    ShowPage("ServerURL");
    break;
  }
  }
}

// Reads the details back from the progress memo for the log. Empty lines are dropped, so blank
// separators on screen do not reach the file.
std::vector<std::string> TFormLoadData::ShownDetails() const {
  std::vector<std::string> lines;
  for (const QString &line : progress_->Memo1->toPlainText().split('\n'))
    if (!line.isEmpty())
      lines.push_back(S(line));
  return lines;
}

// Runs a load on the progress page and returns when it is over, so callers may capture locals by
// reference. It handles rtl::Exception itself: a cancelled run closes the dialog, other errors are
// shown and leave the finish button usable. writeLog is false for the server way.
void TFormLoadData::StartRun(const std::function<void()> &run, bool writeLog) {
  host_.ReleaseTasks();
  ShowPage("progress");
  Btn_Progress_Complete->setEnabled(false);
  Btn_Cancel->setEnabled(true);
  // Clears the flag a former Cancel may have left, which would otherwise stop this run at once.
  progress_->Cancelled = false;
  // While this is set, CancelClicked asks first and then breaks the connection instead of just
  // closing.
  running_ = true;
  try {
    run();
    running_ = false;
    if (writeLog) {
      // Reached only when the run returned normally. An exception skips both the log and the
      // button that opens it.
      core_->WriteLog(progress_->MainProgress(), [this] { return ShownDetails(); });
      BtnShowLog->show();
    }
    Btn_Progress_Complete->setEnabled(true);
    Btn_Cancel->setEnabled(false);
    if (!core_->NotLoadedNote.empty())
      context_.inform(core_->NotLoadedNote);
  } catch (const rtl::Exception &e) {
    running_ = false;
    Btn_Progress_Complete->setEnabled(true);
    // An empty message and "cancel" are the signs of a stop the user wanted, so the dialog closes
    // without a message.
    if (e.Message.empty() || gbk::SameText(e.Message, "cancel")) {
      reject();
      return;
    }
    context_.inform(e.Message);
  }
}

// Runs a listing that can be cancelled and shows its result on the package page. The items are
// collected first and the page is filled after success, so a broken listing leaves no partial list
// behind.
void TFormLoadData::ListPackages(const std::function<std::vector<TPackageItem>()> &list) {
  running_ = true;
  std::vector<TPackageItem> items;
  try {
    items = list();
  } catch (const rtl::Exception &e) {
    running_ = false;
    // An empty folder is an ordinary outcome: it goes back to Next, which shows the text and keeps
    // the wizard open. The match is on the exact text, so changing that message where it is raised
    // would turn this case into the end of the wizard.
    if (e.Message == "指定的目录下没有数据包!")
      throw;
    // A listing or scan that broke off ends the wizard.
    if (core_->Way() == lwMail)
      core_->Pop3().Abort();
    if (!e.Message.empty() && !gbk::SameText(e.Message, "cancel"))
      context_.inform(e.Message);
    reject();
    return;
  }
  running_ = false;
  FillPackages(items);
  ShowPage("selectdata");
}

// Carries out the step of the current page. Calls that can fail mostly come before ShowPage, so an
// exception leaves the user on the page whose input caused it, and the catch at the end shows the
// message.
void TFormLoadData::Next() {
  const std::string page = Page();
  try {
    if (page == "way") {
      WayNext();
    } else if (page == "filepath") {
      // ListFolder may change this variable, which is why the edit is written again after the
      // call.
      std::string folder = S(FilePath_Edit->text());
      try {
        FillPackages(core_->ListFolder(folder));
      } catch (const rtl::Exception &) {
        // Focus is set before the rethrow, so the user is back in the path field once the message
        // box closes.
        FilePath_Edit->setFocus();
        throw;
      }
      FilePath_Edit->setText(Q(folder));
      // In a dataset import the files are fixed by the caller, so going back to the folder page is
      // blocked.
      PrevButton("selectdata")->setEnabled(!core_->DatasetImport);
      ShowPage("selectdata");
    } else if (page == "ftp") {
      const TConnectionValues v = TakeConnection(
          {FTP_AddrEdit, FTP_PortEdit, FTP_UserEdit, FTP_MaskEdit}, FTP_SavePwd, nullptr);
      core_->ConnectFtp(v);
      FtpPath_DirEdit->setText(Q(core_->FtpDir()));
      FtpPath_Check_SubDir->setChecked(core_->FtpSubDirs());
      FtpPath_Check_Delete->setChecked(core_->FtpDelete());
      ShowPage("ftppath");
    } else if (page == "ftppath") {
      // Clears a stop request left by an earlier Cancel, or the new listing would end at its first
      // poll.
      listingStop_ = false;
      ListPackages([this] {
        return core_->ListFtp(S(FtpPath_DirEdit->text()), FtpPath_Check_SubDir->isChecked(),
                              FtpPath_Check_Delete->isChecked(), [this] {
                                // The listing blocks the window's thread. Handling events here
                                // lets a click on Cancel run CancelClicked, which sets
                                // listingStop_ for the very next line to return.
                                QCoreApplication::processEvents();
                                return listingStop_;
                              });
      });
    } else if (page == "email") {
      const TConnectionValues v =
          TakeConnection({Email_Edit_Host, Email_Edit_Port, Email_Edit_User, Email_Edit_Pass},
                         Email_Check_SavePass, Email_Check_DeleteData);
      core_->ConnectPop3(v);
      // The scan reports to the main bar, so that page is shown during it; ListPackages then moves
      // on to the package list.
      ShowPage("progress");
      ListPackages([this] { return core_->ScanMailbox(progress_->MainProgress()); });
      // The same bar serves the later load, so the scan's position is cleared.
      progress_->MainProgress()->SetPosition(0, 0);
    } else if (page == "selectdata") {
      // Taken before the run starts, so the load works on a fixed copy of the selection.
      const std::vector<TPackageItem> checked = CheckedPackages();
      lib::IProgress *main = progress_->MainProgress();
      lib::IProgress *second = progress_->SecondProgress();
      switch (core_->Way()) {
      case lwFtp:
        StartRun([&] { core_->RunFtp(checked, FtpPath_Check_Delete->isChecked(), main, second); },
                 true);
        break;
      case lwMail:
        StartRun(
            [&] { core_->RunMail(checked, Email_Check_DeleteData->isChecked(), main, second); },
            true);
        break;
      default:
        StartRun([&] { core_->RunFolder(S(FilePath_Edit->text()), checked, main, second); }, true);
      }
      // StartRun has returned, so the run is over. After an error message StartRun leaves Cancel
      // enabled; this turns it off, and the finish button is the way out.
      Btn_Cancel->setEnabled(false);
    } else if (page == "ServerURL") {
      server_->UrlNext(S(Server_Combo_URL->currentText()), ServerURL_Check_SSL->isChecked());
      ShowPage("Login");
    } else if (page == "Login") {
      const TServerLogin login = server_->LoginNext(S(edtUserid->text()), S(edtpassword->text()),
                                                    Login_Check_SavePass->isChecked());
      // Kept because the unit page passes UnitNext a row index into this vector; the rows below
      // are added in the same order.
      units_ = login.Units;
      selectbbh_ListView_bbh->clear();
      for (const TServerUnit &u : units_)
        new QTreeWidgetItem(selectbbh_ListView_bbh,
                            QStringList{Q(u.Code), Q(u.Name), Q(u.TypeText), Q(u.Parent)});
      // Preselects the first unit, so Next on the unit page has a current row to work with.
      if (!units_.empty())
        selectbbh_ListView_bbh->setCurrentItem(selectbbh_ListView_bbh->topLevelItem(0));
      // The unit page is passed over when there are no units or the core says to skip it; the
      // login then already carries the periods.
      if (!units_.empty() && !login.SkipUnits) {
        ShowPage("selectbbh");
      } else {
        FillPeriods(login.Periods);
        ShowPage("selectbbq");
      }
    } else if (page == "selectbbh") {
      FillPeriods(server_->UnitNext(units_, selectbbh_ListView_bbh->indexOfTopLevelItem(
                                                selectbbh_ListView_bbh->currentItem())));
      ShowPage("selectbbq");
    } else if (page == "selectbbq" || page == "bbh") {
      const std::vector<TServerPeriod> periods = Periods();
      // A true result asks for the unit page before loading. On "bbh" the call is skipped, and the
      // run starts from either page with the values gathered below.
      if (page == "selectbbq" && server_->PeriodsNext(periods)) {
        ShowPage("bbh");
        return;
      }
      const TServerLoadValues values = ServerValues();
      if (page == "bbh") {
        try {
          server_->CheckUnitChoice(values);
        } catch (const rtl::Exception &) {
          (values.DownCustom && rtl::Trim(values.SelectedBbh).empty()
               ? static_cast<QWidget *>(Bbh_Memo_Custom)
               : edtbbhExp)
              ->setFocus();
          throw;
        }
      }
      // The run takes the password from the core, not from the login step, so the present text of
      // the field is handed over first.
      server_->Password = S(edtpassword->text());
      StartRun(
          [&] {
            server_->Run(periods, values, progress_->MainProgress(), progress_->SecondProgress());
          },
          false);
      // StartRun does not pass rtl::Exception on, so the unit choice is stored after a failed or
      // cancelled run as well.
      if (page == "bbh")
        server_->StoreUnitChoice(values);
    }
  } catch (const rtl::Exception &e) {
    if (e.Message.empty() || gbk::SameText(e.Message, "cancel")) {
      reject();
      return;
    }
    Inform(e.Message);
  }
}

// Has two paths. With nothing running it closes at once; during a run or listing it asks first,
// then sets the stop flags and breaks the connection in use, so that a waiting call can end.
void TFormLoadData::CancelClicked() {
  if (!running_) {
    if (Page() == "ftppath")
      listingStop_ = true;
    if (Page() == "email")
      core_->Pop3().Abort();
    reject();
    return;
  }
  if (!context_.ask("是否取消正在进行的操作？"))
    return;
  // Both flags are set because it is not known here which kind of work is running: loads watch the
  // progress widget, the FTP listing polls listingStop_.
  progress_->Cancelled = true;
  listingStop_ = true;
  switch (core_->Way()) {
  case lwFtp:
    core_->Ftp().Quit();
    break;
  case lwMail:
    core_->Pop3().Abort();
    break;
  case lwServer:
    // The dialog is closing anyway, so a failure to abort must not keep the lines below from
    // running.
    try {
      server_->Server().Abort();
    } catch (...) {
    }
    break;
  // The folder way has no connection to break and depends on the Cancelled flag.
  default:
    break;
  }
  if (context_.refresh)
    context_.refresh();
  // The click was handled inside the running work, whose calls are still on the stack and unwind
  // after this returns.
  reject();
}

void TFormLoadData::Complete() {
  accept();
}

// Skips the first two pages for given files. The import flag and files must be set before Next,
// because ListFolder uses them. The first Next leads from the way page to the folder page, the
// second lists the files; if that fails, the wizard stays on the folder page.
void TFormLoadData::StartImport(const std::vector<std::string> &files) {
  core_->DatasetImport = true;
  core_->ImportFiles = files;
  core_->Verb = "导入";
  setWindowTitle(Q("导入数据集"));
  way_Radio_File->setChecked(true);
  Next();
  if (Page() == "filepath")
    Next();
}

// Opens the wizard on the package list with one package ticked. Next shows its errors itself and
// does not throw them, so the page is checked after each step to see whether it succeeded.
void TFormLoadData::StartWithPackage(const std::string &package) {
  way_Radio_File->setChecked(true);
  Next();
  if (Page() != "filepath")
    return;
  FilePath_Edit->setText(Q(common::ExtractFilePath(package)));
  Next();
  if (Page() != "selectdata")
    return;
  const std::string name = common::ExtractFileName(package);
  // Compares file names without folder and case, so "A.PAT" ticks "a.pat". Other rows are
  // unticked; with no match nothing stays selected.
  for (int i = 0; i < lvwData->topLevelItemCount() && i < static_cast<int>(items_.size()); ++i)
    lvwData->topLevelItem(i)->setCheckState(
        0, gbk::SameText(common::ExtractFileName(items_[i].Caption), name) ? Qt::Checked
                                                                           : Qt::Unchecked);
}

void RunLoadDataWizard(TLoadDataContext context, QWidget *owner) {
  // Copied first, because the context is moved into the form below.
  const std::function<void()> refresh = context.refresh;
  const std::string package = context.package;
  {
    // The inner block destroys the form, with its cores and connections, before refresh runs.
    // Refresh is called after a cancelled wizard too, since packages may have been loaded by then.
    TFormLoadData form(std::move(context), owner);
    if (!package.empty())
      form.StartWithPackage(package);
    common::widgets::RunDialog(form);
  }
  if (refresh)
    refresh();
}

void RunImportDatasetWizard(TLoadDataContext context, const std::vector<std::string> &files,
                            QWidget *owner) {
  // The unit-list options are relaxed for the import and restored after.
  struct TSaved {
    taskmodel::TTask *task;
    std::uint8_t mode = 0;
    bool checkNames = false, ignoreInvisible = false;
    // Restoring in the destructor covers exceptions as well. The object lives until the function
    // ends, so the refresh call below still sees the relaxed options.
    ~TSaved() {
      if (!task)
        return;
      auto &o = task->Options().Option;
      o.RecieveUnExistUserMode = mode;
      o.CheckUserName = checkNames;
      o.IgnoreInvisibleRptData = ignoreInvisible;
    }
  } saved{context.task};
  if (context.task) {
    auto &o = context.task->Options().Option;
    // The old values must be saved before the assignments below, or the destructor would write the
    // relaxed ones back.
    saved.mode = o.RecieveUnExistUserMode;
    saved.checkNames = o.CheckUserName;
    saved.ignoreInvisible = o.IgnoreInvisibleRptData;
    o.RecieveUnExistUserMode = 2;
    o.CheckUserName = false;
    o.IgnoreInvisibleRptData = false;
  }
  const std::function<void()> refresh = context.refresh;
  {
    TFormLoadData form(std::move(context), owner);
    form.StartImport(files);
    common::widgets::RunDialog(form);
  }
  if (refresh)
    refresh();
}

} // namespace exchange::wizards
