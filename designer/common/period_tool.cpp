#include "designer/common/period_tool.h"

#include <optional>

#include "common/system/program_runs.h"
#include "common/system/system_info.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/exception.h"

namespace designer::common {

bool ListPeriodsWithVintrel(const std::string &tablePath, rtl::TStringList &list,
                            const std::string &programFolder) {
  const std::string program = programFolder + PeriodToolName;
  if (!fs::FileExists(program))
    return false;
  if (!fs::FileExists(tablePath))
    return true;
  // The output goes to the private temporary folder: in a shared one
  // another user could place a file of that name first. The file is made
  // empty here, so only the lister's status says whether it wrote its list.
  std::string output;
  int status = -1;
  try {
    output = fs::MakeTempFile("bbq", ".tmp");
    status = ::common::system::RunProgram(fs::ToNative(program),
                                          {fs::ToNative(tablePath), fs::ToNative(output)});
  } catch (const rtl::Exception &) {
    status = -1;
  }
  const std::optional<std::string> bytes =
      status == 0 ? fs::ReadFile(output) : std::optional<std::string>();
  if (!output.empty())
    fs::DeleteFile(output);
  if (status < 0)
    throw rtl::Exception(PeriodToolFailedText);
  if (!bytes)
    return false;
  list.Clear();
  list.SetText(*bytes);
  return true;
}

bool ListPeriodsWithVintrel(const std::string &tablePath, rtl::TStringList &list) {
  return ListPeriodsWithVintrel(tablePath, list, ::common::system::GetProgramDir());
}

rtl::TStringList RunPeriodTool(const std::string &table, const std::string &programFolder) {
  rtl::TStringList periods;
  ListPeriodsWithVintrel(table, periods, programFolder);
  return periods;
}

rtl::TStringList RunPeriodTool(const std::string &table) {
  return RunPeriodTool(table, ::common::system::GetProgramDir());
}

} // namespace designer::common
