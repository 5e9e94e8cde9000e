// The options file "<name>.CO$" of a code group in the layout the code
// group editor keeps, and its two preparations for task packages.
//
// Editor layout (GBK text, CR LF after every line):
//   lines 1-12   column captions: sequence number, code, main text,
//                auxiliary texts 1-9 (defaults "序号", "代码", "主文字串",
//                "辅文字串1" .. "辅文字串9"); fewer than 12 lines count as
//                no captions
//   line 13      optional parameter text, ";"-separated pairs:
//                code.levelName (ten level names joined by ","),
//                code.hash (MD5 of the .COD file, 32 lower-case hex digits)
//   lines 14...  option lines name=value, read by the group (TCode)
// Package layout: "code.caption<n>=<caption>" for n = 0..11, then every
// pair of line 13 as its own name=value line, then the option lines.
//
// TCodeOptionsFile holds the lines as read and writes them back unchanged
// unless a caption, level name or the hash is set; writes replace the file
// atomically. A missing file reads as no lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

namespace taskmodel {

inline constexpr int kCodeCaptionCount = 12;
inline constexpr int kCodeLevelNameCount = 10;

std::vector<std::string> DefaultCodeCaptions();

// A text file of the code groups kept as its lines: read whole (a missing
// file reads as no lines), written back with CR LF after every line.
class TCodeLinesFile {
public:
  void LoadFromFile(const std::string &path);
  void SaveToFile(const std::string &path) const;
  void SetText(std::string_view text) { lines_.SetText(text); }
  std::string Text() const { return lines_.Text(); }
  const rtl::TStringList &Lines() const { return lines_; }

protected:
  rtl::TStringList lines_;
};

class TCodeOptionsFile : public TCodeLinesFile {
public:
  bool HasCaptions() const { return lines_.Count() >= kCodeCaptionCount; }
  // The 12 captions; the defaults without them.
  std::vector<std::string> Captions() const;
  // Lines 1-12 become the captions (the defaults fill missing ones); lines
  // kept after them stay.
  void SetCaptions(const std::vector<std::string> &captions);

  // Line 13; empty when missing.
  std::string ParamText() const;
  // Sets a pair of line 13, making the captions and line 13 first when
  // missing (lines after the captions stay as option lines).
  void SetParam(std::string_view name, std::string_view value);
  std::vector<std::string> LevelNames() const;
  void SetLevelNames(const std::vector<std::string> &names);
  std::string Hash() const;

  // The file in the package layout (the text unchanged when it has no
  // more than 12 lines).
  std::string PackageText() const;

private:
  void EnsureParamLine();
};

// Stamps every ".COD" file of the folder: its MD5 digest goes into
// code.hash of its options file, which is written back.
void StampCodeGroupHashes(const std::string &resourceFolder);
// Writes the package form of every ".COD" file's options (the default
// captions when it has none) into the package's _Resource folder.
void ConvertCodeOptionsForPackage(const std::string &resourceFolder,
                                  const std::string &packageResourceFolder);

} // namespace taskmodel
