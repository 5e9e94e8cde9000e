/*
 * Builds two step-by-step windows over the analysis tables of a task: one writes chosen tables to
 * a package file, the other reads a package and loads chosen tables into the task. Each keeps its
 * pages in a QStackedWidget, and Next checks the current page before moving on, so the page
 * indexes it tests must match the order of the ApkPage calls in the constructor. Both fill a tree
 * through FillApkTree and read the choice back through CheckedApkNames. The last page runs the
 * work inside the click through RunApkWork, which turns a raised message into a shown one. Text is
 * held as GBK std::string and converted where it meets Qt.
 */
#include "reports/forms/packages/apk_wizards.h"

#include <functional>
#include <initializer_list>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/system/system_info.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/frm_wait.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace reports {

namespace {

// Literals and model texts alike pass through here, so the narrow literals in these windows must
// be GBK too.
QString ApkQ(const std::string &text) {
  return gbk::ToQString(text);
}

// Group nodes on top, table nodes below, every node checked.
void FillApkTree(QTreeWidget &tree, const std::vector<TApkTreeTable> &tables) {
  tree.clear();
  for (const TApkTreeTable &table : tables) {
    QTreeWidgetItem *group = nullptr;
    // A group is found by its caption, so tables of one group meet under one node even when they
    // are not neighbours in the list; groups stand in the order of their first table.
    for (int i = 0; i < tree.topLevelItemCount() && !group; ++i)
      if (tree.topLevelItem(i)->text(0) == ApkQ(table.Group))
        group = tree.topLevelItem(i);
    if (!group) {
      group = new QTreeWidgetItem(&tree, QStringList{ApkQ(table.Group)});
      // With the auto-tristate flag Qt passes a check on the group down to its tables and derives
      // the group's state from theirs. SetApkTreeChecks relies on this.
      group->setFlags(group->flags() | Qt::ItemIsAutoTristate | Qt::ItemIsUserCheckable);
      group->setCheckState(0, Qt::Checked);
    }
    auto *item = new QTreeWidgetItem(
        group, QStringList{ApkQ(table.Alias.empty() ? table.Name : table.Alias)});
    // The shown text may be the alias, so the real name is kept in the item's data;
    // CheckedApkNames returns that and not the caption.
    item->setData(0, Qt::UserRole, ApkQ(table.Name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
  }
  tree.expandAll();
}

// Only table nodes are read. A partly checked group therefore gives just its checked tables, and
// the names come in tree order, group by group.
std::vector<std::string> CheckedApkNames(const QTreeWidget &tree) {
  std::vector<std::string> names;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    for (int j = 0; j < tree.topLevelItem(i)->childCount(); ++j)
      if (tree.topLevelItem(i)->child(j)->checkState(0) == Qt::Checked)
        names.push_back(
            gbk::FromQString(tree.topLevelItem(i)->child(j)->data(0, Qt::UserRole).toString()));
  return names;
}

void SetApkTreeChecks(QTreeWidget &tree, Qt::CheckState state) {
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    tree.topLevelItem(i)->setCheckState(0, state);
}

// Two names "A" and "B" give "A,B"; an empty list gives an empty string.
std::string JoinApkNames(const std::vector<std::string> &names) {
  std::string joined;
  for (const std::string &name : names)
    joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

// Appends a page and hands its layout back through the reference, so the caller's one layout
// variable always points at the page made last. Widgets the callers create under the stack move to
// the page once its layout takes them in.
QWidget *ApkPage(QStackedWidget *pages, const char *objectName, const char *title,
                 QVBoxLayout *&layout) {
  auto *page = new QWidget(pages);
  page->setObjectName(QLatin1String(objectName));
  layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(ApkQ(title), page));
  pages->addWidget(page);
  return page;
}

// The frame both wizards share: caption, pages, and a row of buttons below.
QStackedWidget *ApkWizardFrame(QDialog &dialog, const char *objectName, const char *caption) {
  dialog.setObjectName(QLatin1String(objectName));
  dialog.setWindowTitle(ApkQ(caption));
  dialog.resize(520, 400);
  auto *layout = new QVBoxLayout(&dialog);
  auto *pages = new QStackedWidget(&dialog);
  layout->addWidget(pages);
  return pages;
}

void AddApkButtons(QDialog &dialog, std::initializer_list<QPushButton *> buttons) {
  auto *row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton *button : buttons)
    row->addWidget(button);
  // The cast holds because ApkWizardFrame gave the dialog a QVBoxLayout; call that first.
  static_cast<QVBoxLayout *>(dialog.layout())->addLayout(row);
}

// Runs the work of a progress page: "完成" and "取消(&C)" are off meanwhile
// (the page's stop button asks and stops), "完成" is on afterwards. The
// message of a failure, shown; empty on success or a stop.
std::string RunApkWork(QDialog &dialog, QPushButton *finish, QPushButton *cancel,
                       controls::TWaitPage *page,
                       const std::function<void(controls::TFrmWait &)> &work) {
  finish->setEnabled(false);
  cancel->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string failure;
  // The progress object lives only inside the try block, so it is gone before a message is shown.
  // The cancel exception is caught first and leaves the failure text empty, which is how a stop
  // stays silent.
  try {
    controls::TFrmWait progress(page);
    progress.SetCancelButton(true, {});
    work(progress);
  } catch (const rtl::ECancelException &) {
  } catch (const rtl::Exception &e) {
    failure = e.Message;
  }
  QApplication::restoreOverrideCursor();
  // Finish comes on after a failure or a stop as well, while cancel stays off. An accepted dialog
  // therefore does not by itself prove that the work succeeded.
  finish->setEnabled(true);
  if (!failure.empty())
    controls::ShowError(failure, &dialog);
  return failure;
}

} // namespace

std::string ApkKindCaption(int kind) {
  return taskmodel::ReportKindCaption(kind);
}

std::string ApkDescription(const TAPkHeader &header, const std::vector<TApkrpfInfor> &tables) {
  std::string text =
      "由" + header.RegName + "(" + header.RegId + ")" + header.TimeStamp + "发布\r\n";
  text += "包含" + std::to_string(tables.size()) + "张分析表";
  if (!tables.empty()) {
    text += "\r\n其中：";
    // Kinds are collected in the order in which they first occur in the package, and that is the
    // order of the lines below.
    std::vector<int> kinds;
    for (const TApkrpfInfor &table : tables)
      if (std::find(kinds.begin(), kinds.end(), table.Kind) == kinds.end())
        kinds.push_back(table.Kind);
    for (int kind : kinds) {
      const std::string head =
          ApkKindCaption(kind) + "(" +
          std::to_string(std::count_if(tables.begin(), tables.end(),
                                       [kind](const TApkrpfInfor &t) { return t.Kind == kind; })) +
          "):";
      // The indent of continuation lines is the byte length of the head. In GBK a Chinese
      // character takes two bytes and about two columns, so the names line up in a fixed-pitch
      // view.
      std::string line = head;
      int n = 0;
      for (const TApkrpfInfor &table : tables) {
        if (table.Kind != kind)
          continue;
        // The break comes before the sixth, eleventh and later fifth names: with 7 tables of a
        // kind, n = 5 starts the second line, which holds two names.
        if (n > 0 && n % 5 == 0)
          line += "\r\n" + std::string(head.size(), ' ');
        line += table.Name + ",";
        ++n;
      }
      // Each name was added with a comma after it; this takes off the last one.
      while (!line.empty() && (line.back() == ' ' || line.back() == ','))
        line.pop_back();
      text += "\r\n" + line;
    }
  }
  return text + "\r\n\r\n说明：\r\n" + header.Note;
}

std::string ApkSelectProblem(int tables, int checked) {
  // The empty task is tested first, because then nothing can be checked either and the request to
  // choose a table would mislead.
  if (tables == 0)
    return "当前任务中没有可发布的分析表！";
  return checked == 0 ? "请选择待发布的分析表！" : std::string();
}

std::string ApkTargetProblem(const std::string &folder, const std::string &name) {
  if (folder.empty() || !fs::DirectoryExists(folder))
    return "请选择保存路径！";
  // A name of blanks counts as missing, in line with the trimming in ApkTargetPath.
  return rtl::Trim(name).empty() ? "请输入文件名！" : std::string();
}

std::string ApkTargetPath(const std::string &folder, const std::string &name) {
  // The extension is replaced and not appended, so "x" and "x.apk" both give "x.APK". Next uses
  // this path for the overwrite question and Publish for the writing, so both mean the same file.
  return common::IncludeTrailingBackslash(folder) + common::ChangeFileExt(rtl::Trim(name), ".APK");
}

std::vector<TApkTreeTable> PublishableApkTables(taskmodel::TTask &task) {
  std::vector<TApkTreeTable> tables;
  const taskmodel::TReportInfos &index = task.Reports().ReportIndex();
  for (int i = 0; i < index.Count(); ++i) {
    const taskmodel::TReportInfo &info = index.Item(i);
    // Tables without a group get the general analysis caption, so the tree has no nameless group
    // node. Next of the loading window does the same for package tables.
    if (info.IsStatKind() && !info.IsDynamic())
      tables.push_back(
          {info.Group.empty() ? std::string(taskmodel::AnalysisGroupCaption) : info.Group,
           info.Name, info.Alias, info.Caption, info.Kind});
  }
  return tables;
}

TfrmPublishAPK::TfrmPublishAPK(taskmodel::TTask &task, QWidget *parent)
    : QDialog(parent), task_(task) {
  pages_ = ApkWizardFrame(*this, "TfrmPublishAPK", "发布分析表");

  QVBoxLayout *page = nullptr;
  // The pages get the indexes 0 (tables), 1 (note), 2 (target) and 3 (progress); Next and Back
  // compare with these numbers, so a page added or moved here must be changed there too.
  ApkPage(pages_, "pg_SelectRpf", "请选择要发布的分析表：", page);
  tree_ = new QTreeWidget(pages_);
  tree_->setHeaderHidden(true);
  page->addWidget(tree_);
  auto *checks = new QHBoxLayout;
  auto *all = new QPushButton(ApkQ("全选"), pages_);
  auto *none = new QPushButton(ApkQ("全不选"), pages_);
  checks->addWidget(all);
  checks->addWidget(none);
  checks->addStretch();
  page->addLayout(checks);
  connect(all, &QPushButton::clicked, this, [this] { SetApkTreeChecks(*tree_, Qt::Checked); });
  connect(none, &QPushButton::clicked, this, [this] { SetApkTreeChecks(*tree_, Qt::Unchecked); });

  ApkPage(pages_, "pg_Note", "请填写发布分析表的说明(可不填)：", page);
  note_ = new QPlainTextEdit(pages_);
  page->addWidget(note_);

  ApkPage(pages_, "pg_sltdir", "请选择文件的保存路径并命名：", page);
  auto *where = new QHBoxLayout;
  folder_ = new QLineEdit(pages_);
  auto *up = new QToolButton(pages_);
  up->setText(QStringLiteral(".."));
  up->setToolTip(ApkQ("上一级目录"));
  where->addWidget(folder_);
  where->addWidget(up);
  page->addLayout(where);
  files_ = new QListWidget(pages_);
  page->addWidget(files_);
  auto *nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(ApkQ("文件名:"), pages_));
  name_ = new QLineEdit(ApkQ(task.TaskCaption), pages_);
  nameRow->addWidget(name_);
  page->addLayout(nameRow);
  const std::string desktop = common::system::GetDesktopDirNoSlash();
  connect(up, &QToolButton::clicked, this, [this] {
    // The trailing backslash has to go first, or the path extraction would return the same folder.
    // "C:\a\b" gives "C:\a\" and, stripped again, "C:\a"; an empty parent leaves the folder as it
    // is.
    const std::string folder = common::ExcludeTrailingBackslash(gbk::FromQString(folder_->text()));
    const std::string parent = common::ExtractFilePath(folder);
    if (!parent.empty())
      ShowFolder(common::ExcludeTrailingBackslash(parent));
  });
  // Fires on Enter or when the edit loses the focus, so a typed folder is listed without a button.
  connect(folder_, &QLineEdit::editingFinished, this,
          [this] { ShowFolder(gbk::FromQString(folder_->text())); });
  connect(files_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    // The extension is dropped here and put back by ApkTargetPath. Choosing an existing file this
    // way leads to the overwrite question in Next.
    name_->setText(ApkQ(common::ChangeFileExt(gbk::FromQString(item->text()), "")));
  });

  ApkPage(pages_, "pg_progress", "正在发布分析表，请稍等...", page);
  progress_ = new controls::TWaitPage(pages_);
  page->addWidget(progress_);
  done_ = new QLabel(pages_);
  page->addWidget(done_);

  back_ = new QPushButton(ApkQ("< 上一步(&B)"), this);
  next_ = new QPushButton(ApkQ("下一步(&N) >"), this);
  finish_ = new QPushButton(ApkQ("完成"), this);
  cancel_ = new QPushButton(ApkQ("取消(&C)"), this);
  AddApkButtons(*this, {back_, next_, finish_, cancel_});
  // RunApkWork is what turns this on, so the window cannot be accepted before a run.
  finish_->setEnabled(false);
  back_->setEnabled(false);
  connect(next_, &QPushButton::clicked, this, &TfrmPublishAPK::Next);
  connect(back_, &QPushButton::clicked, this, &TfrmPublishAPK::Back);
  connect(finish_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  std::vector<TApkTreeTable> tables = PublishableApkTables(task);
  FillApkTree(*tree_, tables);
  // Must come after folder_ and files_ exist, since ShowFolder writes to both.
  ShowFolder(desktop);
}

void TfrmPublishAPK::ShowFolder(const std::string &folder) {
  // The text is set even for a folder that does not exist; the list then stays empty and
  // ApkTargetProblem refuses the page later. Setting it from code does not raise editingFinished,
  // so the handler is not entered again.
  folder_->setText(ApkQ(folder));
  files_->clear();
  if (!fs::DirectoryExists(folder))
    return;
  // Qt needs the path in the native form, and the names it returns go back through FromNative
  // before they are shown.
  QDir dir(QString::fromStdString(fs::ToNative(folder)));
  for (const QString &file : dir.entryList(QDir::Files, QDir::Name))
    if (file.endsWith(QStringLiteral(".apk"), Qt::CaseInsensitive))
      files_->addItem(ApkQ(fs::FromNative(file.toStdString())));
}

std::vector<std::string> TfrmPublishAPK::CheckedNames() const {
  return CheckedApkNames(*tree_);
}

void TfrmPublishAPK::Back() {
  // Only pages 1 and 2 can go back; the progress page cannot be left this way.
  if (pages_->currentIndex() > 0 && pages_->currentIndex() < 3)
    pages_->setCurrentIndex(pages_->currentIndex() - 1);
  back_->setEnabled(pages_->currentIndex() > 0);
}

void TfrmPublishAPK::Next() {
  const int page = pages_->currentIndex();
  if (page == 0) {
    // Counts the table nodes and not the groups, so that an empty task can be told from one where
    // nothing is checked.
    int tables = 0;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
      tables += tree_->topLevelItem(i)->childCount();
    const std::string problem = ApkSelectProblem(tables, static_cast<int>(CheckedNames().size()));
    if (!problem.empty()) {
      controls::ShowWarning(problem, this);
      tree_->setFocus();
      return;
    }
  } else if (page == 2) {
    const std::string folder = gbk::FromQString(folder_->text());
    const std::string name = gbk::FromQString(name_->text());
    const std::string problem = ApkTargetProblem(folder, name);
    if (!problem.empty()) {
      controls::ShowWarning(problem, this);
      name_->setFocus();
      return;
    }
    const std::string path = ApkTargetPath(folder, name);
    // Answering no keeps the target page open with its input, so another name can be given.
    if (fs::FileExists(path) &&
        !controls::AskYesNo("文件：" + fs::ShownPath(path) + "\r\n已经存在，是否覆盖?", this))
      return;
    // The page is switched and the buttons are turned off before Publish, because it runs within
    // this call and reports on that page.
    pages_->setCurrentIndex(3);
    back_->setEnabled(false);
    next_->setEnabled(false);
    written_.clear();
    Publish();
    return;
  }
  // The note page has no check, as the note may be empty.
  if (page < 2)
    pages_->setCurrentIndex(page + 1);
  back_->setEnabled(true);
}

void TfrmPublishAPK::Publish() {
  const std::string path =
      ApkTargetPath(gbk::FromQString(folder_->text()), gbk::FromQString(name_->text()));
  TAPkHeader header;
  header.Note = gbk::FromQString(note_->toPlainText());
  // The header carries the checked names as one comma-separated text; PublishTables gets the
  // choice through it and no separate list.
  header.Rpfs = JoinApkNames(CheckedNames());
  const std::string failure =
      RunApkWork(*this, finish_, cancel_, progress_, [&](controls::TFrmWait &progress) {
        progress.SetMessage("正在打包文件...");
        PublishTables(task_, header, path, &progress);
        progress.SetMessage("分析表发布完成。");
        done_->setText(ApkQ("已完成"));
        // Set last, so it is reached only when PublishTables returned without raising. After a
        // stop or a failure it stays empty, and PublishAnalysisPackage tests for that.
        written_ = path;
      });
  if (!failure.empty())
    done_->setText(ApkQ(failure));
}

TFormLoadAnalysis::TFormLoadAnalysis(sheet::model::TBookModel &book, taskmodel::TTask &task,
                                     QWidget *parent)
    : QDialog(parent), book_(book), task_(task), loader_(task) {
  pages_ = ApkWizardFrame(*this, "TFormLoadAnalysis", "装入分析表");

  QVBoxLayout *page = nullptr;
  ApkPage(pages_, "file", "请选择待装入的分析表文件包：", page);
  auto *row = new QHBoxLayout;
  file_ = new QLineEdit(pages_);
  browse_ = new QPushButton(QStringLiteral("..."), pages_);
  row->addWidget(file_);
  row->addWidget(browse_);
  page->addLayout(row);
  memo_ = new QPlainTextEdit(pages_);
  memo_->setReadOnly(true);
  page->addWidget(memo_);
  connect(browse_, &QPushButton::clicked, this, [this] {
    std::string path;
    if (!controls::AskOpenFileName(this, "", "分析表文件包(*.APK)|*.APK", path, "装入分析表"))
      return;
    // OpenPackage lets the loader's exception through; it is caught here so that it does not leave
    // a Qt slot.
    try {
      OpenPackage(path);
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, this);
    }
  });

  ApkPage(pages_, "report", "请选择待装入的分析表：", page);
  auto *tabs = new QTabWidget(pages_);
  tree_ = new QTreeWidget(tabs);
  tree_->setHeaderHidden(true);
  noteView_ = new QPlainTextEdit(tabs);
  noteView_->setReadOnly(true);
  tabs->addTab(tree_, ApkQ("分析表"));
  tabs->addTab(noteView_, ApkQ("说明"));
  page->addWidget(tabs);

  ApkPage(pages_, "progress", "正在装入分析表，请稍等...", page);
  progress_ = new controls::TWaitPage(pages_);
  page->addWidget(progress_);

  next_ = new QPushButton(ApkQ("下一步(&N) >"), this);
  finish_ = new QPushButton(ApkQ("完成"), this);
  cancel_ = new QPushButton(ApkQ("取消(&C)"), this);
  AddApkButtons(*this, {next_, finish_, cancel_});
  finish_->setEnabled(false);
  connect(next_, &QPushButton::clicked, this, &TFormLoadAnalysis::Next);
  connect(finish_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  // The loader's callbacks capture this window. The loader is a member of it, so they do not
  // outlive it.
  loader_.Ask = [this](const std::string &text,
                       const std::vector<std::pair<std::string, int>> &buttons,
                       bool &dontAskAgain) {
    // The captions go in the order of the buttons, so bit i of the answer stands for button i: an
    // answer with bit 1 set returns the value of buttons[1]. The check box has a bit of its own.
    std::string captions;
    for (const auto &button : buttons)
      captions += (captions.empty() ? "" : "\r\n") + button.first;
    const int answer = controls::AskWithButtons(text, "请确定", "以后不再询问", captions, this);
    dontAskAgain = (answer & controls::kAskCheck1) != 0;
    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (answer & (1 << i))
        return buttons[i].second;
    // No button's bit is set, so the question is taken as a stop and not as consent.
    return int(apkStop);
  };
  loader_.BeforeReplace = [this](const std::string &name) {
    // Closes the table's sheet, if it has one, before the report under it is replaced. A name the
    // task does not know yet has nothing to close.
    if (auto *report = taskmodel::FileReportOf(task_, name))
      if (sheet::model::TBookSheet *sheet = book_.FindSheet(report, false))
        book_.CloseSheet(sheet);
  };
  loader_.AfterLoad = [this](const std::string &name) {
    // The report is looked up by name again, since the one seen before the replacement may no
    // longer be the task's.
    if (auto *report = taskmodel::FileReportOf(task_, name))
      book_.FindSheet(report, true);
  };
}

void TFormLoadAnalysis::OpenPackage(const std::string &path) {
  file_->setText(ApkQ(path));
  file_->setToolTip(ApkQ(path));
  browse_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Its destructor turns the button and the cursor back also when Open raises.
  struct Restore {
    QPushButton *browse;
    ~Restore() {
      browse->setEnabled(true);
      QApplication::restoreOverrideCursor();
    }
  } restore{browse_};
  // Cleared before opening, so a package that fails to open does not leave the former description
  // on view.
  memo_->clear();
  loader_.Open(path);
  memo_->setPlainText(ApkQ(ApkDescription(loader_.Header(), loader_.Tables())));
}

void TFormLoadAnalysis::Next() {
  if (pages_->currentIndex() == 0) {
    // Text in the edit is not enough: an empty header Id is taken to mean that no package has been
    // opened.
    if (rtl::Trim(gbk::FromQString(file_->text())).empty() || loader_.Header().Id.empty()) {
      controls::ShowWarning("请选择要装入的分析表文件包！", this);
      file_->setFocus();
      return;
    }
    std::vector<TApkTreeTable> tables;
    for (const TApkrpfInfor &table : loader_.Tables())
      tables.push_back(
          {table.Group.empty() ? std::string(taskmodel::AnalysisGroupCaption) : table.Group,
           table.Name, table.Alias, table.DetailName, table.Kind});
    FillApkTree(*tree_, tables);
    noteView_->setPlainText(ApkQ(loader_.Header().Note));
    pages_->setCurrentIndex(1);
    return;
  }
  if (pages_->currentIndex() == 1) {
    if (CheckedApkNames(*tree_).empty()) {
      controls::ShowWarning("请选择待装入的分析表！", this);
      return;
    }
    // There is no way back from here; the window has no back button and Next goes off before the
    // loading starts.
    pages_->setCurrentIndex(2);
    next_->setEnabled(false);
    Load();
  }
}

void TFormLoadAnalysis::Load() {
  RunApkWork(*this, finish_, cancel_, progress_, [this](controls::TFrmWait &progress) {
    // The progress object belongs to RunApkWork and dies with the run, while the loader lives on
    // with the window. The destructor clears both references on every way out, a raised stop
    // included.
    struct Detach {
      TLoadApk &loader;
      ~Detach() {
        loader.Progress = nullptr;
        loader.Log = nullptr;
      }
    } detach{loader_};
    loader_.Progress = &progress;
    loader_.Log = [&progress](const std::string &line) { progress.SetDetail(line); };
    // No analysis sheet is active while tables are replaced.
    if (taskmodel::TTaskReport *unit = task_.Reports().UnitReport())
      if (auto *file = dynamic_cast<taskmodel::TFileTaskReport *>(unit))
        book_.ShowReport(&file->Report());
    loader_.LoadTables(CheckedApkNames(*tree_));
  });
  // Runs after a stop or a failure too, because RunApkWork catches both and tables loaded until
  // then may have changed the sheets. Its return value is not needed, as the message has been
  // shown.
  book_.RebuildTabs();
}

bool PublishAnalysisPackage(taskmodel::TTask &task, QWidget *parent) {
  // Changes are saved before the form is built, since its constructor already reads the report
  // index.
  task.SaveChanges();
  TfrmPublishAPK form(task, parent);
  // Acceptance alone would also cover a failed or stopped run, so the written path is tested as
  // well.
  return common::widgets::RunDialog(form) == QDialog::Accepted && !form.Written().empty();
}

bool LoadAnalysisPackage(sheet::model::TBookModel &book, taskmodel::TTask &task, QWidget *parent) {
  TFormLoadAnalysis form(book, task, parent);
  // Accepted means that a loading run has ended, not that each chosen table was loaded.
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace reports
