/*
 * Presents the groups of the resource tree as runtime::IResourceGroup objects. ResourceGroupOf
 * keeps one cached view per tree group, and a view answers by forwarding to its group, calling
 * ResourceGroupOf again for its parent and children. Document calls go through a dynamic_cast to
 * TGroup, since a plain TGroups node holds groups but no documents.
 */
#include "exchange/forms/resource_groups.h"

#include <map>
#include <memory>

#include "exchange/maintenance/resource_tree.h"

namespace exchange::forms {

namespace {

class TResourceGroupView : public runtime::IResourceGroup {
public:
  explicit TResourceGroupView(maintenance::TGroups &group) : group_(&group) {}
  std::string Name() const override { return group_->Name(); }
  IResourceGroup *Parent() const override {
    return group_->Owner() ? ResourceGroupOf(*group_->Owner()) : nullptr;
  }
  int GroupCount() const override { return group_->Count(); }
  IResourceGroup *GroupAt(int index) const override {
    return ResourceGroupOf(*group_->GroupAt(index));
  }
  bool HoldsDocuments() const override { return Group() != nullptr; }
  int DocumentCount() const override { return Group() ? Group()->NodeCount() : 0; }
  // HoldsDocuments must be true before this call: Group() is null for a plain TGroups node, and it
  // is dereferenced here without a test.
  std::string DocumentCaption(int index) const override { return Group()->NodeAt(index)->Caption; }
  std::string DocumentFile(int index) const override { return Group()->NodeAt(index)->Path; }
  int AddDocument(const std::string &caption, const std::string &file) override {
    Group()->AddNode(caption, file);
    // The new node counts as the last one: with 3 documents before the call, the index returned is
    // 3.
    return Group()->NodeCount() - 1;
  }

private:
  maintenance::TGroup *Group() const { return dynamic_cast<maintenance::TGroup *>(group_); }

  maintenance::TGroups *group_;
};

} // namespace

runtime::IResourceGroup *ResourceGroupOf(maintenance::TGroups &group) {
  // A view keeps only its group's address: a freed group's view is never
  // asked again, and a group made later at that address is served by it.
  static std::map<maintenance::TGroups *, std::unique_ptr<TResourceGroupView>> views;
  std::unique_ptr<TResourceGroupView> &view = views[&group];
  if (!view)
    view = std::make_unique<TResourceGroupView>(group);
  return view.get();
}

} // namespace exchange::forms
