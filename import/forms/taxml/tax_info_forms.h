// The dialogs around the taxpayer-information exchange: the request's
// export, the answer's import, and the editors of the office map and of
// the indicator mapping. Each keeps its rules in a model that needs no
// display; the Qt dialogs only show and forward.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace lib {
class IProgress;
}
namespace controls {
class TfrmVclProgress2;
}
namespace taskmodel {
class TTask;
}
namespace calc {
class TTaskReportTables;
}

namespace import {

inline constexpr const char *MappingChangedQuestion = "对应关系已经改变！你确定保存吗?";
inline constexpr const char *ExportCancelQuestion = "正在导出文件你确认取消吗?";
inline constexpr const char *ImportCancelQuestion = "正在导入文件你确认取消吗?";

// A mapping file's text as its editor shows it.
class TZgMappingText {
public:
  // The office map: the user's copy in the settings folder.
  static TZgMappingText OfficeMap();
  // The task's indicator mapping; the built-in text when it has none
  // (then closing asks whether to save it).
  static TZgMappingText IndicatorMap(const taskmodel::TTask &task);
  const std::string &Shown() const { return shown_; }
  // The edited text differs from the file's, line ends aside.
  bool IsChanged(const std::string &text) const;
  // The lines with CR LF, written atomically; the task's file refuses a
  // protected task and a read-only login.
  void Save(const std::string &text) const;
  std::string Path;

private:
  const taskmodel::TTask *task_ = nullptr;
  std::string shown_, remembered_;
};

class TfrmZgMappingText : public QDialog {
  Q_OBJECT
public:
  TfrmZgMappingText(TZgMappingText text, bool officeMap, QWidget *owner);
  QPlainTextEdit *Memo() const { return memo_; }
  // Closing asks to save a changed text.
  void done(int result) override;

private:
  TZgMappingText text_;
  QPlainTextEdit *memo_ = nullptr;
};

// "征管税务机关代码与报表户对应设置" / "编辑征管接口指标对应关系".
void EditZgdmToBbh(QWidget *owner);
void EditZgZbMapping(const taskmodel::TTask &task, QWidget *owner);

// The export or import dialog's state and run.
class TZgExchangeModel {
public:
  enum class TMode { Export, Import };
  TZgExchangeModel(TMode mode, taskmodel::TTask &task, calc::TTaskReportTables &tables);

  TMode Mode;
  // The folder of the export, the answer file of the import.
  std::string Path;
  bool AllUnits = false;
  // The records of the units chosen in the main window.
  std::vector<int> SelectedRecords;
  bool Finished = false;
  bool Busy = false;
  std::string Status;
  // The run; false when it failed (with the message in `error`, empty
  // for a stop) and nothing more than what Status says happened.
  bool Start(lib::IProgress *progress, std::string &error);

private:
  void RunExport(lib::IProgress *progress);
  void RunImport(lib::IProgress *progress);
  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;
};

class TfrmZgExchange : public QDialog {
  Q_OBJECT
public:
  TfrmZgExchange(TZgExchangeModel::TMode mode, taskmodel::TTask &task,
                 calc::TTaskReportTables &tables, QWidget *owner);
  TZgExchangeModel &Model() { return model_; }
  QLineEdit *PathEdit() const { return path_; }
  QRadioButton *AllUnitsButton() const { return all_; }
  QPushButton *OkButton() const { return ok_; }
  QPushButton *CancelButton() const { return cancel_; }
  controls::TfrmVclProgress2 *Progress() const { return progress_; }
  void Start();
  void Cancel();

private:
  void Browse();
  void Enable(bool on);
  TZgExchangeModel model_;
  QLineEdit *path_ = nullptr;
  QPushButton *browse_ = nullptr, *ok_ = nullptr, *cancel_ = nullptr;
  QGroupBox *options_ = nullptr;
  QRadioButton *all_ = nullptr, *chosen_ = nullptr;
  controls::TfrmVclProgress2 *progress_ = nullptr;
};

} // namespace import
