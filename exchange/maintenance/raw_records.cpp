/*
 * Copies the rows of an old xBase table into an open target table by reading the file's bytes
 * directly. The old header supplies the row layout if it passes the checks in HeaderLayout, and
 * fields are then matched by name; otherwise the target's own layout is assumed and fields are
 * matched by position. CopyRawRecords pairs the fields once, then reads row by row, and CopyRow
 * converts each value according to its old and new types. Memo values come from the .FPT file
 * beside the table.
 */
#include "exchange/maintenance/raw_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "platform/xbase/d4api.h"

namespace exchange::maintenance {

namespace {

// Low byte first, as the table file stores its numbers: bytes 34 12 (hex) give 0x1234. At most
// four bytes fit the result.
std::uint32_t LE(const unsigned char *p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}

// High byte first, as the memo file stores its numbers: bytes 00 40 (hex) give 64.
std::uint32_t BE(const unsigned char *p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v = (v << 8) | p[i];
  return v;
}

bool IsMemoType(char type) {
  return type == 'M' || type == 'G' || type == 'X';
}

// Where one field's value lies in an old row.
struct OldField {
  std::string name;
  char type = 'C';
  int offset = 0;
  int len = 0;
  int nullBit = -1; // -1: the field has no null flag
};

struct OldLayout {
  std::int64_t headerLen = 0;
  int recordLen = 0;
  int nullOffset = -1;
  int nullLen = 0;
  std::vector<OldField> fields;
};

// The layout the old header describes; none when the header is not sane.
std::optional<OldLayout> HeaderLayout(rtl::TStream &file, std::int64_t fileSize) {
  unsigned char top[32];
  file.SetPosition(0);
  // 33 bytes are the least possible: the 32-byte fixed part and the 0x0D that ends the field list.
  if (fileSize < 33 || file.Read(top, 32) != 32)
    return std::nullopt;
  OldLayout layout;
  layout.headerLen = LE(top + 8, 2);
  layout.recordLen = static_cast<int>(LE(top + 10, 2));
  // A row needs its deletion flag and at least one data byte, hence the minimum of 2.
  if (layout.headerLen < 33 || layout.headerLen > fileSize || layout.recordLen < 2)
    return std::nullopt;
  // The first 32 bytes are already read, so position 0 in this buffer is the first field
  // descriptor.
  std::string head(static_cast<std::size_t>(layout.headerLen) - 32, '\0');
  if (file.Read(head.data(), static_cast<std::int32_t>(head.size())) !=
      static_cast<std::int32_t>(head.size()))
    return std::nullopt;
  const auto *h = reinterpret_cast<const unsigned char *>(head.data());
  // Byte 0 of a row is the deletion flag, so field data begins at 1.
  int offset = 1;
  int nullables = 0;
  for (std::size_t pos = 0;; pos += 32) {
    if (pos >= head.size())
      return std::nullopt; // no end of the field list
    if (h[pos] == 0x0D)
      break;
    if (pos + 32 > head.size())
      return std::nullopt;
    const unsigned char *fd = h + pos;
    OldField f;
    f.name.assign(reinterpret_cast<const char *>(fd),
                  strnlen(reinterpret_cast<const char *>(fd), 11));
    f.type = static_cast<char>(fd[11]);
    f.len = fd[16];
    // Character fields use the decimals byte as the high byte of their length: 44 and 1 give 44 +
    // 256 = 300.
    if (f.type == 'C')
      f.len += fd[17] * 256;
    f.offset = offset;
    if (f.name.empty() || f.len == 0 || f.type < ' ')
      return std::nullopt;
    // Advanced before the _NullFlags test, because that hidden column takes up row bytes although
    // it is not listed as a field.
    offset += f.len;
    const unsigned char flags = fd[18];
    if ((flags & 0x01) != 0 && gbk::SameText(f.name, "_NullFlags")) {
      layout.nullOffset = f.offset;
      layout.nullLen = f.len;
      continue;
    }
    // Bits are numbered over the nullable fields alone: if the first and third fields are
    // nullable, they get bits 0 and 1.
    if ((flags & 0x02) != 0)
      f.nullBit = nullables++;
    layout.fields.push_back(std::move(f));
  }
  // The fields must fit in the row, and the flag column must have a bit for each nullable field.
  // Nine nullable fields with a one-byte column fail, as 9 > 8.
  if (layout.fields.empty() || offset > layout.recordLen ||
      (nullables > 0 && (layout.nullOffset < 0 || nullables > layout.nullLen * 8)))
    return std::nullopt;
  return layout;
}

// The new table's own layout, as the old file is read when its header
// cannot be trusted.
OldLayout TargetLayout(xbase::Data4 *target) {
  OldLayout layout;
  const int n = xbase::d4numFields(target);
  layout.headerLen = 328 + 32LL * n;
  layout.recordLen = static_cast<int>(xbase::d4recWidthLow(target));
  int offset = 1;
  for (int j = 1; j <= n; ++j) {
    xbase::Field4 *f = xbase::d4fieldJ(target, j);
    // Here the null bit follows the field's position, whether or not the field is nullable, unlike
    // the numbering in HeaderLayout.
    OldField old{xbase::f4name(f), static_cast<char>(xbase::f4type(f)), offset,
                 static_cast<int>(xbase::f4len(f)), j - 1};
    offset += old.len;
    layout.fields.push_back(std::move(old));
  }
  layout.nullOffset = offset;
  // Whatever follows the last field is taken as null flags. If nothing is left the length is 0,
  // and CopyRow then treats no field as null.
  layout.nullLen = std::max(0, layout.recordLen - offset);
  return layout;
}

// Reads values from the old memo file by block number. A file too short for its header leaves
// blockSize_ at 0, and Read then returns none for every block.
class OldMemo {
public:
  explicit OldMemo(const std::string &path)
      : file_(path, rtl::fmOpenRead | rtl::fmShareDenyNone), size_(file_.Size()) {
    unsigned char head[8] = {};
    if (size_ >= 8 && file_.Read(head, 8) == 8)
      blockSize_ = BE(head + 6, 2);
  }

  // The value in the block; none when it cannot be read.
  std::optional<std::string> Read(std::int64_t block) {
    // With a block size of 64, block 10 starts at byte 640; its 8-byte header holds the length in
    // the last four bytes, and the value starts at 648.
    const std::int64_t start = block * blockSize_;
    unsigned char head[8];
    if (blockSize_ == 0 || start + 8 > size_)
      return std::nullopt;
    file_.SetPosition(start);
    if (file_.Read(head, 8) != 8)
      return std::nullopt;
    const std::int64_t len = BE(head + 4, 4);
    // Tested before the buffer is allocated, so a damaged length cannot ask for more than the file
    // holds.
    if (start + 8 + len > size_)
      return std::nullopt;
    std::string value(static_cast<std::size_t>(len), '\0');
    if (len > 0 && file_.Read(value.data(), static_cast<std::int32_t>(len)) != len)
      return std::nullopt;
    return value;
  }

private:
  rtl::TFileStream file_;
  std::int64_t size_;
  std::uint32_t blockSize_ = 0;
};

struct Target {
  xbase::Field4 *field;
  char type;
  unsigned len;
  // Points into the layout's field vector, which must stay alive and unchanged while the rows are
  // copied.
  const OldField *old; // nullptr: no old field of that name
};

void AssignNumber(xbase::Field4 *f, char type, double value) {
  if (type == 'I')
    xbase::f4assignInt(f, static_cast<int>(value));
  else if (type == 'M' || type == 'G' || type == 'X')
    xbase::f4memoAssign(f, rtl::FloatToFixedText(value, 6));
  else if (type == 'C')
    xbase::f4assign(f, rtl::FloatToFixedText(value, 6));
  else
    xbase::f4assignDouble(f, value);
}

// Binary number fields cannot take text bytes, so the leading number is parsed instead. Type M
// ends at the first NUL, while G and X keep their full length, NULs included.
void AssignText(xbase::Field4 *f, char type, const std::string &text) {
  if (type == 'B' || type == 'I')
    AssignNumber(f, type, rtl::LeadingFloat(text));
  else if (type == 'M')
    xbase::f4memoAssign(f, text.substr(0, text.find('\0')));
  else if (type == 'G' || type == 'X')
    xbase::f4memoAssignN(f, text.data(), static_cast<unsigned>(text.size()));
  else
    xbase::f4assignN(f, text.data(), static_cast<unsigned>(text.size()));
}

void CopyRow(const unsigned char *row, const OldLayout &layout, const std::vector<Target> &targets,
             OldMemo *memo, xbase::Data4 *target) {
  xbase::d4appendStart(target, 0);
  // Blanking first means that fields without an old counterpart, or without a readable value, do
  // not carry over earlier contents.
  xbase::d4blank(target);
  for (const Target &t : targets) {
    const OldField *old = t.old;
    if (old == nullptr)
      continue;
    // Bit 10, for example, is bit 2 of the second flag byte. A bit beyond the flag bytes counts as
    // not null.
    const bool isNull = old->nullBit >= 0 && old->nullBit / 8 < layout.nullLen &&
                        (row[layout.nullOffset + old->nullBit / 8] >> (old->nullBit % 8) & 1) != 0;
    const unsigned char *bytes = row + old->offset;
    if (isNull || old->len == 0) {
      xbase::f4assignNull(t.field);
    } else if (old->type == 'B' && old->len >= 8) {
      double value = 0;
      // Copied rather than cast, because a field may start at an unaligned address in the row.
      std::memcpy(&value, bytes, 8);
      AssignNumber(t.field, t.type, value);
    } else if (old->type == 'I' && old->len >= 4) {
      AssignNumber(t.field, t.type, static_cast<std::int32_t>(LE(bytes, 4)));
    } else if (IsMemoType(old->type)) {
      // A 4-byte memo field holds the block number in binary, other widths hold it as digits.
      // Blank digits give 0, which means no memo, and the field stays blank.
      const std::int64_t block = old->len == 4
                                     ? static_cast<std::int32_t>(LE(bytes, 4))
                                     : std::atoll(std::string(reinterpret_cast<const char *>(bytes),
                                                              static_cast<std::size_t>(old->len))
                                                      .c_str());
      if (block > 0 && memo != nullptr) {
        // A value that cannot be read is stored empty; the copy goes on.
        const std::string value = memo->Read(block).value_or(std::string());
        if (old->type == 'M')
          AssignText(t.field, t.type, value.substr(0, value.find('\0')));
        else
          AssignText(t.field, t.type, value);
      }
    } else {
      const std::string text(reinterpret_cast<const char *>(bytes),
                             static_cast<std::size_t>(old->len));
      // A number moved to another numeric width is set again as a number,
      // so that it stays right-aligned; blank stays blank.
      const bool renumber = (t.type == 'N' || t.type == 'F') &&
                            (old->type != t.type || static_cast<unsigned>(old->len) != t.len);
      if (!renumber)
        AssignText(t.field, t.type, text);
      else if (text.find_first_not_of(' ') != std::string::npos)
        xbase::f4assignDouble(t.field, rtl::LeadingFloat(text));
    }
  }
  // A failed append ends the whole copy; rows appended before it remain in the target.
  if (xbase::d4append(target) < 0)
    throw rtl::Exception("不能追加记录：" + xbase::d4fileName(target));
}

} // namespace

void CopyRawRecords(const std::string &oldTable, xbase::Data4 *target, lib::IProgress *progress,
                    const TRawRowCallback &onRow) {
  rtl::TFileStream file(oldTable, rtl::fmOpenRead | rtl::fmShareDenyNone);
  const std::int64_t fileSize = file.Size();
  std::optional<OldLayout> fromHeader = HeaderLayout(file, fileSize);
  // Moving the layout out does not empty the optional itself, so fromHeader can still be tested
  // below to choose between matching by name and by position.
  const OldLayout layout = fromHeader ? std::move(*fromHeader) : TargetLayout(target);

  std::vector<Target> targets;
  bool anyMemo = false;
  for (int j = 1; j <= xbase::d4numFields(target); ++j) {
    xbase::Field4 *f = xbase::d4fieldJ(target, j);
    Target t{f, static_cast<char>(xbase::f4type(f)), xbase::f4len(f), nullptr};
    if (fromHeader) {
      const std::string name = xbase::f4name(f);
      for (const OldField &old : layout.fields)
        if (gbk::SameText(old.name, name))
          t.old = &old;
    } else {
      t.old = &layout.fields[static_cast<std::size_t>(j - 1)];
    }
    anyMemo = anyMemo || (t.old != nullptr && IsMemoType(t.old->type));
    targets.push_back(t);
  }
  std::unique_ptr<OldMemo> memo;
  // The memo file is opened when a paired old field needs it, so a table without such fields needs
  // no .FPT file.
  if (anyMemo)
    memo = std::make_unique<OldMemo>(common::ChangeFileExt(oldTable, ".FPT"));

  if (progress != nullptr) {
    progress->SetRange(0, 1, 1, 0);
    progress->SetPosition(0, 0);
  }
  if (fileSize <= layout.headerLen) {
    if (progress != nullptr)
      progress->SetPosition(1, 0);
    return;
  }
  if (progress != nullptr)
    progress->SetRange(
        0,
        static_cast<std::int32_t>(std::min<std::int64_t>(fileSize - layout.headerLen, INT32_MAX)),
        1, 0);
  file.SetPosition(layout.headerLen);
  std::vector<unsigned char> row(static_cast<std::size_t>(layout.recordLen));
  for (;;) {
    const std::int64_t got = file.Read(row.data(), layout.recordLen);
    // Rows marked '*' are deleted and 0x1A is the end-of-file mark; neither is copied. The loop
    // itself ends on a short read: with 50-byte rows and 120 bytes left, two rows are read, and
    // the remaining 20 bytes are dropped.
    if (got == layout.recordLen && row[0] != '*' && row[0] != 0x1A) {
      CopyRow(row.data(), layout, targets, memo.get(), target);
      if (onRow)
        onRow(target);
    }
    if (progress != nullptr) {
      progress->Advance(static_cast<std::int32_t>(got), 0);
      // Cancelling stops between rows and returns normally, keeping the rows copied so far.
      if (progress->IsCancelled())
        return;
    }
    if (got != layout.recordLen)
      return;
  }
}

} // namespace exchange::maintenance
