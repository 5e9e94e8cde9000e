// Vintrel: lists the reporting periods of a data table into a text file.
// Started by the design program as: Vintrel <table> <output>; further
// arguments are ignored. Status 0 when the file was written.
#include "platform/fs/path.h"
#include "platform/rtl/file_io.h"
#include "platform/text/codec.h"
#include "tools/vintrel/vintrel_core.h"

#include <cstdio>
#include <string>

int main(int argc, char *argv[]) {
  rtl::SetFileNameMapper(&fs::ToNative);
  if (argc < 3)
    return 2;
  // Arguments arrive in the locale's UTF-8; the system's paths are GBK.
  std::string errorText;
  int status = vintrel::RunPeriodLister(gbk::FromUtf8(argv[1]), gbk::FromUtf8(argv[2]), errorText);
  if (status != 0)
    std::fprintf(stderr, "%s\n", gbk::ToUtf8(errorText).c_str());
  return status;
}
