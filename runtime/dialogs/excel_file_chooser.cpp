/*
 * Asks where Excel output is to be saved, on one form with a disk tab and a tab over a tree of
 * resource groups. Each tab keeps its current place (diskFolder_ or current_) and a history. Moves
 * go through GoDiskFolder or GoGroup, which record the place being left, and then through
 * ShowDiskFolder or ShowGroup, which redraw and refresh the buttons. CloseCheck turns the place
 * and the name into Result, or throws when the choice is refused. AskExcelFileName uses the form
 * for one file, AskExcelFilesOptions for several, where naming options replace the name row.
 */
#include "runtime/dialogs/excel_file_chooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include "common/files/file_paths.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/xls/xlsx_book.h"
#include "runtime/dialogs/checked_dialog.h"
#include "runtime/dialogs/drive_picker.h"
#include "taskmodel/task/task.h"

namespace runtime {

namespace {

using namespace dialogs;

// The file list's model with the chooser's own column heads.
class TExcelFileModel : public QFileSystemModel {
public:
  using QFileSystemModel::QFileSystemModel;
  // The array index is the section, so the heads must keep QFileSystemModel's column order: name,
  // size, type, date modified. Other roles, sections and the vertical header fall through to the
  // base class.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const char *heads[] = {"名称", "大小", "类型", "修改时间"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
      return Q(heads[section]);
    return QFileSystemModel::headerData(section, orientation, role);
  }
};

// The parent owns the button and also lends its style for the icon, so it must not be null.
QToolButton *NewToolButton(QWidget *parent, const char *name, const char *hint,
                           QStyle::StandardPixmap icon) {
  auto *button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(Q(hint));
  button->setIcon(parent->style()->standardIcon(icon));
  return button;
}

// The form behind both functions at the end. The severalFiles flag fixes the variant for the
// dialog's lifetime: UnitNameAsFileName, Display and WithPeriod are created only when it is true
// and stay null otherwise, so code serving the single-file variant must not touch them.
class TfrmgetOstrelFilename : public TCheckedDialog {
public:
  TfrmgetOstrelFilename(taskmodel::TTask &task, bool severalFiles, QWidget *parent)
      : TCheckedDialog(parent, "保存"), task_(task), severalFiles_(severalFiles) {
    setObjectName(QStringLiteral("TfrmgetOstrelFilename"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl1"));
    // The tab order carries meaning, as OnResourceTab recognises the resource tab by index 1. Both
    // tabs are built before anything below, because the type filter, ShowDiskFolder and ShowGroup
    // use the widgets and the model created there.
    Pages->addTab(BuildDiskTab(), Q("磁盘文件"));
    Pages->addTab(BuildResourceTab(), Q("Ostrel资源管理器"));
    layout->addWidget(Pages);

    auto *bottom = new QGridLayout;
    auto *nameLabel = new QLabel(Q("文件名(N):"), this);
    NameEdit = NewTextEdit(this, "nameEdit");
    auto *typeLabel = new QLabel(Q("保存类型(T)"), this);
    auto *typeCombo = new QComboBox(this);
    typeCombo->setObjectName(QStringLiteral("typeComboBox"));
    // The item's data, not its text, is the pattern handed to the model's name filter.
    typeCombo->addItem(Q("Excel 文档(*.xlsx)"), QStringLiteral("*.xlsx"));
    SaveButton = NewButton(this, "saveButton", "保存(S)");
    SaveButton->setDefault(true);
    QPushButton *cancel = NewButton(this, "Button2", "取消");
    bottom->addWidget(nameLabel, 0, 0);
    bottom->addWidget(NameEdit, 0, 1);
    bottom->addWidget(typeLabel, 1, 0);
    bottom->addWidget(typeCombo, 1, 1);
    bottom->addWidget(SaveButton, 0, 2);
    bottom->addWidget(cancel, 1, 2);
    bottom->setColumnStretch(1, 1);
    layout->addLayout(bottom);
    connect(SaveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The name row is hidden rather than deleted, since CloseCheck reads NameEdit in both
    // variants. The casts give the braced list one element type, which the range-for needs.
    if (severalFiles_) {
      for (QWidget *w : {static_cast<QWidget *>(nameLabel), static_cast<QWidget *>(NameEdit),
                         static_cast<QWidget *>(typeLabel), static_cast<QWidget *>(typeCombo)})
        w->hide();
      // Position 1 lies between the tabs, at 0, and the bottom grid.
      layout->insertWidget(1, BuildSeveralFilesOptions());
      // Without the name row the save button joins the cancel button's row.
      bottom->removeWidget(SaveButton);
      // Cell (1, 1) still holds the type combo, but a hidden widget takes no room in the layout.
      bottom->addWidget(SaveButton, 1, 1, Qt::AlignRight);
    }
    OnCheck = [this] { CloseCheck(); };

    // The type chosen decides which files the list shows.
    const auto filterByType = [this, typeCombo] {
      model_->setNameFilters({typeCombo->currentData().toString()});
    };
    // Run once by hand: the combo already got its item before the signal was connected, so no
    // change will announce it.
    filterByType();
    connect(typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, filterByType);
    // The starting places are shown directly instead of through GoDiskFolder and GoGroup, so
    // opening the form records no step to go back to.
    diskFolder_ = StartFolder();
    ShowDiskFolder(diskFolder_);
    current_ = ResourceRoot();
    ShowGroup();
    resize(560, 420);
  }

  QTabWidget *Pages = nullptr;
  QLineEdit *NameEdit = nullptr;
  QPushButton *SaveButton = nullptr;
  TDrivesComboBox *Drives = nullptr;
  QTreeView *FileView = nullptr;
  QToolButton *DiskBack = nullptr, *DiskUp = nullptr, *GroupBack = nullptr, *GroupUp = nullptr;
  QComboBox *GroupCombo = nullptr;
  QListWidget *GroupList = nullptr;
  QRadioButton *UnitNameAsFileName = nullptr;
  // In the order of the texts in BuildSeveralFilesOptions; the index plus one is what
  // AskExcelFilesOptions returns as UnitNameDisplay.
  QRadioButton *Display[4] = {};
  QCheckBox *WithPeriod = nullptr;
  // Set by CloseCheck. On the disk tab it is the file's path for one file and only the folder for
  // several; on the resource tab it is what ResourceExcelPath builds.
  std::string Result;

  bool OnResourceTab() const { return Pages->currentIndex() == 1; }
  // Can be null when there is no resource root. After an accepted choice on the resource tab it is
  // not, as CloseCheck refuses null there.
  IResourceGroup *CurrentGroup() const { return current_; }
  const std::string &DiskFolder() const { return diskFolder_; }

  // The disk view shows another folder; the picker follows it.
  void ShowDiskFolder(const std::string &folder) {
    diskFolder_ = folder;
    const QString native = QString::fromUtf8(fs::ToNative(folder).c_str());
    // setRootPath makes the model load and watch the folder and returns its index, which the view
    // needs as its root to list that folder alone.
    FileView->setRootIndex(model_->setRootPath(native));
    // The comparison spares the picker a rebuild when it already stands on this folder, as it does
    // when the move came from the picker itself. A folder that does not exist leaves the picker as
    // it was.
    if (fs::DirectoryExists(folder) && !gbk::SameText(folder, Drives->Path()))
      Drives->SetPath(folder);
    UpdateButtons();
  }
  // Records the old folder before diskFolder_ is overwritten: going from C:\A to C:\A\B puts C:\A
  // in the history. The back button calls ShowDiskFolder instead, so a step back is not recorded
  // as a new move.
  void GoDiskFolder(const std::string &folder) {
    diskHistory_.Record(diskFolder_);
    ShowDiskFolder(folder);
  }
  // The counterpart of GoDiskFolder for groups. A null current group is not recorded, so the
  // history holds only real groups.
  void GoGroup(IResourceGroup *group) {
    if (current_)
      groupHistory_.Record(current_);
    current_ = group;
    ShowGroup();
  }

private:
  // "保存在", the location list and its back and up buttons over a tab.
  static QVBoxLayout *AddLocationBar(QWidget *tab, QComboBox *location, const char *backName,
                                     const char *upName, QToolButton *&back, QToolButton *&up) {
    // back and up refer to the caller's member pointers and are filled in here; UpdateButtons
    // later tests those members before using them.
    auto *layout = new QVBoxLayout(tab);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(Q("保存在"), tab));
    bar->addWidget(location, 1);
    back = NewToolButton(tab, backName, "转到已访问的目录", QStyle::SP_ArrowBack);
    up = NewToolButton(tab, upName, "上一级目录", QStyle::SP_FileDialogToParent);
    bar->addWidget(back);
    bar->addWidget(up);
    layout->addLayout(bar);
    return layout;
  }

  QWidget *BuildDiskTab() {
    auto *tab = new QWidget(this);
    Drives = new TDrivesComboBox(tab);
    QVBoxLayout *layout =
        AddLocationBar(tab, Drives, "backbtndrive", "updirbtndrve", DiskBack, DiskUp);
    model_ = new TExcelFileModel(this);
    // Makes files that fail the name filter disappear from the list; by default the model would
    // show them greyed.
    model_->setNameFilterDisables(false);
    FileView = new QTreeView(tab);
    FileView->setObjectName(QStringLiteral("FileView1"));
    FileView->setModel(model_);
    FileView->setRootIsDecorated(false);
    layout->addWidget(FileView);
    // activated fires only for the user's own choice, so the SetPath call in ShowDiskFolder cannot
    // come back here and record a second move. An entry without a system path leaves the file list
    // where it is.
    connect(Drives, QOverload<int>::of(&QComboBox::activated), this, [this] {
      if (!Drives->Path().empty())
        GoDiskFolder(Drives->Path());
    });
    connect(DiskUp, &QToolButton::clicked, this, [this] {
      // Drops the last part of the path. C:\A\B gives C:\A\, which is longer than 3 and loses its
      // backslash; C:\A gives C:\, which is exactly 3 long and keeps it, because C: alone would
      // not name the drive's root.
      const std::string up = common::ExtractFilePath(common::ExcludeTrailingBackslash(diskFolder_));
      if (!up.empty())
        GoDiskFolder(up.size() > 3 ? common::ExcludeTrailingBackslash(up) : up);
    });
    connect(DiskBack, &QToolButton::clicked, this, [this] {
      if (!diskHistory_.Empty())
        ShowDiskFolder(diskHistory_.Back());
    });
    connect(FileView, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
      if (model_->isDir(index))
        GoDiskFolder(fs::FromNative(model_->filePath(index).toStdString()));
    });
    // A click only offers the workbook's name for saving; the folder stays the one shown. The
    // isDir test keeps out a folder whose name happens to end in a workbook extension.
    connect(FileView, &QTreeView::clicked, this, [this](const QModelIndex &index) {
      const std::string file = fs::FromNative(model_->filePath(index).toStdString());
      if (!model_->isDir(index) && (gbk::SameText(common::ExtractFileExt(file), xls::WorkbookExt) ||
                                    gbk::SameText(common::ExtractFileExt(file), ".xls")))
        NameEdit->setText(Q(common::ExtractFileName(file)));
    });
    return tab;
  }

  QWidget *BuildResourceTab() {
    auto *tab = new QWidget(this);
    GroupCombo = new QComboBox(tab);
    GroupCombo->setObjectName(QStringLiteral("ComboBox1"));
    QVBoxLayout *layout =
        AddLocationBar(tab, GroupCombo, "BackDirBtn", "UpDirBtn", GroupBack, GroupUp);
    GroupList = new QListWidget(tab);
    GroupList->setObjectName(QStringLiteral("ListView1"));
    layout->addWidget(GroupList);
    // Combo positions match groupItems_ because ShowGroup fills both in the same pass. The range
    // check guards the lookup should they ever differ.
    connect(GroupCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
      if (index >= 0 && index < static_cast<int>(groupItems_.size()))
        GoGroup(groupItems_[index].Group);
    });
    connect(GroupUp, &QToolButton::clicked, this, [this] {
      if (current_ && current_->Parent())
        GoGroup(current_->Parent());
    });
    // Sets current_ directly, as GoGroup would record the group being left and the step back would
    // become a new move.
    connect(GroupBack, &QToolButton::clicked, this, [this] {
      if (!groupHistory_.Empty()) {
        current_ = groupHistory_.Back();
        ShowGroup();
      }
    });
    connect(GroupList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
      // The index is read before moving on: GoGroup leads to ShowGroup, which clears the list and
      // deletes this item. Documents carry -1 and do not react to a double click.
      const int group = item->data(Qt::UserRole).toInt();
      if (current_ && group >= 0)
        GoGroup(current_->GroupAt(group));
    });
    // A negative role value marks a document, so a group whose caption ends in .xlsx does not fill
    // the name box.
    connect(GroupList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
      const QString caption = item->text();
      if (item->data(Qt::UserRole).toInt() < 0 &&
          (caption.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ||
           caption.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)))
        NameEdit->setText(Q(common::ExtractFileName(gbk::FromQString(caption))));
    });
    return tab;
  }

  // Each set of radio buttons has a group box of its own as parent. Qt makes radio buttons
  // exclusive among siblings, so under one shared parent the two choices would unset each other.
  QWidget *BuildSeveralFilesOptions() {
    auto *box = new QWidget(this);
    auto *layout = new QHBoxLayout(box);
    auto *how = new QGroupBox(Q("生成方式"), box);
    auto *howLayout = new QVBoxLayout(how);
    UnitNameAsFileName = new QRadioButton(Q("单位名作文件名，表名作工作表名"), how);
    UnitNameAsFileName->setObjectName(QStringLiteral("RadioUserNameAsfn"));
    auto *reportAsFileName = new QRadioButton(Q("表名作文件名，单位名作工作表名"), how);
    reportAsFileName->setObjectName(QStringLiteral("RadioRpfAsFn"));
    UnitNameAsFileName->setChecked(true);
    howLayout->addWidget(UnitNameAsFileName);
    howLayout->addWidget(reportAsFileName);
    auto *shown = new QGroupBox(Q("单位名显示方式"), box);
    auto *shownLayout = new QGridLayout(shown);
    const char *texts[] = {"单位代码", "单位名称", "单位代码和名称", "单位名称和代码"};
    for (int i = 0; i < 4; ++i) {
      Display[i] = new QRadioButton(Q(texts[i]), shown);
      // Two per row: index 2 goes to row 1, column 0.
      shownLayout->addWidget(Display[i], i / 2, i % 2);
    }
    Display[1]->setChecked(true);
    WithPeriod = new QCheckBox(Q("文件名带当前报表期"), box);
    WithPeriod->setObjectName(QStringLiteral("CheckFnWithBBQ"));
    layout->addWidget(how);
    layout->addWidget(shown);
    layout->addWidget(WithPeriod);
    return box;
  }

  // Rebuilds the combo and the list from current_. Without a resource root the combo stays empty,
  // and without a current group the list does.
  void ShowGroup() {
    GroupCombo->clear();
    GroupList->clear();
    groupItems_.clear();
    IResourceGroup *root = ResourceRoot();
    if (root) {
      groupItems_ = GroupListItems(*root, current_);
      for (const TGroupListItem &item : groupItems_) {
        // One blank per level, so a group at depth 2 is indented by two.
        const std::string blanks(static_cast<std::size_t>(item.Depth), ' ');
        GroupCombo->addItem(Q(item.Group == root ? std::string() : blanks + item.Group->Name()));
        // Selecting the item in code does not emit activated, so this does not call GoGroup again.
        if (item.Group == current_)
          GroupCombo->setCurrentIndex(GroupCombo->count() - 1);
      }
    }
    if (current_) {
      const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
      for (int i = 0; i < current_->GroupCount(); ++i) {
        auto *item = new QListWidgetItem(folder, Q(current_->GroupAt(i)->Name()), GroupList);
        // The position among the child groups, which the double click passes to GroupAt.
        item->setData(Qt::UserRole, i);
      }
      if (current_->HoldsDocuments())
        for (int i = 0; i < current_->DocumentCount(); ++i) {
          auto *item = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileIcon),
                                           Q(current_->DocumentCaption(i)), GroupList);
          item->setData(Qt::UserRole, -1);
        }
    }
    UpdateButtons();
  }

  // Back is off when the history is empty and also when its last entry is the place already shown,
  // since that step would change nothing.
  void UpdateButtons() {
    if (GroupUp) {
      GroupUp->setEnabled(current_ && current_->Parent());
      GroupBack->setEnabled(!groupHistory_.Empty() && groupHistory_.Last() != current_);
    }
    if (DiskUp) {
      DiskBack->setEnabled(!diskHistory_.Empty() &&
                           !gbk::SameText(diskHistory_.Last(), diskFolder_));
      DiskUp->setEnabled(common::ExcludeTrailingBackslash(diskFolder_).size() > 2);
    }
  }

  // Checks the choice in order: name, folder, group, then overwriting. Each refusal throws, so
  // Result and the remembered folder change only for a choice that passed everything. The
  // exceptions carry no text, since the user has already seen a warning or answered the question.
  void CloseCheck() {
    std::string name = rtl::Trim(gbk::FromQString(NameEdit->text()));
    std::string folder = diskFolder_;
    // The target supplies both parts, so from here on folder can differ from diskFolder_. The
    // existence test, the path and the remembered folder all use the target's.
    if (!severalFiles_ && !OnResourceTab()) {
      TDiskTarget target = DiskTargetOf(diskFolder_, name);
      folder = std::move(target.Folder);
      name = std::move(target.Name);
    }
    std::string problem;
    if (!severalFiles_) {
      problem = ExcelNameProblem(name);
      if (problem.empty() && !OnResourceTab() && !fs::DirectoryExists(folder))
        problem = NoDiskFolderText;
    }
    // The root, which has no parent, and a missing group are refused in both variants. This is
    // also what allows current_ to be dereferenced below.
    if (problem.empty() && OnResourceTab() && (!current_ || !current_->Parent()))
      problem = ResourceRootRefusal();
    if (!problem.empty()) {
      controls::ShowWarning(problem, this);
      throw rtl::Exception("");
    }
    const int found = OnResourceTab() ? FindExcelDocument(*current_, name) : -1;
    // The test of found comes first, so -1 never reaches IsCurrentExcelDocument. For several files
    // on disk the answer is false without looking, as there is no single name to test.
    const bool exists = OnResourceTab()
                            ? found >= 0 && IsCurrentExcelDocument(*current_, found)
                            : !severalFiles_ && fs::FileExists(DiskExcelPath(folder, name));
    if (!severalFiles_ && exists && !AskConfirm(OverwriteQuestion(name), this))
      throw rtl::Exception("");
    if (OnResourceTab()) {
      // Returns before the folder is remembered, so only saves to disk move the next starting
      // folder.
      Result = ResourceExcelPath(*current_, task_.Paths().TaskFolder(), name, severalFiles_);
      return;
    }
    Result = severalFiles_ ? folder : DiskExcelPath(folder, name);
    common::system::GetSystemConfig().SetValue(LastExcelFolderKey, folder);
  }

  // The folder of the last save, else the desktop, else the home folder.
  static std::string StartFolder() {
    // A remembered folder that has since been removed or unplugged is passed over.
    const std::string last = common::system::GetSystemConfig().ValueOf(LastExcelFolderKey);
    if (!last.empty() && fs::DirectoryExists(last))
      return last;
    const std::string desktop = common::system::GetDesktopDirNoSlash();
    if (fs::DirectoryExists(desktop))
      return desktop;
    return fs::FromNative(QDir::homePath().toStdString());
  }

  taskmodel::TTask &task_;
  bool severalFiles_;
  TExcelFileModel *model_ = nullptr;
  std::string diskFolder_;
  IResourceGroup *current_ = nullptr;
  // Parallel to the items of GroupCombo; rebuilt by each ShowGroup.
  std::vector<TGroupListItem> groupItems_;
  TChooserHistory<std::string> diskHistory_;
  TChooserHistory<IResourceGroup *> groupHistory_;
};

} // namespace

// On entry name is a suggestion of which only the file part is used, the folder being the form's
// own. On return it holds the chosen path, or is empty after a cancel, so a caller who needs the
// old value must keep a copy.
bool AskExcelFileName(taskmodel::TTask &task, std::string &name, QWidget *parent) {
  TfrmgetOstrelFilename dialog(task, false, parent);
  dialog.NameEdit->setText(Q(common::ExtractFileName(name)));
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted) {
    name.clear();
    return false;
  }
  name = dialog.Result;
  return true;
}

// Unlike AskExcelFileName, a cancel leaves the caller's options untouched.
bool AskExcelFilesOptions(taskmodel::TTask &task, TExcelFilesOptions &options, QWidget *parent) {
  TfrmgetOstrelFilename dialog(task, true, parent);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  options.ResourceTab = dialog.OnResourceTab();
  options.UnitNameAsFileName = dialog.UnitNameAsFileName->isChecked();
  // Stored counting from 1: the preset second button, Display[1], gives 2.
  for (int i = 0; i < 4; ++i)
    if (dialog.Display[i]->isChecked())
      options.UnitNameDisplay = i + 1;
  // The group is meaningful only on the resource tab; for disk output it is null and Folder alone
  // tells the place.
  options.Group = dialog.OnResourceTab() ? dialog.CurrentGroup() : nullptr;
  options.Folder = dialog.Result;
  options.WithPeriod = dialog.WithPeriod->isChecked();
  return true;
}

} // namespace runtime
