/*
 * Stores the link of a data cell as a kind byte and a record, and rebuilds the matching class from
 * that byte. The floating kinds share a base record that the subclasses write and read first,
 * before their own fields, so both directions must keep the same order. Sort settings travel apart
 * from the record, in a property text that is applied to an object already filled from its record.
 */
#include "taskmodel/analysis/analysis_link_objects.h"

#include "taskmodel/text/property_text.h"

namespace taskmodel {

void TFloatZb::WriteRecord(rtl::TStream &stream) const {
  WriteStreamExpPair(stream, Basis);
  WriteStreamExpPair(stream, Display);
  WriteStreamExpPair(stream, Filter);
  WriteStreamString(stream, Reserved);
}

void TFloatZb::ReadRecord(rtl::TStream &stream) {
  Basis = ReadStreamExpPair(stream);
  Display = ReadStreamExpPair(stream);
  Filter = ReadStreamExpPair(stream);
  Reserved = ReadStreamString(stream);
}

std::string TFloatZb::SavePropText() const {
  std::string text;
  if (NeedSort)
    SetPropBool(text, "needSort", true);
  if (SortKey != 0)
    SetPropInt(text, "sort.key", SortKey);
  if (SortDescending)
    SetPropBool(text, "sort.descending", true);
  return text;
}

// Sort settings are replaced on each call, while the parent node and code fields change only when
// the text has a value for them. The base class handles the subclass fields itself through the
// casts below.
void TFloatZb::LoadPropText(std::string &text) {
  NeedSort = GetPropBool(text, "needSort", false);
  SortKey = GetPropInt(text, "sort.key");
  SortDescending = GetPropBool(text, "sort.descending", false);
  // The cell's record holds the parent and the code group too: a text
  // without them (as the design program writes it) keeps the record's.
  const auto present = [&text](std::string_view name) {
    // Probing a copy leaves the text as it was for the real read that follows. An empty value
    // counts as absent, so a text cannot clear CodeGroup.
    std::string probe = text;
    return !GetPropValue(probe, name).empty();
  };
  if (auto *node = dynamic_cast<TSubNodeFloatZb *>(this); node && present("ParentNode"))
    node->ParentNode = GetPropExpPair(text, "ParentNode");
  if (auto *codes = dynamic_cast<TSubCodeFloatZb *>(this)) {
    if (present("CodeGroup"))
      codes->CodeGroup = GetPropValue(text, "CodeGroup");
    if (present("CodeFormat"))
      codes->CodeFormat = GetPropByte(text, "CodeFormat");
  }
}

void TSubNodeFloatZb::WriteRecord(rtl::TStream &stream) const {
  TFloatZb::WriteRecord(stream);
  WriteStreamExpPair(stream, ParentNode);
}

void TSubNodeFloatZb::ReadRecord(rtl::TStream &stream) {
  TFloatZb::ReadRecord(stream);
  ParentNode = ReadStreamExpPair(stream);
}

void TSubCodeFloatZb::WriteRecord(rtl::TStream &stream) const {
  TFloatZb::WriteRecord(stream);
  WriteStreamString(stream, CodeGroup);
  WriteStreamByte(stream, CodeFormat);
}

void TSubCodeFloatZb::ReadRecord(rtl::TStream &stream) {
  TFloatZb::ReadRecord(stream);
  CodeGroup = ReadStreamString(stream);
  CodeFormat = ReadStreamByte(stream);
}

void WriteLinkObject(rtl::TStream &stream, const TLinkObj *link) {
  // Not even a kind byte is written, so the caller must know by other means that no link follows:
  // ReadLinkObject always consumes one byte.
  if (link == nullptr)
    return;
  WriteStreamByte(stream, link->Kind);
  link->WriteRecord(stream);
}

std::unique_ptr<TLinkObj> ReadLinkObject(rtl::TStream &stream) {
  std::uint8_t kind = ReadStreamByte(stream);
  std::unique_ptr<TLinkObj> link;
  switch (kind) {
  case lkZb:
    link = std::make_unique<TZb>();
    break;
  case lkFloatZb:
    link = std::make_unique<TFloatZb>();
    break;
  case lkSubNodeFloatZb:
    link = std::make_unique<TSubNodeFloatZb>();
    break;
  case lkSubCodeFloatZb:
    link = std::make_unique<TSubCodeFloatZb>();
    break;
  case lkGroupZb:
    // Returns ahead of ReadRecord, so nothing past the kind byte is consumed.
    return std::make_unique<TGroupDefCell>();
  default:
    return std::make_unique<TLinkObj>(kind);
  }
  link->ReadRecord(stream);
  return link;
}

} // namespace taskmodel
