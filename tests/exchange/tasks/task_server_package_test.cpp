/*
 * Builds the server package of a sample task, takes it apart with a small reader and checks its
 * header and entries; a second test asks the package factory which reports it accepts. The reader
 * follows the layout strictly in order: an uncompressed mark, then one compressed stream with the
 * header, a text that is skipped, and the entries. Its helpers share the position in that stream,
 * so each piece has to be consumed exactly. One entry is itself a send package, which is read back
 * with the functions for that format.
 */
#include "exchange/tasks/task_server_package.h"

#include <gtest/gtest.h>

#include <map>

#include "common/archive/zlib_stream.h"
#include "common/text/name_value_text.h"
#include "exchange/tasks/task_send_package.h"
#include "platform/fs/path.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/temp_dir.h"

namespace {

std::string ServerSysPath(const std::filesystem::path &path) {
  return fs::FromNative(path.string());
}

// A package of the older layout read back: header and entries by name.
struct ServerPackageRead {
  std::string header;
  // Keyed by the name as stored, with its leading backslash. Folder entries are in it too.
  std::map<std::string, std::string> files;
};

// Reads byte by byte so that nothing behind the terminator is consumed, as an entry's content
// follows directly. The end of the stream also ends the text, so an empty result can mean either.
std::string ReadZeroText(rtl::TStream &stream) {
  std::string text;
  char c = 0;
  while (stream.Read(&c, 1) == 1 && c != '\0')
    text += c;
  return text;
}

ServerPackageRead ReadServerPackage(const std::filesystem::path &path) {
  const std::string bytes = testsupport::ReadFileBytes(path);
  EXPECT_EQ(bytes.substr(0, 38), "{EB71174D-FD89-468E-B932-42A8286CC745}");
  // Holds only the part behind the 38 characters of the mark, and is declared before unzip because
  // that reads from it.
  rtl::TMemoryStream source;
  source.Write(bytes.data() + 38, static_cast<std::int64_t>(bytes.size() - 38));
  // Writing left the position at the end.
  source.SetPosition(0);
  common::TDecompressionStream unzip(source);
  ServerPackageRead read;
  read.header = ReadZeroText(unzip);
  ReadZeroText(unzip); // size and count
  // An empty description ends the list; a stream that stops early gives one as well, so the loop
  // cannot run on.
  for (std::string entry = ReadZeroText(unzip); !entry.empty(); entry = ReadZeroText(unzip)) {
    const std::string name = common::FetchParamValue(entry, "fn");
    const int size = rtl::StrToIntDef(common::FetchParamValue(entry, "sz"), 0);
    std::string content(static_cast<std::size_t>(size), '\0');
    // No content is read for a folder, whatever its size says. One byte too many or too few here
    // would shift all the entries that follow.
    if (common::FetchParamValue(entry, "dir") != "true" && size > 0) {
      EXPECT_EQ(unzip.Read(content.data(), size), size);
    }
    read.files[name] = content;
  }
  return read;
}

std::string HeaderValue(const std::string &header, const char *name) {
  std::string value;
  common::GetTextValueSeps(header, name, value, "");
  return value;
}

TEST(ServerTaskPackage, CarriesTheTextDefinitionsResourcesAndANestedSendPackage) {
  testsupport::TempDir dir;
  samples::builder::BuiltTask demo = samples::builder::DemoTask();
  demo.caption = "演示 任务";
  const std::filesystem::path folder = samples::builder::BuildTask(dir.path() / "src", demo);
  samples::builder::RegisterOwnUnit(folder, demo.units.front());
  testsupport::WriteFileBytes(folder / "_Resource" / "big.dbf", "dbf");
  testsupport::WriteFileBytes(folder / "_script" / "a" / "run.txt", "run");
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  task.OpenFolder(ServerSysPath(folder), true);

  const std::filesystem::path file = dir.path() / "Demo.WSK";
  EXPECT_EQ(exchange::tasks::BuildTaskPackageFile(task, nullptr, ServerSysPath(file)),
            ServerSysPath(file));
  const ServerPackageRead read = ReadServerPackage(file);
  EXPECT_EQ(HeaderValue(read.header, "id"), exchange::tasks::ServerTaskPackageId);
  EXPECT_EQ(HeaderValue(read.header, "guid"), task.RegInfo.Guid);
  // Unlike the send package, whose majorVersion is RegInfo.MainVersion, this one carries the hash
  // of the report structure.
  EXPECT_EQ(HeaderValue(read.header, "majorVersion"), task.Reports().StructureHash());
  // The space in the caption is written as a backslash followed by "u20".
  EXPECT_EQ(HeaderValue(read.header, "caption"), "演示\\u20任务");

  EXPECT_TRUE(read.files.count("\\Task.TSK"));
  for (int i = 0; i < task.DataReports.Count(); ++i)
    EXPECT_TRUE(read.files.count("\\_Reports\\" + task.DataReports.Name(i) + ".WPF"))
        << task.DataReports.Name(i);
  // The send package leaves this kind of file out; the server package carries it.
  EXPECT_EQ(read.files.at("\\_Resource\\big.dbf"), "dbf");
  EXPECT_EQ(read.files.at("\\_script\\a\\run.txt"), "run");
  EXPECT_FALSE(read.files.count("\\task.ini"));
  EXPECT_NE(read.files.at("\\Task.TSK").find("_Reports\\"), std::string::npos);

  // The nested send package is a whole one of the same task.
  rtl::TMemoryStream nested;
  // at() throws if the entry is missing, which ends the test here.
  const std::string &qsk = read.files.at("\\_Resource\\QRP.QSK");
  nested.Write(qsk.data(), static_cast<std::int64_t>(qsk.size()));
  nested.SetPosition(0);
  EXPECT_EQ(exchange::tasks::ReadTaskSendPackageHeader(nested).guid, task.RegInfo.Guid);
}

// Only the kind and the temporary mark vary; the other answers are fixed and the actions do
// nothing.
class ServerPackageFakeReport : public taskmodel::TTaskReport {
public:
  ServerPackageFakeReport(int kind, bool temporary) : kind_(kind), temporary_(temporary) {}
  std::string Name() const override { return "R"; }
  int Kind() const override { return kind_; }
  bool IsChanged() const override { return false; }
  void SetChanged(bool) override {}
  bool IsTemporary() const override { return temporary_; }
  void SaveToFile(const std::string &) override {}
  void OpenTable(const std::string &) override {}
  void CloseTable() override {}

private:
  int kind_;
  bool temporary_;
};

TEST(ServerTaskPackage, ContentFlagsChooseReportsByKindAndNeverRunTimeOnes) {
  taskmodel::TTask task;
  exchange::tasks::TTaskPackageFactory factory(task);
  // The flags are bits: 1 takes kinds 0 and 1, 2 takes kinds 2 and 6. In 9 = 8 + 1 the extra bit
  // does not stop kind 1, while a temporary report is refused even with 7 = 4 + 2 + 1.
  struct Case {
    std::uint8_t flags;
    int kind;
    bool temporary, packed;
  } const cases[] = {{1, 0, false, true},  {1, 1, false, true}, {1, 2, false, false},
                     {2, 1, false, false}, {2, 2, false, true}, {2, 6, false, true},
                     {7, 7, false, false}, {7, 0, true, false}, {5, 3, false, false},
                     {9, 1, false, true}};
  for (const Case &c : cases) {
    // One factory serves all cases, so AcceptReport has to look at the flags on each call.
    factory.ContentFlags = c.flags;
    EXPECT_EQ(factory.AcceptReport(ServerPackageFakeReport(c.kind, c.temporary)), c.packed)
        << int(c.flags) << " " << c.kind << " " << c.temporary;
  }
}

} // namespace
