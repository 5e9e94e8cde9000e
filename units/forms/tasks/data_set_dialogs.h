// The small modal dialogs of the data-set commands: choose the current data
// set, choose the sets to merge, delete sets, and name a new set. The work
// itself (switching, merging, copying, building) belongs to the callers.
// Every dialog lists the data sets as the subfolders of the folder it is
// given, the open task's "<task folder>\data\", "main" included; each is
// made per call, shown modally through RunDialog and freed.
//
// Deleting keeps three promises: the main set is never deleted, the set
// the open task uses is refused whatever the letter case of its name, and
// a deletion that fails keeps its entry and says so.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"
#include "units/list/data_set_names.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace units::forms {

inline constexpr const char *MainDataSetEntry = "主数据集";
inline constexpr const char *SelectDataSetCaption = "选择数据集";
inline constexpr const char *OnlyMainDataSetText = "系统只有一个主数据集，无法指定其他数据集！";
inline constexpr const char *OnlyOneDataSetText = "系统只有一个非主数据集，无法合并数据集！";
inline constexpr const char *TwoDataSetsNeededText = "至少选择两个数据集!";
inline constexpr const char *DeleteDataSetCaption = "删除数据集";
inline constexpr const char *NothingToDeleteText = "没有可以删除的数据集！";
inline constexpr const char *DataSetInUseText = "该数据集正在使用，不能删除！";
inline constexpr const char *MainDataSetKeptText = "主数据集不能删除！";
inline constexpr const char *DeleteDataSetQuestion = "确实要删除吗？";
inline constexpr const char *DeleteDataSetFailedText =
    "数据集没有删除，其中的文件可能正在使用，请关闭后再试：";
inline constexpr const char *CopyDataSetCaption = "拷贝数据集";
// The data sets' names and folders (units/list/data_set_names.h).
using units::DataSetNameRefusal;
using units::InvalidDataSetNameText;
using units::IsValidDataSetName;
using units::ListDataSets;
using units::ReservedDataSetNames;
using units::ReservedDataSetNameTail;

// The data set of the task open in the workbook; empty when none is open.
std::string OpenTaskDataSetName();

// The rules of the delete dialog over one data folder.
class TDataSetDeletion {
public:
  // Deletes a folder with everything in it; true when it is gone.
  using TDeleteFolder = std::function<bool(const std::string &path)>;
  // inUse: the open task's current set (empty: none); without a deleter the
  // folder is deleted for good (no trash, no questions).
  TDataSetDeletion(std::string dataFolder, std::string inUse, TDeleteFolder deleteFolder = {});

  const std::vector<std::string> &Names() const { return names_; }
  // Why the entry cannot be deleted; empty when it may be (after asking).
  std::string Refusal(int index) const;
  // Deletes the entry's folder; the entry goes only when the folder went.
  // False (entry kept) when the deletion failed.
  bool Delete(int index);

private:
  std::string folder_;
  std::string inUse_;
  TDeleteFolder deleteFolder_;
  std::vector<std::string> names_;
};

// "选择数据集": one list for choosing the current set (single choice, OK
// "打开") or the sets to merge (several, OK "合并").
class TDataSetListForm : public QDialog {
public:
  TDataSetListForm(const std::vector<std::string> &entries, bool merge, QWidget *parent = nullptr);

  // The selected entries in list order.
  std::vector<int> SelectedRows() const;
  // Choosing needs an entry, merging two.
  void accept() override;

  QListWidget *List() const { return list_; }
  QPushButton *OkButton() const { return ok_; }

private:
  bool merge_;
  QListWidget *list_;
  QPushButton *ok_;
};

// "删除数据集": the list with "删除" and "关闭"; stays open for further
// deletions.
class TDeleteDataSetForm : public QDialog {
public:
  explicit TDeleteDataSetForm(TDataSetDeletion &deletion, QWidget *parent = nullptr);

  // "删除" on the selected entry: refusal, question, deletion.
  void DeleteSelected();

  QListWidget *List() const { return list_; }
  QPushButton *DeleteButton() const { return delete_; }

private:
  void Fill();

  TDataSetDeletion &deletion_;
  QListWidget *list_;
  QPushButton *delete_;
};

// "拷贝数据集" (or the caller's caption): an editable combo offering names.
class TDataSetNameForm : public QDialog {
public:
  TDataSetNameForm(const rtl::TStringList *offered, const rtl::TStringList *reserved,
                   std::string_view caption, QWidget *parent = nullptr);

  // The trimmed text.
  std::string Name() const;
  // Refuses an invalid or reserved name in a box; the form stays open.
  void accept() override;

  QComboBox *Combo() const { return combo_; }

private:
  rtl::TStringList reserved_;
  bool hasReserved_;
  QComboBox *combo_;
};

// The chosen set: "main" for the entry "主数据集"; empty when cancelled or
// when there is no other set to choose.
std::string RunSelectDataset(const std::string &dataFolder, QWidget *owner = nullptr);
// True when at least two sets were chosen; their names are appended.
bool RunMergeDatasets(const std::string &dataFolder, rtl::TStringList &names,
                      QWidget *owner = nullptr);
// The delete dialog over the folder, refusing the open task's set.
void RunDeleteDataset(const std::string &dataFolder, QWidget *owner = nullptr);
// The name entered or picked, trimmed; empty when cancelled. An empty
// caption gives "拷贝数据集".
std::string AskDatasetName(const rtl::TStringList *offered, const rtl::TStringList *reserved,
                           std::string_view caption = {}, QWidget *owner = nullptr);

} // namespace units::forms
