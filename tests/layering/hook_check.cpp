/*
 * Looks for hooks by text patterns and compares who fills them. CheckHooks reads the build's
 * source folders and tests/ into two maps of path to code, collects the std::function aliases, and
 * uses them to build the patterns that find hook members and setters in the source headers.
 * AnyFills then asks both maps about each name, through FillsMember for members and CallsSetter
 * for setters. Hooks are known by name alone, so equal names in different classes count as one.
 */
#include "tests/layering/hook_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>

#include "tests/layering/layering.h"

namespace layering {

namespace fs = std::filesystem;

namespace {

using TTexts = std::map<std::string, std::string>; // path relative to the root -> code

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The source folders of the build, as the top CMakeLists.txt lists them.
std::vector<std::string> SourceFolders(const fs::path &root) {
  // The result is empty when the list is not found; CheckHooks then has no source headers to take
  // hooks from.
  const std::string text = CodeOnly(ReadText(root / "CMakeLists.txt"));
  std::smatch list;
  std::vector<std::string> folders;
  if (!std::regex_search(text, list, std::regex(R"(set\s*\(\s*SYS_SOURCE_FOLDERS([^)]*)\))")))
    return folders;
  const std::string names = list[1].str();
  // Splits the list at whatever is not a letter, digit, underscore or slash, so folder names must
  // keep to those characters.
  const std::regex word(R"([\w/]+)");
  for (auto it = std::sregex_iterator(names.begin(), names.end(), word);
       it != std::sregex_iterator(); ++it)
    folders.push_back(it->str());
  return folders;
}

// The code of every header and source below the folders (a listed
// sub-folder is read once).
TTexts ReadSources(const fs::path &root, const std::vector<std::string> &folders) {
  TTexts texts;
  for (const std::string &folder : folders) {
    const fs::path dir = root / folder;
    if (!fs::is_directory(dir))
      continue;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
        continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      // Folders may overlap, as a folder and its own sub-folder do; the test spares reading and
      // blanking the same file again.
      if (!texts.count(rel))
        texts[rel] = CodeOnly(ReadText(entry.path()));
    }
  }
  return texts;
}

// Every whole-word occurrence of the name.
std::vector<std::size_t> Occurrences(const std::string &text, const std::string &name) {
  std::vector<std::size_t> found;
  for (std::size_t i = text.find(name); i != std::string::npos; i = text.find(name, i + 1)) {
    const std::size_t end = i + name.size();
    // Both neighbours must be outside a name: looking for Read skips ReadText and DoRead. The ends
    // of the text count as outside.
    if ((i == 0 || !IsNameChar(text[i - 1])) && (end >= text.size() || !IsNameChar(text[end])))
      found.push_back(i);
  }
  return found;
}

// Returns the position just after the last character before `at` that is not blank, or 0 if there
// is none, so callers must test for 0 before looking at text[result - 1].
std::size_t SkipBlanksBack(const std::string &text, std::size_t at) {
  while (at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1])))
    --at;
  return at;
}

// Two characters are enough to tell "=" from "==". The result is shorter, or empty, at the end of
// the text.
std::string NextCode(const std::string &text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
  return text.substr(at, 2);
}

// "name = …", "name{…}", or "name(…)" after ":" or "," (an initialiser);
// an empty one ("= nullptr", "= {}", "{}") fills nothing.
bool FillsMember(const std::string &text, const std::string &name) {
  for (std::size_t at : Occurrences(text, name)) {
    const std::string next = NextCode(text, at + name.size());
    if (!next.empty() && (next[0] == '=' || next[0] == '{') && next != "==") {
      // Steps past the "=" or "{" and then to the first character of the value. For "onOpen =
      // nullptr;" that is the n of nullptr, so this occurrence fills nothing and the search goes
      // on with the next one.
      std::size_t value = text.find_first_not_of(" \t\n", at + name.size()) + 1;
      value = text.find_first_not_of(" \t\n", value);
      const bool empty =
          value != std::string::npos && (text.compare(value, 7, "nullptr") == 0 ||
                                         text[value] == '}' || text.compare(value, 2, "{}") == 0);
      if (!empty)
        return true;
      continue;
    }
    // A single ":" or a "," before the name marks a constructor's initialiser; "::" is ruled out
    // because there the name is merely qualified.
    const std::size_t before = SkipBlanksBack(text, at);
    if (!next.empty() && next[0] == '(' && before > 0 &&
        (text[before - 1] == ',' ||
         (text[before - 1] == ':' && (before < 2 || text[before - 2] != ':'))))
      return true;
  }
  return false;
}

// A call "name(…)": not a declaration or definition, whose name follows a
// type.
bool CallsSetter(const std::string &text, const std::string &name) {
  for (std::size_t at : Occurrences(text, name)) {
    const std::string next = NextCode(text, at + name.size());
    if (next.empty() || next[0] != '(')
      continue;
    // Finds what stands before the name and its qualifiers. In "void TForm::SetOpener(" the
    // qualifier is stripped and void remains, so it is a definition; in "view.SetOpener(" the dot
    // shows a call.
    std::size_t before = SkipBlanksBack(text, at);
    // Qualifiers "a::b::" belong to the name.
    while (before >= 2 && text.compare(before - 2, 2, "::") == 0) {
      before -= 2;
      while (before > 0 && IsNameChar(text[before - 1]))
        --before;
      before = SkipBlanksBack(text, before);
    }
    if (before == 0)
      return true;
    const char previous = text[before - 1];
    // "->" has to be tested before the next condition, which takes a lone ">" for the end of a
    // template type.
    if (previous == '.' || (before >= 2 && text.compare(before - 2, 2, "->") == 0))
      return true;
    // A word before the name is taken for a type unless it is return, as in "return SetOpener(f)".
    // After "*", "&" or ">" the word is empty, which also counts as a type.
    if (IsNameChar(previous) || previous == '*' || previous == '&' || previous == '>') {
      std::size_t word = before;
      while (word > 0 && IsNameChar(text[word - 1]))
        --word;
      if (text.compare(word, before - word, "return") != 0)
        continue; // a type before it: a declaration
    }
    return true;
  }
  return false;
}

// The plain search comes first because it is cheap and rules out texts that never mention the
// name.
bool AnyFills(const TTexts &texts, const std::string &name, bool setter) {
  for (const auto &[path, text] : texts)
    if (text.find(name) != std::string::npos &&
        (setter ? CallsSetter(text, name) : FillsMember(text, name)))
      return true;
  return false;
}

// The names in the first column of the rows of "Hooks waiting for their
// parts" whose "Filled by" column does not begin with "filled".
std::set<std::string> WaitingHooks(const fs::path &root) {
  const std::string text = ReadText(root / "CONTRIBUTING.md");
  std::set<std::string> names;
  const std::size_t start = text.find("## Hooks waiting for their parts");
  if (start == std::string::npos)
    return names;
  // The section ends at the next heading of the same level. Without one, end is npos and substr
  // runs to the end of the text.
  const std::size_t end = text.find("\n## ", start + 4);
  std::istringstream lines(text.substr(start, end - start));
  const std::regex quoted("`([^`]+)`"), word(R"([A-Za-z_]\w*)");
  for (std::string line; std::getline(lines, line);) {
    // Only rows whose first cell opens with a backquote hold hooks; this passes over the table's
    // heading and separator rows.
    if (line.rfind("| `", 0) != 0)
      continue;
    std::vector<std::string> cells;
    // Starts after the leading bar, so "| `SetA` | x | filled |" gives three cells and cells[2] is
    // the third column. A cell counts only if a bar closes it.
    std::size_t from = 1;
    for (std::size_t bar = line.find('|', from); bar != std::string::npos;
         from = bar + 1, bar = line.find('|', from))
      cells.push_back(line.substr(from, bar - from));
    if (cells.size() < 3)
      continue;
    std::string filledBy = cells[2];
    // A cell of blanks alone becomes empty here, and its hook is still waiting.
    filledBy.erase(0, filledBy.find_first_not_of(' '));
    if (filledBy.rfind("filled", 0) == 0)
      continue;
    // Takes every identifier inside the backquotes: `TForm::SetA` adds both TForm and SetA.
    for (auto q = std::sregex_iterator(cells[0].begin(), cells[0].end(), quoted);
         q != std::sregex_iterator(); ++q) {
      const std::string inside = (*q)[1].str();
      for (auto w = std::sregex_iterator(inside.begin(), inside.end(), word);
           w != std::sregex_iterator(); ++w)
        names.insert(w->str());
    }
  }
  return names;
}

} // namespace

std::vector<std::string> CheckHooks(const fs::path &root, const std::set<std::string> &allowed) {
  const TTexts sources = ReadSources(root, SourceFolders(root));
  TTexts tests;
  if (fs::is_directory(root / "tests"))
    for (const auto &entry : fs::recursive_directory_iterator(root / "tests")) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
        tests[fs::relative(entry.path(), root).generic_string()] = CodeOnly(ReadText(entry.path()));
    }

  // Aliases are gathered from all headers first, because a member may use an alias that another
  // header declares.
  std::vector<std::string> aliases;
  const std::regex alias(R"(using\s+(\w+)\s*=\s*std::function\s*<)");
  for (const auto &[path, text] : sources)
    if (path.ends_with(".h") && text.find("std::function") != std::string::npos)
      for (auto it = std::sregex_iterator(text.begin(), text.end(), alias);
           it != std::sregex_iterator(); ++it)
        aliases.push_back((*it)[1].str());
  // With an alias TOpener the pattern becomes (?:std::function...|TOpener). The group keeps the
  // alternatives together inside the larger patterns, and it does not capture, so the member's
  // name stays group 1.
  std::string type = R"((?:std::function\s*<[^;{}\n]*>)";
  for (const std::string &a : aliases)
    type += "|" + a;
  type += ")";
  // The type must follow a line start, ";" or a brace, and the name must run to ";" with at most a
  // default value between. A function that returns a hook type has parentheses there and does not
  // match.
  const std::regex member(R"((?:^|[;{}\n])[ \t]*(?:mutable\s+)?)" + type +
                          R"(\s+(\w+)\s*(?:=[^;\n]*)?;)");
  const std::regex setter(R"(\b(?:void|bool)\s+((?:Set|Register|Install|Use)\w*)\s*\(([^;{)]*)\))");
  const std::regex takesHook(type + "|Factory");

  // name -> declaring headers, for members and for setters.
  std::map<std::string, std::set<std::string>> members, setters;
  // Both patterns need a hook type (or a factory) in the text: the regular
  // expressions run only over the headers that name one.
  std::vector<std::string> hookWords = aliases;
  hookWords.insert(hookWords.end(), {"std::function", "Factory"});
  const auto namesHookType = [&hookWords](const std::string &text) {
    return std::any_of(hookWords.begin(), hookWords.end(),
                       [&text](const std::string &w) { return text.find(w) != std::string::npos; });
  };
  for (const auto &[path, text] : sources) {
    if (!path.ends_with(".h") || !namesHookType(text))
      continue;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), member);
         it != std::sregex_iterator(); ++it)
      members[(*it)[1].str()].insert(path);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), setter);
         it != std::sregex_iterator(); ++it) {
      const std::string parameters = (*it)[2].str();
      if (std::regex_search(parameters, takesHook))
        setters[(*it)[1].str()].insert(path);
    }
  }

  const std::set<std::string> waiting = WaitingHooks(root);
  // True only if every header declaring the name lies under controls/; one declaration elsewhere
  // keeps the hook in the check.
  const auto control = [](const std::set<std::string> &paths) {
    return std::all_of(paths.begin(), paths.end(),
                       [](const std::string &p) { return p.rfind("controls/", 0) == 0; });
  };
  std::vector<std::string> problems;
  for (const auto *kind : {&members, &setters}) {
    const bool isSetter = kind == &setters;
    for (const auto &[name, paths] : *kind) {
      if (waiting.count(name) || allowed.count(name) || control(paths))
        continue;
      // A hook that neither side fills is not reported. Asking the tests first spares the search
      // through the sources for names no test fills.
      if (AnyFills(tests, name, isSetter) && !AnyFills(sources, name, isSetter))
        problems.push_back(name + " (" + *paths.begin() + ") is filled only under tests/");
    }
  }
  return problems;
}

} // namespace layering
