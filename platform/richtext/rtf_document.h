// Rich text files (.rtf) of analysis-report templates and reports, read
// into and written from a QTextDocument.
//
// The subset is what the template editor makes: fonts (\fonttbl, \f),
// sizes (\fs, half points), bold, italic, underline, strike, colours
// (\colortbl, \cf), paragraphs with alignment (\ql \qc \qr \qj), indents
// (\fi \li \ri, twips), bullets (\pn ... \pnlvlblt) and PNG or JPEG
// pictures (\pict, hex). Other control words are passed over, other
// destinations ({\* ...}, headers, style sheets) skipped whole.
//
// Text: the writer declares code page 936 and writes characters beyond
// ASCII as their GBK bytes (\'hh), as Chinese Windows programs do; only
// a character GBK lacks is written \uN with "?" for readers without
// Unicode (\uc1). The reader takes both forms.
//
// Reading is one loop over the bytes with an explicit stack of groups,
// never recursion: nesting deeper than kMaxRtfNesting, unbalanced braces,
// a missing "{\rtf" head and pictures that do not decode are refused with
// a message; the document is filled only when the whole file was read.
// Pixels and twips: 1 pixel = 15 twips (96 dots per inch).
#pragma once

#include <string>
#include <string_view>

class QTextDocument;

namespace richtext {

inline constexpr int kMaxRtfNesting = 256;
// Bytes of one picture's hex text (a 32 MB picture).
inline constexpr std::size_t kMaxRtfPictureHex = 64u << 20;
inline constexpr const char *RtfDamagedText = "RTF文件格式错误:";

// Replaces the document's content; raises rtl::Exception with
// RtfDamagedText and the reason when the text is no readable RTF.
void ReadRtf(std::string_view rtf, QTextDocument &document);
std::string WriteRtf(const QTextDocument &document);

// Whole files (GBK paths); raise with the file's name on failure. The
// write goes to a temporary file renamed over the old one.
void LoadRtfFile(const std::string &path, QTextDocument &document);
void SaveRtfFile(const std::string &path, const QTextDocument &document);

} // namespace richtext
