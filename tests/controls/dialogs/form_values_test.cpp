/*
 * Checks that a form's control values can be saved to a text file and loaded back, and that edits
 * and lists change colour when disabled. Saving writes one line for each value control in the
 * order the controls were created, and loading walks the controls in the same order. The file
 * therefore holds no names, and its meaning rests on that order. Each test uses its own temporary
 * folder, and the read-error test scripts an answer for the message it expects.
 */
#include "controls/dialogs/form_values.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "common/files/folder_tree.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/file_io.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

// A small settings form: name, password, a check box, a panel with two
// radio buttons and another edit.
struct SettingsForm {
  // The form is declared first because the controls take it as their parent, which also deletes
  // them. The order of the members is the order of the lines in the file, so moving one changes
  // the expected text.
  QWidget form;
  QLineEdit *name = new QLineEdit(&form);
  QLineEdit *password = new QLineEdit(&form);
  QCheckBox *remember = new QCheckBox(&form);
  QWidget *panel = new QWidget(&form);
  QRadioButton *daily = new QRadioButton(panel);
  QRadioButton *monthly = new QRadioButton(panel);
  QLineEdit *folder = new QLineEdit(&form);
  int monthlyClicks = 0;

  SettingsForm() {
    password->setEchoMode(QLineEdit::Password);
    // Qt emits clicked for a click but not for setChecked, so this counter shows how loading sets
    // the button.
    QObject::connect(monthly, &QRadioButton::clicked, [this] { ++monthlyClicks; });
  }
};

class FormValues : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
  testsupport::TempDir dir;
  std::string File(const char *name) const { return fs::FromNative((dir.path() / name).string()); }
};

TEST_F(FormValues, RoundTripLeavesPasswordsOut) {
  SettingsForm saved;
  saved.name->setText(gbk::ToQString("税务局"));
  saved.password->setText("s3cret");
  saved.remember->setChecked(true);
  saved.monthly->setChecked(true);
  saved.folder->setText("C:\\data");
  // The password leaves an empty line to keep the later lines in step. The panel has no line of
  // its own, and its two radio buttons appear in its place, before the folder.
  EXPECT_EQ(CollectFormValues(saved.form), "税务局\r\n\r\ntrue\r\nfalse\r\ntrue\r\nC:\\data\r\n");
  SaveFormValues(saved.form, File("form.txt"));
  EXPECT_EQ(common::LoadFileText(File("form.txt")).find("s3cret"), std::string::npos);

  SettingsForm loaded;
  // The empty password line must not clear what is already there.
  loaded.password->setText("keep");
  LoadFormValues(loaded.form, File("form.txt"));
  EXPECT_EQ(loaded.name->text(), gbk::ToQString("税务局"));
  EXPECT_EQ(loaded.password->text(), "keep");
  EXPECT_TRUE(loaded.remember->isChecked());
  EXPECT_TRUE(loaded.monthly->isChecked());
  // Loading clicks the button, so code that listens for clicks runs as if the user had chosen it.
  EXPECT_EQ(loaded.monthlyClicks, 1);
  EXPECT_EQ(loaded.folder->text(), "C:\\data");
}

TEST_F(FormValues, LinesThatDoNotFitLeaveControlsAlone) {
  // An edit keeps its text on "true"; an old file's password line is not
  // taken; a short file leaves the rest alone.
  common::SaveFileText("true\r\nold-password\r\nfalse\r\n", File("short.txt"));
  SettingsForm form;
  form.name->setText("kept");
  form.remember->setChecked(true);
  form.folder->setText("untouched");
  LoadFormValues(form.form, File("short.txt"));
  EXPECT_EQ(form.name->text(), "kept");
  EXPECT_EQ(form.password->text(), "");
  // The third line belongs to the check box. The file ends there, so the radio buttons and the
  // folder get no value.
  EXPECT_FALSE(form.remember->isChecked());
  EXPECT_EQ(form.folder->text(), "untouched");

  // A missing file changes nothing and says nothing.
  LoadFormValues(form.form, File("missing.txt"));
  EXPECT_EQ(form.name->text(), "kept");
}

TEST_F(FormValues, UnreadableFileShowsTheSystemMessage) {
  // A file its owner may not read; the superuser reads every file, so there
  // a socket stands in for it (opening one fails for everybody).
  const std::filesystem::path locked = dir.path() / "locked.txt";
  int expectedError = EACCES;
  int sock = -1;
  // Permissions don't stop the superuser, so the way to make opening fail depends on who runs the
  // test.
  if (::geteuid() != 0) {
    common::SaveFileText("changed\r\n", File("locked.txt"));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
  } else {
    sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string native = locked.string();
    // The length must be below the size of the field, so that one zero byte from the
    // initialisation stays behind the path.
    ASSERT_LT(native.size(), sizeof(address.sun_path));
    std::copy(native.begin(), native.end(), address.sun_path);
    // Binding creates the socket's entry in the folder, and opening that entry as a file fails
    // with ENXIO.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    expectedError = ENXIO;
  }
  SettingsForm form;
  form.name->setText("kept");
  testsupport::TScriptedDialogs dialogs;
  // The message waits for an answer, so one is queued before loading.
  dialogs.Then([](QDialog &dialog) { dialog.reject(); });
  LoadFormValues(form.form, File("locked.txt"));
  if (sock >= 0)
    ::close(sock);
  EXPECT_EQ(form.name->text(), "kept");
  // One message is shown, naming both the file and the system's reason, and the form keeps its
  // values.
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_NE(dialogs.texts[0].indexOf("locked.txt"), -1);
  EXPECT_NE(dialogs.texts[0].indexOf(gbk::ToQString(rtl::OsErrorText(expectedError))), -1);
}

TEST_F(FormValues, DisabledEditsTakeTheButtonColour) {
  QLineEdit edit;
  QListWidget list;
  QCheckBox check;
  // A null in the list is skipped. The check box is only disabled, while the edit and the list
  // also take the button colour as their background.
  SetControlsEnabled(false, {&edit, &list, &check, nullptr});
  EXPECT_FALSE(edit.isEnabled());
  EXPECT_FALSE(check.isEnabled());
  EXPECT_EQ(list.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
  // Enabling brings the normal background back.
  SetControlsEnabled(true, {&edit, &list});
  EXPECT_TRUE(list.isEnabled());
  EXPECT_EQ(edit.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
}

} // namespace
