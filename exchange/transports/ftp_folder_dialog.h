// The folder dialog of the data wizards: the server's folders as a tree,
// loaded a level at a time as the user opens them, for choosing where
// packages are loaded from or saved to. Files are not shown.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace exchange::transports {

class TFTP;

class TSelDirForm : public QDialog {
public:
  explicit TSelDirForm(QWidget *parent = nullptr);

  // The connected client the tree lists through (not owned).
  TFTP *Ftp = nullptr;

  // The chosen folder below the server's top folder ("" for the top).
  const std::string &SelDir() const { return selDir_; }
  std::string Instruction() const;
  void SetInstruction(const std::string &text);

  void InitTree();
  // Opens the tree down the path as far as its folders exist and selects
  // the deepest one found.
  void ExpandPath(const std::string &path);
  bool Confirmed() const { return confirmed_; }

  QTreeWidget *Tree() const { return tree_; }
  QPushButton *OkBtn() const { return okBtn_; }
  QPushButton *CancelBtn() const { return cancelBtn_; }

protected:
  void done(int result) override;

private:
  void TreeExpanding(QTreeWidgetItem *item);
  void TreeChange(QTreeWidgetItem *item);
  static std::string NodePath(const QTreeWidgetItem *item);
  std::string ServerPath(const QTreeWidgetItem *item) const;

  QLabel *headPanel_;
  QTreeWidget *tree_;
  QPushButton *okBtn_, *cancelBtn_;
  std::string selDir_;
  bool confirmed_ = false;
};

} // namespace exchange::transports
