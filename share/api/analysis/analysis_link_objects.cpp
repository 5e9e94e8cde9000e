/*
 * Stores floating-indicator records as a plain sequence of fields with no tags between them, so
 * each ReadRecord must take the fields in exactly the order its WriteRecord put them.
 */
#include "taskmodel/analysis/analysis_link_objects.h"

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

void TSubNodeFloatZb::WriteRecord(rtl::TStream &stream) const {
  TFloatZb::WriteRecord(stream);
  WriteStreamExpPair(stream, ParentNode);
}

void TSubNodeFloatZb::ReadRecord(rtl::TStream &stream) {
  // The base fields lead the record; reading ParentNode first would take the bytes of Basis for it
  // and shift every later field.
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

} // namespace taskmodel
