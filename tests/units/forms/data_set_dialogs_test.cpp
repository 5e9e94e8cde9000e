// The data-set dialogs on task folders made by the task builder: choosing,
// merging, naming and deleting, with the open task's set refused whatever
// its letter case, "main" never deleted and a failed deletion kept.
#include "units/forms/tasks/data_set_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/hub/messenger.h"
#include "tests/sheet/book_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace units {
namespace {

namespace sfs = std::filesystem;

// Clicks the real button, so the code that opened the box receives that answer. The cast is
// unchecked: the script step must meet a message box, and button() gives null for a button the box
// does not offer.
void PressDataSetBox(QDialog &box, QMessageBox::StandardButton button) {
  static_cast<QMessageBox &>(box).button(button)->click();
}

// What setCurrentItem does to the selection depends on the list's selection mode, so the row is
// also selected explicitly. A second call can then add a row in a list that allows several, as the
// merge test needs. ASSERT_EQ leaves only this helper, not the test that called it.
void SelectDataSetRow(QListWidget *list, const std::string &name) {
  const QList<QListWidgetItem *> found = list->findItems(gbk::ToQString(name), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name;
  list->setCurrentItem(found.front());
  found.front()->setSelected(true);
}

// Each test gets its own book session, whose folder holds the data directory that the dialogs
// read. The helpers turn the program's strings into native paths, so names such as 备份 work on
// disk.
class DataSetDialogs : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("units_tests"); }
  DataSetDialogs() : session(booktest::BookTask()) {}
  // The hub outlives the fixture, while the deletion test installs a handler that captures `this`.
  // Clearing it here also covers a test that an ASSERT ended early.
  ~DataSetDialogs() override { taskmodel::Messenger().OnGetTaskBook = nullptr; }

  // A data set beside "main", holding a copy of main's tables.
  void AddSet(const std::string &name) {
    const sfs::path target = Data() / fs::ToNative(name);
    sfs::create_directories(target);
    // copy_file without options throws when the target file exists, so a set can be added again
    // only once its folder is gone, as happens with "Old" in the deletion test.
    for (const auto &entry : sfs::directory_iterator(Data() / "main"))
      sfs::copy_file(entry.path(), target / entry.path().filename());
  }
  sfs::path Data() const { return session.folder / "data"; }
  // Ends in a backslash, so the tests can append a folder name such as "none\\" directly.
  std::string DataFolder() const { return fs::FromNative(Data().string()) + "\\"; }
  bool Exists(const std::string &name) const { return sfs::exists(Data() / fs::ToNative(name)); }

  booktest::BookSession session;
};

TEST_F(DataSetDialogs, ChoosingOffersTheMainEntryAndTheFolders) {
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::Ok); });
    // The folder does not exist, so there is nothing to list: a message box appears in place of
    // the form and the result is empty.
    EXPECT_EQ(units::forms::RunSelectDataset(DataFolder() + "none\\"), "");
    EXPECT_EQ(gbk::FromQString(dialogs.texts.at(0)), units::forms::OnlyMainDataSetText);
    EXPECT_EQ(gbk::FromQString(dialogs.captions.at(0)), units::forms::SelectDataSetCaption);
  }
  AddSet("备份");
  auto choose = [&](const std::string &row) {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &d) {
      auto &form = static_cast<units::forms::TDataSetListForm &>(d);
      // Three rows: the special main entry, the folder "main" and the added 备份.
      EXPECT_EQ(form.List()->count(), 3);
      form.OkButton()->click();
      // Rejected is also what result() gives before a dialog is finished, so this shows only that
      // OK did not accept it.
      EXPECT_EQ(form.result(), QDialog::Rejected) << "nothing chosen yet";
      SelectDataSetRow(form.List(), row);
      if (row == "备份") {
        EXPECT_TRUE(testsupport::SavePicture(form, "units_select_data_set"));
      }
      form.OkButton()->click();
    });
    return units::forms::RunSelectDataset(DataFolder());
  };
  // The special entry and the plain folder row both lead to "main".
  EXPECT_EQ(choose(units::forms::MainDataSetEntry), "main");
  EXPECT_EQ(choose("main"), "main");
  EXPECT_EQ(choose("备份"), "备份");
}

TEST_F(DataSetDialogs, MergingNeedsTwoSets) {
  rtl::TStringList names;
  // An entry already in the list shows that merging appends to the caller's names and does not
  // replace them.
  names.Add("kept");
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::Ok); });
    // Only "main" exists at this point, and one set cannot be merged, so the list form is not
    // opened.
    EXPECT_FALSE(units::forms::RunMergeDatasets(DataFolder(), names));
    EXPECT_EQ(gbk::FromQString(dialogs.texts.at(0)), units::forms::OnlyOneDataSetText);
  }
  AddSet("A1");
  AddSet("B2");
  testsupport::TScriptedDialogs dialogs;
  // Steps are used in the order in which dialogs open. The second one answers the box raised by
  // the first OK click, while the list form is still open, which is why its text is at index 1.
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<units::forms::TDataSetListForm &>(d);
        EXPECT_EQ(form.OkButton()->text(), gbk::ToQString("合并"));
        SelectDataSetRow(form.List(), "B2");
        form.OkButton()->click();
        // One chosen set is not enough; the form stays open and B2 stays selected, so adding A1
        // completes the pair.
        EXPECT_EQ(form.result(), QDialog::Rejected);
        SelectDataSetRow(form.List(), "A1");
        EXPECT_TRUE(testsupport::SavePicture(form, "units_merge_data_sets"));
        form.OkButton()->click();
      })
      .Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::Ok); });
  EXPECT_TRUE(units::forms::RunMergeDatasets(DataFolder(), names));
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(1)), units::forms::TwoDataSetsNeededText);
  // B2 was selected before A1, yet the names come in list order, behind the entry that was there.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
            (std::vector<std::string>{"kept", "A1", "B2"}));
}

TEST_F(DataSetDialogs, NewNamesMustBeValidAndFree) {
  const rtl::TStringList reserved = units::forms::ReservedDataSetNames();
  struct Case {
    const char *name;
    bool accepted;
  } cases[] = {
      {"2023set", false}, {"a/b", false},   {"", false},    {"  ", false},
      {"a|b", false},     {"x\"y", false},  {"_set", true}, {"Set1", true},
      {"备份", true},     {" 数据 ", true}, {"滕州", true}, // the second byte of 滕 is '\'
  };
  // An empty refusal means the name is accepted. Refused are a leading digit, the characters / |
  // and the double quote, and names made of blanks only; blanks around real text, as in " 数据 ",
  // are let through.
  for (const Case &c : cases)
    EXPECT_EQ(units::forms::DataSetNameRefusal(c.name, &reserved).empty(), c.accepted) << c.name;
  EXPECT_EQ(units::forms::DataSetNameRefusal("main_ph", &reserved),
            std::string("main_ph") + units::forms::ReservedDataSetNameTail);
  // With no reserved list the same name passes, so the reserved check applies only when the caller
  // hands in a list.
  EXPECT_EQ(units::forms::DataSetNameRefusal("main_ph", nullptr), "");

  rtl::TStringList offered;
  offered.Add("备份");
  testsupport::TScriptedDialogs dialogs;
  // The form makes three attempts inside its one step. The first two each raise a box, answered by
  // the two steps below, and the third succeeds.
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<units::forms::TDataSetNameForm &>(d);
        EXPECT_EQ(form.windowTitle(), gbk::ToQString("目的数据集"));
        EXPECT_EQ(form.Combo()->count(), 1);
        form.Combo()->setEditText(QStringLiteral("2023set"));
        form.accept();
        // A well-formed but reserved name, to reach the second kind of refusal; the message quotes
        // it in the capitals typed.
        form.Combo()->setEditText(QStringLiteral("MAIN_SS"));
        form.accept();
        // Choosing the offered entry replaces the refused text in the edit field.
        form.Combo()->setCurrentIndex(0);
        EXPECT_TRUE(testsupport::SavePicture(form, "units_data_set_name"));
        form.accept();
      })
      .Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::Ok); })
      .Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::Ok); });
  EXPECT_EQ(units::forms::AskDatasetName(&offered, &reserved, "目的数据集"), "备份");
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(1)), units::forms::InvalidDataSetNameText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(2)),
            std::string("MAIN_SS") + units::forms::ReservedDataSetNameTail);
  EXPECT_EQ(gbk::FromQString(dialogs.captions.at(2)), "提示");

  testsupport::TScriptedDialogs cancelled;
  cancelled.Then([](QDialog &d) {
    EXPECT_EQ(d.windowTitle(), gbk::ToQString(units::forms::CopyDataSetCaption));
    d.reject();
  });
  // Without a title argument the form shows the copy caption, and cancelling gives an empty name.
  EXPECT_EQ(units::forms::AskDatasetName(nullptr, nullptr), "");
}

TEST_F(DataSetDialogs, DeletingKeepsMainTheOpenSetAndWhatFailed) {
  AddSet("Set1");
  AddSet("Set2");
  AddSet("Old");
  // The open task works on "SET1": the folder Set1 under another case.
  session.task->DataSets().SelectDataSet("SET1");
  // The name of the open set is obtained by way of the hub, so this handler must be in place
  // before OpenTaskDataSetName is called.
  taskmodel::Messenger().OnGetTaskBook = [this] { return session.book.get(); };
  ASSERT_EQ(units::forms::OpenTaskDataSetName(), "SET1");

  int attempts = 0;
  // The injected delete function counts its calls and fails for Set2 before DeleteTree is reached,
  // so that folder stays whole; other folders are really deleted.
  units::forms::TDataSetDeletion deletion(
      DataFolder(), units::forms::OpenTaskDataSetName(), [&](const std::string &path) {
        ++attempts;
        return path.find("Set2") == std::string::npos && fs::DeleteTree(path);
      });
  // Looks the row up afresh each time, because a deletion shifts the rows behind it. A name that
  // is gone gives the size of the list, which the "entry kept" check uses.
  auto row = [&](const std::string &name) {
    const auto &names = deletion.Names();
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  EXPECT_EQ(deletion.Refusal(row("Set1")), units::forms::DataSetInUseText);
  EXPECT_EQ(deletion.Refusal(row("main")), units::forms::MainDataSetKeptText);
  EXPECT_EQ(deletion.Refusal(row("Old")), "");
  EXPECT_FALSE(deletion.Delete(row("Set2")));
  EXPECT_TRUE(Exists("Set2"));
  EXPECT_NE(row("Set2"), static_cast<int>(deletion.Names().size())) << "entry kept";
  EXPECT_TRUE(deletion.Delete(row("Old")));
  EXPECT_FALSE(Exists("Old"));
  // Four sets at the start (main, Set1, Set2, Old) less the deleted Old; the failed Set2 still
  // counts.
  EXPECT_EQ(deletion.Names().size(), 3u);
  // Set2 and Old only: asking for a refusal does not call the delete function.
  EXPECT_EQ(attempts, 2);

  // Through the dialog: the open set refused, "main" refused, No keeps,
  // Yes deletes.
  AddSet("Old");
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &d) {
        auto &form = static_cast<units::forms::TDeleteDataSetForm &>(d);
        // Four again, since "Old" was added back and the form reads the folder anew.
        EXPECT_EQ(form.List()->count(), 4);
        EXPECT_TRUE(testsupport::SavePicture(form, "units_delete_data_set"));
        // Each press raises one box, answered by the four steps below in the same order: in use,
        // main kept, question with No, question with Yes. "Old" appears twice because No must
        // leave its row there for the second try.
        for (const char *name : {"Set1", "main", "Old", "Old"}) {
          SelectDataSetRow(form.List(), name);
          form.DeleteButton()->click();
        }
        EXPECT_EQ(form.List()->count(), 3);
        d.reject();
      })
      .Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::Ok); })
      .Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::Ok); })
      .Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::No); })
      .Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::Yes); });
  units::forms::RunDeleteDataset(DataFolder());
  // One text for the form itself and four for its boxes, so the box texts start at index 1.
  ASSERT_EQ(dialogs.texts.size(), 5u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), units::forms::DataSetInUseText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), units::forms::MainDataSetKeptText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), units::forms::DeleteDataSetQuestion);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[3]), "确认");
  EXPECT_FALSE(Exists("Old"));
  EXPECT_TRUE(Exists("Set1"));
  EXPECT_TRUE(Exists("main"));

  testsupport::TScriptedDialogs none;
  none.Then([](QDialog &box) { PressDataSetBox(box, QMessageBox::Ok); });
  // With no sets to list, a message takes the place of the form.
  units::forms::RunDeleteDataset(DataFolder() + "none\\");
  EXPECT_EQ(gbk::FromQString(none.texts.at(0)), units::forms::NothingToDeleteText);
  EXPECT_EQ(gbk::FromQString(none.captions.at(0)), "提示");
}

} // namespace
} // namespace units
