/*
 * Each test writes a small source tree to disk, runs one form of CheckTree over it and compares
 * the reported lines with exact expected texts. FakeTree holds a tree that breaks no rule and lays
 * a case's file changes over it, so a case states only what differs. Its Check and CheckLayers
 * methods choose which project rows (topic orders, forbidden calls or engine layers) stand in for
 * the real ones. Tables of cases drive most tests: a fresh tree is built for each case, and no
 * files carry over from one to the next. Changing the wording of a message in the checker means
 * changing the matching text here.
 */
#include "tests/layering/layering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Files = std::map<std::string, std::string>;
// A change with this text leaves the file out of the tree.
constexpr const char *kNoFile = "<no file>";

// A made-up tree: platform/rtl, then base with its own sub-library
// base/widgets, then upper; a made-up Qt with one Core and one Widgets
// header.
struct FakeTree {
  // Root of the tree given to CheckTree. The made-up Qt lies inside it under qt/, but the tree's
  // SYS_SOURCE_FOLDERS does not list that folder.
  testsupport::TempDir dir;

  // All files are written here, so the object can be checked as soon as it exists. In
  // FakeTree(x).Check() the temporary lives to the end of the full expression, so the directory
  // object outlives the check.
  explicit FakeTree(const Files &changes) {
    Files files = {
        {"CMakeLists.txt", "set(SYS_SOURCE_FOLDERS\n  platform/rtl # run-time basics\n"
                           "  base base/widgets upper)\n"},
        {"platform/rtl/CMakeLists.txt", "sys_library(rtl SOURCES ${sources})\n"},
        {"platform/rtl/text.h", "#pragma once\n"},
        {"base/CMakeLists.txt",
         "sys_library(base NO_WIDGETS SOURCES ${sources} LIBS rtl Qt6::Core)\n"},
        {"base/a.h", "#pragma once\n#include \"platform/rtl/text.h\"\nclass QPainter;\n"},
        {"base/a.cpp", "#include \"base/a.h\"\n#include <QString>\n#include <vector>\n"},
        {"base/widgets/CMakeLists.txt",
         "sys_library(base_widgets SOURCES ${sources} LIBS base Qt6::Widgets)\n"},
        {"base/widgets/w.cpp",
         "#include \"base/a.h\"\n#include <QComboBox>\nnamespace base::widgets {}\n"},
        {"upper/CMakeLists.txt",
         "file(GLOB sources *.cpp)\n"
         "list(FILTER sources EXCLUDE REGEX \"_(main|form)\\\\.cpp$\")\n"
         "sys_library(upper SOURCES ${sources}\n    LIBS base rtl)\n"
         "sys_program(Upper QT SOURCES upper_main.cpp upper_form.cpp LIBS upper)\n"},
        {"upper/core.cpp",
         "#include \"base/a.h\"\n// namespace base {\nnamespace base {\nclass A;\n"
         "template <class T> struct B;\nnamespace inner { enum class C : int; }\n}\n"
         "namespace upper {\nconst char *s = \"namespace base {\";\nnamespace detail {}\n}\n"
         "namespace upper::io {}\nnamespace {\nchar c = '{';\n}\n"
         "namespace std {\ntemplate <> struct hash<upper::A> {};\n}\n"},
        {"upper/upper_form.cpp", "#include \"upper/upper_form.h\"\n"},
        {"upper/upper_form.h", "#include \"base/widgets/w.h\"\n#include <QWidget>\n"},
        {"qt/QtCore/QString", ""},
        {"qt/QtGui/QFont", ""},
        {"qt/QtWidgets/QComboBox", ""},
        {"qt/QtWidgets/QWidget", ""},
    };
    // A change replaces the whole text of a file or adds a new one; nothing is merged line by
    // line. A case must therefore repeat each include it still needs: giving base/a.cpp only its
    // base/a.h line drops QString, which is how the unused Qt6::Core case comes about.
    for (const auto &[path, text] : changes)
      files[path] = text;
    // The marker is looked for after merging, so it can take away a default file. An empty text is
    // different: it still writes an empty file, as the Qt headers do.
    for (const auto &[path, text] : files)
      if (text != kNoFile)
        testsupport::WriteFileBytes(dir.path() / path, text);
  }

  // The tree's own topic orders and forbidden calls name folders a made-up
  // tree lacks.
  std::vector<std::string> Check() const { return Check(std::vector<layering::TopicOrder>{}); }
  // A bare {} would fit this overload and the one for forbidden calls equally well, so the form
  // without arguments has to name its element type.
  std::vector<std::string> Check(const std::vector<layering::TopicOrder> &topics) const {
    // The Qt folder is passed in each of these calls, because an empty path would switch the Qt
    // rules off and the cases about modules and widgets would find nothing.
    return layering::CheckTree(dir.path(), dir.path() / "qt", topics);
  }
  std::vector<std::string> Check(const std::vector<layering::ForbiddenCall> &forbidden) const {
    return layering::CheckTree(dir.path(), dir.path() / "qt", forbidden);
  }
  // Runs the engine and folder order rules with the given rows; no topic order or forbidden call
  // takes part.
  std::vector<std::string> CheckLayers(const layering::EngineLayers &layers) const {
    return layering::CheckTree(dir.path(), dir.path() / "qt", layers);
  }
};

// The whole result must be empty, which gives the tables below their footing: a line that appears
// after a change comes from that change. The second tree puts a Qt macro and a Q_GUI_EXPORT
// declaration at file scope, which must pass, while a plain function there is reported in the next
// test.
TEST(Layering, ACleanTreePasses) {
  EXPECT_EQ(FakeTree(Files{}).Check(), std::vector<std::string>{});
  // Qt's declarations stand outside every namespace.
  EXPECT_EQ(
      FakeTree(Files{{"upper/plugin.h",
                      "#pragma once\nnamespace upper {\nclass I {};\n}\n"
                      "Q_DECLARE_INTERFACE(upper::I, \"upper.I/1\")\n"
                      "Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *c);\n"}})
          .Check(),
      std::vector<std::string>{});
}

TEST(Layering, EachBrokenRuleIsNamed) {
  // what is printed only when the case fails; problem is the complete line, compared character by
  // character.
  struct Case {
    const char *what;
    Files changes;
    std::string problem;
  };
  // Some cases need extra changes so that the intended rule is the one that speaks. For widgets
  // reached through base_widgets, upper/core.cpp includes base/widgets/w.h so that the link counts
  // as used. The NO_WIDGETS variant also includes QFont and links Qt6::Gui: upper then does need
  // Qt Gui, the rule for libraries without Qt headers no longer applies, and only the mark can
  // catch the link. The runtime/ and exchange/ files lie in folders the build order does not list,
  // yet their includes must be reported.
  const std::vector<Case> cases = {
      {"upward include",
       {{"base/a.cpp", "#include \"upper/core.h\"\n"}},
       "base/a.cpp: includes upper/core.h (upper is built after base)"},
      {"a folder includes its own listed sub-folder, built after it",
       {{"base/a.h", "#include \"base/widgets/w.h\"\n"}},
       "base/a.h: includes base/widgets/w.h (base/widgets is built after base)"},
      {"platform folders keep their order too",
       {{"platform/rtl/text.h", "#  include <base/a.h>\n"}},
       "platform/rtl/text.h: includes base/a.h (base is built after platform/rtl)"},
      {"a linked library that is not used",
       {{"upper/core.cpp", "#include <vector>\n"}},
       "upper: links base but includes none of its headers"},
      {"a linked library built later",
       {{"base/CMakeLists.txt", "sys_library(base SOURCES ${sources} LIBS rtl upper Qt6::Core)\n"}},
       "base: links upper, which is not built before it"},
      {"a folder's library links one its folder makes after it",
       {{"upper/CMakeLists.txt", "sys_library(upper SOURCES ${sources} LIBS base upper_more)\n"
                                 "sys_library(upper_more SOURCES ${sources} LIBS base)\n"}},
       "upper: links upper_more, which is not built before it"},
      {"a linked Qt module that is not used",
       {{"base/a.cpp", "#include \"base/a.h\"\n"}},
       "base: links Qt6::Core but includes none of its headers"},
      {"GUI reached through a library that uses it",
       {{"upper/core.cpp", "#include \"base/widgets/w.h\"\n"},
        {"upper/CMakeLists.txt", "list(FILTER sources EXCLUDE REGEX \"_form\\\\.cpp$\")\n"
                                 "sys_library(upper SOURCES ${sources} LIBS base_widgets)\n"}},
       "upper: needs no Qt Gui or Widgets but links them through base_widgets -> Qt6::Widgets"},
      {"the form's Qt headers do not count for the core",
       {{"upper/CMakeLists.txt", "list(FILTER sources EXCLUDE REGEX \"_form\\\\.cpp$\")\n"
                                 "sys_library(upper SOURCES ${sources} LIBS base Qt6::Widgets)\n"}},
       "upper: links Qt6::Widgets but includes none of its headers"},
      {"a library kept free of widgets includes one",
       {{"base/a.cpp",
         "#include \"base/a.h\"\n#include <QString>\n#include <QtWidgets/QComboBox>\n"}},
       "base: is NO_WIDGETS but base/a.cpp includes QtWidgets/QComboBox"},
      {"a library kept free of widgets reaches them through a library it links",
       {{"upper/core.cpp", "#include \"base/widgets/w.h\"\n#include <QFont>\n"},
        {"upper/CMakeLists.txt",
         "list(FILTER sources EXCLUDE REGEX \"_form\\\\.cpp$\")\n"
         "sys_library(upper NO_WIDGETS SOURCES ${sources} LIBS base_widgets Qt6::Gui)\n"}},
       "upper: is NO_WIDGETS but links Qt Widgets through base_widgets -> Qt6::Widgets"},
      {"a source folder includes a test helper",
       {{"tests/support/builder.h", "#pragma once\n"},
        {"upper/core.cpp", "#include \"base/a.h\"\n#include \"tests/support/builder.h\"\n"}},
       "upper/core.cpp: includes tests/support/builder.h, which is in no source folder"},
      {"a folder builds sources of the tests",
       {{"upper/CMakeLists.txt", "add_library(b STATIC ${PROJECT_SOURCE_DIR}/tests/support/b.cpp)\n"
                                 "sys_library(upper SOURCES ${sources} LIBS base)\n"}},
       "upper/CMakeLists.txt: builds tests/support/b.cpp, which lies outside upper"},
      {"code opens another library's namespace",
       {{"upper/core.cpp", "#include \"base/a.h\"\nnamespace base {\nint Twice(int x);\n}\n"}},
       "upper/core.cpp: opens namespace base, not upper"},
      {"a library's code outside every namespace",
       {{"upper/core.cpp", "#include \"base/a.h\"\nnamespace upper {}\nint Twice(int x) {\n"
                           "  return 2 * x;\n}\n"}},
       "upper/core.cpp: has code outside namespace upper"},
      {"a sub-folder's namespace is nested, platform/ left out",
       {{"base/widgets/w.cpp",
         "#include \"base/a.h\"\n#include <QComboBox>\nnamespace widgets {}\n"}},
       "base/widgets/w.cpp: opens namespace widgets, not base::widgets"},
      {"platform/ is left out of the name",
       {{"platform/rtl/text.h", "#pragma once\nnamespace platform::rtl {}\n"}},
       "platform/rtl/text.h: opens namespace platform::rtl, not rtl"},
      {"a command module includes the main window past the door",
       {{"runtime/window/main_form.h", "#pragma once\n"},
        {"runtime/commands/print_commands.cpp", "#include \"runtime/window/main_form.h\"\n"}},
       "runtime/commands/print_commands.cpp: includes runtime/window/main_form.h (command "
       "modules install through runtime/commands/command_registry.h)"},
      {"an exchange command file includes the main window past the door",
       {{"exchange/forms/send_commands.h", "#  include \"runtime/window/main_form.h\"\n"}},
       "exchange/forms/send_commands.h: includes runtime/window/main_form.h (command "
       "modules install through runtime/commands/command_registry.h)"},
      {"a program links a library built after it",
       {{"base/CMakeLists.txt", "sys_library(base SOURCES ${sources} LIBS rtl Qt6::Core)\n"
                                "sys_program(Base SOURCES base_main.cpp LIBS upper)\n"}},
       "Base: links upper, which is not built before it"},
  };
  for (const Case &c : cases) {
    // Kept in a variable because begin, end and the failure text must all refer to the same
    // vector.
    const auto problems = FakeTree(c.changes).Check();
    // Only the expected line has to be present, since one change may break several rules. The
    // upward include, for example, replaces all of base/a.cpp, so base also loses its use of
    // Qt6::Core. EXPECT rather than ASSERT lets the remaining cases run after a failure.
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end())
        << c.what << "; got:\n"
        << testing::PrintToString(problems);
  }
}

// Inside upper the topic low comes before high; upper's own files lie in
// topics, and high includes low.
TEST(Layering, TopicsIncludeTheirOwnAndEarlierTopicsOnly) {
  // The default files directly in upper are removed because they would lie in no topic and be
  // reported. The include of base/a.h moves to upper/high/y.cpp along with the code.
  const Files topics = {
      {"upper/core.cpp", kNoFile},
      {"upper/upper_form.cpp", kNoFile},
      {"upper/upper_form.h", kNoFile},
      {"upper/low/x.h", "#pragma once\n"},
      {"upper/low/x.cpp", "#include \"upper/low/x.h\"\nnamespace upper {}\n"},
      {"upper/high/y.h", "#pragma once\n#include \"upper/low/x.h\"\n"},
      {"upper/high/y.cpp",
       "#include \"upper/high/y.h\"\n#include \"base/a.h\"\nnamespace upper {}\n"},
  };
  // Keeps the lines about topics and drops what other rules say about the rearranged tree. This
  // works because each topic message expected below contains the word topic; a new message without
  // it would be filtered out unseen.
  const auto topicProblems = [](const std::vector<std::string> &all) {
    std::vector<std::string> found;
    for (const std::string &p : all)
      if (p.find("topic") != std::string::npos)
        found.push_back(p);
    return found;
  };
  // The folder, its topics from earliest to latest, and the upward includes that are tolerated,
  // here none. high/y.h including low/x.h runs from the second topic to the first, which is
  // allowed.
  const layering::TopicOrder order{"upper", {"low", "high"}, {}};
  EXPECT_EQ(topicProblems(FakeTree(topics).Check({order})), std::vector<std::string>{});

  struct Case {
    const char *what;
    Files changes;
    // Each case brings its own order, because in some of them the files are fine and the order is
    // what does not fit.
    layering::TopicOrder order;
    std::string problem;
  };
  // low is the first topic and high the second, so x.cpp including y.h points to a later topic.
  Files upward = topics;
  upward["upper/low/x.cpp"] = "#include \"upper/low/x.h\"\n#include \"upper/high/y.h\"\n";
  Files outside = topics;
  outside["upper/loose.cpp"] = "namespace upper {}\n";
  // Tolerates exactly one pair of including file and included header. It serves both ways: on the
  // unchanged topics the pair is stale and must be reported, while on the upward tree it must
  // silence the report.
  const layering::TopicOrder owed{
      "upper", {"low", "high"}, {{"upper/low/x.cpp", "upper/high/y.h"}}};
  // With only low named, the files under upper/high/ belong to no topic, so the same tree that
  // passed above now fails.
  const std::vector<Case> cases = {
      {"an include of a later topic", upward, order,
       "upper/low/x.cpp: includes upper/high/y.h (topic high comes after low in upper)"},
      {"a source outside every topic", outside, order,
       "upper/loose.cpp: lies in no topic of upper (tests/layering/topic_order.cpp)"},
      {"a topic the order does not name",
       topics,
       {"upper", {"low"}, {}},
       "upper/high/y.cpp: lies in no topic of upper (tests/layering/topic_order.cpp)"},
      {"a listed upward include that is gone", topics, owed,
       "upper: upper/low/x.cpp no longer includes upper/high/y.h upward; drop it from the "
       "topic order"},
      {"an order for a folder that is not built",
       topics,
       {"elsewhere", {"low"}, {}},
       "the topic order names elsewhere, which is not a source folder"},
  };
  for (const Case &c : cases) {
    // The braces make a list of one order, so no other folder's topics are checked.
    const auto problems = FakeTree(c.changes).Check({c.order});
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end())
        << c.what << "; got:\n"
        << testing::PrintToString(problems);
  }
  // A listed upward include is let through.
  EXPECT_EQ(topicProblems(FakeTree(upward).Check({owed})), std::vector<std::string>{});
}

// upper makes its engine and, after it, its forms/ library; base is an
// engine and base/widgets must follow it.
TEST(Layering, EnginesStayFreeOfWidgetsAndBelowTheirForms) {
  const Files split = {
      {"upper/CMakeLists.txt",
       "file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)\n"
       "sys_library(upper NO_WIDGETS SOURCES ${sources} LIBS base rtl)\n"
       "file(GLOB form_sources ${CMAKE_CURRENT_SOURCE_DIR}/forms/*.cpp)\n"
       "sys_library(upperforms QT SOURCES ${form_sources} LIBS upper base_widgets base)\n"},
      {"upper/core.cpp", "#include \"base/a.h\"\nnamespace upper {}\n"},
      {"upper/core.h", "#pragma once\n"},
      {"upper/upper_form.cpp", kNoFile},
      {"upper/upper_form.h", kNoFile},
      {"upper/forms/f.h", "#pragma once\n#include \"upper/core.h\"\n#include <QWidget>\n"},
      {"upper/forms/f.cpp", "#include \"upper/forms/f.h\"\n#include \"base/widgets/w.h\"\n"
                            "namespace upper {}\n"},
  };
  // First the folders whose library must be marked NO_WIDGETS, then rows of folders that must be
  // built in the order written. The row matches the default list, where base comes before
  // base/widgets and that before upper.
  const layering::EngineLayers layers{{"base", "upper"}, {{"base", "base/widgets", "upper"}}};
  // The forms' widgets are not the engine's: each library takes its globs.
  EXPECT_EQ(FakeTree(split).CheckLayers(layers), std::vector<std::string>{});

  struct Case {
    const char *what;
    Files changes;
    layering::EngineLayers layers;
    std::string problem;
  };
  // Both files lie in upper, so the order of folders has nothing against this include; only the
  // order in which upper makes its two libraries does.
  Files upward = split;
  upward["upper/core.cpp"] = "#include \"base/a.h\"\n#include \"upper/forms/f.h\"\n";
  // Leaves out the mark and the forms library as well, so upper makes a single library here.
  Files unmarked = split;
  unmarked["upper/CMakeLists.txt"] =
      "file(GLOB sources *.cpp)\nsys_library(upper SOURCES ${sources} LIBS base rtl)\n";
  // The last two cases name no engines, which leaves only the row to be judged. The row upper,
  // base asks for upper first, but the tree builds base first; base/model is in no list at all and
  // gets a message of its own.
  const std::vector<Case> cases = {
      {"an engine includes its forms", upward, layers,
       "upper/core.cpp: includes upper/forms/f.h of upperforms, which upper makes after upper"},
      {"an engine not marked free of widgets", unmarked, layers,
       "upper: the engine of upper is not marked NO_WIDGETS (tests/layering/engine_layers.cpp)"},
      {"a row's folder built out of order",
       split,
       {{}, {{"upper", "base"}}},
       "CMakeLists.txt: base is built before upper (tests/layering/engine_layers.cpp)"},
      {"a row's folder not listed yet",
       split,
       {{}, {{"base", "base/model", "upper"}}},
       "CMakeLists.txt: base/model is missing from SYS_SOURCE_FOLDERS "
       "(tests/layering/engine_layers.cpp)"},
  };
  for (const Case &c : cases) {
    const auto problems = FakeTree(c.changes).CheckLayers(c.layers);
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end())
        << c.what << "; got:\n"
        << testing::PrintToString(problems);
  }
}

TEST(Layering, AForbiddenCallIsNamedWithFileLineAndReason) {
  // Each row holds a pattern, its owners and the reason shown in brackets. An owner is one file
  // or, with a slash at the end, a whole folder. The patterns cover a plain name, a header in
  // angle brackets and a qualified name. All these owners exist in the default tree, since a
  // missing one is reported too.
  const std::vector<layering::ForbiddenCall> rows = {
      {"stoi", {"base/a.cpp", "base/widgets/"}, "numbers"},
      {"<zip.h>", {"upper/core.cpp"}, "entry names"},
      {"base::Write", {"base/"}, "records"},
  };
  struct Case {
    const char *what;
    Files changes;
    // The full list of expected uses, so an empty one states that nothing may be reported.
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {
      {"a qualified call outside its owners",
       {{"upper/core.cpp",
         "#include \"base/a.h\"\nnamespace upper {\nint n = std::stoi(\"1\");\n}\n"}},
       {"upper/core.cpp:3: uses stoi (numbers)"}},
      {"a plain call, in a header",
       {{"base/a.h", "#pragma once\n\ninline int N() { return stoi(\"1\"); }\n"}},
       {"base/a.h:3: uses stoi (numbers)"}},
      {"the owning file and a file of the owning folder",
       {{"base/a.cpp", "#include \"base/a.h\"\n#include <QString>\nint n = std::stoi(s);\n"},
        {"base/widgets/w.cpp", "#include \"base/a.h\"\n#include <QComboBox>\n"
                               "namespace base::widgets { int n = stoi(s); }\n"}},
       {}},
      {"comments, literals and longer names are no calls",
       {{"upper/core.cpp",
         "#include \"base/a.h\"\nnamespace upper {\n// stoi(x)\n"
         "const char *s = \"stoi(x)\";\nint stoint(int);\nint n = my_stoi(1);\n}\n"}},
       {}},
      {"a qualified pattern takes only its qualified uses",
       {{"upper/core.cpp", "#include \"base/a.h\"\nnamespace upper {\nvoid Write();\n"
                           "void F() { Write(); ::base :: Write(); my::base::Write(); }\n}\n"}},
       {"upper/core.cpp:4: uses base::Write (records)"}},
      {"a header included outside its owners",
       {{"base/a.cpp", "#include \"base/a.h\"\n#include <QString>\n  #  include <zip.h>\n"}},
       {"base/a.cpp:3: uses <zip.h> (entry names)"}},
  };
  // Lines of other rules are dropped first, because a replaced file may break those as well: the
  // new base/a.h no longer includes the rtl header that base links. What remains must equal the
  // expected list, so a surplus report fails the case.
  for (const Case &c : cases) {
    std::vector<std::string> found;
    for (const std::string &p : FakeTree(c.changes).Check(rows))
      if (p.find(": uses ") != std::string::npos)
        found.push_back(p);
    EXPECT_EQ(found, c.problems) << c.what;
  }
  // An owner that moved away leaves its row pointing nowhere.
  const auto problems = FakeTree(Files{}).Check({{"stoi", {"base/gone.cpp"}, "numbers"}});
  // The tree itself is clean, so the whole result can be compared and must be this one line about
  // the row.
  EXPECT_EQ(problems,
            std::vector<std::string>{
                "forbidden calls: stoi is allowed in base/gone.cpp, which does not exist"});
}

// A tree that gives the checker nothing to work on must not count as passing. The first has no
// SYS_SOURCE_FOLDERS at all, the second lists a folder that does not exist. Only the presence of
// some problem is asked for, so the wording of these messages is not fixed here.
TEST(Layering, ATreeWithoutTheOrderOrFilesFails) {
  EXPECT_FALSE(FakeTree(Files{{"CMakeLists.txt", "project(x)\n"}}).Check().empty());
  EXPECT_FALSE(
      FakeTree(Files{{"CMakeLists.txt", "set(SYS_SOURCE_FOLDERS elsewhere)\n"}}).Check().empty());
}

} // namespace
