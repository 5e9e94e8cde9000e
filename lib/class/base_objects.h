// Small foundations: objects freed at program end unless freed earlier
// (TObjectRecycle, TAutoFreeObject), the critical-section wrapper and the
// test whether a line style draws anything.
//
// TObjectRecycle: one instance per process, made by the first
// ObjectRecycleInstance call and destroyed when the program ends, which then
// frees every object still registered, first registered first. A
// TAutoFreeObject registers itself when made and unregisters when freed, so
// an object its owner freed is never freed twice. Used on the main thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/rtl/object.h"

namespace lib {

class TObjectRecycle : public rtl::TObject {
public:
  TObjectRecycle() = default;
  ~TObjectRecycle() override;
  TObjectRecycle(const TObjectRecycle &) = delete;
  TObjectRecycle &operator=(const TObjectRecycle &) = delete;

  // Registers the object unless it is registered already.
  void Add(rtl::TObject *object);
  void Remove(rtl::TObject *object);
  bool Contains(const rtl::TObject *object) const;
  int Count() const { return static_cast<int>(objects_.size()); }
  // Frees every registered object, first registered first.
  void FreeAll();

private:
  std::vector<rtl::TObject *> objects_;
};

// The process-wide instance, made on first call.
TObjectRecycle &ObjectRecycleInstance();

class TAutoFreeObject : public rtl::TObject {
public:
  TAutoFreeObject();
  ~TAutoFreeObject() override;
  TAutoFreeObject(const TAutoFreeObject &) = delete;
  TAutoFreeObject &operator=(const TAutoFreeObject &) = delete;
};

// A recursive lock: the thread that holds it may enter again.
class TCriticalSection : public rtl::TObject {
public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }

private:
  std::recursive_mutex mutex_;
};

// A line as the formatted-box controls store it.
struct TLineStyle {
  std::uint32_t Color = 0; // 0x00BBGGRR
  std::uint8_t Width = 0;
  std::uint8_t Style = 0; // pen style; 5 is the clear pen
};

constexpr std::uint8_t psClearPen = 5;

// True when the line draws nothing: no width or the clear pen.
inline bool IsEmptyLine(const TLineStyle &line) {
  return line.Width == 0 || line.Style == psClearPen;
}

} // namespace lib
