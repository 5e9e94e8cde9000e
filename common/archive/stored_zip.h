// A ZIP package (PKZIP layout) of stored, uncompressed entries built in
// memory: enough for Office documents such as a .docx, which are ZIP
// packages of XML parts. Every entry carries the date 1980-01-01 and no
// time, so the same parts always give the same bytes. Sizes and offsets are
// 32-bit and there is no ZIP64 record: meant for small packages.
#pragma once

#include <string>

namespace common {

class TStoredZip {
public:
  // Appends one entry; name is the path inside the package ("/" between
  // folders), bytes its content.
  void Add(const std::string &name, const std::string &bytes);
  // The whole package: the entries, the central directory and its end record.
  std::string Finish() const;

private:
  std::string data_;
  std::string directory_;
  unsigned count_ = 0;
};

} // namespace common
