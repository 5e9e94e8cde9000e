#include "tools/pellow/pellow_index_order.h"

#include "platform/rtl/exception.h"

namespace pellow {

namespace {

// Until the engine opens compound indexes, no source has a tag to walk.
class TNoIndexOrder : public ISourceOrder {
public:
  void SelectTag(const std::string &tag) override {
    throw rtl::Exception("没有索引标签:\"" + tag + "\"");
  }
  void First() override {}
  void Next() override {}
  bool Eof() const override { return true; }
  long RecNo() const override { return 0; }
  void Go(long) override {}
};

} // namespace

TOrderFactory IndexOrders() {
  return [](xbase::Data4 &) { return std::make_unique<TNoIndexOrder>(); };
}

} // namespace pellow
