// The FTP tree dialogs of the task wizards: choosing a folder on the server
// (to publish a task package to) and choosing a task package (".QSK") to
// load. Folders are listed when first opened.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace exchange::transports {

class TSubmitByFtp;

class TFtpTreeDialog : public QDialog {
public:
  // `fileExtension` is the one extension of the files shown ("???" shows
  // none); a dialog showing files chooses a file, the other a folder.
  TFtpTreeDialog(TSubmitByFtp &client, const std::string &fileExtension, QWidget *parent);

  // The path below the top folder: "" for the top, "/a/b" below it.
  static std::string ItemPath(const QTreeWidgetItem *item);
  // Selects the folder of the path when the whole path is found, else the
  // top.
  void SelectPath(const std::string &path);
  QTreeWidget *Tree() const { return tree_; }
  QPushButton *OkButton() const { return ok_; }
  const std::string &Chosen() const { return chosen_; }

private:
  void Fill(QTreeWidgetItem *item);
  void Choose();

  TSubmitByFtp &client_;
  std::string extension_;
  bool choosesFile_;
  QTreeWidget *tree_;
  QPushButton *ok_;
  std::string chosen_;
};

// Dialog 110: true with the chosen folder's path when closed with "确定".
bool RunFtpFolderDialog(QWidget *parent, TSubmitByFtp &client, const std::string &startFolder,
                        std::string &folder);
// Dialog 111: the chosen task package's path, "" when none was chosen.
bool RunFtpPackageDialog(QWidget *parent, TSubmitByFtp &client, std::string &path);

} // namespace exchange::transports
