#include "tools/harbel/harbel_core.h"

#include "common/files/folder_tree.h"
#include "common/files/stream_lines.h"
#include "exchange/packages/inflate_limit.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"

namespace harbel {

std::string ReadPackageTextLine(rtl::TStream &stream) {
  bool eof = false;
  std::string line =
      common::ReadStreamLineEof(stream, eof, exchange::packages::kMaxPackageLineBytes);
  if (eof)
    throw rtl::Exception("Eof!");
  return line;
}

void WritePackageTextLine(rtl::TStream &stream, const std::string &text) {
  common::WriteStreamLine(stream, text);
}

void UnpackPackageFile(const std::string &package, const std::string &text, IHarbelView &view,
                       std::int64_t limit) {
  rtl::TFileStream in(package, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  view.SetProgressRange(1, in.Size());
  rtl::TFileStream out(text, rtl::fmCreate);
  for (int i = 0; i < 2; ++i) {
    WritePackageTextLine(out, ReadPackageTextLine(in));
    view.SetProgress(in.Position());
  }
  exchange::packages::TLimitedInflate body(in, limit);
  for (;;) {
    const std::string line = ReadPackageTextLine(body);
    if (line == "</package>")
      break;
    WritePackageTextLine(out, line);
    view.SetProgress(in.Position());
    view.ProcessMessages();
  }
  WritePackageTextLine(out, "</package>");
}

int UnpackFolder(const std::string &folder, IHarbelView &view, std::int64_t limit) {
  const std::string path = common::IncludeTrailingBackslash(folder);
  if (!fs::DirectoryExists(path)) {
    view.ShowMessage(path + FolderMissingSuffix);
    return 0;
  }
  const std::string target = path + "TXT";
  // Through a link the texts would land wherever it leads.
  if (common::IsSymbolicLink(target)) {
    view.ShowMessage(target + HarbelLinkText);
    return 0;
  }
  common::ForceDirectoryPath(target);
  rtl::TStringList packages;
  common::CollectDirEntries(path, packages, "*.PAT", true, false, false);
  int done = 0;
  for (int i = 0; i < packages.Count(); ++i) {
    const std::string package = packages[i];
    try {
      const std::string text = target + "\\" + common::ExtractFileName(package);
      if (common::IsSymbolicLink(text))
        throw rtl::Exception(text + HarbelLinkText);
      UnpackPackageFile(package, text, view, limit);
      ++done;
    } catch (const rtl::Exception &e) {
      // The run goes on with the next package; the user learns which failed.
      view.AddLog(common::ExtractFileName(package) + ": " + e.Message);
    }
  }
  view.ShowMessage(UnpackDoneText);
  return done;
}

} // namespace harbel
