// The analysis-report templates of a task and their generated reports:
// "_Resource\_templetAndReport\templets\<name>.rtf" and
// "...\reports\<name>.rtf". Entry names are plain file names, so a
// template never leaves its folder; a rename moves the files first and
// renames the entry only when the move worked.
#pragma once

#include <string>
#include <vector>

namespace reports {

inline constexpr const char *TempletNameEmptyText = "模板名称不应为空";
inline constexpr const char *TempletNameTakenText = "存在相同的模板名";
inline constexpr const char *TempletNameInvalidText = "模板名称不合法:";

class TTempletFiles {
public:
  // `taskFolder` ends with "\".
  explicit TTempletFiles(const std::string &taskFolder);

  const std::vector<std::string> &Names() const { return names_; }
  std::string TemplatePath(const std::string &name) const;
  std::string ReportPath(const std::string &name) const;
  // "分析报告(1)", "分析报告(2)", ... whichever no entry has; the entry is
  // made with an empty template file.
  std::string NewEntry();
  // The entry an imported file "<folder>\<name>.<ext>" makes: the file's
  // name made plain, or name(1), name(2), ... when taken. Sets `renamed`
  // when the name was taken. The entry is made with an empty template.
  std::string ImportEntry(const std::string &fileName, bool &renamed);
  // Empty when `name` may replace `old`, else the refusal.
  std::string CheckNewName(const std::string &old, const std::string &name) const;
  // Raises the refusal, or the move's failure with nothing renamed.
  void Rename(const std::string &old, const std::string &name);
  // Both files and the entry.
  void Delete(const std::string &name);

private:
  std::string folder_;
  std::vector<std::string> names_;
};

} // namespace reports
