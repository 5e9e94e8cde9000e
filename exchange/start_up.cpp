#include "exchange/start_up.h"

#include "exchange/packages/package10.h"
#include "units/registry/task_search.h"

namespace exchange {

namespace {

// The task search lists a data package by its head line: the unit that
// sent it and the task's caption.
bool ReadSearchPackageHead(const std::string &file, units::TDataPackageHead &head) {
  packages::TDataPackageHeader header;
  packages::ReadDataPackageHeader(file, header);
  head.UnitName = header.UserName;
  head.UnitCode = header.UserId;
  head.TaskCaption = header.Caption;
  return true;
}

} // namespace

void InstallExchangeHooks() {
  units::RegisterDataPackageHeadReader(ReadSearchPackageHead);
}

} // namespace exchange
