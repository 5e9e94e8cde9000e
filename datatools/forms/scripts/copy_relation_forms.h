// The relations of the open task with other installed tasks, each an update
// script stored in both folders (task_scripts.h): "任务对应关系定义"
// defines one, "删除对应关系" deletes them. The rules live in
// TCopyRelationDefinition; the windows only show and forward.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "datatools/scripts/task_scripts.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace runtime {
class ICommandHost;
}

namespace taskmodel {
class TReportFileLoader;
class TTask;
} // namespace taskmodel

namespace datatools {

inline constexpr const char *DefineCopyCaption = "任务对应关系定义";
inline constexpr const char *DeleteRelationCaption = "删除对应关系";
inline constexpr const char *NoRelationTaskText = "请指定关系任务";
inline constexpr const char *RelationTaskMissingText = "指定的任务不存在！";
inline constexpr const char *SameRelationTaskText = "目的任务和源任务不能相同！";
inline constexpr const char *RelationDefinedQuestion =
    "任务对应关系已经定义完成，是否继续查看并编辑？";
inline constexpr const char *ReadonlyEditText = "只读用户，不能编辑！";

struct TRelationCandidate {
  std::string Caption, Folder, Guid, MainVersion;
  bool Related = false; // a relation in the chosen direction exists
};

class TCopyRelationDefinition {
public:
  explicit TCopyRelationDefinition(taskmodel::TTask &openTask);
  ~TCopyRelationDefinition();

  // The open task's role; the candidates are listed again.
  void SetOpenTaskIsDest(bool dest);
  bool OpenTaskIsDest() const { return openIsDest_; }
  // "　源任务：" when the open task is the destination, else "目的任务：".
  std::string RoleLabel() const;
  // The installed tasks but the open one.
  const std::vector<TRelationCandidate> &Candidates() const { return candidates_; }
  // Why "下一步" cannot go on with the candidate (-1: none chosen).
  std::string NextRefusal(int index) const;
  // Opens the candidate's task (its reports read).
  void OpenOther(int index);
  taskmodel::TTask *SourceTask() const;
  taskmodel::TTask *DestTask() const;
  // The stored script of the relation; empty when none.
  std::string StoredScript() const;
  // A script of the reports matched by name and the cells by the rule
  // (0 serial number, 1 title, 2 field name), installed in both tasks.
  void DefineAutomatically(int cellMode);

private:
  taskmodel::TTask &open_;
  bool openIsDest_ = false;
  std::vector<TRelationCandidate> candidates_;
  std::unique_ptr<taskmodel::TReportFileLoader> loader_;
  std::unique_ptr<taskmodel::TTask> other_;
};

class TfrmDefineCopy : public QDialog {
public:
  TfrmDefineCopy(TCopyRelationDefinition &definition, QWidget *parent = nullptr);

  void Next();
  void Define();

  QStackedWidget *Pages = nullptr;
  QRadioButton *OpenIsDest = nullptr, *OpenIsSource = nullptr;
  QLabel *RoleLabel = nullptr;
  QComboBox *Tasks = nullptr;
  QPushButton *NextButton = nullptr;
  QRadioButton *ByHand = nullptr, *Automatic = nullptr;
  QRadioButton *BySerial = nullptr, *ByTitle = nullptr, *ByField = nullptr;
  QPushButton *DefineButton = nullptr, *BackButton = nullptr;

private:
  void FillTasks();
  TCopyRelationDefinition &definition_;
};

class TfrmunDefineDatacopy : public QDialog {
public:
  explicit TfrmunDefineDatacopy(const std::string &taskFolder, QWidget *parent = nullptr);

  // "删除" on the selected entry of the list last used.
  void DeleteSelected();

  QTreeWidget *DestList = nullptr, *SourceList = nullptr;
  QPushButton *DeleteButton = nullptr;

private:
  void Fill();
  TTaskScripts scripts_;
  QTreeWidget *active_ = nullptr;
};

// The commands on the host's open task: "任务对应关系定义", "定义" (the
// same window with the open task as the source, its role not asked) and
// "删除对应关系".
void DefineCopyRelation(runtime::ICommandHost &host);
void DefineCopyRelationFromCurrent(runtime::ICommandHost &host);
void DeleteCopyRelation(runtime::ICommandHost &host);

} // namespace datatools
