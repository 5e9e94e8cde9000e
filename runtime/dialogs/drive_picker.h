// The drive picker: a combo box of the folder hierarchy the file choosers
// start from (Desktop; My Computer with its drives; Network; the desktop's
// folders) with icons and indentation. A folder chosen elsewhere is shown
// with the chain of its parents inserted under its drive. The entries are
// kept by TDriveEntries, which needs no display; an entry's id stands for
// the shell's item-id list: the folder's path, or a name of its own for a
// folder without a path (My Computer, Network).
#pragma once

#include <QComboBox>

#include <string>
#include <vector>

namespace runtime {

struct TDriveEntry {
  std::string Id;
  std::string Path; // system path; empty for a folder without one
  std::string DisplayName;
  int Level = 0;
  bool Inserted = false; // shows the chain of a chosen folder
};

// Where the fixed entries come from.
struct TDriveSources {
  std::string Desktop;                     // the desktop folder
  std::vector<std::string> Drives;         // "C:\" ...
  std::vector<std::string> DesktopFolders; // folders on the desktop
  // The platform's.
  static TDriveSources FromSystem();
};

inline constexpr const char *ComputerEntryId = "::{computer}";
inline constexpr const char *NetworkEntryId = "::{network}";

class TDriveEntries {
public:
  explicit TDriveEntries(TDriveSources sources) : sources_(std::move(sources)) {}

  // Clears and builds the fixed entries.
  void Fill();
  // Rebuilds and selects the entry of the id, inserting the chain of its
  // parents under the nearest fixed ancestor; nothing is selected when no
  // ancestor is an entry.
  void SelectId(const std::string &id);
  // Setting a new path that is an existing folder selects it; other texts
  // are ignored.
  void SetPath(const std::string &path);
  // The user picks an entry: the path becomes the entry's (empty for a
  // folder without one), and the entry is selected again.
  void Click(int index);

  const std::vector<TDriveEntry> &Entries() const { return entries_; }
  int Selected() const { return selected_; }
  const std::string &Path() const { return path_; }

private:
  int IndexOfId(const std::string &id) const;
  // The index of the id, inserting it (and its parents) when needed; -1
  // when no ancestor is an entry.
  int EnsureChain(const std::string &id, int depth);

  TDriveSources sources_;
  std::vector<TDriveEntry> entries_;
  int selected_ = -1;
  std::string path_ = "C:\\";
};

// The combo over TDriveEntries: owner-drawn items indented by level.
class TDrivesComboBox : public QComboBox {
public:
  explicit TDrivesComboBox(QWidget *parent = nullptr, TDriveSources sources = {});

  TDriveEntries &Entries() { return entries_; }
  std::string Path() const { return entries_.Path(); }
  void SetPath(const std::string &path);
  // Shows the entries as they stand.
  void Refill();

private:
  TDriveEntries entries_;
};

} // namespace runtime
