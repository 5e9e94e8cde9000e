// Helpers the data4_*.cpp files of the table share; not for use outside
// the table's own files.
#pragma once

#include "platform/xbase/data4.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace xbase::data4_detail {

inline constexpr int64_t kLockBase = 0x7FFFFFFE; // append byte; record n at kLockBase - n
inline constexpr int64_t kFileLockStart = 0x40000000;
inline constexpr int64_t kFileLockLen = kLockBase - kFileLockStart + 1;
// Held by whoever finishes a rebuild journal or repairs the index, one at
// a time; they also hold kFileLockStart shared, which keeps file locks (and
// so packs and batches) out but lets record locks be.
inline constexpr int64_t kRewriteByte = kFileLockStart - 1;
// Held shared by every opener whose open-for-writing mark stands (data4.h),
// exclusively by one that clears the mark or mends a table left marked.
inline constexpr int64_t kWriterByte = kFileLockStart - 3;
static_assert(kWriterByte != TFileSwap::kCopyLockByte);

// Another open file description holds a lock on the byte that a lock of
// this type would meet (or the look failed).
bool LockedElsewhere(int fd, int64_t at, short type);

// Stamps today's date and the record count into a table header.
void StampDateAndCount(unsigned char *header, long count);

// Types whose bytes are binary rather than text in a FoxPro table.
bool IsBinaryType(const Field4 &f);

std::string_view TrimBlanks(std::string_view s);

// A monotonic clock in milliseconds, for the quiet writer's mark.
int64_t QuietClockMs();

// The memo file of a table: ".fpt" in the letter case of the table's
// extension, letter by letter (".Dbf" -> ".Fpt"), where the FoxPro family's
// readers look for it.
std::string MemoPathOf(const std::string &native);

} // namespace xbase::data4_detail
