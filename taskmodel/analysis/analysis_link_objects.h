// The floating indicators linked to data cells (link kinds 2 to 4, see
// ReadLinkObject): a floating indicator, one floating by the children of a
// parent unit, and one floating by the codes of a code group.
//
// Readers raise rtl::EReadError on a stream that ends early.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/streams.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

// A floating indicator: the rows or columns of a floating table that one
// data cell heads. Binary part: basis, display and filter (each text and
// compiled form) and a reserved text, strings each; the subclasses append
// their own fields. The sort settings live in the cell's property text
// (needSort, sort.key, sort.descending; values equal to their defaults left
// out, missing ones read false and 0). A text that also holds ParentNode
// (nested zzexp/hzexp) or CodeGroup and CodeFormat gives those; the record
// carries them already, so they are not written there.
class TFloatZb : public TLinkObj {
public:
  TFloatZb() : TLinkObj(lkFloatZb) {}
  void WriteRecord(rtl::TStream &stream) const override;
  void ReadRecord(rtl::TStream &stream) override;
  bool HasPropText() const override { return true; }
  std::string SavePropText() const override;
  void LoadPropText(std::string &text) override;

  TExp Basis;   // "浮动依据"
  TExp Display; // "显示指标"
  TExp Filter;  // "过滤条件"
  std::string Reserved;
  bool NeedSort = false;
  std::int32_t SortKey = 0; // 1-based
  bool SortDescending = false;

protected:
  explicit TFloatZb(std::uint8_t kind) : TLinkObj(kind) {}
};

// Entries are the child units of ParentNode; adds its text and compiled form.
class TSubNodeFloatZb : public TFloatZb {
public:
  TSubNodeFloatZb() : TFloatZb(lkSubNodeFloatZb) {}
  void WriteRecord(rtl::TStream &stream) const override;
  void ReadRecord(rtl::TStream &stream) override;

  TExp ParentNode; // "父节点"
};

// Entries are the codes of CodeGroup under the code the basis names; adds
// CodeGroup (string) and CodeFormat (byte).
class TSubCodeFloatZb : public TFloatZb {
public:
  TSubCodeFloatZb() : TFloatZb(lkSubCodeFloatZb) {}
  void WriteRecord(rtl::TStream &stream) const override;
  void ReadRecord(rtl::TStream &stream) override;

  std::string CodeGroup;
  std::uint8_t CodeFormat = 0;
};

// The link object of a data cell in the report file: its kind byte, then
// the kind's record. Nothing for a null link.
void WriteLinkObject(rtl::TStream &stream, const TLinkObj *link);
// Kind 1 and unknown kinds add no bytes; they come back as a bare TLinkObj
// so that writing the cell back keeps its kind byte and the record stays
// in step. Raises rtl::EReadError as the stream does.
std::unique_ptr<TLinkObj> ReadLinkObject(rtl::TStream &stream);

} // namespace taskmodel
