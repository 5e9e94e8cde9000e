/*
 * Leads the user through publishing charts or reports: pick the documents, enter the server
 * settings, then let the server's own page take over in an embedded browser. The job object holds
 * the document list and does the publishing, while the form shows its rows and passes it the
 * settings. Next moves from the documents to the settings and then to the server's page, which
 * calls back through the host methods to publish, step back or close. The functions at the end
 * build a job from names, give it a conversion callback for its kind, and run the form as a
 * dialog.
 */
#include "reports/forms/publish_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/frm_wait.h"
#include "exchange/access/net_task.h"
#include "platform/chart/chart_view.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "reports/charts/chart_list.h"
#include "reports/export/report_html.h"
#include "reports/forms/chart_draw.h"
#include "runtime/commands/small_commands.h"
#include "runtime/session/missing_parts.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_report_seam.h"
#include "taskmodel/task/task_reports.h"

namespace reports {

namespace {

// One maker serves the whole program; while it is null, Next reports the browser as missing and
// stays on the settings page.
TPublishBrowserMaker publishBrowserMaker = nullptr;

QString PubText(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

// Label and pattern alternate between the bars. All files must stay the last pair, because the add
// button preselects filters.back().
constexpr const char *kAddFilter =
    "图象文件（*.jpg;*.jpeg）|*.jpg;*.jpeg|html文件（*.htm;*.html）|*.htm;*.html|word文档（*.doc;*."
    "rtf）|*.doc;*.rtf|Excel文档（*.xls;*.xlsx）|*.xls;*.xlsx|所有文件|*.*";

} // namespace

void SetPublishBrowserMaker(TPublishBrowserMaker maker) {
  publishBrowserMaker = maker;
}

// The form owns the job but only borrows settings, which must outlive it when not null.
TPublishDocumentForm::TPublishDocumentForm(std::unique_ptr<TPublishDocument> job,
                                           common::TStringMap *settings, QWidget *owner)
    : QDialog(owner), job_(std::move(job)), settings_(settings) {
  setWindowTitle(PubText("发布文档"));
  auto *layout = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  // Page 1: the documents.
  auto *docs = new QWidget(pages_);
  auto *docsLayout = new QVBoxLayout(docs);
  auto *head1 =
      new QLabel(PubText("<b>文档名和类型的显示</b><br>请您确定待发布文档的名称和类型"), docs);
  docsLayout->addWidget(head1);
  docsLayout->addWidget(new QLabel(PubText("待发布的文档如下："), docs));
  list_ = new QTreeWidget(docs);
  list_->setHeaderLabels({PubText("文档"), PubText("类型")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setColumnWidth(0, 300);
  docsLayout->addWidget(list_, 1);
  auto *docButtons = new QHBoxLayout;
  auto *add = new QPushButton(PubText("添加文档(&A)"), docs);
  auto *remove = new QPushButton(PubText("删除文档(&D)"), docs);
  docButtons->addWidget(add);
  docButtons->addWidget(remove);
  docButtons->addStretch();
  docsLayout->addLayout(docButtons);
  // The stack counts from 0, so this page is index 0, the settings 1 and the server's page 2.
  // ShowPage and Next rely on these numbers, which follow from the order of the addWidget calls.
  pages_->addWidget(docs);

  // Page 2: the server.
  auto *server = new QWidget(pages_);
  auto *serverLayout = new QVBoxLayout(server);
  serverLayout->addWidget(new QLabel(PubText("<b>参数设置</b><br>报表服务器的参数设置。"), server));
  auto *form = new QFormLayout;
  url_ = new QComboBox(server);
  url_->setEditable(true);
  url_->setMinimumWidth(320);
  user_ = new QLineEdit(server);
  password_ = new QLineEdit(server);
  password_->setEchoMode(QLineEdit::Password);
  form->addRow(PubText(" URL地址："), url_);
  form->addRow(PubText("用户名："), user_);
  form->addRow(PubText("密  码："), password_);
  serverLayout->addLayout(form);
  remember_ = new QCheckBox(PubText("记住密码"), server);
  remember_->setChecked(true);
  ssl_ = new QCheckBox(PubText("使用SSL安全连接"), server);
  serverLayout->addWidget(remember_);
  serverLayout->addWidget(ssl_);
  serverLayout->addStretch();
  pages_->addWidget(server);

  // Page 3: the server's page; the browser is made when first needed.
  pages_->addWidget(new QWidget(pages_));

  // The buttons share one widget so that ShowPage can hide them together.
  banner_ = new QWidget(this);
  auto *buttons = new QHBoxLayout(banner_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch();
  back_ = new QPushButton(PubText("< 上一步(&B)"), banner_);
  next_ = new QPushButton(PubText("下一步(&N) >"), banner_);
  next_->setDefault(true);
  auto *cancel = new QPushButton(PubText("取消(&C)"), banner_);
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel);
  layout->addWidget(banner_);

  connect(add, &QPushButton::clicked, this, [this] {
    // The count rises on each click, even if the dialog is then cancelled: the first opening
    // passes an empty title, and later ones the text.
    QFileDialog dialog(this, addedTimes_++ > 0 ? PubText("请选择要发布的文档") : QString());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList filters = controls::FileDialogFilters(kAddFilter);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.back());
    if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
      return;
    std::vector<std::string> paths;
    for (const QString &file : dialog.selectedFiles())
      paths.push_back(fs::FromNative(file.toStdString()));
    AddDocuments(paths);
  });
  connect(remove, &QPushButton::clicked, this, &TPublishDocumentForm::RemoveSelected);
  connect(back_, &QPushButton::clicked, this, &TPublishDocumentForm::Back);
  connect(next_, &QPushButton::clicked, this, &TPublishDocumentForm::Next);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(560, 400);
  // The progress panel floats over the pages while documents convert and
  // go out.
  progressPage_ = new controls::TWaitPage(this);
  progressPage_->setObjectName("TVCLProgress");
  progressPage_->setGeometry(18, 15, 520, 300);
  progressPage_->hide();
  FillList();
  ShowPage(0);
}

TPublishDocumentForm::~TPublishDocumentForm() = default;

int TPublishDocumentForm::Page() const {
  return pages_->currentIndex();
}

void TPublishDocumentForm::ShowPage(int page) {
  pages_->setCurrentIndex(page);
  back_->setEnabled(page == 1);
  // The server's page has buttons of its own.
  banner_->setVisible(page != 2);
}

void TPublishDocumentForm::FillList() {
  list_->clear();
  for (const TPublishRow &row : job_->Rows())
    new QTreeWidgetItem(list_, {PubText(row.Caption), PubText(row.Type)});
}

void TPublishDocumentForm::AddDocuments(const std::vector<std::string> &paths) {
  job_->AddDocuments(paths);
  FillList();
}

void TPublishDocumentForm::RemoveSelected() {
  // The list is filled in the job's order, so an item's index is the job's row number. The indexes
  // are collected first and handed over in one call, before FillList rebuilds the items.
  std::vector<int> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected())
      rows.push_back(i);
  job_->RemoveRows(rows);
  FillList();
}

TPublishSettings TPublishDocumentForm::Settings() const {
  TPublishSettings s;
  s.Url = gbk::FromQString(url_->currentText());
  // Only the user name is trimmed; the address and password go on as typed.
  s.User = rtl::Trim(gbk::FromQString(user_->text()));
  s.Password = gbk::FromQString(password_->text());
  s.SavePassword = remember_->isChecked();
  s.Ssl = ssl_->isChecked();
  return s;
}

void TPublishDocumentForm::Next() {
  if (Page() == 0) {
    if (job_->Empty()) {
      controls::ShowError("没有可发布的文档，请按\"添加按钮\"添加文档，或按\"取消\"按钮，退出！",
                          this);
      return;
    }
    // Loaded each time the documents page is left, so settings edited and then abandoned with Back
    // are replaced by the stored ones.
    const TPublishSettings s = LoadPublishSettings(settings_);
    url_->clear();
    for (const std::string &url : PublishUrlHistory())
      url_->addItem(PubText(url));
    // Set after the history is added, because the first item added to an empty box becomes its
    // text. A stored address wins; with none stored and a history of A, B the box shows A, and
    // with no history it stays blank.
    url_->setEditText(
        PubText(s.Url.empty() && url_->count() > 0 ? gbk::FromQString(url_->itemText(0)) : s.Url));
    user_->setText(PubText(s.User));
    password_->setText(PubText(s.Password));
    remember_->setChecked(s.SavePassword);
    ssl_->setChecked(s.Ssl);
    ShowPage(1);
    return;
  }
  if (Page() != 1)
    return;
  const TPublishSettings s = Settings();
  if (rtl::Trim(s.Url).empty()) {
    controls::ShowInfo("服务器的 URL 地址不能为空！", this);
    url_->setFocus();
    return;
  }
  try {
    // Saved before the browser is tried, so the settings are kept even when no browser can be
    // made. A failed save leaves the user on this page.
    SavePublishSettings(settings_, s);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
    return;
  }
  // The browser is made once and kept; coming here again after StepPrev only navigates it.
  if (!browser_) {
    if (!publishBrowserMaker) {
      controls::ShowInfo(runtime::MissingPartText("发布文档", "浏览器"), this);
      return;
    }
    QWidget *page = pages_->widget(2);
    std::string fault;
    // The form passes itself as the host, so the page's calls arrive at the methods below.
    browser_ = publishBrowserMaker(*this, page, fault);
    if (!browser_) {
      // The server's page still works in the desktop's browser, logged in
      // there by the clerk: the address goes without the name and password.
      const std::string server = PublishServerBase(s);
      // The notice appears only when the user agreed and opening failed; answering no ends
      // quietly. In each case the wizard stays on the settings page.
      if (controls::AskYesNo(fault + "\n\n要在桌面的浏览器中打开服务器的页面吗？", this) &&
          !runtime::OpenOnDesktop(server, false))
        controls::ShowInfo("没有找到可以打开该页的浏览器，请在浏览器中打开 " + server + "。", this);
      return;
    }
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(browser_);
  }
  viewer_ = PublishViewerUrl(s);
  browser_->Navigate(QString::fromUtf8(gbk::ToUtf8(viewer_)));
  ShowPage(2);
}

void TPublishDocumentForm::Back() {
  if (Page() == 1)
    ShowPage(0);
}

void TPublishDocumentForm::StepPrev() {
  // Unloads the server's page while the settings are edited, but keeps the browser for the next
  // visit.
  if (browser_)
    browser_->Navigate(QStringLiteral("about:blank"));
  ShowPage(1);
}

void TPublishDocumentForm::StepNext() {
  if (browser_)
    browser_->Stop();
  // Unlike Finish and Cancel, this closes within the page's own call, without the timer.
  job_->DeleteTempFiles();
  accept();
}

// Finish and Cancel both come here and both end as accepted, so the dialog's result does not tell
// them apart; RunPublishWizard does not read it.
void TPublishDocumentForm::CloseLater() {
  // The page's call returns before the window goes.
  QTimer::singleShot(10, this, [this] {
    job_->DeleteTempFiles();
    accept();
  });
}

void TPublishDocumentForm::Finish() {
  CloseLater();
}

void TPublishDocumentForm::Cancel() {
  CloseLater();
}

std::string TPublishDocumentForm::PublishDocS(const std::string &, const std::string &,
                                              const std::string &url) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string failure;
  progressPage_->show();
  progressPage_->raise();
  // Exceptions become text here, so the panel is hidden and the cursor restored after a failure
  // too, and the page gets the reason as its answer.
  try {
    controls::TFrmWait progress(progressPage_);
    progress.SetCancelButton(false, {});
    job_->PublishDocs(Settings(), url, &progress);
  } catch (const rtl::Exception &e) {
    // An exception without a message still needs a text, since an empty answer means success.
    failure = e.Message.empty() ? std::string("发布失败!") : e.Message;
  } catch (const std::exception &e) {
    failure = e.what();
  }
  progressPage_->hide();
  QApplication::restoreOverrideCursor();
  if (!failure.empty())
    controls::ShowError(failure, this);
  return failure;
}

void TPublishDocumentForm::done(int result) {
  // Accepting and rejecting both pass through here, so loading stops either way; the browser is
  // null if the server's page was never reached.
  if (browser_)
    browser_->Stop();
  QDialog::done(result);
}

bool ChartToJpegFile(taskmodel::TTask &task, const std::string &name, const std::string &path,
                     IChartRows *rows) {
  const TChatInfo *definition = TaskCharts(task).Find(name);
  // Names compare exactly here: the job lists the manager's own names.
  if (!definition || definition->Name != name)
    return false;
  chart::TChartView view;
  view.resize(900, 700);
  chart::TChart drawn;
  DrawChart(task, drawn, *definition, rows);
  view.Show(drawn);
  // A failed save throws, which keeps it apart from the false returned for a chart without a
  // definition.
  if (!view.SaveJpeg(QString::fromStdString(fs::ToNative(path))))
    throw rtl::Exception("统计图" + name + "转换失败!");
  return true;
}

namespace {

void RunPublishWizard(taskmodel::TTask &task, std::unique_ptr<TPublishDocument> job,
                      QWidget *owner) {
  TPublishDocumentForm form(std::move(job), &task.TaskUseInfo(), owner);
  common::widgets::RunDialog(form);
}

} // namespace

void PublishCharts(taskmodel::TTask &task, const std::vector<std::string> &charts, IChartRows *rows,
                   QWidget *owner) {
  std::vector<TPublishObject> objects;
  for (const std::string &name : charts)
    objects.push_back({name, name});
  auto job = std::make_unique<TPublishDocument>(TPublishDocument::Charts, std::move(objects));
  // The callback holds task by reference and rows as a plain pointer. Both stay valid because
  // RunPublishWizard destroys the job together with the form before it returns.
  job->ConvertChart = [&task, rows](const TPublishObject &chart, const std::string &path) {
    return ChartToJpegFile(task, chart.Name, path, rows);
  };
  RunPublishWizard(task, std::move(job), owner);
}

void PublishReports(taskmodel::TTask &task, const std::vector<std::string> &reports,
                    QWidget *owner) {
  std::vector<TPublishObject> objects;
  for (const std::string &name : reports) {
    const taskmodel::TTaskReport *report = task.Reports().ReportByName(name);
    // The shown name is the alias, then the caption, then the name itself: a report R1 with no
    // alias and the caption Sales is listed as Sales, and with neither as R1. A name the task does
    // not know is also listed as it stands.
    std::string display = report ? report->Alias() : std::string();
    if (display.empty() && report)
      display = report->Caption();
    objects.push_back({name, display.empty() ? name : display});
  }
  auto job = std::make_unique<TPublishDocument>(TPublishDocument::Reports, std::move(objects));
  job->ConvertReport = [&task](const TPublishObject &report, const std::string &path) {
    // Looked up when the document is converted, not when the list is built, so a report that
    // cannot be found by then raises an exception.
    exchange::IRpReport *page = exchange::TaskAccessOf(task).GetReportByName(report.Name);
    if (!page)
      throw rtl::Exception("报表" + report.Name + "不存在!");
    ExportReportHtml(*page, path);
  };
  RunPublishWizard(task, std::move(job), owner);
}

} // namespace reports
