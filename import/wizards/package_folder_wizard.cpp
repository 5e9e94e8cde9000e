/*
 * Supplies the steps that folder-based wizards share: a derived class chooses the mask, and the
 * same codeOfName_ both labels the units and later finds their files.
 */
#include "import/wizards/package_folder_wizard.h"

#include "platform/rtl/number_text.h"

namespace import {

TPackageFolderWizard::TPackageFolderWizard(taskmodel::TTask &task, TCodeOfName codeOfName)
    : task_(task), codeOfName_(codeOfName) {}

void TPackageFolderWizard::ListPackages(const std::string &mask) {
  Units = ListPackageEntries(Folder, mask, Files, Unmatched, codeOfName_);
}

void TPackageFolderWizard::KeepTickedUnits() {
  // Files is passed by reference and shrinks to the kept packages.
  MappingLines = MapTickedPackages(task_, Files, Units, codeOfName_);
}

TCountSettings TPackageFolderWizard::CountSettings(int &nationalCount) const {
  TCountSettings counts = ReadCountSettings(TaskResourceFile(task_, CountSettingsFileName));
  if (!rtl::TryDigitsToInt(counts.Total, nationalCount, 9))
    nationalCount = 0;
  return counts;
}

} // namespace import
