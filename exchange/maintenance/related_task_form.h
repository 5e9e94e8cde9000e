// The related-task dialogs: "关联任务" lists the up to ten installed tasks a
// task names as related, each under an alias, and "关联任务定义" edits one
// entry. The list dialog works on a copy of the task's list, which takes
// the copy only on "确定". An entry whose task is not installed stays in
// the list, drawn grey with a mark in its number cell.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "taskmodel/task_files/task_prj.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace units {
class TRpTaskRegMgr;
}

namespace exchange::maintenance {

inline constexpr int kMaxRelatedTasks = 10;
inline constexpr const char *RelatedEmptyItemText = "任何项目不能为空！";
inline constexpr const char *RelatedAliasExistsText = "该任务别名已存在！";
inline constexpr const char *RelatedTaskListedText = "该任务或该任务的派生任务已在关联任务列表中！";
inline constexpr const char *RelatedDeleteQuestionText = "您确信要删除吗？";

// The task whose related tasks are edited: the installed tasks to offer it
// (itself left out) and the boxes.
struct TRelatedTaskHost {
  units::TRpTaskRegMgr *registry = nullptr;
  std::string ownGuid, ownMainVersion;
  std::function<bool(const std::string &question)> askDelete; // Yes/No, "删除"
  std::function<void(const std::string &text)> warn;          // "关闭", warning icon
};

// Why the entry cannot be stored at that index of the list (-1: a new
// entry); empty when it can. The alias is compared trimmed and without
// regard to ASCII case, the task by GUID and major version, each against
// the other entries only.
std::string CheckRelatedEntry(const taskmodel::TRelTaskList &list, int index,
                              const std::string &alias, const std::string &guid,
                              const std::string &mainVersion);

class TFormNewRel : public QDialog {
public:
  TFormNewRel(const taskmodel::TRelTaskList &list, int index, const taskmodel::TRelTask &entry,
              const TRelatedTaskHost &host, QWidget *parent = nullptr);
  // "确定": the checks, then the entry takes the chosen task and the alias.
  void Confirm();
  const taskmodel::TRelTask &Entry() const { return entry_; }

  QLineEdit *AliasEdit = nullptr;
  QLineEdit *GUIDEdit = nullptr;
  QLineEdit *MainversionEdit = nullptr;
  QComboBox *ComboBox1 = nullptr;

private:
  void ShowChosen();
  const taskmodel::TRelTaskList &list_;
  int index_;
  taskmodel::TRelTask entry_;
  TRelatedTaskHost host_;
  // The installed tasks offered, parallel to the combo box.
  struct Offered {
    std::string guid, mainVersion, caption;
  };
  std::vector<Offered> offered_;
};

class TFormRelTask : public QDialog {
public:
  TFormRelTask(taskmodel::TRelTaskList &list, TRelatedTaskHost host, QWidget *parent = nullptr);

  void FillGrid();
  // "新增", "删除", "编辑" and "确定"; the entry dialog runs through
  // EditEntry (tests put a script in its place).
  void Add();
  void Delete();
  void Edit();
  void Confirm();
  bool SelectRow(int row);
  int CurrentRow() const { return currentRow_; }
  // Whether the row's task is installed (drawn normally).
  bool IsRowInstalled(int row) const;
  const taskmodel::TRelTaskList &Working() const { return working_; }
  std::function<bool(int index, taskmodel::TRelTask &entry)> EditEntry;

  QTableWidget *SG1 = nullptr;
  QPushButton *Button1 = nullptr;

private:
  taskmodel::TRelTaskList &list_;
  taskmodel::TRelTaskList working_;
  TRelatedTaskHost host_;
  int currentRow_ = 1;
};

// Runs the list dialog on the task's list; true when confirmed.
bool EditRelatedTasks(taskmodel::TRelTaskList &list, TRelatedTaskHost host,
                      QWidget *owner = nullptr);
// Runs the entry dialog on a copy of the entry; true (and the entry
// changed) when confirmed.
bool EditRelatedTask(const taskmodel::TRelTaskList &list, int index, taskmodel::TRelTask &entry,
                     const TRelatedTaskHost &host, QWidget *owner = nullptr);

} // namespace exchange::maintenance
