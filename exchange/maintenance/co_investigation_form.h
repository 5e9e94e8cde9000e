// The wizard "装入跨省协查企业及数据": logs in to the collection server
// with the task's identity, lists the co-investigation enterprises, adds
// the chosen ones (their codes checked) to the unit list, loads their
// returns of the current period and marks them in the unit report.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "exchange/maintenance/co_investigation.h"
#include "exchange/maintenance/returned_data_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTreeWidget;

namespace common {
class TStringMap;
}

namespace exchange::net {
class TRpServer;
struct TServerTaskInfo;
} // namespace exchange::net

namespace exchange::maintenance {

class TfrmLoadXCData : public TLoadWizard {
public:
  TfrmLoadXCData(TLoadWizardHost host, QWidget *parent = nullptr);
  ~TfrmLoadXCData() override;

  // Login page "下一步": the server's task, the login, the list.
  void LoginNext();
  // Enterprise page "下一步": the chosen ones added, loaded and marked.
  void EnterprisesNext();
  void SelectAll(bool checked);
  void CountSelected();
  // The checked enterprises as the tree holds them (code kept apart from
  // the shown text).
  std::vector<TXcEnterprise> CheckedEnterprises() const;
  // Codes refused by the checks, one line each with the reason.
  const std::vector<std::string> &RefusedLines() const { return refused_; }
  const std::string &ListFile() const { return listFile_; }

  QComboBox *newLogin_Combo_URL = nullptr;
  QLineEdit *newLogin_Edit_ID = nullptr;
  QLineEdit *newLogin_Edit_Password = nullptr;
  QCheckBox *newLogin_Check_SSL = nullptr;
  QCheckBox *newLogin_Check_SavePass = nullptr;
  QTreeWidget *ckTv_xcBbhs = nullptr;
  QLabel *label_xcCount = nullptr;
  QLabel *label_selCount = nullptr;
  QCheckBox *ckBox_addToCurBbq = nullptr;
  QCheckBox *ckBox_addToUL = nullptr;

private:
  void StopRunning() override;
  void FillLoginPage();
  void SaveLoginSettings();
  void FillTree(const std::vector<TXcEnterprise> &list);
  void DownloadAndLoad(const std::vector<TXcEnterprise> &chosen);
  common::TStringMap &Settings();

  std::unique_ptr<net::TRpServer> server_;
  std::unique_ptr<net::TServerTaskInfo> serverTask_;
  std::unique_ptr<TXcLoadDataHost> loadHost_;
  std::string listFile_;
  std::string bbq_;
  int total_ = 0;
  int selected_ = 0;
  std::vector<std::string> refused_;
};

// The main window's "导入协查企业名单及数据" with a task open.
void RunLoadXcData(TLoadWizardHost host, QWidget *owner = nullptr);

} // namespace exchange::maintenance
