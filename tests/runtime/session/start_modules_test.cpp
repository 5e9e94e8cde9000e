// What the runtime program and the test programs linking the runtime load
// at start: never the publishing wizard's web engine (with Qt Quick and Qml
// under it), which is a module loaded when the wizard first needs it, nor
// libcurl (with TLS, Kerberos and LDAP under it) and GMime (with GObject,
// GIO and GPGME), loaded on the first connection and the first mail, nor
// Qt Charts (with Qt OpenGL under it), a module loaded with the first chart,
// nor libzip and libxlsxwriter (with the system's cryptography library
// under both), loaded with the first workbook or archive.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <string>

namespace {

TEST(StartModules, NeitherTheProgramNorItsTestsLinkWhatLoadsOnFirstUse) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const std::string &program : {std::string(OSTREL_PROGRAM), self}) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QString::fromStdString(program)});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    const std::string libraries = ldd.readAllStandardOutput().toStdString();
    // ldd did list the program's libraries.
    ASSERT_NE(libraries.find("libQt6Widgets"), std::string::npos) << program << "\n" << libraries;
    for (const char *heavy :
         {"libQt6WebEngine", "libQt6Quick", "libQt6Qml", "libcurl", "libgmime", "libQt6Charts",
          "libQt6OpenGL", "libzip", "libxlsxwriter", "libcrypto"})
      EXPECT_EQ(libraries.find(heavy), std::string::npos) << program << " links " << heavy;
  }
}

} // namespace
