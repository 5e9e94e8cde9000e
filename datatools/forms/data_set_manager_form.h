// "数据集管理": the data sets of the open task as a tree of categories,
// with the buttons that add, rename, delete, empty and select them and
// copy one set into another. The rules are TDataSetManager's.
#pragma once

#include <QDialog>

#include "datatools/forms/data_set_manager.h"

class QComboBox;
class QLineEdit;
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
  // Renaming in place ends here: a refusal is shown and the node keeps its
  // old text; an unchanged name does nothing.
  void RenameSet(const std::string &oldName, const std::string &newName);
  void EmptySet();
  // Dropping the node captioned `dragged` on the one captioned `target`:
  // when the manager allows it, asks and copies the dragged set there.
  void DropSet(const std::string &dragged, const std::string &target);
  // The link combo beside a same-unit set's node; nullptr for other nodes.
  QComboBox *LinkCombo(const std::string &name) const;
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
  void PlaceLinkCombo(QTreeWidgetItem *item, const TDataSetNode &node);
  QTreeWidgetItem *ItemNamed(const std::string &name) const;
  const TDataSetNode *NodeOf(const QTreeWidgetItem *item) const;

  TDataSetManager &manager_;
  std::string chosen_;
  std::string rebuildTarget_, rebuildSource_;
};

// The manager over the host's open task; afterwards the current set is
// selected again when a set was deleted or emptied, or the chosen set
// becomes current.
void ManageDatasets(runtime::ICommandHost &host);

// "新增数据集": the name of a new same-unit set and the set it links to,
// offered from the manager's candidates and checked by its rule (the
// dialog stays open on a refusal). True when confirmed; name and link
// then hold the choice.
class TfrmNewDataset : public QDialog {
public:
  TfrmNewDataset(const TDataSetManager &manager, const std::string &name, const std::string &link,
                 QWidget *parent = nullptr);
  void accept() override;

  QLineEdit *Name = nullptr;
  QComboBox *Link = nullptr;

private:
  const TDataSetManager &manager_;
};

bool AskNewDataset(const TDataSetManager &manager, std::string &name, std::string &link,
                   QWidget *owner = nullptr);

} // namespace datatools
