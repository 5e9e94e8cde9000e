/*
 * Loads the codes of a group into a tree, either down to a level limit or one level at a time, and
 * finds items again by code. LoadCodeTree marks the codes it leaves collapsed as having children,
 * and LoadCodeTreeChildren later fills such an item through AddCodeChildren. An item's text is its
 * link back to the code, so the code has to stay at its start. The index arithmetic expects
 * depth-first order, with a code followed directly by its subtree.
 */
#include "taskmodel/codes/code_group_tree.h"

#include <iterator>
#include <vector>

#include "common/text/text_routines.h"
#include "platform/rtl/exception.h"

namespace taskmodel {

std::string CodeTreeItemText(const TCode &group, int index, int column) {
  const std::string text = group.FieldAt(index, column);
  // An empty field text leaves the bare code, except in a one-level group, which keeps the
  // separator: "01" then gives "01 ".
  if (text.empty() && group.LevelCount() != 1)
    return group.CodeAt(index);
  return group.CodeAt(index) + " " + text;
}

std::string CodeOfTreeItemText(std::string_view text) {
  // The added space guarantees a separator, so "01 North" and a bare "01" both give "01".
  return common::TextBeforeFirst(std::string(text) + " ", " ");
}

void LoadCodeTree(lib::ITreeTarget &target, const TCode &group, std::string topCode,
                  std::string_view cell, std::string_view report, int maxLevels, int column) {
  target.Clear();
  auto matches = [&](int index) {
    return group.MatchesGroupCondition(group.CodeAt(index), report, false, cell);
  };
  if (group.LevelCount() == 1) {
    for (int i = 0; i < group.CodeCount(); ++i)
      if (matches(i))
        target.AddItem(nullptr, CodeTreeItemText(group, i, column));
    return;
  }
  int start = 0;
  int last = group.CodeCount() - 1;
  int parentFilter = -1;
  if (topCode.empty())
    topCode = group.TopCodeFor(report, cell);
  const int top = topCode.empty() ? -1 : group.IndexOfCode(topCode);
  if (top >= 0) {
    start = group.ShowTopCode() ? top : top + 1;
    const int next = group.NextSiblingIndex(top);
    // With neither a sibling nor a child, top + 1 can lie past the end of the group, so its parent
    // is not asked for.
    if (next >= 0 || group.FirstChildIndex(top) >= 0)
      parentFilter = group.ParentIndex(start);
    // A childless top at 4 that is not shown, with its sibling at 5, gives start 5 and last 4, so
    // nothing is loaded.
    if (next >= 0)
      last = next - 1;
  }

  // The first code after the subtree of a code: its next sibling, else
  // the next sibling of its nearest ancestor that has one; -1 at the end.
  // A subtree left out or left collapsed moves the walk there, so the
  // codes after it still come when it was the last child of its parent.
  auto after = [&](int index) {
    for (int i = index; i >= 0; i = group.ParentIndex(i))
      if (const int next = group.NextSiblingIndex(i); next >= 0)
        return next;
    return -1;
  };

  // One frame per level being walked: the parent code and its item.
  struct Frame {
    int parent;
    lib::ITreeTarget::TItem item;
  };
  std::vector<Frame> frames{{parentFilter, nullptr}};
  int p = start;
  while (!frames.empty()) {
    const Frame frame = frames.back();
    const int level = static_cast<int>(frames.size()) - 1;
    bool descended = false;
    // With A, A1, A2, B at 0 to 3, A opens a frame for parent 0 that adds A1 and A2. B's parent is
    // -1, so that frame is popped and the root frame goes on at B. The frames share p; once it is
    // -1 they all end in turn.
    while (p >= 0 && p <= last && group.ParentIndex(p) == frame.parent) {
      // A code that fails the condition takes its whole subtree with it, even descendants that
      // would match.
      if (!matches(p)) {
        p = after(p);
        continue;
      }
      lib::ITreeTarget::TItem item = target.AddItem(frame.item, CodeTreeItemText(group, p, column));
      if (group.FirstChildIndex(p) < 0) {
        ++p;
      } else if (level + 1 < maxLevels) {
        // The limit counts from the first loaded level: with maxLevels 2, codes at level 1 that
        // have children stay collapsed.
        frames.push_back({p, item});
        ++p;
        descended = true;
        break;
      } else {
        target.SetHasChildren(item, true);
        p = after(p);
      }
    }
    if (!descended)
      frames.pop_back();
  }
}

void FillCodeTree(lib::ITreeTarget &target, const TCode &group, std::string topCode,
                  std::string_view cell, std::string_view report, int maxLevels, int column) {
  LoadCodeTree(target, group, std::move(topCode), cell, report, maxLevels, column);
  if (lib::ITreeTarget::TItem first = target.FirstChild(nullptr))
    target.Expand(first);
}

void AddCodeChildren(lib::ITreeTarget &target, lib::ITreeTarget::TItem parent, const TCode &group,
                     std::string_view cell, std::string_view report, int maxLevels, int column,
                     std::string_view code) {
  (void)maxLevels; // one level at a time, whatever the caller shows
  if (code.empty())
    return;
  const int index = group.IndexOfCode(code);
  if (index < 0)
    return;
  const int next = group.NextSiblingIndex(index);
  const int last = next >= 0 ? next - 1 : group.CodeCount() - 1;
  for (int child = group.FirstChildIndex(index); child >= 0 && child <= last;
       child = group.NextSiblingIndex(child)) {
    if (!group.MatchesGroupCondition(group.CodeAt(child), report, false, cell))
      continue;
    lib::ITreeTarget::TItem item = target.AddItem(parent, CodeTreeItemText(group, child, column));
    if (group.FirstChildIndex(child) >= 0)
      target.SetHasChildren(item, true);
  }
}

lib::ITreeTarget::TItem LocateCodeInTree(lib::ITreeTarget &target, std::string_view code,
                                         const TCode *group) {
  if (!group)
    throw rtl::Exception(CodeGroupAbsentText);
  // The code, its parent, the parent's parent ...; parents come before
  // their children in a group, so the chain is never longer than the group.
  std::vector<std::string> chain{std::string(code)};
  for (std::string parent = group->ParentCode(code);
       !parent.empty() && static_cast<int>(chain.size()) <= group->CodeCount();
       parent = group->ParentCode(parent))
    chain.push_back(parent);

  lib::ITreeTarget::TItem item = target.FirstChild(nullptr);
  // Goes from the topmost ancestor down, one tree level per code. A code missing at its level
  // gives nullptr and selects nothing, though ancestors already passed stay expanded.
  for (auto member = chain.rbegin(); member != chain.rend(); ++member) {
    while (item && !common::StartsWith(target.ItemText(item), *member))
      item = target.NextSibling(item);
    if (!item)
      return nullptr;
    if (std::next(member) == chain.rend()) {
      target.Select(item);
      return item;
    }
    // A collapsed item may hold no children yet, so it is expanded before its first child is asked
    // for.
    target.Expand(item);
    item = target.FirstChild(item);
  }
  return nullptr;
}

void LoadCodeTreeChildren(lib::ITreeTarget &target, lib::ITreeTarget::TItem item,
                          const TCode &group) {
  // A first child already present means the item was filled before; filling it again would double
  // its children.
  if (!item || !target.HasChildren(item) || target.FirstChild(item))
    return;
  const std::string code = CodeOfTreeItemText(target.ItemText(item));
  if (group.IndexOfCode(code) < 0)
    return;
  AddCodeChildren(target, item, group, {}, {}, group.LevelOfCode(code) + 1, 0, code);
}

} // namespace taskmodel
