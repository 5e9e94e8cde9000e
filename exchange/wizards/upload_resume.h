// Resuming an interrupted piece upload ("续传数据"): the piece folders of
// the data-package temporary folder that belong to the open task, a login
// to the server their resume file names, and the rest of the upload. The
// rules live in TResumeUploadCore; TFrmContinueUploadData shows its pages
// "selectPkg", "Login" and "progress".
//
// A resume belongs to the task when its `taskid` is the task's server id
// (GUID "." structure hash) or, for an upload the submit wizard started,
// its `taskserverid` is. A resume that succeeds removes its folder.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "common/text/string_map.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace controls {
class TfrmVclProgress2;
}
namespace lib {
class IProgress;
}
namespace exchange::net {
class TRpServer;
}

namespace exchange::wizards {

class TContinueUploadDataObject {
public:
  TContinueUploadDataObject(std::string taskServerId, std::string tempFolder);
  const std::vector<std::string> &Folders() const { return folders_; }
  // The whole "info.txt" of the folder at the index; empty when missing.
  std::string InfoText(int index) const;
  // "任务ID:" + taskid and "报表期:" + bbq, each line ended by CR LF.
  static std::string Describe(const std::string &resumeText);

private:
  std::string taskServerId_, tempFolder_;
  std::vector<std::string> folders_;
};

class TResumeUploadCore {
public:
  explicit TResumeUploadCore(std::string taskServerId);
  ~TResumeUploadCore();

  // The combo box's items: the resume file's datetime, ":" and the folder.
  std::vector<std::string> Items() const;
  const TContinueUploadDataObject &Uploads() const { return *uploads_; }
  // The package page's Next: reads the chosen resume (-1: none chosen).
  void SelectPackage(int index);
  const common::TStringMap &Resume() const { return resume_; }
  // The login page's Next: looks the task up and logs in (raises with the
  // message), then runs the rest of the upload.
  void Login(const std::string &url, bool ssl, const std::string &user,
             const std::string &password);
  void Upload(lib::IProgress *progress);
  void Abort();
  bool Busy() const { return busy_; }
  int PollMs = 500;

private:
  std::string taskServerId_;
  std::unique_ptr<TContinueUploadDataObject> uploads_;
  common::TStringMap resume_{"\r\n", "="};
  std::unique_ptr<net::TRpServer> server_;
  std::string serverTaskId_;
  bool busy_ = false;
};

class TFrmContinueUploadData : public QDialog {
public:
  explicit TFrmContinueUploadData(const std::string &taskServerId, QWidget *parent = nullptr);
  ~TFrmContinueUploadData() override;

  void SelectNext();
  void LoginNext();
  void CancelClicked();
  std::string CurrentPage() const;
  TResumeUploadCore &Core() { return core_; }

  QComboBox *comBoPkg = nullptr;
  QLabel *Label1 = nullptr;
  QComboBox *Server_Combo_URL = nullptr;
  QCheckBox *ServerURL_Check_SSL = nullptr;
  QLineEdit *edtUserid = nullptr, *edtpassword = nullptr;
  QPushButton *Btn_Progress_Complete = nullptr;
  controls::TfrmVclProgress2 *Progress = nullptr;

private:
  void ShowPage(int index);
  void Describe();

  TResumeUploadCore core_;
  QStackedWidget *notebook_ = nullptr;
};

// The main window's "续传数据" with the task's server id.
void ResumeUpload(const std::string &taskServerId, QWidget *owner = nullptr);

} // namespace exchange::wizards
