// "数据集管理": the data sets of the open task as a tree of categories,
// with the buttons that add, rename, delete, empty and select them and
// copy one set into another. The rules are TDataSetManager's.
#pragma once

#include <QDialog>

#include "datatools/data_set_manager.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace runtime {
class ICommandHost;
}

namespace datatools {

class TfrmManageDataset : public QDialog {
public:
  TfrmManageDataset(TDataSetManager &manager, QWidget *parent = nullptr);

  // The node of the current item; nullptr when none.
  const TDataSetNode *SelectedNode() const;
  // Selects the node of that name (a set, or a category's caption).
  void SelectName(const std::string &name);

  void AddSet();
  void DeleteSet();
  void RenameSet(const std::string &newName);
  void EmptySet();
  // Copies the set named into the selected set, after asking.
  void CopyFrom(const std::string &source);
  // The set "选中" chose ("main" for the main category); empty until then.
  const std::string &Chosen() const { return chosen_; }
  // "刷新" on a same-unit set: the set and the linked set to rebuild it
  // from once the manager has closed; empty otherwise.
  const std::string &RebuildTarget() const { return rebuildTarget_; }
  const std::string &RebuildSource() const { return rebuildSource_; }

  QTreeWidget *Tree = nullptr;
  QPushButton *AddButton = nullptr, *DeleteButton = nullptr, *RenameButton = nullptr,
              *EmptyButton = nullptr, *SelectButton = nullptr, *RefreshButton = nullptr;

private:
  void Fill();
  void UpdateButtons();
  void Choose();

  TDataSetManager &manager_;
  std::string chosen_;
  std::string rebuildTarget_, rebuildSource_;
};

// The manager over the host's open task; afterwards the current set is
// selected again when a set was deleted or emptied, or the chosen set
// becomes current.
void ManageDatasets(runtime::ICommandHost &host);

} // namespace datatools
