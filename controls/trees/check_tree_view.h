// The check tree view: a tree widget over TCheckTree that draws each
// node's state image before its text and forwards clicks on the image,
// Space and mouse moves to the tree's rules. Nodes are added and removed
// through the view (not through QTreeWidget's own item calls) so that the
// rules and the widget hold the same tree.
#pragma once

#include <QPixmap>
#include <QTreeWidget>

#include <string_view>
#include <unordered_map>

#include "controls/trees/check_tree.h"

namespace controls {

class TCheckTreeView : public QTreeWidget {
public:
  explicit TCheckTreeView(QWidget *parent = nullptr);
  ~TCheckTreeView() override;

  TCheckTree &Tree() { return tree_; }
  const TCheckTree &Tree() const { return tree_; }

  // A new last child (top level without a parent), showing no mark until
  // it gets a kind.
  TCheckTreeNode *AddNode(TCheckTreeNode *parent, std::string_view text);
  void DeleteNode(TCheckTreeNode *node);
  void ClearNodes();
  QTreeWidgetItem *ItemOf(const TCheckTreeNode *node) const;
  TCheckTreeNode *NodeOf(const QTreeWidgetItem *item) const;

  // Hot tracking shows the 3D image of the node under the mouse; it acts
  // when the tree's flatness is cfHotTrack.
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool on);

  // Where a node's state image lies, in viewport coordinates (empty when
  // it shows none).
  QRect StateImageRect(const TCheckTreeNode *node) const;
  // The state images, 16 by 16, by index 0..15.
  static const QPixmap &StateImage(int index);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  bool viewportEvent(QEvent *event) override;

private:
  // The node whose state image lies under a viewport point, else nullptr.
  TCheckTreeNode *StateImageAt(const QPoint &pos) const;
  void ShowImage(const TCheckTreeNode &node);

  TCheckTree tree_;
  std::unordered_map<const TCheckTreeNode *, QTreeWidgetItem *> items_;
  bool hotTrack_ = false;
};

} // namespace controls
