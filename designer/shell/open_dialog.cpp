/*
 * Runs the dialogs that choose a task, report or other file to open or save. A QFileSystemModel
 * reads the disk, a proxy filters, sorts and labels its rows, and two views show that proxy as a
 * list or as details. Setup must follow construction: it fixes the rules and mode, then enters the
 * first folder through GoToFolder. A choice goes through ChooseItem, which leads to another
 * folder, a report picker or Accept. Inside the dialog paths are native UTF-8 strings; Accept
 * converts the result to the system form.
 */
#include "designer/shell/open_dialog.h"

#include "common/system/shell_files.h"
#include "common/widgets/dialog_service.h"
#include "designer/shell/main_form.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

namespace designer::shell {

namespace {

std::string Utf8(const QString &text) {
  return text.toStdString();
}

QString Q(const char *gbkText) {
  return gbk::ToQString(gbkText);
}

// A system path of a native one; folders keep no trailing separator.
std::string SystemPath(std::string native) {
  // The size test keeps the root itself: "/work/" becomes "/work", while "/" stays as it is.
  while (native.size() > 1 && native.back() == '/')
    native.pop_back();
  return fs::FromNative(native);
}

} // namespace

// The listed folder's items by the dialog's rules, in their order, with the
// list's own column texts.
class TFileListModel : public QSortFilterProxyModel {
public:
  TFileListModel(QFileSystemModel *source, QObject *parent)
      : QSortFilterProxyModel(parent), source_(source) {
    setSourceModel(source);
    // The file system model delivers rows while it reads the disk, so the proxy has to keep
    // sorting and filtering as they arrive.
    setDynamicSortFilter(true);
  }
  // Rules and root change together, followed by a single refilter. The root must be a clean path
  // without a trailing separator, because filterAcceptsRow compares it as text with what the file
  // model returns.
  void SetRules(const TDialogSetup &setup, const QString &root) {
    setup_ = setup;
    root_ = root;
    invalidateFilter();
  }

  bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
    // Rejecting a parent folder would remove the listed folder from the proxy as well, and
    // GoToFolder could then not map its index.
    if (source_->filePath(parent) != root_)
      return true; // the folders on the way to the listed one
    const QModelIndex index = source_->index(row, 0, parent);
    return ListsItem(setup_, source_->isDir(index), Utf8(source_->filePath(index)));
  }
  bool lessThan(const QModelIndex &left, const QModelIndex &right) const override {
    // The group decides first and the name, ignoring case, only breaks ties within a group. The
    // column is not looked at, so the order is the same whichever column is sorted.
    const int a = ListGroupOf(source_->isDir(left), Utf8(source_->filePath(left)));
    const int b = ListGroupOf(source_->isDir(right), Utf8(source_->filePath(right)));
    if (a != b)
      return a < b;
    return source_->fileName(left).compare(source_->fileName(right), Qt::CaseInsensitive) < 0;
  }
  QVariant data(const QModelIndex &index, int role) const override {
    // Column 0 is left to the base class, which supplies the file name. The other columns are
    // built from the row's column 0 index, the one that stands for the file.
    if (role == Qt::DisplayRole && index.column() > 0) {
      const QModelIndex source = mapToSource(index.siblingAtColumn(0));
      const bool folder = source_->isDir(source);
      const std::string path = Utf8(source_->filePath(source));
      switch (index.column()) {
      case 1:
        return folder ? QString() : gbk::ToQString(SizeText(source_->size(source)));
      case 2: {
        // An empty name means the dialog has no wording of its own for this item, so the file
        // model's type text is used.
        const std::string name = FileTypeName(folder, path);
        return name.empty() ? source_->type(source) : gbk::ToQString(name);
      }
      case 3:
        return source_->lastModified(source).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      default:
        break;
      }
    }
    return QSortFilterProxyModel::data(index, role);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const char *const names[] = {"名称", "大小", "类型", "修改时间"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
      return Q(names[section]);
    return QSortFilterProxyModel::headerData(section, orientation, role);
  }
  Qt::ItemFlags flags(const QModelIndex &index) const override {
    // The file model is writable, which makes names editable; this override takes the edit flag
    // away from task folders, and that also stops RenameSelected from changing them.
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    const QModelIndex source = mapToSource(index.siblingAtColumn(0));
    if (IsTaskFolderPath(Utf8(source_->filePath(source))))
      flags &= ~Qt::ItemIsEditable; // a task is never renamed here
    return flags;
  }

private:
  // The same object as sourceModel(), kept with its own type for isDir, filePath, size and the
  // like. The dialog owns it.
  QFileSystemModel *source_;
  TDialogSetup setup_;
  // The listed folder, compared as text with the parent of each row.
  QString root_;
};

// Builds the controls and their connections once; the rules, the type text and the folder come
// later from Setup. The order matters: the file model must exist before the proxy, and the proxy
// before the views that show it.
TOpenForm::TOpenForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OpenForm"));
  setWindowTitle(Q("打开"));
  fileModel_ = new QFileSystemModel(this);
  // Renaming in the views writes through this model, which refuses edits while it is read-only.
  fileModel_->setReadOnly(false);
  fileModel_->setRootPath(QString());
  listModel_ = new TFileListModel(fileModel_, this);

  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  auto *searchLabel = new QLabel(Q("搜索(&I)："), this);
  driveBox_ = new QComboBox(this);
  driveBox_->setObjectName(QStringLiteral("DriveBox"));
  searchLabel->setBuddy(driveBox_);
  auto button = [this](const char *name, const char *hint) {
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(Q(hint));
    b->setText(Q(hint));
    return b;
  };
  QToolButton *up = button("UpDirBtn", "上一级目录");
  QToolButton *newDir = button("NewDirBtn", "新建文件夹");
  QToolButton *listStyle = button("SpeedButton1", "列表");
  QToolButton *detailStyle = button("SpeedButton2", "详细信息");
  listStyle->setCheckable(true);
  detailStyle->setCheckable(true);
  listStyle->setAutoExclusive(true);
  detailStyle->setAutoExclusive(true);
  listStyle->setChecked(true);
  top->addWidget(searchLabel);
  top->addWidget(driveBox_, 1);
  for (QToolButton *b : {up, newDir, listStyle, detailStyle})
    top->addWidget(b);
  layout->addLayout(top);

  views_ = new QStackedWidget(this);
  list_ = new QListView(views_);
  list_->setObjectName(QStringLiteral("FileList"));
  details_ = new QTreeView(views_);
  details_->setObjectName(QStringLiteral("FileDetails"));
  details_->setRootIsDecorated(false);
  details_->setItemsExpandable(false);
  // Both views share the proxy but each has its own selection model, so the connections are made
  // for each of them.
  for (QAbstractItemView *view :
       {static_cast<QAbstractItemView *>(list_), static_cast<QAbstractItemView *>(details_)}) {
    view->setModel(listModel_);
    // A rename starts from the edit key or an explicit edit() call, which leaves clicks and double
    // clicks free for selecting and opening.
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QAbstractItemView::activated, this, [this] { ItemActivated(); });
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { SelectionChanged(); });
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
      QMenu menu(this);
      menu.addAction(Q("删除"), this, [this] { DeleteSelected(); });
      menu.addAction(Q("重命名"), this, [this] { RenameSelected(); });
      menu.addSeparator();
      menu.addAction(Q("属性(&R)"), this, [this] { ShowProperties(); });
      menu.exec(view->viewport()->mapToGlobal(at));
    });
  }
  details_->header()->resizeSection(0, 180);
  views_->addWidget(list_);
  views_->addWidget(details_);
  layout->addWidget(views_, 1);

  auto *bottom = new QGridLayout;
  nameLabel_ = new QLabel(Q("文 件 名："), this);
  fileName_ = new QLineEdit(this);
  fileName_->setObjectName(QStringLiteral("FileInputTxt"));
  nameLabel_->setBuddy(fileName_);
  auto *typeLabel = new QLabel(Q("文件类型："), this);
  typeBox_ = new QComboBox(this);
  typeBox_->setObjectName(QStringLiteral("FileTypeCombo"));
  openBtn_ = new QPushButton(Q("打开(O)"), this);
  openBtn_->setObjectName(QStringLiteral("OpenBtn"));
  auto *cancel = new QPushButton(Q("取消(&C)"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  // Enter belongs to the list and the name box, never to a default button.
  for (QPushButton *b : {openBtn_, cancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  bottom->addWidget(nameLabel_, 0, 0);
  bottom->addWidget(fileName_, 0, 1);
  bottom->addWidget(openBtn_, 0, 2);
  bottom->addWidget(typeLabel, 1, 0);
  bottom->addWidget(typeBox_, 1, 1);
  bottom->addWidget(cancel, 1, 2);
  layout->addLayout(bottom);

  connect(up, &QToolButton::clicked, this, [this] { GoUp(); });
  connect(newDir, &QToolButton::clicked, this, [this] { NewFolder(); });
  connect(listStyle, &QToolButton::clicked, this, [this] { SetDetails(false); });
  connect(detailStyle, &QToolButton::clicked, this, [this] { SetDetails(true); });
  connect(openBtn_, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
  connect(fileName_, &QLineEdit::returnPressed, this, [this] { OpenBtnClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    result_.clear();
    reject();
  });
  // The activated signal comes from the user's choice only, so the setCurrentIndex call in
  // GoToFolder does not lead back here.
  connect(driveBox_, &QComboBox::activated, this,
          [this](int index) { GoToFolder(Utf8(driveBox_->itemData(index).toString())); });
  // The disk is read in the background; this signal is the first moment when the rows of a new
  // folder can be relied on.
  connect(fileModel_, &QFileSystemModel::directoryLoaded, this,
          [this](const QString &path) { AfterFolderLoaded(path); });
  resize(560, 380);
}

TOpenForm::~TOpenForm() = default;

// Page 0 is the list because it was added to the stack first. Both views are kept on the same
// root, so callers may use whichever is showing.
QAbstractItemView *TOpenForm::View() const {
  return views_->currentIndex() == 0 ? static_cast<QAbstractItemView *>(list_)
                                     : static_cast<QAbstractItemView *>(details_);
}

void TOpenForm::FillLocations() {
  driveBox_->clear();
  std::set<QString> seen;
  const auto add = [&](const QString &label, const QString &path) {
    // Empty, missing and repeated paths are dropped. The root folder, for instance, is added first
    // by hand, so the mounted volume at "/" does not appear a second time.
    if (path.isEmpty() || !QDir(path).exists() || !seen.insert(path).second)
      return;
    driveBox_->addItem(label, path);
  };
  add(QStringLiteral("/"), QStringLiteral("/"));
  add(QDir::homePath(), QDir::homePath());
  const QString work = QString::fromStdString(fs::ToNative(DialogStartFolder()));
  // The stored path is cleaned, since GoToFolder looks entries up by clean path; the label keeps
  // the spelling of the setting.
  add(work, QDir::cleanPath(work));
  for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
    if (volume.isValid() && volume.isReady())
      add(volume.rootPath(), volume.rootPath());
}

void TOpenForm::Setup(std::uint16_t typeSet, bool openMode, const TShowingFile *given,
                      const std::string &startFolder) {
  // The rules and the mode must be in place before GoToFolder runs, because the filter and the
  // caption are built from them.
  setup_ = BuildDialogSetup(typeSet, given);
  openMode_ = openMode;
  result_.clear();
  nameLabel_->setText(Q((typeSet & ftTask) ? "任 务 名:" : "文 件 名："));
  typeBox_->clear();
  typeBox_->addItem(gbk::ToQString(setup_.TypeText));
  typeBox_->setCurrentIndex(0);
  // This is the coarse cut made while reading the disk; the proxy applies ListsItem to what is
  // left. Plain files are not even read when the dialog lists folders only.
  QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden;
  if (!setup_.FoldersOnly)
    filters |= QDir::Files;
  fileModel_->setFilter(filters);
  FillLocations();
  folder_.clear();
  const QString start = QString::fromStdString(startFolder);
  GoToFolder(Utf8(QDir(start).exists() ? QDir::cleanPath(start) : QDir::homePath()));
  // Set before SelectionChanged, which in save mode may replace the text according to the selected
  // row.
  openBtn_->setText(Q(openMode ? "打开(O)" : "保存"));
  fileName_->clear();
  SelectionChanged();
  View()->setFocus();
}

void TOpenForm::GoToFolder(const std::string &nativeFolder) {
  const QString path = QDir::cleanPath(QString::fromStdString(nativeFolder));
  if (!QFileInfo(path).isDir())
    return; // the list stays where it is
  folder_ = Utf8(path);
  // The proxy must know the new root before the index is mapped below; under the old rules the new
  // folder could be filtered out and the mapped index would be invalid.
  listModel_->SetRules(setup_, path);
  fileModel_->setRootPath(path);
  listModel_->sort(0, Qt::AscendingOrder);
  const QModelIndex root = listModel_->mapFromSource(fileModel_->index(path));
  list_->setRootIndex(root);
  details_->setRootIndex(root);
  // The box shows where the list is, as the entry on its way there.
  if (driveBox_->findData(path) < 0)
    driveBox_->addItem(path, path);
  driveBox_->setCurrentIndex(driveBox_->findData(path));
  UpdateCaption();
  // A folder the model has already read may send no directoryLoaded signal, so the first row is
  // tried here too. If no rows have arrived yet this does nothing, and the signal repeats the
  // attempt.
  AfterFolderLoaded(path);
}

void TOpenForm::GoUp() {
  QDir dir(QString::fromStdString(folder_));
  // At the root cdUp fails and the list stays where it is.
  if (dir.cdUp())
    GoToFolder(Utf8(dir.absolutePath()));
}

bool TOpenForm::FolderLoaded() const {
  const QModelIndex root = fileModel_->index(QString::fromStdString(folder_));
  // canFetchMore turns false when reading begins, not when it ends. Therefore rows must also have
  // arrived, or the folder must be empty on the disk.
  return !fileModel_->canFetchMore(root) &&
         (fileModel_->rowCount(root) > 0 || QDir(QString::fromStdString(folder_)).isEmpty());
}

void TOpenForm::AfterFolderLoaded(const QString &path) {
  // Signals for other folders, such as one just left, are ignored.
  if (QDir::cleanPath(path) != QString::fromStdString(folder_))
    return;
  QAbstractItemView *view = View();
  // A current row that belongs to the shown folder is kept, so a later load signal does not move
  // the clerk's selection.
  if (view->currentIndex().isValid() && view->currentIndex().parent() == view->rootIndex())
    return;
  const QModelIndex first = listModel_->index(0, 0, view->rootIndex());
  if (first.isValid()) {
    // Both views get the row, so the hidden one is ready when the style is switched.
    list_->setCurrentIndex(first);
    details_->setCurrentIndex(first);
  }
}

// The names come from the proxy, so they are the filtered rows in the order shown.
QStringList TOpenForm::ListedNames() const {
  QStringList names;
  const QModelIndex root = View()->rootIndex();
  for (int row = 0; row < listModel_->rowCount(root); ++row)
    names << listModel_->index(row, 0, root).data().toString();
  return names;
}

// In open mode with the folder "/work" the title reads "打开--/work"; without a folder it is the
// mode word alone.
void TOpenForm::UpdateCaption() {
  QString caption = Q(openMode_ ? "打开" : "保存");
  if (!folder_.empty())
    caption += QStringLiteral("--") + QString::fromStdString(folder_);
  setWindowTitle(caption);
}

void TOpenForm::SetDetails(bool details) {
  // Read before the page changes, because View() follows the page. The index fits the other view
  // as both show the same proxy.
  const QModelIndex current = View()->currentIndex();
  views_->setCurrentIndex(details ? 1 : 0);
  View()->setCurrentIndex(current);
}

// Returns the native path of the current row, or an empty string and false for the folder flag
// when there is none. A current index left over from another folder counts as none, so no command
// acts on an item that is not shown.
std::string TOpenForm::CurrentPath(bool *isFolder) const {
  const QModelIndex current = View()->currentIndex();
  if (!current.isValid() || current.parent() != View()->rootIndex()) {
    if (isFolder)
      *isFolder = false;
    return std::string();
  }
  const QModelIndex source = listModel_->mapToSource(current.siblingAtColumn(0));
  if (isFolder)
    *isFolder = fileModel_->isDir(source);
  return Utf8(fileModel_->filePath(source));
}

void TOpenForm::SelectionChanged() {
  bool folder = false;
  const std::string path = CurrentPath(&folder);
  if (path.empty())
    return;
  const QString name = QFileInfo(QString::fromStdString(path)).fileName();
  // Kind 0 chooses tasks: a task folder puts its name in the box, and any other row empties it.
  if (setup_.KindCode == 0) {
    fileName_->setText(IsTaskFolderPath(path) ? name : QString());
    return;
  }
  // In save mode the button follows the row, since a selected folder is entered rather than saved
  // to.
  if (!openMode_)
    openBtn_->setText(Q(folder ? "打开(O)" : "保存"));
  const std::string ext = UpperExtOf(path);
  // The extension is searched as a part of ExtList, so an empty one must be ruled out first: find
  // would report it at position 0 and accept files without an extension.
  fileName_->setText(
      !folder && !ext.empty() && setup_.ExtList.find(ext) != std::string::npos ? name : QString());
}

void TOpenForm::ItemActivated() {
  bool folder = false;
  const std::string path = CurrentPath(&folder);
  if (path.empty())
    return;
  // A plain folder is entered in either mode. A task folder is entered only when saving; in open
  // mode it is itself the thing to choose and goes the way of the Open button.
  if (folder && (!openMode_ || !IsTaskFolderPath(path)))
    GoToFolder(path);
  else
    OpenBtnClick();
}

// Settles on one item and lets ChooseItem judge it. The selected row is the starting point; in
// open mode a typed name that exists on the disk takes its place. In save mode the typed text is
// passed on without being looked up.
void TOpenForm::OpenBtnClick() {
  bool folder = false;
  std::string item = CurrentPath(&folder);
  std::string typed = Utf8(fileName_->text());
  // A typed path names the same file in either form.
  if (typed.size() > 2 && typed[1] == ':')
    typed = fs::ToNative(gbk::FromQString(fileName_->text()));
  std::replace(typed.begin(), typed.end(), '\\', '/');
  const QString trimmed = QString::fromStdString(typed).trimmed();
  if (openMode_ && !trimmed.isEmpty()) {
    // A text starting with a slash is used as a full path, anything else is taken below the listed
    // folder: "a" in "/work" becomes "/work/a".
    const QString candidate = trimmed.startsWith(QLatin1Char('/'))
                                  ? trimmed
                                  : QString::fromStdString(folder_) + QLatin1Char('/') + trimmed;
    const QFileInfo info(candidate);
    // When nothing of that name exists the selected row stays the item, and ChooseItem still
    // receives the typed text.
    if (info.exists()) {
      item = Utf8(QDir::cleanPath(info.absoluteFilePath()));
      folder = info.isDir();
    }
  }
  const bool exists = !item.empty() && QFileInfo::exists(QString::fromStdString(item));
  const TChoiceResult choice = ChooseItem(setup_, openMode_, item, folder, exists, folder_, typed);
  switch (choice.Choice) {
  case TChoice::OpenFolder:
    GoToFolder(choice.Path);
    break;
  case TChoice::Accept:
    Accept(choice.Path);
    break;
  case TChoice::PickReport:
    // An empty report means the picker was left without a choice, and the main dialog then stays
    // open.
    if (const std::string report = PickReport(choice.Path); !report.empty())
      Accept(report);
    break;
  case TChoice::Nothing:
    break;
  }
}

void TOpenForm::Accept(const std::string &nativePath) {
  // The result is stored before accept() ends the dialog. SystemPath has removed trailing slashes,
  // so an opened task folder gets its one closing backslash here.
  result_ = SystemPath(nativePath);
  if (openMode_ && setup_.KindCode == 0)
    result_ += "\\";
  accept();
}

// Lets the clerk choose one of the task's report files, listed by name and limited to the
// extensions in ExtList. Returns its native path, or an empty string when the box is cancelled.
std::string TOpenForm::PickReport(const std::string &taskFolder) {
  QDialog pick(this);
  pick.setObjectName(QStringLiteral("TSltRPForm"));
  pick.setWindowTitle(Q("从任务选择报表"));
  auto *layout = new QVBoxLayout(&pick);
  auto *list = new QListWidget(&pick);
  list->setObjectName(QStringLiteral("ReportList"));
  const QDir reports(QString::fromStdString(taskFolder) + QStringLiteral("_Reports"));
  for (const QFileInfo &file : reports.entryInfoList(QDir::Files, QDir::Name)) {
    const std::string ext = UpperExtOf(Utf8(file.fileName()));
    if (!ext.empty() && setup_.ExtList.find(ext) != std::string::npos)
      list->addItem(file.fileName());
  }
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &pick);
  QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText(Q("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(Q("取消"));
  layout->addWidget(list);
  layout->addWidget(buttons);
  // Nothing is chosen for the clerk: OK waits for a selected file.
  const auto chosen = [list]() -> QListWidgetItem * {
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
  };
  ok->setEnabled(false);
  connect(list, &QListWidget::itemSelectionChanged, ok,
          [ok, chosen] { ok->setEnabled(chosen() != nullptr); });
  connect(buttons, &QDialogButtonBox::accepted, &pick, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &pick, &QDialog::reject);
  connect(list, &QListWidget::itemDoubleClicked, &pick, &QDialog::accept);
  // A double click accepts the box without passing the OK button, so the selection is tested once
  // more.
  if (::common::widgets::RunDialog(pick) != QDialog::Accepted || !chosen())
    return std::string();
  return Utf8(reports.filePath(chosen()->text()));
}

void TOpenForm::NewFolder() {
  const QString folder = QString::fromStdString(folder_);
  if (!QFileInfo(folder).isDir())
    return;
  // The callback tells the name maker which candidates are already taken in this folder.
  const std::string name = NewFolderName(
      [&](const std::string &candidate) { return QDir(folder).exists(gbk::ToQString(candidate)); });
  const QModelIndex made = fileModel_->mkdir(fileModel_->index(folder), gbk::ToQString(name));
  if (!made.isValid())
    return;
  const QModelIndex shown = listModel_->mapFromSource(made);
  View()->setCurrentIndex(shown);
  // The editor opens at once on the new row, so the clerk can replace the made-up name directly.
  View()->edit(shown);
}

void TOpenForm::DeleteSelected() {
  const std::string path = CurrentPath();
  if (path.empty())
    return;
  // The trash keeps what the clerk removed; the list follows the disk.
  ::common::system::RecycleFile(SystemPath(path));
}

void TOpenForm::RenameSelected() {
  if (View()->currentIndex().isValid())
    View()->edit(View()->currentIndex());
}

void TOpenForm::ShowProperties() {
  const std::string path = CurrentPath();
  if (path.empty())
    return;
  const QFileInfo info(QString::fromStdString(path));
  QDialog box(this);
  box.setObjectName(QStringLiteral("PropertiesBox"));
  box.setWindowTitle(Q("属性"));
  auto *layout = new QGridLayout(&box);
  QString permissions;
  // Only the owner's rights are shown, a dash standing for a missing one: a file its owner may
  // read and write but not run gives "rw-".
  for (const auto &[flag, mark] :
       {std::pair{QFile::ReadOwner, 'r'}, std::pair{QFile::WriteOwner, 'w'},
        std::pair{QFile::ExeOwner, 'x'}})
    permissions += QLatin1Char(info.permissions().testFlag(flag) ? mark : '-');
  const std::pair<const char *, QString> rows[] = {
      {"位置：", info.absoluteFilePath()},
      {"大小：", info.isDir() ? QString() : QString::number(info.size()) + Q(" 字节")},
      {"修改时间：", info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
      {"访问时间：", info.lastRead().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
      {"权限：", permissions}};
  int row = 0;
  for (const auto &[label, value] : rows) {
    layout->addWidget(new QLabel(Q(label), &box), row, 0);
    // The row number advances only after the second cell, so a label and its value share a line.
    // After the loop it points below the last pair, where the OK button goes.
    layout->addWidget(new QLabel(value, &box), row++, 1);
  }
  auto *ok = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  ok->button(QDialogButtonBox::Ok)->setText(Q("确定"));
  connect(ok, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  layout->addWidget(ok, row, 0, 1, 2);
  ::common::widgets::RunDialog(box);
}

void TOpenForm::keyPressEvent(QKeyEvent *event) {
  // Delete removes a file only while the view itself has the focus. During a rename the focus is
  // in the editor, so the key edits text there.
  if (event->key() == Qt::Key_Delete && View()->hasFocus()) {
    DeleteSelected();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Without a main form the answer is empty; otherwise it is the form's work folder in system form,
// which callers convert with ToNative.
std::string DialogStartFolder() {
  TMainForm *form = MainForm();
  return form ? form->WorkFolder() : std::string();
}

namespace {

// Each call builds a fresh dialog, so no folder or selection carries over from the last one. An
// empty string means the dialog was not accepted.
std::string RunOpenForm(std::uint16_t typeSet, bool openMode, const TShowingFile *given) {
  TOpenForm form(MainForm());
  form.Setup(typeSet, openMode, given, fs::ToNative(DialogStartFolder()));
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return std::string();
  return form.Result();
}

} // namespace

std::string ShowOpenDialog(std::uint16_t typeSet) {
  return RunOpenForm(typeSet, true, nullptr);
}

std::string ShowSaveDialog(std::uint16_t typeSet, const std::string &proposedName) {
  (void)proposedName; // the name box starts empty in every call
  return RunOpenForm(typeSet, false, nullptr);
}

std::string ShowSaveAsDialog(const TShowingFile &given) {
  // The given file serves twice: its data shape the rules in Setup, and its extension is passed to
  // WithGivenExt with whatever path the dialog returned.
  return WithGivenExt(RunOpenForm(ftGiven, false, &given), given.Ext);
}

} // namespace designer::shell
