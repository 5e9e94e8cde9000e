/*
 * Keeps the count behind TMyInterfacedObject and crosses between an interface and its object; a
 * pointer that QueryInterface hands out carries a reference the taker must release.
 */
#include "lib/class/interfaced_object.h"

namespace lib {

TMyInterfacedObject::TMyInterfacedObject(bool freeOnRelease) : freeOnRelease_(freeOnRelease) {}

HRESULT TMyInterfacedObject::QueryInterface(const TGUID &iid, void **result) {
  if (iid == IID_IUnknown) {
    *result = static_cast<IUnknown *>(this);
  } else if (iid == IID_ISelfObject) {
    *result = static_cast<ISelfObject *>(this);
  } else {
    *result = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

std::int32_t TMyInterfacedObject::AddRef() {
  return refCount_.fetch_add(1) + 1;
}

std::int32_t TMyInterfacedObject::Release() {
  const std::int32_t count = refCount_.fetch_sub(1) - 1;
  // Decides on the value this call itself produced: reading refCount_ again could show another
  // thread's change, and two threads might both see 0.
  if (count == 0 && freeOnRelease_)
    delete this;
  return count;
}

rtl::TObject *ObjectOfInterface(IUnknown *intf) {
  void *result = nullptr;
  if (!intf || intf->QueryInterface(IID_ISelfObject, &result) != S_OK || !result)
    return nullptr;
  auto *self = static_cast<ISelfObject *>(result);
  rtl::TObject *object = self->GetSelfObject();
  // Balances the reference QueryInterface added, so the count ends where it began.
  self->Release();
  return object;
}

void FreeInterfacedChecked(rtl::TObject *object) {
  if (!object)
    return;
  if (auto *counted = dynamic_cast<TMyInterfacedObject *>(object);
      counted && counted->RefCount() != 0)
    throw EAssertionFailed("TMyInterfacedObject(obj).refcount=0 (lib\\class\\uInterface, line 44)");
  delete object;
}

} // namespace lib
