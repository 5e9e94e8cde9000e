// Conversion between the system's GBK texts and UTF-8, used at the edges
// where text leaves or enters the program (file names, the GUI, the
// clipboard, the network). Conversions never fail and GBK texts come back
// byte for byte: 0xA2E3 decodes to U+E76C (0x80 is the euro sign), a byte
// that starts no character to U+EF80 plus the byte; characters that GBK
// lacks encode to '?'.
#pragma once

#include <string>
#include <string_view>

namespace gbk {

// GBK bytes -> UTF-8. Four-byte GB18030 sequences (how the compiler writes
// characters GBK lacks into narrow literals) are decoded too.
std::string ToUtf8(std::string_view gbk);

// UTF-8 -> GBK bytes; characters GBK lacks and bytes that are not UTF-8
// become '?'.
std::string FromUtf8(std::string_view utf8);

// True when every byte is below 0x80 (then both conversions are the identity).
bool IsAscii(std::string_view s);

} // namespace gbk
