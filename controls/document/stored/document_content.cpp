/*
 * Turns stored compound files into files that can be opened, and wraps a user's file into such a
 * compound file. MakePackageDocument writes the native data stream that ReadPackage later reads
 * back, so the two must keep the same field order. ExtractDocument picks the way out by the root
 * class: a package is unwrapped through TNativeReader, other classes give their "Package" stream
 * or the whole compound file. Names on both paths go through SafeDocumentName.
 */
#include "controls/document/stored/document_content.h"

#include <algorithm>
#include <array>

#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"

namespace controls::document::stored {

// The first three fields of a class identifier are stored little-endian: 0C 00 03 00 here is the
// 0003000C that begins the text form in the table below.
const TClassId kPackageClass = {0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

namespace {

// Id is compared as plain text with the result of ClassIdText, so a new entry has to use exactly
// that form. Extension includes its dot; it is empty for the package, whose wrapped file brings
// its own name.
struct TKnownClass {
  const char *Id;
  const char *ProgId;
  const char *Extension;
};

// The classes whose documents users put into cells.
constexpr std::array kKnownClasses = {
    TKnownClass{"{0003000C-0000-0000-C000-000000000046}", "Package", ""},
    TKnownClass{"{00020900-0000-0000-C000-000000000046}", "Word.Document.6", ".doc"},
    TKnownClass{"{00020906-0000-0000-C000-000000000046}", "Word.Document.8", ".doc"},
    TKnownClass{"{F4754C9B-64F5-4B40-8AF4-679732AC0607}", "Word.Document.12", ".docx"},
    TKnownClass{"{00020820-0000-0000-C000-000000000046}", "Excel.Sheet.8", ".xls"},
    TKnownClass{"{00020830-0000-0000-C000-000000000046}", "Excel.Sheet.12", ".xlsx"},
    TKnownClass{"{64818D10-4F9B-11CF-86EA-00AA00B929E8}", "PowerPoint.Show.8", ".ppt"},
    TKnownClass{"{CF4F55F4-8F87-4D47-80BB-5808164BB3F8}", "PowerPoint.Show.12", ".pptx"},
};

void AppendLE16(std::string &out, std::uint16_t v) {
  unsigned char b[2];
  rtl::PutLE16(b, v);
  out.append(reinterpret_cast<char *>(b), 2);
}
// The zero is part of what is written, so a length field that covers such a text must count size +
// 1.
void AppendZeroTerm(std::string &out, std::string_view text) {
  out.append(text);
  out.push_back('\0');
}

// Reads the packager's native data stream field by field, each checked
// against what is left.
class TNativeReader {
public:
  explicit TNativeReader(std::string_view bytes) : rest_(bytes) {}
  std::uint32_t Le32() {
    const std::string_view b = Take(4);
    return rtl::GetLE32(reinterpret_cast<const unsigned char *>(b.data()));
  }
  // Returns the text without its zero but consumes both. A missing zero raises, so a text can't
  // run on into whatever follows the stream.
  std::string_view ZeroTerm() {
    const std::size_t end = rest_.find('\0');
    if (end == std::string_view::npos)
      RaiseDamagedDocument();
    const std::string_view text = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return text;
  }
  // Compares the count with what is left before cutting, so even the largest 32-bit length raises
  // instead of reading past the end. The returned view points into the caller's bytes and must be
  // copied if it is to outlive them.
  std::string_view Take(std::size_t count) {
    if (count > rest_.size())
      RaiseDamagedDocument();
    const std::string_view part = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return part;
  }

private:
  std::string_view rest_;
};

// Package native data: total size, kind 2, label, source path, kind 3 of
// an embedded file, the length-prefixed temporary path, the file's size
// and bytes. Packages of other kinds (a command line) give nothing to open.
TDocumentCopy ReadPackage(std::string_view native) {
  TNativeReader reader(native);
  const std::uint32_t total = reader.Le32();
  // The body reader sees only the announced total, so no inner length can reach beyond it; bytes
  // after the total are ignored. With name "a.txt" and 3 bytes of content, MakePackageDocument
  // writes a body of 2+6+6+2+2+4+6+4+3 = 35 bytes, and the total is 35.
  TNativeReader body(reader.Take(total));
  if (rtl::GetLE16(reinterpret_cast<const unsigned char *>(body.Take(2).data())) != 2)
    RaiseDamagedDocument();
  const std::string_view label = body.ZeroTerm();
  const std::string_view source = body.ZeroTerm();
  body.Take(2);
  if (rtl::GetLE16(reinterpret_cast<const unsigned char *>(body.Take(2).data())) != 3)
    RaiseDamagedDocument();
  // The path is stepped over and never used as a place to write to.
  body.Take(body.Le32()); // temporary path on the maker's machine
  const std::uint32_t size = body.Le32();
  TDocumentCopy copy;
  copy.Bytes = std::string(body.Take(size));
  // The label is preferred; an empty one falls back to the last part of the source path. Either
  // comes from the stream and so is cleaned before use.
  copy.Name = SafeDocumentName(label.empty() ? common::ExtractFileName(source) : label);
  return copy;
}

// Works byte by byte, so the second byte of a GBK character may change too. That does no harm
// while the result is only compared with ASCII extensions; don't use it for a name that is shown
// or stored.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

} // namespace

TDocumentClass FindDocumentClass(const TClassId &id) {
  const std::string text = ClassIdText(id);
  for (const TKnownClass &known : kKnownClasses)
    if (text == known.Id)
      return {known.ProgId, known.Extension};
  return {};
}

std::string MakePackageDocument(std::string_view fileName, std::string_view fileBytes) {
  // One cleaned name serves as label, source and temporary path, so no folder of the user enters
  // the document.
  const std::string name = SafeDocumentName(fileName);
  std::string body;
  AppendLE16(body, 2);
  AppendZeroTerm(body, name); // label
  AppendZeroTerm(body, name); // source: the user's folders stay at home
  AppendLE16(body, 0);
  AppendLE16(body, 3);
  AppendLE32(body, static_cast<std::uint32_t>(name.size() + 1));
  AppendZeroTerm(body, name);
  // The length fields hold 32 bits. TOleDocument::InsertFromFile turns away files above about 1 GB
  // before they get here; another caller has to keep a similar limit.
  AppendLE32(body, static_cast<std::uint32_t>(fileBytes.size()));
  body.append(fileBytes);
  std::string native;
  // The total leaves out its own 4 bytes, as ReadPackage expects.
  AppendLE32(native, static_cast<std::uint32_t>(body.size()));
  native += body;

  // Class information: header with the class, user type, no clipboard
  // format, program identifier, then the empty wide-character part.
  std::string compObj;
  AppendLE32(compObj, 0xFFFE0001);
  AppendLE32(compObj, 0x00000A03);
  AppendLE32(compObj, 0xFFFFFFFF);
  compObj.append(reinterpret_cast<const char *>(kPackageClass.data()), kPackageClass.size());
  for (std::string_view text :
       {std::string_view("Package"), std::string_view(), std::string_view("Package")}) {
    // An empty text is written as length 0 with no terminator, while "Package" is written as
    // length 8 followed by 8 bytes including the zero.
    AppendLE32(compObj, text.empty() ? 0 : static_cast<std::uint32_t>(text.size() + 1));
    if (!text.empty())
      AppendZeroTerm(compObj, text);
  }
  AppendLE32(compObj, 0x71B239F4);
  for (int i = 0; i < 3; ++i)
    AppendLE32(compObj, 0);

  std::string ole; // embedded object, no link, no moniker
  AppendLE32(ole, 0x02000001);
  for (int i = 0; i < 4; ++i)
    AppendLE32(ole, 0);

  // "\x01" and "CompObj" are separate literals because C is a hexadecimal digit and would be drawn
  // into the escape. The O of "Ole" is not one, so those names can stay whole.
  return WriteCompoundFile(kPackageClass, {{"\x01Ole10Native", native},
                                           {"\x01"
                                            "CompObj",
                                            compObj},
                                           {"\x01Ole", ole}});
}

TDocumentCopy ExtractDocument(std::string_view compound, std::string_view storedName) {
  const TCompoundFileReader reader(compound);
  if (reader.RootClass() == kPackageClass) {
    // The class promises this stream, so its absence counts as damage and does not fall back to
    // the compound file.
    const std::optional<std::string> native = reader.RootStream("\x01Ole10Native");
    if (!native)
      RaiseDamagedDocument();
    return ReadPackage(*native);
  }
  const TDocumentClass kind = FindDocumentClass(reader.RootClass());
  TDocumentCopy copy;
  if (std::optional<std::string> package = reader.RootStream("Package"))
    copy.Bytes = std::move(*package);
  else
    copy.Bytes = std::string(compound);
  const std::string name = SafeDocumentName(storedName);
  // Without a known extension the stored name keeps its own, and "report" becomes "report.doc". A
  // known class overrides the name: "report.xls" holding Word.Document.12 becomes "report.docx".
  if (kind.Extension.empty())
    copy.Name = common::ExtractFileExt(name).empty() ? name + ".doc" : name;
  else
    copy.Name = common::ChangeFileExt(name, kind.Extension);
  return copy;
}

std::string SafeDocumentName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    // Goes by whole GBK characters, since the second byte of one can have the value of a backslash
    // or "|". Testing bytes singly would cut such names apart. For example, "C:\docs\a?.txt" gives
    // "a.txt".
    const std::size_t len = gbk::CharLen(name, i);
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (len == 2) {
      out.append(name.substr(i, 2));
    } else if (c == '/' || c == '\\' || c == ':') {
      out.clear(); // only the last name of a path counts
    } else if (c >= 0x20 && c != 0x7F &&
               std::string_view("*?\"<>|").find(static_cast<char>(c)) == std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    }
    i += len;
  }
  // A name made only of dots and blanks, such as "..", is erased completely and ends as the
  // fallback name.
  const std::size_t first = out.find_first_not_of(". ");
  out.erase(0, first == std::string::npos ? out.size() : first);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  // An extension longer than 16 bytes is treated as part of the stem. A 200-byte name ending in
  // ".docx" keeps up to 115 bytes of stem plus the 5 of the extension.
  if (out.size() > 120) {
    // Keep the extension; cut the stem on a whole character.
    const std::string ext =
        common::ExtractFileExt(out).size() <= 16 ? common::ExtractFileExt(out) : "";
    out = common::CopyWholeChars(out, 1, static_cast<int>(120 - ext.size())) + ext;
  }
  return out.empty() ? "文档" : out;
}

// The name is tested first, then the content whatever the name says: "photo.jpg" that begins with
// "MZ" is still reported.
bool IsExecutableDocument(std::string_view name, std::string_view bytes) {
  static constexpr std::array kRunnable = {
      ".exe", ".com", ".bat", ".cmd",     ".scr",      ".pif", ".msi", ".msp",  ".cpl", ".dll",
      ".vbs", ".vbe", ".js",  ".jse",     ".wsf",      ".wsh", ".ps1", ".psm1", ".hta", ".lnk",
      ".reg", ".inf", ".jar", ".sh",      ".bash",     ".csh", ".ksh", ".zsh",  ".py",  ".pl",
      ".rb",  ".run", ".bin", ".desktop", ".appimage", ".elf", ".so",  ".deb",  ".rpm", ".url"};
  const std::string ext = LowerAscii(common::ExtractFileExt(name));
  if (std::find(kRunnable.begin(), kRunnable.end(), ext) != kRunnable.end())
    return true;
  // "\x7F" is split from "ELF" because E is a hexadecimal digit. A mark containing a zero byte
  // would need an explicit length, as a view made from a literal ends at the first zero.
  static constexpr std::array<std::string_view, 7> kMarks = {"MZ",
                                                             "\x7F"
                                                             "ELF",
                                                             "#!",
                                                             "\xCA\xFE\xBA\xBE",
                                                             "\xFE\xED\xFA",
                                                             "\xCE\xFA\xED\xFE",
                                                             "\xCF\xFA\xED\xFE"};
  return std::any_of(kMarks.begin(), kMarks.end(),
                     [&](std::string_view mark) { return bytes.starts_with(mark); });
}

} // namespace controls::document::stored
