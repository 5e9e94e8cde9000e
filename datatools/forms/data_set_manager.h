// The rules of the data-set manager, without a display: which data sets
// the data folder holds and under which category, which actions a
// selection allows, and adding, renaming, deleting, emptying and copying
// sets. The window (data_set_manager_form.h) only shows and forwards.
//
// Every new or changed name passes the one rule of new data-set names
// (units::forms::DataSetNameRefusal, reserved names in any case) and is
// compared with the existing sets ignoring case, so "MAIN" never makes a
// second main set on a case-sensitive disk. The set the task reads (the
// current set and, for a same-unit set, its linked set) is neither deleted,
// renamed nor emptied while in use.
#pragma once

#include <string>
#include <vector>

namespace units {
class TOverwriteQuestion;
}

namespace taskmodel {
class TTask;
}

namespace datatools {

inline constexpr const char *ManageDataSetCaption = "数据集管理";
inline constexpr const char *InUseCannotDeleteTail = "正在使用无法删除!";
inline constexpr const char *NameExistsTail = "已经存在!";
inline constexpr const char *TaxOfficeSetKeptTail = "是省局的税务机关数据集,不能删除!";
inline constexpr const char *SameUnitCategory = "同户数据集";
inline constexpr const char *OrdinaryCategory = "数据集";
inline constexpr const char *NewDataSetCaption = "新增数据集";
inline constexpr const char *NewDataSetNameLabel = "数据集名称";
inline constexpr const char *NewDataSetLinkLabel = "关联数据集";
inline constexpr const char *EmptyFieldTail = "不能为空!";
inline constexpr const char *NotALinkTail = "不能作为关联数据集!";

enum TDataSetKind : int { FixedSet = 0, OrdinarySet = 1, SameUnitSet = 2 };

struct TDataSetNode {
  std::string Name;   // folder name, or the caption of a category
  std::string Folder; // the folder of a fixed category ("main", ...)
  bool IsCategory = false;
  int Kind = OrdinarySet;
  std::string Link; // a same-unit set's linked set
};

// What the selection allows.
struct TManagerActions {
  bool Add = false, Delete = false, Rename = false, Empty = false, Select = false, Refresh = false;
};

class TDataSetManager {
public:
  explicit TDataSetManager(taskmodel::TTask &task);

  // The categories in their fixed order, each followed by its sets
  // (IsCategory false); the fixed categories stand for their sets.
  const std::vector<TDataSetNode> &Nodes() const { return nodes_; }
  void Fill();

  TManagerActions ActionsFor(const TDataSetNode *node) const;
  // True when the task reads the set now.
  bool InUse(const std::string &name) const;
  // "国税" and "地税" of a province-level SDMS unit: never deleted.
  bool IsKeptTaxOfficeSet(const std::string &name) const;

  // The first free default name of the kind ("数据集n", "同户数据集n").
  std::string ProposedName(int kind) const;
  // The sets a same-unit set may read its reports from: every set that is
  // not a same-unit set itself, in name order.
  std::vector<std::string> LinkCandidates() const;
  // Why a new same-unit set cannot have the name and link; empty when it
  // can. The name passes the one rule of new names and is compared with
  // the existing sets ignoring case.
  std::string NewDataSetRefusal(const std::string &name, const std::string &link) const;
  // A new set of the kind (created with every report's table) under the
  // name, or the proposed one when empty; a same-unit set gets its mark
  // and link. Refusals raise. The name.
  std::string Add(int kind, const std::string &link = {}, const std::string &name = {});
  // Links a same-unit set to another set (one of LinkCandidates). When the
  // task reads the set now, the caller switches to it again on closing.
  void SetLink(const std::string &name, const std::string &link);
  // Dropping a set on another copies it there: the target is a set of
  // kind 1 or 2, not a category, and not the dragged set.
  bool CanDrop(const TDataSetNode &dragged, const TDataSetNode &target) const;
  // Why the set cannot get the new name; empty when it can.
  std::string RenameRefusal(const std::string &oldName, const std::string &newName) const;
  // Renames (refusals raise); a same-unit set keeps its mark and its link.
  void Rename(const std::string &oldName, const std::string &newName);
  // Deletes the set's folder; the set in use is refused.
  void Delete(const std::string &name);
  // Empties the set's tables (data_set_copy.h's EmptyDataset).
  void Empty(const std::string &name);
  // Copies every unit of the dragged set into the target ("覆盖前询问").
  void CopyInto(const std::string &source, const std::string &target,
                units::TOverwriteQuestion *ask);
  // The linked set a same-unit set is rebuilt from; empty when that set has
  // no unit-list table (then "刷新" does nothing).
  std::string RebuildSourceOf(const std::string &name) const;
  // A deletion, an emptying or a new link of the set in use happened: the caller switches the
  // current set again when the manager closes.
  bool NeedsReload() const { return reload_; }

  // Creates the set's folder and every report's table that is missing.
  void CreateDataSet(const std::string &name);
  // Writes the set's mark file: "SameBBH=true" and the link (none: "main").
  void WriteSameUnitMark(const std::string &name, const std::string &link);

private:
  taskmodel::TTask &task_;
  std::string root_;
  std::vector<TDataSetNode> nodes_;
  bool reload_ = false;

  void RequireWritable() const;
};

} // namespace datatools
