// Root of the system's object classes: anything a list may hold as an
// item's object and free when it owns it.
#pragma once

namespace rtl {

class TObject {
public:
  TObject() = default;
  TObject(const TObject &) = default;
  TObject &operator=(const TObject &) = default;
  virtual ~TObject() = default;
};

} // namespace rtl
