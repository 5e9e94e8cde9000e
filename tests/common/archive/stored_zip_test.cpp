// The ZIP package as python's zipfile reads it: names, contents, methods,
// checksums and the fixed entry date.
#include "common/archive/stored_zip.h"

#include <gtest/gtest.h>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(StoredZip, PythonReadsEveryEntryBackWithItsChecksum) {
  common::TStoredZip zip;
  zip.Add("[Content_Types].xml", "<Types/>");
  // The explicit length of 4 keeps the bytes after the embedded NUL, which a plain C string would
  // drop. The script's hex column shows all four as 610062ff.
  zip.Add("word/document.xml", std::string("a\0b\xFF", 4));
  zip.Add("empty", "");
  // The 100000 letters plus "end" give the expected length 100003, and the last eight bytes are
  // five a's and "end", hence 6161616161656e64.
  zip.AddDeflated("deflated", std::string(100000, 'a') + "end");
  zip.AddDeflated("nothing", "");
  testsupport::TempDir dir;
  const std::string path = dir.file("package.zip");
  testsupport::WriteFileBytes(path, zip.Finish());
  const std::string script = dir.file("read.py");
  // testzip() reads every entry and returns the first name whose CRC fails, so the leading "None"
  // line is the checksum test. Compress type 0 is stored, 8 deflated.
  testsupport::WriteFileBytes(script, "import sys, zipfile\n"
                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                      "print(z.testzip())\n"
                                      "for i in z.infolist():\n"
                                      "    print(i.filename, i.compress_type, i.date_time,\n"
                                      "          z.read(i)[-8:].hex(), len(z.read(i)))\n");
  EXPECT_EQ(testsupport::RunCommandOutput(testsupport::PythonPath() + " " + script + " " + path),
            "None\n"
            "[Content_Types].xml 0 (1980, 1, 1, 0, 0, 0) 3c54797065732f3e 8\n"
            "word/document.xml 0 (1980, 1, 1, 0, 0, 0) 610062ff 4\n"
            "empty 0 (1980, 1, 1, 0, 0, 0)  0\n"
            "deflated 8 (1980, 1, 1, 0, 0, 0) 6161616161656e64 100003\n"
            "nothing 8 (1980, 1, 1, 0, 0, 0)  0\n");
}

} // namespace
