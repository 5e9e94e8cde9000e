// Vintrel: lists the reporting periods of a data table into a text file.
// Started by the design program as: Vintrel <table> <output>; further
// arguments are ignored. Status 0 when the file was written.
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "tools/vintrel/vintrel_core.h"

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char *argv[]) {
  if (argc < 3)
    return 2;
  // Arguments arrive as native paths, possibly relative; the system's paths
  // are absolute GBK. A name GBK cannot spell would lead to another file.
  const std::optional<std::string> table = fs::FromCommandLine(argv[1]);
  const std::optional<std::string> output = fs::FromCommandLine(argv[2]);
  if (!table || !output) {
    // As after any failure, the caller must find no list.
    if (output)
      fs::DeleteFile(*output);
    std::fprintf(stderr, "%s%s\n", gbk::ToUtf8("无法使用的路径:").c_str(),
                 table ? argv[2] : argv[1]);
    return 2;
  }
  std::string errorText;
  int status = vintrel::RunPeriodLister(*table, *output, errorText);
  if (status != 0)
    std::fprintf(stderr, "%s\n", gbk::ToUtf8(errorText).c_str());
  return status;
}
