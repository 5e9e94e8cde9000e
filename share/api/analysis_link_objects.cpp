/*
 * Streams link objects as a kind byte followed by the fields of that kind. WriteLinkObject and
 * ReadLinkObject handle the byte and leave the fields to the object's own WriteToStream and
 * ReadFromStream. Fields carry no tags, so each such pair must keep the same order, with derived
 * types handling the base part first.
 */
#include "share/api/analysis_link_objects.h"

namespace shareapi {

void TZb::WriteToStream(rtl::TStream &stream) const {
  WriteStreamString(stream, Name);
}

void TZb::ReadFromStream(rtl::TStream &stream) {
  Name = ReadStreamString(stream);
}

void TFloatZb::WriteToStream(rtl::TStream &stream) const {
  WriteStreamExpPair(stream, Basis);
  WriteStreamExpPair(stream, Display);
  WriteStreamExpPair(stream, Filter);
  WriteStreamString(stream, Reserved);
}

void TFloatZb::ReadFromStream(rtl::TStream &stream) {
  Basis = ReadStreamExpPair(stream);
  Display = ReadStreamExpPair(stream);
  Filter = ReadStreamExpPair(stream);
  Reserved = ReadStreamString(stream);
}

void TSubNodeFloatZb::WriteToStream(rtl::TStream &stream) const {
  TFloatZb::WriteToStream(stream);
  WriteStreamExpPair(stream, ParentNode);
}

void TSubNodeFloatZb::ReadFromStream(rtl::TStream &stream) {
  TFloatZb::ReadFromStream(stream);
  ParentNode = ReadStreamExpPair(stream);
}

void TSubCodeFloatZb::WriteToStream(rtl::TStream &stream) const {
  TFloatZb::WriteToStream(stream);
  WriteStreamString(stream, CodeGroup);
  WriteStreamByte(stream, CodeFormat);
}

void TSubCodeFloatZb::ReadFromStream(rtl::TStream &stream) {
  TFloatZb::ReadFromStream(stream);
  CodeGroup = ReadStreamString(stream);
  CodeFormat = ReadStreamByte(stream);
}

// A null link leaves the stream untouched, without even a kind byte. ReadLinkObject always
// consumes one, so a caller must know from elsewhere whether a link was stored.
void WriteLinkObject(rtl::TStream &stream, const TLinkObj *link) {
  if (link == nullptr)
    return;
  WriteStreamByte(stream, link->LinkKind);
  link->WriteToStream(stream);
}

std::unique_ptr<TLinkObj> ReadLinkObject(rtl::TStream &stream) {
  std::uint8_t kind = ReadStreamByte(stream);
  std::unique_ptr<TLinkObj> link;
  switch (kind) {
  case lkIndicator:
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
  case lkGroupDef:
    link = std::make_unique<TGroupDefCell>();
    break;
  default:
    // An unlisted kind raises no error here: it becomes a base TLinkObj built with the byte read,
    // so the caller still gets an object.
    link = std::make_unique<TLinkObj>(kind);
    break;
  }
  link->ReadFromStream(stream);
  return link;
}

} // namespace shareapi
