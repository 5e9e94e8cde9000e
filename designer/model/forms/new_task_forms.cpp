/*
 * Runs the dialogs that create, import and export report tasks, and those that pick a sheet
 * template or a working folder. The command functions at the end show a form through RunDialog and
 * read its results once it is accepted. TNewProForm makes the task folder in its own accept(), so
 * the folder exists before the command goes on, and a later cancel has to deal with it. The
 * remembered work folder is shared: ChooseFolder sets it and both folder dialogs open on it. Paths
 * are kept in system form with backslashes and turned native only where Qt needs them.
 */
#include "designer/model/forms/new_task_forms.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/model/forms/new_task.h"
#include "designer/model/model_project.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xls/workbook_reader.h"

namespace designer::model::forms {

using gbk::FromQString;
using gbk::ToQString;

namespace {

// Held in a function-local static, so it is built on first use. Empty means that no folder has
// been set or looked up yet, which is the cue for WorkFolder() to fill it.
std::string &WorkFolderSlot() {
  static std::string folder;
  return folder;
}

// A path typed or shown: a native one ("/home/x") or a system one
// ("C:\home\x").
std::string SystemPathOfText(const QString &text) {
  // Trimming comes first, so a leading blank in " /home/x" does not hide the slash that tells the
  // two forms apart.
  const QString trimmed = text.trimmed();
  if (trimmed.startsWith(QLatin1Char('/')))
    return fs::FromNative(trimmed.toUtf8().toStdString());
  return FromQString(trimmed);
}

// The trailing backslash is dropped before the conversion, so "C:\work\" and "C:\work" give the
// same native path.
QString NativeOf(const std::string &systemPath) {
  return QString::fromUtf8(fs::ToNative(::common::ExcludeTrailingBackslash(systemPath)).c_str());
}

// The file system's folders with task folders shown by their task names,
// marked "ERP" and not opened.
class TTaskFolderModel : public QFileSystemModel {
public:
  explicit TTaskFolderModel(QObject *parent) : QFileSystemModel(parent) {
    // Only folders are listed, and read-only mode keeps edits in the tree from changing the disk.
    setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    setReadOnly(true);
  }
  // Five characters at least, so a bare ".QRP" with no name before it does not count, while
  // "a.qrp" does, as case is ignored.
  static bool IsTaskName(const QString &name) {
    return name.size() >= 5 &&
           name.right(4).compare(QStringLiteral(".QRP"), Qt::CaseInsensitive) == 0;
  }
  // The name from the path: fileName() asks data() again.
  QString NameOf(const QModelIndex &index) const {
    // The path holds the real folder name with its extension, whatever data() displays. For the
    // root "/" the last section is empty, so the root is not a task.
    return filePath(index).section(QLatin1Char('/'), -1);
  }
  // Only the text and icon of the first column are replaced: "Sales.QRP" shows as "Sales" with the
  // mark. Other roles and columns go to the base class. Code that needs the real name must take it
  // from filePath(), not from the display text.
  QVariant data(const QModelIndex &index, int role) const override {
    if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::DecorationRole) &&
        IsTaskName(NameOf(index))) {
      if (role == Qt::DisplayRole)
        return NameOf(index).chopped(4);
      if (role == Qt::DecorationRole)
        return ErpMark();
    }
    return QFileSystemModel::data(index, role);
  }
  // Reporting no children removes the expand arrow, so a task folder is a closed item even when it
  // has subfolders on disk.
  bool hasChildren(const QModelIndex &parent) const override {
    return !(parent.isValid() && IsTaskName(NameOf(parent))) &&
           QFileSystemModel::hasChildren(parent);
  }

private:
  static QPixmap ErpMark() {
    QPixmap mark(26, 14);
    mark.fill(Qt::darkRed);
    QPainter painter(&mark);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // A size in pixels, not points, keeps the text within the 14-pixel height at different screen
    // resolutions.
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(mark.rect(), Qt::AlignCenter, QStringLiteral("ERP"));
    return mark;
  }
};

// A selected task folder is drawn on red, other folders as the style
// draws a selection.
class TTaskFolderDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // The cast gives null for an index of another model, and such items keep their usual colours.
    const auto *model = dynamic_cast<const TTaskFolderModel *>(index.model());
    if (!model || !(option->state & QStyle::State_Selected) ||
        !TTaskFolderModel::IsTaskName(model->NameOf(index)))
      return;
    // Both groups are set so that the red stays when the window is no longer the active one. The
    // palette belongs to this item's option, so other rows are not affected.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      option->palette.setColor(group, QPalette::Highlight, Qt::red);
      option->palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
  }
};

// The model comes back through the reference because the callers need it to look up indexes and
// paths. Model and tree are children of `parent` and the delegate is a child of the tree, so Qt
// deletes them all.
QTreeView *FolderTree(QWidget *parent, QFileSystemModel *&model) {
  model = new TTaskFolderModel(parent);
  model->setRootPath(QStringLiteral("/"));
  auto *tree = new QTreeView(parent);
  tree->setModel(model);
  tree->setItemDelegate(new TTaskFolderDelegate(tree));
  for (int column = 1; column < model->columnCount(); ++column)
    tree->hideColumn(column);
  tree->setHeaderHidden(true);
  // Enabling sorting sorts at once by the header's current indicator, so the explicit ascending
  // sort by name has to follow it.
  tree->setSortingEnabled(true);
  tree->sortByColumn(0, Qt::AscendingOrder);
  tree->setMinimumSize(260, 280);
  return tree;
}

void SelectInTree(QTreeView &tree, QFileSystemModel &model, const std::string &systemPath) {
  // A folder that is missing on disk has no valid index, and the selection then stays as it was.
  // Otherwise a change of the current item emits currentChanged, and the dialog's handler rewrites
  // its folder field.
  const QModelIndex index = model.index(NativeOf(systemPath));
  if (!index.isValid())
    return;
  tree.setCurrentIndex(index);
  tree.scrollTo(index);
}

// filePath() keeps the ".QRP" that the display hides, so the result can be given to IsTaskFolder.
std::string SystemPathOfIndex(const QFileSystemModel &model, const QModelIndex &index) {
  return fs::FromNative(model.filePath(index).toUtf8().toStdString());
}

} // namespace

// The default is looked up at the first call with no folder set and then kept, so later calls
// return the same folder until SetWorkFolder() changes it.
std::string WorkFolder() {
  if (WorkFolderSlot().empty())
    WorkFolderSlot() = ::common::IncludeTrailingBackslash(designer::common::DefaultTaskFolder());
  return WorkFolderSlot();
}

void SetWorkFolder(const std::string &folder) {
  WorkFolderSlot() = ::common::IncludeTrailingBackslash(folder);
}

// --- TNewProForm ----------------------------------------------------------------------

TNewProForm::TNewProForm(TWizardMode mode, QWidget *parent) : QDialog(parent), mode_(mode) {
  setWindowTitle(ToQString(mode == TWizardMode::Export ? "另存报表任务" : "新建报表任务"));
  ProName = new QLineEdit(this);
  Edit1 = new QLineEdit(this);
  DirName = new QLineEdit(this);
  BBQcombo = new QComboBox(this);
  // Entries follow the order of PeriodTypeNames, so the index in the box is the period type: 0 for
  // "年报", 1 for "月报". Reordering the names would change the numbers that PeriodType() returns.
  for (const char *name : PeriodTypeNames)
    BBQcombo->addItem(ToQString(name));
  Tree = FolderTree(this, folders_);
  Finish = new QPushButton(ToQString(mode == TWizardMode::Export   ? "导出"
                                     : mode == TWizardMode::Import ? "导入..."
                                                                   : "新建"),
                           this);
  auto *cancel = new QPushButton(ToQString("取消"), this);
  auto *fields = new QFormLayout;
  fields->addRow(ToQString("任务名称："), ProName);
  fields->addRow(ToQString("任务标题："), Edit1);
  fields->addRow(ToQString("报表期类型："), BBQcombo);
  fields->addRow(ToQString("任务目录："), DirName);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Finish);
  buttons->addWidget(cancel);
  auto *right = new QVBoxLayout;
  right->addLayout(fields);
  right->addStretch();
  right->addLayout(buttons);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(Tree);
  layout->addLayout(right);
  resize(640, 360);

  connect(ProName, &QLineEdit::textChanged, this, [this] { UpdateFinish(); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { UpdateFinish(); });
  connect(DirName, &QLineEdit::textChanged, this, [this] { UpdateFinish(); });
  connect(Finish, &QPushButton::clicked, this, &TNewProForm::accept);
  connect(cancel, &QPushButton::clicked, this, &TNewProForm::reject);
  // Connected before the first selection below, so that selection already goes through the
  // handler. folders_ was filled by FolderTree through its reference parameter.
  connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { TreeSelectionChanged(); });
  const std::string work = WorkFolder();
  // The folder has to exist before SelectInTree looks for it, as a missing path has no index. The
  // text is set separately, so the field is filled even if no item gets selected.
  fs::ForceDirectories(work);
  DirName->setText(ToQString(fs::ShownPath(work)));
  SelectInTree(*Tree, *folders_, work);
  // Name and title start empty, so Finish starts disabled. The call is explicit because
  // textChanged comes only when a text really changes.
  UpdateFinish();
}

std::string TNewProForm::TaskName() const {
  return FromQString(ProName->text().trimmed());
}
std::string TNewProForm::TaskTitle() const {
  return FromQString(Edit1->text());
}
std::string TNewProForm::ParentFolder() const {
  return SystemPathOfText(DirName->text());
}
int TNewProForm::PeriodType() const {
  return BBQcombo->currentIndex();
}

void TNewProForm::SetFields(const std::string &name, const std::string &title, int periodType) {
  ProName->setText(ToQString(name));
  Edit1->setText(ToQString(title));
  // The box has ten entries, so a value outside 0 to 9, such as -1 or 10, falls back to the first
  // one instead of leaving the box without a choice.
  BBQcombo->setCurrentIndex(periodType >= 0 && periodType < BBQcombo->count() ? periodType : 0);
}

void TNewProForm::SelectFolder(const std::string &systemPath) {
  SelectInTree(*Tree, *folders_, systemPath);
  // Needed when the folder is already current: the tree emits nothing then, and fields edited
  // since would keep their text. After a real change the handler simply runs a second time with
  // the same result.
  TreeSelectionChanged();
}

void TNewProForm::UpdateFinish() {
  const std::string parent = ParentFolder();
  // The name is tested trimmed, as TaskName() returns it, and the title as typed. The parent
  // folder must already exist, since this form does not offer to create it as TGetDirForm does.
  // The disk is asked last, only when the other tests pass.
  Finish->setEnabled(!ProName->text().trimmed().isEmpty() && !Edit1->text().isEmpty() &&
                     !parent.empty() && fs::DirectoryExists(parent));
}

void TNewProForm::TreeSelectionChanged() {
  const QModelIndex index = Tree->currentIndex();
  if (!index.isValid())
    return;
  const std::string path = SystemPathOfIndex(*folders_, index);
  // Choosing a task folder points the form at the folder around it: for "C:\work\Sales.QRP" the
  // folder field gets "C:\work" and the name field the task's name. A plain folder changes only
  // the folder field, so a name already typed is kept.
  if (IsTaskFolder(path)) {
    const std::string parent = path.substr(0, path.find_last_of('\\'));
    DirName->setText(ToQString(fs::ShownPath(parent)));
    ProName->setText(ToQString(model::TaskNameOfFolder(path + "\\")));
  } else {
    DirName->setText(ToQString(fs::ShownPath(path)));
  }
}

void TNewProForm::accept() {
  const TNewTaskFields fields{ParentFolder(), TaskName(), TaskTitle(), PeriodType()};
  // The folder is prepared while the form is still open. An empty result keeps the form up, so the
  // fields can be changed and OK pressed again. The last argument is false only for an export.
  target_ = PrepareTaskFolder(fields, OpenTaskFolder, mode_ != TWizardMode::Export);
  if (!target_.empty())
    QDialog::accept();
}

// --- TRpwizardform ---------------------------------------------------------------------

TRpwizardform::TRpwizardform(const std::string &folder, QWidget *parent,
                             const std::string &userFolder)
    : QDialog(parent), folder_(::common::IncludeTrailingBackslash(folder)) {
  setWindowTitle(ToQString("新建"));
  List = new QListWidget(this);
  // Must stay the first entry, because ChosenFile() takes row 0 for the blank sheet.
  List->addItem(ToQString(BlankSheetEntry));
  // The installed templates, then the user's own; each entry knows its folder.
  for (const std::string &from :
       {folder_,
        userFolder.empty() ? std::string() : ::common::IncludeTrailingBackslash(userFolder)})
    if (!from.empty())
      for (const std::string &name : designer::common::ListFileNamesByExt(from, ".RPF")) {
        auto *item = new QListWidgetItem(ToQString(name), List);
        // Both folders may hold a template of the same name, so the text alone would not tell
        // which file is meant.
        item->setData(Qt::UserRole, ToQString(from));
      }
  Preview = new QLabel(this);
  Preview->setMinimumSize(240, 200);
  Preview->setFrameShape(QFrame::Box);
  Preview->setAlignment(Qt::AlignCenter);
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(ToQString("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(ToQString("取消"), QDialogButtonBox::RejectRole);
  auto *page = new QHBoxLayout;
  page->addWidget(List);
  page->addWidget(Preview);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(ToQString("系统模板报表"), this));
  layout->addLayout(page);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(List, &QListWidget::currentRowChanged, this, [this] { ShowPreview(); });
  connect(List, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  // Comes after the currentRowChanged connection, so the first preview is drawn before the form is
  // shown.
  List->setCurrentRow(0);
}

std::string TRpwizardform::ChosenFile() const {
  const int row = List->currentRow();
  // Row 0 is the blank sheet and -1 means that nothing is current; both give an empty string.
  // Otherwise the parts are simply joined, "C:\T\" and "Day" giving "C:\T\Day.RPF", which relies
  // on the stored folder ending with a backslash.
  if (row <= 0)
    return std::string();
  return FromQString(List->item(row)->data(Qt::UserRole).toString()) +
         FromQString(List->item(row)->text()) + ".RPF";
}

void TRpwizardform::ShowPreview() {
  const std::string file = ChosenFile();
  QPixmap picture;
  if (file.empty()) {
    picture = QPixmap(200, 160);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(Qt::gray);
    // Lines at 10, 46, 82, 118, 154 and 190 make five columns, and those from 10 to 150 in steps
    // of 20 make seven rows. Both steps divide their span evenly, so the last lines close the
    // frame.
    for (int x = 10; x <= 190; x += 36)
      painter.drawLine(x, 10, x, 150);
    for (int y = 10; y <= 150; y += 20)
      painter.drawLine(10, y, 190, y);
  } else {
    // The picture lies beside the template: the four characters of ".RPF" are cut and ".emf" is
    // added. If it is absent or cannot be loaded, the pixmap stays null and setPixmap clears the
    // previous preview.
    const std::string emf = file.substr(0, file.size() - 4) + ".emf";
    if (fs::FileExists(emf))
      picture.load(NativeOf(emf));
  }
  Preview->setPixmap(picture);
}

// --- TGetDirForm -------------------------------------------------------------------------

TGetDirForm::TGetDirForm(const std::string &caption, QWidget *parent) : QDialog(parent) {
  setWindowTitle(ToQString(caption));
  // A local is enough: the model is a child of the dialog, and the handler below captures the
  // pointer by value.
  QFileSystemModel *model = nullptr;
  Tree = FolderTree(this, model);
  DirName = new QLineEdit(this);
  Ok = new QPushButton(ToQString("确定"), this);
  auto *cancel = new QPushButton(ToQString("取消"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Tree);
  layout->addWidget(DirName);
  layout->addLayout(buttons);
  connect(DirName, &QLineEdit::textChanged, this,
          [this] { Ok->setEnabled(!DirName->text().trimmed().isEmpty()); });
  connect(Ok, &QPushButton::clicked, this, &TGetDirForm::accept);
  connect(cancel, &QPushButton::clicked, this, &TGetDirForm::reject);
  connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, model](const QModelIndex &index) {
            const std::string path = SystemPathOfIndex(*model, index);
            // A task folder empties the field, which disables OK through textChanged. accept()
            // tests again because a path can also be typed.
            DirName->setText(IsTaskFolder(path) ? QString() : ToQString(fs::ShownPath(path)));
          });
  const std::string work = WorkFolder();
  // The work folder is not created here as in TNewProForm. If it is gone, the field still names it
  // and accept() offers to make it.
  DirName->setText(ToQString(fs::ShownPath(work)));
  SelectInTree(*Tree, *model, work);
  Ok->setEnabled(!DirName->text().trimmed().isEmpty());
}

void TGetDirForm::accept() {
  // Each refusal below returns without QDialog::accept(), so the dialog stays open with the text
  // as typed and chosen_ unchanged.
  const std::string folder = SystemPathOfText(DirName->text());
  if (IsTaskFolder(folder)) {
    ::common::widgets::ShowMessageBox(TaskFolderRefusedText, "", lib::MB_OK | lib::MB_ICONERROR);
    return;
  }
  if (!fs::DirectoryExists(folder)) {
    if (::common::widgets::ShowMessageBox(FolderMissingText, FolderMissingCaption,
                                          lib::MB_YESNO | lib::MB_ICONQUESTION) != lib::IDYES)
      return;
    if (!fs::ForceDirectories(folder)) {
      ::common::widgets::ShowMessageBox(CannotMakeFolderText, "", lib::MB_OK | lib::MB_ICONERROR);
      return;
    }
  }
  chosen_ = ::common::IncludeTrailingBackslash(folder);
  QDialog::accept();
}

// --- The commands ------------------------------------------------------------------------

bool ChooseSheetTemplate(QWidget *parent, const std::string &folder, int subfolder,
                         std::string &file, const std::string &userFolder) {
  // With subfolder 1, "C:\T" becomes "C:\T\xxb\"; other values use the folder itself. An empty
  // user folder is passed on empty, since adding the subfolder would make it a path that the form
  // tries to list.
  const std::string sub = subfolder == 1 ? "xxb\\" : "";
  TRpwizardform form(::common::IncludeTrailingBackslash(folder) + sub, parent,
                     userFolder.empty() ? userFolder
                                        : ::common::IncludeTrailingBackslash(userFolder) + sub);
  // Only "取消" cancels: the window's close button chooses the blank sheet.
  bool cancelPressed = false;
  // The button is found by its caption, so this text must match the one TRpwizardform gives it.
  // The flag is captured by reference and is set before RunDialog returns.
  for (QPushButton *button : form.findChildren<QPushButton *>())
    if (button->text() == ToQString("取消"))
      QObject::connect(button, &QPushButton::clicked, &form, [&] { cancelPressed = true; });
  const int result = ::common::widgets::RunDialog(form);
  // Esc rejects the form without a click, so it too counts as a blank sheet. On a real cancel
  // `file` is left untouched.
  if (result != QDialog::Accepted && cancelPressed)
    return false;
  file = result == QDialog::Accepted ? form.ChosenFile() : std::string();
  return true;
}

std::string ChooseFolder(QWidget *parent, const std::string &caption) {
  TGetDirForm form(caption, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return std::string();
  // Remembered only after OK, so a cancelled choice does not change where the next dialog opens.
  SetWorkFolder(form.Chosen());
  return form.Chosen();
}

bool RunNewTaskWizard(QWidget *parent, model::TRpProject &task, bool newMode,
                      const std::string &workbook) {
  std::string book = workbook;
  // In new mode `workbook` is not used. The file is asked for before the task form, so giving up
  // here leaves no task folder behind.
  if (!newMode && book.empty()) {
    QFileDialog dialog(parent, ToQString("读入整个Book成报表任务"), NativeOf(WorkFolder()),
                       ToQString("Excel文件 (*.xls *.xlsx)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (::common::widgets::RunDialog(dialog) != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty())
      return false;
    book = fs::FromNative(dialog.selectedFiles().front().toUtf8().toStdString());
  }
  TNewProForm form(newMode ? TWizardMode::New : TWizardMode::Import, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  const TNewTaskFields fields{form.ParentFolder(), form.TaskName(), form.TaskTitle(),
                              form.PeriodType()};
  // The form has already made this folder, so each way out below settles whether it stays.
  const std::string target = form.Target();
  if (newMode) {
    std::string file;
    if (!ChooseSheetTemplate(parent, designer::common::TemplateDir(), 1, file,
                             designer::common::UserTemplateDir())) {
      // Cancelling the template choice takes back the folder made on OK.
      designer::common::DeleteFolderTree(target);
      return false;
    }
    return BuildNewTask(task, fields, target, file);
  }
  xls::TReadBook read;
  // The layout is read only when WorksheetSheets().Make is set. Only rtl::Exception becomes a
  // message here; other exceptions pass to the caller.
  try {
    read =
        WorksheetSheets().Make ? xls::TReadBook::ReadWithLayout(book) : xls::TReadBook::Read(book);
  } catch (const rtl::Exception &error) {
    // The folder made on OK stays, as after any failed import.
    ::common::widgets::ShowMessageBox(error.Message, "", lib::MB_OK | lib::MB_ICONERROR);
    return false;
  }
  QProgressDialog wait(QString(), ToQString("取消"), 0, read.SheetCount(), parent);
  wait.setWindowTitle(ToQString(ExcelWaitCaption));
  // Zero makes the dialog appear at once instead of after Qt's usual delay.
  wait.setMinimumDuration(0);
  return BuildTaskFromWorkbook(task, fields, target, read, [&](int sheet, int sheets) {
    wait.setLabelText(ToQString("共" + std::to_string(sheets) + "页，正在打开第" +
                                std::to_string(sheet) + "页..."));
    // The bar counts finished sheets: while sheet 3 of 5 opens, the label says 3 and the bar
    // stands at 2. The return value is false once the wait has been cancelled.
    wait.setValue(sheet - 1);
    return !wait.wasCanceled();
  });
}

bool ExportTaskAs(QWidget *parent, const model::TRpProject &open) {
  // Tested on disk before the form opens, so no target folder is made for a task that has no file
  // yet.
  if (!fs::FileExists(open.TaskFilePath())) {
    ::common::widgets::ShowMessageBox(UnsavedTaskText, UnsavedTaskCaption,
                                      lib::MB_OK | lib::MB_ICONERROR);
    return false;
  }
  TNewProForm form(TWizardMode::Export, parent);
  // Must be set before the form runs, because its accept() passes it on when checking the target.
  form.OpenTaskFolder = open.TaskFolder;
  // The proposed name differs from the open one, "Sales" becoming "New Sales", while title and
  // period type are taken over.
  form.SetFields("New " + open.TaskName(), open.TaskTitle(), open.PeriodType());
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  const TNewTaskFields fields{form.ParentFolder(), form.TaskName(), form.TaskTitle(),
                              form.PeriodType()};
  return ExportTaskFolder(open, fields, form.Target());
}

} // namespace designer::model::forms
