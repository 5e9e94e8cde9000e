#include "datatools/forms/batch/batch_tool_commands.h"

#include "datatools/forms/batch/batch_up_id_form.h"
#include "datatools/forms/batch/cell_periods_apply.h"
#include "datatools/forms/batch/duplicate_units.h"
#include "datatools/forms/batch/duplicate_units_form.h"
#include "datatools/forms/batch/unit_recode_forms.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/unit_list_commands.h"
#include "runtime/session/ostrel_session.h"
#include "units/forms/codes/batch_update_form.h"

namespace datatools {

void InstallBatchToolHooks() {
  runtime::SetUnitCodeUpdate([](runtime::TOstrelSession &session, runtime::TUnitCodeUpdateWay way) {
    calc::TTaskCalc &calc = session.Calc();
    switch (way) {
    case runtime::TUnitCodeUpdateWay::Formulas:
      return RunUpdateBbhIds(calc, nullptr,
                             [&calc] { units::forms::RunBatchUpdateUnitCodes(nullptr, calc, 0); });
    case runtime::TUnitCodeUpdateWay::List:
      return RunEverySetRecode(calc, true, nullptr, {});
    case runtime::TUnitCodeUpdateWay::Cells:
      return RunEverySetRecode(calc, false, nullptr, {});
    }
    return false;
  });
  runtime::SetBatchSetUpId(
      [](runtime::TOstrelSession &session) { RunBatchSetUpIdCommand(session, nullptr); });
}

void InstallBatchToolCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("abatchUpdateCell", [&host] { RunApplyCellsToPeriods(host); });
  registry.Install("aDoListUnique", [&host] { RunSameEnterpriseSearch(host); });
  registry.Install("alistuniqueqyid", [&host] { RunDuplicateUnitsCommand(host); });
}

} // namespace datatools
