// Memo fields: block numbers in the record and values pending until the
// record is written.
#include "platform/rtl/system_path.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/data4_detail.h"

#include "platform/rtl/byte_order.h"
#include "platform/xbase/memo_file.h"

#include <cstdio>
#include <cstring>

namespace xbase {

using namespace xbase::data4_detail;

// A text block number is parsed digit by digit; blanks alone or any other character give 0, which
// the readers below take as no memo.
uint32_t Data4::MemoBlock(const Field4 &f) const {
  const char *p = record_.data() + f.offset;
  if (f.memoAsText) {
    std::string_view t = TrimBlanks(std::string_view(p, size_t(f.len)));
    uint32_t v = 0;
    for (char c : t) {
      if (c < '0' || c > '9')
        return 0;
      // For "37" v goes 0, 3, then 3 * 10 + 7 = 37.
      v = v * 10 + uint32_t(c - '0');
    }
    return v;
  }
  return rtl::GetLE32(reinterpret_cast<const unsigned char *>(p));
}

void Data4::SetMemoBlock(const Field4 &f, uint32_t block) {
  char *p = record_.data() + f.offset;
  if (f.memoAsText) {
    char buf[16];
    // Right-aligned in ten places: 37 becomes eight blanks and "37". The largest 32-bit number has
    // ten digits, so it still fits.
    std::snprintf(buf, sizeof buf, "%10u", block);
    if (block == 0)
      std::memset(p, ' ', 10);
    else
      std::memcpy(p, buf, 10);
  } else {
    rtl::PutLE32(reinterpret_cast<unsigned char *>(p), block);
  }
}

// Stops at the first failure: fields already stored have their new block numbers and are no longer
// pending, while the failed one and those after it stay pending.
int Data4::StoreMemos() {
  for (auto &f : fields_) {
    if (f->memoSlot < 0 || !memoPending_[size_t(f->memoSlot)])
      continue;
    if (!memo_)
      return Fail(e4memoCorrupt, "Table has no memo file: " + rtl::ShownSystemPath(path_));
    uint32_t block = 0;
    std::string error;
    int rc = memo_->Write(*memoPending_[size_t(f->memoSlot)], f->type == 'M', block, *code_, error);
    if (rc != 0)
      return Fail(rc, error);
    // Set only once the memo write succeeded, so a failure leaves the old block number in the
    // record.
    SetMemoBlock(*f, block);
    memoPending_[size_t(f->memoSlot)].reset();
  }
  return 0;
}

int Data4::MemoAssign(Field4 &f, std::string_view bytes) {
  if (f.memoSlot < 0)
    return AssignBytes(f, bytes);
  if (int rc = PrepareWrite(f))
    return rc;
  // Held in memory only; the record keeps its old block number until StoreMemos, so readers must
  // look here first.
  memoPending_[size_t(f.memoSlot)] = std::string(bytes);
  SetNullBit(f, false);
  changed_ = true;
  return 0;
}

// Compares the generation noted when the record was read with the one now; without a mapped header
// it answers false.
bool Data4::MemoOfReplacedFiles() {
  if (headMap_ == nullptr || RewriteGeneration() == recordRewrite_)
    return false;
  // The record was read from files a rewrite replaced since: its block
  // numbers mean nothing in the new memo file.
  Fail(e4data, "Table was rebuilt by another program meanwhile; read the record again: " +
                   rtl::ShownSystemPath(path_));
  return true;
}

std::string Data4::MemoStr(const Field4 &f) {
  if (f.memoSlot < 0)
    return std::string(Raw(f));
  // An empty pending value counts too: it hides the stored memo.
  if (const auto &p = memoPending_[size_t(f.memoSlot)])
    return *p;
  uint32_t block = MemoBlock(f);
  if (block == 0 || !memo_ || MemoOfReplacedFiles())
    return std::string();
  std::string out, error;
  if (int rc = memo_->Read(block, out, error))
    Fail(rc, error);
  // Asked again because a rewrite may have replaced the files during the read; the text is then
  // dropped.
  if (MemoOfReplacedFiles())
    return std::string();
  return out;
}

long Data4::MemoLen(const Field4 &f) {
  if (f.memoSlot < 0)
    return f.len;
  if (const auto &p = memoPending_[size_t(f.memoSlot)])
    return long(p->size());
  uint32_t block = MemoBlock(f);
  if (block == 0 || !memo_ || MemoOfReplacedFiles())
    return 0;
  long len = 0;
  std::string error;
  if (int rc = memo_->Length(block, len, error))
    Fail(rc, error);
  return MemoOfReplacedFiles() ? 0 : len;
}

} // namespace xbase
