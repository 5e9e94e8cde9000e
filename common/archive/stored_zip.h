// The system's one PKZIP writer: a ZIP package built in memory, entries
// stored or deflated. Office documents (a .docx is a ZIP package of XML
// parts) and the data-set export archive are written with it. Every entry
// carries the date 1980-01-01 and no time, so the same parts always give
// the same bytes; names go in as the system's own bytes. Sizes and offsets
// are 32-bit and there is no ZIP64 record: a package that would not fit is
// refused when the entry is added.
#pragma once

#include <string>

namespace common {

class TStoredZip {
public:
  // Appends one entry; name is the path inside the package ("/" between
  // folders), bytes its content.
  void Add(const std::string &name, const std::string &bytes);
  // As Add, the content deflated.
  void AddDeflated(const std::string &name, const std::string &bytes);
  // The whole package: the entries, the central directory and its end record.
  std::string Finish() const;

private:
  void AddEntry(const std::string &name, const std::string &bytes, const std::string &packed,
                unsigned method);

  std::string data_;
  std::string directory_;
  unsigned count_ = 0;
};

} // namespace common
