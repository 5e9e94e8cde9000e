/*
 * Builds, edits and stores a tree of named groups and nodes under two roots. A change climbs the
 * owner chain to its TRoot and fires OnChange, which the manager answers by writing the whole tree
 * to its file. Saving and loading mirror each other recursively: a group's sub-groups come first,
 * then its name, then its nodes, while the roots' names are not stored. Loading fills the vectors
 * without notifying and pushes each group before reading it, so a break in the data leaves what
 * came before. Children are held through unique_ptr; the pointers back to owners are plain.
 */
#include "exchange/maintenance/resource_tree.h"

#include <algorithm>

#include "common/files/folder_tree.h"
#include "common/system/program_runs.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace exchange::maintenance {

namespace {

// Deeper nesting than this is taken as damage: reading it would only
// exhaust the stack.
constexpr int kMaxDepth = 256;

constexpr const char *kDamagedText = "damaged resource tree file";

// Lowest byte first on any machine: 258 becomes 02 01 00 00. The unsigned copy keeps the shifts
// plain for negative values.
void PutInt(std::string &out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutText(std::string &out, const std::string &text) {
  // A text ends at its zero byte; one inside would split it.
  out.append(text.substr(0, text.find('\0')));
  out.push_back('\0');
}

} // namespace

std::int32_t TTreeReader::Int() {
  if (bytes_.size() - pos_ < 4 || pos_ > bytes_.size())
    throw rtl::Exception(kDamagedText);
  std::uint32_t v = 0;
  // The step through unsigned char matters: a plain char of 0x80 or more could spread its sign
  // over the higher bytes.
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
  pos_ += 4;
  return static_cast<std::int32_t>(v);
}

std::int32_t TTreeReader::Count(int minItemBytes) {
  const std::int32_t n = Int();
  // With 20 bytes left, Count(9) accepts 2 (18 bytes) and rejects 3 (27). The sign is tested first
  // because a negative count would turn into a huge size_t.
  if (n < 0 || static_cast<std::size_t>(n) * minItemBytes > bytes_.size() - pos_)
    throw rtl::Exception(kDamagedText);
  return n;
}

std::string TTreeReader::Text() {
  const std::size_t end = bytes_.find('\0', pos_);
  if (end == std::string::npos)
    throw rtl::Exception(kDamagedText);
  std::string text = bytes_.substr(pos_, end - pos_);
  pos_ = end + 1;
  return text;
}

TGroups::TGroups(std::string name, TGroups *owner) : name_(std::move(name)), owner_(owner) {}

// Defined here, where TGroup is complete, because the vector must be able to delete its groups.
TGroups::~TGroups() = default;

void TGroups::Clear() {
  groups_.clear();
  Changed();
}

TGroup *TGroups::AddGroup(const std::string &name) {
  groups_.push_back(std::make_unique<TGroup>(name, this));
  Changed();
  return groups_.back().get();
}

void TGroups::SaveToStream(std::string &out) const {
  PutInt(out, Count());
  for (const auto &group : groups_)
    group->SaveToStream(out);
}

void TGroups::LoadFromStream(TTreeReader &in, int depth) {
  // An empty group takes 9 bytes: its sub-group count, a zero byte and
  // its node count.
  const std::int32_t n = in.Count(9);
  // The roots load at depth 0, so a group 256 levels down is still read as long as it has no
  // sub-groups of its own.
  if (n > 0 && depth >= kMaxDepth)
    throw rtl::Exception(kDamagedText);
  for (std::int32_t i = 0; i < n; ++i) {
    auto group = std::make_unique<TGroup>("", this);
    TGroup *raw = group.get();
    groups_.push_back(std::move(group));
    // The virtual call reaches TGroup's version, which also reads the name and nodes that follow
    // the sub-groups; until then the name is empty.
    raw->LoadFromStream(in, depth + 1);
  }
}

void TGroups::SetName(const std::string &name) {
  name_ = name;
  Changed();
}

int TGroups::IndexOf(const TGroups *group) const {
  for (int i = 0; i < Count(); ++i)
    if (groups_[i].get() == group)
      return i;
  return -1;
}

// Frees the group and everything below it. The index must be valid: the -1 of IndexOf is not
// checked here.
void TGroups::DeleteGroup(int index) {
  groups_.erase(groups_.begin() + index);
  Changed();
}

bool TGroups::Holds(const TGroups *group) const {
  for (const TGroups *g = group; g; g = g->owner_)
    if (g == this)
      return true;
  return false;
}

// Null when the topmost owner is not a TRoot; Changed then notifies nobody.
TRoot *TGroups::Root() {
  TGroups *g = this;
  while (g->owner_)
    g = g->owner_;
  return dynamic_cast<TRoot *>(g);
}

void TGroups::Changed() {
  TRoot *root = Root();
  if (root && root->OnChange)
    root->OnChange();
}

// Detaches the group without notifying and with its old owner_ still set. Append sets the new
// owner, and the caller reports the change once both are done.
std::unique_ptr<TGroup> TGroups::Take(int index) {
  std::unique_ptr<TGroup> group = std::move(groups_.at(index));
  groups_.erase(groups_.begin() + index);
  return group;
}

void TGroups::Append(std::unique_ptr<TGroup> group) {
  group->owner_ = this;
  groups_.push_back(std::move(group));
}

void TNode::Assign(const std::string &caption, const std::string &path) {
  Caption = caption;
  Path = path;
  group_->Changed();
}

// Frees this node, so pointers to it are dead once the call returns.
void TNode::Remove() {
  group_->DeleteNode(group_->IndexOfNode(this));
}

void TNode::MoveTo(TGroup &target) {
  TGroup *from = group_;
  const int index = from->IndexOfNode(this);
  // Holds the node between the two vectors, since erasing its slot would otherwise free it. Within
  // one group the move just puts it last.
  std::unique_ptr<TNode> self = std::move(from->nodes_[index]);
  from->nodes_.erase(from->nodes_.begin() + index);
  group_ = &target;
  target.nodes_.push_back(std::move(self));
  target.Changed();
  // One notice covers a move under a single root; a second goes out when the node left another
  // root.
  if (from->Root() != target.Root())
    from->Changed();
}

// The nodes go first so that the one notice, sent by the base method, already finds the group
// empty.
void TGroup::Clear() {
  nodes_.clear();
  TGroups::Clear();
}

void TGroup::SaveToStream(std::string &out) const {
  TGroups::SaveToStream(out);
  PutText(out, name_);
  PutInt(out, NodeCount());
  for (const auto &node : nodes_) {
    PutText(out, node->Caption);
    PutText(out, node->Path);
  }
}

void TGroup::LoadFromStream(TTreeReader &in, int depth) {
  TGroups::LoadFromStream(in, depth);
  name_ = in.Text();
  // A node takes at least 2 bytes, the end marks of an empty caption and an empty path.
  const std::int32_t n = in.Count(2);
  for (std::int32_t i = 0; i < n; ++i) {
    std::string caption = in.Text();
    std::string path = in.Text();
    nodes_.push_back(std::make_unique<TNode>(this, std::move(caption), std::move(path)));
  }
}

int TGroup::IndexOfNode(const TNode *node) const {
  for (int i = 0; i < NodeCount(); ++i)
    if (nodes_[i].get() == node)
      return i;
  return -1;
}

TNode *TGroup::AddNode(const std::string &caption, const std::string &path) {
  nodes_.push_back(std::make_unique<TNode>(this, caption, path));
  Changed();
  return nodes_.back().get();
}

void TGroup::DeleteNode(int index) {
  nodes_.erase(nodes_.begin() + index);
  Changed();
}

void TGroup::Remove() {
  TGroups *owner = owner_;
  owner->DeleteGroup(owner->IndexOf(this));
}

// The target must not be this group or lie below it, or the group would end up owning itself;
// Holds on this group answers that.
void TGroup::MoveTo(TGroups &target) {
  TGroups *from = owner_;
  target.Append(from->Take(from->IndexOf(this)));
  target.Changed();
}

TDataManager::TDataManager() : tasks_(0, kTaskRootCreated), documents_(1, kDocumentRootCaption) {
  // Both roots share one save, since one file holds both. The flag is read at each change, not
  // when the callback is set.
  const auto save = [this] {
    if (!loading_)
      Save();
  };
  tasks_.OnChange = save;
  documents_.OnChange = save;
}

std::string TDataManager::Bytes() const {
  std::string out;
  tasks_.SaveToStream(out);
  documents_.SaveToStream(out);
  return out;
}

// Adds to what the tree already holds instead of replacing it. The flag is cleared on failure too,
// or later changes would not be saved.
void TDataManager::LoadBytes(const std::string &bytes) {
  loading_ = true;
  TTreeReader in(bytes);
  try {
    tasks_.LoadFromStream(in);
    documents_.LoadFromStream(in);
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
}

void TDataManager::ReadOldFile(const std::string &path) {
  const std::string bytes = common::LoadFileText(path);
  TTreeReader in(bytes);
  for (TRoot *root : {&tasks_, &documents_}) {
    // The older layout has no nesting and puts the name first: an empty group is one end mark and
    // a 4-byte node count, 5 bytes.
    const std::int32_t groups = in.Count(5);
    for (std::int32_t g = 0; g < groups; ++g) {
      TGroup *group = root->AddGroup(in.Text());
      const std::int32_t nodes = in.Count(2);
      for (std::int32_t n = 0; n < nodes; ++n) {
        // Read on its own line because C++ does not fix the order in which arguments are
        // evaluated, and the caption comes before the path.
        std::string caption = in.Text();
        group->AddNode(caption, in.Text());
      }
    }
  }
}

void TDataManager::Open(const std::string &folder) {
  const std::string dir = common::IncludeTrailingBackslash(folder);
  const std::string file = dir + kDataManagerFile;
  const std::string old = dir + kOldDataManagerFile;
  loading_ = true;
  bool damaged = false;
  // Once the newer file exists the older one is no longer looked at.
  if (!fs::FileExists(file) && fs::FileExists(old)) {
    try {
      ReadOldFile(old);
    } catch (const rtl::Exception &) {
      // The older file is only read; what it held up to the damage is kept.
    }
  }
  if (fs::FileExists(file)) {
    const std::string bytes = common::LoadFileText(file);
    try {
      LoadBytes(bytes);
    } catch (const rtl::Exception &) {
      damaged = true;
    }
    tasks_.SetName(kTaskRootCaption);
    if (damaged) {
      // The next change writes the readable part over the file: the whole
      // damaged file is kept beside it first.
      try {
        common::SaveFileText(bytes, dir + kDamagedDataManagerFile);
      } catch (const rtl::Exception &) {
      }
    }
  }
  loading_ = false;
  // Set last: Save does nothing while file_ is empty. That also covers the SetName above, which
  // runs after LoadBytes has cleared loading_.
  file_ = file;
}

void TDataManager::Save() const {
  if (file_.empty())
    return;
  try {
    common::SaveFileText(Bytes(), file_);
  } catch (const rtl::Exception &) {
    // A tree that cannot be written stays in memory for the next change.
  }
}

TDataManager &GetDataManager() {
  static TDataManager manager;
  // The static makes Open run on the first call and not again after it succeeded.
  static const bool opened = (manager.Open(common::system::GetProgramDir()), true);
  (void)opened;
  return manager;
}

std::string NewGroupName(const TGroups &parent, const std::string &base) {
  // -1 means no number was found. With base "Folder", the names "Folder" and "Folder3" give 3, so
  // the result is "Folder4"; "Folder" alone has an empty rest and does not count.
  int largest = -1;
  for (int i = 0; i < parent.Count(); ++i) {
    const std::string &name = parent.GroupAt(i)->Name();
    const std::size_t at = gbk::Find(name, base);
    if (at == std::string::npos)
      continue;
    const std::string rest = name.substr(at + base.size());
    int number = 0;
    if (!rest.empty() &&
        std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        rtl::TryStrToInt(rest, number))
      largest = std::max(largest, number);
  }
  return largest < 0 ? base : base + std::to_string(largest + 1);
}

} // namespace exchange::maintenance
