/*
 * Runs the dialogs that make, import and export a task and choose folders and sheet templates,
 * against a temporary folder, and checks the files left on disk. Each test queues its handlers in
 * a TScriptedDialogs before calling the function that opens the dialogs, and each dialog takes the
 * next handler in order of opening. A message box raised by a button click opens while the form's
 * own handler is still running, so its handler stands after the form's in the queue. The recorded
 * texts and captions follow the same order, with index 0 for the first dialog.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>

#include <QFileSystemModel>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

#include "designer/model/forms/new_task.h"
#include "designer/model/forms/new_task_forms.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/xls/xlsx_book.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::model::forms {
namespace {

namespace sfs = std::filesystem;
using gbk::ToQString;

// Paths are built with std::filesystem and converted here, since the functions under test take and
// return backslash paths in system form, and results are compared in that form.
std::string SystemPath(const sfs::path &path) {
  return fs::FromNative(path.string());
}

// The native path of a system path (names of Chinese characters are GBK
// in the sources, UTF-8 on disk).
sfs::path Native(const std::string &systemPath) {
  return sfs::path(fs::ToNative(systemPath));
}

// Reads without newline translation. A file that cannot be opened gives an empty string, so a
// comparison with expected content fails instead of throwing.
std::string FileBytes(const sfs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class NewTaskWizard : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("Brannick");
    // The trash of this test: the old task of an overwritten name lands here.
    sfs::create_directories(dir.path() / "data");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir.path() / "data").string()));
    sfs::create_directories(parent);
    // The environment variable and the work folder belong to the whole process, and a test may
    // change the work folder through ChooseFolder, so both are set anew before each test.
    SetWorkFolder(SystemPath(parent));
  }

  // Types the fields and presses the form's finishing button.
  static testsupport::TScriptedDialogs::Answer
  Fill(const std::string &name, const std::string &title, const std::string &picture = "") {
    // The handler runs after Fill has returned, so it captures copies of the strings; references
    // to the caller's temporaries would dangle by then. The cast to a reference throws if another
    // kind of dialog turns up, which exposes a script that is out of step.
    return [=](QDialog &dialog) {
      auto &form = dynamic_cast<TNewProForm &>(dialog);
      form.ProName->setText(ToQString(name));
      form.Edit1->setText(ToQString(title));
      form.BBQcombo->setCurrentIndex(1);
      // The picture is taken before the click, because a successful Finish closes the form.
      if (!picture.empty()) {
        EXPECT_TRUE(testsupport::SavePicture(form, picture));
      }
      form.Finish->click();
    };
  }
  static testsupport::TScriptedDialogs::Answer Press(QMessageBox::StandardButton button) {
    return [=](QDialog &dialog) {
      auto &box = dynamic_cast<QMessageBox &>(dialog);
      // QMessageBox::button gives null for a button the box does not have, so the box must offer
      // the one asked for.
      box.button(button)->click();
    };
  }
  // Saves the task as the design program's save does: TASK.PRJ and the
  // sheet files.
  static void Save(model::TRpProject &task) {
    task.WriteTaskFile();
    // Sheets are counted by index but their files are named by sheet code, so the index is first
    // turned into a code.
    for (int i = 0; i < task.SheetCount(); ++i)
      taskmodel::SaveReportToFile(task.Sheet(i)->Report(), task.SheetFileName(task.SheetCode(i)));
  }

  testsupport::TempDir dir;
  // Initialised from `dir`, so it must stay declared after it: members are initialised in the
  // order of declaration.
  sfs::path parent = dir.path() / "tasks";
  // The name is joined in system form and the whole path is converted, because `parent / name`
  // would put the GBK bytes of a Chinese name into the native path unconverted.
  sfs::path In(const std::string &name) const { return Native(SystemPath(parent) + "\\" + name); }
};

TEST_F(NewTaskWizard, NewTaskIsMadeAndOpensInTheRuntime) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Fill("增值税", "增值税月报", "new_task_wizard")).Then([](QDialog &dialog) {
    auto &chooser = dynamic_cast<TRpwizardform &>(dialog);
    // The blank sheet stands first in the chooser. Accepting without touching the selection must
    // give that sheet, which the grid size further down confirms.
    EXPECT_EQ(chooser.List->item(0)->text(), ToQString("空表"));
    EXPECT_TRUE(testsupport::SavePicture(chooser, "sheet_template_chooser"));
    chooser.accept();
  });
  model::TRpProject task;
  ASSERT_TRUE(RunNewTaskWizard(nullptr, task, true));
  const sfs::path folder = In("增值税.QRP");
  // These folders each hold a 4-byte NullFile, while _Reports is made without one.
  for (const char *sub : {"_Log", "_Resource", "_Sys", "_Sys/_RecvBox", "_Sys/_SendBox", "_Update"})
    EXPECT_EQ(sfs::file_size(folder / sub / "NullFile"), 4u) << sub;
  EXPECT_TRUE(sfs::is_directory(folder / "_Reports"));
  EXPECT_FALSE(sfs::exists(folder / "_Reports" / "NullFile"));
  EXPECT_EQ(task.TaskName(), "增值税");
  EXPECT_EQ(task.PeriodType(), 1);
  EXPECT_FALSE(task.RegInfo.Guid.empty());
  ASSERT_EQ(task.SheetCount(), 1);
  model::TRPForm &info = *task.Sheet(0);
  EXPECT_EQ(info.SheetKind(), model::skInfoTable);
  // The blank sheet has 16 rows and 5 columns. Cell counts from 1 and takes the row first, so
  // Cell(16, 5) is the last cell.
  EXPECT_EQ((std::array{info.Grid().Rows(), info.Grid().Cols()}), (std::array{16, 5}));
  EXPECT_EQ(info.Grid().Cell(16, 5)->Data().DataKind(), 'C');
  EXPECT_EQ(info.Grid().Cell(16, 5)->Data().Size(), 20);

  // The runtime reads the task from its folder, so what exists in memory has to be written before
  // OpenFolder.
  Save(task);
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask runtime(&loader);
  runtime.OpenFolder(SystemPath(folder), true);
  EXPECT_EQ(runtime.TaskName, "增值税");
  auto *xxb = dynamic_cast<taskmodel::TFileTaskReport *>(runtime.Reports().ReportByName("XXB"));
  ASSERT_NE(xxb, nullptr);
  EXPECT_EQ(xxb->Report().RowCount, 16);
  // All 16 x 5 = 80 cells come back as data cells, with the length of 20 seen in the grid above.
  EXPECT_EQ(xxb->Report().DataCells.size(), 80u);
  EXPECT_EQ(xxb->Report().DataCells.front()->Len, 20);
}

TEST_F(NewTaskWizard, RefusalsKeepTheFormAndTheFolders) {
  const sfs::path old = In("旧任务.QRP");
  sfs::create_directories(old);
  std::ofstream(old / "TASK.PRJ") << "old";
  const auto ok = [](QDialog &dialog) { dynamic_cast<QMessageBox &>(dialog).accept(); };
  testsupport::TScriptedDialogs dialogs;
  // The first handler clicks Finish three times, and each click raises a message box: the invalid
  // name, the question answered No, and the question answered Yes. The fifth handler is for the
  // template chooser.
  dialogs
      .Then([&](QDialog &dialog) {
        auto &form = dynamic_cast<TNewProForm &>(dialog);
        // A blank name keeps the button off; a title of blanks passes.
        form.ProName->setText(QStringLiteral("   "));
        form.Edit1->setText(QStringLiteral(" "));
        EXPECT_FALSE(form.Finish->isEnabled());
        // Choosing a task folder fills the parent folder and the name.
        form.SelectFolder(SystemPath(old));
        // The chosen folder `tasks\旧任务.QRP` is split: its parent goes to the folder field, and the
        // name loses the .QRP ending.
        EXPECT_EQ(form.ProName->text(), ToQString("旧任务"));
        EXPECT_EQ(form.ParentFolder(), SystemPath(parent));
        // A name that leaves the folder is no name.
        form.ProName->setText(QStringLiteral("..\\x"));
        // A click returns only after its message box has been answered by the next handler, so the
        // lines after it already see the outcome and can go on editing the same form.
        form.Finish->click();
        // The question, answered No, keeps everything.
        form.ProName->setText(ToQString("旧任务"));
        form.Finish->click();
        EXPECT_EQ(FileBytes(old / "TASK.PRJ"), "old");
        // Yes moves the old task to the trash; the template is cancelled.
        form.Finish->click();
      })
      .Then(ok)
      .Then(Press(QMessageBox::No))
      .Then(Press(QMessageBox::Yes))
      .Then([](QDialog &dialog) {
        // The button labelled 取消 has to be clicked here, because it cancels the whole wizard. A
        // plain reject() stands for the window's close button, which ChooseSheetTemplate still
        // reports as true.
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
          if (button->text() == ToQString("取消"))
            button->click();
      });
  model::TRpProject task;
  EXPECT_FALSE(RunNewTaskWizard(nullptr, task, true));
  EXPECT_EQ(dialogs.texts[1], ToQString(InvalidTaskNameText));
  EXPECT_EQ(dialogs.texts[2], ToQString(TaskExistsText));
  // Under `tasks`, the name `..\x` would lead to x.QRP in the temporary folder itself, so a name
  // that slipped through would show up here.
  EXPECT_FALSE(sfs::exists(dir.path() / "x.QRP"));
  // The old task had left this path for the trash and the new one was to take its place, so
  // nothing may remain here after the cancel.
  EXPECT_FALSE(sfs::exists(old)) << "the cancelled task's folder is removed";
  // The trash is searched recursively so that the test does not depend on its layout. The content
  // is compared as well as the name, since a new task would also have a TASK.PRJ.
  bool trashed = false;
  for (const auto &entry : sfs::recursive_directory_iterator(dir.path() / "data"))
    trashed =
        trashed || (entry.path().filename() == "TASK.PRJ" && FileBytes(entry.path()) == "old");
  EXPECT_TRUE(trashed) << "the old task is in the trash";
}

TEST_F(NewTaskWizard, WorkbookSheetsBecomeBasicSheets) {
  const sfs::path book = dir.path() / "账簿.xlsx";
  {
    xls::TXlsxBook xlsx;
    const int first = xlsx.AddSheet("SHEET1");
    xlsx.WriteText(first, 0, 0, "项目", -1);
    // The workbook counts rows and columns from 0 and the grid from 1, so this cell (2, 1) becomes
    // Cell(3, 2). As the furthest cell used, it also sets the grid's size of 3 rows by 2 columns.
    xlsx.WriteNumber(first, 2, 1, 12.5, -1);
    const int second = xlsx.AddSheet("资产");
    xlsx.WriteText(second, 0, 0, "资产", -1);
    xlsx.Save(SystemPath(book));
  }
  testsupport::TScriptedDialogs dialogs;
  // Only the form is scripted: an import takes its sheets from the workbook and asks for no
  // template.
  dialogs.Then(Fill("导入", "导入任务", "import_task_form"));
  model::TRpProject task;
  ASSERT_TRUE(RunNewTaskWizard(nullptr, task, false, SystemPath(book)));
  ASSERT_EQ(task.SheetCount(), 2);
  EXPECT_EQ(task.SheetCode(0), "SHEET1");
  model::TRPdatagrid &grid = task.Sheet(0)->Grid();
  EXPECT_EQ((std::array{grid.Rows(), grid.Cols()}), (std::array{3, 2}));
  EXPECT_EQ(grid.Cell(1, 1)->Text(), "项目");
  EXPECT_EQ(grid.Cell(3, 2)->Text(), "12.5");
  // SHEET1 can serve as a code and is kept. 资产 cannot, so the sheet gets another code and the
  // workbook's name survives as its DetailName.
  EXPECT_NE(task.SheetCode(1), "资产") << "a name that is no sheet code gets a number";
  EXPECT_EQ(task.Sheet(1)->Report().DetailName, "资产");
  EXPECT_TRUE(sfs::is_directory(In("导入.QRP") / "_Reports"));
}

TEST_F(NewTaskWizard, ExportCopiesTheTaskUnderItsNewName) {
  const sfs::path built =
      samples::builder::BuildTask(dir.path() / "src", samples::builder::DemoTask());
  // The planted files show what an export takes along: _Log is made again without its contents, a
  // table beside TASK.PRJ stays behind, and files in _Resource are copied.
  sfs::create_directories(built / "_Log");
  std::ofstream(built / "_Log" / "a.log") << "log";
  std::ofstream(built / "DATA.DBF") << "table";
  sfs::create_directories(built / "_Resource");
  std::ofstream(built / "_Resource" / "CODE.DBF") << "codes";
  model::TRpProject open;
  ASSERT_TRUE(open.OpenTask(0, SystemPath(built) + "\\"));

  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &form = dynamic_cast<TNewProForm &>(dialog);
        EXPECT_EQ(form.windowTitle(), ToQString("另存报表任务"));
        EXPECT_EQ(form.ProName->text(), ToQString("New " + open.TaskName()));
        EXPECT_TRUE(testsupport::SavePicture(form, "export_task_form"));
        // Onto the open task's own folder is refused.
        form.DirName->setText(QString::fromStdString(built.string()));
        form.ProName->setText(QStringLiteral("inner"));
        form.Finish->click();
        // The form is still open after the refusal and is used again. DirName holds a native path,
        // hence fromStdString, while names written in GBK go through ToQString.
        form.DirName->setText(QString::fromStdString(parent.string()));
        form.ProName->setText(ToQString("副本"));
        form.Finish->click();
      })
      .Then([](QDialog &dialog) { dynamic_cast<QMessageBox &>(dialog).accept(); })
      .Then([](QDialog &dialog) { dynamic_cast<QMessageBox &>(dialog).accept(); });
  ASSERT_TRUE(ExportTaskAs(nullptr, open));
  EXPECT_EQ(dialogs.texts[1], ToQString(TargetIsOpenTaskText));
  EXPECT_EQ(dialogs.texts[2], ToQString(ExportDoneText));
  EXPECT_FALSE(sfs::exists(built / "inner.QRP"));
  const sfs::path copy = In("副本.QRP");
  EXPECT_TRUE(sfs::is_directory(copy / "_Log"));
  EXPECT_FALSE(sfs::exists(copy / "_Log" / "a.log"));
  EXPECT_FALSE(sfs::exists(copy / "DATA.DBF"));
  EXPECT_EQ(FileBytes(copy / "_Resource" / "CODE.DBF"), "codes");
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask runtime(&loader);
  runtime.OpenFolder(SystemPath(copy), true);
  // The new name must be inside the copied task file too, not just in the folder's name.
  EXPECT_EQ(runtime.TaskName, "副本");
  EXPECT_EQ(open.TaskFolder, SystemPath(built) + "\\") << "the open task stays";
}

TEST_F(NewTaskWizard, ExportOfADamagedTaskFileLeavesNoCopy) {
  const sfs::path built =
      samples::builder::BuildTask(dir.path() / "src", samples::builder::DemoTask());
  model::TRpProject open;
  ASSERT_TRUE(open.OpenTask(0, SystemPath(built) + "\\"));
  // The file is damaged only after the task was opened, so opening succeeds and the export is the
  // first to meet the bad content.
  std::ofstream(built / "TASK.PRJ", std::ios::binary | std::ios::trunc) << "damaged";
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Fill("copy", "副本")).Then([](QDialog &dialog) {
    dynamic_cast<QMessageBox &>(dialog).accept();
  });
  EXPECT_FALSE(ExportTaskAs(nullptr, open));
  EXPECT_EQ(dialogs.captions[1], ToQString(ExportErrorCaption));
  EXPECT_EQ(dialogs.texts[1], ToQString(ExportDamagedText));
  EXPECT_FALSE(sfs::exists(parent / "copy.QRP"));

  // A task never saved has nothing to copy.
  model::TRpProject unsaved;
  // This folder holds no TASK.PRJ. The single handler queued next is for a message box, so the
  // refusal must come before any export form opens. The texts of the earlier export are still
  // recorded, hence back().
  unsaved.TaskFolder = SystemPath(parent) + "\\";
  dialogs.Then([](QDialog &dialog) { dynamic_cast<QMessageBox &>(dialog).accept(); });
  EXPECT_FALSE(ExportTaskAs(nullptr, unsaved));
  EXPECT_EQ(dialogs.texts.back(), ToQString(UnsavedTaskText));
}

TEST_F(NewTaskWizard, FolderChooserRefusesTaskFolders) {
  sfs::create_directories(parent / "some.QRP");
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &form = dynamic_cast<TGetDirForm &>(dialog);
        EXPECT_TRUE(testsupport::SavePicture(form, "work_folder_chooser"));
        form.DirName->setText(QString::fromStdString((parent / "some.QRP").string()));
        form.Ok->click();
        // Two missing levels are named at once; answering Yes must create both.
        form.DirName->setText(QString::fromStdString((parent / "more" / "new").string()));
        form.Ok->click();
      })
      .Then([](QDialog &dialog) { dynamic_cast<QMessageBox &>(dialog).accept(); })
      .Then(Press(QMessageBox::Yes));
  // The chosen folder comes back with a closing backslash, although it was typed without one, and
  // it becomes the work folder as well.
  EXPECT_EQ(ChooseFolder(nullptr, "选择工作目录"), SystemPath(parent / "more" / "new") + "\\");
  EXPECT_EQ(dialogs.texts[1], ToQString(TaskFolderRefusedText));
  EXPECT_EQ(dialogs.texts[2], ToQString(FolderMissingText));
  EXPECT_TRUE(sfs::is_directory(parent / "more" / "new"));
  EXPECT_EQ(WorkFolder(), SystemPath(parent / "more" / "new") + "\\");
}

// A selected task folder is drawn on red; another selected folder is not.
TEST_F(NewTaskWizard, ASelectedTaskFolderIsDrawnOnRed) {
  sfs::create_directories(parent / "some.QRP");
  sfs::create_directories(parent / "plain");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<TGetDirForm &>(dialog);
    auto *model = qobject_cast<QFileSystemModel *>(form.Tree->model());
    ASSERT_TRUE(model);
    // Selects the folder, then counts the clearly red pixels along the middle line of its row.
    const auto redPixels = [&](const sfs::path &folder) {
      const QModelIndex index = model->index(QString::fromStdString(folder.string()));
      form.Tree->setCurrentIndex(index);
      form.Tree->scrollTo(index);
      // Selecting and scrolling leave work in the event queue, which has to run before the grab,
      // or the picture and the row's rectangle could show the earlier state.
      QApplication::processEvents();
      const QImage image = form.Tree->viewport()->grab().toImage();
      const QRect rect = form.Tree->visualRect(index);
      int red = 0;
      // The row's rectangle may reach beyond the visible viewport, so the scan is held to the
      // picture's width.
      for (int x = std::max(rect.left(), 0); x <= rect.right() && x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, rect.center().y());
        red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
      }
      return red;
    };
    EXPECT_GT(redPixels(parent / "some.QRP"), 10);
    EXPECT_TRUE(testsupport::SavePicture(form, "work_folder_chooser_task"));
    EXPECT_EQ(redPixels(parent / "plain"), 0);
    dialog.reject();
  });
  ChooseFolder(nullptr, "选择工作目录");
}

} // namespace
} // namespace designer::model::forms

namespace designer::model::forms {
namespace {

TEST_F(NewTaskWizard, TemplatesAreOfferedAndKept) {
  const std::string templates = SystemPath(dir.path() / "template");
  {
    model::TRpProject maker;
    std::unique_ptr<model::TRPForm> sheet = maker.NewSheet("T", model::skInfoTable, 3, 2);
    sheet->Grid().Cell(1, 1)->MakeFixed("单位名称", false);
    sfs::create_directories(dir.path() / "template" / "xxb");
    taskmodel::SaveReportToFile(sheet->Report(), templates + "\\xxb\\UNIT.RPF");
  }
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &chooser = dynamic_cast<TRpwizardform &>(dialog);
        // One entry is the blank sheet in row 0, and the other is UNIT.RPF in row 1, found in the
        // `xxb` folder below the template folder.
        ASSERT_EQ(chooser.List->count(), 2);
        chooser.List->setCurrentRow(1);
        chooser.accept();
      })
      .Then([](QDialog &dialog) { dialog.reject(); }); // the window's close button
  std::string file;
  ASSERT_TRUE(ChooseSheetTemplate(nullptr, templates, 1, file));
  EXPECT_EQ(file, templates + "\\xxb\\UNIT.RPF");
  std::string blank = "x";
  EXPECT_TRUE(ChooseSheetTemplate(nullptr, templates, 1, blank));
  EXPECT_EQ(blank, "");

  // The user's own templates follow the installed ones, from their folder.
  const std::string own = SystemPath(dir.path() / "own");
  sfs::create_directories(dir.path() / "own" / "xxb");
  sfs::copy_file(dir.path() / "template" / "xxb" / "UNIT.RPF",
                 dir.path() / "own" / "xxb" / "MINE.RPF");
  testsupport::TScriptedDialogs mine;
  mine.Then([](QDialog &dialog) {
    auto &chooser = dynamic_cast<TRpwizardform &>(dialog);
    // Row 0 is the blank sheet, row 1 the installed UNIT.RPF and row 2 the user's MINE.RPF.
    ASSERT_EQ(chooser.List->count(), 3);
    chooser.List->setCurrentRow(2);
    chooser.accept();
  });
  std::string chosen;
  ASSERT_TRUE(ChooseSheetTemplate(nullptr, templates, 1, chosen, own));
  EXPECT_EQ(chosen, own + "\\xxb\\MINE.RPF");

  model::TRpProject task;
  // Builds the task straight from the form's values, without any dialog, using the template file
  // chosen above.
  ASSERT_TRUE(BuildNewTask(task, {SystemPath(parent), "T", "T", 0},
                           TaskTargetFolder(SystemPath(parent), "T"), file));
  model::TRPForm &info = *task.Sheet(0);
  // The template was saved from a sheet with the code T, yet the task's first sheet is XXB. Its 3
  // rows and fixed text come from the template, in place of the blank sheet's 16 rows.
  EXPECT_EQ(info.SheetCode(), "XXB");
  EXPECT_EQ(info.SheetKind(), model::skInfoTable);
  EXPECT_EQ(info.Grid().Rows(), 3);
  EXPECT_EQ(info.Grid().Cell(1, 1)->Text(), "单位名称");
}

} // namespace
} // namespace designer::model::forms
