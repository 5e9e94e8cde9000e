#include "platform/gbk/codec.h"

#include <cerrno>
#include <iconv.h>
#include <string_view>

namespace gbk {

namespace {

// One iconv descriptor per direction and thread: opening one costs more
// than most conversions.
class IconvHandle {
public:
  IconvHandle(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (cd_ != reinterpret_cast<iconv_t>(-1))
      iconv_close(cd_);
  }
  IconvHandle(const IconvHandle &) = delete;
  IconvHandle &operator=(const IconvHandle &) = delete;

  // Converts as much of [in, in+inLeft) as it can, appending to out; returns
  // the number of input bytes consumed. Stops at the first byte sequence the
  // source charset rejects or the target cannot hold.
  std::size_t Convert(const char *in, std::size_t inLeft, std::string &out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t total = inLeft;
    char buf[1024];
    char *src = const_cast<char *>(in);
    while (inLeft > 0) {
      char *dst = buf;
      std::size_t dstLeft = sizeof buf;
      std::size_t r = iconv(cd_, &src, &inLeft, &dst, &dstLeft);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG)
        break;
    }
    return total - inLeft;
  }

private:
  iconv_t cd_;
};

enum Direction { kDecode, kDecode18030, kEncode, kEncode18030 };

IconvHandle &IconvFor(Direction d) {
  thread_local IconvHandle handles[] = {
      {"UTF-8", "CP936"}, {"UTF-8", "GB18030"}, {"CP936", "UTF-8"}, {"GB18030", "UTF-8"}};
  return handles[d];
}

// Decodes the n bytes at gbk[i] as one GB18030 character; on success appends
// it and advances i.
bool TakeGb18030(std::string_view gbk, std::size_t &i, std::size_t n, std::string &out) {
  if (gbk.size() - i < n)
    return false;
  std::string one;
  if (IconvFor(kDecode18030).Convert(gbk.data() + i, n, one) != n)
    return false;
  out += one;
  i += n;
  return true;
}

// GB18030 took 0xA2E3 from the private-use U+E76C for the euro sign, which
// CP936 keeps at 0x80; the older code point keeps both bytes apart.
constexpr std::string_view kGbkA2E3 = "\xA2\xE3";
constexpr std::string_view kUtf8OfA2E3 = "\xEE\x9D\xAC"; // U+E76C

// A byte that starts no GBK character stands for itself as U+EF80 plus the
// byte (private use, four-byte in GB18030, so never a GBK character), so that
// a name cut inside a character comes back byte for byte.
constexpr char32_t kRawByteBase = 0xEF00;

void AppendRawByte(unsigned char byte, std::string &out) {
  const char32_t cp = kRawByteBase + byte;
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The byte a three-byte UTF-8 sequence stands for, or -1.
int RawByteOf(std::string_view seq) {
  if (seq.size() != 3)
    return -1;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(seq[k]); };
  const char32_t cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  return cp > kRawByteBase + 0x80 && cp <= kRawByteBase + 0xFF ? static_cast<int>(cp - kRawByteBase)
                                                               : -1;
}

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
std::size_t Utf8SeqLen(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4)
    return 4;
  if (c >= 0xE0)
    return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2)
    return 2;
  return 1;
}

} // namespace

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

std::string ToUtf8(std::string_view gbk) {
  if (IsAscii(gbk))
    return std::string(gbk);
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  std::size_t i = 0;
  while (i < gbk.size()) {
    i += IconvFor(kDecode).Convert(gbk.data() + i, gbk.size() - i, out);
    if (i >= gbk.size())
      break;
    // CP936 stopped: a user-defined character (GB18030 has those at the
    // same codes), a four-byte GB18030 character, or no character at all.
    if (gbk.substr(i, 2) == kGbkA2E3) {
      out += kUtf8OfA2E3;
      i += 2;
      continue;
    }
    if (TakeGb18030(gbk, i, 2, out) || TakeGb18030(gbk, i, 4, out))
      continue;
    AppendRawByte(static_cast<unsigned char>(gbk[i]), out);
    ++i;
  }
  return out;
}

std::string FromUtf8(std::string_view utf8) {
  if (IsAscii(utf8))
    return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    i += IconvFor(kEncode).Convert(utf8.data() + i, utf8.size() - i, out);
    if (i >= utf8.size())
      break;
    std::size_t n = Utf8SeqLen(static_cast<unsigned char>(utf8[i]));
    std::size_t len = 1;
    while (len < n && i + len < utf8.size() &&
           (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80)
      ++len;
    // The user-defined characters (private-use code points) have their
    // two-byte codes in GB18030 only; anything else GBK lacks becomes '?'.
    const std::string_view seq = utf8.substr(i, len);
    std::string code;
    if (seq == kUtf8OfA2E3)
      out += kGbkA2E3;
    else if (const int raw = RawByteOf(seq); raw >= 0)
      out += static_cast<char>(raw);
    else if (len == n && IconvFor(kEncode18030).Convert(seq.data(), len, code) == len &&
             code.size() == 2)
      out += code;
    else
      out += '?';
    i += len;
  }
  return out;
}

} // namespace gbk
