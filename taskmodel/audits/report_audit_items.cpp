/*
 * Holds audit items in a list and converts one item to and from its TAB-separated line. A list
 * entry pairs an owning pointer with a raw one, so owned and shared items can stand side by side.
 * A line starts with a note flag and a level digit, then come source, compiled text, an optional
 * tag, an optional edit flag with options, and the note. FormatAuditLine and ParseAuditLine must
 * keep to the same order, because the fields carry no names.
 */
#include "taskmodel/audits/report_audit_items.h"

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {
namespace {

constexpr const char *kInfoDetailKey = "infodetail";

// Cuts the text before the first TAB off `rest`; false (rest kept) when
// there is no TAB.
bool TakeAuditField(std::string_view &rest, std::string_view &field) {
  const std::size_t tab = rest.find('\t');
  if (tab == std::string_view::npos)
    return false;
  field = rest.substr(0, tab);
  rest.remove_prefix(tab + 1);
  return true;
}

} // namespace

void TAuditItem::SetTag(const std::string &tag) {
  if (tag == audittag)
    return;
  audittag = tag;
  // TagPrefix is derived from the tag, so a tag changed without SetTag would leave it stale.
  TagPrefix = AuditTagPrefix(tag);
}

void TAuditItem::NullToZero() {
  // FormatAuditLine prefers StoredCompiled to hz, so the text from before the replacement is what
  // gets written. A second call must not overwrite it with the changed hz.
  if (StoredCompiled.empty())
    StoredCompiled = hz;
  // Only NULL operands become 0: a quoted text holding the word keeps it.
  std::string out;
  std::size_t start = 0;
  while (start <= hz.size()) {
    std::size_t end = hz.find('\x01', start);
    if (end == std::string::npos)
      end = hz.size();
    const std::string_view token = std::string_view(hz).substr(start, end - start);
    // Tokens are compared whole and the one before the first \x01 is left alone: "=\x01A1\x01NULL"
    // becomes "=\x01A1\x010".
    out += start > 0 && (token == "NULL" || token == "null") ? std::string_view("0") : token;
    if (end == hz.size())
      break;
    out += '\x01';
    start = end + 1;
  }
  hz = std::move(out);
}

void TAuditItem::Assign(const TAuditItem &other) {
  if (this != &other)
    *this = other;
}

TAuditItem *TAuditItemList::Add(std::unique_ptr<TAuditItem> item) {
  return Insert(Count(), std::move(item));
}

void TAuditItemList::AddShared(TAuditItem *item) {
  // The owning pointer stays null, so deleting the entry leaves the item alive; it must outlive
  // its place in the list.
  entries_.push_back({nullptr, item});
}

TAuditItem *TAuditItemList::Insert(int index, std::unique_ptr<TAuditItem> item) {
  // Taken before the move, which leaves item null.
  TAuditItem *raw = item.get();
  entries_.insert(entries_.begin() + index, Entry{std::move(item), raw});
  return raw;
}

void TAuditItemList::Delete(int index) {
  entries_.erase(entries_.begin() + index);
}

int TAuditItemList::IndexOfTag(std::string_view tag) const {
  for (int i = 0; i < Count(); ++i)
    if (gbk::SameText(At(i)->audittag, tag))
      return i;
  return -1;
}

std::string FormatAuditLine(TAuditItem &item) {
  std::string line(1, item.note.empty() ? '0' : '1');
  if (item.kind) {
    line += '0';
  } else {
    // An out-of-range level is corrected in the item itself, not only in the line. With kind set,
    // level is not touched.
    if (item.level < 1 || item.level > 5)
      item.level = 1;
    line += static_cast<char>('0' + item.level);
  }
  line += item.StoredSource.empty() ? item.zz : item.StoredSource;
  line += '\t';
  line += item.StoredCompiled.empty() ? item.hz : item.StoredCompiled;
  if (!item.audittag.empty())
    line += '\t' + item.audittag;
  if (item.canEditAuditNote || !item.infodetail.empty()) {
    std::string options;
    SetKeyValue(options, kInfoDetailKey, item.infodetail);
    line += std::string("\t") + (item.canEditAuditNote ? "true" : "false") + '\t' + options;
  }
  line += '\t' + item.note;
  return line;
}

void ParseAuditLine(std::string_view line, TAuditItem &item) {
  const char levelChar = line.size() > 1 ? line[1] : '\0';
  item.kind = levelChar == '0';
  item.level = levelChar >= '0' && levelChar <= '9' ? levelChar - '0' : 0;
  std::string_view rest = line.size() > 2 ? line.substr(2) : std::string_view();
  std::string_view field;
  if (!TakeAuditField(rest, field)) {
    item.zz = std::string(rest);
    return;
  }
  item.zz = std::string(field);
  if (!TakeAuditField(rest, field)) {
    item.hz = std::string(rest);
    return;
  }
  item.hz = std::string(field);
  // The tag is tried on a copy; when the field is no audit id, rest still starts at it and it is
  // read as the edit flag.
  std::string_view after = rest;
  if (TakeAuditField(after, field) && IsAuditId(field)) {
    item.SetTag(std::string(field));
    rest = after;
  }
  if (TakeAuditField(rest, field)) {
    item.canEditAuditNote = gbk::SameText(field, "TRUE");
    if (TakeAuditField(rest, field))
      item.infodetail = GetKeyValue(field, kInfoDetailKey);
  }
  item.note = std::string(rest);
}

} // namespace taskmodel
