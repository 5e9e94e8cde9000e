// The shared small windows: the progress panel, find and replace, the text
// viewers, the option forms, the node dialog, the text edit dialog and the
// tree with node controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/dialogs/checked_dialog.h"
#include "runtime/dialogs/shared_dialogs.h"
#include "runtime/dialogs/tree_view_controls.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

using dialogs::Q;

// A child that is not found is reported with the name asked for, so a renamed control shows up in
// the test output.
template <typename T> T *Child(QWidget &parent, const char *name) {
  T *child = parent.findChild<T *>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

void Click(QWidget &parent, const char *name) {
  // The common button base lets one helper press push, tool and radio buttons. Qt ignores click on
  // a disabled button, so a wrongly disabled one shows as a missing effect.
  Child<QAbstractButton>(parent, name)->click();
}

// Answers a file chooser with a path.
testsupport::TScriptedDialogs::Answer ChooseFile(const std::string &path) {
  // The path is captured by value because the answer runs later, when the chooser opens.
  return [path](QDialog &dialog) {
    // Casting to a reference throws if some other window opened in the chooser's place.
    auto &chooser = dynamic_cast<QFileDialog &>(dialog);
    chooser.selectFile(QString::fromUtf8(path.c_str()));
    // Calls the base class's accept directly, which skips the file chooser's own checks, such as
    // its question before overwriting, and just closes it with the selected file.
    chooser.QDialog::accept();
  };
}

struct SharedDialogsFixture : ::testing::Test {
  SharedDialogsFixture() { testsupport::EnsureApplication("runtime_tests"); }
  testsupport::TempDir dir;
};

TEST_F(SharedDialogsFixture, FindDialogActsOnlyWithATextAndSaysWhatWasAsked) {
  TfmMyFindDialog find;
  std::vector<std::string> fired;
  // Both callbacks read Options while they run, so the dialog has to set it before calling them.
  find.OnFind = [&] { fired.push_back("find " + std::to_string(find.Options)); };
  find.OnReplace = [&] {
    fired.push_back("replace " + std::to_string(find.Options) + " " + find.SearchText() + ">" +
                    find.ReplaceText());
  };
  // One digit for each button, in the order find next, replace, replace all; "000" means that none
  // can be pressed.
  auto enabled = [&] {
    return std::to_string(find.FindNextButton->isEnabled()) +
           std::to_string(find.ReplaceButton->isEnabled()) +
           std::to_string(find.ReplaceAllButton->isEnabled());
  };
  EXPECT_EQ(enabled(), "000");
  find.FindEdit->setText(Q("收入"));
  find.ReplaceEdit->setText(Q("支出"));
  EXPECT_EQ(enabled(), "111");
  testsupport::SavePicture(find, "TfmMyFindDialog");
  find.FindNextButton->click();
  find.ReplaceButton->click();
  find.WholeWordCheck->setChecked(false);
  // Replace all comes through OnReplace like a single replace, and only Options tells the two
  // apart. The earlier values 9 and 10 both contain 8; this one, pressed after WholeWordCheck was
  // cleared, is 4 and does not.
  find.ReplaceAllButton->click();
  EXPECT_EQ(fired,
            (std::vector<std::string>{"find 9", "replace 10 收入>支出", "replace 4 收入>支出"}));
  // The search text alone decides: the replacement is still filled in, yet all three buttons go
  // off.
  find.FindEdit->clear();
  EXPECT_EQ(enabled(), "000");
}

TEST_F(SharedDialogsFixture, AuditTextAndErrorListShowFilesAndSaveTheirLines) {
  testsupport::WriteFileBytes(dir.file("audit.txt"), std::string("表1审核不通过\r\n第二行\r\n"));
  testsupport::TScriptedDialogs script;
  // The first answer handles the viewer. Its click on openButton opens the file chooser, which the
  // second answer handles before the click returns, so the text can be checked on the next line.
  script
      .Then([](QDialog &d) {
        EXPECT_TRUE(Child<QPlainTextEdit>(d, "textBox")->toPlainText().isEmpty());
        Click(d, "openButton");
        EXPECT_EQ(Child<QPlainTextEdit>(d, "textBox")->toPlainText(), Q("表1审核不通过\n第二行\n"));
        testsupport::SavePicture(d, "TfmViewText");
        d.accept();
      })
      .Then(ChooseFile(dir.file("audit.txt")));
  // A file that does not exist still opens the window, with an empty text box.
  ShowAuditText(fs::FromNative(dir.file("missing.txt")));

  const std::string saved = dir.file("errors.txt");
  script
      .Then([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), Q("错误信息"));
        // Without a name, findChild returns the first label it meets, so this holds only while
        // that label is the heading.
        EXPECT_TRUE(d.findChild<QLabel *>()->text() == Q("下列表元"));
        testsupport::SavePicture(d, "TErrShowForm");
        // Saving leaves the window open, so closing it is a step of its own.
        Click(d, "saveAsButton");
        Click(d, "closeButton");
      })
      .Then(ChooseFile(saved));
  ShowErrorList({"A1 不存在", "B2 类型不符"});
  // Every line is written with "\r\n" after it, the last one included.
  EXPECT_EQ(testsupport::ReadFileBytes(saved), "A1 不存在\r\nB2 类型不符\r\n");
}

TEST_F(SharedDialogsFixture, MemoAutoSaveAndIndicatorTextFormsReturnWhatWasChosen) {
  testsupport::TScriptedDialogs script;
  std::string memo = "第一行\r\n第二行";
  script.Then([](QDialog &d) {
    EXPECT_EQ(d.windowTitle(), Q("编辑"));
    auto *box = Child<QPlainTextEdit>(d, "textBox");
    // The edit box works with "\n" alone. The memo's "\r\n" is turned into that for display and
    // back on return, and no line end is added after the last line.
    EXPECT_EQ(box->toPlainText(), Q("第一行\n第二行"));
    box->appendPlainText(Q("第三行"));
    testsupport::SavePicture(d, "TFormEditMemo");
    d.accept();
  });
  ASSERT_TRUE(EditMemoText(memo));
  EXPECT_EQ(memo, "第一行\r\n第二行\r\n第三行");

  // The variable is input and result at once: 3 preselects interval3, and after accepting it holds
  // the 6 of the button checked instead.
  int interval = 3;
  script.Then([](QDialog &d) {
    EXPECT_TRUE(Child<QRadioButton>(d, "interval3")->isChecked());
    testsupport::SavePicture(d, "TfmAutoSave");
    Child<QRadioButton>(d, "interval6")->setChecked(true);
    d.accept();
  });
  ASSERT_TRUE(AskAutoSaveInterval(interval));
  EXPECT_EQ(interval, 6);

  TZbToTextOptions options;
  script.Then([](QDialog &d) {
    auto *from = Child<QComboBox>(d, "fromPeriod");
    // The period boxes only matter in mode 2, so they stay disabled until that mode is checked.
    EXPECT_FALSE(from->isEnabled());
    Child<QRadioButton>(d, "periodMode2")->setChecked(true);
    EXPECT_TRUE(from->isEnabled());
    Child<QComboBox>(d, "toPeriod")->setCurrentIndex(1);
    Child<QComboBox>(d, "separator")->setCurrentIndex(1);
    testsupport::SavePicture(d, "TfmZbToText");
    d.accept();
  });
  ASSERT_TRUE(AskZbToTextOptions(options, {"2024年1月", "2024年2月"}));
  EXPECT_EQ(options.PeriodMode, 2);
  // The answer leaves fromPeriod alone, so it gives the first period of the list, while toPeriod
  // was moved to index 1, the second.
  EXPECT_EQ(options.FromPeriod, "2024年1月");
  EXPECT_EQ(options.ToPeriod, "2024年2月");
  EXPECT_EQ(options.SeparatorChar(), ',');
  // Not touched by the answer, so the default is kept.
  EXPECT_TRUE(options.WithUnitName);
}

TEST_F(SharedDialogsFixture, TreeNodesShowTheirControlsOnlyWhileSelected) {
  QWidget owner;
  owner.resize(360, 160);
  auto *tree = new TTreeView2(&owner);
  tree->resize(360, 160);
  auto *pickNode = new QTreeWidgetItem(tree, {Q("数据集")});
  auto *nameNode = new QTreeWidgetItem(tree, {Q("名称")});
  auto *button = new QPushButton(Q("选择"));
  auto *edit = new QLineEdit(Q("二〇二四"));
  tree->AttachControl(pickNode, button);
  tree->AttachControl(nameNode, edit);
  // The owner has to be shown before the checks below, because isVisible is false for any widget
  // inside a hidden window.
  owner.show();
  EXPECT_EQ(tree->NodeOfControl(edit), nameNode);

  // Nothing selected: the button's node ends in "...", the edit's value
  // shows underlined beside its node.
  EXPECT_EQ(pickNode->text(0), Q("数据集..."));
  EXPECT_FALSE(button->isVisible());
  QLabel *panel = tree->PanelOf(nameNode);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->text(), Q("二〇二四"));
  EXPECT_TRUE(panel->font().underline());

  tree->setCurrentItem(pickNode);
  EXPECT_EQ(pickNode->text(0), Q("数据集"));
  EXPECT_TRUE(button->isVisible());
  // visualItemRect gives the node's row inside the tree's viewport, so equal tops mean that the
  // button sits on that row.
  EXPECT_EQ(button->geometry().top(), tree->visualItemRect(pickNode).top());
  testsupport::SavePicture(owner, "TTreeView2");

  // Moving the selection has to undo the old node and set up the new one: the button hides and its
  // node gets "..." back, while the edit takes the place of the underlined label.
  tree->setCurrentItem(nameNode);
  EXPECT_FALSE(button->isVisible());
  EXPECT_EQ(pickNode->text(0), Q("数据集..."));
  EXPECT_TRUE(edit->isVisible());
  EXPECT_FALSE(panel->isVisible());

  // The node is deleted while it is selected and its edit is showing, so the tree must both hide
  // the edit and forget which node it belonged to.
  tree->DeleteNode(nameNode);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(tree->NodeOfControl(edit), nullptr);
  // DeleteNode removes the node but not the control, which the test could still query above, so
  // the edit is deleted here.
  delete edit;
}

} // namespace
} // namespace runtime
