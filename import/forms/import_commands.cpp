/*
 * Connects the import actions of the main window to their dialogs and importers.
 * InstallImportCommandModule registers a handler under each action name; a handler does nothing
 * without an open task, and the longer commands live in the functions above it. Commands that work
 * on the tables post pending edits or check write permission before they start, and those that may
 * bring in units or periods end with a refresh of the main window. The functions report refusals
 * by throwing, and their handlers run them through host.Guarded or catch the exception themselves.
 */
#include "import/forms/import_commands.h"

#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>

#include "calc/task/task_calc.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "datatools/tax_collection_run.h"
#include "import/excel/enterprise_directory.h"
#include "import/financial_software.h"
#include "import/forms/cwsjk_value_set_form.h"
#include "import/forms/edit_user_table_form.h"
#include "import/forms/excel/excel_wizard_form.h"
#include "import/forms/import_window_host.h"
#include "import/forms/sdms/sdms_option_forms.h"
#include "import/forms/sdms/sdms_wizard_form.h"
#include "import/forms/taxcollect/external_data_form.h"
#include "import/forms/taxcollect/tax_comparison_form.h"
#include "import/forms/taxml/tax_info_forms.h"
#include "import/forms/wizards/electronic_wizard_form.h"
#include "import/forms/wizards/monthly_wizard_form.h"
#include "import/forms/wizards/ten_day_wizard_form.h"
#include "import/import_text.h"
#include "import/mapping_files.h"
#include "import/taxcollect/tax_collection_import.h"
#include "import/taxml/tax_info_exchange.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/unitpanel/unit_panel.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "totals/sums/unit_tree_sum.h"

namespace import {

namespace {

// After a wizard's run: the periods the tables now hold, none current
// until the main window picks the last one, and the sheets again.
void RefreshAfterImport(runtime::ICommandHost &host) {
  // Session().Task() below needs an open task. The refresh runs after a window has closed, so the
  // test made when the command started is repeated.
  if (!host.IsTaskOpen())
    return;
  taskmodel::TTask &task = host.Session().Task();
  task.Context().LoadBbqListFromUnitTable();
  task.Context().SetBbq("");
  host.RefreshUnitList();
  host.DataSets().FillPeriodCombo();
  host.DataSets().ApplyPeriod(false, true);
}

// "读入其他软件数据": the wizard of the task's kind.
void ImportOtherSoftwareData(runtime::ICommandHost &host) {
  taskmodel::TTask &task = host.Session().Task();
  // Both refusals come before PostChanges, so a refused command does not touch the edits pending
  // in the main window.
  if (task.IsReadonlyLogin())
    throw rtl::Exception("只读用户,不能接收数据!");
  if (task.Context().IsSameUnitDataSet())
    throw rtl::Exception("只读数据集，不能读入数据！");
  host.PostChanges();
  // The letters are compared before IsSdmsTask is asked, so a task with one of these kinds gets
  // that kind's wizard in either case. A task that fits no branch reaches the exception at the
  // end.
  const std::string kind = TaskKindLetters(task);
  if (kind == "KT") {
    // The refresh is handed over as a callback, while UpdateActionStates follows once the wizard
    // call has returned, whatever its outcome.
    RunImportWizard<TfrmImportYB>(task, host.Session().Calc().Tables(), host.Owner(),
                                  [&host] { RefreshAfterImport(host); });
    host.UpdateActionStates();
    return;
  }
  if (kind == "XB" || kind == "WB") {
    RunImportWizard<TfrmImportXB>(task, host.Session().Calc().Tables(), host.Owner(),
                                  [&host] { RefreshAfterImport(host); });
    host.UpdateActionStates();
    return;
  }
  if (kind == "DB") {
    RunImportWizard<TfrmImportDYB>(task, host.Session().Calc().Tables(), host.Owner(),
                                   [&host] { RefreshAfterImport(host); });
    host.UpdateActionStates();
    return;
  }
  if (task.Context().IsSdmsTask()) {
    ImportSdmsWizard(task, host.Session().Calc().Tables(), host.Session().Calc(), host.Owner(),
                     [&host] { RefreshAfterImport(host); });
    host.UpdateActionStates();
    return;
  }
  throw rtl::Exception("只有下列任务才能读入其它软件数据:会统报表,税收电月报,税收统计旬报,"
                       "税收统计五日报,重点税源任务!");
}

// "读取财务软件数据": the parameter file checked, a data file chosen, its
// figures stored in the cells of the unit the book shows.
void LoadCwsjkData(runtime::ICommandHost &host) {
  taskmodel::TTask &task = host.Session().Task();
  const std::string path = CwsjkSettingsPath(task);
  // With no settings file, or a faulty one, the command opens the editor and ends. It does not go
  // on after the correction; the user has to start it again.
  if (!fs::FileExists(path)) {
    controls::ShowError(CwsjkMissingText, host.Owner());
    EditCwsjkSettings(task, host.Owner());
    return;
  }
  // A file that cannot be read is checked as an empty text.
  const std::string fault = CheckCwsjkSettings(TextLines(fs::ReadFile(path).value_or("")));
  if (!fault.empty()) {
    controls::ShowError("财务软件接口数据参数设置发现以下错误:\r\n" + fault + "\r\n请重新设置!",
                        host.Owner());
    EditCwsjkSettings(task, host.Owner());
    return;
  }
  // A file of blank lines only ends the command without a word.
  if (LoadCwsjkRules(task).empty())
    return;
  std::string dataFile;
  if (!controls::AskOpenFileName(host.Owner(), {}, "*.*|*.*", dataFile, CwsjkChooseTitle))
    return;
  LoadCwsjkDataFile(task, dataFile);
  // The figures go into the unit already shown, so a repaint is requested here and the lists of
  // periods and units are left alone.
  host.Owner()->update();
}

// "导入征管数据": the outside program fills its folder, whose tables are
// then imported.
void ImportTaxCollectionFolder(runtime::ICommandHost &host, bool modeJ) {
  taskmodel::TTask &task = host.Session().Task();
  // Write permission is checked before the outside program starts, so that a refusal does not come
  // after its work is done.
  totals::CheckSumWritable(task);
  host.PostChanges();
  const std::string folder = datatools::RunTaxCollectionProgram(task, modeJ);
  // Passes the importer's questions and errors to the main window's owner widget, and shows the
  // list of refused records further down.
  TImportWindowHost questions(host.Owner());
  TZgdbImport importer(task, host.Session().Calc().Tables(), questions);
  importer.Files = ZgdbFolderFiles(folder);
  {
    // The block ends the wait display before the refusals are shown. This is the shared wait
    // object, reached by reference, so only the scope is destroyed here.
    controls::THZWaitObj &wait = controls::HZWaitObj();
    controls::THZWaitScope scope(wait, "正在导入征管数据...");
    importer.Progress = &wait;
    importer.Run();
  }
  // The records that went to fail files, with why (the first of them).
  if (!importer.Refusals.empty()) {
    // At most 20 reasons are listed. With 25 refusals the box shows 20 of them and a last line
    // giving the total of 25; with exactly 20 there is no such line.
    constexpr std::size_t kShownLines = 20;
    std::string text;
    for (std::size_t i = 0; i < std::min(kShownLines, importer.Refusals.size()); ++i)
      text += importer.Refusals[i] + "\r\n";
    if (importer.Refusals.size() > kShownLines)
      text += "……共" + std::to_string(importer.Refusals.size()) + "条记录没有导入。";
    questions.ShowError(text);
  }
  // Refused records do not stop the import, so the refresh is needed after the message as well.
  RefreshAfterImport(host);
}

// "对比征管数据" on a file the user picks; "xml对比征管数据" on the
// comparison text of an answer, kept in a private folder while the
// window is open.
void CompareTaxDataFile(runtime::ICommandHost &host, bool answer) {
  taskmodel::TTask &task = host.Session().Task();
  host.PostChanges();
  std::string file;
  if (!controls::AskOpenFileName(host.Owner(), {},
                                 answer ? "xml文件(*.xml)|*.xml"
                                        : "文本文件(*.TXT)|*.TXT|FoxPro文件(*.dbf)|*.dbf",
                                 file, {}))
    return;
  // Declared at function level because file points into this folder in the answer case.
  // QTemporaryDir deletes the folder when it is destroyed, so it has to live until CompareTaxData
  // has returned.
  QTemporaryDir folder;
  if (answer) {
    if (!folder.isValid())
      throw rtl::Exception("不能建立临时目录!");
    TNsrxxResponse response(task, host.Session().Calc().Tables());
    const std::string text = fs::FromNative(folder.path().toStdString() + "/compare.TXT");
    // The same text file serves both outcomes: the comparison data after success, or the reason
    // after a failure, which is then read back as the error message. The fixed message is used
    // when nothing can be read.
    response.ConvertToFile(file, text, 1);
    if (!response.Succeeded)
      throw rtl::Exception(fs::ReadFile(text).value_or("纳税人校验失败!"));
    file = text;
    // Yes keeps the indicators of the last comparison and skips the selection window. No opens it,
    // and cancelling there ends the command before anything is compared.
    if (!controls::AskYesNo("需要使用上次的比对指标吗？", host.Owner()) &&
        !ChooseCompareZbs(task, host.Session().Calc().Tables(), "请选择需要比对的指标", file,
                          host.Owner()))
      return;
  }
  CompareTaxData(task, host.Session().Calc().Tables(), file, host.Owner());
  host.DataSets().ApplyPeriod(false, true);
}

// "企业名录导入": a workbook whose name tells the tax kind and survey
// category (asked when it does not), its rows entered as units of the
// current period.
void ImportEnterpriseDirectory(runtime::ICommandHost &host) {
  taskmodel::TTask &task = host.Session().Task();
  std::string file;
  if (!controls::AskOpenFileName(host.Owner(), {},
                                 "Excel文件(*.xls)|*.xls|Excel文件(*.xlsx)|*.xlsx", file,
                                 "请装入企业名录文件"))
    return;
  const std::string flag = TaxKindFromFileName(file);
  // An empty flag is no obstacle in itself: if the user agrees, the import goes on and ImportRows
  // receives the empty string. The category below is treated the same way.
  if (flag.empty() &&
      !controls::AskYesNo("无法从文件名获得国、地税属性，要继续装入吗？", host.Owner()))
    return;
  const std::string category = CategoryFromFileName(file);
  if (category.empty() &&
      !controls::AskYesNo("无法从文件名获得调查类别，要继续装入吗？", host.Owner()))
    return;
  {
    // A wait window of the command's own, gone with it.
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, "正在装入企业名录...");
    wait.SetCaption(DirectoryImportCaption);
    wait.SetRange(0, 200, 1, 0);
    // The rows are imported inside the block, so the wait window is gone before the unit list and
    // the sheets are refreshed.
    TUserImportor(task, host.Session().Calc().Tables()).ImportRows(file, flag, category, &wait);
  }
  host.RefreshUnitList();
  host.DataSets().ApplyPeriod(false, true);
}

// "企业名录分发": the packages of the lower areas into a folder.
void DispatchEnterpriseDirectory(runtime::ICommandHost &host) {
  taskmodel::TTask &task = host.Session().Task();
  common::TStringMap &options = common::system::GetOptionConfig();
  std::string folder;
  if (!controls::AskFolder(host.Owner(), "请选择数据包的存放目录", {},
                           options.ValueOf("dispatch.dir"), folder))
    return;
  // The chosen folder need not exist yet; it is created before the packages are written.
  fs::ForceDirectories(folder);
  {
    // A wait window of the command's own, gone with it.
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, "正在对企业名录进行分类...");
    wait.SetCaption(DirectoryDispatchCaption);
    wait.SetRange(0, 200, 1, 0);
    TUserDispatchor(task, host.Session().Calc().Tables()).Dispatch(folder, &wait);
  }
  // Stored only after Dispatch has returned, so a run that throws leaves the folder remembered
  // earlier.
  options.SetValue("dispatch.dir", folder);
}

} // namespace

// The handlers keep a reference to the host and not a copy, so the host must live as long as they
// can be called. They fetch the task anew at each call, since another one may be open by then.
void InstallImportCommandModule(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aParam", [&host] {
    if (!host.IsTaskOpen())
      return;
    host.PostChanges();
    taskmodel::TTask &task = host.Session().Task();
    // The start of the tag decides the editor: a tag such as "SD1" opens the SDMS script, and one
    // such as "XB1" opens the mapping files.
    if (task.Options().TaskTag.starts_with("SD")) {
      EditSdmsScript(task, host.Owner());
      return;
    }
    EditCtaisMapping(task, host.Owner());
  });
  registry.Install("aActoin", [&host] {
    if (host.IsTaskOpen())
      host.Guarded([&host] { ImportOtherSoftwareData(host); });
  });
  registry.Install("aImportUsersFromExcel", [&host] {
    if (host.IsTaskOpen())
      host.Guarded([&host] { ImportEnterpriseDirectory(host); });
  });
  registry.Install("aDispatchUsers", [&host] {
    if (host.IsTaskOpen())
      host.Guarded([&host] { DispatchEnterpriseDirectory(host); });
  });
  registry.Install("aimportExcelData", [&host] {
    if (!host.IsTaskOpen())
      return;
    host.Guarded([&host] {
      taskmodel::TTask &task = host.Session().Task();
      if (task.IsReadonlyLogin())
        throw rtl::Exception("只读用户,不能接收数据!");
      if (task.Context().IsSameUnitDataSet())
        throw rtl::Exception("只读数据集，不能读入数据！");
      // A stored unit a workbook is for becomes the main window's current
      // unit, and stays so after the refresh.
      struct {
        std::string period, code, type;
      } current;
      // Both callbacks refer to the local variable current. This works because the wizard is modal
      // and they are used before the call returns.
      ImportExcelDataWizard(
          task, host.Session().Calc().Tables(), host.Session().Calc(), host.Owner(),
          [&host, &current] {
            // The refresh empties the current period and applies it anew, so the unit chosen
            // during the import has to be located a second time. An empty code means that no unit
            // was reported, and the refresh then stands as it is.
            RefreshAfterImport(host);
            if (!current.code.empty())
              host.DataSets().LocateUnit(current.period, current.code, current.type);
          },
          [&host, &current](const std::string &period, const std::string &code,
                            const std::string &type) {
            // A later workbook overwrites the entry, so the last unit reported is the one shown in
            // the end.
            current = {period, code, type};
            host.DataSets().LocateUnit(period, code, type);
          });
    });
  });
  registry.Install("aOtherSoftOption", [&host] {
    if (host.IsTaskOpen())
      EditCwsjkSettings(host.Session().Task(), host.Owner());
  });
  // Registers two actions with one body: true gives "aimportzgdb_j" and false gives
  // "aimportzgdb_z". modeJ is captured by value because the loop variable is gone when the handler
  // runs.
  for (const bool modeJ : {true, false})
    registry.Install(modeJ ? "aimportzgdb_j" : "aimportzgdb_z", [&host, modeJ] {
      // For a task whose tag does not start with "SD" the action does nothing and gives no
      // message.
      if (host.IsTaskOpen() && host.Session().Task().Options().TaskTag.starts_with("SD"))
        host.Guarded([&host, modeJ] { ImportTaxCollectionFolder(host, modeJ); });
    });
  registry.Install("aimportcsvdata", [&host] {
    if (!host.IsTaskOpen())
      return;
    host.Guarded([&host] {
      totals::CheckSumWritable(host.Session().Task());
      host.PostChanges();
      TfrmImportData dialog(host.Session().Task(), host.Session().Calc().Tables(), host.Owner());
      common::widgets::RunDialog(dialog);
      // Runs whatever the dialog's result was, unlike the import in AImportNsrData, which
      // refreshes only after Accepted.
      RefreshAfterImport(host);
    });
  });
  // One body again serves two actions: with answer true the chosen file is first converted from
  // xml, and with false it is compared as it is.
  for (const bool answer : {false, true})
    registry.Install(answer ? "AXmlCopareZgdata" : "aManageTaxData", [&host, answer] {
      if (host.IsTaskOpen())
        host.Guarded([&host, answer] { CompareTaxDataFile(host, answer); });
    });
  registry.Install("AExportNsrXX", [&host] {
    if (!host.IsTaskOpen())
      return;
    host.PostChanges();
    TfrmZgExchange dialog(TZgExchangeModel::TMode::Export, host.Session().Task(),
                          host.Session().Calc().Tables(), host.Owner());
    // The selection is copied into the model before the dialog opens, as the export takes place
    // while it is running.
    dialog.Model().SelectedRecords = host.Units().SelectedRecords();
    common::widgets::RunDialog(dialog);
  });
  registry.Install("AImportNsrData", [&host] {
    if (!host.IsTaskOpen())
      return;
    host.PostChanges();
    TfrmZgExchange dialog(TZgExchangeModel::TMode::Import, host.Session().Task(),
                          host.Session().Calc().Tables(), host.Owner());
    // A cancelled dialog leaves the period and the sheets of the main window as they were.
    if (common::widgets::RunDialog(dialog) == QDialog::Accepted)
      RefreshAfterImport(host);
  });
  registry.Install("AZGdmtoBBH", [&host] {
    if (!host.IsTaskOpen())
      return;
    host.PostChanges();
    EditZgdmToBbh(host.Owner());
  });
  registry.Install("AEditZGzbs", [&host] {
    if (!host.IsTaskOpen())
      return;
    host.PostChanges();
    EditZgZbMapping(host.Session().Task(), host.Owner());
  });
  registry.Install("aimportCWsoft", [&host] {
    if (!host.IsTaskOpen())
      return;
    host.PostChanges();
    // This handler does not use Guarded and shows the message itself. Exceptions of other types
    // pass on to the caller.
    try {
      LoadCwsjkData(host);
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, host.Owner());
    }
  });
}

void InstallImportCommands() {
  // Only hands the function over; the handlers come into being when it is called with a registry.
  runtime::RegisterCommandModule(InstallImportCommandModule);
}

} // namespace import
