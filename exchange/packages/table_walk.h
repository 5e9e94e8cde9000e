// What both package makers share: the walk over the task's tables for the
// units of a package, and the output their lines go to.
//
// The walk lists a table's records by unit key once, on its first use,
// when the package takes more than half of its units (fewer are sought),
// and reads each table a stretch at a time from its first use to the
// walk's end: a unit's records are reached without a seek of every table,
// the index header is read once per table and its lock taken once.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/access/task_access.h"

namespace xbase {
class TStepReadScope;
}
namespace rtl {
class TStream;
}
namespace common {
class TThreadedCompressionStream;
}
namespace taskmodel {
class TRpDataset;
}

namespace exchange::packages {

class TPackageTableWalk {
public:
  TPackageTableWalk();
  ~TPackageTableWalk();
  TPackageTableWalk(const TPackageTableWalk &) = delete;
  TPackageTableWalk &operator=(const TPackageTableWalk &) = delete;

  // A walk over `unitCount` units of period `bbq`, whose unit list is
  // `units`; what an earlier walk listed is dropped.
  void Begin(IRpReportData &units, const std::string &bbq, int unitCount);
  // No table reads ahead any more; nothing listed is kept.
  void End();
  // Ends the walk however the package ends.
  struct TEnding {
    TPackageTableWalk &Walk;
    ~TEnding() { Walk.End(); }
  };
  // The unit the next locates are for.
  void SetUnit(const std::string &userId, const std::string &btype);
  // Locate for the current unit through the records listed for `data`'s
  // table when the walk began to use it, or else by a seek of the unit's
  // key, made once for all the unit's tables.
  bool LocateUnit(IRpReportData &data);
  // LocateEx and FirstRow for the current unit through the rows listed for
  // `data` when the walk began to use it (with or without total rows as
  // then).
  bool FirstRow(IRpReportData2 &data, bool withTotals);

private:
  const TListedUnitRows &ListedRows(IRpReportData2 &data, bool withTotals);
  // The tables told that their listings go, the listings dropped.
  void EndListedRows() noexcept;
  void ReadInStretches(IRpReportData &data);
  bool WorthListing(const taskmodel::TRpDataset *records) const;

  // What was listed for a table, in the order the walk first used them:
  // each unit visits the tables in the same order, so the slot after the
  // last one used is tried first.
  struct TListedTable {
    IRpReportData *Data = nullptr;
    TListedUnitRecords Records;
  };
  TListedTable &ListedTable(IRpReportData &data);

  IRpReportData *units_ = nullptr;
  std::string bbq_, unitId_, unitType_, unitKey_;
  int unitCount_ = 0;
  std::vector<TListedTable> unitRecords_;
  std::size_t nextTable_ = 0;
  // The rows listed for each variable-length table (a package has few),
  // where the tables' row lists read them.
  struct TTableRows {
    IRpReportData2 *Data = nullptr;
    std::unique_ptr<TListedUnitRows> Rows;
  };
  std::vector<TTableRows> unitRows_;
  std::vector<std::unique_ptr<xbase::TStepReadScope>> stretches_;
  std::vector<IRpReportData *> stretched_;
};

// Copies a text of a few bytes (a number's) with two moves that may
// overlap instead of a call (kept in line: a line's cells take it each).
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void
CopyShortText(char *to, std::string_view text) {
  const char *from = text.data();
  const std::size_t n = text.size();
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// A data line whose values are all numbers as the record stores them
// (most lines): `places` values, each followed by ",", where place i holds
// the next of `numbers` when `filled(i)` and nothing otherwise. The line
// grows once and the texts are copied into place.
template <class TFilled>
void AppendNumberLine(std::string &line, std::size_t places,
                      const std::vector<std::string_view> &numbers, TFilled filled) {
  std::size_t size = places;
  for (const std::string_view number : numbers)
    size += number.size();
  const std::size_t at = line.size();
  line.resize(at + size);
  char *to = line.data() + at;
  for (std::size_t i = 0, k = 0; i < places; ++i) {
    if (filled(i)) {
      const std::string_view number = numbers[k++];
      CopyShortText(to, number);
      to += number.size();
    }
    *to++ = ',';
  }
}

// Lines gathered in memory and written in large pieces, first to the file
// and then, where the body is compressed, handed to the compression stream,
// which deflates them on its own thread while the next lines are made.
class TPackageOutput {
public:
  explicit TPackageOutput(rtl::TStream &target) : target_(&target) {}
  void SetTarget(common::TThreadedCompressionStream &zip);
  void Line(std::string_view text) {
    buffer_ += text;
    buffer_ += "\r\n";
    if (buffer_.size() >= kPiece)
      Flush();
  }
  // Lines whose text is a name=value block with CR LF between entries.
  void Block(const std::string &text) {
    if (!text.empty())
      Line(text);
  }
  std::string &Text() { return buffer_; }
  void Flush();

private:
  // A compression stream's block: each piece is handed over whole.
  static constexpr std::size_t kPiece = 1 << 18;
  rtl::TStream *target_;
  common::TThreadedCompressionStream *zip_ = nullptr;
  std::string buffer_;
};

} // namespace exchange::packages
