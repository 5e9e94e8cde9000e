#include "controls/dialogs/file_choosers.h"

#include <QFileDialog>

#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

namespace {

QString NativeQPath(std::string_view path) {
  return path.empty() ? QString() : QString::fromUtf8(fs::ToNative(path));
}

void PrepareChooser(QFileDialog &dialog, std::string_view title, std::string_view initialFolder) {
  dialog.setWindowTitle(gbk::ToQString(title));
  if (!initialFolder.empty())
    dialog.setDirectory(NativeQPath(initialFolder));
}

// Runs the chooser and gives the chosen path as a system path; empty when
// cancelled.
std::string RunChooser(QFileDialog &dialog) {
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty())
    return {};
  return fs::FromNative(chosen.front().toStdString());
}

} // namespace

QStringList FileDialogFilters(std::string_view filter) {
  QStringList filters;
  const common::TStringArray parts = common::SplitToArray(filter, "|");
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = gbk::ToQString(parts[i + 1]);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << gbk::ToQString(parts[i]) + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters;
}

bool AskFolder(QWidget *owner, std::string_view title, std::string_view root,
               std::string_view initial, std::string &folder) {
  QFileDialog dialog(owner ? owner : common::widgets::GetOwnerWindow());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  PrepareChooser(dialog, title, initial.empty() ? root : initial);
  folder = RunChooser(dialog);
  return !folder.empty();
}

bool AskOpenFileName(QWidget *owner, std::string_view initialFolder, std::string_view filter,
                     std::string &fileName, std::string_view title) {
  QFileDialog dialog(owner ? owner : common::widgets::GetOwnerWindow());
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(FileDialogFilters(filter));
  PrepareChooser(dialog, title, initialFolder);
  fileName = RunChooser(dialog);
  return !fileName.empty();
}

bool AskOpenFileNames(QWidget *owner, std::string_view initialFolder, std::string_view filter,
                      std::vector<std::string> &fileNames, std::string_view title) {
  QFileDialog dialog(owner ? owner : common::widgets::GetOwnerWindow());
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(FileDialogFilters(filter));
  PrepareChooser(dialog, title, initialFolder);
  fileNames.clear();
  if (common::widgets::RunDialog(dialog) == QDialog::Accepted)
    for (const QString &chosen : dialog.selectedFiles())
      fileNames.push_back(fs::FromNative(chosen.toStdString()));
  return !fileNames.empty();
}

bool AskSaveFileName(QWidget *owner, std::string_view initialFolder, std::string_view filter,
                     std::string &fileName, std::string_view title, std::string_view proposedName,
                     std::string_view defaultExt) {
  QFileDialog dialog(owner ? owner : common::widgets::GetOwnerWindow());
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(FileDialogFilters(filter));
  PrepareChooser(dialog, title, initialFolder);
  std::string_view ext = defaultExt;
  if (ext.starts_with('.'))
    ext.remove_prefix(1);
  dialog.setDefaultSuffix(gbk::ToQString(ext));
  const std::string proposed = common::RemoveInvalidFileNameChars(proposedName);
  if (!proposed.empty())
    dialog.selectFile(gbk::ToQString(proposed));
  fileName = RunChooser(dialog);
  return !fileName.empty();
}

} // namespace controls
