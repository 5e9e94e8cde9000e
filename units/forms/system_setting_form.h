// The dialog "系统设置": the four working folders (units/work_folders.h),
// each shown read-only with a "..." folder browser.
#pragma once

#include <QDialog>

#include "units/registry/work_folders.h"

class QLineEdit;

namespace units::forms {

inline constexpr const char *SystemSettingCaption = "系统设置";

class TfmSystemSetting : public QDialog {
public:
  explicit TfmSystemSetting(const TSystemSetting &setting, QWidget *parent = nullptr);
  // The folders as the dialog holds them.
  void CopyTo(TSystemSetting &setting) const;
  QLineEdit *Edits[4]; // 上报, 审核, 数据包, 任务
};

// Shows the dialog; OK copies the folders back, saves them into system.cfg
// (SaveWorkFolders) and answers true.
bool RunSystemSetting(TSystemSetting &setting, QWidget *parent = nullptr);

} // namespace units::forms
