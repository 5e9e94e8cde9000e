#include "lib/class/base_objects.h"
#include "lib/class/interfaced_object.h"

#include <gtest/gtest.h>

namespace {

const TGUID IID_ICounter = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

class ICounter : public virtual IUnknown {
public:
  virtual int Next() = 0;
};

int gCounterAlive = 0;

class TCounter : public TMyInterfacedObject, public ICounter {
public:
  explicit TCounter(bool freeOnRelease) : TMyInterfacedObject(freeOnRelease) { ++gCounterAlive; }
  explicit TCounter(Owned owned) : TMyInterfacedObject(owned) { ++gCounterAlive; }
  ~TCounter() override { --gCounterAlive; }
  HRESULT QueryInterface(const TGUID &iid, void **result) override {
    if (iid == IID_ICounter) {
      *result = static_cast<ICounter *>(this);
      AddRef();
      return S_OK;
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
  HRESULT QueryInterface(const TGUID &, void **result) override {
    *result = nullptr;
    return E_NOINTERFACE;
  }
  std::int32_t AddRef() override { return 1; }
  std::int32_t Release() override { return 1; }
  int Next() override { return 0; }
};

TEST(InterfacedObject, FreeOnReleaseDecidesWhoFreesTheObject) {
  gCounterAlive = 0;
  {
    TIntfRef<ICounter> ref(new TCounter(true));
    EXPECT_EQ(ref->Next(), 1);
    auto again = QueryIntf<ICounter>(ref.Get(), IID_ICounter);
    EXPECT_EQ(again->Next(), 2);
    EXPECT_FALSE(QueryIntf<ICounter>(ref.Get(), TGUID{9}));
  }
  EXPECT_EQ(gCounterAlive, 0);

  auto *owned = new TCounter(TMyInterfacedObject::Owned{});
  { TIntfRef<ICounter> ref(owned); }
  EXPECT_EQ(gCounterAlive, 1);
  EXPECT_EQ(owned->RefCount(), 0);

  owned->AddRef();
  try {
    FreeInterfacedChecked(owned);
    FAIL() << "no assertion";
  } catch (const EAssertionFailed &e) {
    EXPECT_EQ(e.Message, "TMyInterfacedObject(obj).refcount=0 (lib\\class\\uInterface, line 44)");
  }
  EXPECT_EQ(gCounterAlive, 1);
  owned->Release();
  FreeInterfacedChecked(owned);
  EXPECT_EQ(gCounterAlive, 0);
  FreeInterfacedChecked(nullptr);
}

TEST(InterfacedObject, ObjectOfInterfaceFindsTheImplementingObject) {
  auto *counter = new TCounter(true);
  TIntfRef<ICounter> ref(counter);
  EXPECT_EQ(ObjectOfInterface(ref.Get()), static_cast<rtl::TObject *>(counter));
  EXPECT_EQ(counter->RefCount(), 1);
  TForeign foreign;
  EXPECT_EQ(ObjectOfInterface(&foreign), nullptr);
  EXPECT_EQ(ObjectOfInterface(nullptr), nullptr);
}

int gAutoFreed = 0;

class TTracked : public TAutoFreeObject {
public:
  ~TTracked() override { ++gAutoFreed; }
};

TEST(ObjectRecycle, LeftoversAreFreedOnce) {
  TObjectRecycle &recycle = ObjectRecycleInstance();
  recycle.FreeAll();
  gAutoFreed = 0;
  auto *freedByOwner = new TTracked;
  new TTracked;
  auto *leftover = new TTracked;
  recycle.Add(leftover); // already there: not added twice
  EXPECT_EQ(recycle.Count(), 3);
  delete freedByOwner;
  EXPECT_EQ(gAutoFreed, 1);
  EXPECT_EQ(recycle.Count(), 2);
  recycle.FreeAll();
  EXPECT_EQ(gAutoFreed, 3);
  EXPECT_EQ(recycle.Count(), 0);
}

TEST(BaseObjects, EmptyLinesAndReentrantLock) {
  EXPECT_TRUE(IsEmptyLine({0xFF, 0, 0}));
  EXPECT_TRUE(IsEmptyLine({0xFF, 2, psClearPen}));
  EXPECT_FALSE(IsEmptyLine({0, 1, 0}));

  TCriticalSection cs;
  cs.Enter();
  cs.Acquire();
  cs.Release();
  cs.Leave();
}

} // namespace
