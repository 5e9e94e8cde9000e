/*
 * Reads XML into a tree of TXmlNode whose names and texts are GBK, and writes such a tree back as
 * XML bytes, with libxml2 doing the parsing and the serialising. The load methods differ only in
 * how they settle the encoding of the bytes; they meet in ParseInto, which clears the document and
 * copies the parsed tree through the recursive CopyElement. Saving goes through a TXmlWriter,
 * which turns GBK into UTF-8 for libxml2 and lets it encode to the document's Encoding. Failures
 * are raised as rtl::Exception, and a load that fails leaves the document without children.
 */
#include "import/taxml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace import {

namespace {

// The pointer borrows the string's memory. A temporary argument lives until the end of the full
// expression, so the result may be passed straight into a libxml2 call but not stored.
const xmlChar *XmlText(const std::string &utf8) {
  return reinterpret_cast<const xmlChar *>(utf8.c_str());
}

std::string FromXmlText(const xmlChar *text) {
  return text ? std::string(reinterpret_cast<const char *>(text)) : std::string();
}

// The encoding a declaration at the start names; empty without one.
std::string DeclaredEncoding(std::string_view bytes) {
  // A byte order mark or blank before the declaration gives an empty result too, and libxml2 then
  // decides alone.
  if (!bytes.starts_with("<?xml"))
    return {};
  const std::size_t end = bytes.find("?>");
  const std::string_view decl = bytes.substr(0, end);
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos)
    return {};
  const std::size_t open = decl.find_first_of("\"'", at);
  if (open == std::string_view::npos)
    return {};
  const std::size_t close = decl.find(decl[open], open + 1);
  if (close == std::string_view::npos)
    return {};
  // Upper case lets LoadBytes compare plain names: encoding="gb2312" comes back as GB2312.
  return rtl::UpperCase(std::string(decl.substr(open + 1, close - open - 1)));
}

// A line of 0 means the place is unknown, and the line part is left out of the message.
std::string ParseFault(const std::string &source, int line, const std::string &why) {
  std::string text = "XML文件格式错误:" + source;
  if (line > 0)
    text += "(第" + std::to_string(line) + "行)";
  return text + "\r\n" + why;
}

// GBK of a UTF-8 text read from the document; a character GBK lacks is
// refused rather than turned into '?'.
std::string GbkOfXml(const std::string &utf8, const std::string &source, int line,
                     const std::string &element) {
  // The loss shows by converting back: a character that did not survive makes the two UTF-8 texts
  // differ. Pure ASCII skips the second conversion.
  std::string text = gbk::FromUtf8(utf8);
  if (!gbk::IsAscii(utf8) && gbk::ToUtf8(text) != utf8)
    throw rtl::Exception(ParseFault(source, line, "元素" + element + "中有GBK不能表示的字符!"));
  return text;
}

// Fills a node that the caller has already created and named. The root comes in at depth 1, so
// MaxXmlDepth levels are accepted and the next one raises; this check also bounds the recursion.
void CopyElement(xmlNode *from, TXmlNode &to, int depth, const std::string &source) {
  if (depth > MaxXmlDepth)
    throw rtl::Exception(ParseFault(source, static_cast<int>(xmlGetLineNo(from)),
                                    "元素嵌套超过" + std::to_string(MaxXmlDepth) + "层!"));
  to.Line = static_cast<int>(xmlGetLineNo(from));
  // libxml2 keeps xmlns declarations apart from the attribute list, so they do not reach
  // Attributes. Attribute names keep their prefix, while element names are taken without it.
  for (xmlAttr *attr = from->properties; attr; attr = attr->next) {
    std::string name = FromXmlText(attr->name);
    if (attr->ns && attr->ns->prefix)
      name = FromXmlText(attr->ns->prefix) + ":" + name;
    // The string is allocated by libxml2 and must be released with xmlFree; it is copied and freed
    // before GbkOfXml, which may raise. A null value becomes an empty text.
    xmlChar *value = xmlNodeListGetString(from->doc, attr->children, 1);
    const std::string utf8 = FromXmlText(value);
    xmlFree(value);
    // Names are kept in GBK like every other text: the writer takes them so.
    to.Attributes.emplace_back(GbkOfXml(name, source, to.Line, to.GetName()),
                               GbkOfXml(utf8, source, to.Line, to.GetName()));
  }
  std::string text;
  bool elements = false;
  for (xmlNode *child = from->children; child; child = child->next) {
    switch (child->type) {
    case XML_ELEMENT_NODE: {
      elements = true;
      TXmlNode &node = to.AddChild(GbkOfXml(FromXmlText(child->name), source,
                                            static_cast<int>(xmlGetLineNo(child)), to.GetName()));
      CopyElement(child, node, depth + 1, source);
      break;
    }
    case XML_CDATA_SECTION_NODE:
      to.Cdata = true;
      [[fallthrough]];
    case XML_TEXT_NODE:
      // Text and CDATA pieces are joined in document order, so a value split over several sections
      // comes back whole.
      text += FromXmlText(child->content);
      break;
    default:
      break; // comments and processing instructions carry no data
    }
  }
  // Only an element without child elements keeps its text; the line breaks and indentation between
  // children are dropped here.
  if (!elements)
    to.SetText(GbkOfXml(text, source, to.Line, to.GetName()));
}

// Parses with libxml2; `encoding` forces the bytes' encoding (the
// declaration then counts for nothing), empty lets the declaration decide.
void ParseInto(TXmlDoc &doc, std::string_view bytes, const std::string &source,
               const std::string &encoding) {
  doc.Clear();
  doc.Encoding = "GBK";
  doc.Version = "1.0";
  // No network access while parsing, and no messages printed by libxml2: the fault is fetched from
  // the context below instead.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  if (!encoding.empty())
    options |= XML_PARSE_IGNORE_ENC;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context)
    throw rtl::Exception(ParseFault(source, 0, "内存不足!"));
  xmlDocPtr parsed =
      xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                        encoding.empty() ? nullptr : encoding.c_str(), options);
  if (!parsed) {
    // The error belongs to the context, so its message and line are copied before the context is
    // freed.
    const xmlError *error = xmlCtxtGetLastError(context);
    const std::string why = error && error->message ? rtl::Trim(error->message) : "无法解析";
    const int line = error ? error->line : 0;
    xmlFreeParserCtxt(context);
    throw rtl::Exception(ParseFault(source, line, why));
  }
  xmlFreeParserCtxt(context);
  // The tree outlives the context and is owned from here on, so each throw below still frees it.
  const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> owner(parsed, xmlFreeDoc);
  if (parsed->intSubset || parsed->extSubset)
    throw rtl::Exception(ParseFault(source, 0, "文件中不能有DTD定义!"));
  if (parsed->version)
    doc.Version = FromXmlText(parsed->version);
  if (parsed->encoding)
    doc.Encoding = FromXmlText(parsed->encoding);
  // A fault deep in the tree would leave the elements copied so far; the document is emptied
  // before the exception goes on.
  try {
    xmlNode *root = xmlDocGetRootElement(parsed);
    if (!root)
      throw rtl::Exception(ParseFault(source, 0, "没有根元素!"));
    const std::string rootName = FromXmlText(root->name);
    CopyElement(root,
                doc.AddChild(GbkOfXml(rootName, source, static_cast<int>(xmlGetLineNo(root)),
                                      gbk::FromUtf8(rootName))),
                1, source);
  } catch (...) {
    doc.Clear();
    throw;
  }
}

// Serialises one document, held by reference, so the document must outlive the writer. Write ends
// and frees the libxml2 writer, so an object serves for a single call.
class TXmlWriter {
public:
  explicit TXmlWriter(const TXmlDoc &doc) : doc_(doc) {
    buffer_ = xmlBufferCreate();
    writer_ = buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr;
    if (!writer_)
      throw rtl::Exception("内存不足，不能生成XML文件!");
  }
  ~TXmlWriter() {
    if (writer_)
      xmlFreeTextWriter(writer_);
    if (buffer_)
      xmlBufferFree(buffer_);
  }
  TXmlWriter(const TXmlWriter &) = delete;
  TXmlWriter &operator=(const TXmlWriter &) = delete;

  std::string Write() {
    xmlTextWriterSetIndent(writer_, 1);
    xmlTextWriterSetIndentString(writer_, XmlText("\t"));
    // Fails when libxml2 has no converter for the encoding name, hence the message of its own.
    if (xmlTextWriterStartDocument(writer_, doc_.Version.c_str(), doc_.Encoding.c_str(), nullptr) <
        0)
      throw rtl::Exception("不能用编码" + doc_.Encoding + "生成XML文件!");
    for (int i = 0; i < doc_.ChildCount(); ++i)
      WriteElement(*doc_.Child(i));
    Check(xmlTextWriterEndDocument(writer_));
    // The order matters: the buffer is complete only after this call, and the null pointer keeps
    // the destructor from freeing the writer again.
    xmlFreeTextWriter(writer_); // flushes into the buffer
    writer_ = nullptr;
    const std::string_view written(reinterpret_cast<const char *>(xmlBufferContent(buffer_)),
                                   static_cast<std::size_t>(xmlBufferLength(buffer_)));
    std::string bytes;
    bytes.reserve(written.size() + written.size() / 16);
    // Line feeds become CR LF. Carriage returns belonging to the data were written as character
    // references, so they are not mixed up with the ones added here.
    for (const char c : written) {
      if (c == '\n')
        bytes += '\r';
      bytes += c;
    }
    // Drops the line end after the root element, so the text ends with its closing tag.
    while (bytes.ends_with("\r\n"))
      bytes.resize(bytes.size() - 2);
    return bytes;
  }

private:
  // The writer functions return a byte count or -1, so zero is no failure.
  void Check(int result) {
    if (result < 0)
      throw rtl::Exception("生成XML文件失败!");
  }
  // Attributes go first, since the start tag closes with the first content. A node with children
  // is written without its own text, matching what CopyElement keeps.
  void WriteElement(const TXmlNode &node) {
    if (node.GetName().empty())
      throw rtl::Exception("XML元素没有名称，不能生成文件!");
    Check(xmlTextWriterStartElement(writer_, XmlText(gbk::ToUtf8(node.GetName()))));
    for (const auto &[name, value] : node.Attributes)
      Check(xmlTextWriterWriteAttribute(writer_, XmlText(gbk::ToUtf8(name)),
                                        XmlText(gbk::ToUtf8(value))));
    if (node.ChildCount() > 0) {
      for (int i = 0; i < node.ChildCount(); ++i)
        WriteElement(*node.Child(i));
    } else if (node.Cdata) {
      // A CR inside a section would read back as a line feed: it goes
      // between sections as a character reference.
      const std::string text = gbk::ToUtf8(node.GetText());
      std::size_t from = 0;
      // For "a\r\nb" this writes a section "a", the reference for the CR, then a section "\nb". A
      // run of CRs goes out in one piece, and a text ending in CR gets no empty section after it.
      for (std::size_t cr = text.find('\r');; cr = text.find('\r', from)) {
        WriteCdata(text.substr(from, cr == std::string::npos ? std::string::npos : cr - from));
        if (cr == std::string::npos)
          break;
        std::size_t end = text.find_first_not_of('\r', cr);
        if (end == std::string::npos)
          end = text.size();
        Check(xmlTextWriterWriteString(writer_, XmlText(text.substr(cr, end - cr))));
        from = end;
        if (from == text.size())
          break;
      }
    } else if (!node.GetText().empty()) {
      Check(xmlTextWriterWriteString(writer_, XmlText(gbk::ToUtf8(node.GetText()))));
    }
    // The full form writes a separate closing tag even for an empty element.
    Check(xmlTextWriterFullEndElement(writer_));
  }

  // "]]>" cannot stand inside one section: it is split between two.
  void WriteCdata(const std::string &text) {
    std::size_t from = 0;
    for (std::size_t at = text.find("]]>"); at != std::string::npos;
         at = text.find("]]>", at + 1)) {
      // For "a]]>b" the first section holds "a]]" and the second ">b"; a reader joins them to the
      // same text.
      Check(xmlTextWriterWriteCDATA(writer_, XmlText(text.substr(from, at + 2 - from))));
      from = at + 2;
    }
    // An empty text still writes one empty section, so the element remains a CDATA one.
    if (from < text.size() || text.empty())
      Check(xmlTextWriterWriteCDATA(writer_, XmlText(text.substr(from))));
  }

  const TXmlDoc &doc_;
  xmlBufferPtr buffer_ = nullptr;
  xmlTextWriterPtr writer_ = nullptr;
};

} // namespace

// The parent owns the child. Nodes are allocated one by one, so the returned reference stays valid
// while siblings are added and ends with Clear.
TXmlNode &TXmlNode::AddChild(const std::string &name) {
  children_.push_back(std::make_unique<TXmlNode>(name));
  children_.back()->parent_ = this;
  return *children_.back();
}

TXmlNode *TXmlNode::Child(int index) const {
  if (index < 0 || index >= ChildCount())
    return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

// Looks at direct children only and returns the first match in document order, or null.
TXmlNode *TXmlNode::FindChild(std::string_view name) const {
  for (const auto &child : children_)
    if (rtl::SameText(child->name_, name))
      return child.get();
  return nullptr;
}

// A missing child and an empty one both give an empty text; use FindChild where the difference
// counts.
std::string TXmlNode::ChildText(std::string_view name) const {
  const TXmlNode *child = FindChild(name);
  return child ? child->GetText() : std::string();
}

void TXmlNode::Clear() {
  children_.clear();
  text_.clear();
}

// Version and Encoding are left as they are, which is why ParseInto resets them itself.
void TXmlDoc::Clear() {
  TXmlNode::Clear();
  Attributes.clear();
}

void TXmlDoc::LoadFromFile(const std::string &path) {
  if (!fs::FileExists(path))
    throw rtl::Exception("XML文件不存在:" + fs::ShownPath(path));
  const std::optional<std::string> bytes = fs::ReadFile(path);
  if (!bytes)
    throw rtl::Exception("不能读取XML文件:" + fs::ShownPath(path));
  LoadBytes(*bytes, path);
}

void TXmlDoc::LoadBytes(std::string_view bytes, const std::string &source) {
  const std::string declared = DeclaredEncoding(bytes);
  // GBK is a superset of GB2312, and GB18030 of both: offices write GBK
  // characters under any of the three names.
  const bool chinese = declared == "GB2312" || declared == "GBK" || declared == "GB18030" ||
                       declared == "CP936" || declared == "EUC-CN";
  ParseInto(*this, bytes, source, chinese ? "GB18030" : std::string());
}

// The text is already GBK in memory, so it is converted first and UTF-8 is forced; a declaration
// inside it naming GBK must not have it decoded a second time.
void TXmlDoc::LoadText(std::string_view gbkText, const std::string &source) {
  ParseInto(*this, gbk::ToUtf8(gbkText), source, "UTF-8");
}

std::string TXmlDoc::GetXml() const {
  TXmlWriter writer(*this);
  return writer.Write();
}

void TXmlDoc::SaveToFile(const std::string &path) const {
  // The whole text is built before ReplaceFile is called, so a document that cannot be serialised
  // leaves the existing file untouched.
  fs::ReplaceFile(path, GetXml());
}

bool IsXmlFileName(std::string_view file) {
  // The length test keeps the subtraction from wrapping round on names shorter than four
  // characters.
  return file.size() >= 4 && rtl::SameText(file.substr(file.size() - 4), ".xml");
}

} // namespace import
