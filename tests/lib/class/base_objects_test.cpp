/*
 * Checks who frees a reference-counted object, how an interface leads back to the object behind
 * it, and what the shared recycle list does with leftovers. Destruction is observed through two
 * global counters, which the tests that read them zero first, since the objects themselves are
 * gone by then. The last test covers empty lines and a lock entered twice by one thread.
 */
#include "lib/class/base_objects.h"
#include "lib/class/interfaced_object.h"

#include <gtest/gtest.h>

namespace {

const lib::TGUID IID_ICounter = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

class ICounter : public virtual lib::IUnknown {
public:
  virtual int Next() = 0;
};

int gCounterAlive = 0;

class TCounter : public lib::TMyInterfacedObject, public ICounter {
public:
  explicit TCounter(bool freeOnRelease) : TMyInterfacedObject(freeOnRelease) { ++gCounterAlive; }
  explicit TCounter(Owned owned) : TMyInterfacedObject(owned) { ++gCounterAlive; }
  ~TCounter() override { --gCounterAlive; }
  // The result is untyped and the caller reads it back as ICounter, so the cast must come before
  // the store: with several bases that pointer can differ from this. The added reference belongs
  // to the caller.
  lib::HRESULT QueryInterface(const lib::TGUID &iid, void **result) override {
    if (iid == IID_ICounter) {
      *result = static_cast<ICounter *>(this);
      AddRef();
      return lib::S_OK;
    }
    return TMyInterfacedObject::QueryInterface(iid, result);
  }
  int Next() override { return ++n_; }

private:
  int n_ = 0;
};

// Another class's interface that knows nothing of ISelfObject.
class TForeign : public ICounter {
public:
  lib::HRESULT QueryInterface(const lib::TGUID &, void **result) override {
    *result = nullptr;
    return lib::E_NOINTERFACE;
  }
  std::int32_t AddRef() override { return 1; }
  std::int32_t Release() override { return 1; }
  int Next() override { return 0; }
};

TEST(InterfacedObject, FreeOnReleaseDecidesWhoFreesTheObject) {
  gCounterAlive = 0;
  {
    lib::TIntfRef<ICounter> ref(new TCounter(true));
    EXPECT_EQ(ref->Next(), 1);
    auto again = lib::QueryIntf<ICounter>(ref.Get(), IID_ICounter);
    EXPECT_EQ(again->Next(), 2);
    EXPECT_FALSE(QueryIntf<ICounter>(ref.Get(), lib::TGUID{9}));
  }
  EXPECT_EQ(gCounterAlive, 0);

  // With Owned, the count falling to 0 leaves the object alive, so the raw pointer stays usable
  // below.
  auto *owned = new TCounter(lib::TMyInterfacedObject::Owned{});
  { lib::TIntfRef<ICounter> ref(owned); }
  EXPECT_EQ(gCounterAlive, 1);
  EXPECT_EQ(owned->RefCount(), 0);

  // A reference still held must make the call throw and keep the object. The message states the
  // condition that failed, not the count found. Once released, the same call frees it.
  owned->AddRef();
  try {
    lib::FreeInterfacedChecked(owned);
    FAIL() << "no assertion";
  } catch (const lib::EAssertionFailed &e) {
    EXPECT_EQ(e.Message, "TMyInterfacedObject(obj).refcount=0 (lib\\class\\uInterface, line 44)");
  }
  EXPECT_EQ(gCounterAlive, 1);
  owned->Release();
  lib::FreeInterfacedChecked(owned);
  EXPECT_EQ(gCounterAlive, 0);
  lib::FreeInterfacedChecked(nullptr);
}

TEST(InterfacedObject, ObjectOfInterfaceFindsTheImplementingObject) {
  auto *counter = new TCounter(true);
  lib::TIntfRef<ICounter> ref(counter);
  EXPECT_EQ(lib::ObjectOfInterface(ref.Get()), static_cast<rtl::TObject *>(counter));
  EXPECT_EQ(counter->RefCount(), 1);
  TForeign foreign;
  EXPECT_EQ(lib::ObjectOfInterface(&foreign), nullptr);
  EXPECT_EQ(lib::ObjectOfInterface(nullptr), nullptr);
}

int gAutoFreed = 0;

class TTracked : public lib::TAutoFreeObject {
public:
  ~TTracked() override { ++gAutoFreed; }
};

TEST(ObjectRecycle, LeftoversAreFreedOnce) {
  lib::TObjectRecycle &recycle = lib::ObjectRecycleInstance();
  // The list outlives a single test, so it is emptied first; the counter is zeroed afterwards
  // because that emptying may raise it.
  recycle.FreeAll();
  gAutoFreed = 0;
  auto *freedByOwner = new TTracked;
  new TTracked;
  auto *leftover = new TTracked;
  recycle.Add(leftover); // already there: not added twice
  EXPECT_EQ(recycle.Count(), 3);
  // Deleting an object takes it off the list, so FreeAll frees only the other two: 1 + 2 = 3.
  delete freedByOwner;
  EXPECT_EQ(gAutoFreed, 1);
  EXPECT_EQ(recycle.Count(), 2);
  recycle.FreeAll();
  EXPECT_EQ(gAutoFreed, 3);
  EXPECT_EQ(recycle.Count(), 0);
}

TEST(BaseObjects, EmptyLinesAndReentrantLock) {
  EXPECT_TRUE(lib::IsEmptyLine({0xFF, 0, 0}));
  EXPECT_TRUE(lib::IsEmptyLine({0xFF, 2, lib::psClearPen}));
  EXPECT_FALSE(lib::IsEmptyLine({0, 1, 0}));

  lib::TCriticalSection cs;
  cs.Enter();
  cs.Acquire();
  cs.Release();
  cs.Leave();
}

} // namespace
