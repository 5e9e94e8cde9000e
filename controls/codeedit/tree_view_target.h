// TTreeviewLoad: a plain tree widget as the code-tree routines see it
// (lib/class/tree_target.h), so the editor's tree page and the previews
// are filled and searched by the same routines as the combo box's tree.
// It lives only while one tree is filled or searched; the items belong to
// the widget.
#pragma once

#include <QTreeWidget>

#include "lib/class/tree_target.h"

namespace controls::codeedit {

class TTreeviewLoad : public lib::ITreeTarget {
public:
  explicit TTreeviewLoad(QTreeWidget &tree) : tree_(tree) {}

  QTreeWidget &Tree() const { return tree_; }
  static QTreeWidgetItem *ItemOf(TItem item) { return static_cast<QTreeWidgetItem *>(item); }

  void Clear() override;
  TItem AddItem(TItem parent, std::string_view text) override;
  void SetHasChildren(TItem item, bool hasChildren) override;
  bool HasChildren(TItem item) const override;
  TItem FirstChild(TItem parent) const override;
  TItem NextSibling(TItem item) const override;
  TItem Parent(TItem item) const override;
  std::string ItemText(TItem item) const override;
  void Expand(TItem item) override;
  void Select(TItem item) override;

private:
  QTreeWidget &tree_;
};

} // namespace controls::codeedit
