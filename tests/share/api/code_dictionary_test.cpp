/*
 * Covers the code dictionary and the small files around it: the list of server groups, the options
 * file of a group and the steps that prepare options files for a package. The tests write exact
 * bytes into a temporary folder, run one operation and compare names, groups or the bytes written
 * back. A dictionary has to be opened on a folder first; it collects the names then, loads a group
 * when it is first asked for and keeps it until the next Open or Reset.
 */
#include "taskmodel/codes/code_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/crypto/md5.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/codes/code_group_options.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::vector<std::string> DictListStrings(const rtl::TStringList &list) {
  return std::vector<std::string>(list.begin(), list.end());
}

std::vector<std::string> CodeFolderNames(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no fixed order, so the names are sorted before lists
  // are compared.
  std::sort(names.begin(), names.end());
  return names;
}

// A _Resource folder: A in both forms, B segment form, a server list
// naming S, A again and names that would leave the folder.
struct CodeResourceFolder {
  // A.COD and A.NCD hold different codes, 01 and T, so a test can tell which one was loaded. S has
  // an options file but no code file.
  CodeResourceFolder() {
    std::filesystem::create_directories(dir.path() / "task" / "_Resource");
    WriteFileBytes(Native("A.COD"), testsupport::SegmentCodeFile({2}, {{"01", {"segment"}}}));
    WriteFileBytes(Native("A.NCD"), testsupport::TreeCodeFile({{"T", {"tree"}}, {"T1", {}, 1}}));
    WriteFileBytes(Native("b.COD"), testsupport::SegmentCodeFile({1}, {{"x", {"X"}}}));
    WriteFileBytes(Native("S.CO$"),
                   testsupport::CodeOptionsFile(testsupport::DefaultCodeCaptionLines(),
                                                {{"a", "1"}}, {"code.notshowtopcode=true"}));
    WriteFileBytes(Native("server.DCD"), testsupport::CodeGroupListFile(
                                             {"name=S;ver=2", "ver=3", "name=A", "name=..",
                                              "name=..\\..\\evil", "name=x/y", "name=C:boot"}));
  }
  // Native gives the path for the test's own file access, Folder the converted path that the
  // dictionary takes.
  std::string Native(const std::string &name) const {
    return (dir.path() / "task" / "_Resource" / name).string();
  }
  std::string Folder() const {
    return fs::FromNative((dir.path() / "task" / "_Resource").string());
  }
  testsupport::TempDir dir;
};

TEST(CodeDictionary, CollectsNamesFromCodeFilesAndSafeServerListEntries) {
  CodeResourceFolder res;
  TCodeDictionary dict;
  dict.Open(res.Folder());
  rtl::TStringList names;
  dict.GetNames(names);
  // A comes from A.COD, from A.NCD and from the server list, and repeats are kept. The order
  // ignores case, since by bytes S would stand before b. The entry without a name and the names
  // that are paths add nothing.
  EXPECT_EQ(DictListStrings(names), (std::vector<std::string>{"A", "A", "A", "b", "S"}));
  EXPECT_EQ(dict.Folder().back(), '\\');
}

TEST(CodeDictionary, FindsAndLoadsEachGroupOnceByName) {
  CodeResourceFolder res;
  TCodeDictionary dict;
  dict.Open(res.Folder());

  TCode *a = dict.FindCodeGroup("a", true); // case ignored
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsTreeForm()); // .NCD wins over .COD
  EXPECT_EQ(a->CodeAt(0), "T");
  // The same pointer shows that both spellings lead to one loaded group.
  EXPECT_EQ(dict.FindCodeGroup("A", true), a);
  EXPECT_TRUE(dict.IsTreeGroup("A"));
  EXPECT_TRUE(dict.IsTopCodeIn("A", "T"));
  EXPECT_FALSE(dict.IsTopCodeIn("A", "T1"));
  EXPECT_TRUE(dict.IsFlatGroup("B"));
  // A missing group counts as a tree group and raises nothing here, unlike FindCodeGroup below.
  EXPECT_TRUE(dict.IsTreeGroup("missing"));

  // Loaded once: a changed file is not read again until the next Open.
  WriteFileBytes(res.Native("b.COD"), testsupport::SegmentCodeFile({1}, {{"y", {"Y"}}}));
  EXPECT_EQ(dict.FindCodeGroup("B", true)->CodeAt(0), "x");
  dict.Open(res.Folder());
  EXPECT_EQ(dict.FindCodeGroup("B", true)->CodeAt(0), "y");

  // LookupCodeGroup reports a missing group by a null pointer, FindCodeGroup with true by an
  // exception that names it.
  EXPECT_EQ(dict.LookupCodeGroup("missing"), nullptr);
  try {
    dict.FindCodeGroup("行业", true);
    ADD_FAILURE() << "no exception";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string(CodeGroupMissingText) + "行业");
  }
}

TEST(CodeDictionary, ServerGroupsLoadEmptyWithTheirOptionsAndLeaveNoBuffer) {
  CodeResourceFolder res;
  // Taken before Open, so that a file left behind by opening or by loading S would show in the
  // comparison below.
  const auto before = CodeFolderNames(res.dir.path() / "task" / "_Resource");
  TCodeDictionary dict;
  dict.Open(res.Folder());
  TCode *s = dict.FindCodeGroup("s", true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->CodeCount(), 0);
  EXPECT_TRUE(s->HideTopCode);
  // The server list does contain these two names, but they lead out of the folder and are not
  // taken as groups.
  EXPECT_EQ(dict.LookupCodeGroup(".."), nullptr);
  EXPECT_EQ(dict.LookupCodeGroup("..\\..\\evil"), nullptr);
  EXPECT_EQ(CodeFolderNames(res.dir.path() / "task" / "_Resource"), before);
  // The folders above are compared as well, because a file for ..\..\evil would land there.
  EXPECT_EQ(CodeFolderNames(res.dir.path()), (std::vector<std::string>{"task"}));
  EXPECT_EQ(CodeFolderNames(res.dir.path() / "task"), (std::vector<std::string>{"_Resource"}));
}

TEST(CodeDictionary, AGroupThatFailsToLoadIsTriedAgain) {
  CodeResourceFolder res;
  // The first line has to hold the segment lengths, and x is no number.
  WriteFileBytes(res.Native("b.COD"), "x\r\n01\tA\r\n");
  TCodeDictionary dict;
  dict.Open(res.Folder());
  EXPECT_THROW(dict.FindCodeGroup("b", true), rtl::EConvertError);
  WriteFileBytes(res.Native("b.COD"), "2\r\n01\tA\r\n");
  // There is no Open in between: the failed load leaves nothing behind that would hide the
  // corrected file.
  EXPECT_EQ(dict.FindCodeGroup("b", true)->CodeAt(0), "01");
}

TEST(CodeDictionary, EvaluatorReachesLoadedAndLaterGroups) {
  CodeResourceFolder res;
  TCodeDictionary dict;
  dict.Open(res.Folder());
  TCode *a = dict.FindCodeGroup("A", true);
  EXPECT_FALSE(a->HasEvaluator());
  // Group A was loaded before this call and b is loaded after it, and both must end up with the
  // evaluator. The condition on b holds through the answer T; a group without an evaluator would
  // give false.
  dict.SetEvaluator([](const std::string &, const std::string &) { return std::string("T"); });
  EXPECT_TRUE(a->HasEvaluator());
  EXPECT_TRUE(dict.FindCodeGroup("b", true)->MatchesCondition("x", "R", false, "", "1"));
  dict.Reset();
  EXPECT_EQ(dict.GroupCount(), 0);
  // The dictionary is empty after Reset, so even index 0 is out of range.
  EXPECT_THROW(dict.GroupAt(0), rtl::Exception);
}

TEST(CodeGroupListFile, ReadsNamesAndWritesTheSameBytes) {
  testsupport::TempDir dir;
  // Four entries give two names: ver=3 has none, and a\b is refused as a group name. Both are
  // still written back, which keeps the bytes equal. The quotes make the semicolon part of the
  // name a;b.
  const std::string bytes =
      testsupport::CodeGroupListFile({"name=行业;ver=2", "ver=3", "name=\"a;b\"", "name=a\\b"});
  WriteFileBytes(dir.file("x.DCD"), bytes);
  TCodeGroupListFile list;
  list.LoadFromFile(fs::FromNative(dir.file("x.DCD")));
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"行业", "a;b"}));
  list.SaveToFile(fs::FromNative(dir.file("y.DCD")));
  EXPECT_EQ(ReadFileBytes(dir.file("y.DCD")), bytes);
  list.AddName("新");
  EXPECT_EQ(list.Names().back(), "新");
}

TEST(CodeOptionsFile, CaptionsLevelNamesAndHashRoundTrip) {
  testsupport::TempDir dir;
  std::vector<std::string> captions = testsupport::DefaultCodeCaptionLines();
  captions[2] = "名称";
  const std::string bytes = testsupport::CodeOptionsFile(
      captions, {{"code.levelName", "省,市,,,,,,,,"}, {"code.hash", "abc"}}, {"code.condition=x"});
  WriteFileBytes(dir.file("G.CO$"), bytes);
  TCodeOptionsFile file;
  file.LoadFromFile(fs::FromNative(dir.file("G.CO$")));
  EXPECT_EQ(file.Captions(), captions);
  EXPECT_EQ(file.LevelNames()[1], "市");
  EXPECT_EQ(file.Hash(), "abc");
  file.SaveToFile(fs::FromNative(dir.file("back.CO$")));
  EXPECT_EQ(ReadFileBytes(dir.file("back.CO$")), bytes);

  // Fewer than 12 lines: no captions; setting a parameter keeps the lines
  // as options after the default captions and line 13.
  file.SetText("code.notshowtopcode=true\r\n");
  EXPECT_FALSE(file.HasCaptions());
  EXPECT_EQ(file.Captions(), DefaultCodeCaptions());
  // Two names are given, and the stored parameter is filled up with empty ones.
  file.SetLevelNames({"一", "二"});
  // Twelve captions, the parameter line and one option make 14 lines, so index 13 is the option.
  EXPECT_EQ(file.Lines().Count(), 14);
  EXPECT_EQ(file.ParamText(), "code.levelName=一,二,,,,,,,,");
  EXPECT_EQ(file.Lines()[13], "code.notshowtopcode=true");
}

TEST(CodeOptionsFile, PackagePreparationStampsHashesAndConvertsTheLayout) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "res");
  std::filesystem::create_directories(dir.path() / "pkg");
  const std::string cod = testsupport::SegmentCodeFile({2}, {{"01", {"A"}}});
  WriteFileBytes(dir.path() / "res" / "G.COD", cod);
  WriteFileBytes(dir.path() / "res" / "H.COD", cod);
  WriteFileBytes(dir.path() / "res" / "G.CO$",
                 testsupport::CodeOptionsFile(testsupport::DefaultCodeCaptionLines(),
                                              {{"code.levelName", "省"}}, {"code.topcode=01"}));
  const std::string res = fs::FromNative((dir.path() / "res").string());
  // The hash is the MD5 of the code file's text in hex, added behind the parameters already there.
  // G and H hold the same text, so they share one hash.
  StampCodeGroupHashes(res);
  const std::string hash = common::DigestToHex(common::Md5OfText(cod));
  EXPECT_EQ(ReadFileBytes(dir.path() / "res" / "G.CO$"),
            testsupport::CodeOptionsFile(testsupport::DefaultCodeCaptionLines(),
                                         {{"code.levelName", "省"}, {"code.hash", hash}},
                                         {"code.topcode=01"}));
  // A missing options file starts from the default captions.
  EXPECT_EQ(
      ReadFileBytes(dir.path() / "res" / "H.CO$"),
      testsupport::CodeOptionsFile(testsupport::DefaultCodeCaptionLines(), {{"code.hash", hash}}));

  // H keeps its code file but has no options file any more, so its package copy has to come from
  // the default captions.
  std::filesystem::remove(dir.path() / "res" / "H.CO$");
  ConvertCodeOptionsForPackage(res, fs::FromNative((dir.path() / "pkg").string()));
  std::string expected;
  const auto defaults = testsupport::DefaultCodeCaptionLines();
  // In the package layout each caption has its own line, numbered from 0. The parameters follow
  // one per line, and the options come last.
  for (int i = 0; i < 12; ++i)
    expected +=
        "code.caption" + std::to_string(i) + "=" + defaults[static_cast<std::size_t>(i)] + "\r\n";
  expected += "code.levelName=省\r\ncode.hash=" + hash + "\r\ncode.topcode=01\r\n";
  EXPECT_EQ(ReadFileBytes(dir.path() / "pkg" / "G.CO$"), expected);
  // Twelve lines or fewer are written unchanged.
  EXPECT_EQ(ReadFileBytes(dir.path() / "pkg" / "H.CO$"),
            testsupport::CodeOptionsFile(defaults, {}));
}

} // namespace
} // namespace taskmodel
