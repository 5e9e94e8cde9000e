#include "tools/pellow/pellow_index_order.h"

#include "platform/rtl/exception.h"
#include "platform/xbase/engine_error.h"
#include "platform/xbase/i4api.h"

namespace pellow {

namespace {

// Walks the source in the order of a tag of its production index.
class TIndexOrder : public ISourceOrder {
public:
  explicit TIndexOrder(xbase::Data4 &data) : data_(data) {}

  void SelectTag(const std::string &tag) override {
    xbase::Tag4 *found = xbase::d4tag(&data_, tag);
    if (!found)
      throw rtl::Exception("没有索引标签:\"" + tag + "\"");
    xbase::d4tagSelect(&data_, found);
  }
  void First() override {
    Check(data_.Top());
    PassDeleted();
  }
  void Next() override {
    if (data_.Eof())
      return;
    Check(data_.Skip(1));
    PassDeleted();
  }
  bool Eof() const override { return data_.Eof(); }
  long RecNo() const override { return data_.RecNo(); }
  void Go(long recNo) override { Check(data_.Go(recNo)); }

private:
  void PassDeleted() {
    while (!data_.Eof() && data_.Deleted())
      Check(data_.Skip(1));
  }
  void Check(int rc) { xbase::CheckEngineResult(data_.Engine(), rc); }

  xbase::Data4 &data_;
};

} // namespace

TOrderFactory IndexOrders() {
  return [](xbase::Data4 &data) { return std::make_unique<TIndexOrder>(data); };
}

} // namespace pellow
