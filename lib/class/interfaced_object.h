// Reference-counted interfaces and their base class TMyInterfacedObject.
//
// Every interface derives virtually from IUnknown, so that a class may
// implement several of them on top of TMyInterfacedObject and the one
// reference count serves them all. The owner chooses at construction
// whether releasing the last reference destroys the object (Create) or
// whether it frees the object itself whatever the count (CreateOwned);
// FreeInterfacedChecked then insists that no reference is left.
//
// A class answers QueryInterface for the interfaces it declares: it
// overrides QueryInterface, answers its own identifiers and passes the
// others to its base. Counts change atomically, so references may be
// released on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/rtl/exception.h"
#include "platform/rtl/object.h"

namespace lib {

struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::uint8_t D4[8] = {};
  bool operator==(const TGUID &) const = default;
};

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

constexpr TGUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr TGUID IID_ISelfObject = {
    0xA9973028, 0xC982, 0x44E4, {0x91, 0x6D, 0x1B, 0x71, 0xF7, 0x72, 0x20, 0x24}};

class IUnknown {
public:
  virtual HRESULT QueryInterface(const TGUID &iid, void **result) = 0;
  virtual std::int32_t AddRef() = 0;
  virtual std::int32_t Release() = 0;

protected:
  // Interfaces are never deleted through themselves; Release decides.
  virtual ~IUnknown() = default;
};

// Gives back the object behind an interface.
class ISelfObject : public virtual IUnknown {
public:
  virtual rtl::TObject *GetSelfObject() = 0;
};

// An assertion of the library that does not hold.
class EAssertionFailed : public rtl::Exception {
public:
  using rtl::Exception::Exception;
};

class TMyInterfacedObject : public rtl::TObject, public virtual ISelfObject {
public:
  // The count starts at 0. With freeOnRelease the last Release destroys
  // the object.
  explicit TMyInterfacedObject(bool freeOnRelease);
  struct Owned {};
  // Never freed by reference counting; the owner frees it.
  explicit TMyInterfacedObject(Owned) : TMyInterfacedObject(false) {}
  ~TMyInterfacedObject() override = default;
  TMyInterfacedObject(const TMyInterfacedObject &) = delete;
  TMyInterfacedObject &operator=(const TMyInterfacedObject &) = delete;

  HRESULT QueryInterface(const TGUID &iid, void **result) override;
  std::int32_t AddRef() override;
  std::int32_t Release() override;
  rtl::TObject *GetSelfObject() override { return this; }

  std::int32_t RefCount() const { return refCount_.load(); }
  bool FreeOnRelease() const { return freeOnRelease_; }

private:
  std::atomic<std::int32_t> refCount_{0};
  bool freeOnRelease_;
};

// The object behind an interface; nullptr for nullptr or an interface that
// does not answer ISelfObject.
rtl::TObject *ObjectOfInterface(IUnknown *intf);

// Frees an owned object after checking that no reference to it is left;
// nullptr does nothing. Raises EAssertionFailed (and frees nothing) when a
// reference is still held.
void FreeInterfacedChecked(rtl::TObject *object);

// A counted reference to an interface: AddRef on taking, Release on letting
// go, like an interface variable.
template <class T> class TIntfRef {
public:
  TIntfRef() = default;
  TIntfRef(T *intf) : p_(intf) { // NOLINT: converts like an interface variable
    if (p_)
      p_->AddRef();
  }
  TIntfRef(const TIntfRef &other) : TIntfRef(other.p_) {}
  TIntfRef(TIntfRef &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~TIntfRef() { Reset(); }
  TIntfRef &operator=(TIntfRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  void Reset() {
    if (T *p = std::exchange(p_, nullptr))
      p->Release();
  }
  T *Get() const { return p_; }
  T *operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

private:
  T *p_ = nullptr;
};

// Asks an interface for another one; an empty reference when unsupported.
template <class T> TIntfRef<T> QueryIntf(IUnknown *intf, const TGUID &iid) {
  void *result = nullptr;
  if (!intf || intf->QueryInterface(iid, &result) != S_OK || !result)
    return {};
  TIntfRef<T> ref(static_cast<T *>(result));
  // QueryInterface counted one reference already; the holder took another.
  ref->Release();
  return ref;
}

} // namespace lib
