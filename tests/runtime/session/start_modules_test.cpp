// What the runtime program and the test programs linking the runtime load
// at start: never the publishing wizard's web engine (with Qt Quick and Qml
// under it), which is a module loaded when the wizard first needs it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <string>

namespace {

TEST(StartModules, NeitherTheProgramNorItsTestsLinkTheWebEngine) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const std::string &program : {std::string(OSTREL_PROGRAM), self}) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QString::fromStdString(program)});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    const std::string libraries = ldd.readAllStandardOutput().toStdString();
    // ldd did list the program's libraries.
    ASSERT_NE(libraries.find("libQt6Widgets"), std::string::npos) << program << "\n" << libraries;
    for (const char *heavy : {"libQt6WebEngine", "libQt6Quick", "libQt6Qml"})
      EXPECT_EQ(libraries.find(heavy), std::string::npos) << program << " links " << heavy;
  }
}

} // namespace
