// The wizard "装入退回清单": a returned-data list (".PAB") from the upper
// level loaded into the open task through the returned-data load host. By
// default only the return marks of the unit records and the report
// "BACKNOTE" are taken; "读入退回清单中包含的数据" takes all the data.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "exchange/load/load_host.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace controls {
class TfrmVclProgress2;
}

namespace exchange {
class ITask;
}

namespace exchange::maintenance {

// The field of the unit report's data cell with this title (or of that
// name); empty when the unit report has none.
std::string UnitReportFieldOfTitle(ITask &task, const std::string &title);

// What the data wizards need from the program around them.
struct TLoadWizardHost {
  ITask *task = nullptr;                                 // the open task; null without one
  std::function<bool(const std::string &question)> ask;  // Yes/No
  std::function<void(const std::string &text)> inform;   // information, focus kept
  std::function<void(const std::string &text)> error;    // a failure's message
  std::function<void(const std::string &file)> openFile; // the desktop's "open"
  // The load host's questions ("请确定" with "以后不再询问").
  load::TLoadHostAskEvent loadAsk;
};

// Message boxes owned by the window, the question box of the load host
// and the desktop's opening of files.
void UseLoadWizardBoxes(TLoadWizardHost &host, QWidget *owner);

// The pages and buttons the data wizards share: the embedded progress
// window on the page "progress", " 完成(&O) ", "详细信息(&D)" and "取消(&C)".
class TLoadWizard : public QDialog {
public:
  TLoadWizard(TLoadWizardHost host, QWidget *parent);
  ~TLoadWizard() override;

  void CancelClicked();
  // Saves the log lines to the temporary log file and opens it.
  void ShowLog();
  bool Busy() const { return busy_; }
  controls::TfrmVclProgress2 &Progress() { return *progress_; }

  QPushButton *Btn_Progress_Complete = nullptr;
  QPushButton *Btn_Cancel = nullptr;
  QPushButton *BtnShowLog = nullptr;
  QLabel *Label14 = nullptr;
  QStackedWidget *Notebook = nullptr;

protected:
  // A page of the notebook by its name.
  void ShowPage(const char *name);
  int AddPage(QWidget *page, const char *name);
  // The failure of a step: a cancel closes the wizard quietly, any other
  // is shown and the wizard stays.
  void Failed(const std::exception &e);
  // Called when the user confirmed stopping a running step.
  virtual void StopRunning() {}

  TLoadWizardHost host_;
  controls::TfrmVclProgress2 *progress_ = nullptr;
  QWidget *progressPage_ = nullptr;
  QLabel *progressTitle_ = nullptr;
  bool busy_ = false;
  std::string logFile_;

private:
  std::vector<std::string> pageNames_;
};

class TFrmLoadBackData : public TLoadWizard {
public:
  TFrmLoadBackData(TLoadWizardHost host, QWidget *parent = nullptr);
  ~TFrmLoadBackData() override;

  void Browse();
  // "下一步": the file checked, then loaded; a failure is shown.
  void Next();
  void LoadBackFile(const std::string &file);
  load::TBackDataCustomLoadData &LoadHost() { return *loadHost_; }

  QLineEdit *FilePath_Edit = nullptr;
  QCheckBox *ckIncludeData = nullptr;
  QPushButton *filePath_Btn_Next = nullptr;

private:
  // Without "读入退回清单中包含的数据" only the return marks are written.
  void FilterCell(const std::string &report, const std::string &cellName, bool &skip) const;

  std::unique_ptr<load::TBackDataCustomLoadData> loadHost_;
  std::string unitReport_;
  std::string backUserField_, backDateField_;
};

// The main window's "装入退回清单".
void RunLoadBackData(TLoadWizardHost host, QWidget *owner = nullptr);

} // namespace exchange::maintenance
