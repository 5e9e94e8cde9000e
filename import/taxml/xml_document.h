// The XML documents exchanged with the tax administration: a small tree of
// elements read and written through libxml2.
//
// Reading decodes the declared encoding (UTF-8, and GB2312, GBK and
// GB18030 all read as GB18030, since offices declare GB2312 for GBK text),
// turns entities and character references into characters, keeps CDATA
// sections whole and loads nothing from outside: no network, no DTD (a
// document that carries one is refused), nesting bounded by MaxXmlDepth.
// Every text arrives as the system's GBK; a character GBK lacks is refused
// with the element's line, never replaced.
//
// Writing goes through libxml2's text writer: one element a line, a TAB a
// level, CR LF line ends, texts and attribute values escaped, a CDATA text
// written as CDATA sections (split where the text holds "]]>"), the
// document encoded as its Encoding says.
//
// A node owns its children; a document is the node above the root
// element. Loading replaces the whole tree; a failed load leaves an empty
// document and raises the message.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace import {

inline constexpr int MaxXmlDepth = 64;

class TXmlNode {
public:
  explicit TXmlNode(std::string name = {}) : name_(std::move(name)) {}
  virtual ~TXmlNode() = default;
  TXmlNode(const TXmlNode &) = delete;
  TXmlNode &operator=(const TXmlNode &) = delete;

  TXmlNode &AddChild(const std::string &name);
  // nullptr out of range.
  TXmlNode *Child(int index) const;
  // The first child of the name, ASCII case ignored.
  TXmlNode *FindChild(std::string_view name) const;
  bool HasChild(std::string_view name) const { return FindChild(name) != nullptr; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TXmlNode *Parent() const { return parent_; }
  const std::string &GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // An element with children keeps no text.
  const std::string &GetText() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  // The text of the named child; empty when there is none.
  std::string ChildText(std::string_view name) const;
  // Frees the children and empties the text.
  virtual void Clear();

  // Name and value pairs in written order (GBK).
  std::vector<std::pair<std::string, std::string>> Attributes;
  // The text is written as CDATA.
  bool Cdata = false;
  // The line the element began on when read; 0 for a built one.
  int Line = 0;

private:
  std::string name_, text_;
  TXmlNode *parent_ = nullptr;
  std::vector<std::unique_ptr<TXmlNode>> children_;
};

class TXmlDoc : public TXmlNode {
public:
  std::string Encoding = "GBK";
  std::string Version = "1.0";

  // The root element; nullptr when empty.
  TXmlNode *Root() const { return Child(0); }
  void Clear() override;
  // Raises "XML文件不存在:" + path for a missing file; a file that is not
  // well-formed XML raises its name, line and the reason.
  void LoadFromFile(const std::string &path);
  // The bytes of a file (the declaration decides their encoding); `source`
  // names them in messages.
  void LoadBytes(std::string_view bytes, const std::string &source);
  // GBK text whatever its declaration says (an XML document held as the
  // text of another's element).
  void LoadText(std::string_view gbkText, const std::string &source);
  // The document's bytes in its Encoding; raises when an element lacks a
  // name or the encoding is unknown.
  std::string GetXml() const;
  // Written to a temporary file, then renamed over the old one.
  void SaveToFile(const std::string &path) const;
};

// The extension is ".xml" in any case.
bool IsXmlFileName(std::string_view file);

} // namespace import
