/*
 * Binds the data-set, import and indicator-tool actions of the main window to their handlers.
 * InstallDataToolCommands registers a command module and sets the hooks for the indicator picker
 * and relation menu; the module then fills a registry with handlers that refer to that registry's
 * host. Copying and merging follow one path: post changes, ask for the sets or name, fill a
 * TDataSetCopyJob, run it under a wait window, then switch the session to the target. Placeholder
 * handlers that just show a notice must be installed after the real ones, because they fill the
 * gaps.
 */
#include "datatools/forms/data_tool_commands.h"

#include <QAction>

#include "analysis/forms/query_list_wizard_form.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "datatools/data_set_copy.h"
#include "datatools/forms/batch/batch_tool_commands.h"
#include "datatools/forms/data_set_manager_form.h"
#include "datatools/forms/indicators/pick_up_cells_form.h"
#include "datatools/forms/indicators/recode_indicators_command.h"
#include "datatools/forms/overwrite_option_form.h"
#include "datatools/forms/packages/package_commands.h"
#include "datatools/forms/sameunits/same_unit_tool_form.h"
#include "datatools/forms/scripts/copy_relation_forms.h"
#include "datatools/forms/scripts/data_copy_commands.h"
#include "datatools/tax_collection_run.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/report_menus.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_registration.h"
#include "units/forms/tasks/data_set_dialogs.h"
#include "units/list/unit_list_transfer.h"
#include "units/records/same_unit_dataset.h"

namespace datatools {

namespace {

// The user folders of the data root, offered as copy targets.
rtl::TStringList CopyTargetsOf(const taskmodel::TTask &task) {
  // Folders that IsUserDatasetFolder turns down are dropped and the rest keep the order of
  // ListDataSets. The list may come back empty.
  rtl::TStringList offered;
  const std::string root = task.Paths().DataRootPath();
  for (const std::string &name : units::forms::ListDataSets(root))
    if (IsUserDatasetFolder(root, name))
      offered.Add(name);
  return offered;
}

// A later part's command: it says which part is missing, unless that part
// has given it its work already.
void InstallMissing(runtime::TCommandRegistry &registry, const char *action, const char *feature,
                    const char *part) {
  // The lookup must come before Install, so that a handler registered earlier is left in place.
  if (registry.Find(action))
    return;
  // The handler keeps the two bare pointers, not copies of the text. Callers must pass strings
  // that live as long as the registry, such as the literals in kLater.
  registry.Install(action, [feature, part] {
    runtime::ShowOstrelMessage(runtime::MissingPartText(feature, part));
  });
}

} // namespace

std::string MergeIntoSameUnitQuestion(const std::string &name) {
  return "您确定要把当前数据集合并到同户数据集“" + name + "”中去吗？";
}

// Questions come first, then the read-only refusal, then the writing, so a cancelled question
// leaves the target untouched. A plain target is filled through CopyDataSets, a same-unit target
// through BuildSameBbhDataset.
void RunCopyDatasetCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  taskmodel::TTask &task = host.Session().Task();
  if (task.Context().CurrentUnitId.empty())
    return;
  host.PostChanges();
  const rtl::TStringList offered = CopyTargetsOf(task);
  const rtl::TStringList reserved = units::forms::ReservedDataSetNames();
  // An empty name is how a cancelled question comes back, hence the silent return below.
  const std::string name = units::forms::AskDatasetName(&offered, &reserved, {}, host.Owner());
  if (name.empty())
    return;
  const std::string root = task.Paths().DataRootPath();
  // For a target folder that does not exist yet no mode is asked and this value goes into the job.
  // For an existing one it is the choice preselected in the dialog.
  int mode = AskBeforeOverwrite;
  const bool sameUnit = task.DataSets().IsSameUnitSetName(name);
  if (fs::DirectoryExists(root + name)) {
    if (sameUnit) {
      if (task.BbqList.Count() < 2)
        throw rtl::Exception(SameUnitPeriodsText);
      if (common::widgets::ShowMessageBox(MergeIntoSameUnitQuestion(name), "请确定",
                                          lib::MB_YESNO | lib::MB_ICONQUESTION) != lib::IDYES)
        return;
    }
    if (!EditOverwriteOption(mode, host.Owner()))
      return;
  }
  if (task.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyCopyText);
  // The selection and the current unit's name are read before ChangeDataset, since the closing
  // message must describe the set copied from, not the one shown afterwards.
  const std::vector<long> selected = host.Session().Book().SelectedUnitRecords(false, false);
  const std::string from = task.Context().CurrentUnitName();
  int considered = 0, copied = 0;
  {
    // The braces end the wait window before the session switches sets and before the closing
    // message appears.
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, std::string("正在") + CopyDataSetCaption);
    if (sameUnit) {
      // A same-unit set is filled from its linked set, never unit by unit.
      units::BuildSameBbhDataset(task, taskmodel::MainDataSetName, name, &wait);
    } else {
      TDataSetCopyJob job;
      job.Sources = {task.DataSetName};
      job.Target = name;
      job.Mode = mode;
      job.UnitRecords = UnitsToCopy(task, selected);
      // The job holds plain pointers to this question and to the wait object, so both must stay
      // alive until CopyDataSets returns.
      units::TOverwriteQuestion ask = OverwriteQuestionBox(host.Owner());
      job.Ask = &ask;
      job.Progress = &wait;
      // The progress range is the number of unit records, so it has to be set after UnitsToCopy
      // has filled them.
      wait.SetMax(static_cast<int32_t>(job.UnitRecords.size()));
      considered = static_cast<int>(job.UnitRecords.size());
      copied = CopyDataSets(task, job);
    }
  }
  // The target's own unit is the task's; a same-unit set keeps its mark
  // and its link.
  const taskmodel::TRegisterInfo &reg = task.RegInfo;
  // The user info file is written before the switch below, so the target already carries its
  // registration data and same-unit mark when ChangeDataset turns to it.
  taskmodel::WriteUserInfoFile(task.Paths().UserInfoPath(name), reg.UpId, reg.UserId, reg.UserName,
                               reg.TYSHXYDM, reg.NSRSBH, sameUnit);
  host.DataSets().ChangeDataset(name);
  // The copy takes the current unit and its lower units, or the selected
  // ones: the clerk is told which, how many, and that the window now shows
  // the target.
  if (!sameUnit)
    controls::ShowInfo(
        CopiedDataSetText(selected.size() >= 2 ? std::string() : from, considered, copied, name),
        host.Owner());
}

// With summary unit A, 5 considered, 3 copied and target B, the text says that 3 of the 5 units of
// A and its lower units were copied to B, and that the other 2 already existed and were not
// overwritten. With 5 of 5 the clause about the rest is left out.
std::string CopiedDataSetText(const std::string &summaryUnit, int considered, int copied,
                              const std::string &target) {
  std::string text = summaryUnit.empty() ? "选中的" + std::to_string(considered) + "个报表户"
                                         : "“" + summaryUnit + "”及其下级单位共" +
                                               std::to_string(considered) + "个报表户";
  text += "中，" + std::to_string(copied) + "个的数据已复制到数据集“" + target + "”";
  if (copied < considered)
    text += "，其余" + std::to_string(considered - copied) + "个在目标中已存在，未覆盖";
  return text + "。\r\n现在显示的是数据集“" + target + "”。";
}

// Cancelling either the choice of sets or the name ends the command before anything is copied. The
// job's Mode and UnitRecords are not set here, so the defaults of TDataSetCopyJob apply.
void RunMergeDatasetsCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  taskmodel::TTask &task = host.Session().Task();
  host.PostChanges();
  rtl::TStringList chosen;
  if (!units::forms::RunMergeDatasets(task.Paths().DataRootPath(), chosen, host.Owner()))
    return;
  const rtl::TStringList reserved = units::forms::ReservedDataSetNames();
  const std::string name =
      units::forms::AskDatasetName(nullptr, &reserved, MergeDataSetNameCaption, host.Owner());
  if (name.empty())
    return;
  TDataSetCopyJob job;
  // The sources keep the order in which the dialog returned them.
  for (int i = 0; i < chosen.Count(); ++i)
    job.Sources.push_back(chosen[i]);
  job.Target = name;
  units::TOverwriteQuestion ask = OverwriteQuestionBox(host.Owner());
  job.Ask = &ask;
  {
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, MergeDataSetCaption);
    job.Progress = &wait;
    CopyDataSets(task, job);
  }
  host.DataSets().ChangeDataset(name);
}

void InstallDataToolCommandModule(runtime::TCommandRegistry &registry) {
  // The handlers below capture this reference, so the host must outlive the registry's commands.
  runtime::ICommandHost &host = registry.Host();
  InstallBatchToolCommands(registry);
  InstallUnitPackageCommands(registry);
  registry.Install("aCopydata", [&host] { RunCopyDatasetCommand(host); });
  registry.Install("aMergeDataset", [&host] { RunMergeDatasetsCommand(host); });
  registry.Install("aCopyDataFromTask", [&host] { DefineCopyRelation(host); });
  registry.Install("aDefineCopyTo", [&host] { DefineCopyRelationFromCurrent(host); });
  registry.Install("aDelTaskRelation", [&host] { DeleteCopyRelation(host); });
  registry.Install("aDefineRecodeZb", [&host] { DefineRecodeIndicatorsCommand(host); });
  registry.Install("aSamebbhTool", [&host] { RunSameUnitToolCommand(host); });
  registry.Install("aDatasetmanage", [&host] {
    if (!host.IsTaskOpen())
      return;
    // Changes are posted before the manager opens, as in the copy and merge commands.
    host.PostChanges();
    ManageDatasets(host);
  });

  struct TLater {
    const char *Action;
    const char *Feature;
    const char *Part;
  };
  static constexpr TLater kLater[] = {
      {"aActoin", "读入其他软件数据", ImportsPart},
      {"aParam", "读入其他数据参数设置", ImportsPart},
      {"aimportcsvdata", "导入标准数据", ImportsPart},
      {"aimportExcelData", "导入Excel数据", ImportsPart},
      {"aOtherSoftOption", "接口参数设置", ImportsPart},
      {"aimportCWsoft", "读取财务软件数据", ImportsPart},
      {"AExportNsrXX", "导出纳税人信息", ImportsPart},
      {"AImportNsrData", "导入纳税人税收信息", ImportsPart},
      {"AZGdmtoBBH", "征管税务机关代码与报表户对应设置", ImportsPart},
      {"AEditZGzbs", "编辑征管接口指标对应关系", ImportsPart},
      {"AXmlCopareZgdata", "xml对比征管数据", ImportsPart},
      {"aManageTaxData", "对比征管数据", ImportsPart},
      {"aImportUsersFromExcel", "企业名录导入", ImportsPart},
      {"aDispatchUsers", "企业名录分发", ImportsPart},
      {"aZbToText", "另存指标为文本", runtime::TotalsPart},
      {"atempzbtool", "指标调整工具", runtime::TotalsPart},
      {"ascaleCells", "数量级调整", runtime::TotalsPart},
      {"aSearchZb", "指标搜索", runtime::TotalsPart},
      {"aforecast", "指标预测", runtime::TotalsPart},
      {"AZbdataRangeSet", "指标取数范围设置", runtime::TotalsPart},
      {"AQueryDataRange", "异常取值范围检索", runtime::TotalsPart},
  };
  // This runs after the installs above, and InstallMissing skips actions that are already known. A
  // module that wants to supply one of these actions itself must therefore register it before this
  // one.
  for (const TLater &later : kLater)
    InstallMissing(registry, later.Action, later.Feature, later.Part);
  // The outside program runs here; the import of what it leaves belongs
  // to the imports.
  for (const bool modeJ : {true, false}) {
    const char *action = modeJ ? "aimportzgdb_j" : "aimportzgdb_z";
    if (registry.Find(action))
      continue;
    // modeJ is captured by value because the loop variable is gone by the time the command runs;
    // each action thus keeps its own mode.
    registry.Install(action, [&host, modeJ] {
      // The open-task test must stand first: the short circuit keeps Session().Task() from being
      // reached without a task. Tasks whose tag does not start with "SD" end the command silently.
      if (!host.IsTaskOpen() || !host.Session().Task().Options().TaskTag.starts_with("SD"))
        return;
      host.PostChanges();
      RunTaxCollectionProgram(host.Session().Task(), modeJ);
      runtime::ShowOstrelMessage(runtime::MissingPartText(TaxCollectionImportFeature, ImportsPart));
    });
  }
}

void InstallDataToolCommands() {
  InstallBatchToolHooks();
  // The query-list wizard gets its picker through this hook. It passes true for the statistics
  // column and no sheet reader, so clicks are read by the default BookSheetReport.
  analysis::forms::SetIndicatorPicker(
      [](analysis::IQueryListTask &task, taskmodel::TReport &report,
         std::vector<std::string> &lines, std::string_view letters,
         QWidget *owner) { return PickUpCells(task, report, lines, letters, true, owner); });
  runtime::RegisterCommandModule(InstallDataToolCommandModule);
  runtime::SetRelationMenuFill(FillRelationMenu);
}

} // namespace datatools
