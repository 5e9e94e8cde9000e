// The .xlsx form: a zip of XML parts. The package's relationships lead to
// the workbook part, the workbook's to its sheets and shared strings. Parts
// are looked up by name inside the archive and read into memory only; no
// name from the file ever reaches the file system.
#include <zip.h>

#include <map>
#include <memory>
#include <pugixml.hpp>

#include "platform/gbk/codec.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/number_text.h"
#include "platform/xls/workbook_reader.h"

namespace xls::detail {

namespace {

struct TZipCloser {
  void operator()(zip_t *z) const { zip_discard(z); }
};
struct TZipFileCloser {
  void operator()(zip_file_t *f) const { zip_fclose(f); }
};

const char *kDamaged = "文件已损坏。";

class TXlsxFile {
public:
  TXlsxFile(const std::string &native, const std::string &shown) : shown_(shown) {
    int error = 0;
    zip_.reset(zip_open(native.c_str(), ZIP_RDONLY, &error));
    if (!zip_)
      Refuse(shown_, kDamaged);
  }

  bool Has(const std::string &name) const {
    return zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_ENC_RAW) >= 0;
  }

  // The part's bytes; a missing part refuses the file when `needed`,
  // else gives nothing.
  std::string Part(const std::string &name, bool needed) const {
    const zip_int64_t index = zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
      if (needed)
        Refuse(shown_, kDamaged);
      return {};
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
      Refuse(shown_, kDamaged);
    if (st.size > static_cast<zip_uint64_t>(MaxReadPartBytes) ||
        st.size > static_cast<zip_uint64_t>(MaxReadInflateRatio) * st.comp_size + 65536)
      Refuse(shown_, "文件解开后过大。");
    std::unique_ptr<zip_file_t, TZipFileCloser> entry(
        zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0));
    if (!entry)
      Refuse(shown_, (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE
                         ? "文件已加密。"
                         : kDamaged);
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t got = 0;
    while (got < static_cast<zip_int64_t>(bytes.size())) {
      const zip_int64_t n = zip_fread(entry.get(), bytes.data() + got, bytes.size() - got);
      if (n <= 0)
        break;
      got += n;
    }
    // The directory's size is checked against what the data gives (the
    // checksum is checked by libzip at the end).
    char extra;
    if (got != static_cast<zip_int64_t>(bytes.size()) || zip_fread(entry.get(), &extra, 1) != 0)
      Refuse(shown_, kDamaged);
    return bytes;
  }

  void Parse(const std::string &name, pugi::xml_document &doc, bool needed) const {
    const std::string bytes = Part(name, needed);
    if (bytes.empty() && !needed)
      return;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(),
                        pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    if (!parsed)
      Refuse(shown_, kDamaged);
  }

private:
  std::string shown_;
  std::unique_ptr<zip_t, TZipCloser> zip_;
};

// Element and attribute names without their namespace prefix: writers
// differ in the prefixes they use.
std::string_view LocalName(const char *name) {
  const std::string_view n(name);
  const std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element && LocalName(child.name()) == name)
      return child;
  return {};
}

template <class F> void ForChildren(pugi::xml_node node, std::string_view name, F &&f) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element && LocalName(child.name()) == name)
      f(child);
}

// The relationship id of a sheet ("r:id" under any prefix).
std::string RelationId(pugi::xml_node node) {
  for (pugi::xml_attribute a : node.attributes()) {
    const std::string_view name(a.name());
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
  for (pugi::xml_node child : item.children()) {
    const std::string_view name = LocalName(child.name());
    if (name == "t")
      text += child.child_value();
    else if (name == "r")
      text += Child(child, "t").child_value();
  }
  return gbk::FromUtf8(Unescape(text));
}

// A target of the workbook's relationships as a part name.
std::string PartName(const std::string &base, const std::string &target) {
  std::string path = target.starts_with("/") ? target.substr(1) : base + target;
  // "a/b/../c" -> "a/c"
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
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

bool EndsWith(const std::string &text, const char *tail) {
  return text.ends_with(tail);
}

// "B12" -> row 11, column 1; false when it is no cell reference.
bool ParseReference(std::string_view ref, int &row, int &col) {
  std::size_t i = 0;
  int c = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4)
    c = c * 26 + (ref[i++] - 'A' + 1);
  if (i == 0 || i == ref.size())
    return false;
  int r = 0;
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
std::vector<bool> DateFormats(const TXlsxFile &file, const std::string &part) {
  pugi::xml_document doc;
  file.Parse(part, doc, false);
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
    dates.push_back(IsDateFormat(id, code == codes.end() ? std::string() : code->second));
  });
  return dates;
}

TReadSheet ReadSheetPart(const TXlsxFile &file, const std::string &shown, const std::string &name,
                         const std::string &part, const std::vector<std::string> &strings,
                         const std::vector<bool> &shiftedXfs) {
  pugi::xml_document doc;
  file.Parse(part, doc, true);
  std::vector<TReadCell> cells;
  const pugi::xml_node data = Child(Child(doc, "worksheet"), "sheetData");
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
    int col = -1;
    ForChildren(r, "c", [&](pugi::xml_node c) {
      const pugi::xml_attribute ref = c.attribute("r");
      if (ref) {
        int refRow = 0;
        if (!ParseReference(ref.value(), refRow, col) || refRow != row)
          Refuse(shown, kDamaged);
      } else {
        ++col;
      }
      CheckCellPlace(shown, row, col, cells.size());
      const std::string type = c.attribute("t").value();
      const pugi::xml_node v = Child(c, "v");
      TReadCell cell;
      cell.Row = row;
      cell.Col = col;
      if (type == "inlineStr") {
        cell.Text = StringItemText(Child(c, "is"));
      } else if (!v) {
        return; // a formatted cell without a value
      } else if (type == "s") {
        int index = 0;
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
        if (!IsoDateSerial(v.child_value(), cell.Number))
          Refuse(shown, kDamaged);
      } else {
        cell.Kind = TReadKind::Number;
        if (!rtl::TryStrToFloat(v.child_value(), cell.Number))
          Refuse(shown, kDamaged);
        int xf = 0;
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

TReadBook ReadXlsx(const std::string &native, const std::string &shown) {
  const TXlsxFile file(native, shown);
  std::string workbookPart = "xl/workbook.xml";
  for (const TRelation &r : Relations(file, "_rels/.rels"))
    if (EndsWith(r.Type, "/officeDocument"))
      workbookPart = PartName("", r.Target);
  if (!file.Has(workbookPart))
    Refuse(shown, "不是Excel文件。");
  const std::size_t slash = workbookPart.rfind('/');
  const std::string base = slash == std::string::npos ? "" : workbookPart.substr(0, slash + 1);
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
      if (static_cast<std::int64_t>(strings.size()) >= MaxReadCells)
        Refuse(shown, "单元格过多。");
      strings.push_back(StringItemText(si));
    });
  }

  pugi::xml_document workbook;
  file.Parse(workbookPart, workbook, true);
  const pugi::xml_node root = Child(workbook, "workbook");
  const std::string_view date1904 = Child(root, "workbookPr").attribute("date1904").value();
  std::vector<bool> shiftedXfs;
  if (date1904 == "1" || date1904 == "true")
    for (const TRelation &r : relations)
      if (EndsWith(r.Type, "/styles"))
        shiftedXfs = DateFormats(file, PartName(base, r.Target));
  TReadBook book;
  std::int64_t cells = 0;
  ForChildren(Child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
    if (book.SheetCount() >= MaxReadSheets)
      Refuse(shown, "工作表过多。");
    const std::string id = RelationId(s);
    std::string part;
    for (const TRelation &r : relations)
      if (r.Id == id)
        part = PartName(base, r.Target);
    const std::string name = gbk::FromUtf8(s.attribute("name").value());
    // Chart sheets and dialog sheets hold no cells.
    if (part.empty() || !file.Has(part)) {
      book.Sheets().emplace_back(name, std::vector<TReadCell>{});
      return;
    }
    TReadSheet sheet = ReadSheetPart(file, shown, name, part, strings, shiftedXfs);
    cells += static_cast<std::int64_t>(sheet.Cells().size());
    if (cells > MaxReadCells)
      Refuse(shown, "单元格过多。");
    book.Sheets().push_back(std::move(sheet));
  });
  return book;
}

} // namespace xls::detail
