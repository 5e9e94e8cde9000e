// ITreeTarget: a tree control as the routines that fill and search it see
// it, whatever draws it (a Qt tree widget, an in-memory tree in tests).
// Items are opaque handles owned by the target; nullptr stands for "none"
// and, as a parent, for the invisible root. Handles stay valid until the
// item is deleted or the target cleared.
#pragma once

#include <string>
#include <string_view>

namespace lib {

class ITreeTarget {
public:
  using TItem = void *;

  virtual ~ITreeTarget() = default;
  // Deletes every item.
  virtual void Clear() = 0;
  // A new last child of the parent (a top-level item for nullptr).
  virtual TItem AddItem(TItem parent, std::string_view text) = 0;
  // Marks an item as expandable before its children are there.
  virtual void SetHasChildren(TItem item, bool hasChildren) = 0;
  virtual bool HasChildren(TItem item) const = 0;
  // The first child (the first top-level item for nullptr); nullptr when
  // none.
  virtual TItem FirstChild(TItem parent) const = 0;
  virtual TItem NextSibling(TItem item) const = 0;
  virtual TItem Parent(TItem item) const = 0;
  // GBK.
  virtual std::string ItemText(TItem item) const = 0;
  virtual void Expand(TItem item) = 0;
  // Selects the item and scrolls it into view.
  virtual void Select(TItem item) = 0;
};

} // namespace lib
