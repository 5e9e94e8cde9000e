/*
 * Checks a stored document from its bytes to the copy a user opens. The helpers build streams by
 * hand, so loading and saving are held against the format and not against the class's own writer.
 * Further tests cover what is extracted for each document class, how names are made fit for a
 * file, which contents count as programs, and where the document is drawn. The last group opens
 * copies through a recording launcher, with the answers to the question boxes queued beforehand.
 */
#include "controls/document/stored/ole_document.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "controls/document/document_opener.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "tests/controls/document/recording_launcher.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace controls::document::stored;

std::string LE32(std::uint32_t v) {
  std::string s(4, '\0');
  rtl::PutLE32(reinterpret_cast<unsigned char *>(s.data()), v);
  return s;
}

// A stored stream assembled field by field: head, compound file, and the
// optional trailer (mark, length, text).
std::string Stored(std::uint32_t aspect, const std::string &compound, const std::string &mark = {},
                   const std::string &text = {}) {
  // Signature, aspect and size take four bytes each, so the compound file starts at offset 12. The
  // size counts the compound file alone, not the trailer.
  std::string s =
      "BDOC" + LE32(aspect) + LE32(static_cast<std::uint32_t>(compound.size())) + compound;
  if (!mark.empty())
    s += mark + LE32(static_cast<std::uint32_t>(text.size())) + text;
  return s;
}

rtl::TMemoryStream StreamOf(const std::string &bytes) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing leaves the position at the end, and LoadFromStream reads from wherever the stream
  // stands.
  stream.SetPosition(0);
  return stream;
}

// The document must not be empty, since SaveToStream throws for one that is.
std::string Saved(const TOleDocument &doc) {
  rtl::TMemoryStream out;
  doc.SaveToStream(out);
  return out.DataString();
}

// With no stored name, this class is what yields the caption "Word文档".
const TClassId kWord8 = {0x06, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// For this class ExtractDocument returns the "Package" stream instead of the whole compound file.
const TClassId kExcel12 = {0x30, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

TEST(OleDocument, StoredStreamsLoadAndSaveBackByteForByte) {
  const std::string word = WriteCompoundFile(kWord8, {{"WordDocument", std::string(700, 'w')}});
  // Not the file-name mark, and no length follows it. Loading must still consume it and saving
  // must write it back, without taking a name from it.
  const std::string otherMark = "{00000000-0000-0000-0000-000000000000}";
  struct Case {
    const char *what;
    std::string stream;
    std::string fileName, caption, extension;
  };
  // The caption is the stored name or, without one, a text chosen by class. The extension comes
  // from the name and falls back to ".doc" when there is no name or no dot in it. Loading does not
  // parse the compound file, so even "abc" is accepted and saved unchanged.
  const std::vector<Case> cases = {
      {"no trailer", Stored(1, word), "", "Word文档", ".doc"},
      {"file name", Stored(4, word, kFileNameMark, "fn=报表说明.docx"), "报表说明.docx",
       "报表说明.docx", ".docx"},
      {"name among other pairs", Stored(4, word, kFileNameMark, "a=1;fn=表.xls"), "表.xls",
       "表.xls", ".xls"},
      {"name without extension", Stored(1, word, kFileNameMark, "fn=说明"), "说明", "说明", ".doc"},
      {"foreign mark kept", Stored(1, word) + otherMark, "", "Word文档", ".doc"},
      {"bytes that are no compound file", Stored(1, "abc"), "", "文档", ".doc"},
  };
  for (const Case &c : cases) {
    rtl::TMemoryStream in = StreamOf(c.stream);
    TOleDocument doc;
    doc.LoadFromStream(in);
    EXPECT_EQ(doc.State(), 1) << c.what;
    EXPECT_EQ(in.Position(), static_cast<std::int64_t>(c.stream.size())) << c.what;
    EXPECT_EQ(Saved(doc), c.stream) << c.what;
    EXPECT_EQ(doc.FileName(), c.fileName) << c.what;
    EXPECT_EQ(doc.Caption(), c.caption) << c.what;
    EXPECT_EQ(doc.Extension(), c.extension) << c.what;
  }
}

TEST(OleDocument, ReadingStopsWhereTheDocumentEnds) {
  // Fewer bytes than a trailer mark after the compound file: no trailer,
  // and they stay in the stream for whoever reads on.
  const std::string doc = Stored(1, "compound");
  // The document takes 12 + 8 = 20 bytes of the 30, and the position must come to rest at 20.
  rtl::TMemoryStream in = StreamOf(doc + "0123456789");
  TOleDocument document;
  document.LoadFromStream(in);
  EXPECT_EQ(in.Position(), static_cast<std::int64_t>(doc.size()));
  EXPECT_EQ(Saved(document), doc);
  EXPECT_EQ(document.ObjectSize(), 8);
}

TEST(OleDocument, DeclaredSizesThatDoNotFitAreRefusedAndLeaveItEmpty) {
  const std::string head = "BDOC" + LE32(1);
  struct Case {
    const char *what;
    std::string stream;
    const char *message;
  };
  // Each size is checked against the bytes that are really left: 100 declared with 99 present
  // fails. 0xFFFFFFFF added to the 12 bytes of the head would wrap to 11 in 32 bits and seem to
  // fit. A bad trailer rejects the whole document, even though its compound file was read in full.
  const std::vector<Case> cases = {
      {"wrong signature", "XDOC" + LE32(1) + LE32(0), "Invalid stream format"},
      {"head cut short", "BDOC" + LE32(1), kDamagedDocumentText},
      {"size past the end", head + LE32(100) + std::string(99, 'x'), kDamagedDocumentText},
      {"size near 4 GB", head + LE32(0xFFFFFFFF) + "x", kDamagedDocumentText},
      {"name length past the end", head + LE32(1) + "x" + kFileNameMark + LE32(0x7FFFFFF0) + "fn=a",
       kDamagedDocumentText},
      {"name length missing", head + LE32(1) + "x" + kFileNameMark + "ab", kDamagedDocumentText},
  };
  for (const Case &c : cases) {
    TOleDocument doc;
    // Starts from a loaded, named document, so the checks below show that a failed load also drops
    // the old content and name.
    rtl::TMemoryStream good = StreamOf(Stored(4, "abc", kFileNameMark, "fn=a.doc"));
    doc.LoadFromStream(good);
    rtl::TMemoryStream in = StreamOf(c.stream);
    try {
      doc.LoadFromStream(in);
      ADD_FAILURE() << c.what << " was loaded";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message) << c.what;
    }
    EXPECT_TRUE(doc.IsEmpty()) << c.what;
    EXPECT_EQ(doc.FileName(), "") << c.what;
  }
}

TEST(OleDocument, EmptyDocumentRefusesWhatNeedsOne) {
  TOleDocument doc;
  EXPECT_EQ(doc.State(), 0);
  rtl::TMemoryStream out;
  EXPECT_THROW(doc.SaveToStream(out), rtl::Exception);
  try {
    doc.Copy();
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "Operation not allowed on an empty OLE container");
  }
}

TEST(OleDocument, InsertedFileIsStoredAsAPackageAndComesBackAsACopy) {
  testsupport::TempDir dir;
  // 12 bytes of GBK text plus 5000 make 5012, above the 4096 byte mini-stream cutoff, so the
  // content is stored in sectors of its own.
  const std::string content = "纳税人名单\r\n" + std::string(5000, 'x');
  testsupport::WriteFileBytes(dir.file(gbk::ToUtf8("纳税人.txt")), content);
  TOleDocument doc;
  int changes = 0;
  doc.OnObjectChange = [&] { ++changes; };
  doc.InsertFromFile(fs::FromNative(dir.path().string()) + "\\纳税人.txt");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(doc.IsIconic());
  EXPECT_EQ(doc.FileName(), "纳税人.txt");

  // Stored as the format says, and loaded elsewhere unchanged.
  const std::string stored = Saved(doc);
  const std::string compound(doc.Compound());
  // Aspect 4 goes with IsIconic(): an inserted file is shown as an icon.
  EXPECT_EQ(stored, Stored(4, compound, kFileNameMark, "fn=纳税人.txt"));
  TOleDocument again;
  rtl::TMemoryStream in = StreamOf(stored);
  again.LoadFromStream(in);
  EXPECT_EQ(TCompoundFileReader(again.Compound()).RootClass(), kPackageClass);
  const TDocumentCopy copy = again.Copy();
  EXPECT_EQ(copy.Name, "纳税人.txt");
  EXPECT_EQ(copy.Bytes, content);
  EXPECT_EQ(again.Caption(), "纳税人.txt");
  EXPECT_EQ(again.Extension(), ".txt");
}

TEST(OleDocument, CopiesFollowTheDocumentsClass) {
  const std::string word = WriteCompoundFile(kWord8, {{"WordDocument", "w"}});
  const std::string excel = WriteCompoundFile(kExcel12, {{"Package", "PK-zip"}});
  const std::string other = WriteCompoundFile({}, {{"Contents", "c"}});
  struct Case {
    std::string compound, storedName, name, bytes;
  };
  // A Word or unknown class gives the whole compound file under the stored name, or "文档.doc"
  // without one. The Excel class gives its inner package, and ".xls" becomes ".xlsx" to match
  // those bytes. A wrapped file takes the name from its own label, where backslash, slash and
  // colon all separate, so only "c.txt" remains.
  const std::vector<Case> cases = {
      {word, "报告.doc", "报告.doc", word},
      {word, "", "文档.doc", word},
      {excel, "表.xls", "表.xlsx", "PK-zip"},
      {other, "图.bmp", "图.bmp", other},
      {other, "", "文档.doc", other},
      {MakePackageDocument("..\\..\\a/b:c.txt", "t"), "", "c.txt", "t"},
  };
  for (const Case &c : cases) {
    const TDocumentCopy copy = ExtractDocument(c.compound, c.storedName);
    EXPECT_EQ(copy.Name, c.name);
    EXPECT_EQ(copy.Bytes, c.bytes) << c.name;
  }
}

TEST(OleDocument, PackagesThatDoNotWrapAFileAreRefused) {
  // Native data: total, kind 2, label, source, then kind 1 (a command line).
  std::string body = std::string("\x02\x00", 2) + "a.txt" + '\0' + "a.txt" + '\0' +
                     std::string("\x00\x00\x01\x00", 4) + "cmd /c" + '\0';
  // The first has a correct total of 25 bytes but wraps a command and not a file. The second
  // claims far more than the 25 bytes present, and the third has a matching total of 3 but is too
  // short for the fields.
  const std::vector<std::string> natives = {
      LE32(static_cast<std::uint32_t>(body.size())) + body,
      LE32(0x7FFFFFFF) + body,
      LE32(3) + "abc",
  };
  for (const std::string &native : natives) {
    const std::string compound = WriteCompoundFile(kPackageClass, {{"\x01Ole10Native", native}});
    EXPECT_THROW(ExtractDocument(compound, ""), rtl::Exception);
  }
  EXPECT_THROW(ExtractDocument(WriteCompoundFile(kPackageClass, {}), ""), rtl::Exception);
}

TEST(OleDocument, SafeNamesStayOneFileName) {
  // Only the part after the last separator counts; forbidden and control characters are dropped,
  // and outer blanks and leading dots are trimmed. If nothing is left, the name becomes "文档". Long
  // names are cut to 120 bytes with the extension kept: 116 + 4. The cut falls between double-byte
  // characters, here after 58 of them.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"报表.doc", "报表.doc"},
      {"C:\\temp\\a.doc", "a.doc"},
      {"../../etc/passwd", "passwd"},
      {"..", "文档"},
      {"", "文档"},
      {" .hidden.txt ", "hidden.txt"},
      {"a*b?c<d>e|f\"g.txt", "abcdefg.txt"},
      {"tab\there.doc", "tabhere.doc"},
      {"表\\名.doc", "名.doc"},
      // 0x5C as the second byte of a double-byte character is no separator.
      {"\xD5\x5C.doc", "\xD5\x5C.doc"},
      {std::string(200, 'a') + ".xls", std::string(116, 'a') + ".xls"},
      {std::string(130, '\xB1') + ".xls", std::string(116, '\xB1') + ".xls"},
  };
  for (const auto &[name, safe] : cases)
    EXPECT_EQ(SafeDocumentName(name), safe) << name;
}

TEST(OleDocument, ProgramsAndScriptsAreRecognised) {
  // Either sign is enough: the extension in any case of letters, or the first bytes whatever the
  // name says. "ELF" stands in a literal of its own because E is a hex digit and would be read as
  // part of the \x7F escape.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"a.exe", "", true},
      {"A.BAT", "", true},
      {"x.desktop", "", true},
      {"run.sh", "", true},
      {"setup.msi", "", true},
      {"a.vbs", "", true},
      {"a.txt", "MZ\x90", true},
      {"a.doc",
       "\x7F"
       "ELF",
       true},
      {"a.txt", "#!/bin/sh", true},
      {"a.doc", "\xD0\xCF", false},
      {"a.txt", "hello", false},
      {"a.pdf", "%PDF", false},
      {"a.xlsx", "PK", false},
  };
  for (const auto &[name, bytes, runs] : cases)
    EXPECT_EQ(IsExecutableDocument(name, bytes), runs) << name;
}

TEST(OleDocument, DrawingRectanglesFitTheExtentEvenWhenItIsZero) {
  const QRect cell(10, 20, 200, 100);
  struct Case {
    QSize extent;
    bool iconic;
    TSizeMode mode;
    QRect expected;
  };
  // The size is found first, then the width loses a rounded 5 percent. Centring uses the width
  // before that loss: 10 + (200 - 50) / 2 = 85 and 20 + (100 - 40) / 2 = 50. Round takes halves to
  // the even number, so 2.5 gives 2. An icon keeps its own size even under smStretch, and a zero
  // extent fills the cell only when the document is not iconic.
  const std::vector<Case> cases = {
      {{400, 100}, false, smScale, {10, 20, 190, 50}}, // width-bound: 200 x 50, less 10
      {{100, 400}, false, smScale, {10, 20, 24, 100}}, // height-bound: 25 x 100, less 1
      {{0, 100}, false, smScale, {10, 20, 190, 100}},  // no extent: fills, less 5 %
      {{100, 0}, false, smScale, {10, 20, 190, 100}},
      {{0, 0}, false, smScale, {10, 20, 190, 100}},
      {{300, 50}, false, smClip, {10, 20, 190, 50}},
      {{8, 8}, false, smClip, {10, 20, 8, 8}},       // 10 wide or less keeps its width
      {{50, 40}, false, smCenter, {85, 50, 48, 40}}, // 50 less Round(2.5) = 2
      {{30, 10}, false, smStretch, {10, 20, 190, 100}},
      {{30, 10}, false, smAutoSize, {10, 20, 190, 100}},
      {{32, 32}, true, smStretch, {10, 20, 30, 32}}, // 32 less Round(1.6)
      {{0, 0}, true, smScale, {10, 20, 0, 0}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DocumentDrawRect(cell, c.extent, c.iconic, c.mode), c.expected)
        << c.extent.width() << "x" << c.extent.height() << " mode " << int(c.mode);
}

// The cast to a reference throws if another kind of dialog turns up. Clicking the button, unlike
// closing the box, also records which one was chosen.
void Press(QDialog &box, QMessageBox::StandardButton which) {
  dynamic_cast<QMessageBox &>(box).button(which)->click();
}

class OpenCopy : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
  static TOleDocument Package(const std::string &name, const std::string &bytes) {
    TOleDocument doc;
    // Going through a stored stream lets a test use a name and content without a file on disk.
    // There is no trailer, so the name comes from the package itself.
    rtl::TMemoryStream in = StreamOf(Stored(4, MakePackageDocument(name, bytes)));
    doc.LoadFromStream(in);
    return doc;
  }
  testsupport::TRecordingLauncher launcher;
};

TEST_F(OpenCopy, AnAgreedCopyLiesReadOnlyInAFreshPrivateFolder) {
  const TOleDocument doc = Package("年报.xls", "cells");
  testsupport::TScriptedDialogs dialogs;
  // Every opening asks again, so two openings need two queued answers.
  for (int i = 0; i < 2; ++i)
    dialogs.Then([](QDialog &box) { Press(box, QMessageBox::Yes); });
  ASSERT_TRUE(OpenDocumentCopy(doc));
  ASSERT_TRUE(OpenDocumentCopy(doc));
  ASSERT_EQ(launcher.opened.size(), 2u);
  EXPECT_TRUE(dialogs.texts.at(0).contains(gbk::ToQString("年报.xls")));
  const std::filesystem::path first(launcher.opened[0]), second(launcher.opened[1]);
  EXPECT_EQ(first.filename().string(), gbk::ToUtf8("年报.xls"));
  EXPECT_NE(first.parent_path(), second.parent_path()); // unpredictable, never reused
  EXPECT_EQ(testsupport::ReadFileBytes(first), "cells");
  struct stat folder {
  }, file{};
  // lstat does not follow links, so the modes belong to the folder and the file themselves. The
  // mask 0777 leaves out the file type bits that st_mode also holds.
  ASSERT_EQ(lstat(first.parent_path().c_str(), &folder), 0);
  ASSERT_EQ(lstat(first.c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0400u);
  EXPECT_EQ(folder.st_uid, geteuid());
}

TEST_F(OpenCopy, DecliningOpensNothing) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { Press(box, QMessageBox::No); });
  EXPECT_FALSE(OpenDocumentCopy(Package("a.txt", "x")));
  EXPECT_TRUE(launcher.opened.empty());
}

TEST_F(OpenCopy, ProgramsAreRefusedBeforeAnythingIsAskedOrWritten) {
  // The second case has a harmless extension and is caught by its first bytes; the third is plain
  // text and is caught by its extension. No answers are queued, as the exception has to come
  // before any question.
  for (const auto &[name, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"setup.exe", "MZ"},
                                                        {"readme.txt", "\x7F"
                                                                       "ELF\x02"},
                                                        {"start.desktop", "[Desktop Entry]"}}) {
    try {
      OpenDocumentCopy(Package(name, bytes));
      ADD_FAILURE() << name;
    } catch (const rtl::Exception &e) {
      EXPECT_NE(e.Message.find(name), std::string::npos);
    }
  }
  EXPECT_TRUE(launcher.opened.empty());
}

TEST_F(OpenCopy, ADesktopThatCannotOpenItSaysSo) {
  // The launcher still records the path before it returns false, so its destructor removes the
  // copy's folder here too.
  launcher.answer = false;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { Press(box, QMessageBox::Yes); });
  EXPECT_THROW(OpenDocumentCopy(Package("a.odt", "x")), rtl::Exception);
}

} // namespace
