// Reading a package body line by line in large pieces.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/stream_lines.h"
#include "exchange/packages/inflate_limit.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace exchange::load {

// Comma-separated fields; a field beginning with a double quote runs to
// its closing quote, doubled quotes standing for one.
std::vector<std::string> SplitFields(std::string_view text);
// The same into `fields`, whose strings keep their room from row to row.
void SplitFieldsInto(std::string_view text, std::vector<std::string> &fields);

// Lines ended by LF (a CR before it dropped), read in large pieces. A line
// longer than the package bound raises at once (common::RaiseLineTooLong).
class TPackageLines {
public:
  explicit TPackageLines(rtl::TStream &source, std::size_t maxLine = packages::kMaxPackageLineBytes)
      : source_(source), buffer_(1 << 16, '\0'), maxLine_(maxLine) {}
  // False at the end of the stream.
  bool Next(std::string &line) {
    line.clear();
    for (;;) {
      if (next_ == end_) {
        const std::int64_t got =
            source_.Read(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
        if (got <= 0) {
          if (line.empty())
            return false;
          unended_ = true;
          break;
        }
        next_ = 0;
        end_ = static_cast<std::size_t>(got);
      }
      const char *start = buffer_.data() + next_;
      const void *lf = std::memchr(start, '\n', end_ - next_);
      if (!lf) {
        line.append(start, end_ - next_);
        next_ = end_;
        if (line.size() > maxLine_ + 1) // a CR before the LF is no data
          common::RaiseLineTooLong(maxLine_);
        continue;
      }
      const std::size_t n = static_cast<std::size_t>(static_cast<const char *>(lf) - start);
      if (line.size() + n > maxLine_ + 1)
        common::RaiseLineTooLong(maxLine_);
      line.append(start, n);
      next_ += n + 1;
      break;
    }
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    return true;
  }
  // The last line read had no line end: the stream was cut in it.
  bool Unended() const { return unended_; }
  // The next line; a stream that ends here is cut.
  std::string Need() {
    std::string line;
    Need(line);
    return line;
  }
  // The same into `line`, whose room serves the lines that follow.
  void Need(std::string &line) {
    if (!Next(line))
      throw rtl::Exception("Eof");
  }

private:
  rtl::TStream &source_;
  std::string buffer_;
  std::size_t next_ = 0, end_ = 0;
  std::size_t maxLine_;
  bool unended_ = false;
};

} // namespace exchange::load
