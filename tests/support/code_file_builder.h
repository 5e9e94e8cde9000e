// Code group files assembled line by line from their layouts, without the
// system's own writers, so that reader tests do not take the writer's word
// for the format: segment form (.COD), tree form (.NCD), the options file
// in the editor's layout (.CO$) and server group lists (.DCD). Every line
// ends in CR LF, as the system writes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct CodeFileLine {
  std::string code;
  std::vector<std::string> texts; // main text, then auxiliary texts
  int depth = 0;                  // tree form only
};

inline std::string CodeFileLineText(const CodeFileLine &line) {
  std::string text = line.code;
  for (const std::string &t : line.texts)
    text += "\t" + t;
  return text + "\r\n";
}

// Line 1 the segment lengths joined by TAB, then the code lines as given.
inline std::string SegmentCodeFile(const std::vector<int> &segments,
                                   const std::vector<CodeFileLine> &lines) {
  std::string text;
  for (std::size_t i = 0; i < segments.size(); ++i)
    text += (i ? "\t" : "") + std::to_string(segments[i]);
  text += "\r\n";
  for (const CodeFileLine &line : lines)
    text += CodeFileLineText(line);
  return text;
}

// One line per code, indented by one TAB per level of depth.
inline std::string TreeCodeFile(const std::vector<CodeFileLine> &lines) {
  std::string text;
  for (const CodeFileLine &line : lines)
    text += std::string(static_cast<std::size_t>(line.depth), '\t') + CodeFileLineText(line);
  return text;
}

// Twelve caption lines, an optional line 13 of ";"-joined pairs, then
// option lines name=value.
inline std::string CodeOptionsFile(const std::vector<std::string> &captions,
                                   const std::vector<std::pair<std::string, std::string>> &params,
                                   const std::vector<std::string> &optionLines = {}) {
  std::string text;
  for (const std::string &caption : captions)
    text += caption + "\r\n";
  if (!params.empty() || !optionLines.empty()) {
    std::string line;
    for (const auto &[name, value] : params)
      line += (line.empty() ? "" : ";") + name + "=" + value;
    text += line + "\r\n";
  }
  for (const std::string &option : optionLines)
    text += option + "\r\n";
  return text;
}

inline std::vector<std::string> DefaultCodeCaptionLines() {
  std::vector<std::string> captions{"序号", "代码", "主文字串"};
  for (int i = 1; i <= 9; ++i)
    captions.push_back("辅文字串" + std::to_string(i));
  return captions;
}

// One parameter text per line, e.g. "name=行业;ver=2".
inline std::string CodeGroupListFile(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\r\n";
  return text;
}

} // namespace testsupport
