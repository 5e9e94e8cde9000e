// A tree whose nodes can carry a control (an edit, a list, a button): the
// selected node shows its control right of its text; the other nodes show
// the control's value underlined in its place, and a button's node ends in
// "..." instead. The tree owns the bindings and panels, never the controls.
#pragma once

#include <QPointer>
#include <QTreeWidget>

#include <vector>

class QLabel;

namespace runtime {

class TTreeView2 : public QTreeWidget {
public:
  // A windowed owner becomes the tree's parent.
  explicit TTreeView2(QWidget *owner = nullptr);
  ~TTreeView2() override;

  // Binds the control to the node (replacing the node's control when it has
  // one); the control becomes a hidden child of the tree.
  void AttachControl(QTreeWidgetItem *node, QWidget *control);
  QTreeWidgetItem *NodeOfControl(const QWidget *control) const;
  void ClearControls();
  // Lays out every bound node's control but the binding at skip (-1: none).
  void RelayoutControls(int skip = -1);
  // Deletes the node with its binding; its control is hidden, not freed.
  void DeleteNode(QTreeWidgetItem *node);

  // The panel that stands for a control while its node is not selected
  // (nullptr for buttons and unbound nodes).
  QLabel *PanelOf(const QTreeWidgetItem *node) const;

private:
  struct TBinding {
    QTreeWidgetItem *Node = nullptr;
    QPointer<QWidget> Control;
    bool IsButton = false;
    QLabel *Panel = nullptr;
  };

  void LayoutBinding(TBinding &binding);
  void FreeBinding(TBinding &binding);
  TBinding *BindingOf(const QTreeWidgetItem *node);

  std::vector<TBinding> bindings_;
};

} // namespace runtime
