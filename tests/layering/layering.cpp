#include "tests/layering/layering.h"
#include "tests/layering/command_door.h"
#include "tests/layering/engine_layers.h"

#include "tests/layering/forbidden_calls.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

namespace layering {

namespace fs = std::filesystem;

namespace {

struct CMakeCommand {
  std::string name;
  std::vector<std::string> args;
};

} // namespace

std::string ReadText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// The commands of a CMake file with their arguments: comments dropped,
// quoted arguments unescaped, parentheses inside quotes kept as text.
std::vector<CMakeCommand> ParseCMake(const std::string &text) {
  std::vector<CMakeCommand> commands;
  std::size_t i = 0;
  const auto skipComment = [&] {
    while (i < text.size() && text[i] != '\n')
      ++i;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      skipComment();
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
      ++i;
      continue;
    }
    CMakeCommand command;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
      command.name.push_back(text[i++]);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    if (i >= text.size() || text[i] != '(')
      continue;
    ++i;
    int depth = 0;
    std::string arg;
    bool inArg = false;
    const auto endArg = [&] {
      if (inArg)
        command.args.push_back(arg);
      arg.clear();
      inArg = false;
    };
    while (i < text.size()) {
      const char d = text[i];
      if (d == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
          if (text[i] == '\\' && i + 1 < text.size())
            ++i;
          arg.push_back(text[i]);
        }
        ++i;
        inArg = true;
      } else if (d == '#') {
        endArg();
        skipComment();
      } else if (d == '(') {
        ++depth;
        arg.push_back(d);
        inArg = true;
        ++i;
      } else if (d == ')') {
        ++i;
        if (depth-- == 0)
          break;
        arg.push_back(d);
      } else if (std::isspace(static_cast<unsigned char>(d))) {
        endArg();
        ++i;
      } else {
        arg.push_back(d);
        inArg = true;
        ++i;
      }
    }
    endArg();
    std::transform(command.name.begin(), command.name.end(), command.name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    commands.push_back(std::move(command));
  }
  return commands;
}

bool IsSource(const fs::path &path) {
  static const std::set<std::string> exts = {".h", ".hpp", ".cpp", ".cc", ".cxx"};
  return exts.count(path.extension().string()) != 0;
}

// The #include lines of a file's text, read by hand: a regular expression
// per line made this the slowest part of the check.
std::vector<IncludeLine> IncludesOf(const std::string &text) {
  std::vector<IncludeLine> includes;
  int line = 1;
  for (std::size_t start = 0; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::size_t i = start;
    const auto blanks = [&] {
      while (i < end && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    };
    blanks();
    if (i < end && text[i] == '#') {
      ++i;
      blanks();
      if (text.compare(i, 7, "include") == 0) {
        i += 7;
        blanks();
        if (i < end && (text[i] == '<' || text[i] == '"')) {
          const std::size_t close = text.find_first_of("\">", i + 1);
          if (close < end && close > i + 1)
            includes.push_back({line, text.substr(i + 1, close - i - 1)});
        }
      }
    }
    start = end + 1;
  }
  return includes;
}

struct Library {
  std::string name;
  std::string folder;
  bool qt = false;
  // Marked NO_WIDGETS: it must neither include nor reach Qt Widgets.
  bool noWidgets = false;
  // Where it stands among all libraries: one folder may hold several, each
  // linking only the ones its CMakeLists.txt makes before it.
  std::size_t sequence = 0;
  std::vector<std::string> links;
  std::vector<std::string> files; // relative paths
};

// A pattern of a folder's file(GLOB): folder-relative, "*" within one
// name; GLOB_RECURSE takes the pattern's name in every folder below.
struct SourceGlob {
  std::string pattern;
  bool recurse = false;
  std::vector<std::regex> excludes; // list(FILTER ... EXCLUDE REGEX)

  bool Takes(const std::string &file) const {
    const std::vector<std::string> want = Parts(pattern), have = Parts(file);
    // GLOB_RECURSE takes the last part in any folder below the others.
    if (have.size() < want.size() || (!recurse && have.size() != want.size()))
      return false;
    for (std::size_t i = 0; i + 1 < want.size(); ++i)
      if (!NameMatches(want[i], have[i]))
        return false;
    if (!NameMatches(want.back(), have.back()))
      return false;
    return std::none_of(excludes.begin(), excludes.end(),
                        [&](const std::regex &e) { return std::regex_search("/" + file, e); });
  }

  static std::vector<std::string> Parts(const std::string &path) {
    std::vector<std::string> parts;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');)
      parts.push_back(part);
    return parts;
  }

  static bool NameMatches(const std::string &pattern, const std::string &name) {
    const std::size_t star = pattern.find('*');
    if (star == std::string::npos)
      return pattern == name;
    const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    return name.size() >= head.size() + tail.size() && name.starts_with(head) &&
           name.ends_with(tail);
  }
};

// A glob argument without the folder's own prefix.
std::string FolderRelative(std::string arg) {
  for (const std::string dir : {"${CMAKE_CURRENT_SOURCE_DIR}/", "${CMAKE_CURRENT_LIST_DIR}/"})
    if (arg.starts_with(dir))
      arg.erase(0, dir.size());
  return arg;
}

// The globs behind a SOURCES argument: a variable's, or a file named as it
// is.
std::vector<SourceGlob> GlobsOf(const std::string &arg,
                                const std::map<std::string, std::vector<SourceGlob>> &globs) {
  if (arg.starts_with("${") && arg.ends_with("}")) {
    const auto it = globs.find(arg.substr(2, arg.size() - 3));
    return it == globs.end() ? std::vector<SourceGlob>{} : it->second;
  }
  return {SourceGlob{FolderRelative(arg), false, {}}};
}

struct NamespaceBlock {
  std::string name; // empty for an anonymous namespace
  bool forwardOnly = false;
};

} // namespace

// The text a compiler reads as code: comments, string and character
// literals and preprocessor lines blanked out (line ends kept).
std::string CodeOnly(const std::string &text) {
  std::string out = text;
  std::size_t i = 0;
  bool lineStart = true;
  const auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < out.size(); ++k)
      if (out[k] != '\n')
        out[k] = ' ';
  };
  while (i < text.size()) {
    const char c = text[i];
    if (lineStart && c == '#') {
      std::size_t end = i;
      while (end < text.size() && (text[end] != '\n' || (end > 0 && text[end - 1] == '\\')))
        ++end;
      blank(i, end);
      i = end;
      continue;
    }
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c)))
      lineStart = false;
    if (text.compare(i, 2, "//") == 0) {
      const std::size_t end = std::min(text.find('\n', i), text.size());
      blank(i, end);
      i = end;
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = std::min(text.find("*/", i + 2), text.size() - 2) + 2;
      blank(i, end);
      i = end;
    } else if (c == 'R' && text.compare(i + 1, 1, "\"") == 0 &&
               (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
      const std::size_t open = text.find('(', i);
      const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
      const std::size_t end =
          std::min(text.find(close, open), text.size() - close.size()) + close.size();
      blank(i, end);
      i = end;
    } else if (c == '"' ||
               (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != c && text[end] != '\n')
        end += text[end] == '\\' ? 2 : 1;
      blank(i, end + 1);
      i = end + 1;
    } else {
      ++i;
    }
  }
  return out;
}

namespace {

// Whether a namespace's body only declares classes and enums ahead.
bool OnlyDeclaresAhead(std::string body) {
  static const std::regex opening(R"(\bnamespace\s+[\w:]*\s*\{|\})");
  static const std::regex templ(R"(\btemplate\s*<[^;{}]*>)");
  static const std::regex ahead(
      R"(^\s*(class|struct|union|enum(\s+(class|struct))?)\s+\w+(\s*:\s*[\w:\s]+)?\s*$)");
  // Anything that calls, defines or initialises is more than a declaration.
  if (body.find_first_of("(=") != std::string::npos)
    return false;
  body = std::regex_replace(std::regex_replace(body, opening, " "), templ, " ");
  if (body.find('{') != std::string::npos)
    return false;
  std::istringstream statements(body);
  bool any = false;
  for (std::string s; std::getline(statements, s, ';');) {
    if (s.find_first_not_of(" \t\r\n") == std::string::npos)
      continue;
    if (!std::regex_match(s, ahead))
      return false;
    any = true;
  }
  return any;
}

// The namespaces a file's code (CodeOnly) opens outside every brace.
std::vector<NamespaceBlock> TopNamespaces(const std::string &code) {
  const auto isWord = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  };
  std::vector<NamespaceBlock> blocks;
  int depth = 0;
  std::size_t bodyStart = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0 && bodyStart != 0) {
        blocks.back().forwardOnly = OnlyDeclaresAhead(code.substr(bodyStart, i - bodyStart));
        bodyStart = 0;
      }
    } else if (depth == 0 && code.compare(i, 9, "namespace") == 0 &&
               (i == 0 || !isWord(code[i - 1])) && i + 9 < code.size() && !isWord(code[i + 9])) {
      std::size_t j = i + 9;
      std::string name;
      while (j < code.size() && (isWord(code[j]) || code[j] == ':' ||
                                 std::isspace(static_cast<unsigned char>(code[j])))) {
        if (!std::isspace(static_cast<unsigned char>(code[j])))
          name.push_back(code[j]);
        ++j;
      }
      if (j < code.size() && code[j] == '{') {
        blocks.push_back({name, false});
        depth = 1;
        bodyStart = j + 1;
      }
      i = j;
    }
  }
  return blocks;
}

// Whether a file's code (CodeOnly) has code outside every namespace: anything but a
// namespace block or a forward declaration of a Qt class at the top level.
bool HasCodeOutsideNamespaces(const std::string &code) {
  static const std::regex opening(R"(^namespace\s*[\w:]*\s*\{)");
  static const std::regex qtAhead(R"(^\s*(class|struct)\s+Q\w+\s*$)");
  // Qt's declaring macros (an interface for plugins) belong at the top, as
  // does a declaration of one of Qt's own exported functions.
  static const std::regex qtDeclared(R"(^\s*(Q_DECLARE_\w+\([^{}]*\)|Q_\w+_EXPORT\s[^{}]*\))\s*$)");
  std::string outside;
  int depth = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    std::smatch m;
    if (depth == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(code[i - 1]))) &&
        code.compare(i, 9, "namespace") == 0 &&
        std::regex_search(code.begin() + static_cast<std::ptrdiff_t>(i), code.end(), m, opening,
                          std::regex_constants::match_continuous)) {
      std::size_t j = i + static_cast<std::size_t>(m.length(0));
      for (int inner = 1; j < code.size() && inner > 0; ++j)
        inner += code[j] == '{' ? 1 : code[j] == '}' ? -1 : 0;
      i = j - 1;
      outside.push_back(';');
      continue;
    }
    const char c = code[i];
    depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    if (depth == 0 || c == '{' || c == '}')
      outside.push_back(c);
  }
  std::istringstream statements(outside);
  for (std::string s; std::getline(statements, s, ';');)
    if (s.find_first_not_of(" \t\r\n") != std::string::npos && !std::regex_match(s, qtAhead) &&
        !std::regex_match(s, qtDeclared))
      return true;
  return false;
}

// What the checks need of one source file, taken in its one reading.
struct SourceFile {
  std::vector<std::string> includes;
  std::vector<NamespaceBlock> namespaces;
  bool codeOutsideNamespaces = false;
};

class Checker {
public:
  Checker(fs::path root, fs::path qtHeaders, const std::vector<TopicOrder> &topics,
          const std::vector<ForbiddenCall> &forbidden, const EngineLayers &layers)
      : root_(std::move(root)), qtHeaders_(std::move(qtHeaders)), forbidden_(forbidden),
        scanner_(forbidden), topics_(topics), layers_(layers) {}

  std::vector<std::string> Run() {
    if (!ReadOrder())
      return problems_;
    CheckForbiddenRows();
    CollectFiles();
    CheckIncludes();
    ReadLibraries();
    CheckLinks();
    CheckPrograms();
    CheckNamespaces();
    CheckTopics();
    CheckLayers();
    return problems_;
  }

private:
  bool ReadOrder() {
    for (const CMakeCommand &c : ParseCMake(ReadText(root_ / "CMakeLists.txt")))
      if (c.name == "set" && !c.args.empty() && c.args[0] == "SYS_SOURCE_FOLDERS")
        order_.assign(c.args.begin() + 1, c.args.end());
    if (order_.empty())
      problems_.push_back("CMakeLists.txt: no SYS_SOURCE_FOLDERS order of building");
    return !order_.empty();
  }

  // The listed folder a path belongs to: the longest listed prefix.
  std::optional<std::size_t> FolderOf(const std::string &path) const {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const std::string &f = order_[i];
      if (path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/' &&
          (!best || order_[*best].size() < f.size()))
        best = i;
    }
    return best;
  }

  void CollectFiles() {
    for (const std::string &folder : order_) {
      const fs::path dir = root_ / folder;
      if (!fs::is_directory(dir))
        continue;
      for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || !IsSource(entry.path()))
          continue;
        const std::string rel = fs::relative(entry.path(), root_).generic_string();
        if (FolderOf(rel) == FolderIndex(folder))
          files_[rel] = ReadSource(rel, ReadText(entry.path()));
      }
    }
    if (files_.empty())
      problems_.push_back("no source files under the listed folders of " + root_.string());
  }

  // Every rule that looks into a file's text works on this one reading.
  SourceFile ReadSource(const std::string &rel, const std::string &text) {
    SourceFile source;
    const std::vector<IncludeLine> includes = IncludesOf(text);
    for (const IncludeLine &inc : includes)
      source.includes.push_back(inc.header);
    const std::string code = CodeOnly(text);
    source.namespaces = TopNamespaces(code);
    source.codeOutsideNamespaces = HasCodeOutsideNamespaces(code);
    scanner_.Scan(rel, includes, code, problems_);
    return source;
  }

  // A row allowing a file or folder that is not there has lost its owner
  // (moved or renamed): the row must follow it.
  void CheckForbiddenRows() {
    for (const ForbiddenCall &row : forbidden_)
      for (const std::string &owner : row.allowed)
        if (!fs::exists(root_ / owner))
          problems_.push_back("forbidden calls: " + row.pattern + " is allowed in " + owner +
                              ", which does not exist");
  }

  std::optional<std::size_t> FolderIndex(const std::string &folder) const {
    const auto it = std::find(order_.begin(), order_.end(), folder);
    if (it == order_.end())
      return std::nullopt;
    return static_cast<std::size_t>(it - order_.begin());
  }

  void CheckIncludes() {
    for (const auto &[file, source] : files_) {
      const std::size_t own = *FolderOf(file);
      for (const std::string &inc : source.includes) {
        const auto target = FolderOf(inc);
        if (target && *target > own)
          problems_.push_back(file + ": includes " + inc + " (" + order_[*target] +
                              " is built after " + order_[own] + ")");
        // A header of the tree outside every source folder (tests/) is not
        // part of what the programs are built from.
        else if (!target && InTree(inc))
          problems_.push_back(file + ": includes " + inc + ", which is in no source folder");
      }
    }
  }

  void ReadLibraries() {
    for (const std::string &folder : order_) {
      const fs::path list = root_ / folder / "CMakeLists.txt";
      if (!fs::exists(list))
        continue;
      std::optional<std::regex> exclude;
      // What each variable's file(GLOB) takes, folder-relative, and the
      // excludes applied to it.
      std::map<std::string, std::vector<SourceGlob>> globs;
      for (const CMakeCommand &c : ParseCMake(ReadText(list))) {
        if (c.name == "list" && c.args.size() >= 5 && c.args[0] == "FILTER" &&
            c.args[2] == "EXCLUDE" && c.args[3] == "REGEX") {
          exclude.emplace(c.args[4]);
          for (SourceGlob &g : globs[c.args[1]])
            g.excludes.emplace_back(c.args[4]);
        }
        if (c.name == "list" && c.args.size() >= 3 && c.args[0] == "APPEND")
          for (std::size_t i = 2; i < c.args.size(); ++i)
            for (const SourceGlob &g : GlobsOf(c.args[i], globs))
              globs[c.args[1]].push_back(g);
        if (c.name == "file" && c.args.size() >= 3 &&
            (c.args[0] == "GLOB" || c.args[0] == "GLOB_RECURSE")) {
          std::vector<SourceGlob> &taken = globs[c.args[1]];
          taken.clear();
          for (std::size_t i = 2; i < c.args.size(); ++i)
            if (c.args[i] != "CONFIGURE_DEPENDS")
              taken.push_back({FolderRelative(c.args[i]), c.args[0] == "GLOB_RECURSE", {}});
        }
        // A module (sys_module) is a library loaded at run time, built on Qt.
        if ((c.name != "sys_library" && c.name != "sys_module") || c.args.empty())
          continue;
        Library lib;
        lib.name = c.args[0];
        lib.folder = folder;
        lib.sequence = libraries_.size();
        lib.qt = c.name == "sys_module";
        bool inLinks = false, inSources = false;
        std::vector<SourceGlob> sources;
        bool globbed = false;
        for (std::size_t i = 1; i < c.args.size(); ++i) {
          const std::string &a = c.args[i];
          if (a == "QT")
            lib.qt = true;
          else if (a == "NO_WIDGETS")
            lib.noWidgets = true;
          else if (a == "SOURCES" || a == "LIBS")
            inLinks = a == "LIBS", inSources = a == "SOURCES";
          else if (inLinks)
            lib.links.push_back(a);
          else if (inSources)
            for (const SourceGlob &g : GlobsOf(a, globs)) {
              sources.push_back(g);
              globbed = true;
            }
        }
        for (const auto &[file, source] : files_) {
          if (order_[*FolderOf(file)] != folder)
            continue;
          // Headers go with their sources: a form's header is not the core's.
          const std::string asSource = fs::path(file).replace_extension(".cpp").string();
          const std::string inFolder = asSource.substr(folder.size() + 1);
          // A library whose sources are globbed takes what its globs take;
          // one whose sources are not known takes the folder's files that
          // no exclude drops.
          const bool taken =
              globbed ? std::any_of(sources.begin(), sources.end(),
                                    [&](const SourceGlob &g) { return g.Takes(inFolder); })
                      : !exclude || !std::regex_search(asSource, *exclude);
          if (taken)
            lib.files.push_back(file);
        }
        libraries_[lib.name] = std::move(lib);
      }
    }
  }

  // A program links only libraries built before it (or in its own folder),
  // and no folder's build takes sources from outside that folder.
  void CheckPrograms() {
    static const std::regex fromTop(R"(^\$\{(PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)\}/(.+)$)");
    for (const std::string &folder : order_) {
      const fs::path list = root_ / folder / "CMakeLists.txt";
      if (!fs::exists(list))
        continue;
      const std::size_t own = *FolderIndex(folder);
      for (const CMakeCommand &c : ParseCMake(ReadText(list))) {
        for (const std::string &arg : c.args) {
          std::smatch m;
          std::string path;
          if (std::regex_match(arg, m, fromTop))
            path = m[2];
          else if (arg.starts_with("../"))
            path = fs::path(folder + "/" + arg).lexically_normal().generic_string();
          else
            continue;
          const auto target = FolderOf(path);
          if (!target || order_[*target] != folder)
            problems_.push_back(folder + "/CMakeLists.txt: builds " + path +
                                ", which lies outside " + folder);
        }
        if (c.name != "sys_program" || c.args.empty())
          continue;
        bool inLinks = false;
        for (std::size_t i = 1; i < c.args.size(); ++i) {
          const std::string &a = c.args[i];
          if (a == "SOURCES" || a == "LIBS")
            inLinks = a == "LIBS";
          else if (inLinks && libraries_.count(a) != 0 &&
                   *FolderIndex(libraries_.at(a).folder) > own)
            problems_.push_back(c.args[0] + ": links " + a + ", which is not built before it");
        }
      }
    }
  }

  // The namespace a folder's code lives in: its path with "::" for "/",
  // platform/ and tools/ left out, and a part that is a keyword (lib/class)
  // left out too.
  static std::string NamespaceOf(const std::string &folder) {
    std::string path = folder;
    for (const std::string drop : {"platform/", "tools/"})
      if (path.starts_with(drop))
        path.erase(0, drop.size());
    std::string name;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');)
      if (part != "class")
        name += (name.empty() ? "" : "::") + part;
    return name;
  }

  // Each top-level namespace a folder's file opens is its own or one inside
  // it; the standard library's and fmt's (for specialisations), anonymous
  // ones and blocks that only declare another library's classes ahead are
  // fine.
  void CheckNamespaces() {
    // Folders whose code still sits in a namespace not its own, until it
    // moves home; nothing may join this list.
    static const std::set<std::pair<std::string, std::string>> notYetHome = {
        {"sheet/model", "sheet"}};
    for (const auto &[file, source] : files_) {
      const std::string &folder = order_[*FolderOf(file)];
      const std::string own = NamespaceOf(folder);
      for (const NamespaceBlock &block : source.namespaces) {
        if (block.name.empty() || block.name == "std" || block.name.starts_with("std::") ||
            block.name == "fmt" || block.forwardOnly || block.name == own ||
            block.name.starts_with(own + "::") || notYetHome.count({folder, block.name}) != 0)
          continue;
        problems_.push_back(file + ": opens namespace " + block.name + ", not " + own);
      }
    }
    // A library's code lives in its namespace; programs' main stays global.
    for (const auto &[name, lib] : libraries_)
      for (const std::string &file : lib.files)
        if (!file.ends_with("_main.cpp") && files_.at(file).codeOutsideNamespaces)
          problems_.push_back(file + ": has code outside namespace " + NamespaceOf(lib.folder));
  }

  // The Qt module ("Widgets") of an included header, when it is one.
  std::optional<std::string> QtModuleOf(const std::string &inc) {
    if (qtHeaders_.empty() || inc.size() < 2 || inc[0] != 'Q')
      return std::nullopt;
    const std::size_t slash = inc.find('/');
    if (slash != std::string::npos && inc.starts_with("Qt"))
      return inc.substr(2, slash - 2);
    const auto known = qtModules_.find(inc);
    if (known != qtModules_.end())
      return known->second;
    std::optional<std::string> module;
    for (const auto &entry : fs::directory_iterator(qtHeaders_)) {
      const std::string dir = entry.path().filename().string();
      if (dir.starts_with("Qt") && fs::exists(entry.path() / inc))
        module = dir.substr(2);
    }
    qtModules_[inc] = module;
    return module;
  }

  static bool IsGuiModule(const std::string &module) {
    return module == "Gui" || module == "Widgets" || module == "PrintSupport";
  }
  static bool IsWidgetModule(const std::string &module) {
    return module == "Widgets" || module == "PrintSupport";
  }

  bool BuiltBefore(const Library &linked, const Library &lib, std::size_t own) {
    const std::size_t theirs = *FolderIndex(linked.folder);
    return theirs < own || (theirs == own && linked.sequence < lib.sequence);
  }

  void CheckLinks() {
    std::map<std::string, std::set<std::string>> usedFolders, usedModules;
    for (const auto &[name, lib] : libraries_)
      for (const std::string &file : lib.files)
        for (const std::string &inc : files_.at(file).includes) {
          if (const auto folder = FolderOf(inc))
            usedFolders[name].insert(order_[*folder]);
          if (const auto module = QtModuleOf(inc))
            usedModules[name].insert(*module);
        }

    for (const auto &[name, lib] : libraries_) {
      const std::size_t own = *FolderIndex(lib.folder);
      // Naming what a used library links anyway adds nothing, so it is
      // allowed; anything beyond that is linked without being used.
      std::set<std::string> reached;
      for (const std::string &link : lib.links)
        if (const auto it = libraries_.find(link);
            it != libraries_.end() && usedFolders[name].count(it->second.folder))
          Reach(link, reached);
      for (const std::string &link : lib.links) {
        const bool ownLibrary = libraries_.count(link) != 0;
        if (ownLibrary && !BuiltBefore(libraries_.at(link), lib, own)) {
          problems_.push_back(name + ": links " + link + ", which is not built before it");
          continue;
        }
        if (!ownLibrary && (!link.starts_with("Qt6::") || qtHeaders_.empty()))
          continue;
        const bool used =
            ownLibrary ? reached.count(link) != 0
                       : usedModules[name].count(link.substr(5)) != 0 || reached.count(link) != 0;
        if (!used)
          problems_.push_back(name + ": links " + link + " but includes none of its headers");
      }
      if (lib.qt && !qtHeaders_.empty() && !usedModules[name].count("Widgets"))
        problems_.push_back(name + ": is a QT library but includes no Qt Widgets header");

      const bool usesGui = std::any_of(usedModules[name].begin(), usedModules[name].end(),
                                       [](const std::string &m) { return IsGuiModule(m); });
      // A model kept free of widgets may stand on one that paints (the
      // headless workbook); what it must not reach is checked below.
      if (!usesGui && !lib.noWidgets && !qtHeaders_.empty())
        if (const auto via = QtPath(name, IsGuiModule); !via.empty())
          problems_.push_back(name + ": needs no Qt Gui or Widgets but links them through " + via);
      if (lib.noWidgets)
        CheckNoWidgets(lib);
    }
  }

  void CheckNoWidgets(const Library &lib) {
    for (const std::string &file : lib.files)
      for (const std::string &inc : files_.at(file).includes)
        if (const auto module = QtModuleOf(inc); module && IsWidgetModule(*module))
          problems_.push_back(lib.name + ": is NO_WIDGETS but " + file + " includes " + inc);
    if (const auto via = QtPath(lib.name, IsWidgetModule); !via.empty())
      problems_.push_back(lib.name + ": is NO_WIDGETS but links Qt Widgets through " + via);
  }

  // Adds the library and everything it links, directly or not.
  void Reach(const std::string &name, std::set<std::string> &reached) const {
    if (!reached.insert(name).second)
      return;
    if (const auto it = libraries_.find(name); it != libraries_.end())
      for (const std::string &link : it->second.links)
        Reach(link, reached);
  }

  // Inside a folder that has a topic order, includes run to the same or an
  // earlier topic (topic_order.h).
  void CheckTopics() {
    for (const TopicOrder &row : topics_) {
      const auto folder = FolderIndex(row.folder);
      if (!folder) {
        problems_.push_back("the topic order names " + row.folder +
                            ", which is not a source folder");
        continue;
      }
      const std::string prefix = row.folder + "/";
      // The topic of a path of this folder, as its place in the row.
      const auto topicOf = [&](const std::string &path) -> std::optional<std::size_t> {
        const std::size_t slash = path.find('/', prefix.size());
        if (slash == std::string::npos)
          return std::nullopt;
        const std::string topic = path.substr(prefix.size(), slash - prefix.size());
        const auto it = std::find(row.topics.begin(), row.topics.end(), topic);
        if (it == row.topics.end())
          return std::nullopt;
        return static_cast<std::size_t>(it - row.topics.begin());
      };
      std::set<std::pair<std::string, std::string>> owed(row.upwardIncludes.begin(),
                                                         row.upwardIncludes.end());
      for (const auto &[file, source] : files_) {
        if (FolderOf(file) != folder)
          continue;
        const std::vector<std::string> &includes = source.includes;
        const auto own = topicOf(file);
        if (!own) {
          problems_.push_back(file + ": lies in no topic of " + row.folder +
                              " (tests/layering/topic_order.cpp)");
          continue;
        }
        for (const std::string &inc : includes) {
          if (FolderOf(inc) != folder)
            continue;
          const auto target = topicOf(inc);
          if (!target || *target <= *own || owed.erase({file, inc}) != 0)
            continue;
          problems_.push_back(file + ": includes " + inc + " (topic " + row.topics[*target] +
                              " comes after " + row.topics[*own] + " in " + row.folder + ")");
        }
      }
      for (const auto &[file, inc] : owed)
        problems_.push_back(row.folder + ": " + file + " no longer includes " + inc +
                            " upward; drop it from the topic order");
    }
  }

  // Engines keep free of widgets and below their windows (engine_layers.h):
  // a folder's later library stands on its earlier ones, never the other
  // way, and the rows of folders keep their order of building.
  void CheckLayers() {
    for (const auto &[name, lib] : libraries_)
      for (const std::string &file : lib.files)
        for (const std::string &inc : files_.at(file).includes) {
          if (!files_.count(inc) || FolderOf(inc) != FolderOf(file))
            continue;
          const Library *above = nullptr;
          bool reachable = false;
          for (const auto &[otherName, other] : libraries_) {
            if (other.folder != lib.folder ||
                std::find(other.files.begin(), other.files.end(), inc) == other.files.end())
              continue;
            if (other.sequence <= lib.sequence)
              reachable = true;
            else if (!above)
              above = &other;
          }
          if (above && !reachable)
            problems_.push_back(file + ": includes " + inc + " of " + above->name + ", which " +
                                lib.folder + " makes after " + name);
        }
    for (const std::string &engine : layers_.engines) {
      if (!FolderIndex(engine))
        continue;
      const Library *first = nullptr;
      for (const auto &[name, lib] : libraries_)
        if (lib.folder == engine && (!first || lib.sequence < first->sequence))
          first = &lib;
      if (first && !first->noWidgets)
        problems_.push_back(first->name + ": the engine of " + engine +
                            " is not marked NO_WIDGETS (tests/layering/engine_layers.cpp)");
    }
    for (const std::vector<std::string> &row : layers_.orders) {
      std::optional<std::size_t> previous;
      for (std::size_t i = 0; i < row.size(); ++i) {
        const auto index = FolderIndex(row[i]);
        if (!index)
          problems_.push_back("CMakeLists.txt: " + row[i] +
                              " is missing from SYS_SOURCE_FOLDERS (tests/layering/"
                              "engine_layers.cpp)");
        else if (previous && *index < *previous)
          problems_.push_back("CMakeLists.txt: " + row[i] + " is built before " + row[i - 1] +
                              " (tests/layering/engine_layers.cpp)");
        previous = index ? index : previous;
      }
    }
  }

  // How a library reaches a Qt module the test picks ("a -> b ->
  // Qt6::Widgets"; a QT library reaches Widgets and PrintSupport); empty
  // when it does not.
  std::string QtPath(const std::string &name, bool (*picked)(const std::string &)) const {
    std::set<std::string> visited;
    std::string found;
    const std::function<bool(const std::string &, const std::string &)> walk =
        [&](const std::string &lib, const std::string &path) {
          if (!visited.insert(lib).second)
            return false;
          const auto it = libraries_.find(lib);
          if (it == libraries_.end())
            return false;
          if (it->second.qt) {
            found = path + "QT";
            return true;
          }
          for (const std::string &link : it->second.links) {
            if (link.starts_with("Qt6::") && picked(link.substr(5))) {
              found = path + link;
              return true;
            }
            if (walk(link, path + link + " -> "))
              return true;
          }
          return false;
        };
    walk(name, "");
    return found;
  }

  // Whether an include names a file of the tree (asked once per name).
  bool InTree(const std::string &inc) {
    const auto known = inTree_.find(inc);
    if (known != inTree_.end())
      return known->second;
    return inTree_[inc] = fs::is_regular_file(root_ / inc);
  }

  fs::path root_;
  fs::path qtHeaders_;
  const std::vector<ForbiddenCall> &forbidden_;
  ForbiddenCallScanner scanner_;
  std::vector<std::string> order_;
  std::map<std::string, SourceFile> files_; // relative path
  std::map<std::string, bool> inTree_;      // include -> a file of the tree
  std::map<std::string, Library> libraries_;
  std::map<std::string, std::optional<std::string>> qtModules_; // header -> module
  const std::vector<TopicOrder> &topics_;
  const EngineLayers &layers_;
  std::vector<std::string> problems_;
};

} // namespace

namespace {
const EngineLayers kNoLayers;
} // namespace

std::vector<std::string> CheckTree(const fs::path &root, const fs::path &qtHeaders,
                                   const std::vector<TopicOrder> &topics) {
  static const std::vector<ForbiddenCall> noRows;
  std::vector<std::string> problems = Checker(root, qtHeaders, topics, noRows, kNoLayers).Run();
  for (std::string &p : CheckCommandDoor(root))
    problems.push_back(std::move(p));
  return problems;
}

std::vector<std::string> CheckTree(const fs::path &root, const fs::path &qtHeaders) {
  std::vector<std::string> problems =
      Checker(root, qtHeaders, TopicOrdersOfTree(), ProjectForbiddenCalls(), EngineLayersOfTree())
          .Run();
  for (std::string &p : CheckCommandDoor(root))
    problems.push_back(std::move(p));
  return problems;
}

std::vector<std::string> CheckTree(const fs::path &root, const fs::path &qtHeaders,
                                   const std::vector<ForbiddenCall> &forbidden) {
  static const std::vector<TopicOrder> noTopics;
  std::vector<std::string> problems =
      Checker(root, qtHeaders, noTopics, forbidden, kNoLayers).Run();
  for (std::string &p : CheckCommandDoor(root))
    problems.push_back(std::move(p));
  return problems;
}

std::vector<std::string> CheckTree(const fs::path &root, const fs::path &qtHeaders,
                                   const EngineLayers &layers) {
  static const std::vector<TopicOrder> noTopics;
  static const std::vector<ForbiddenCall> noRows;
  std::vector<std::string> problems = Checker(root, qtHeaders, noTopics, noRows, layers).Run();
  for (std::string &p : CheckCommandDoor(root))
    problems.push_back(std::move(p));
  return problems;
}

} // namespace layering
