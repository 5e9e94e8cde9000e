// Check (audit) formulas as a report holds and stores them: TAuditItem, the
// ordered TAuditItemList, and the one-line form of an item in the report
// file's audit list.
//
// Stored line, fields separated by TAB:
//   char 1      "1" when the item has a note, else "0" (ignored on reading)
//   char 2      "0" for a reasonableness check (kind), else the level 1-5
//   ..TAB       the formula source (StoredSource when set)
//   ..TAB       the compiled formula (StoredCompiled when set)
//   [tag TAB]   the tag, when the item has one
//   [flag TAB options TAB]
//               "true"/"false" (canEditAuditNote) and a ";" name=value
//               text whose "infodetail" holds the detail map; only when the
//               flag is set or there are details
//   note        the message shown when the check fails
// A tag is only recognised on reading when it is an audit id
// (report_audit.h), so a line without one keeps its third field as note.
//
// Ownership: a list owns the items added with ownership and only refers to
// the others; Children of an item refer to items of the report's expanded
// list and never own them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace taskmodel {

class TAuditItem {
public:
  // Tag and tag prefix (its leading ASCII letters) change together.
  void SetTag(const std::string &tag);
  // Keeps the compiled form as read in StoredCompiled, then turns every
  // NULL operand of the working compiled form into "0" (accounting and
  // monthly tasks treat missing values as zero); quoted texts stay.
  void NullToZero();
  // Copies every field; the children are the same (not owned) items.
  void Assign(const TAuditItem &other);

  std::string StoredSource;
  std::string StoredCompiled;
  std::string audittag;
  std::string TagPrefix;
  std::string ReportName;
  std::string zz;
  std::string hz;
  bool kind = false; // a reasonableness check (level 0)
  int level = 0;
  std::string note;
  bool inform = true;
  bool interrow = false;
  std::string lzz, rzz;
  std::string lhz, rhz;
  bool Expanded = false;
  std::vector<TAuditItem *> Children;
  bool canEditAuditNote = false;
  std::string refcells;
  // The detail map as its own text: caption=expression pairs joined by ";".
  std::string infodetail;
  std::string exphash;
  bool Selected = true;
  int DefIndex = 0;
  std::string lastupdate;
  // The line of the report file's list the item was read from (1-based; 0
  // for the built-in item and for items made in the program).
  int LineNumber = 0;
};

class TAuditItemList {
public:
  int Count() const { return static_cast<int>(entries_.size()); }
  TAuditItem *At(int index) const { return entries_.at(static_cast<std::size_t>(index)).Item; }
  TAuditItem *Add(std::unique_ptr<TAuditItem> item);
  // Adds an item that stays owned elsewhere.
  void AddShared(TAuditItem *item);
  TAuditItem *Insert(int index, std::unique_ptr<TAuditItem> item);
  // Frees the item when the list owns it.
  void Delete(int index);
  void Clear() { entries_.clear(); }
  // Tags compare without regard to ASCII case; -1 when none.
  int IndexOfTag(std::string_view tag) const;

private:
  struct Entry {
    std::unique_ptr<TAuditItem> Owned;
    TAuditItem *Item = nullptr;
  };
  std::vector<Entry> entries_;
};

// The item's stored line; a graded item whose level is not 1-5 is written,
// and left, at level 1.
std::string FormatAuditLine(TAuditItem &item);
// Fills the item from a stored line.
void ParseAuditLine(std::string_view line, TAuditItem &item);

} // namespace taskmodel
