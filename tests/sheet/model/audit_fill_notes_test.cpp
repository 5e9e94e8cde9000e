/*
 * Checks how filling instructions kept on report cells are collected and exported as plain text or
 * as a Word document. The export tests collect from the same two reports; the text file is
 * compared byte for byte, while the document is read back by a Python script that needs the
 * python-docx module. The file name rule is tried on its own and then with the text writer, which
 * must create exactly the file it is told to.
 */
#include "sheet/model/audits/report_fill_notes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gbk/codec.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace sheettest;

// R1 has instructions on B2 (two lines with blanks around and inside) and
// D3; R2 has none and still gets its heading.
struct NotesFixture {
  SheetReport first;
  SheetReport second;
  NotesFixture() {
    first.report.Alias = "表一";
    second.report.Name = "R2";
    second.report.Alias = "表二";
    TDataCell &b2 = *first["B2"]->DataCell();
    b2.DetailName = "营业收入";
    // The exports treat blanks differently: the text file drops them all and gives 按账面填列含税, while
    // the document trims the ends but keeps the inner one and gives 按账面 填列含税. Both join the two
    // lines without a break.
    b2.EditExtras().Note.Add("  按账面 填列");
    b2.EditExtras().Note.Add("含税 ");
    TDataCell &d3 = *first["D3"]->DataCell();
    d3.DetailName = "税额";
    d3.EditExtras().Note.Add("a b");
    first["C2"]->DataCell()->EditExtras().Note.Add("   "); // blank only: not exported
  }
  std::vector<sheet::model::TReportFillNotes> Notes() {
    return sheet::model::CollectFillNotes({&first.report, &second.report});
  }
};

TEST(AuditFillNotes, TextListsEveryReportAndItsCellsInGridOrder) {
  NotesFixture fixture;
  testsupport::TempDir dir;
  const std::string path = dir.file("notes.txt");
  sheet::model::WriteNotesText(path, fixture.Notes(), nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(path),
            std::string("R1\r\nB2\t按账面填列含税\r\nD3\tab\r\nR2\r\n"));
}

TEST(AuditFillNotes, DocumentReadsBackWithHeadingsTitlesAndInstructions) {
  NotesFixture fixture;
  testsupport::TempDir dir;
  const std::string path = dir.file("notes.docx");
  sheet::model::WriteNotesWord(path, fixture.Notes(), nullptr);
  const std::string script = dir.file("read.py");
  // Text alone would not show which paragraphs are headings, so the script puts a star before each
  // one that has a bold run.
  testsupport::WriteFileBytes(script, "import sys, docx\n"
                                      "d = docx.Document(sys.argv[1])\n"
                                      "for p in d.paragraphs:\n"
                                      "    b = any(r.bold for r in p.runs)\n"
                                      "    print(('*' if b else '') + p.text)\n");
  const std::string output =
      testsupport::RunCommandOutput(testsupport::PythonPath() + " " + script + " " + path);
  const std::string expected = gbk::ToUtf8("*(1) 、表一 R1\n"
                                           "\n"
                                           "1. 营业收入 B2\n"
                                           "按账面 填列含税\n"
                                           "\n"
                                           "2. 税额 D3\n"
                                           "a b\n"
                                           "\n"
                                           "*(2) 、表二 R2\n"
                                           "\n");
  EXPECT_EQ(output, expected);
}

TEST(AuditFillNotes, ChosenNameKeepsItsCaseAndGetsOnlyAMissingExtension) {
  // An extension is matched without regard to case, so Notes.TXT stays; the dot in the folder
  // Tax.Office does not count, and .bak is not .txt, so that name gets .txt after it.
  struct Case {
    const char *chosen, *extension, *expected;
  } cases[] = {
      {"/home/Tax/Notes.TXT", ".txt", "/home/Tax/Notes.TXT"},
      {"/home/Tax/Notes", ".txt", "/home/Tax/Notes.txt"},
      {"/home/Tax.Office/Notes", ".docx", "/home/Tax.Office/Notes.docx"},
      {"/home/Tax/Notes.txt.bak", ".txt", "/home/Tax/Notes.txt.bak.txt"},
      {"/home/Tax/Notes.DOCX", ".docx", "/home/Tax/Notes.DOCX"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sheet::model::FillNotesFileName(c.chosen, c.extension), c.expected) << c.chosen;

  // Written where chosen, in a folder whose name has capitals.
  NotesFixture fixture;
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.path() / "Upper");
  const std::string path = sheet::model::FillNotesFileName(dir.file("Upper/Notes"), ".TXT");
  sheet::model::WriteNotesText(path, fixture.Notes(), nullptr);
  // The .TXT passed in is added as written. Where file names are case-sensitive, a writer that
  // lowered the path would fail here.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Upper" / "Notes.TXT"));
}

} // namespace
