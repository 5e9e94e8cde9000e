/*
 * Asks the user how to export the open task and then runs the export. RunTaskExport supplies
 * default message boxes, shows the dialog and, once it is accepted, reads the choices through the
 * getters and hands them to ExportTaskFolder. Confirm has by then checked and made the target
 * folder, so the dialog can stay open for another name when that fails. UpdateStates keeps the
 * controls in step with the chosen kind and the typed folder.
 */
#include "exchange/maintenance/task_export_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "exchange/maintenance/task_export_folder.h"
#include "exchange/tasks/task_pickers.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/task.h"

namespace exchange::maintenance {

namespace {

constexpr int kKinshipHintMs = 30000;

// Program text is held as GBK bytes and Qt wants QString, so captions, literals and chosen paths
// pass through here on their way to a widget.
QString ExportQ(std::string_view text) {
  return gbk::ToQString(text);
}

} // namespace

// Widgets get the dialog or the group box as parent, directly or through a layout, so Qt deletes
// them with the dialog and the plain pointers need no cleanup.
TFmTaskExportOption::TFmTaskExportOption(const std::string &caption, TTaskExportBoxes boxes,
                                         QWidget *parent)
    : QDialog(parent), boxes_(std::move(boxes)) {
  setWindowTitle(ExportQ(TaskExportCaption));
  auto *RadioGroup1 = new QGroupBox(ExportQ("任务类型"), this);
  Derive = new QRadioButton(ExportQ("派生任务"), RadioGroup1);
  NewTask = new QRadioButton(ExportQ("新任务"), RadioGroup1);
  Derive->setChecked(true);
  auto *kinds = new QHBoxLayout(RadioGroup1);
  kinds->addWidget(Derive);
  kinds->addWidget(NewTask);
  Edit2 = new QLineEdit(ExportQ(caption), this);
  Edit1 = new QLineEdit(this);
  auto *SpeedButton1 = new QPushButton(ExportQ("..."), this);
  CheckBox_KeepParentInfo = new QCheckBox(ExportQ("保留任务血缘关系"), this);
  CheckBox_KeepParentInfo->setToolTip(
      ExportQ("如果不希望导出任务从当前任务自动更新审核公式，请不要勾选，否则请勾选以便当前任务审核"
              "公式的变动总能通知导出任务进行审核公式自动升级。"));
  CheckBox_KeepParentInfo->setToolTipDuration(kKinshipHintMs);
  auto *note = new QLabel(ExportQ("（将当前任务基本信息记录到被导出任务中）"), this);
  CheckBox1 = new QCheckBox(ExportQ("清除任务注册信息"), this);
  BitBtn1 = new QPushButton(ExportQ("确定"), this);
  auto *BitBtn2 = new QPushButton(ExportQ("取消"), this);

  auto *folderRow = new QHBoxLayout;
  folderRow->addWidget(Edit1, 1);
  folderRow->addWidget(SpeedButton1);
  auto *kinRow = new QHBoxLayout;
  kinRow->addWidget(CheckBox_KeepParentInfo);
  kinRow->addWidget(note, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(RadioGroup1);
  layout->addWidget(new QLabel(ExportQ("新任务标题"), this));
  layout->addWidget(Edit2);
  layout->addWidget(new QLabel(ExportQ("保存任务到："), this));
  layout->addLayout(folderRow);
  layout->addLayout(kinRow);
  layout->addWidget(CheckBox1);
  layout->addLayout(buttons);
  resize(480, 280);

  // Connected after all the widgets exist, because UpdateStates uses the check box and the confirm
  // button. Watching one radio button is enough: the two share a parent and exclude each other, so
  // choosing either toggles this one.
  connect(Derive, &QRadioButton::toggled, this, [this] { UpdateStates(); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { UpdateStates(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] {
    const std::string chosen = exchange::tasks::PickTaskFolderOfKind(
        this, common::system::ReadSystemSetting("Taskdir"), {}, "QRP");
    // An empty answer means nothing was chosen, and the typed folder is kept.
    if (!chosen.empty())
      Edit1->setText(ExportQ(chosen));
  });
  // No signal has fired yet, so the first states are set by hand: with the derived kind checked
  // and no folder typed, both the clearing box and the confirm button start disabled.
  UpdateStates();
}

// A disabled check box keeps its tick, which is why ClearRegistration tests the kind as well.
// Blank text must keep the confirm button off, since TargetFolder would turn it into a bare
// ".QRP".
void TFmTaskExportOption::UpdateStates() {
  CheckBox1->setEnabled(NewTask->isChecked());
  BitBtn1->setEnabled(!Edit1->text().trimmed().isEmpty());
}

bool TFmTaskExportOption::Derived() const {
  return Derive->isChecked();
}

std::string TFmTaskExportOption::NewCaption() const {
  return gbk::FromQString(Edit2->text().trimmed());
}

// Confirm and RunTaskExport both take the folder from here, so the one checked and made is the one
// exported to: typing "D:\Work\a " gives "D:\Work\a.QRP" in both.
std::string TFmTaskExportOption::TargetFolder() const {
  return ExportTargetFolder(gbk::FromQString(Edit1->text()));
}

bool TFmTaskExportOption::KeepKinship() const {
  return CheckBox_KeepParentInfo->isChecked();
}

bool TFmTaskExportOption::ClearRegistration() const {
  return NewTask->isChecked() && CheckBox1->isChecked();
}

// A plain file of that name is refused too. Making the folder before accepting shows a bad path or
// a missing right while the user can still correct it; ExportTaskFolder then finds the folder in
// place.
void TFmTaskExportOption::Confirm() {
  const std::string folder = TargetFolder();
  if (fs::DirectoryExists(folder) || fs::FileExists(folder)) {
    boxes_.inform(TaskExportExistsText);
    return;
  }
  if (!common::ForceDirectoryPath(folder)) {
    boxes_.error("不能创建目录：" + fs::ShownPath(folder));
    return;
  }
  accept();
}

// Boxes passed in by the caller are kept and only empty ones get the default, so the export can
// run without message windows. The same boxes serve the dialog and the messages after it.
bool RunTaskExport(taskmodel::TTask &task, QWidget *owner, TTaskExportBoxes boxes) {
  if (!boxes.inform)
    boxes.inform = [owner](const std::string &text) {
      common::widgets::ShowMessageBox(text, "提示", lib::MB_ICONINFORMATION, owner);
    };
  if (!boxes.error)
    boxes.error = [owner](const std::string &text) { controls::ShowError(text, owner); };
  TFmTaskExportOption form(task.TaskCaption, boxes, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  const std::string folder = form.TargetFolder();
  try {
    ExportTaskFolder(task, form.Derived(), form.NewCaption(), folder, form.KeepKinship(),
                     form.ClearRegistration());
  } catch (const std::exception &e) {
    // Still true, because the result says whether the user confirmed, not whether the export
    // worked.
    boxes.error(e.what());
    return true;
  }
  boxes.inform("已将报表任务导出到目录\"" + fs::ShownPath(folder) + "\"中!");
  return true;
}

} // namespace exchange::maintenance
