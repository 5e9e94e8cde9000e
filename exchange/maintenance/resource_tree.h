// The resource manager's tree: under the root of tasks one group per task
// with a node per year (its task folder), under the root of other documents
// nested folders of file shortcuts. One tree serves the whole run; it is
// kept in "DataManager1.Dat" beside the program and written again whenever
// it changes, so nodes that other windows add survive the program's end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace exchange::maintenance {

inline constexpr const char *kDataManagerFile = "DataManager1.Dat";
inline constexpr const char *kOldDataManagerFile = "DataManager.Dat";
// Where a damaged tree file is kept before the readable part replaces it.
inline constexpr const char *kDamagedDataManagerFile = "DataManager1.Dat.bak";
inline constexpr const char *kTaskRootCreated = "Ostrel报表";
inline constexpr const char *kTaskRootCaption = "报表任务";
inline constexpr const char *kDocumentRootCaption = "其他文档";

class TGroup;
class TRoot;

// Reads the little-endian integers and zero-ended texts of a tree file;
// raises on a short or damaged file.
class TTreeReader {
public:
  explicit TTreeReader(const std::string &bytes) : bytes_(bytes) {}
  std::int32_t Int();
  // A count that the rest of the file could hold (each item at least
  // `minItemBytes`).
  std::int32_t Count(int minItemBytes);
  std::string Text();
  bool AtEnd() const { return pos_ >= bytes_.size(); }

private:
  const std::string &bytes_;
  std::size_t pos_ = 0;
};

class TGroups {
public:
  explicit TGroups(std::string name, TGroups *owner = nullptr);
  virtual ~TGroups();
  TGroups(const TGroups &) = delete;
  TGroups &operator=(const TGroups &) = delete;

  virtual void Clear();
  virtual TGroup *AddGroup(const std::string &name);
  virtual void SaveToStream(std::string &out) const;
  // Adds what the stream holds; on a damaged stream what was read stays.
  virtual void LoadFromStream(TTreeReader &in, int depth = 0);

  const std::string &Name() const { return name_; }
  void SetName(const std::string &name);
  TGroups *Owner() const { return owner_; }
  int Count() const { return static_cast<int>(groups_.size()); }
  TGroup *GroupAt(int index) const { return groups_.at(index).get(); }
  int IndexOf(const TGroups *group) const;
  void DeleteGroup(int index);
  // Whether the group is this one or lies below it.
  bool Holds(const TGroups *group) const;
  TRoot *Root();

protected:
  friend class TGroup;
  friend class TNode;
  // Every change of the tree ends here: the root tells its owner.
  void Changed();
  std::unique_ptr<TGroup> Take(int index);
  void Append(std::unique_ptr<TGroup> group);

  std::string name_;
  TGroups *owner_;
  std::vector<std::unique_ptr<TGroup>> groups_;
};

class TRoot : public TGroups {
public:
  TRoot(std::uint8_t kind, std::string caption) : TGroups(std::move(caption)), Kind(kind) {}
  const std::uint8_t Kind; // 0 tasks, 1 other documents
  // Runs after every change below the root (not while the file is read).
  std::function<void()> OnChange;
};

class TNode {
public:
  TNode(TGroup *group, std::string caption, std::string path)
      : Caption(std::move(caption)), Path(std::move(path)), group_(group) {}
  // Sets both and tells the tree.
  void Assign(const std::string &caption, const std::string &path);
  TGroup *Group() const { return group_; }
  void Remove();
  // Appended at the end of the other group's nodes.
  void MoveTo(TGroup &target);

  std::string Caption;
  std::string Path;

private:
  friend class TGroup;
  TGroup *group_;
};

class TGroup : public TGroups {
public:
  using TGroups::TGroups;
  void Clear() override;
  void SaveToStream(std::string &out) const override;
  void LoadFromStream(TTreeReader &in, int depth = 0) override;

  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  TNode *NodeAt(int index) const { return nodes_.at(index).get(); }
  int IndexOfNode(const TNode *node) const;
  TNode *AddNode(const std::string &caption, const std::string &path = {});
  void DeleteNode(int index);
  // Frees the group with everything below it.
  void Remove();
  // Appended at the end of the other owner's sub-groups.
  void MoveTo(TGroups &target);

private:
  friend class TNode;
  std::vector<std::unique_ptr<TNode>> nodes_;
};

// The two roots and their file. With a file name every change writes the
// file whole (a failed write changes nothing on disk and is ignored).
class TDataManager {
public:
  TDataManager();
  TRoot &Tasks() { return tasks_; }
  TRoot &Documents() { return documents_; }

  // Fills the tree from the folder's files: "DataManager.Dat" once while
  // "DataManager1.Dat" is missing, then "DataManager1.Dat". A damaged file
  // keeps its readable part and is copied aside first. From then on every
  // change is written to the folder's "DataManager1.Dat".
  void Open(const std::string &folder);
  // The file's bytes for the tree as it stands.
  std::string Bytes() const;
  void LoadBytes(const std::string &bytes);
  void Save() const;
  const std::string &FileName() const { return file_; }

private:
  void ReadOldFile(const std::string &path);

  TRoot tasks_;
  TRoot documents_;
  std::string file_;
  bool loading_ = false;
};

// The tree of the run, opened from the program's folder on first use.
TDataManager &GetDataManager();

// The name of a new sub-group: the base word and one more than the largest
// number after the base word in the sub-groups' names, or the base word
// alone when none has such a number.
std::string NewGroupName(const TGroups &parent, const std::string &base);

} // namespace exchange::maintenance
