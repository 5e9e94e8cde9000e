// The window "资源管理" over the resource tree (resource_tree.h): task
// groups with a node per year whose periods open the task in the main
// window, and folders of documents opened by the desktop. Every edit is in
// the tree file at once.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace exchange::maintenance {

class TDataManager;
class TGroups;
class TNode;

// The task file of a task folder: TASK.PRJ in a folder whose name ends in
// ".QRP", else TASK.TSK.
std::string ResourceTaskFile(const std::string &folder);
// The period code a task item opens: the year or period padded with "-"
// to 8 characters.
std::string ResourcePeriodCode(const std::string &yearOrPeriod);
// The task's period kind from its header; raises when it cannot be read.
int ResourceTaskPeriodKind(const std::string &folder);
// The distinct trimmed period codes of the task's unit report that begin
// with the year, in index order.
std::vector<std::string> ResourceYearPeriods(const std::string &folder, const std::string &year);

// What the window needs from the program around it.
struct TResourceHost {
  std::function<bool(const std::string &question)> ask; // Yes/No
  std::function<void(const std::string &text)> inform;  // "提示"
  std::function<bool(int &year, std::string &taskFolder)> editTaskNode;
  std::function<bool(std::string &caption, std::string &file)> editDocumentNode;
  std::function<void(const std::string &file)> openDocument;
  // Runs after the window closed: opens the task (when it is not the open
  // one) and switches the main window to the period when it has it.
  std::function<void(const std::string &taskFile, const std::string &bbq)> openTask;
};

// Message boxes, the node dialogs over the registered tasks' folders and
// the desktop's opening of files.
TResourceHost ResourceDialogs(QWidget *owner, std::vector<std::string> taskFolders);

// The dialog "节点信息": a year and a task folder, or a description and a
// file; true with the new values when confirmed.
bool EditTaskNodeInfo(int &year, std::string &taskFolder,
                      const std::vector<std::string> &taskFolders, QWidget *owner = nullptr);
bool EditDocumentNodeInfo(std::string &caption, std::string &file, QWidget *owner = nullptr);

class TfrmDatamanage : public QDialog {
public:
  enum TItemKind { kRootItem = 0, kGroupItem = 1, kNodeItem = 2, kPeriodItem = 3 };

  TfrmDatamanage(TDataManager &manager, TResourceHost host, QWidget *parent = nullptr);

  void FillTree();
  // The actions on the current item, as the menu offers them.
  void NewGroup();
  void DeleteGroup();
  void RenameGroup();
  void NewNode();
  void DeleteNode();
  void EditNode();
  void OpenItem();
  void ExpandItem(QTreeWidgetItem *item);
  bool CanOpen(QTreeWidgetItem *item) const;
  // Moves a document group or node to the end of another group; false
  // when the drop is not allowed.
  bool MoveItem(QTreeWidgetItem *item, QTreeWidgetItem *target);
  void UpdateActions();

  QTreeWidgetItem *FindItem(const std::string &caption) const;
  static TItemKind KindOf(const QTreeWidgetItem *item);
  QTreeWidget *TreeView1 = nullptr;
  QAction *aNewGroup = nullptr, *aDeleteGroup = nullptr, *aRename = nullptr, *aNewNode = nullptr,
          *aDeleteNode = nullptr, *aEditNode = nullptr, *aOpen = nullptr;

private:
  QTreeWidgetItem *AddGroupItem(QTreeWidgetItem *parent, TGroups &group, int kind);
  QTreeWidgetItem *AddNodeItem(QTreeWidgetItem *parent, TNode &node);
  void ShowNode(QTreeWidgetItem *item);
  // The node dialog of the item's root; false when cancelled.
  bool AskNodeValues(QTreeWidgetItem *item, std::string &caption, std::string &path);
  QTreeWidgetItem *Current() const;
  int RootKindOf(const QTreeWidgetItem *item) const;
  QTreeWidgetItem *YearItemOf(QTreeWidgetItem *item) const;

  TDataManager &manager_;
  TResourceHost host_;
  bool filling_ = false;
};

// The main window's "资源管理": the window over the tree of the run.
void RunResourceManager(TResourceHost host, QWidget *owner = nullptr);

} // namespace exchange::maintenance
