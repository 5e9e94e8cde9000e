#include "designer/common/period_tool.h"

#include <optional>

#include "common/system/program_runs.h"
#include "common/system/system_info.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/exception.h"

namespace designer::common {

rtl::TStringList RunPeriodTool(const std::string &table, const std::string &programFolder) {
  const std::string program = programFolder + PeriodToolName;
  rtl::TStringList periods;
  if (!fs::FileExists(program) || !fs::FileExists(table))
    return periods;
  const std::string output = fs::MakeTempFile("bbq", ".tmp");
  const int status = ::common::system::RunProgram(fs::ToNative(program),
                                                  {fs::ToNative(table), fs::ToNative(output)});
  const std::optional<std::string> bytes = status == 0 ? fs::ReadFile(output) : std::nullopt;
  fs::DeleteFile(output);
  if (!bytes)
    throw rtl::Exception(std::string(PeriodToolName) + " " + std::to_string(status));
  periods.SetText(*bytes);
  return periods;
}

rtl::TStringList RunPeriodTool(const std::string &table) {
  return RunPeriodTool(table, ::common::system::GetProgramDir());
}

} // namespace designer::common
