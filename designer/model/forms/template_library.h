// "整理收藏夹": the sheet template library new tasks and sheets are made
// from. The group "信息表" holds "<folder>xxb\<name>.RPF", the group
// "数据表" "<folder><name>.RPF"; a template may have a preview picture
// "<name>.emf" beside it. The installed library is read-only: the user's
// templates live in a folder of their own, listed after the installed ones
// in the same two groups, and only they are renamed (the picture follows)
// or deleted; a file that cannot be moved or deleted is named in an error
// and the tree keeps showing what is on disk. A double click on the
// preview shows the picture full size ("预览").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QDialog>
#include <QPixmap>

class QLabel;
class QResizeEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace designer::model::forms {

inline constexpr const char *BadTemplateNameText = "命名必须是合法的文件名!";
inline constexpr const char *TemplateGroupNames[] = {"信息表", "数据表"};

struct TTemplateGroup {
  std::string Folder; // ends with a backslash
  std::vector<std::string> Names;
  bool ReadOnly = false;
};

// The two groups of the library folder, names without extension in the
// folder's order.
std::vector<TTemplateGroup> ReadTemplateLibrary(const std::string &folder);
// Renames a template of the group and its picture: "" when done (or when
// the name is unchanged but for letter case), else the message.
std::string RenameTemplate(TTemplateGroup &group, const std::string &oldName,
                           const std::string &newName);
// Deletes the template and its picture: "" when done, else the message
// naming the file that stayed.
std::string DeleteTemplate(TTemplateGroup &group, const std::string &name);

// The picture filling a window of its own, redrawn to its size.
class TViewRpfform : public QDialog {
public:
  TViewRpfform(const std::string &picture, QWidget *parent = nullptr);
  QLabel *Picture() const { return picture_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QLabel *picture_;
  QPixmap pixmap_;
};
void ShowPicturePreview(const std::string &picture, QWidget *parent = nullptr);

class TManageSysReport : public QDialog {
public:
  // `userFolder` empty: `folder` is the user's own and may be changed.
  TManageSysReport(const std::string &folder, const std::string &userFolder,
                   QWidget *parent = nullptr);

  QTreeWidget *Tree() const { return tree_; }
  QLabel *Preview() const { return preview_; }
  // On the selected template; false (with the error shown) when refused.
  bool RenameSelected(const std::string &newName);
  bool DeleteSelected();
  // The selected template's picture full size; false without one.
  bool ShowSelectedPicture();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Fill();
  void ShowPreview();
  TTemplateGroup *GroupOf(const QTreeWidgetItem *item);
  std::string PictureOf(const QTreeWidgetItem *item);

  std::string folder_;
  std::string userFolder_;
  std::vector<TTemplateGroup> groups_;
  QTreeWidget *tree_;
  QLabel *preview_;
};

void ManageTemplates(const std::string &folder, const std::string &userFolder,
                     QWidget *parent = nullptr);

} // namespace designer::model::forms
