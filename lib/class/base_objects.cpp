#include "lib/class/base_objects.h"

#include <algorithm>
#include <memory>

namespace lib {

namespace {

// Owns the process-wide recycle instance, destroyed with the program's other
// statics. The pointer is emptied before the leftovers are freed, so their
// destructors do not touch the list being emptied.
struct RecycleHolder {
  std::unique_ptr<TObjectRecycle> instance;
  ~RecycleHolder() { std::unique_ptr<TObjectRecycle> dying(instance.release()); }
};

RecycleHolder &Holder() {
  static RecycleHolder holder;
  return holder;
}

} // namespace

TObjectRecycle::~TObjectRecycle() {
  FreeAll();
}

void TObjectRecycle::Add(rtl::TObject *object) {
  if (object && !Contains(object))
    objects_.push_back(object);
}

void TObjectRecycle::Remove(rtl::TObject *object) {
  auto it = std::find(objects_.begin(), objects_.end(), object);
  if (it != objects_.end())
    objects_.erase(it);
}

bool TObjectRecycle::Contains(const rtl::TObject *object) const {
  return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

void TObjectRecycle::FreeAll() {
  while (!objects_.empty()) {
    rtl::TObject *object = objects_.front();
    objects_.erase(objects_.begin());
    delete object; // destructors do not throw, so one cannot stop the rest
  }
}

TObjectRecycle &ObjectRecycleInstance() {
  RecycleHolder &holder = Holder();
  if (!holder.instance)
    holder.instance = std::make_unique<TObjectRecycle>();
  return *holder.instance;
}

TAutoFreeObject::TAutoFreeObject() {
  ObjectRecycleInstance().Add(this);
}

TAutoFreeObject::~TAutoFreeObject() {
  RecycleHolder &holder = Holder();
  if (holder.instance)
    holder.instance->Remove(this);
}

} // namespace lib
