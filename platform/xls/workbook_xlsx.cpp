// The .xlsx form: a zip of XML parts. The package's relationships lead to
// the workbook part, the workbook's to its sheets and shared strings. Parts
// are looked up by name inside the archive and read into memory only; no
// name from the file ever reaches the file system.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <pugixml.hpp>

#include "platform/gbk/codec.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/number_text.h"
#include "platform/xls/workbook_reader.h"
#include "platform/xls/zip_library.h"

namespace xls::detail {

namespace {

// The text shared by the refusals for broken structure; limits on size and counts, and encryption,
// have wordings of their own.
const char *kDamaged = "文件已损坏。";

// Holds the archive open for as long as the reader needs parts from it. Has asks about a part,
// Part unpacks one into memory, and Parse turns those bytes into an XML tree. The shown name
// serves only for refusals, while the native one opens the file.
class TXlsxFile {
public:
  // The code after each Refuse relies on it not returning: here the other methods would otherwise
  // work on a null archive.
  TXlsxFile(const std::string &native, const std::string &shown) : shown_(shown) {
    int error = 0;
    zip_.reset(Zip().zip_open(native.c_str(), ZIP_RDONLY, &error));
    if (!zip_)
      Refuse(shown_, kDamaged);
  }

  bool Has(const std::string &name) const {
    // The name is compared with the raw bytes in the archive's directory, so it must already be in
    // the joined form that PartName gives. Part looks names up with the same flag, so both agree
    // on what exists.
    return Zip().zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_ENC_RAW) >= 0;
  }

  // The part's bytes; a missing part refuses the file when `needed`,
  // else gives nothing.
  std::string Part(const std::string &name, bool needed) const {
    const zip_int64_t index = Zip().zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
      if (needed)
        Refuse(shown_, kDamaged);
      return {};
    }
    zip_stat_t st;
    Zip().zip_stat_init(&st);
    // The valid bits tell which fields libzip filled in. Both sizes are needed for the limits
    // below, so an entry that lacks either is refused.
    if (Zip().zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
      Refuse(shown_, kDamaged);
    // Both limits are tested before the buffer is allocated, because the size is only what the
    // archive declares. The ratio is written as a product, so a compressed size of 0 needs no
    // special case. The added 65536 lets small, very repetitive parts through: one of 60000 bytes
    // passes the ratio test whatever its compressed size.
    if (st.size > static_cast<zip_uint64_t>(MaxReadPartBytes) ||
        st.size > static_cast<zip_uint64_t>(MaxReadInflateRatio) * st.comp_size + 65536)
      Refuse(shown_, "文件解开后过大。");
    TZipMember entry(Zip().zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0));
    // Encryption is looked at only once opening has failed, to choose the more helpful message.
    if (!entry)
      Refuse(shown_, (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE
                         ? "文件已加密。"
                         : kDamaged);
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t got = 0;
    // zip_fread may give fewer bytes than asked for, so reading goes on until the declared size is
    // reached. 0 (end of data) or a negative result (error) stops the loop, and the count is
    // judged below.
    while (got < static_cast<zip_int64_t>(bytes.size())) {
      const zip_int64_t n = Zip().zip_fread(entry.get(), bytes.data() + got, bytes.size() - got);
      if (n <= 0)
        break;
      got += n;
    }
    // The directory's size is checked against what the data gives (the
    // checksum is checked by libzip at the end).
    char extra;
    // Asking for one byte more must give exactly 0. A positive result means the data is longer
    // than declared, a negative one that libzip met an error on reaching the end.
    if (got != static_cast<zip_int64_t>(bytes.size()) ||
        Zip().zip_fread(entry.get(), &extra, 1) != 0)
      Refuse(shown_, kDamaged);
    return bytes;
  }

  // Fills doc from a part. When the part is optional and missing or empty, doc is left untouched,
  // so the caller must pass a document that is already empty. A needed part that is empty is
  // refused, since pugixml reports an error for a document without a root element.
  void Parse(const std::string &name, pugi::xml_document &doc, bool needed) const {
    const std::string bytes = Part(name, needed);
    if (bytes.empty() && !needed)
      return;
    // parse_ws_pcdata_single keeps text made only of white space when it is the sole content of
    // its element. Without it a string such as <t> </t> would lose its blank and read as empty.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(),
                        pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    if (!parsed)
      Refuse(shown_, kDamaged);
  }

private:
  std::string shown_;
  TZipArchive zip_;
};

// Element and attribute names without their namespace prefix: writers
// differ in the prefixes they use.
std::string_view LocalName(const char *name) {
  // The result is a view into the given name, so it lasts only as long as the document that owns
  // the name. "x:row" gives "row", and "row" stays as it is.
  const std::string_view n(name);
  const std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The first child element with this local name, or a null node. pugixml treats a null node as one
// without children or attributes, so calls can be nested without testing each level: one missing
// element makes the whole path null.
pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element && LocalName(child.name()) == name)
      return child;
  return {};
}

// Calls f for each matching child in document order. Several callers depend on that order, because
// fonts, strings and formats are referred to by position.
template <class F> void ForChildren(pugi::xml_node node, std::string_view name, F &&f) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element && LocalName(child.name()) == name)
      f(child);
}

// The relationship id of a sheet ("r:id" under any prefix).
std::string RelationId(pugi::xml_node node) {
  for (pugi::xml_attribute a : node.attributes()) {
    const std::string_view name(a.name());
    // The colon is required: a sheet element also has plain attributes, and an unprefixed "id"
    // must not be taken for the relationship.
    if (name.find(':') != std::string_view::npos && LocalName(a.name()) == "id")
      return a.value();
  }
  return {};
}

// Texts may hold "_xHHHH_" for characters XML cannot carry.
std::string Unescape(std::string text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // The whole sequence is 7 bytes long. The length test comes first, so that the look at
    // position i + 6 stays inside the text.
    if (text[i] == '_' && i + 7 <= text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      int code = 0;
      bool hex = true;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = rtl::HexDigitOf(text[k]);
        if (d < 0) {
          hex = false;
          break;
        }
        code = code * 16 + d;
      }
      if (hex) {
        // Four hex digits reach at most 0xFFFF, so three UTF-8 bytes are the longest case. 4E2D,
        // for example, gives E4 B8 AD.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        // Skipping the whole sequence keeps its result from being read again. In "_x005F_x000D_"
        // the first 7 bytes give "_" and the rest, "x000D_", is copied as it stands, so the text
        // comes out as a literal "_x000D_".
        i += 7;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// The text of a shared or inline string: its own "t", or its runs' "t"s
// (phonetic runs left out).
std::string StringItemText(pugi::xml_node item) {
  std::string text;
  // Only direct children count, which is how the "t" inside a phonetic run is passed over. Runs
  // are joined without a separator and their formatting is dropped.
  for (pugi::xml_node child : item.children()) {
    const std::string_view name = LocalName(child.name());
    if (name == "t")
      text += child.child_value();
    else if (name == "r")
      text += Child(child, "t").child_value();
  }
  // The pieces are joined first, then unescaped, then converted, since Unescape gives UTF-8.
  return gbk::FromUtf8(Unescape(text));
}

// A target of the workbook's relationships as a part name.
std::string PartName(const std::string &base, const std::string &target) {
  // A target with a leading slash counts from the archive's root, others from the folder in base,
  // which is either empty or ends in a slash. With base "xl/", both "worksheets/sheet1.xml" and
  // "/xl/worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml".
  std::string path = target.starts_with("/") ? target.substr(1) : base + target;
  // "a/b/../c" -> "a/c"
  std::vector<std::string> parts;
  std::size_t start = 0;
  // When no slash is left, the position is clamped to the path's length. The last piece is then
  // taken like the others, and start moves past the end and stops the loop.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
      // A ".." with nothing left to remove is ignored, so the name cannot climb above the
      // archive's root.
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string joined;
  for (const std::string &part : parts)
    joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

struct TRelation {
  std::string Id, Type, Target;
};

// The entries of a relationship part in file order. A missing part gives an empty list, and the
// caller decides whether it can go on without it.
std::vector<TRelation> Relations(const TXlsxFile &file, const std::string &name) {
  pugi::xml_document doc;
  file.Parse(name, doc, false);
  std::vector<TRelation> relations;
  ForChildren(Child(doc, "Relationships"), "Relationship", [&](pugi::xml_node r) {
    relations.push_back(
        {r.attribute("Id").value(), r.attribute("Type").value(), r.attribute("Target").value()});
  });
  return relations;
}

// Relationship types are long URIs whose leading part differs between the transitional and strict
// forms of the format, so callers compare only the tail.
bool EndsWith(const std::string &text, const char *tail) {
  return text.ends_with(tail);
}

// "B12" -> row 11, column 1; false when it is no cell reference.
bool ParseReference(std::string_view ref, int &row, int &col) {
  std::size_t i = 0;
  int c = 0;
  // Letters are digits in base 26 that run from 1 to 26, without a zero: "B" is 2 and "AA" is 1 *
  // 26 + 1 = 27. Taking at most four letters keeps c far from overflowing.
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4)
    c = c * 26 + (ref[i++] - 'A' + 1);
  // Both letters and digits are needed: "12" stops with i at 0, and "B" leaves nothing for the
  // row.
  if (i == 0 || i == ref.size())
    return false;
  int r = 0;
  // The outputs are written only after this last test, so a failed call leaves row and col as they
  // were.
  if (!rtl::TryDigitsToInt(ref.substr(i), r, 8) || r < 1)
    return false;
  row = r - 1;
  col = c - 1;
  return true;
}

// An ISO date "2004-05-06" or date and time, as a serial number.
bool IsoDateSerial(const std::string &text, double &serial) {
  int y = 0, m = 0, d = 0;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !rtl::TryDigitsToInt(text.substr(0, 4), y, 4) ||
      !rtl::TryDigitsToInt(text.substr(5, 2), m, 2) ||
      !rtl::TryDigitsToInt(text.substr(8, 2), d, 2) || !rtl::TryEncodeDate(y, m, d, serial))
    return false;
  int hh = 0, mm = 0, ss = 0;
  double time = 0;
  if (text.size() >= 19 && text[10] == 'T' && rtl::TryDigitsToInt(text.substr(11, 2), hh, 2) &&
      rtl::TryDigitsToInt(text.substr(14, 2), mm, 2) &&
      rtl::TryDigitsToInt(text.substr(17, 2), ss, 2) && rtl::TryEncodeTime(hh, mm, ss, 0, time))
    serial += time;
  return true;
}

// For a workbook kept in the 1904 date system: which cell formats show
// dates, whose numbers are then moved into the 1900 system.
std::vector<bool> DateFormats(const pugi::xml_document &doc) {
  const pugi::xml_node styles = Child(doc, "styleSheet");
  std::map<int, std::string> codes;
  ForChildren(Child(styles, "numFmts"), "numFmt", [&](pugi::xml_node f) {
    int id = 0;
    if (rtl::TryDigitsToInt(f.attribute("numFmtId").value(), id, 6))
      codes[id] = f.attribute("formatCode").value();
  });
  std::vector<bool> dates;
  ForChildren(Child(styles, "cellXfs"), "xf", [&](pugi::xml_node xf) {
    int id = 0;
    rtl::TryDigitsToInt(xf.attribute("numFmtId").value(), id, 6);
    const auto code = codes.find(id);
    // An id the file gives no code for is passed on with an empty code, which leaves the id itself
    // as the only thing to judge by.
    dates.push_back(IsDateFormat(id, code == codes.end() ? std::string() : code->second));
  });
  return dates;
}

// The workbook's colours: the palette numbers 0 to 63 (the file may give
// its own) and the theme's twelve.
struct TXlsxColors {
  std::array<std::uint32_t, 64> Indexed{};
  std::array<std::uint32_t, 12> Theme = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D,
                                         0x4F81BD, 0xC0504D, 0x9BBB59, 0x8064A2,
                                         0x4BACC6, 0xF79646, 0x0000FF, 0x800080};
};

bool HexColor(std::string_view text, std::uint32_t &rgb) {
  // ARGB or RGB; the alpha is left out.
  if (text.size() != 8 && text.size() != 6)
    return false;
  rgb = 0;
  // Only the last six digits are read, so "FF4F81BD" and "4F81BD" both give 0x4F81BD. On failure
  // rgb may hold a partial value, and callers must use it only when the result is true.
  for (const char c : text.substr(text.size() - 6)) {
    const int d = rtl::HexDigitOf(c);
    if (d < 0)
      return false;
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  return true;
}

// The theme's lightness shift: darker towards black below 0, lighter
// towards white above.
std::uint32_t Tinted(std::uint32_t rgb, double tint) {
  // The range test is written in the negative so that a NaN, for which comparisons are false, also
  // returns the colour unchanged.
  if (tint == 0 || !(tint >= -1 && tint <= 1))
    return rgb;
  double c[3] = {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
  const double hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
  double l = (hi + lo) / 2, h = 0, sat = 0;
  // A grey has equal channels, so hue and saturation stay 0. Skipping it also avoids dividing by a
  // difference of 0.
  if (hi != lo) {
    const double d = hi - lo;
    sat = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
    // Hue is counted in sixths of the colour circle, starting at red. The 6 added when green is
    // below blue keeps it from going negative before it is scaled to 0..1.
    if (hi == c[0])
      h = (c[1] - c[2]) / d + (c[1] < c[2] ? 6 : 0);
    else if (hi == c[1])
      h = (c[2] - c[0]) / d + 2;
    else
      h = (c[0] - c[1]) / d + 4;
    h /= 6;
  }
  l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
  // One channel from its place on the colour circle, with p the lowest value and q the highest.
  // The thirds added and subtracted below can leave 0..1 by less than one turn, so a single wrap
  // is enough.
  const auto channel = [](double p, double q, double t) {
    t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (t < 1.0 / 6)
      return p + (q - p) * 6 * t;
    if (t < 0.5)
      return q;
    if (t < 2.0 / 3)
      return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double out[3] = {l, l, l};
  if (sat != 0) {
    // Pure red with tint 0.5 has lightness 0.75 and saturation 1 here, so q is 1 and p is 0.5, and
    // the result is 0xFF8080.
    const double q = l < 0.5 ? l * (1 + sat) : l + sat - l * sat, p = 2 * l - q;
    out[0] = channel(p, q, h + 1.0 / 3);
    out[1] = channel(p, q, h);
    out[2] = channel(p, q, h - 1.0 / 3);
  }
  std::uint32_t result = 0;
  for (const double v : out)
    result = result << 8 | static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  return result;
}

// Tells a missing attribute, which takes the caller's default, from one that is present but
// neither "1" nor "true", which is off.
bool FlagOn(pugi::xml_attribute a, bool absent) {
  if (!a)
    return absent;
  const std::string_view v = a.value();
  return v == "1" || v == "true";
}

// An element's switch such as <b/> or <b val="0"/>.
bool SwitchOn(pugi::xml_node node) {
  // <b/> is on because the element is there without a value, <b val="0"/> is off, and a missing
  // element is off.
  return node && FlagOn(node.attribute("val"), true);
}

// Builds the complete cell formats during construction; afterwards only Formats is read. Each xf
// in the file is a set of numbers pointing into the font, fill and border tables, and here they
// are resolved into formats that need no table. A number past its table throws TBadStyle, which
// the caller turns into a refusal.
class TXlsxStyles {
public:
  // `styles` is the parsed style part, empty when there is none.
  TXlsxStyles(const TXlsxFile &file, const pugi::xml_document &styles,
              const std::string &themePart) {
    // The order matters: the default palette comes first, then the theme, then the styles.
    // ReadStyles may replace palette entries and resolves colours at once, so the theme must be in
    // place before it runs.
    for (int i = 0; i < 64; ++i)
      colors_.Indexed[static_cast<std::size_t>(i)] = DefaultPaletteColor(i);
    if (!themePart.empty())
      ReadTheme(file, themePart);
    ReadStyles(styles);
    // At least one format must exist, because cells without a style are given number 0.
    if (Formats.empty()) {
      TXlsFormat f;
      f.Font.Size = 10;
      Formats.push_back(f);
    }
  }

  std::vector<TXlsFormat> Formats; // cellXfs

private:
  struct TBorderSet {
    std::array<TXlsBorder, 4> Sides;
    TDiagonal Diagonal = TDiagonal::None;
    TXlsBorder DiagonalLine;
  };
  // Color has a meaning only when Filled is set; white is just the starting value.
  struct TFill {
    bool Filled = false;
    std::uint32_t Color = 0xFFFFFF;
  };

  // Replaces the default theme colours all together or not at all. The new ones are collected in
  // found first, so a scheme that is short or has an unreadable entry leaves no mixture behind.
  void ReadTheme(const TXlsxFile &file, const std::string &part) {
    pugi::xml_document doc;
    file.Parse(part, doc, false);
    const pugi::xml_node scheme = Child(Child(Child(doc, "theme"), "themeElements"), "clrScheme");
    std::vector<std::uint32_t> found;
    for (pugi::xml_node c : scheme.children()) {
      if (c.type() != pugi::node_element)
        continue;
      std::uint32_t rgb = 0;
      // An entry gives its colour directly (srgbClr) or names a system colour (sysClr), for which
      // the value last seen by the writer is used.
      const pugi::xml_node srgb = Child(c, "srgbClr"), sys = Child(c, "sysClr");
      if (!(srgb ? HexColor(srgb.attribute("val").value(), rgb)
                 : HexColor(sys.attribute("lastClr").value(), rgb)))
        return; // the defaults stay
      found.push_back(rgb);
    }
    if (found.size() < colors_.Theme.size())
      return;
    // The scheme lists dark 1, light 1, dark 2, light 2; cells number the
    // lights first.
    std::swap(found[0], found[1]);
    std::swap(found[2], found[3]);
    std::copy_n(found.begin(), colors_.Theme.size(), colors_.Theme.begin());
  }

  // Resolves a colour element in order of precedence: direct RGB, theme number with tint, palette
  // number, and last automatic, which is black. The caller's default applies only when the element
  // itself is missing.
  std::uint32_t Color(pugi::xml_node c, std::uint32_t absent) const {
    if (!c)
      return absent;
    std::uint32_t rgb = 0;
    int n = 0;
    if (HexColor(c.attribute("rgb").value(), rgb))
      return rgb;
    if (rtl::TryDigitsToInt(c.attribute("theme").value(), n, 4)) {
      double tint = 0;
      // A missing tint leaves the colour unshifted. A theme number past the table gives black
      // rather than refusing the file.
      rtl::TryStrToFloat(c.attribute("tint").value(), tint);
      return n < static_cast<int>(colors_.Theme.size())
                 ? Tinted(colors_.Theme[static_cast<std::size_t>(n)], tint)
                 : 0;
    }
    if (rtl::TryDigitsToInt(c.attribute("indexed").value(), n, 4)) {
      if (n < 64)
        return colors_.Indexed[static_cast<std::size_t>(n)];
      return n == 65 ? 0xFFFFFF : 0; // the system's background and text
    }
    return 0; // automatic
  }

  void ReadStyles(const pugi::xml_document &doc) {
    const pugi::xml_node styles = Child(doc, "styleSheet");
    int n = 0;
    // The file's palette must be read before fonts, fills and borders, since their colours are
    // looked up in it right away. The counter also moves past unreadable entries, so that later
    // ones keep their places.
    ForChildren(Child(Child(styles, "colors"), "indexedColors"), "rgbColor", [&](pugi::xml_node c) {
      std::uint32_t rgb = 0;
      if (n < 64 && HexColor(c.attribute("rgb").value(), rgb))
        colors_.Indexed[static_cast<std::size_t>(n)] = rgb;
      ++n;
    });
    std::vector<TXlsFont> fonts;
    // One entry is stored for each element in these tables, even when its details are missing or
    // unusable. Dropping one would shift the numbers by which the xfs refer to the rest.
    ForChildren(Child(styles, "fonts"), "font", [&](pugi::xml_node f) {
      TXlsFont font;
      const std::string name = Child(f, "name").attribute("val").value();
      font.Name = name.empty() ? std::string("宋体") : gbk::FromUtf8(name);
      double size = 0;
      // A size that is missing, unreadable or outside 0 < size <= 409 becomes 10, the size also
      // used for formats without a font.
      font.Size = rtl::TryStrToFloat(Child(f, "sz").attribute("val").value(), size) && size > 0 &&
                          size <= 409
                      ? size
                      : 10;
      font.Bold = SwitchOn(Child(f, "b"));
      font.Italic = SwitchOn(Child(f, "i"));
      font.StrikeOut = SwitchOn(Child(f, "strike"));
      const pugi::xml_node u = Child(f, "u");
      // <u/> without a value means a single underline, so anything but "none" counts as
      // underlined.
      font.Underline = u && std::string_view(u.attribute("val").value()) != "none";
      font.Color = Color(Child(f, "color"), 0);
      fonts.push_back(std::move(font));
    });
    std::vector<TFill> fills;
    ForChildren(Child(styles, "fills"), "fill", [&](pugi::xml_node f) {
      TFill fill;
      const pugi::xml_node pattern = Child(f, "patternFill");
      // Only a solid pattern is a colour of the cell.
      if (std::string_view(pattern.attribute("patternType").value()) == "solid") {
        fill.Filled = true;
        fill.Color = Color(Child(pattern, "fgColor"), 0);
      }
      fills.push_back(fill);
    });
    std::vector<TBorderSet> borders;
    ForChildren(Child(styles, "borders"), "border", [&](pugi::xml_node b) {
      TBorderSet set;
      // The order left, top, right, bottom is that of Sides. The second name is the
      // direction-neutral one some writers use instead, tried only when the first is missing.
      const char *names[4][2] = {{"left", "start"}, {"top", ""}, {"right", "end"}, {"bottom", ""}};
      for (std::size_t side = 0; side < 4; ++side) {
        pugi::xml_node line = Child(b, names[side][0]);
        if (!line && *names[side][1])
          line = Child(b, names[side][1]);
        set.Sides[side] = Line(line);
      }
      const bool up = FlagOn(b.attribute("diagonalUp"), false);
      const bool down = FlagOn(b.attribute("diagonalDown"), false);
      const TXlsBorder diagonal = Line(Child(b, "diagonal"));
      // A diagonal needs both a direction flag on the border and a visible line style; with only
      // one of them nothing is drawn.
      if ((up || down) && diagonal.Style != lsNone) {
        set.Diagonal = up ? TDiagonal::Up : TDiagonal::Down;
        set.DiagonalLine = diagonal;
      }
      borders.push_back(set);
    });
    ForChildren(Child(styles, "cellXfs"), "xf", [&](pugi::xml_node x) {
      TXlsFormat f;
      f.Font.Size = 10;
      // Pick gives null only when the number is absent and the table empty, and then the defaults
      // set above remain.
      if (const TXlsFont *font = Pick(fonts, x.attribute("fontId")))
        f.Font = *font;
      if (const TFill *fill = Pick(fills, x.attribute("fillId"))) {
        f.Filled = fill->Filled;
        f.FillColor = fill->Color;
      }
      if (const TBorderSet *set = Pick(borders, x.attribute("borderId"))) {
        f.Borders = set->Sides;
        f.Diagonal = set->Diagonal;
        f.DiagonalLine = set->DiagonalLine;
      }
      Align(Child(x, "alignment"), f);
      Formats.push_back(std::move(f));
    });
  }

  // The entry a number gives; null when the number is absent and the
  // table empty. A number past the table refuses the file.
  template <class T> const T *Pick(const std::vector<T> &table, pugi::xml_attribute id) const {
    int n = 0;
    // An absent number means entry 0. A number that is present must lie inside the table, so with
    // an empty table even "0" throws.
    if (!id) {
      if (table.empty())
        return nullptr;
    } else if (!rtl::TryDigitsToInt(id.value(), n, 6)) {
      throw TBadStyle();
    }
    if (n >= static_cast<int>(table.size()))
      throw TBadStyle();
    return &table[static_cast<std::size_t>(n)];
  }

  // A missing element, "none" or an unknown style name is not found in the map, and the default
  // border is returned.
  TXlsBorder Line(pugi::xml_node line) const {
    static const std::map<std::string_view, std::uint8_t> styles = {
        {"thin", lsThin},
        {"medium", lsMedium},
        {"dashed", lsDashed},
        {"dotted", lsDotted},
        {"thick", lsThick},
        {"double", lsDouble},
        {"hair", lsHair},
        {"mediumDashed", lsMediumDashed},
        {"dashDot", lsDashDot},
        {"mediumDashDot", lsMediumDashDot},
        {"dashDotDot", lsDashDotDot},
        {"mediumDashDotDot", lsMediumDashDotDot},
        {"slantDashDot", lsSlantDashDot},
    };
    TXlsBorder b;
    const auto style = styles.find(line.attribute("style").value());
    if (style != styles.end()) {
      b.Style = style->second;
      b.Color = Color(Child(line, "color"), 0);
    }
    return b;
  }

  // Values missing from the maps, such as "general" or "bottom", leave the default of the format
  // in place.
  static void Align(pugi::xml_node a, TXlsFormat &f) {
    static const std::map<std::string_view, THorzAlign> horizontal = {
        {"left", THorzAlign::Left},
        {"center", THorzAlign::Centre},
        {"right", THorzAlign::Right},
        {"fill", THorzAlign::Fill},
        {"justify", THorzAlign::Justify},
        {"centerContinuous", THorzAlign::CentreAcross},
        {"distributed", THorzAlign::Distributed},
    };
    static const std::map<std::string_view, TVertAlign> vertical = {
        {"top", TVertAlign::Top},
        {"center", TVertAlign::Centre},
        {"justify", TVertAlign::Justify},
        {"distributed", TVertAlign::Distributed},
    };
    if (!a)
      return;
    if (const auto h = horizontal.find(a.attribute("horizontal").value()); h != horizontal.end())
      f.Horizontal = h->second;
    if (const auto v = vertical.find(a.attribute("vertical").value()); v != vertical.end())
      f.Vertical = v->second;
    f.WrapText = FlagOn(a.attribute("wrapText"), false);
    f.ShrinkToFit = FlagOn(a.attribute("shrinkToFit"), false);
    int turn = 0;
    if (rtl::TryDigitsToInt(a.attribute("textRotation").value(), turn, 3)) {
      // 0 to 90 turns the text upwards by that many degrees, and 91 to 180 stands for downward
      // turns: 120 becomes 90 - 120 = -30. 255 means letters stacked upright, and other values
      // leave the text unturned.
      if (turn == 255)
        f.Stacked = true;
      else if (turn <= 90)
        f.Rotation = turn;
      else if (turn <= 180)
        f.Rotation = 90 - turn;
    }
  }

  TXlsxColors colors_;

public:
  struct TBadStyle {};
};

// "B2:D4" or "B2" as an area; false when it is neither.
bool ParseArea(std::string_view ref, TMergedArea &area) {
  // Without a colon, substr takes the whole text and the one cell serves as both corners. "B2:D4"
  // gives rows 1 to 3 and columns 1 to 3, counted from 0. The order of the corners is not checked
  // here.
  const std::size_t colon = ref.find(':');
  const std::string_view first = ref.substr(0, colon);
  const std::string_view last = colon == std::string_view::npos ? first : ref.substr(colon + 1);
  return ParseReference(first, area.FirstRow, area.FirstCol) &&
         ParseReference(last, area.LastRow, area.LastCol);
}

// What a sheet part gives of its layout besides the cells.
void ReadSheetLayout(pugi::xml_node sheet, const std::string &shown, TSheetLayout &layout) {
  const pugi::xml_node format = Child(sheet, "sheetFormatPr");
  double number = 0;
  if (rtl::TryStrToFloat(format.attribute("defaultRowHeight").value(), number) && number > 0 &&
      number <= 409.5)
    layout.DefaultRowHeight = number;
  int base = 8;
  if (rtl::TryStrToFloat(format.attribute("defaultColWidth").value(), number) && number >= 0 &&
      number <= 255)
    layout.DefaultColumnWidth = number;
  else if (rtl::TryDigitsToInt(format.attribute("baseColWidth").value(), base, 3) && base <= 255)
    layout.DefaultColumnWidth = ((base * 7 + 5 + 7) / 8 * 8) / 7.0;
  if (const pugi::xml_node dimension = Child(sheet, "dimension")) {
    TMergedArea area;
    if (!ParseArea(dimension.attribute("ref").value(), area) || area.FirstRow > area.LastRow ||
        area.FirstCol > area.LastCol)
      Refuse(shown, kDamaged);
    // The declared area gets the same limits as a real cell before it is taken into the layout.
    CheckCellPlace(shown, area.LastRow, area.LastCol, 0);
    TakeArea(layout, area.FirstRow, area.FirstCol, area.LastRow, area.LastCol);
  }
  ForChildren(Child(sheet, "cols"), "col", [&](pugi::xml_node c) {
    TLayoutColumns columns;
    if (!rtl::TryDigitsToInt(c.attribute("min").value(), columns.First, 6) ||
        !rtl::TryDigitsToInt(c.attribute("max").value(), columns.Last, 6) || columns.First < 1 ||
        columns.First > MaxReadColumns)
      Refuse(shown, kDamaged);
    // The file counts columns from 1 and the layout from 0, both ends included. The last column is
    // cut to the limit rather than refused, as one entry may stretch over the rest of the sheet.
    --columns.First;
    columns.Last = std::min(columns.Last, MaxReadColumns) - 1;
    if (!rtl::TryStrToFloat(c.attribute("width").value(), columns.Width) || columns.Width < 0)
      columns.Width = layout.DefaultColumnWidth;
    columns.Hidden = FlagOn(c.attribute("hidden"), false);
    if (const pugi::xml_attribute style = c.attribute("style");
        style && !rtl::TryDigitsToInt(style.value(), columns.Style, 6))
      Refuse(shown, kDamaged);
    layout.Columns.push_back(columns);
  });
  ForChildren(Child(sheet, "mergeCells"), "mergeCell", [&](pugi::xml_node m) {
    TMergedArea area;
    if (!ParseArea(m.attribute("ref").value(), area))
      Refuse(shown, kDamaged);
    // A merge of a single cell joins nothing and is left out.
    if (area.FirstRow != area.LastRow || area.FirstCol != area.LastCol)
      layout.Merges.push_back(area);
  });
}

// Reads one sheet's cells and, when layout is not null, its layout in the same pass. shiftedXfs is
// empty unless the workbook uses the 1904 date system.
TReadSheet ReadSheetPart(const TXlsxFile &file, const std::string &shown, const std::string &name,
                         const std::string &part, const std::vector<std::string> &strings,
                         const std::vector<bool> &shiftedXfs, TSheetLayout *layout) {
  pugi::xml_document doc;
  file.Parse(part, doc, true);
  std::vector<TReadCell> cells;
  const pugi::xml_node data = Child(Child(doc, "worksheet"), "sheetData");
  // This has to come before the rows, whose records fall back on DefaultRowHeight.
  if (layout)
    ReadSheetLayout(Child(doc, "worksheet"), shown, *layout);
  // A format number, -1 when there is none.
  const auto styleOf = [&shown](pugi::xml_attribute s) {
    int style = -1;
    if (s && !rtl::TryDigitsToInt(s.value(), style, 6))
      Refuse(shown, kDamaged);
    return style;
  };
  // Starts before the first row, so that a row without a number becomes 0 at the start, or the one
  // after the row before it. Cells without a reference are counted along the row in the same way.
  int row = -1;
  ForChildren(data, "row", [&](pugi::xml_node r) {
    const pugi::xml_attribute at = r.attribute("r");
    if (at) {
      int n = 0;
      if (!rtl::TryDigitsToInt(at.value(), n, 8) || n < 1)
        Refuse(shown, kDamaged);
      row = n - 1;
    } else {
      ++row;
    }
    // Only rows that carry one of these attributes get a record.
    if (layout && (r.attribute("ht") || r.attribute("hidden") || r.attribute("customFormat"))) {
      TLayoutRow record;
      record.Row = row;
      double height = 0;
      record.Height =
          rtl::TryStrToFloat(r.attribute("ht").value(), height) && height >= 0 && height <= 409.5
              ? height
              : layout->DefaultRowHeight;
      record.Hidden = FlagOn(r.attribute("hidden"), false);
      if (FlagOn(r.attribute("customFormat"), false))
        record.Style = styleOf(r.attribute("s"));
      layout->Rows.push_back(record);
    }
    int col = -1;
    ForChildren(r, "c", [&](pugi::xml_node c) {
      const pugi::xml_attribute ref = c.attribute("r");
      if (ref) {
        int refRow = 0;
        // The reference repeats the row number, and a cell that names another row than the one it
        // stands in refuses the file.
        if (!ParseReference(ref.value(), refRow, col) || refRow != row)
          Refuse(shown, kDamaged);
      } else {
        ++col;
      }
      CheckCellPlace(shown, row, col, cells.size());
      if (layout) {
        // The layout also takes cells without a value, which never reach the cell list, so its
        // count can be the larger one and is checked separately.
        CheckCellPlace(shown, row, col, layout->Cells.size());
        TakeCell(*layout, row, col, std::max(0, styleOf(c.attribute("s"))));
      }
      const std::string type = c.attribute("t").value();
      const pugi::xml_node v = Child(c, "v");
      TReadCell cell;
      cell.Row = row;
      cell.Col = col;
      // Must be tested before the missing value: an inline string keeps its text in "is" and
      // normally has no "v".
      if (type == "inlineStr") {
        cell.Text = StringItemText(Child(c, "is"));
      } else if (!v) {
        return; // a formatted cell without a value
      } else if (type == "s") {
        int index = 0;
        // The index comes from the file, so it is checked against the table before use; an index
        // equal to the table's size is already outside.
        if (!rtl::TryDigitsToInt(v.child_value(), index, 9) ||
            index >= static_cast<int>(strings.size()))
          Refuse(shown, kDamaged);
        cell.Text = strings[static_cast<std::size_t>(index)];
      } else if (type == "str") {
        cell.Text = gbk::FromUtf8(Unescape(v.child_value()));
      } else if (type == "b") {
        cell.Kind = TReadKind::Boolean;
        cell.Number = std::string_view(v.child_value()) == "1" ? 1 : 0;
      } else if (type == "e") {
        cell.Kind = TReadKind::Error;
        cell.Text = gbk::FromUtf8(v.child_value());
      } else if (type == "d") {
        cell.Kind = TReadKind::Number;
        // An ISO date names the day itself, so unlike the plain numbers below it needs no shift
        // for the 1904 system.
        if (!IsoDateSerial(v.child_value(), cell.Number))
          Refuse(shown, kDamaged);
      } else {
        cell.Kind = TReadKind::Number;
        if (!rtl::TryStrToFloat(v.child_value(), cell.Number))
          Refuse(shown, kDamaged);
        int xf = 0;
        // Only numbers shown as dates are moved; amounts and counts in the same workbook stay as
        // they are. A cell without a style is not moved either.
        if (!shiftedXfs.empty() && rtl::TryDigitsToInt(c.attribute("s").value(), xf, 6) &&
            xf < static_cast<int>(shiftedXfs.size()) && shiftedXfs[static_cast<std::size_t>(xf)])
          cell.Number += Days1904;
      }
      cells.push_back(std::move(cell));
    });
  });
  return TReadSheet(name, std::move(cells));
}

} // namespace

// Follows the package from its root: relationships to the workbook part, then to strings, styles
// and theme, then to the sheets. Strings and styles must be complete before the first sheet, whose
// cells refer to them by number. With layout off, sheets give their values only.
TReadBook ReadXlsx(const std::string &native, const std::string &shown, bool layout) {
  const TXlsxFile file(native, shown);
  // The customary place, used when the root relationships are missing or name no workbook.
  std::string workbookPart = "xl/workbook.xml";
  for (const TRelation &r : Relations(file, "_rels/.rels"))
    if (EndsWith(r.Type, "/officeDocument"))
      workbookPart = PartName("", r.Target);
  // A readable zip without a workbook part is some other kind of file, which is why the message
  // differs from the one for damage.
  if (!file.Has(workbookPart))
    Refuse(shown, "不是Excel文件。");
  const std::size_t slash = workbookPart.rfind('/');
  const std::string base = slash == std::string::npos ? "" : workbookPart.substr(0, slash + 1);
  // A part's relationships lie in a "_rels" folder beside it: "xl/workbook.xml" has
  // "xl/_rels/workbook.xml.rels".
  const std::string relsName =
      base + "_rels/" +
      (slash == std::string::npos ? workbookPart : workbookPart.substr(slash + 1)) + ".rels";
  const std::vector<TRelation> relations = Relations(file, relsName);

  std::vector<std::string> strings;
  for (const TRelation &r : relations) {
    if (!EndsWith(r.Type, "/sharedStrings"))
      continue;
    pugi::xml_document doc;
    file.Parse(PartName(base, r.Target), doc, true);
    ForChildren(Child(doc, "sst"), "si", [&](pugi::xml_node si) {
      // Checked before each string is added, so the table cannot grow past the cell limit.
      if (static_cast<std::int64_t>(strings.size()) >= MaxReadCells)
        Refuse(shown, "单元格过多。");
      strings.push_back(StringItemText(si));
    });
  }

  pugi::xml_document workbook;
  file.Parse(workbookPart, workbook, true);
  const pugi::xml_node root = Child(workbook, "workbook");
  const std::string_view date1904 = Child(root, "workbookPr").attribute("date1904").value();
  const bool shifted = date1904 == "1" || date1904 == "true";
  // The style part, parsed once for the date formats and the layout.
  pugi::xml_document stylesDoc;
  std::string themePart;
  for (const TRelation &r : relations) {
    // Styles are parsed only when something will use them: the date formats of a 1904 workbook, or
    // the layout. The 1904 flag must therefore be known by now.
    if (EndsWith(r.Type, "/styles") && (shifted || layout)) {
      // Parse leaves the document alone when the part is missing, so the reset keeps the content
      // of an earlier style part from staying behind.
      stylesDoc.reset();
      file.Parse(PartName(base, r.Target), stylesDoc, false);
    } else if (EndsWith(r.Type, "/theme")) {
      themePart = PartName(base, r.Target);
    }
  }
  std::vector<bool> shiftedXfs;
  if (shifted)
    shiftedXfs = DateFormats(stylesDoc);
  std::vector<TXlsFormat> styles;
  if (layout) {
    // Pick does not know the file's shown name, so it throws a plain marker, and the refusal with
    // the name is made here.
    try {
      styles = TXlsxStyles(file, stylesDoc, themePart).Formats;
    } catch (const TXlsxStyles::TBadStyle &) {
      Refuse(shown, kDamaged);
    }
  }
  TReadBook book;
  std::int64_t cells = 0;
  ForChildren(Child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
    if (book.SheetCount() >= MaxReadSheets)
      Refuse(shown, "工作表过多。");
    const std::string id = RelationId(s);
    std::string part;
    // The sheet list gives only a relationship id; the part's name comes from the relationship
    // with that id.
    for (const TRelation &r : relations)
      if (r.Id == id)
        part = PartName(base, r.Target);
    const std::string name = gbk::FromUtf8(s.attribute("name").value());
    // Chart sheets and dialog sheets hold no cells.
    if (part.empty() || !file.Has(part)) {
      // Such a sheet still gets an empty entry, so that the book keeps the names and order of the
      // file's sheet list.
      book.Sheets().emplace_back(name, std::vector<TReadCell>{});
      book.Sheets().back().Layout().Styles = styles;
      return;
    }
    TSheetLayout sheetLayout;
    TReadSheet sheet = ReadSheetPart(file, shown, name, part, strings, shiftedXfs,
                                     layout ? &sheetLayout : nullptr);
    if (layout) {
      // Each sheet gets its own copy of the format table, set before SettleLayout is given the
      // layout.
      sheetLayout.Styles = styles;
      if (!SettleLayout(sheetLayout))
        Refuse(shown, kDamaged);
      sheet.Layout() = std::move(sheetLayout);
    }
    // The count kept while reading covers a single sheet; this sum holds the whole book to the
    // same limit.
    cells += static_cast<std::int64_t>(sheet.Cells().size());
    if (cells > MaxReadCells)
      Refuse(shown, "单元格过多。");
    book.Sheets().push_back(std::move(sheet));
  });
  return book;
}

} // namespace xls::detail
