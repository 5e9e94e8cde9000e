// The package unpacker: for every ".PAT" package of a folder, a text file
// in its "TXT" subfolder with the package's two plain head lines and its
// inflated body up to "</package>". A package that fails is named in the
// log and the next one follows; a body that inflates past the limit stops
// there.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {
class TStream;
}

namespace harbel {

// What the window shows of a run.
class IHarbelView {
public:
  virtual ~IHarbelView() = default;
  virtual void ShowMessage(const std::string &text) = 0;
  virtual void AddLog(const std::string &text) = 0;
  virtual void SetProgressRange(std::int64_t min, std::int64_t max) = 0;
  virtual void SetProgress(std::int64_t position) = 0;
  virtual void ProcessMessages() = 0;
};

// What a run ends with, and what a missing folder's name is followed by.
inline constexpr const char *UnpackDoneText = "解压完成！";
inline constexpr const char *FolderMissingSuffix = " 不存在！";
inline constexpr const char *HarbelLinkText = "是一个链接，不能写入";

// The most a body may inflate to.
inline constexpr std::int64_t kMaxBodySize = std::int64_t{1} << 30;

// One line ended by LF or a zero byte, CR dropped; "Eof!" when the stream
// ends first.
std::string ReadPackageTextLine(rtl::TStream &stream);
void WritePackageTextLine(rtl::TStream &stream, const std::string &text);

// Unpacks one package into the text file (replaced); raises on failure,
// leaving the text as far as it was written.
void UnpackPackageFile(const std::string &package, const std::string &text, IHarbelView &view,
                       std::int64_t limit = kMaxBodySize);

// The "解压" button: every "*.PAT" of the folder (any case); returns the
// number of packages unpacked. A "TXT" folder or text file that is a link
// is refused (the whole run, or that package), as nothing is written
// through a link.
int UnpackFolder(const std::string &folder, IHarbelView &view, std::int64_t limit = kMaxBodySize);

} // namespace harbel
