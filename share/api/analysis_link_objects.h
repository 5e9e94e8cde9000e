// Objects linked to data cells, in the form a data cell's record carries
// them: one link-kind byte, then the object's own binary part.
//
// Kinds: 0 an indicator (its name as a string); 2 a floating indicator,
// 3 one floating by the children of a parent unit, 4 one floating by the
// codes of a code group (their expressions, see TFloatZb); 5 a grouping
// basis, whose definition lives in the cell's property text and which adds
// no bytes here. Any other kind adds no bytes either; such a link is kept
// as a bare TLinkObj so that writing the cell back keeps its kind byte and
// the record stays in step.
//
// Readers raise rtl::EReadError on a stream that ends early and make
// nothing then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/streams.h"
#include "share/api/model_stream.h"

namespace shareapi {

enum : std::uint8_t {
  lkIndicator = 0,
  lkFloatZb = 2,
  lkSubNodeFloatZb = 3,
  lkSubCodeFloatZb = 4,
  lkGroupDef = 5,
};

class TLinkObj {
public:
  explicit TLinkObj(std::uint8_t kind) : LinkKind(kind) {}
  virtual ~TLinkObj() = default;
  TLinkObj(const TLinkObj &) = delete;
  TLinkObj &operator=(const TLinkObj &) = delete;

  // The binary part after the kind byte; none in the base.
  virtual void WriteToStream(rtl::TStream &) const {}
  virtual void ReadFromStream(rtl::TStream &) {}

  std::uint8_t LinkKind;
};

// An indicator linked to a cell; the cell's record keeps only its name.
class TZb : public TLinkObj {
public:
  TZb() : TLinkObj(lkIndicator) {}
  void WriteToStream(rtl::TStream &stream) const override;
  void ReadFromStream(rtl::TStream &stream) override;

  std::string Name;
};

// A floating indicator: the rows or columns of a floating table that one
// data cell heads. Binary part: basis, display and filter (each text and
// compiled form) and a reserved text, strings each; the subclasses append
// their own fields. Sorting lives in the cell's property text.
class TFloatZb : public TLinkObj {
public:
  TFloatZb() : TLinkObj(lkFloatZb) {}
  void WriteToStream(rtl::TStream &stream) const override;
  void ReadFromStream(rtl::TStream &stream) override;

  TExp Basis;   // "浮动依据"
  TExp Display; // "显示指标"
  TExp Filter;  // "过滤条件"
  std::string Reserved;

protected:
  explicit TFloatZb(std::uint8_t kind) : TLinkObj(kind) {}
};

// Entries are the child units of ParentNode; adds its text and compiled form.
class TSubNodeFloatZb : public TFloatZb {
public:
  TSubNodeFloatZb() : TFloatZb(lkSubNodeFloatZb) {}
  void WriteToStream(rtl::TStream &stream) const override;
  void ReadFromStream(rtl::TStream &stream) override;

  TExp ParentNode; // "父节点"
};

// Entries are the codes of CodeGroup under the code the basis names; adds
// CodeGroup (string) and CodeFormat (byte).
class TSubCodeFloatZb : public TFloatZb {
public:
  TSubCodeFloatZb() : TFloatZb(lkSubCodeFloatZb) {}
  void WriteToStream(rtl::TStream &stream) const override;
  void ReadFromStream(rtl::TStream &stream) override;

  std::string CodeGroup;
  std::uint8_t CodeFormat = 0;
};

// A grouping basis of a list query; nothing of it is in the binary part.
class TGroupDefCell : public TLinkObj {
public:
  TGroupDefCell() : TLinkObj(lkGroupDef) {}
};

// The kind byte and the object's part; nothing for no link.
void WriteLinkObject(rtl::TStream &stream, const TLinkObj *link);
std::unique_ptr<TLinkObj> ReadLinkObject(rtl::TStream &stream);

} // namespace shareapi
