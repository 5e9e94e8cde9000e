/*
 * Works out what the main window shows or starts without touching a widget: panel widths,
 * background tile positions, cell and error texts, the designer's command line, task menu items
 * and menu paths. The functions keep no state between calls, and the caller applies their results.
 */
#include "runtime/window/main_frame.h"

#include "common/text/numeral_text.h"
#include "platform/gbk/gbk.h"

#include <set>

#include <algorithm>

namespace runtime {

int StatusPanel4Width(int statusBarWidth) {
  int others = 0;
  for (std::size_t panel : {0u, 1u, 2u, 3u, 5u})
    others += StatusPanelWidths[panel];
  return statusBarWidth - others - 8;
}

// Keeps a panel saved at width 0 from being shown invisibly; 10 is the least it gets.
int UnitPanelShowWidth(int savedWidth) {
  return std::max(savedWidth, 10);
}

std::vector<std::pair<int, int>> BackgroundTiles(int pictureWidth, int pictureHeight, int boxWidth,
                                                 int boxHeight) {
  std::vector<std::pair<int, int>> tiles;
  if (pictureWidth <= 0 || pictureHeight <= 0)
    return tiles;
  // The <= adds a tile for the remainder: a box 250 wide with a picture 100 wide gets tiles at 0,
  // 100 and 200. An exact fit gets one more tile, starting at the edge.
  for (int i = 0; i <= boxHeight / pictureHeight; ++i)
    for (int j = 0; j <= boxWidth / pictureWidth; ++j)
      tiles.emplace_back(j * pictureWidth, i * pictureHeight);
  return tiles;
}

std::string CellDescription(const TCellFacts &cell) {
  static constexpr const char *kTypeNames[] = {"整型",   "浮点型", "布尔型", "字符型",
                                               "日期型", "备注型", "图形型"};
  std::string text = cell.Name;
  if (!text.empty())
    text += ":";
  // Fixed cells end here, without type, width or formula.
  if (!cell.Data)
    return text + "固定表元";
  if (cell.DataType >= 0 && cell.DataType < static_cast<int>(std::size(kTypeNames)))
    text += kTypeNames[cell.DataType];
  // A cell "A" of type 1, width 10 and 2 decimals gives "A:浮点型[10:2]", then the \x02 character and
  // the formula. A type outside the table just has no type name.
  text += "[" + std::to_string(cell.Width);
  if (cell.DataType == 1)
    text += ":" + std::to_string(cell.Decimals);
  return text + "]\x02" + cell.Formula;
}

std::string ApplicationErrorText(std::string_view message) {
  static constexpr std::string_view kNotCreated = "could not be created";
  std::string text;
  std::size_t at = 0;
  // Positions found in the upper-cased copy are used to cut the original message, so upper-casing
  // must not change the byte length.
  const std::string upper = gbk::UpperCase(message);
  const std::string upperNeedle = gbk::UpperCase(kNotCreated);
  for (;;) {
    const std::size_t found = gbk::Find(upper, upperNeedle, at);
    if (found == std::string::npos)
      break;
    text.append(message.substr(at, found - at));
    text += "创建不成功";
    at = found + kNotCreated.size();
  }
  text.append(message.substr(at));
  return text;
}

std::string DesignerProgramName() {
  return "Brannick";
}

TProgramStart DesignerStart(std::string_view programDir, std::string_view taskFolder,
                            std::string_view reportName) {
  TProgramStart start;
  start.Program = std::string(programDir);
  if (!start.Program.empty() && start.Program.back() != '/')
    start.Program += '/';
  start.Program += DesignerProgramName();
  // An empty task folder stays empty rather than becoming "/".
  std::string folder(taskFolder);
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  start.Arguments = {folder, std::string(reportName)};
  return start;
}

// Groups come in order of first appearance, and a file is listed once, under the first group that
// reaches it. Files f1 (G1), f2 (G2), f1 (G2), f3 (G1) give f1 and f3 under G1, then f2 under G2,
// lettered from indexes 0, 1 and 2 across all groups.
std::vector<TActiveTaskItem> ActiveTaskItems(const std::vector<TInstalledTask> &tasks) {
  std::vector<TActiveTaskItem> items;
  std::set<std::string> linked;
  auto add = [&](const std::string &subMenu, const TInstalledTask &task) {
    if (!linked.insert(task.File).second)
      return;
    items.push_back(
        {subMenu,
         "&" + common::ColumnNameOf(static_cast<int>(linked.size()) - 1) + "、" + task.Caption,
         task.File});
  };
  std::vector<std::string> groups;
  for (const TInstalledTask &task : tasks)
    if (std::find(groups.begin(), groups.end(), task.Group) == groups.end())
      groups.push_back(task.Group);
  const std::string first = tasks.empty() ? std::string() : tasks[0].Group;
  if (!first.empty())
    for (const TInstalledTask &task : tasks)
      if (task.Group == first)
        add(first, task);
  for (const std::string &group : groups)
    for (const TInstalledTask &task : tasks)
      if (task.Group == group)
        add(group, task);
  return items;
}

namespace {

// Drops a four-byte ending such as "(&F)"; a mnemonic followed by more text stays.
std::string WithoutAccelerator(const std::string &caption) {
  if (caption.size() >= 4 && caption.compare(caption.size() - 4, 2, "(&") == 0)
    return caption.substr(0, caption.size() - 4);
  return caption;
}

// Searches depth first. On success path holds the entries from the top menu down to the match; on
// failure it is left as it was. The pointers refer into items, so the menu must outlive them.
bool FindMenuPath(const std::vector<TMenuEntry> &items, std::string_view command,
                  std::vector<const TMenuEntry *> &path) {
  for (const TMenuEntry &item : items) {
    path.push_back(&item);
    if ((!item.Command.empty() && gbk::SameText(item.Command, command)) ||
        FindMenuPath(item.Items, command, path))
      return true;
    path.pop_back();
  }
  return false;
}

} // namespace

std::string MenuPathOfCommand(const std::vector<TMenuEntry> &menu, std::string_view command,
                              std::string_view separator) {
  std::vector<const TMenuEntry *> path;
  if (!FindMenuPath(menu, command, path))
    return {};
  std::string text;
  for (const TMenuEntry *item : path) {
    if (!text.empty())
      text += separator;
    text += WithoutAccelerator(item->Caption);
  }
  return text;
}

} // namespace runtime
